#pragma once

// The state routes as the signed-in user's role allows them (the request has passed the access
// gate, which filled req.user): a store-keeper reads the document without its money, every change
// list is checked change by change and written to the audit log, and so is a whole document.

#include <memory>

#include "auth/accounts.hpp"
#include "http/http_message.hpp"
#include "store/state_store.hpp"

namespace host {

// GET and POST /api/state. A whole document's audit entry says why it came: "restore" or
// "demo-reset" from the X-Save-Reason field, else "replace".
handler guarded_state(std::shared_ptr<state_store> store, std::shared_ptr<auth::accounts> accounts);

// GET /api/state/changes?since=N: {"version":M,"lists":[{"version","changes","user"}...]}, every
// list after N in order, stripped for the role; 410 {"error":"too old"} when they are not all held
// any more (or N is after M), 400 without a whole number N.
// POST /api/state/changes: a list with a change the role may not make is refused whole, 403
// {"error":"not allowed","op":INDEX}; a store-keeper's put keeps the stored hidden fields.
handler guarded_changes(std::shared_ptr<state_store> store, std::shared_ptr<auth::accounts> accounts);

}  // namespace host
