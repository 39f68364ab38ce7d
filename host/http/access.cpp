/*
 * Turns requests about sessions, users and the audit log into calls on the shared accounts object,
 * and the results into JSON answers. The caller is known by the token in the session cookie. admit
 * is meant to run in front of other routes and leaves the user in the request for them; audit
 * looks at no session itself, so admit has to come before it. session and users look the caller up
 * on their own, since both must also answer someone without a session.
 */
#include "http/access.hpp"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "http/router.hpp"

namespace host {

namespace json = boost::json;

namespace {

constexpr std::string_view users_route = "/api/users";

// Members are copied by name, so whatever else a user record holds stays out of the answers.
json::object user_json(const auth::user& u, bool with_created = false) {
  json::object o;
  o["id"] = u.id;
  o["name"] = u.name;
  o["mobile"] = u.mobile;
  o["role"] = auth::role_name(u.role);
  if (with_created) o["created"] = u.created;
  return o;
}

response user_answer(unsigned status, const auth::user& u, bool with_created = false) {
  json::object o;
  o["user"] = user_json(u, with_created);
  return json_answer(status, json::serialize(o));
}

std::string_view session_token(const request& req) {
  return auth::session_cookie(req.field("cookie"));
}

// No Max-Age or Expires, so the browser keeps the cookie only for its own session. Name and Path
// must match the clearing cookie that session() sends on DELETE, or signing out would leave this
// one in the browser.
std::string cookie_for(std::string_view token) {
  return std::string(session_cookie_name) + "=" + std::string(token) +
         "; HttpOnly; SameSite=Strict; Path=/";
}

// A text member, or nothing when it is absent; `ok` turns false when it is there but no text.
std::optional<std::string> text_member(const json::object& o, std::string_view key, bool& ok) {
  const auto* v = o.if_contains(key);
  // JSON null counts as absent: {"name":null} leaves `ok` as it was, while {"name":5} turns it
  // false.
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) {
    ok = false;
    return std::nullopt;
  }
  return std::string(v->get_string());
}

response invalid_request() { return json_answer(400, R"({"error":"invalid request"})"); }

// Maps each account error to a status and body. Callers test for `none` first; here it would leave
// the switch and end in the same 500 as `failed`.
response answer_error(const auth::account_result& r) {
  using auth::account_error;
  switch (r.error) {
    case account_error::none:
      break;
    case account_error::bad_field: {
      json::object o;
      // A wrong present password gets its own wording; another field, such as "name", gives
      // "invalid name". `field` carries the plain name in both cases.
      o["error"] = r.field == "currentPassword" ? "wrong current password" : "invalid " + r.field;
      o["field"] = r.field;
      return json_answer(400, json::serialize(o));
    }
    case account_error::taken:
      return json_answer(400, R"({"error":"mobile taken","field":"mobile"})");
    case account_error::not_found:
      return json_answer(404, R"({"error":"not found"})");
    case account_error::not_allowed:
      return not_allowed();
    case account_error::last_owner:
      return json_answer(409, R"({"error":"last owner"})");
    case account_error::wrong:
      return json_answer(401, R"({"error":"wrong mobile or password"})");
    case account_error::locked: {
      response res = json_answer(429, R"({"error":"too many attempts"})");
      // Milliseconds are rounded up to whole seconds, so the client is not told to come back too
      // early: 1500 gives 2499 / 1000 = 2, and 1 gives 1.
      res.set("Retry-After", std::to_string((r.retry_after_ms + 999) / 1000));
      return res;
    }
    case account_error::failed:
      break;
  }
  return json_answer(500, R"({"error":"save failed"})");
}

bool read_change(const json::object& o, auth::user_change& c) {
  // One flag serves all five reads and can only fall, so a single member of the wrong type refuses
  // the whole change. Absent members stay empty in `c`, and the role is passed on as text without
  // a check here.
  bool ok = true;
  c.name = text_member(o, "name", ok);
  c.mobile = text_member(o, "mobile", ok);
  c.password = text_member(o, "password", ok);
  c.current_password = text_member(o, "currentPassword", ok);
  c.role = text_member(o, "role", ok);
  return ok;
}

// A query parameter's value, decoded; empty when absent or malformed.
std::string query_value(std::string_view query, std::string_view name) {
  // The first pair with this name decides: "from=a&from=b" gives "a". Names are compared
  // undecoded, and a pair without "=" is passed over.
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
      std::string raw(pair.substr(eq + 1)), out;
      // Must come before the percent decoding, or an encoded plus would become a space too:
      // "a+b%2Bc" gives "a b+c".
      for (char& c : raw)
        if (c == '+') c = ' ';
      return percent_decode(raw, out) ? out : std::string{};
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace

std::optional<boost::json::object> body_object(const request& req) {
  if (req.body_failed || req.body_cut) return std::nullopt;
  boost::system::error_code ec;
  // With the error code, malformed text is reported instead of thrown. An empty body fails here
  // too, since empty text is no JSON value.
  json::value v = json::parse(req.body, ec);
  if (ec || !v.is_object()) return std::nullopt;
  return std::move(v.get_object());
}

response json_answer(unsigned status, std::string body) {
  response res;
  res.status = status;
  res.set("Content-Type", "application/json; charset=utf-8");
  res.set("Cache-Control", "no-store");
  res.body = std::move(body);
  return res;
}

response not_signed_in() { return json_answer(401, R"({"error":"not signed in"})"); }
response not_allowed() { return json_answer(403, R"({"error":"not allowed"})"); }

response account_failure(const auth::account_result& r) { return answer_error(r); }

response signed_in_answer(const auth::user& who, std::string_view token) {
  response res = user_answer(200, who);
  res.set("Set-Cookie", cookie_for(token));
  return res;
}

access_gate::access_gate(std::shared_ptr<auth::accounts> accounts)
    : accounts_(std::move(accounts)) {}

// An empty result means the request may go on, and only then is req.user set. The session is
// checked before the role, so a caller without one gets 401 even on an owner's route.
std::optional<response> access_gate::admit(request& req) const {
  auto who = accounts_->signed_in(session_token(req));
  if (!who) return not_signed_in();
  const bool owner = who->role == auth::role::owner;
  const bool reads = req.method == "GET" || req.method == "HEAD";
  // The whole document (restore, demo reset), the snapshots, the audit and sharing on the network
  // are the owner's; every role reads the state and sends change lists, whose changes are checked
  // one by one.
  const bool owners_only = (req.path == "/api/state" && !reads) ||
                           req.path.starts_with("/api/snapshots") || req.path == "/api/audit" ||
                           req.path == "/api/network" || req.path == "/api/pair/codes";
  if (owners_only && !owner) return not_allowed();
  // Moves the user out of `who`, so the role has to be read before this.
  req.user = std::make_shared<const auth::user>(std::move(*who));
  return std::nullopt;
}

response access_gate::session(const request& req) const {
  if (req.method == "GET" || req.method == "HEAD") {
    if (auto who = accounts_->signed_in(session_token(req))) return user_answer(200, *who);
    return json_answer(401, std::string(R"({"error":"not signed in","setup":)") +
                                (accounts_->has_users() ? "false" : "true") + "}");
  }
  if (req.method == "POST") {
    const auto body = body_object(req);
    if (!body) return invalid_request();
    bool ok = true;
    const auto mobile = text_member(*body, "mobile", ok);
    const auto password = text_member(*body, "password", ok);
    // Absent, null and non-text members all end here with 400, before any sign-in is tried.
    if (!ok || !mobile || !password) return invalid_request();
    const auto r = accounts_->sign_in(*mobile, *password);
    if (r.error != auth::account_error::none) return answer_error(r);
    response res = user_answer(200, *r.who);
    res.set("Set-Cookie", cookie_for(r.token));
    return res;
  }
  // Answers 204 and clears the cookie whatever the token was, so signing out twice, or without a
  // session, looks the same to the client.
  if (req.method == "DELETE") {
    accounts_->sign_out(session_token(req));
    response res;
    res.status = 204;
    res.set("Cache-Control", "no-store");
    res.set("Set-Cookie", std::string(session_cookie_name) +
                              "=; Max-Age=0; HttpOnly; SameSite=Strict; Path=/");
    return res;
  }
  return json_answer(405, R"({"error":"method not allowed"})");
}

// The order of the branches matters: creating a user comes before the general session check,
// because the first user has to be made while nobody can be signed in.
response access_gate::users(const request& req) const {
  const std::string_view token = session_token(req);
  const auto who = accounts_->signed_in(token);
  const bool collection = req.path == users_route;
  // Skips the route and its slash: "/api/users/7" gives "7" and "/api/users/" gives an empty id.
  // The path must be the route itself or continue it with a slash; substr throws on one that is
  // shorter.
  const std::string_view id =
      collection ? std::string_view{} : std::string_view(req.path).substr(users_route.size() + 1);
  if (collection && req.method == "POST") {
    // Only the very first user is made without a session.
    if (!who && accounts_->has_users()) return not_signed_in();
    const auto body = body_object(req);
    auth::user_change change;
    if (!body || !read_change(*body, change)) return invalid_request();
    // `who` may be empty here, for the first user. No role is checked in this branch: the decision
    // is left to create, which also learns whether the request came over loopback.
    const auto r = accounts_->create(who, change, req.from_loopback);
    if (r.error != auth::account_error::none) return answer_error(r);
    response res = user_answer(201, *r.who, true);
    // Without a token in the result no cookie is sent, and the caller keeps the one it has.
    if (!r.token.empty()) res.set("Set-Cookie", cookie_for(r.token));
    return res;
  }
  if (!who) return not_signed_in();
  if (collection && (req.method == "GET" || req.method == "HEAD")) {
    if (who->role != auth::role::owner) return not_allowed();
    json::array list;
    for (const auto& u : accounts_->list()) list.push_back(user_json(u, true));
    json::object o;
    o["users"] = std::move(list);
    return json_answer(200, json::serialize(o));
  }
  // Exactly one path segment counts as an id; "/api/users/7/x" falls through to the 405 below.
  if (!collection && !id.empty() && id.find('/') == std::string_view::npos) {
    if (req.method == "PATCH") {
      const auto body = body_object(req);
      auth::user_change change;
      // A mobile number given as text is refused outright, so this route cannot change it.
      if (!body || !read_change(*body, change) || change.mobile) return invalid_request();
      const auto r = accounts_->update(*who, token, id, change);
      if (r.error != auth::account_error::none) return answer_error(r);
      return user_answer(200, *r.who, true);
    }
    if (req.method == "DELETE") {
      const auto r = accounts_->remove(*who, id);
      if (r.error != auth::account_error::none) return answer_error(r);
      response res;
      res.status = 204;
      res.set("Cache-Control", "no-store");
      return res;
    }
  }
  // Known paths with a method not taken above end here, GET on a single user among them. Only the
  // empty id of "/api/users/" is left for the 404.
  if (collection || !id.empty()) return json_answer(405, R"({"error":"method not allowed"})");
  return json_answer(404, R"({"error":"not found"})");
}

response access_gate::audit(const request& req) const {
  if (req.method != "GET" && req.method != "HEAD")
    return json_answer(405, R"({"error":"method not allowed"})");
  auth::audit_query q;
  q.from = query_value(req.query, "from");
  q.to = query_value(req.query, "to");
  q.user_id = query_value(req.query, "user");
  // An empty bound passes as not given. Only the dates are checked; the user id goes into the
  // query as it came.
  if ((!q.from.empty() && !auth::is_calendar_date(q.from)) ||
      (!q.to.empty() && !auth::is_calendar_date(q.to)))
    return json_answer(400, R"({"error":"invalid date"})");
  return json_answer(200, accounts_->audit().read(q));
}

}  // namespace host
