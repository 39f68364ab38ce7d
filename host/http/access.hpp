#pragma once

// Who may use which route: the session routes (sign-in, sign-out), the users, the audit log, and
// the check in front of the state and snapshot routes. The roles themselves live in auth/.
//
//   GET    /api/session        the signed-in user, or 401 with "setup" true while no user exists
//   POST   /api/session        sign in: {"mobile","password"}; sets the session cookie
//   DELETE /api/session        sign out
//   GET    /api/users          the users (owner)
//   POST   /api/users          a new user (owner); with no user yet, the first owner (loopback only)
//   PATCH  /api/users/ID       name, role, password (owner); one's own password with the present one
//   DELETE /api/users/ID       (owner; never the last owner)
//   GET    /api/audit          ?from=DATE&to=DATE&user=ID (owner)

#include <boost/json/object.hpp>
#include <memory>
#include <optional>
#include <string_view>

#include "auth/accounts.hpp"
#include "http/http_message.hpp"

namespace host {

inline constexpr std::string_view session_cookie_name = "plastic_session";

class access_gate {
 public:
  explicit access_gate(std::shared_ptr<auth::accounts> accounts);

  // In front of a route that needs a signed-in user: fills req.user, or gives the refusal (401
  // without a live session, 403 for a role that may not use the route at all).
  std::optional<response> admit(request& req) const;

  response session(const request& req) const;  // /api/session
  response users(const request& req) const;    // /api/users and /api/users/ID
  response audit(const request& req) const;    // /api/audit

  auth::accounts& accounts() const { return *accounts_; }

 private:
  std::shared_ptr<auth::accounts> accounts_;
};

// A request body that is a JSON object, or nothing (none, cut short, not JSON, not an object).
std::optional<boost::json::object> body_object(const request& req);

// The short JSON answers of these routes: never kept by a cache.
response json_answer(unsigned status, std::string body);
response not_signed_in();
response not_allowed();
// The answer to a failed account operation, as the user routes give it (400 naming the field, 401,
// 403, 404, 409, 429 with Retry-After, 500).
response account_failure(const auth::account_result& r);
// The answer of a sign-in: {"user":{...}} and the cookie of the new session.
response signed_in_answer(const auth::user& who, std::string_view token);

}  // namespace host
