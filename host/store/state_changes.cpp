/*
 * Turns a request body into a list of changes, judges that list against the parsed state document
 * and edits the document's tree in place. Control passes through read_change_request, then
 * check_changes, then apply_changes; the last reads members without testing them, so it depends on
 * the check before it. Nothing is kept between calls. Replacing matches ids by JavaScript's strict
 * equality, while removing matches them by their text, so the two can pick different records for
 * one id.
 */
#include "store/state_changes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "store/json_tree.hpp"

namespace host {

namespace json = boost::json;

namespace {

// A key outside this list is refused even when the document holds a list under it.
constexpr std::array<std::string_view, 13> collections = {
    "materials",  "suppliers", "customers", "purchases", "products", "machines", "workers",
    "production", "quality",   "waste",     "sales",     "payments", "expenses",
};

// Null means the key is absent; a key that holds JSON null gives a pointer to a null value.
// strictly_equal needs that difference to tell undefined from null.
const json::value* member(const json::object& o, std::string_view key) {
  const auto it = o.find(key);
  return it == o.end() ? nullptr : &it->value();
}

const json::string* string_member(const json::object& o, std::string_view key) {
  const json::value* v = member(o, key);
  return v && v->is_string() ? &v->get_string() : nullptr;
}

bool is_number(const json::value& v) {
  return v.is_double() || v.is_int64() || v.is_uint64();
}

// Call only after is_number: the last line takes whatever is left for a uint64. Integers above
// 2^53 are rounded, so 9007199254740993 compares equal to 9007199254740992.
double number_of(const json::value& v) {
  if (v.is_double()) return v.get_double();
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  return static_cast<double>(v.get_uint64());
}

// JavaScript's truthiness of a list element, so that records are matched as the client matches
// them: null, false, 0, NaN and "" are false; objects and lists are true.
bool truthy(const json::value& v) {
  if (v.is_null()) return false;
  if (v.is_bool()) return v.get_bool();
  if (is_number(v)) {
    const double d = number_of(v);
    return d != 0 && !std::isnan(d);
  }
  if (v.is_string()) return !v.get_string().empty();
  return true;
}

// `element.id` of a list element, as JavaScript reads it: only objects have one here.
const json::value* id_of(const json::value& element) {
  return element.is_object() ? member(element.get_object(), "id") : nullptr;
}

// a === b for two ids that may be missing (undefined).
bool strictly_equal(const json::value* a, const json::value* b) {
  // Two missing ids are equal, so a put whose record has no id replaces the first truthy element
  // without one.
  if (!a || !b) return !a && !b;
  // Comes before the comparison of kinds, which would tell an int64 1 from a double 1.0.
  if (is_number(*a) && is_number(*b)) return number_of(*a) == number_of(*b);
  if (a->kind() != b->kind()) return false;
  if (a->is_null()) return true;
  if (a->is_bool()) return a->get_bool() == b->get_bool();
  if (a->is_string()) return a->get_string() == b->get_string();
  return false;  // two objects or lists are never the same one
}

change_check check_one(const json::object& doc, const json::value& change) {
  if (!change.is_object()) return change_check::malformed;
  const json::object& c = change.get_object();
  const json::string* op = string_member(c, "op");
  if (!op) return change_check::malformed;
  if (*op == "settings") {
    const json::value* settings = member(c, "settings");
    return settings && settings->is_object() ? change_check::ok : change_check::malformed;
  }
  if (*op != "put" && *op != "remove") return change_check::unsupported_change;
  const json::string* collection = string_member(c, "collection");
  if (!collection) return change_check::malformed;
  if (*op == "put") {
    const json::value* record = member(c, "record");
    if (!record || !record->is_object()) return change_check::malformed;
  } else {
    const json::value* id = member(c, "id");
    if (!id || !(id->is_string() || is_number(*id))) return change_check::malformed;
  }
  // Tested after the shape of the change, so that a malformed change is reported as such even when
  // its collection is unknown too.
  if (!is_collection(*collection)) return change_check::unknown_collection;
  const json::value* list = member(doc, *collection);
  if (!list || !list->is_array()) return change_check::unknown_collection;
  return change_check::ok;
}

void put(json::array& list, json::value&& record) {
  // Points into `record`, which therefore may be moved only once the search is over.
  const json::value* id = id_of(record);
  const auto at = std::find_if(list.begin(), list.end(), [&](const json::value& r) {
    return truthy(r) && strictly_equal(id_of(r), id);
  });
  if (at != list.end())
    *at = std::move(record);
  else
    list.insert(list.begin(), std::move(record));
}

void remove(json::array& list, const json::value& id) {
  std::string wanted, have;
  id_text(id, wanted);
  // Comparing texts makes the id 7 remove records with 7 and with "7". Elements without an id, or
  // with one that is neither text nor number, stay.
  const auto gone = std::remove_if(list.begin(), list.end(), [&](const json::value& r) {
    if (!truthy(r)) return false;
    const json::value* rid = id_of(r);
    return rid && id_text(*rid, have) && have == wanted;
  });
  list.erase(gone, list.end());
}

}  // namespace

bool id_text(const json::value& id, std::string& out) {
  // append_js_number adds to what is there, and callers reuse one buffer for many ids.
  out.clear();
  if (id.is_string()) {
    out.assign(id.get_string().data(), id.get_string().size());
    return true;
  }
  if (!is_number(id)) return false;
  const double d = number_of(id);
  if (std::isnan(d))
    out = "NaN";
  else if (std::isinf(d))
    out = d > 0 ? "Infinity" : "-Infinity";
  else
    append_js_number(d, out);
  return true;
}

bool is_collection(std::string_view key) {
  return std::find(collections.begin(), collections.end(), key) != collections.end();
}

bool read_change_request(std::string_view body, std::uint64_t& base, json::array& changes) {
  json::value v;
  if (!parse_js_json(body, v) || !v.is_object()) return false;
  json::object& o = v.get_object();
  const json::value* b = member(o, "base");
  json::value* list = o.if_contains("changes");
  if (!b || !is_number(*b) || !list || !list->is_array()) return false;
  // 3.0 passes and 3.5 does not; the negated range test also turns NaN away. `base` and `changes`
  // are written only after every test has passed.
  const double d = number_of(*b);
  // Versions are whole numbers a double holds exactly.
  if (!(d >= 0 && d <= 9007199254740991.0) || std::floor(d) != d) return false;
  base = static_cast<std::uint64_t>(d);
  changes = std::move(list->get_array());
  return true;
}

change_check check_changes(const json::value& doc, const json::array& changes) {
  if (!doc.is_object()) return change_check::not_a_document;
  // A malformed change anywhere in the list outweighs what the document lacks.
  change_check first_refusal = change_check::ok;
  for (const json::value& change : changes) {
    const change_check c = check_one(doc.get_object(), change);
    if (c == change_check::malformed) return c;
    // Keeps the earliest refusal: an unknown collection followed by an unsupported op gives
    // unknown_collection. An empty list gives ok.
    if (first_refusal == change_check::ok) first_refusal = c;
  }
  return first_refusal;
}

// Records and settings are moved out of `changes`, so a caller that journals or serialises the
// list must do so first.
void apply_changes(json::value& doc, json::array& changes) {
  json::object& o = doc.get_object();
  for (json::value& change : changes) {
    json::object& c = change.get_object();
    const json::string& op = c.at("op").get_string();
    if (op == "settings") {
      // May add the key and so relocate the object's members; `list` below is looked up anew for
      // each change.
      o["settings"] = std::move(c.at("settings"));
      continue;
    }
    json::array& list = o.at(c.at("collection").get_string()).get_array();
    if (op == "put")
      put(list, std::move(c.at("record")));
    else
      remove(list, c.at("id"));
  }
}

}  // namespace host
