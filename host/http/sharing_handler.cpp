/*
 * Turns requests to switch network sharing, to issue a code for a new device and to redeem one
 * into calls on the sharing, account and code objects, and answers in JSON. The lambda from
 * sharing_routes picks the route by path, and the route checks the method before it acts.
 * codes_route ties a name and role to a code; pair_route later claims that code and makes the
 * account from them. Issuing a code or changing the switch dereferences req.user, so a user must
 * be attached to the request by then. network_admission is a separate check that answers only to
 * refuse.
 */
#include "http/sharing_handler.hpp"

#include <algorithm>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "auth/users.hpp"
#include "http/access.hpp"

namespace host {

namespace json = boost::json;
using namespace std::chrono_literals;

namespace {

// A text member, or nothing when it is absent or not text.
std::optional<std::string> text_of(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

response invalid_request() { return json_answer(400, R"({"error":"invalid request"})"); }
response method_not_allowed() { return json_answer(405, R"({"error":"method not allowed"})"); }

std::string address_url(const std::string& address, unsigned port) {
  return "http://" + address + ":" + std::to_string(port) + "/";
}

// Reads the state afresh, so the answer to a PUT shows what set_lan reached and not what was asked
// for.
response network_answer(const network_share& network) {
  json::array list;
  for (const auto& a : network.addresses()) list.emplace_back(address_url(a, network.port()));
  json::object o;
  o["lan"] = network.lan();
  o["addresses"] = std::move(list);
  return json_answer(200, json::serialize(o));
}

response network_route(const request& req, network_share& network, auth::accounts& accounts) {
  if (req.method == "GET" || req.method == "HEAD") return network_answer(network);
  if (req.method != "PUT") return method_not_allowed();
  const auto body = body_object(req);
  // A body that is no object and a missing member both end as null here and get the same 400; so
  // does a value such as 1 or "true", as only a JSON boolean counts.
  const auto* lan = body ? body->if_contains("lan") : nullptr;
  if (!lan || !lan->is_bool()) return invalid_request();
  const bool on = lan->get_bool();
  // Read before set_lan overwrites it: a PUT of the present value still goes through set_lan but
  // leaves no record.
  const bool was = network.lan();
  // Switched off from a device on the network: its own answer still reaches it.
  const auto grace = req.from_loopback ? 0ms : 250ms;
  // Both failures return before the record below, so a switch that did not succeed is not
  // recorded.
  switch (network.set_lan(on, grace)) {
    case network_share::outcome::done:
      break;
    case network_share::outcome::listen_failed:
      return json_answer(500, R"({"error":"listen failed"})");
    case network_share::outcome::save_failed:
      return json_answer(500, R"({"error":"save failed"})");
  }
  if (on != was) accounts.record(*req.user, "network", {}, {}, on ? "on" : "off");
  return network_answer(network);
}

response codes_route(const request& req, network_share& network, auth::accounts& accounts,
                     auth::pairing_codes& codes) {
  if (req.method != "POST") return method_not_allowed();
  const auto body = body_object(req);
  if (!body) return invalid_request();
  // The name and role are checked as a new user's are.
  std::string name = text_of(*body, "name").value_or("");
  // Only these four characters are trimmed, at both ends: " Anna \n" becomes "Anna", and a space
  // inside the name stays. A name of nothing else ends empty and is refused below.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!name.empty() && space(name.back())) name.pop_back();
  name.erase(name.begin(), std::find_if_not(name.begin(), name.end(), space));
  // Filled in by hand so that account_failure words these refusals as it does those of the account
  // calls; field names the member at fault.
  auth::account_result refused;
  refused.error = auth::account_error::bad_field;
  if (name.empty()) {
    refused.field = "name";
    return account_failure(refused);
  }
  const auto r = auth::role_from_name(text_of(*body, "role").value_or(""));
  if (!r) {
    refused.field = "role";
    return account_failure(refused);
  }
  std::string code;
  auth::pairing_invite invite;
  // code and invite are filled by the call and used only after issue_error::none.
  switch (codes.issue(name, *r, accounts.now(), code, invite)) {
    case auth::pairing_codes::issue_error::none:
      break;
    case auth::pairing_codes::issue_error::too_many:
      return json_answer(409, R"({"error":"too many codes"})");
    case auth::pairing_codes::issue_error::no_random:
      return json_answer(500, R"({"error":"no random bytes"})");
  }
  // The record carries the invited name but not the code.
  accounts.record(*req.user, "pair-code", "users", {}, name);
  // The link for another device: the PC's first network address (loopback while it has none).
  const auto addresses = network.addresses();
  const std::string at = addresses.empty() ? std::string("127.0.0.1") : addresses.front();
  json::object o;
  o["code"] = code;
  o["expires"] = auth::iso_time(invite.expires);
  // The code stands behind the #, a part of the address that browsers keep to themselves and do
  // not send to the server when the link is opened.
  o["url"] = "http://" + at + ":" + std::to_string(network.port()) + "/#pair=" + code;
  return json_answer(201, json::serialize(o));
}

response pair_route(const request& req, auth::accounts& accounts, auth::pairing_codes& codes) {
  if (req.method != "POST") return method_not_allowed();
  // One reading of the clock serves both the wait and the claim, so the two judge by the same
  // moment.
  const auth::millis now = accounts.now();
  if (const auto wait = codes.wait_for(req.peer_address, now); wait > 0) {
    response res = json_answer(429, R"({"error":"too many attempts"})");
    // Milliseconds rounded up to whole seconds: 1 gives 1, 1000 gives 1 and 1001 gives 2. Rounding
    // down could tell the device 0 or send it back too early.
    res.set("Retry-After", std::to_string((wait + 999) / 1000));
    return res;
  }
  const auto body = body_object(req);
  if (!body) return invalid_request();
  const auto code = text_of(*body, "code");
  const auto mobile = text_of(*body, "mobile");
  const auto password = text_of(*body, "password");
  // Checked before the claim, so a request with a part missing does not use up the code.
  if (!code || !mobile || !password) return invalid_request();
  auto invite = codes.claim(*code, req.peer_address, now);
  if (!invite) return json_answer(403, R"({"error":"invalid code"})");
  const auto joined = accounts.join(invite->name, invite->role, *mobile, *password);
  if (joined.error != auth::account_error::none) {
    // The claim is undone when the account could not be made, for instance over a refused field.
    // The invite is moved away here and must not be read afterwards.
    codes.give_back(*code, std::move(*invite));
    return account_failure(joined);
  }
  return signed_in_answer(*joined.who, joined.token);
}

}  // namespace

// The lambda shares ownership of the three objects, which therefore live as long as the handler. A
// path that matches neither test goes to pair_route, so only the pairing path may be mounted
// beside the other two.
handler sharing_routes(std::shared_ptr<network_share> network,
                       std::shared_ptr<auth::accounts> accounts,
                       std::shared_ptr<auth::pairing_codes> codes) {
  return [network, accounts, codes](const request& req) -> response {
    if (req.path == "/api/network") return network_route(req, *network, *accounts);
    if (req.path == "/api/pair/codes") return codes_route(req, *network, *accounts, *codes);
    return pair_route(req, *accounts, *codes);
  };
}

std::function<std::optional<response>(request&)> network_admission(
    std::shared_ptr<auth::accounts> accounts) {
  // An empty result lets the request go on to its route. The check does not fill in req.user.
  return [accounts](request& req) -> std::optional<response> {
    if (req.path == "/api/users" && req.method == "POST" && !accounts->has_users())
      return not_allowed();
    if (!accounts->signed_in(auth::session_cookie(req.field("cookie")))) return not_signed_in();
    return std::nullopt;
  };
}

}  // namespace host
