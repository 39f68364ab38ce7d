#pragma once

// What the store remembers of the change lists it applied since it started or since the last
// whole document:
//
// - change_history: the lists themselves, each with its version and author, so that a window
//   that lost its connection for a while catches up on what it missed instead of loading the
//   whole document again. It holds at least the last 10,000 lists, or every list of the last 24
//   hours when that is more, and never more than a byte budget.
// - record_versions: the version at which each record (collection and id) and the settings last
//   changed, and by whom, so that a list based on an older version is applied when nobody else
//   touched what it touches meanwhile, and refused when someone did.

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

// Who sent a change list or a whole document: the signed-in user (empty without accounts).
struct change_author {
  std::string id, name;
};

// One applied change list, as the store applied it (after the role's guard), in the compact JSON
// of its changes.
struct history_entry {
  std::uint64_t version = 0;
  std::shared_ptr<const std::string> changes;  // the JSON list
  std::shared_ptr<const change_author> author;
  std::chrono::steady_clock::time_point at{};
};

class change_history {
 public:
  struct limits {
    std::size_t keep_lists = 10000;                     // always kept, budget allowing
    std::chrono::seconds keep_for = std::chrono::hours(24);  // also kept, budget allowing
    std::size_t max_bytes = 64u * 1024 * 1024;          // the lists' text, in all
  };

  explicit change_history(limits l) : limits_(l) {}
  change_history() : change_history(limits{}) {}

  // The store starts, or a whole document replaced the last one, at `version`: nothing before it
  // can be asked for.
  void restart(std::uint64_t version);

  // The list that made `e.version` (the version after the last one added); older lists go as the
  // limits say, `e.at` being now.
  void add(history_entry e);

  // Every list after `since` up to `current` (the store's version), in order; false when they are
  // not all held (`since` before the oldest held, before the restart, or after `current`).
  bool since(std::uint64_t since, std::uint64_t current, std::vector<history_entry>& out) const;

  // The oldest version one may ask from.
  std::uint64_t oldest() const { return floor_; }
  std::size_t size() const { return entries_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  static std::size_t weight(const history_entry& e);

  limits limits_;
  std::deque<history_entry> entries_;
  std::uint64_t floor_ = 0;
  std::size_t bytes_ = 0;
};

// A change list that someone else's change overtook: the record or the settings it touches
// changed after its base, or the invoice number of a new sale or purchase was taken meanwhile.
struct collision {
  enum class kind { changed, invoice_taken };
  kind what = kind::changed;
  std::string collection;  // "settings" for the settings
  std::string id;          // the record's id as text; empty for the settings
  std::string user;        // the name of whoever changed it last
  std::string invoice;     // the invoice number taken, as JSON (a text or a number)
};

class record_versions {
 public:
  // The store starts, or a whole document replaced the last one, at `version`: every record
  // counts as changed then.
  void restart(std::uint64_t version);

  // The changes of a list (checked, not yet applied) made `version`.
  void touched(const boost::json::array& changes, std::uint64_t version,
               const std::shared_ptr<const change_author>& author);

  // The first change of `changes` (checked against `doc`) that collides with a change made after
  // `base`, or nothing. `pending` are lists already counted here whose records `doc` does not
  // hold yet (they wait to be applied).
  std::optional<collision> first_collision(const boost::json::value& doc,
                                           const std::vector<boost::json::array>& pending,
                                           const boost::json::array& changes,
                                           std::uint64_t base) const;

  std::size_t size() const { return records_.size(); }

 private:
  struct last_change {
    std::uint64_t version = 0;
    std::shared_ptr<const change_author> author;
  };
  static std::string key(std::string_view collection, std::string_view id);
  const last_change* find(std::string_view collection, std::string_view id) const;

  std::uint64_t start_ = 0;
  std::unordered_map<std::string, last_change> records_;
  std::optional<last_change> settings_;
};

}  // namespace host
