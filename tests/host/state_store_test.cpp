// The state document in memory: change lists and their answers, compaction, replay of a journal
// left by a crash, whole saves, and a state.json changed from outside.
#include "store/state_store.hpp"

#include "http/state_handler.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode keeps line ends as they are, since the tests compare byte for byte. A file that
// cannot be opened reads as an empty string, so the polling loops can call this before a file
// exists.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Opening truncates what was there, and the temporary stream is closed at the end of the
// statement, so the bytes are in the file before the next call on the store.
void write_all(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Builds a request for handlers that are called directly, without a server or a router in between;
// what is not given stays at its default.
request make(std::string method, std::string body = {},
             std::vector<std::pair<std::string, std::string>> fields = {}) {
  request req;
  req.method = std::move(method);
  req.body = std::move(body);
  req.fields = std::move(fields);
  return req;
}

// The change list is pasted in as text and not parsed, so a test can send lists the store must
// refuse. Base 3 with "[]" gives {"base":3,"changes":[]}.
std::string change_body(std::uint64_t base, std::string_view changes) {
  return R"({"base":)" + std::to_string(base) + R"(,"changes":)" + std::string(changes) + "}";
}

// The quantity is written 2.50 on purpose: it comes back as 2.5 once the document is written anew,
// while the Bengali note must come back unescaped.
constexpr std::string_view put_sale =
    R"([{"op":"put","collection":"sales","record":{"id":"S-2","qty":2.50,"note":"নতুন"}}])";
// The spaces and the 1.0 are not what JSON.stringify would write. The bytes therefore show whether
// the store passed on the file as it was or wrote the document anew.
constexpr std::string_view seed =
    "{ \"version\": 1, \"settings\": {\"businessName\": \"A\"}, \"sales\": [{\"id\": \"S-1\", "
    "\"qty\": 1.0}], \"customers\": [] }";
// seed after put_sale, as JSON.stringify writes it
constexpr std::string_view after_put =
    R"({"version":1,"settings":{"businessName":"A"},"sales":[{"id":"S-2","qty":2.5,"note":"নতুন"},{"id":"S-1","qty":1}],"customers":[]})";

// Gives each test its own directory with a state.json and a journal, and opens stores on it. A
// test may open several stores one after the other to play a restart.
class StateStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests apart that run at the same time in several
    // processes.
    dir_ = fs::temp_directory_path() /
           ("plastic-state-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run may have left a directory of the same name, and an old journal in it would be
    // replayed into the new test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / "state.json";
    journal_ = dir_ / "state.journal";
  }
  // Runs after the test body has destroyed its stores, so no store is open when the directory
  // goes.
  void TearDown() override { fs::remove_all(dir_); }

  // The store with the two routes that serve it.
  struct served_store {
    // Both handlers share one store, so whole saves and change lists count up the same version.
    explicit served_store(state_store_settings s)
        : store(std::make_shared<state_store>(std::move(s))),
          state(state_handler(store)),
          changes(state_changes_handler(store)) {}
    response handle(const request& req) const { return state(req); }
    response handle_changes(const request& req) const { return changes(req); }
    void write_out() { store->write_out(); }
    void shutdown() { store->shutdown(); }

    // Has to stay declared before the handlers: members are initialised in the order of their
    // declaration, and both handlers are made from this pointer.
    std::shared_ptr<state_store> store;
    handler state, changes;
  };

  // Compaction only when asked for (or after a long quiet spell), unless a test says otherwise.
  std::unique_ptr<served_store> open(std::size_t compact_after = 1000,
                                     std::chrono::milliseconds quiet = 1h) {
    // With the defaults neither limit is reached in a test, so state.json keeps its old bytes
    // until the test calls write_out, shutdown or a whole save.
    state_store_settings s;
    s.file = file_;
    s.compact_after = compact_after;
    s.compact_quiet = quiet;
    return std::make_unique<served_store>(s);
  }

  // std::stoull throws when the header is not a number, which fails the test instead of going on
  // with a made-up version.
  static std::uint64_t version_of(const response& r) {
    return std::stoull(std::string(r.get("X-State-Version")));
  }
  static std::string body(const response& r) { return std::string(r.body_bytes()); }

  // Waits until state.json holds `text`.
  bool file_becomes(std::string_view text) {
    // Compaction runs in the background, so this polls for up to 500 times 10 ms, about five
    // seconds. A read that comes too early merely differs and is tried again.
    for (int i = 0; i < 500; ++i) {
      if (read_all(file_) == text) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  fs::path dir_, file_, journal_;
};

TEST_F(StateStore, ChangesAnswerAndRefuse) {
  write_all(file_, seed);
  auto store = open();
  const response first = store->handle(make("GET"));
  EXPECT_EQ(body(first), seed) << "a document nobody changed is answered byte for byte";
  // The first version is the store's choice, so the tests read it and count from there.
  const std::uint64_t v = version_of(first);

  struct row {
    const char* what;
    std::uint64_t base;
    std::string_view changes;
    unsigned status;
    std::string_view answer;
  };
  // Status 409 stands for a well-formed list that does not fit this document or host, 400 for one
  // that is malformed in itself.
  const row rows[] = {
      {"stale base", v - 1, put_sale, 409, "{\"error\":\"stale\"}\n"},
      {"newer base", v + 1, put_sale, 409, "{\"error\":\"stale\"}\n"},
      {"unknown collection", v, R"([{"op":"put","collection":"waste","record":{}}])", 409,
       "{\"error\":\"unknown collection\"}\n"},
      {"unknown op", v, R"([{"op":"patch"}])", 409, "{\"error\":\"unsupported change\"}\n"},
      {"malformed", v, R"([{"op":"put","collection":"sales"}])", 400,
       "{\"error\":\"invalid change\"}\n"},
  };
  for (const row& r : rows) {
    const response res = store->handle_changes(make("POST", change_body(r.base, r.changes)));
    EXPECT_EQ(res.status, r.status) << r.what;
    EXPECT_EQ(body(res), r.answer) << r.what;
    // The seed comes back with its odd spacing, so a refusal does not even cause the document to
    // be written anew.
    EXPECT_EQ(body(store->handle(make("GET"))), seed) << r.what << ": nothing changed";
  }
  EXPECT_EQ(store->handle_changes(make("POST", "not json")).status, 400u);
  EXPECT_EQ(store->handle_changes(make("GET")).status, 405u);

  // Still based on v: the refused lists above used up no version.
  const response ok = store->handle_changes(make("POST", change_body(v, put_sale)));
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(body(ok), R"({"ok":true,"version":)" + std::to_string(v + 1) + "}");
  const response now = store->handle(make("GET"));
  EXPECT_EQ(body(now), after_put);
  EXPECT_EQ(version_of(now), v + 1);
  EXPECT_EQ(read_all(file_), seed) << "state.json waits for compaction";
  // The same list again, on the old base: the second window's save.
  EXPECT_EQ(store->handle_changes(make("POST", change_body(v, put_sale))).status, 409u);
}

TEST_F(StateStore, AnythingButAnObjectTakesNoChanges) {
  // Three valid documents that are not objects and one that is broken JSON. Each still gets a
  // version, and a correct list on that version is refused because of the document, with 409.
  for (const std::string_view doc : {"[]", "null", "\"text\"", "{\"a\":"}) {
    write_all(file_, doc);
    auto store = open();
    const std::uint64_t v = version_of(store->handle(make("GET")));
    const response res =
        store->handle_changes(make("POST", change_body(v, R"([{"op":"settings","settings":{}}])")));
    EXPECT_EQ(res.status, 409u) << doc;
    EXPECT_EQ(body(res), "{\"error\":\"unsupported document\"}\n") << doc;
  }
}

TEST_F(StateStore, CompactionWritesWhatTheClientWouldSend) {
  write_all(file_, seed);
  // The quiet time of an hour rules out the timer, so only the count of lists can set off this
  // compaction.
  auto store = open(1, 1h);  // after every list
  const std::uint64_t v = version_of(store->handle(make("GET")));
  ASSERT_EQ(store->handle_changes(make("POST", change_body(v, put_sale))).status, 200u);
  EXPECT_TRUE(file_becomes(after_put));
  // The journal then names the new state.json alone: one anchor line.
  auto lines = [&] {
    const std::string j = read_all(journal_);
    return std::count(j.begin(), j.end(), '\n');
  };
  // The new state.json can be seen before the journal is cut down, so the journal gets a wait of
  // its own.
  for (int i = 0; i < 500 && lines() != 1; ++i) std::this_thread::sleep_for(10ms);
  const std::string journal = read_all(journal_);
  EXPECT_EQ(lines(), 1) << journal;
  EXPECT_NE(journal.find(R"("anchor":"base")"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "state.json.tmp"));
}

TEST_F(StateStore, QuietSpellAndShutdownCompact) {
  write_all(file_, seed);
  {
    // The reverse of the test above: a limit of 1000 lists is out of reach, so only the 200 ms of
    // quiet can cause the write.
    auto store = open(1000, 200ms);
    const std::uint64_t v = version_of(store->handle(make("GET")));
    ASSERT_EQ(store->handle_changes(make("POST", change_body(v, put_sale))).status, 200u);
    EXPECT_TRUE(file_becomes(after_put)) << "after a quiet spell";
  }
  // The first store is gone by now. The seed is put back and the journal removed, so that the
  // second half starts from the seed alone.
  write_all(file_, seed);
  fs::remove(journal_);
  auto store = open();
  const std::uint64_t v = version_of(store->handle(make("GET")));
  ASSERT_EQ(store->handle_changes(make("POST", change_body(v, put_sale))).status, 200u);
  // The file is compared right afterwards without polling: shutdown has to return only when
  // state.json is written.
  store->shutdown();
  EXPECT_EQ(read_all(file_), after_put) << "at shutdown";
}

TEST_F(StateStore, AJournalLeftByACrashIsReplayed) {
  write_all(file_, seed);
  std::uint64_t v = 0;
  {
    auto store = open();
    v = version_of(store->handle(make("GET")));
    ASSERT_EQ(store->handle_changes(make("POST", change_body(v, put_sale))).status, 200u);
    ASSERT_EQ(
        store
            ->handle_changes(make(
                "POST", change_body(v + 1, R"([{"op":"remove","collection":"sales","id":"S-1"}])")))
            .status,
        200u);
    // Destroyed without a shutdown: as a killed process leaves it, state.json not yet written.
  }
  // Makes sure the changes are in the journal alone; if state.json were already up to date, the
  // replay below would prove nothing.
  ASSERT_EQ(read_all(file_), seed);
  // A record cut short by the power cut, after the two answered ones.
  {
    // Appending keeps the two answered records. The third has the next version in order, v + 3,
    // but breaks off inside a string without a line end, so it must be dropped while the two
    // before it count.
    std::ofstream out(journal_, std::ios::binary | std::ios::app);
    out << "1234abcd {\"version\":" << v + 3 << ",\"changes\":[{\"op\":\"remo";
  }
  auto store = open();
  const response now = store->handle(make("GET"));
  const std::string expected =
      R"({"version":1,"settings":{"businessName":"A"},"sales":[{"id":"S-2","qty":2.5,"note":"নতুন"}],"customers":[]})";
  // Worked through: the put places S-2 before S-1, the remove takes S-1, and S-2 is left. Two
  // lists on version v make v + 2.
  EXPECT_EQ(body(now), expected);
  EXPECT_EQ(version_of(now), v + 2) << "the version goes on where the answers left it";
  EXPECT_EQ(read_all(file_), expected) << "replayed onto state.json at start-up";
  // The page that got the last answer goes on saving.
  EXPECT_EQ(store->handle_changes(make("POST", change_body(v + 2, put_sale))).status, 200u);
}

// The versions run like this: the refused save leaves v, the based save makes v + 1, and the
// restore without a base makes v + 2. That is why a list based on v + 1 is stale further down.
TEST_F(StateStore, WholeSavesReplaceAndCheckTheirBase) {
  write_all(file_, seed);
  auto store = open();
  const std::uint64_t v = version_of(store->handle(make("GET")));
  // A whole save based on an older version is refused; one without a base (restore) is not.
  const response stale =
      store->handle(make("POST", "{\"x\":1}", {{"x-state-version", std::to_string(v - 1)}}));
  EXPECT_EQ(stale.status, 409u);
  EXPECT_EQ(read_all(file_), seed);
  const response based =
      store->handle(make("POST", "{\"x\":2}", {{"x-state-version", std::to_string(v)}}));
  EXPECT_EQ(based.status, 200u);
  EXPECT_EQ(body(based), R"({"ok":true})");
  EXPECT_EQ(version_of(based), v + 1);
  const response restored = store->handle(make("POST", " [ 1 ] "));
  EXPECT_EQ(restored.status, 200u);
  // A whole save is on disk when its answer comes, byte for byte with its spaces, and it may be
  // something other than an object.
  EXPECT_EQ(read_all(file_), " [ 1 ] ");
  EXPECT_EQ(body(store->handle(make("GET"))), " [ 1 ] ");
  // A list based on the version before the whole save is stale.
  EXPECT_EQ(store->handle_changes(make("POST", change_body(v + 1, put_sale))).status, 409u);
  EXPECT_EQ(store->handle(make("POST", "{\"broken\":")).status, 400u);
  EXPECT_EQ(store->handle(make("PUT")).status, 405u);
  EXPECT_FALSE(fs::exists(dir_ / "state.json.tmp"));
}

TEST_F(StateStore, ReplacedFilesGoInTheBackground) {
  write_all(file_, seed);
  write_all(dir_ / "state.json.old", "left by a crash");
  // A directory blocks this name, so the store has to pass over it: the first save uses .old, the
  // second .old3 and the compaction .old4.
  fs::create_directory(dir_ / "state.json.old2");  // not ours: it stays
  auto store = open();
  EXPECT_FALSE(fs::exists(dir_ / "state.json.old")) << "a second name left by a crash goes";
  const std::uint64_t v = version_of(store->handle(make("GET")));
  // The replaced file keeps a second name until the background removes it after its pause, so
  // that the save does not wait while the rename frees it.
  constexpr std::string_view first = R"({"sales":[]})", second = R"({"sales":[],"n":2})";
  ASSERT_EQ(store->handle(make("POST", std::string(first))).status, 200u);
  // Relies on the pause before the background removal: right after the answer the second name must
  // still be there with the replaced bytes.
  EXPECT_EQ(read_all(dir_ / "state.json.old"), seed);
  EXPECT_EQ(read_all(file_), first);
  // A second one (the next free name) frees both without waiting; so does compaction's.
  ASSERT_EQ(store->handle(make("POST", std::string(second))).status, 200u);
  EXPECT_EQ(read_all(file_), second);
  // Two whole saves have each raised the version by one, hence v + 2.
  ASSERT_EQ(store->handle_changes(make("POST", change_body(v + 2, put_sale))).status, 200u);
  store->write_out();
  constexpr std::string_view compacted =
      R"({"sales":[{"id":"S-2","qty":2.5,"note":"নতুন"}],"n":2})";
  EXPECT_EQ(read_all(file_), compacted);
  bool gone = false;
  // Waits up to ten seconds, twice as long as the other loops, since three files have to go and
  // the removal pauses first.
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = !fs::exists(dir_ / "state.json.old") && !fs::exists(dir_ / "state.json.old3") &&
           !fs::exists(dir_ / "state.json.old4");
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
  EXPECT_TRUE(fs::is_directory(dir_ / "state.json.old2"));
  EXPECT_EQ(body(store->handle(make("GET"))), compacted);
}

TEST_F(StateStore, AStateJsonChangedFromOutsideIsReadAgain) {
  write_all(file_, seed);
  auto store = open();
  const std::uint64_t v = version_of(store->handle(make("GET")));
  ASSERT_EQ(store->handle_changes(make("POST", change_body(v, put_sale))).status, 200u);
  // The accepted list was not yet in state.json. The file changed from outside wins: the list is
  // neither shown nor written over the damaged file.
  write_all(file_, "{\"version\":1,");  // edited by hand into invalid JSON, and longer
  const response now = store->handle(make("GET"));
  EXPECT_EQ(body(now), "null");
  // The version must move past v + 1, so that a page still holding that number is told its base is
  // stale. How far it moves is left open.
  EXPECT_GT(version_of(now), v + 1);
  EXPECT_EQ(read_all(file_), "{\"version\":1,") << "the damaged file stays";
  // A missing file is answered like a damaged one, with null.
  fs::remove(file_);
  EXPECT_EQ(body(store->handle(make("GET"))), "null");
}

}  // namespace
}  // namespace host
