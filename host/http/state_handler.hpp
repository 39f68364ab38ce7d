#pragma once

// The HTTP side of the state document: /api/state (GET the document with its version in
// X-State-Version, gzip-compressed when the request takes it and a compressed copy is ready; POST
// a whole document, streamed as it arrives, up to 256 MiB) and /api/state/changes (POST a change
// list).

#include <cstdint>
#include <memory>
#include <string>

#include "http/http_message.hpp"
#include "http/router.hpp"
#include "store/state_store.hpp"

namespace host {

handler state_handler(std::shared_ptr<state_store> store);          // /api/state
handler state_changes_handler(std::shared_ptr<state_store> store);  // /api/state/changes
sink_opener state_sink(std::shared_ptr<state_store> store);         // POST /api/state's body

// The answer to a store's refusal, and a success with the version in X-State-Version. A collision
// is 409 {"error":"changed by another","collection","id","user"} (no id for the settings) or 409
// {"error":"invoice taken","invoice"}.
response state_error_answer(state_error error);
response state_write_answer(const state_write& refused);
// Who sent the request: the signed-in user, or nobody.
change_author author_of(const request& req);
response versioned_answer(std::string json, std::uint64_t version);

}  // namespace host
