/*
 * Turns journal records into checksummed lines of text and back, and works out which of them to
 * replay onto a stored document. anchor_record and change_record build their JSON by hand and pass
 * it to framed; read_journal undoes that line by line through read_entry, stopping at the first
 * record that fails a step. plan_replay then takes those entries, with the size and hash of a
 * document, and returns pointers into them. document_hash stands apart and carries its state from
 * one piece of input to the next.
 */
#include "store/journal.hpp"

#include <boost/json/value.hpp>
#include <charconv>
#include <cmath>
#include <cstring>

#include "store/gzip.hpp"
#include "store/json_tree.hpp"

namespace host {

namespace json = boost::json;

namespace {

constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t prime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t prime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t prime5 = 0x27D4EB2F165667C5ull;

// r must lie in 1..63: at 0 the right shift would be by 64, which is undefined.
inline std::uint64_t rotl(std::uint64_t x, int r) {
  return (x << r) | (x >> (64 - r));
}

inline std::uint64_t word_at(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;  // both targets are little-endian
}

inline std::uint64_t mix(std::uint64_t acc, std::uint64_t input) {
  return rotl(acc + input * prime2, 31) * prime1;
}

constexpr char hex_digits[] = "0123456789abcdef";

std::string hex16(std::uint64_t v) {
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = hex_digits[v & 15];
  return out;
}

// The payload must hold no raw line feed, as read_journal ends a record at the first one.
std::string framed(std::string_view payload) {
  const std::uint32_t crc = crc32_of(payload);
  std::string line;
  line.reserve(payload.size() + 10);
  // The top digit goes first and leading zeros stay, so a CRC of 0x1a becomes 0000001a and the
  // JSON starts at offset 9.
  for (int shift = 28; shift >= 0; shift -= 4) line += hex_digits[(crc >> shift) & 15];
  line += ' ';
  line += payload;
  line += '\n';
  return line;
}

// A whole number that a double holds exactly, as the records write them.
bool whole_number(const json::value* v, std::uint64_t& out) {
  if (!v || !v->is_double()) return false;
  const double d = v->get_double();
  // Written as a negation so that NaN fails too. The bound is 2^53 - 1, above which two whole
  // numbers can share one double.
  if (!(d >= 0 && d <= 9007199254740991.0) || std::floor(d) != d) return false;
  out = static_cast<std::uint64_t>(d);
  return true;
}

bool read_entry(std::string_view payload, journal_entry& entry) {
  json::value v;
  if (!parse_js_json(payload, v) || !v.is_object()) return false;
  json::object& o = v.get_object();
  if (const json::value* kind = o.if_contains("anchor")) {
    const json::value* hash = o.if_contains("hash");
    if (!kind->is_string() || !whole_number(o.if_contains("size"), entry.anchor.size) || !hash ||
        !hash->is_string() || hash->get_string().size() != 16 ||
        !whole_number(o.if_contains("version"), entry.anchor.version))
      return false;
    const json::string& text = hash->get_string();
    const auto [p, ec] = std::from_chars(text.data(), text.data() + 16, entry.anchor.hash, 16);
    if (ec != std::errc() || p != text.data() + 16) return false;
    entry.is_anchor = true;
    entry.anchor.replace = kind->get_string() == "replace";
    return true;
  }
  json::value* changes = o.if_contains("changes");
  if (!whole_number(o.if_contains("version"), entry.version) || !changes || !changes->is_array())
    return false;
  entry.changes = std::move(changes->get_array());
  return true;
}

}  // namespace

void document_hash::stripe(const unsigned char* p) {
  for (int lane = 0; lane < 4; ++lane) lanes_[lane] = mix(lanes_[lane], word_at(p + 8 * lane));
}

// Between calls pending_size_ stays below 32. With 20 bytes waiting, a piece of 50 gives 12 to
// complete the block, 32 go straight through stripe and 6 are kept.
void document_hash::update(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  total_ += n;
  if (pending_size_) {
    const std::size_t take = std::min(n, sizeof pending_ - pending_size_);
    std::memcpy(pending_ + pending_size_, p, take);
    pending_size_ += take;
    p += take;
    n -= take;
    // Still short of a block: going on would hash a half-filled buffer and then mark it empty.
    if (pending_size_ < sizeof pending_) return;
    stripe(pending_);
    pending_size_ = 0;
  }
  for (; n >= 32; p += 32, n -= 32) stripe(p);
  std::memcpy(pending_, p, n);
  pending_size_ = n;
}

std::uint64_t document_hash::digest() const {
  // Below 32 bytes no stripe has run and the lanes hold only their starting values, so they are
  // left out and prime5 starts the result.
  std::uint64_t h = total_ >= 32 ? rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) +
                                       rotl(lanes_[3], 18)
                                 : prime5;
  if (total_ >= 32)
    for (std::uint64_t lane : lanes_) h = (h ^ mix(0, lane)) * prime1 + prime4;
  h += total_;
  std::size_t i = 0;
  for (; i + 8 <= pending_size_; i += 8)
    h = rotl(h ^ mix(0, word_at(pending_ + i)), 27) * prime1 + prime4;
  for (; i < pending_size_; ++i) h = rotl(h ^ (pending_[i] * prime5), 11) * prime1;
  h ^= h >> 33;
  h *= prime2;
  h ^= h >> 29;
  h *= prime3;
  return h ^ (h >> 32);
}

std::string anchor_record(const journal_anchor& a) {
  std::string payload = R"({"anchor":")";
  payload += a.replace ? "replace" : "base";
  // The hash goes in as a hex string because numbers are read back as doubles, which cannot hold
  // every 64-bit value.
  payload += R"(","size":)" + std::to_string(a.size) + R"(,"hash":")" + hex16(a.hash) +
             R"(","version":)" + std::to_string(a.version) + "}";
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
    // Nine bytes are the 8 digits and the space; testing end first keeps bytes[8] in range.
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
    // Moves on only once a record is accepted: after good records of 40 and 60 bytes and a torn
    // third, it stays at 100.
    if (whole) *whole = total - bytes.size();
  }
  return entries;
}

// The plan points into entries, so the vector must outlive it and not grow or shrink meanwhile.
replay_plan plan_replay(std::vector<journal_entry>& entries, std::uint64_t size,
                        std::uint64_t hash) {
  replay_plan plan;
  std::size_t match = entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const journal_entry& e = entries[i];
    const std::uint64_t v = e.is_anchor ? e.anchor.version : e.version;
    // Taken over all records before the early return below, so it is set even when no anchor
    // matches.
    if (v > plan.highest_version) plan.highest_version = v;
    if (e.is_anchor && e.anchor.size == size && e.anchor.hash == hash) match = i;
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
    // Versions must rise strictly: from 5, records 4, 6, 6, 7 give 6 and 7, the second 6 being
    // dropped.
    if (e.version > last) {
      plan.changes.push_back(&e);
      last = e.version;
    }
  }
  return plan;
}

}  // namespace host
