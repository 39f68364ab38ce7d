/*
 * Keeps two separate memories of change lists. change_history queues whole lists with consecutive
 * versions: add drops the oldest as the limits demand and raises floor_, and since copies out the
 * tail that a caller missed. record_versions keeps just the last version and author for each
 * touched record and for the settings: touched writes them, and first_collision compares them with
 * the base of a new list. A restart empties the memory it is called on.
 */
#include "store/change_history.hpp"

#include <boost/json/object.hpp>
#include <string_view>

#include "store/json_tree.hpp"
#include "store/state_changes.hpp"

namespace host {

namespace json = boost::json;

// ---- change_history

void change_history::restart(std::uint64_t version) {
  entries_.clear();
  bytes_ = 0;
  // From here since(version, version) succeeds with no lists, and a start before `version` fails.
  floor_ = version;
}

// The text and what each entry costs besides it.
std::size_t change_history::weight(const history_entry& e) {
  return (e.changes ? e.changes->size() : 0) + 160;
}

void change_history::add(history_entry e) {
  bytes_ += weight(e);
  entries_.push_back(std::move(e));
  const auto now = entries_.back().at;
  // The newest list stays even when it alone exceeds the budget. An older one goes when the budget
  // is exceeded, or when more than keep_lists are held and it is older than keep_for: with the
  // default limits, a 10,001st list pushes out the oldest only if that is more than 24 hours old.
  while (entries_.size() > 1) {
    const history_entry& oldest = entries_.front();
    const bool over_budget = bytes_ > limits_.max_bytes;
    const bool surplus = entries_.size() > limits_.keep_lists && now - oldest.at > limits_.keep_for;
    if (!over_budget && !surplus) break;
    // Weight and version must be read before pop_front, which destroys the entry that `oldest`
    // refers to.
    bytes_ -= weight(oldest);
    floor_ = oldest.version;  // the lists after it are still all there
    entries_.pop_front();
  }
}

bool change_history::since(std::uint64_t since, std::uint64_t current,
                           std::vector<history_entry>& out) const {
  out.clear();
  if (since < floor_ || since > current) return false;
  if (since == current) return true;
  // The versions held run without a gap from floor_ + 1 to the last one added.
  if (entries_.empty() || entries_.back().version != current) return false;
  const std::uint64_t first = entries_.front().version;
  if (since + 1 < first) return false;
  // Versions are consecutive, so a distance between versions is an index: with 6 to 9 held and
  // since = 7, 7 + 1 - 6 = 2 skips 6 and 7 and copies 8 and 9.
  out.assign(entries_.begin() + static_cast<std::ptrdiff_t>(since + 1 - first), entries_.end());
  return true;
}

// ---- record_versions

namespace {

// A missing member and one that is no string both read as empty. The view points into `o` and must
// not outlive it.
std::string_view text_of(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string_view(v->get_string()) : std::string_view{};
}

// The id of a put's record or of a remove, as text; a record without one has the key "".
std::string change_id(const json::object& change) {
  std::string id;
  const json::value* v = nullptr;
  if (text_of(change, "op") == "put") {
    const auto* record = change.if_contains("record");
    if (record && record->is_object()) v = record->get_object().if_contains("id");
  } else {
    v = change.if_contains("id");
  }
  if (v) id_text(*v, id);
  return id;
}

// A sale's or purchase's invoice number as text; empty when it has none.
std::string invoice_of(const json::value& record) {
  std::string no;
  const auto* o = record.if_object();
  const auto* v = o ? o->if_contains("invoice") : nullptr;
  if (v && !v->is_null()) id_text(*v, no);
  return no;
}

// Entries without a usable id are passed over. first_collision uses this to tell a new record from
// an edit of one the document already has.
bool holds_id(const json::array& list, std::string_view id) {
  std::string have;
  for (const auto& r : list) {
    const auto* o = r.if_object();
    const auto* v = o ? o->if_contains("id") : nullptr;
    if (v && id_text(*v, have) && have == id) return true;
  }
  return false;
}

bool has_invoices(std::string_view collection) {
  return collection == "sales" || collection == "purchases";
}

}  // namespace

std::string record_versions::key(std::string_view collection, std::string_view id) {
  std::string k;
  k.reserve(collection.size() + 1 + id.size());
  k.append(collection);
  // The separator keeps pairs apart that would otherwise join to the same text, such as "ab" with
  // "c" and "a" with "bc".
  k += '\x1f';
  k.append(id);
  return k;
}

const record_versions::last_change* record_versions::find(std::string_view collection,
                                                          std::string_view id) const {
  const auto it = records_.find(key(collection, id));
  return it == records_.end() ? nullptr : &it->second;
}

void record_versions::restart(std::uint64_t version) {
  start_ = version;
  records_.clear();
  settings_.reset();
}

void record_versions::touched(const json::array& changes, std::uint64_t version,
                              const std::shared_ptr<const change_author>& author) {
  for (const auto& change : changes) {
    const auto* c = change.if_object();
    if (!c) continue;
    if (text_of(*c, "op") == "settings") {
      settings_ = last_change{version, author};
      continue;
    }
    // A later list overwrites the entry, so a record takes one slot however often it changes.
    records_[key(text_of(*c, "collection"), change_id(*c))] = last_change{version, author};
  }
}

std::optional<collision> record_versions::first_collision(const json::value& doc,
                                                         const std::vector<json::array>& pending,
                                                         const json::array& changes,
                                                         std::uint64_t base) const {
  auto name_of = [](const last_change& l) { return l.author ? l.author->name : std::string{}; };
  const auto* o = doc.if_object();
  for (const auto& change : changes) {
    const auto* c = change.if_object();
    if (!c) continue;
    const auto op = text_of(*c, "op");
    if (op == "settings") {
      if (settings_ && settings_->version > base)
        return collision{collision::kind::changed, "settings", {}, name_of(*settings_), {}};
      continue;
    }
    const auto collection = text_of(*c, "collection");
    const std::string id = change_id(*c);
    // A change at the base version itself is no collision, because the base already includes it:
    // base 40 passes a record last changed at 40 and refuses one changed at 41.
    if (const auto* last = find(collection, id); last && last->version > base)
      return collision{collision::kind::changed, std::string(collection), id, name_of(*last), {}};
    if (op != "put" || !has_invoices(collection) || !o) continue;
    // A new sale or purchase: its number must not be one that another took after the base.
    const auto* list = o->if_contains(collection);
    if (!list || !list->is_array() || holds_id(list->get_array(), id)) continue;
    const std::string no = invoice_of(c->at("record"));
    if (no.empty()) continue;
    // A number counts as taken when the record carrying it was last changed after the base. With
    // base 40, a sale with the same number changed at 42 clashes; one last changed at 38 does not,
    // as it was already there at the base.
    auto taken = [&](const json::value& record) {
      if (invoice_of(record) != no) return false;
      const auto* r = record.if_object();
      const auto* rid = r ? r->if_contains("id") : nullptr;
      std::string other;
      if (rid) id_text(*rid, other);
      const auto* last = find(collection, other);
      return last && last->version > base;
    };
    bool clash = false;
    for (const auto& record : list->get_array())
      if ((clash = taken(record))) break;
    // Waiting records are not in the document yet, but their versions are already counted, so the
    // same test works on them.
    for (const auto& waiting : pending) {
      for (const auto& w : waiting) {
        const auto* wc = w.if_object();
        if (clash || !wc || text_of(*wc, "op") != "put" || text_of(*wc, "collection") != collection)
          continue;
        clash = taken(wc->at("record"));
      }
    }
    if (clash) {
      collision out{collision::kind::invoice_taken, std::string(collection), {}, {}, {}};
      // The comparison ran on text, while the answer carries the number in its JSON form. The id
      // and user stay empty for this kind.
      out.invoice = js_json(c->at("record").get_object().at("invoice"));
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace host
