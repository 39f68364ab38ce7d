/*
 * Applies the rights of a role to JSON: which changes it may make and which parts of the state it
 * may read. Both sides work from constant tables of collection and field names. Outgoing data is
 * cut in place by strip_hidden and strip_hidden_changes; incoming puts get the hidden values back
 * through keep_hidden_fields. The stripping functions skip values of an unexpected shape, while
 * first_refused_change refuses them for everyone but the owner.
 */
#include "auth/roles.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace host::auth {

namespace json = boost::json;

namespace {

// The span only borrows its names; the tables below are constants of static lifetime, so it can be
// copied and returned freely.
struct hidden_fields {
  std::string_view collection;
  std::span<const std::string_view> fields;
};

constexpr std::array<std::string_view, 4> purchase_money{"rate", "total", "paid", "vat"};
constexpr std::array<std::string_view, 5> sale_money{"rate", "total", "paid", "discount", "vat"};
constexpr std::array<std::string_view, 1> product_money{"salePrice"};
constexpr std::array<std::string_view, 1> worker_money{"salary"};

// The fields a store-keeper does not see, by collection.
constexpr std::array<hidden_fields, 4> storekeeper_hidden{{
    {"purchases", purchase_money},
    {"sales", sale_money},
    {"products", product_money},
    {"workers", worker_money},
}};

// Collections a store-keeper gets empty.
constexpr std::array<std::string_view, 2> storekeeper_empty{"payments", "expenses"};

// Collections a store-keeper may put records into.
constexpr std::array<std::string_view, 6> storekeeper_puts{"materials", "products", "production",
                                                          "quality",   "waste",    "machines"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
  for (auto item : list)
    if (item == name) return true;
  return false;
}

// A collection without hidden fields gives an empty span, so a caller's loop over it does nothing.
std::span<const std::string_view> hidden_of(std::string_view collection) {
  for (const auto& h : storekeeper_hidden)
    if (h.collection == collection) return h.fields;
  return {};
}

// A missing key and a value that is not a string both give an empty view, which then fails the
// caller's comparison. The view points into `o` and must not outlive that member.
std::string_view text_of(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string_view(v->get_string()) : std::string_view{};
}

// The owner passes before the change's shape is looked at. Anyone else needs an object whose op is
// exactly "put": a store-keeper's put into "waste" passes, one into "sales" does not, and an
// accountant's change with another op is refused.
bool may_make(role r, const json::value& change) {
  if (r == role::owner) return true;
  const auto* o = change.if_object();
  if (!o || text_of(*o, "op") != "put") return false;
  if (r == role::accountant) return true;
  return listed(storekeeper_puts, text_of(*o, "collection"));
}

}  // namespace

// The match is exact, so "Owner" gives nothing.
std::optional<role> role_from_name(std::string_view name) {
  if (name == "owner") return role::owner;
  if (name == "accountant") return role::accountant;
  if (name == "storekeeper") return role::storekeeper;
  return std::nullopt;
}

std::string_view role_name(role r) {
  switch (r) {
    case role::owner:
      return "owner";
    case role::accountant:
      return "accountant";
    case role::storekeeper:
      return "storekeeper";
  }
  // Reached only by a value outside the enumeration, which gets the name of the narrowest role.
  return "storekeeper";
}

std::optional<std::size_t> first_refused_change(role r, const json::array& changes) {
  for (std::size_t i = 0; i < changes.size(); ++i)
    if (!may_make(r, changes[i])) return i;
  return std::nullopt;
}

bool sees_everything(role r) { return r != role::storekeeper; }

void strip_hidden(role r, json::value& doc) {
  if (sees_everything(r)) return;
  auto* o = doc.if_object();
  if (!o) return;
  // The arrays are emptied but their keys stay, so the document keeps its shape.
  for (auto name : storekeeper_empty)
    if (auto* list = o->if_contains(name); list && list->is_array()) list->get_array().clear();
  for (const auto& h : storekeeper_hidden) {
    auto* list = o->if_contains(h.collection);
    if (!list || !list->is_array()) continue;
    for (auto& record : list->get_array())
      if (auto* fields = record.if_object())
        for (auto field : h.fields) fields->erase(field);
  }
}

void strip_hidden_changes(role r, json::array& changes) {
  if (sees_everything(r)) return;
  auto hidden_collection = [](const json::value& change) {
    const auto* c = change.if_object();
    return c && listed(storekeeper_empty, text_of(*c, "collection"));
  };
  // Changes to these collections go whatever their op, since even a removal would show that a
  // record was there.
  changes.erase(std::remove_if(changes.begin(), changes.end(), hidden_collection), changes.end());
  for (auto& change : changes) {
    auto* c = change.if_object();
    // Changes with another op stay as they are; only a put has its record trimmed here.
    if (!c || text_of(*c, "op") != "put") continue;
    auto* record = c->if_contains("record");
    if (!record || !record->is_object()) continue;
    for (auto field : hidden_of(text_of(*c, "collection"))) record->get_object().erase(field);
  }
}

// `doc` has to be the state before `changes` are applied to it; afterwards the stored values
// looked for here would already be replaced.
void keep_hidden_fields(role r, json::array& changes, const json::value& doc) {
  if (sees_everything(r)) return;
  const auto* o = doc.if_object();
  if (!o) return;
  for (auto& change : changes) {
    auto* c = change.if_object();
    if (!c || text_of(*c, "op") != "put") continue;
    const auto collection = text_of(*c, "collection");
    const auto fields = hidden_of(collection);
    auto* record = c->if_contains("record");
    if (fields.empty() || !record || !record->is_object()) continue;
    auto& put = record->get_object();
    // What the role could not have seen is not its to set: a new record starts without it, and
    // a replaced one keeps the stored values.
    for (auto field : fields) put.erase(field);
    const auto* list = o->if_contains(collection);
    // Looked up only after the erasing above, because erasing from a Boost.JSON object can move
    // another member and leave a pointer to it stale.
    const auto* id = put.if_contains("id");
    // Without a stored list or an id there is nothing to copy from, and the put goes on without
    // the hidden fields.
    if (!list || !list->is_array() || !id) continue;
    for (const auto& stored : list->get_array()) {
      const auto* s = stored.if_object();
      const auto* stored_id = s ? s->if_contains("id") : nullptr;
      // Ids are compared as JSON values, so the number 7 and the text "7" are different ids.
      if (!stored_id || *stored_id != *id) continue;
      // A field the stored record lacks stays absent: a sale stored with a rate but no discount
      // gets only its rate back. Adding members may move `id`, which is not read again after this.
      for (auto field : fields)
        if (const auto* v = s->if_contains(field)) put[field] = *v;
      break;  // a put replaces the first record with that id
    }
  }
}

}  // namespace host::auth
