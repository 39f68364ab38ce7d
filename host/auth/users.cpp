/*
 * Turns user records into JSON text and back, checks mobile numbers, and makes ids and time
 * stamps. users_to_json and users_from_json must agree on the field names, and a list is read
 * whole or not at all. user_from_account builds an owner from a single account's text and leaves
 * its id and created time empty for the caller to fill. Nothing here touches a file or keeps
 * state.
 */
#include "auth/users.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <cstdio>

#include "auth/password_hash.hpp"
#include "platform/platform.hpp"

namespace host::auth {

namespace json = boost::json;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string text_field(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string{};
}

std::string trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

bool valid_mobile(std::string_view m) {
  // A bare number starts with 0, so taking off a leading 88 cannot eat into one.
  if (m.starts_with("+88")) {
    m.remove_prefix(3);
  } else if (m.starts_with("88")) {
    m.remove_prefix(2);
  }
  // The length is tested first, which makes the three index reads valid.
  if (m.size() != 11 || m[0] != '0' || m[1] != '1' || m[2] < '3' || m[2] > '9') return false;
  for (char c : m)
    if (!is_digit(c)) return false;
  return true;
}

std::string_view mobile_digits(std::string_view m) {
  // Takes the last eleven characters unchecked, so the bare, 88 and +88 forms of a valid number
  // give the same text. A shorter text comes back whole, and the result is a view into the
  // argument.
  return m.size() >= 11 ? m.substr(m.size() - 11) : m;
}

std::string users_to_json(const std::vector<user>& users) {
  json::array list;
  for (const user& u : users) {
    json::object o;
    o["id"] = u.id;
    o["name"] = u.name;
    o["mobile"] = u.mobile;
    o["role"] = role_name(u.role);
    o["hash"] = u.hash;
    o["created"] = u.created;
    list.push_back(std::move(o));
  }
  json::object doc;
  doc["users"] = std::move(list);
  return json::serialize(doc);
}

bool users_from_json(std::string_view text, std::vector<user>& users) {
  boost::system::error_code ec;
  const json::value doc = json::parse(text, ec);
  if (ec || !doc.is_object()) return false;
  const auto* list = doc.get_object().if_contains("users");
  if (!list || !list->is_array()) return false;
  // Built aside, so a bad entry halfway through leaves the caller's `users` as it was.
  std::vector<user> out;
  for (const auto& item : list->get_array()) {
    if (!item.is_object()) return false;
    const auto& o = item.get_object();
    user u{text_field(o, "id"), text_field(o, "name"),   text_field(o, "mobile"), role::owner,
           text_field(o, "hash"), text_field(o, "created")};
    const auto r = role_from_name(text_field(o, "role"));
    // Only an id and a known role are required; another field that is missing or not a string is
    // read as empty.
    if (u.id.empty() || !r) return false;
    u.role = *r;
    out.push_back(std::move(u));
  }
  users = std::move(out);
  return true;
}

std::optional<user> user_from_account(std::string_view account_json) {
  boost::system::error_code ec;
  const json::value doc = json::parse(account_json, ec);
  if (ec || !doc.is_object()) return std::nullopt;
  const auto& o = doc.get_object();
  user u;
  u.name = trimmed(text_field(o, "name"));
  u.mobile = trimmed(text_field(o, "mobile"));
  const std::string salt = text_field(o, "salt"), hash = text_field(o, "hash");
  // 64 is the length of a 32-byte digest in hex. The salt may be empty, but an account without a
  // mobile number is turned down.
  if (u.mobile.empty() || hash.size() != 64) return std::nullopt;
  u.role = role::owner;
  u.hash = legacy_hash(salt, hash);
  return u;
}

std::string new_user_id(long long now_ms) {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string time;
  // Remainders come lowest digit first, so each goes in at the front: 1295 gives "zz" and 1296
  // gives "100". Zero never enters the loop, which is why the return line puts in "0".
  for (auto t = static_cast<unsigned long long>(now_ms); t > 0; t /= 36) time.insert(0, 1, digits[t % 36]);
  unsigned char bytes[5] = {};
  (void)platform::random_bytes(bytes, sizeof bytes);
  std::string tail;
  for (unsigned char b : bytes) tail += digits[b % 36];
  return "U-" + (time.empty() ? std::string("0") : time) + "-" + tail;
}

std::string iso_time(long long ms) {
  using namespace std::chrono;
  // floor rounds towards the past also before 1970, so the time within the day is never negative:
  // -1 falls on 1969-12-31 with 86399999 ms, printed as 23:59:59.999.
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
  const year_month_day ymd(day);
  const long long in_day = ms - duration_cast<milliseconds>(day.time_since_epoch()).count();
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), in_day / 3600000, in_day / 60000 % 60,
                in_day / 1000 % 60, in_day % 1000);
  return out;
}

}  // namespace host::auth
