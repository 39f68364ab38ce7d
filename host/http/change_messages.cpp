/*
 * Builds the JSON texts for a version by joining finished pieces. changes_for comes first and fits
 * the list to a role; change_message then inserts that text as it stands.
 */
#include "http/change_messages.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "store/json_tree.hpp"

namespace host {

namespace json = boost::json;

namespace {

std::string author_json(const change_author* author) {
  if (!author) return "null";
  json::object o;
  o["id"] = author->id;
  o["name"] = author->name;
  return json::serialize(o);
}

}  // namespace

std::string changes_for(auth::role r, const std::string& changes) {
  if (auth::sees_everything(r)) return changes;
  json::value list;
  // Text that cannot be parsed as a list becomes an empty one, so a restricted role never gets it
  // unstripped.
  if (!parse_js_json(changes, list) || !list.is_array()) return "[]";
  auth::strip_hidden_changes(r, list.get_array());
  return js_json(list);
}

// `changes` must already be valid JSON, as nothing is escaped: version 7, "[]" and no author give
// {"version":7,"changes":[],"user":null}.
std::string change_message(std::uint64_t version, const std::string& changes,
                           const change_author* author) {
  std::string out = R"({"version":)" + std::to_string(version) + R"(,"changes":)";
  out += changes;
  out += R"(,"user":)";
  out += author_json(author);
  out += '}';
  return out;
}

std::string reload_message(std::uint64_t version, const change_author* author) {
  return R"({"version":)" + std::to_string(version) + R"(,"reload":true,"user":)" +
         author_json(author) + "}";
}

}  // namespace host
