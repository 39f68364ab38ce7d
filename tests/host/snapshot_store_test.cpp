// The snapshot store on a real folder with a clock of the test's own: the hour rule on saves,
// forced snapshots, reading back, damaged files, retention, and what a crash leaves behind.
#include "store/snapshot_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/platform.hpp"
#include "store/files.hpp"
#include "store/gzip.hpp"

namespace host {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;
using namespace std::chrono_literals;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole content of the file in place. The stream is flushed and closed when it goes
// out of scope, so the bytes can be read as soon as this returns. A file that cannot be opened is
// not reported here.
void write_all(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Runs the file through gunzip with a limit of 1 GiB, far above any document used here. A file
// that is missing or damaged fails the expectation but does not end the test.
std::string unpacked(const fs::path& p) {
  std::string out;
  EXPECT_EQ(gunzip(read_all(p), out, 1u << 30), gunzip_status::ok) << p;
  return out;
}

std::string packed(std::string_view text) {
  std::string out;
  EXPECT_FALSE(gzip_compress(text, out));
  return out;
}

TEST(Gzip, RoundTripsAndRefusesWhatIsNotOneWholeMember) {
  std::string big;
  for (int i = 0; i < 200000; ++i)
    big += "{\"id\":\"S-" + std::to_string(i) + "\",\"নাম\":\"বালতি\"},";
  // Nothing at all, four bytes and several megabytes. The empty text must still give a whole gzip
  // member: a 10-byte header and an 8-byte trailer are the 18 bytes asked for below.
  for (const std::string& text : {std::string(), std::string("null"), big}) {
    const std::string gz = packed(text);
    ASSERT_GE(gz.size(), 18u);
    EXPECT_EQ(gz.substr(0, 2), "\x1f\x8b");
    std::string back;
    // The limit is exactly the size of the text, 0 for the empty one, so a limit that is just
    // reached must pass. The last check of this test sets it one byte lower and expects too_large.
    ASSERT_EQ(gunzip(gz, back, text.size()), gunzip_status::ok);
    EXPECT_EQ(back, text);
  }
  EXPECT_LT(packed(big).size(), big.size() / 5);

  const std::string gz = packed(big);
  std::string bad_sum = gz;
  // The trailer is the last 8 bytes, the CRC-32 and then the length, 4 bytes each. Counting back 6
  // lands inside the CRC, so the length still agrees and only the checksum can give the damage
  // away.
  bad_sum[bad_sum.size() - 6] ^= 1;  // the CRC-32 in the trailer
  std::string out;
  EXPECT_EQ(gunzip(gz.substr(0, gz.size() / 2), out, 1u << 30), gunzip_status::damaged);
  EXPECT_EQ(gunzip(gz.substr(0, gz.size() - 1), out, 1u << 30), gunzip_status::damaged);
  EXPECT_EQ(gunzip(gz + "x", out, 1u << 30), gunzip_status::damaged);
  EXPECT_EQ(gunzip(bad_sum, out, 1u << 30), gunzip_status::damaged);
  EXPECT_EQ(gunzip("{\"plain\":true}", out, 1u << 30), gunzip_status::damaged);
  EXPECT_EQ(gunzip("", out, 1u << 30), gunzip_status::damaged);
  EXPECT_EQ(gunzip(gz, out, big.size() - 1), gunzip_status::too_large);
}

// Gives each test an empty directory of its own and a clock that moves only when the test sets
// now_. The process id and the test name in the path keep parallel runs apart.
class SnapshotStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("plastic-snapshots-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // Only the parent is made. The snapshot folder is left out on purpose, so a test that does not
    // create it relies on the store to do so.
    fs::create_directories(dir_);
    doc_ = dir_ / "state.json";
    folder_ = dir_ / "snapshots";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<snapshot_store> make_store(retention_policy policy = {}) {
    // The clock reads now_ through the fixture at every call, so a test can move time after the
    // store exists. The store must not outlive the fixture; each test holds it in a local
    // variable.
    return std::make_unique<snapshot_store>(
        folder_, [this] { return now_; }, policy);
  }

  // A save as the document store makes it: keep what is replaced, then replace it.
  void save(snapshot_store& store, std::string_view bytes) {
    // The order matters: once atomic_write has run, doc_ no longer names the old bytes.
    store.keep_replaced(doc_);
    ASSERT_FALSE(atomic_write(doc_, bytes));
  }

  // Every name in the folder, pending and foreign files included, or nothing when there is no
  // folder. Directory order is unspecified, hence the sort; for snapshot names it is also the
  // order of time, oldest first.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (fs::exists(folder_))
      for (const auto& e : fs::directory_iterator(folder_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Keeps the order the store answers in, newest first, unlike files().
  std::vector<std::string> listed(const snapshot_store& store) const {
    std::vector<snapshot_entry> entries;
    EXPECT_FALSE(store.list(entries));
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
  }

  fs::path dir_, doc_, folder_;
  // 10:45:00 on 15 December 2026, which is why the first snapshot of a test is named
  // state-20261215-104500.
  snapshot_time now_ = chr::sys_days(chr::year(2026) / 12 / 15) + 10h + 45min;
};

TEST_F(SnapshotStore, SavesKeepTheReplacedDocumentOnlyWhenTheHourRuleAsks) {
  auto store = make_store();
  save(*store, R"({"v":1})");  // nothing to replace yet
  store->wait_idle();
  EXPECT_TRUE(files().empty());

  save(*store, R"({"v":2})");
  store->wait_idle();
  EXPECT_EQ(files(), std::vector<std::string>{"state-20261215-104500.json.gz"});
  EXPECT_EQ(unpacked(folder_ / "state-20261215-104500.json.gz"), R"({"v":1})");
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);

  // Each `later` counts from the start, not from the step before. The snapshot at 11:45:01
  // restarts the hour: the save at 12:15 is within it, and the one at 13:45:00 comes 1h 59min 59s
  // after it and is due.
  const struct {
    chr::seconds later;
    const char* doc;
    const char* taken;  // nullptr: none
  } steps[] = {
      {30min, R"({"v":3})", nullptr},
      {60min, R"({"v":4})", nullptr},  // exactly an hour: not more than one
      {60min + 1s, R"({"v":5})", "state-20261215-114501.json.gz"},
      {90min, R"({"v":6})", nullptr},
      {3h, R"({"v":7})", "state-20261215-134500.json.gz"},
  };
  const auto start = now_;
  // What doc_ holds before each save, and so what a snapshot taken by that save must contain: the
  // one at 11:45:01 holds v 4, while v 2 and v 3 were replaced without being kept.
  std::string replaced = R"({"v":2})";
  for (const auto& s : steps) {
    now_ = start + s.later;
    const auto before = files();
    save(*store, s.doc);
    store->wait_idle();
    auto after = files();
    if (!s.taken) {
      EXPECT_EQ(after, before) << s.doc;
    } else {
      EXPECT_EQ(after.size(), before.size() + 1) << s.doc;
      EXPECT_EQ(unpacked(folder_ / s.taken), replaced) << s.doc;
    }
    replaced = s.doc;
  }
  EXPECT_EQ(listed(*store), (std::vector<std::string>{"state-20261215-134500.json.gz",
                                                      "state-20261215-114501.json.gz",
                                                      "state-20261215-104500.json.gz"}));
}

TEST_F(SnapshotStore, TheReplacedDocumentIsKeptBeforeTheSaveGoesOn) {
  // What a crash right after the replacement would find: the old bytes, pending or compressed.
  auto store = make_store();
  write_all(doc_, R"({"old":true})");
  store->keep_replaced(doc_);
  ASSERT_FALSE(atomic_write(doc_, R"({"new":true})"));
  const fs::path pending = folder_ / "state-20261215-104500.json.pending";
  const fs::path whole = folder_ / "state-20261215-104500.json.gz";
  // The background may compress the pending file and remove it at any moment: read it once,
  // and where it is gone already, the compressed one has taken its place.
  const std::string held = read_all(pending);
  // read_all gives an empty string for a missing file, and the old document is not empty, so empty
  // means the pending file is gone. That is only allowed once the compressed file is in place;
  // otherwise a crash at this point would lose the old bytes.
  if (held.empty()) {
    EXPECT_TRUE(fs::exists(whole));
  } else {
    EXPECT_EQ(held, R"({"old":true})");
  }
  store->wait_idle();
  EXPECT_FALSE(fs::exists(pending));
  EXPECT_EQ(unpacked(whole), R"({"old":true})");
  EXPECT_EQ(read_all(doc_), R"({"new":true})");
}

TEST_F(SnapshotStore, ForcedSnapshotsIgnoreTheHourRuleAndNeverShareASecond) {
  auto store = make_store();
  // Filled beforehand to show that take_now clears it. A missing document is not an error, just no
  // snapshot.
  std::optional<std::string> name{"x"};
  EXPECT_FALSE(store->take_now(doc_, name));
  EXPECT_FALSE(name) << "no document, no snapshot";
  EXPECT_TRUE(files().empty());

  std::vector<std::string> names;
  // The clock stands still here, so all three would get the name of 10:45:00. Each later one moves
  // on to the next free second instead of overwriting the one before.
  for (const char* doc : {R"({"a":1})", R"({"a":2})", R"({"a":3})"}) {
    write_all(doc_, doc);
    ASSERT_FALSE(store->take_now(doc_, name));
    ASSERT_TRUE(name);
    names.push_back(*name);
    // Whole as soon as it is answered.
    std::string json;
    ASSERT_EQ(store->read(*name, json), snapshot_store::read_result::ok);
    EXPECT_EQ(json, doc);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"state-20261215-104500.json.gz",
                                             "state-20261215-104501.json.gz",
                                             "state-20261215-104502.json.gz"}));
  store->wait_idle();
  EXPECT_EQ(files().size(), 3u);
}

TEST_F(SnapshotStore, ReadsOnlyWholeSnapshotsOfTheStrictForm) {
  auto store = make_store();
  fs::create_directories(folder_);
  write_all(folder_ / "state-20261201-000000.json.gz", packed(R"({"good":1})"));
  write_all(folder_ / "state-20261202-000000.json.gz", "not gzip at all");
  // The gzip member is whole but the JSON inside stops short, so checking the checksum alone would
  // not be enough to call it damaged.
  write_all(folder_ / "state-20261203-000000.json.gz", packed(R"({"cut":)"));
  write_all(folder_ / "state-20261204-000000.json.gz", "");
  write_all(folder_ / "state-20261205-000000.json", R"({"raw":1})");
  // This file does exist one level above the folder, so the answer `missing` for
  // "../outside.json.gz" comes from refusing the name, not from failing to find the file.
  write_all(dir_ / "outside.json.gz", packed("{}"));

  const struct {
    const char* name;
    snapshot_store::read_result result;
  } rows[] = {
      {"state-20261201-000000.json.gz", snapshot_store::read_result::ok},
      {"state-20261202-000000.json.gz", snapshot_store::read_result::damaged},
      {"state-20261203-000000.json.gz", snapshot_store::read_result::damaged},
      {"state-20261204-000000.json.gz", snapshot_store::read_result::damaged},
      {"state-20261206-000000.json.gz", snapshot_store::read_result::missing},
      {"state-20261205-000000.json", snapshot_store::read_result::missing},
      {"../outside.json.gz", snapshot_store::read_result::missing},
      {"../state.json", snapshot_store::read_result::missing},
  };
  for (const auto& r : rows) {
    // Starts non-empty to show that a refused or damaged read leaves no old text behind.
    std::string json = "stale";
    EXPECT_EQ(store->read(r.name, json), r.result) << r.name;
    EXPECT_EQ(json, r.result == snapshot_store::read_result::ok ? R"({"good":1})" : "") << r.name;
  }
  // Damaged ones are listed all the same, with their sizes.
  std::vector<snapshot_entry> entries;
  ASSERT_FALSE(store->list(entries));
  // The uncompressed .json file is not counted. Newest first, entry 2 is the one of 2 December,
  // whose 15 bytes are the text "not gzip at all": the size is that of the file on disk.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "state-20261204-000000.json.gz");
  EXPECT_EQ(entries[0].bytes, 0u);
  EXPECT_EQ(entries[2].bytes, 15u);
  EXPECT_EQ(iso_utc(entries[3].time), "2026-12-01T00:00:00Z");
}

TEST_F(SnapshotStore, ResumeFinishesWhatACrashLeft) {
  fs::create_directories(folder_);
  // Kept but not compressed; compressed but not yet removed; a snapshot half-written.
  write_all(folder_ / "state-20261210-080000.json.pending", R"({"kept":1})");
  write_all(folder_ / "state-20261211-080000.json.pending", R"({"kept":2})");
  write_all(folder_ / "state-20261211-080000.json.gz", packed(R"({"kept":2})"));
  write_all(folder_ / "state-20261212-080000.json.gz.tmp", "\x1f\x8b half");
  write_all(folder_ / "notes.txt", "someone else's");
  auto store = make_store();
  // The pending file of the 10th is compressed under its own time, not the clock's. For the 11th
  // the compressed file already exists, so only the pending one has to go. The .tmp file is
  // dropped, and a name that is not the store's is left alone.
  store->resume();
  store->wait_idle();
  EXPECT_EQ(files(), (std::vector<std::string>{"notes.txt", "state-20261210-080000.json.gz",
                                               "state-20261211-080000.json.gz"}));
  EXPECT_EQ(unpacked(folder_ / "state-20261210-080000.json.gz"), R"({"kept":1})");
  EXPECT_EQ(unpacked(folder_ / "state-20261211-080000.json.gz"), R"({"kept":2})");
}

TEST_F(SnapshotStore, ANewSnapshotTrimsTheOldOnes) {
  fs::create_directories(folder_);
  // Two a day for 40 days, ending yesterday.
  for (int d = 1; d <= 40; ++d)
    for (int h : {6, 18})
      write_all(folder_ / snapshot_file_name(now_ - chr::days(d) - 10h + chr::hours(h)),
                packed("{}"));
  auto store = make_store();
  write_all(doc_, R"({"now":1})");
  std::optional<std::string> name;
  ASSERT_FALSE(store->take_now(doc_, name));
  // Read without wait_idle, so the trimming must be done by the time take_now returns.
  const auto left = listed(*store);
  EXPECT_EQ(left.front(), *name);
  // The new one and 23 more newest (to 18:45 twelve days back), then one a day to 29 days back;
  // December's and November's newest are among them.
  EXPECT_EQ(left.size(), 24u + 17u);
  // Days 1 to 11 give 22 of the 23, and 18:45 of day 12 the last. Days 13 to 29 then keep only
  // their 18:45, which makes 17, the oldest on 16 November.
  EXPECT_EQ(left.back(), snapshot_file_name(now_ - chr::days(29) - 10h + 18h));
}

TEST_F(SnapshotStore, AFailedSnapshotNeverStopsTheSaveAndIsTriedAgain) {
  auto store = make_store();
  write_all(doc_, R"({"v":1})");
  // A plain file under the folder's name makes it impossible to create the folder, so every
  // snapshot fails until it is removed.
  write_all(folder_, "a file where the folder belongs");
  save(*store, R"({"v":2})");
  std::optional<std::string> name;
  EXPECT_TRUE(store->take_now(doc_, name));
  EXPECT_FALSE(name);
  EXPECT_EQ(read_all(doc_), R"({"v":2})");

  fs::remove(folder_);
  // Only a minute later, yet the next save takes a snapshot: the hour rule looks at snapshots that
  // exist, and the failed attempts left none.
  now_ += 1min;
  save(*store, R"({"v":3})");
  store->wait_idle();
  EXPECT_EQ(listed(*store), std::vector<std::string>{"state-20261215-104600.json.gz"});
  EXPECT_EQ(unpacked(folder_ / "state-20261215-104600.json.gz"), R"({"v":2})");
}

TEST_F(SnapshotStore, WithoutHardLinksTheSnapshotIsWrittenOnTheSpot) {
  // A document on another file system cannot be linked into the folder.
  const fs::path other = "/dev/shm";
  struct stat a {
  }, b{};
  // On one and the same device a hard link would work and the fallback would not be reached, so
  // the test is skipped.
  if (::stat(other.c_str(), &a) != 0 || ::stat(dir_.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at " << other;
  const fs::path doc = other / ("plastic-snapshot-doc-" + std::to_string(::getpid()) + ".json");
  write_all(doc, R"({"elsewhere":true})");
  auto store = make_store();
  store->keep_replaced(doc);
  // Whole before keep_replaced returns, with no pending file.
  EXPECT_EQ(files(), std::vector<std::string>{"state-20261215-104500.json.gz"});
  EXPECT_EQ(unpacked(folder_ / "state-20261215-104500.json.gz"), R"({"elsewhere":true})");
  // Lies outside dir_, so TearDown does not remove it. The checks above are EXPECTs, which let a
  // failing test still get here.
  fs::remove(doc);
}

}  // namespace
}  // namespace host
