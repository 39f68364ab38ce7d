/*
 * Writes and reads the journal, one checksummed JSON record per line, and works out which changes
 * to apply to a document. anchor_record and change_record build payloads that framed wraps;
 * read_journal undoes this and stops at the first record that fails a check. plan_replay then
 * takes the entries with the document's size and checksum, finds the anchor that describes it and
 * picks the later changes. Its plan points into the entries, so they must stay in place while it
 * is used.
 */
#include "journal.hpp"

#include <boost/json/value.hpp>
#include <charconv>
#include <cmath>

#include "gzip.hpp"
#include "json_tree.hpp"

namespace host {

namespace json = boost::json;

namespace {

// The payload must hold no raw newline, since read_journal ends a record at the first one.
std::string framed(std::string_view payload) {
  static constexpr char digits[] = "0123456789abcdef";
  const std::uint32_t crc = crc32_of(payload);
  std::string line;
  line.reserve(payload.size() + 10);
  // Leading zeros are kept, so the checksum is 8 characters wide and the payload starts at offset
  // 9, where read_journal looks for it.
  for (int shift = 28; shift >= 0; shift -= 4) line += digits[(crc >> shift) & 15];
  line += ' ';
  line += payload;
  line += '\n';
  return line;
}

// A whole number that a double holds exactly, as the records write them.
bool whole_number(const json::value* v, std::uint64_t& out) {
  if (!v || !v->is_double()) return false;
  const double d = v->get_double();
  // Written as a negated range so that NaN is refused too.
  if (!(d >= 0 && d <= 9007199254740991.0) || std::floor(d) != d) return false;
  out = static_cast<std::uint64_t>(d);
  return true;
}

bool read_entry(std::string_view payload, journal_entry& entry) {
  json::value v;
  if (!parse_js_json(payload, v) || !v.is_object()) return false;
  json::object& o = v.get_object();
  if (const json::value* kind = o.if_contains("anchor")) {
    std::uint64_t size = 0, crc = 0;
    if (!kind->is_string() || !whole_number(o.if_contains("size"), size) ||
        !whole_number(o.if_contains("crc"), crc) || crc > 0xFFFFFFFFu ||
        !whole_number(o.if_contains("version"), entry.anchor.version))
      return false;
    entry.is_anchor = true;
    entry.anchor.replace = kind->get_string() == "replace";
    entry.anchor.size = size;
    entry.anchor.crc = static_cast<std::uint32_t>(crc);
    return true;
  }
  json::value* changes = o.if_contains("changes");
  if (!whole_number(o.if_contains("version"), entry.version) || !changes || !changes->is_array())
    return false;
  entry.changes = std::move(changes->get_array());
  return true;
}

}  // namespace

std::string anchor_record(const journal_anchor& a) {
  std::string payload = R"({"anchor":")";
  payload += a.replace ? "replace" : "base";
  payload += R"(","size":)" + std::to_string(a.size) + R"(,"crc":)" + std::to_string(a.crc) +
             R"(,"version":)" + std::to_string(a.version) + "}";
  return framed(payload);
}

std::string change_record(std::uint64_t version, const json::array& changes) {
  std::string payload = R"({"version":)" + std::to_string(version) + R"(,"changes":)";
  append_js_json(json::value(changes), payload);
  payload += '}';
  return framed(payload);
}

std::vector<journal_entry> read_journal(std::string_view bytes, std::size_t* whole) {
  std::vector<journal_entry> entries;
  const std::size_t total = bytes.size();
  if (whole) *whole = 0;
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    // The length is tested first, so bytes[8] exists when it is read.
    if (end == std::string_view::npos || end < 9 || bytes[8] != ' ') break;  // cut short
    const std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    std::uint32_t crc = 0;
    const auto [p, ec] = std::from_chars(line.data(), line.data() + 8, crc, 16);
    const std::string_view payload = line.substr(9);
    if (ec != std::errc() || p != line.data() + 8 || crc32_of(payload) != crc) break;
    journal_entry entry;
    if (!read_entry(payload, entry)) break;
    entries.push_back(std::move(entry));
    // Moves only after a record has passed every check, so it is the length of the good prefix: a
    // 100-byte record followed by 40 bytes cut short leaves 100.
    if (whole) *whole = total - bytes.size();
  }
  return entries;
}

replay_plan plan_replay(std::vector<journal_entry>& entries, std::uint64_t size,
                        std::uint32_t crc) {
  replay_plan plan;
  std::size_t match = entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const journal_entry& e = entries[i];
    const std::uint64_t v = e.is_anchor ? e.anchor.version : e.version;
    if (v > plan.highest_version) plan.highest_version = v;
    // There is no break here: of several matching anchors the last one wins, and highest_version
    // also counts entries that are not replayed.
    if (e.is_anchor && e.anchor.size == size && e.anchor.crc == crc) match = i;
  }
  if (match == entries.size()) return plan;
  plan.matched = true;
  plan.version = entries[match].anchor.version;
  const std::uint64_t from = plan.version;
  std::uint64_t last = from;
  // Changes of later versions wherever they stand: a compaction's anchor may be written after
  // changes that came while the document was being written out. A whole document that replaced
  // this one ends the replay.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    journal_entry& e = entries[i];
    if (e.is_anchor) {
      if (i > match && e.anchor.replace && e.anchor.version > from) break;
      continue;
    }
    // With the anchor at version 6, changes 5, 7, 7 and 8 give 7 and 8: older and repeated
    // versions are skipped.
    if (e.version > last) {
      plan.changes.push_back(&e);
      last = e.version;
    }
  }
  return plan;
}

}  // namespace host
