#pragma once

// The change journal beside the state document. Each record is one line, "<crc32> <json>\n", the
// CRC-32 (8 hex digits) of the JSON text after it, so that a record cut short by a power cut, or
// damaged, is known and dropped with everything after it.
//
// Two kinds of record:
// - an anchor names a version of state.json by its size and 64-bit hash, and the document version
// it
//   holds: "base" when state.json was written from the host's own document (start-up, compaction),
//   "replace" just before a whole new document takes state.json's place;
// - a change record holds one answered list of changes and the version it made.
// Replaying onto a state.json starts from the last anchor that names that very file, and applies
// the change records of later versions, up to a later "replace" anchor.

#include <boost/json/array.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The 64-bit hash that anchors name state.json by, of bytes given in any number of pieces (the
// same bytes give the same hash however they are cut). Several times faster than CRC-32, as a
// document of many MB is hashed on every whole save; not meant to stand up to a forger.
class document_hash {
 public:
  void update(std::string_view bytes);
  std::uint64_t digest() const;

 private:
  void stripe(const unsigned char* p);
  std::uint64_t lanes_[4] = {0x60EA27EEADC0B5D6ull, 0xC2B2AE3D27D4EB4Full, 0,
                             0x61C8864E7A143579ull};
  unsigned char pending_[32] = {};
  std::size_t pending_size_ = 0;
  std::uint64_t total_ = 0;
};

inline std::uint64_t hash_of(std::string_view bytes) {
  document_hash h;
  h.update(bytes);
  return h.digest();
}

struct journal_anchor {
  bool replace = false;
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  std::uint64_t version = 0;
};

struct journal_entry {
  bool is_anchor = false;
  journal_anchor anchor;      // when is_anchor
  std::uint64_t version = 0;  // of a change record
  boost::json::array changes;
};

// A whole record, line feed included.
std::string anchor_record(const journal_anchor& anchor);
std::string change_record(std::uint64_t version, const boost::json::array& changes);

// The records of a journal's bytes in order, up to the first one that is cut short or damaged;
// `whole` gets the length of the bytes they take.
std::vector<journal_entry> read_journal(std::string_view bytes, std::size_t* whole = nullptr);

// What replaying a journal onto a state.json of this size and hash does.
struct replay_plan {
  bool matched = false;                 // an anchor names this file
  std::uint64_t version = 0;            // the matched anchor's version
  std::vector<journal_entry*> changes;  // of later versions, to apply in order
  std::uint64_t highest_version = 0;    // of any record: the next version starts above it
};
replay_plan plan_replay(std::vector<journal_entry>& entries, std::uint64_t size,
                        std::uint64_t hash);

}  // namespace host
