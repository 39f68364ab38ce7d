#pragma once

// The routes of sharing on the local network and of adding a device with a code:
//
//   GET  /api/network      (owner) {"lan":B,"addresses":["http://192.168.0.5:17853/",...]}
//   PUT  /api/network      (owner) {"lan":B} -> the same body once the listeners are open or
//                          closed; 500 {"error":"listen failed"} (host.json unchanged)
//   POST /api/pair/codes   (owner) {"name","role"} -> 201 {"code","expires","url"}; 409
//                          {"error":"too many codes"} beside five live ones
//   POST /api/pair         (anyone) {"code","mobile","password"} -> 200 and a session, as a
//                          sign-in; 403 {"error":"invalid code"}; 429 after ten wrong codes
//
// and the check in front of every /api/ route that a device on the network reaches.

#include <functional>
#include <memory>
#include <optional>

#include "auth/accounts.hpp"
#include "auth/pairing.hpp"
#include "http/http_message.hpp"
#include "http/network.hpp"

namespace host {

handler sharing_routes(std::shared_ptr<network_share> network,
                       std::shared_ptr<auth::accounts> accounts,
                       std::shared_ptr<auth::pairing_codes> codes);

// A request from the network without a live session gets 401, and the first owner is never made
// from there (403): that is for the PC itself.
std::function<std::optional<response>(request&)> network_admission(
    std::shared_ptr<auth::accounts> accounts);

}  // namespace host
