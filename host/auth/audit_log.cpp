/*
 * Writes audit events as JSON lines into one file per year and reads them back with filters.
 * change_entries turns a change list into entries without time or user, which the caller fills in
 * before append. append gathers lines that fall in the same year, writes them together and syncs
 * the file, keeping it open for the next call. read picks the year files by name, goes through
 * them from the newest year down and stops once the limit is reached. One mutex covers both, so a
 * read does not meet a half-written batch.
 */
#include "auth/audit_log.hpp"

#include <algorithm>
#include <array>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "auth/users.hpp"

namespace host::auth {

namespace json = boost::json;
namespace fs = std::filesystem;

namespace {

constexpr unsigned folder_mode = 0700, file_mode = 0600;

// A missing key and a value that is not a string both give empty text. The view points into the
// object and must not outlive it.
std::string_view text_of(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string_view(v->get_string()) : std::string_view{};
}

// The first of these fields that a record has filled names it in the log.
constexpr std::array<std::string_view, 9> label_fields{
    "invoice", "batchNo", "name", "code", "party", "customer", "supplier", "product", "category"};

// The order of label_fields decides: with an empty "invoice", a "name" of "Rice" and a "code" of
// "R1", the label is "Rice".
std::string label_of(const json::object& record) {
  for (auto field : label_fields) {
    const auto* v = record.if_contains(field);
    if (v && v->is_string() && !v->get_string().empty()) {
      std::string label(v->get_string());
      if (label.size() > 120) label.resize(120);  // a label, not a copy of the record
      return label;
    }
  }
  return {};
}

// The result points into doc, so it holds only while doc is unchanged. A missing collection, or
// one that is not an array, gives null.
const json::object* stored_record(const json::value& doc, std::string_view collection,
                                  std::string_view id) {
  const auto* o = doc.if_object();
  const auto* list = o ? o->if_contains(collection) : nullptr;
  if (!list || !list->is_array()) return nullptr;
  for (const auto& r : list->get_array()) {
    const auto* rec = r.if_object();
    if (rec && text_of(*rec, "id") == id) return rec;
  }
  return nullptr;
}

int year_of(millis time) { return std::stoi(iso_time(time).substr(0, 4)); }

fs::path year_file(const fs::path& folder, int year) {
  return folder / ("audit-" + std::to_string(year) + ".log");
}

std::string line_of(const audit_entry& e) {
  json::object o;
  o["time"] = iso_time(e.time);
  json::object who;
  who["id"] = e.user_id;
  who["name"] = e.user_name;
  o["user"] = std::move(who);
  o["action"] = e.action;
  // The three fields are written together or not at all, so a sign-in entry carries none of them
  // while a removed user's carries all three.
  if (!e.collection.empty() || !e.id.empty() || !e.label.empty()) {
    o["collection"] = e.collection;
    o["id"] = e.id;
    o["label"] = e.label;
  }
  // Serializing escapes line breaks inside strings, so the newline added here is the only one and
  // read can split the file on it.
  return json::serialize(o) + "\n";
}

}  // namespace

std::vector<audit_entry> change_entries(const json::array& changes, const json::value& doc) {
  std::vector<audit_entry> out;
  for (const auto& change : changes) {
    const auto* c = change.if_object();
    // Items that are not objects are passed over, so the result can be shorter than the change
    // list.
    if (!c) continue;
    audit_entry e;
    e.action = std::string(text_of(*c, "op"));
    if (e.action == "settings") {
      out.push_back(std::move(e));
      continue;
    }
    e.collection = std::string(text_of(*c, "collection"));
    // A put carries the new record, so its id and label come from the change itself. For other
    // operations the change gives only the id, and the label has to be found in doc.
    if (e.action == "put") {
      const auto* rec = c->if_contains("record");
      if (rec && rec->is_object()) {
        e.id = std::string(text_of(rec->get_object(), "id"));
        e.label = label_of(rec->get_object());
      }
    } else {
      e.id = std::string(text_of(*c, "id"));
      if (const auto* rec = stored_record(doc, e.collection, e.id)) e.label = label_of(*rec);
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::error_code audit_log::append(const std::vector<audit_entry>& entries) {
  std::lock_guard lock(mutex_);
  std::error_code failure;
  std::string pending;
  int pending_year = 0;
  const auto flush = [&]() -> std::error_code {
    if (pending.empty()) return {};
    // The file stays open between calls and is changed only when the year does, so a run of events
    // in one year opens it once.
    if (!file_.is_open() || open_year_ != pending_year) {
      (void)file_.close();
      if (auto ec = platform::make_dirs(folder_, folder_mode)) return ec;
      if (auto ec = file_.open_append(year_file(folder_, pending_year), file_mode)) return ec;
      open_year_ = pending_year;
    }
    if (auto ec = file_.write(pending)) return ec;
    pending.clear();
    // The write alone may leave the lines in the system's cache; success is reported only after
    // the sync.
    return file_.sync();
  };
  for (const audit_entry& e : entries) {
    const int year = year_of(e.time);
    // Entries dated 2024, 2024 and 2025 make two writes: the first two lines go out when the 2025
    // entry arrives, the third in the flush after the loop.
    if (year != pending_year && !pending.empty())
      if (auto ec = flush(); ec && !failure) failure = ec;
    pending_year = year;
    pending += line_of(e);
  }
  // Writes the last group. An empty list leaves pending empty, so no file is opened. Of several
  // errors the first is returned.
  if (auto ec = flush(); ec && !failure) failure = ec;
  return failure;
}

std::string audit_log::read(const audit_query& q) const {
  std::vector<int> years;
  {
    std::error_code ec;
    // A folder that is missing or cannot be listed sets ec and ends the loop, which gives an empty
    // list of entries, not an error.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = platform::path_to_utf8(it->path().filename());
      // "audit-2024.log" has 6 + 4 + 4 = 14 characters; the four in the middle must be digits for
      // stoi below.
      if (name.size() != 14 || !name.starts_with("audit-") || !name.ends_with(".log")) continue;
      const std::string digits = name.substr(6, 4);
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      const std::string year = digits;
      // Years of four digits sort as text as they do as numbers, so files outside the range are
      // skipped without being opened.
      if (!q.from.empty() && year < q.from.substr(0, 4)) continue;
      if (!q.to.empty() && year > q.to.substr(0, 4)) continue;
      years.push_back(std::stoi(year));
    }
  }
  // Sorting through reverse iterators puts the newest year first.
  std::sort(years.rbegin(), years.rend());
  json::array found;
  std::lock_guard lock(mutex_);  // a line being appended is not read half
  for (int year : years) {
    std::string text;
    if (platform::read_file(year_file(folder_, year), text) != platform::read_status::ok) continue;
    std::vector<json::value> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      // A last line without its newline is still tried; if it is incomplete, the parse fails and
      // it is skipped like any other unreadable line.
      if (end == std::string::npos) end = text.size();
      boost::system::error_code ec;
      json::value v = json::parse(std::string_view(text).substr(start, end - start), ec);
      start = end + 1;
      if (ec || !v.is_object()) continue;
      const auto& o = v.get_object();
      // The first ten characters are the date, and YYYY-MM-DD compares as text in calendar order.
      // An entry on the day of `from` or `to` is kept.
      const auto date = text_of(o, "time").substr(0, 10);
      if (!q.from.empty() && date < q.from) continue;
      if (!q.to.empty() && date > q.to) continue;
      if (!q.user_id.empty()) {
        const auto* who = o.if_contains("user");
        if (!who || !who->is_object() || text_of(who->get_object(), "id") != q.user_id) continue;
      }
      lines.push_back(std::move(v));
    }
    // Appended in time order: the newest are at the end.
    std::reverse(lines.begin(), lines.end());
    // Puts entries right if the clock was set back between appends. Being stable after the
    // reversal, it keeps the later of two entries with the same time first.
    std::stable_sort(lines.begin(), lines.end(), [](const json::value& a, const json::value& b) {
      return text_of(a.get_object(), "time") > text_of(b.get_object(), "time");
    });
    for (auto& v : lines) {
      if (found.size() >= q.limit) break;
      found.push_back(std::move(v));
    }
    // Older years hold only older entries, so their files need not be read once the limit is
    // reached.
    if (found.size() >= q.limit) break;
  }
  json::object out;
  out["entries"] = std::move(found);
  return json::serialize(out);
}

bool is_calendar_date(std::string_view t) {
  // The length is checked first, so the fixed positions used below all exist.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return false;
  const int month = (t[5] - '0') * 10 + (t[6] - '0');
  const int day = (t[8] - '0') * 10 + (t[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace host::auth
