// The journal's records, a torn or damaged tail, and which records a replay applies.
#include "store/journal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/json_tree.hpp"

namespace host {
namespace {

namespace json = boost::json;

// The text must hold an array: a failed parse is only reported, and get_array still runs on the
// value.
json::array changes_of(std::string_view text) {
  json::value v;
  EXPECT_TRUE(parse_js_json(text, v));
  return v.get_array();
}

// The \n sits in a raw string, so it is a JSON escape that parsing turns into a real line feed.
// The record must escape it again, or one record would span two lines. The version also goes into
// the id, so version 9 carries S-9.
std::string change(std::uint64_t version) {
  return change_record(version,
                       changes_of(R"([{"op":"put","collection":"sales","record":{"id":"S-)" +
                                  std::to_string(version) + R"(","note":"দোকান\n"}}])"));
}

std::string anchor(bool replace, std::uint64_t size, std::uint64_t hash, std::uint64_t version) {
  return anchor_record({replace, size, hash, version});
}

TEST(Journal, RecordsReadBackAndATornTailIsDropped) {
  const std::string whole = anchor(false, 120, 0xDEADBEEF01234567u, 7) + change(8) + change(9);
  std::size_t length = 0;
  const auto entries = read_journal(whole, &length);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(length, whole.size());
  EXPECT_TRUE(entries[0].is_anchor);
  EXPECT_FALSE(entries[0].anchor.replace);
  EXPECT_EQ(entries[0].anchor.size, 120u);
  EXPECT_EQ(entries[0].anchor.hash, 0xDEADBEEF01234567u);
  EXPECT_EQ(entries[0].anchor.version, 7u);
  EXPECT_EQ(entries[2].version, 9u);
  EXPECT_EQ(js_json(json::value(entries[2].changes)),
            R"([{"op":"put","collection":"sales","record":{"id":"S-9","note":"দোকান\n"}}])");
  // Records are single lines: a line feed inside a text is written as its escape.
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 3);

  // The last record cut at every byte: the records before it stay, the rest goes.
  const std::size_t last = whole.size() - change(9).size();
  // The first cut falls right after the second record, the last one drops only the final line
  // feed. Even that counts as torn, so a record is complete only with its line end.
  for (std::size_t cut = last; cut < whole.size(); ++cut) {
    std::size_t kept = 0;
    const auto read = read_journal(std::string_view(whole).substr(0, cut), &kept);
    EXPECT_EQ(read.size(), 2u) << "cut at " << cut;
    EXPECT_EQ(kept, last) << "cut at " << cut;
  }
}

// Reading stops at the first bad record instead of skipping it: the third record is intact, yet
// only the first is returned, since later changes may not be applied over a gap.
TEST(Journal, ADamagedRecordEndsTheJournal) {
  const std::string first = anchor(false, 10, 1, 1);
  const std::string second = change(2);
  const std::string third = change(3);
  struct damage {
    const char* what;
    std::size_t at;  // offset in the second record
    char byte;
  };
  // The checksum fills offsets 0 to 7, the space is at 8 and the payload follows. The checksum row
  // picks its new digit from the old one so that the byte really changes.
  const damage damages[] = {
      {"a payload byte", 30, 'X'},
      {"the checksum", 2, second[2] == '0' ? '1' : '0'},
      {"the space after the checksum", 8, '_'},
  };
  for (const damage& d : damages) {
    std::string text = first + second + third;
    text[first.size() + d.at] = d.byte;
    EXPECT_EQ(read_journal(text).size(), 1u) << d.what;
  }
  // A line without a checksum of its text.
  EXPECT_EQ(read_journal(first + "00000000 \n" + third).size(), 1u);
}

// Each row is replayed against size 100 and hash 0xA. The last anchor naming that file gives the
// starting version, and changes apply by version, not by position: in the compaction row the
// anchor at 6 follows change 7, which still applies. An unmatched replace anchor ends the replay,
// but its version still counts towards the highest.
TEST(Journal, ReplayStartsFromTheAnchorOfThisFile) {
  struct row {
    const char* what;
    std::vector<std::string> records;
    bool matched;
    std::uint64_t from;
    std::vector<std::uint64_t> applied;
    std::uint64_t highest;
  };
  // The file on disk has size 100 and hash 0xA; an older one had 90 and 0xB.
  const row rows[] = {
      {"an anchor and the changes after it",
       {anchor(false, 100, 0xA, 4), change(5), change(6)},
       true,
       4,
       {5, 6},
       6},
      {"no anchor names this file", {anchor(false, 90, 0xB, 4), change(5)}, false, 0, {}, 5},
      {"a compaction: its anchor comes after changes it does not hold",
       {anchor(false, 90, 0xB, 4), change(5), change(6), change(7), anchor(false, 100, 0xA, 6),
        change(8)},
       true,
       6,
       {7, 8},
       8},
      {"a compaction that never reached the file: replay from the old anchor",
       {anchor(false, 100, 0xA, 4), change(5), anchor(false, 90, 0xB, 5), change(6)},
       true,
       4,
       {5, 6},
       6},
      {"a whole document that never reached the file ends the replay",
       {anchor(false, 100, 0xA, 4), change(5), anchor(true, 90, 0xB, 6)},
       true,
       4,
       {5},
       6},
      {"a whole document that did reach it: nothing before it applies",
       {anchor(false, 90, 0xB, 4), change(5), anchor(true, 100, 0xA, 6), change(7)},
       true,
       6,
       {7},
       7},
      {"a whole document of the same bytes as an earlier version: its own anchor counts",
       {anchor(false, 100, 0xA, 4), change(5), anchor(true, 100, 0xA, 6)},
       true,
       6,
       {},
       6},
      {"a failed whole save is anchored again, and later changes follow",
       {anchor(false, 100, 0xA, 4), change(5), anchor(true, 90, 0xB, 6), anchor(false, 100, 0xA, 5),
        change(6)},
       true,
       5,
       {6},
       6},
      {"an empty journal", {}, false, 0, {}, 0},
  };
  for (const row& r : rows) {
    std::string text;
    for (const auto& rec : r.records) text += rec;
    auto entries = read_journal(text);
    // Checks that every record was read, so a row cannot pass on a shortened journal.
    ASSERT_EQ(entries.size(), r.records.size()) << r.what;
    const replay_plan plan = plan_replay(entries, 100, 0xA);
    EXPECT_EQ(plan.matched, r.matched) << r.what;
    EXPECT_EQ(plan.highest_version, r.highest) << r.what;
    // Without a matching anchor there is no starting point, so the row's from and applied values
    // are not compared.
    if (!r.matched) continue;
    EXPECT_EQ(plan.version, r.from) << r.what;
    std::vector<std::uint64_t> applied;
    // The plan holds pointers to entries, so the parsed journal has to outlive it.
    for (const journal_entry* e : plan.changes) applied.push_back(e->version);
    EXPECT_EQ(applied, r.applied) << r.what;
  }
}

TEST(Journal, TheDocumentHashIsTheSameHoweverTheBytesAreCut) {
  std::string text;
  // Stops at 5000 bytes or more, which keeps offset 4999 below within the text.
  for (int i = 0; text.size() < 5000; ++i)
    text += "{\"id\":\"S-" + std::to_string(i) + "\",\"qty\":4.5},";
  const std::uint64_t whole = hash_of(text);
  // The sizes sit on, just under and just over 32 bytes, and 1 and 7 leave many partial pieces to
  // be joined; substr shortens the last piece.
  for (std::size_t piece : {1u, 7u, 31u, 32u, 33u, 64u, 1000u}) {
    document_hash h;
    for (std::size_t at = 0; at < text.size(); at += piece)
      h.update(std::string_view(text).substr(at, piece));
    EXPECT_EQ(h.digest(), whole) << "pieces of " << piece;
  }
  // One byte changed, anywhere, or one byte more: another hash.
  for (std::size_t at : {0u, 17u, 31u, 32u, 2500u, 4999u}) {
    std::string changed = text;
    // Flips the lowest bit, so the byte always differs from what it was.
    changed[at] ^= 1;
    EXPECT_NE(hash_of(changed), whole) << "changed at " << at;
  }
  EXPECT_NE(hash_of(text + " "), whole);
  // Length must count too: an empty text and a single zero byte would look alike if short input
  // were merely padded with zeros.
  EXPECT_NE(hash_of(""), hash_of(std::string(1, '\0')));
  EXPECT_NE(hash_of(std::string(32, 'a')), hash_of(std::string(33, 'a')));
}

}  // namespace
}  // namespace host
