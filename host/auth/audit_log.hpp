#pragma once

// The record of who changed what: one JSON line per event in audit-YYYY.log (the event's UTC year)
// beside state.json, flushed to stable storage before the change is answered. The host never
// removes these files.
//
// A line: {"time":ISO UTC,"user":{"id","name"},"action":A} and, for a record or a user,
// "collection", "id" and "label" (a short name such as the invoice number). Passwords and session
// tokens never reach it.

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "auth/clock.hpp"
#include "platform/platform.hpp"

namespace host::auth {

struct audit_entry {
  millis time = 0;
  std::string user_id, user_name;
  std::string action;
  std::string collection, id, label;  // empty when the event concerns no record
};

// One entry per change of a change list that is about to be applied to `doc`: the record's
// collection, id and label (a removed record's label is read from `doc`, before it goes).
std::vector<audit_entry> change_entries(const boost::json::array& changes,
                                        const boost::json::value& doc);

struct audit_query {
  std::string from, to;  // UTC calendar dates, inclusive; empty: open
  std::string user_id;   // empty: everyone
  std::size_t limit = 5000;
};

class audit_log {
 public:
  explicit audit_log(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Appends the entries (each to its year's file) and flushes them.
  std::error_code append(const std::vector<audit_entry>& entries);

  // The entries that match, newest first, as the JSON text {"entries":[...]}.
  std::string read(const audit_query& query) const;

 private:
  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  int open_year_ = 0;
  platform::file_writer file_;
};

// Whether `text` is a calendar date YYYY-MM-DD.
bool is_calendar_date(std::string_view text);

}  // namespace host::auth
