// What the store remembers of applied change lists: the lists after a version, their limits, and
// the collision table of a list based on an older version.
#include "store/change_history.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "http/state_handler.hpp"
#include "store/state_store.hpp"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// Tests how the store remembers applied change lists and uses them to judge a list based on an
// older version. The first tests drive the history alone with entries made here, whose version,
// time and size they choose. The later ones go through a real store in a temporary folder: a list
// is sent with its base version, and the store applies it, names the collision or calls the base
// stale. Listeners hear of what was applied, and the same lists can be fetched again by version.
history_entry entry(std::uint64_t version, clock_type::time_point at, std::size_t size = 10) {
  return {version, std::make_shared<const std::string>(size, 'x'),
          std::make_shared<const change_author>(change_author{"U-1", "রহিম"}), at};
}

// Comparing the versions checks at once which lists came back and in what order.
std::vector<std::uint64_t> versions_of(const std::vector<history_entry>& lists) {
  std::vector<std::uint64_t> out;
  for (const auto& e : lists) out.push_back(e.version);
  return out;
}

TEST(ChangeHistory, GivesTheListsAfterAVersionWhileItHoldsThemAll) {
  change_history h;
  // The history starts at version 5, so the first list it can hold is the one that made version 6.
  h.restart(5);
  const auto t = clock_type::now();
  for (std::uint64_t v = 6; v <= 9; ++v) h.add(entry(v, t));
  std::vector<history_entry> out;
  ASSERT_TRUE(h.since(7, 9, out));
  EXPECT_EQ(versions_of(out), (std::vector<std::uint64_t>{8, 9}));
  // The result replaces what out held from the call before: four versions, not six.
  ASSERT_TRUE(h.since(5, 9, out));
  EXPECT_EQ(versions_of(out), (std::vector<std::uint64_t>{6, 7, 8, 9}));
  // Being up to date is a success with nothing to send, unlike the two refusals below.
  ASSERT_TRUE(h.since(9, 9, out));
  EXPECT_TRUE(out.empty());
  // Getting from 4 to 9 would need the list that made version 5, which came before the start.
  EXPECT_FALSE(h.since(4, 9, out)) << "before the start";
  EXPECT_FALSE(h.since(10, 9, out)) << "after the version";

  h.restart(10);  // a whole document
  EXPECT_FALSE(h.since(9, 10, out));
  ASSERT_TRUE(h.since(10, 10, out));
  EXPECT_TRUE(out.empty());
}

TEST(ChangeHistory, KeepsTheLastListsOrTheLastDayWhicheverIsMoreWithinItsBudget) {
  change_history::limits l;
  l.keep_lists = 3;
  l.keep_for = 60s;
  l.max_bytes = 10 * 1024;
  const auto t0 = clock_type::now();
  std::vector<history_entry> out;

  change_history recent(l);  // all within the time: all kept, past the count
  recent.restart(0);
  // One second apart, all six fall within the 60 seconds, so the count of three does not cut them
  // down.
  for (std::uint64_t v = 1; v <= 6; ++v) recent.add(entry(v, t0 + std::chrono::seconds(v)));
  EXPECT_TRUE(recent.since(0, 6, out));
  EXPECT_EQ(out.size(), 6u);

  change_history old(l);  // older than the time: the count holds
  old.restart(0);
  // Ten minutes apart, all but the newest are past the 60 seconds, and the count alone keeps
  // versions 4, 5 and 6.
  for (std::uint64_t v = 1; v <= 6; ++v) old.add(entry(v, t0 + std::chrono::minutes(v * 10)));
  EXPECT_FALSE(old.since(2, 6, out));
  ASSERT_TRUE(old.since(3, 6, out));
  EXPECT_EQ(versions_of(out), (std::vector<std::uint64_t>{4, 5, 6}));
  // The oldest version one can still catch up from, not the first list held, which is 4.
  EXPECT_EQ(old.oldest(), 3u);

  change_history heavy(l);  // the budget outweighs both
  heavy.restart(0);
  // Four lists of 4000 bytes exceed the 10240 allowed, and so do three at 12000. Two remain,
  // although both the count and the time would have kept more.
  for (std::uint64_t v = 1; v <= 4; ++v) heavy.add(entry(v, t0, 4000));
  EXPECT_LE(heavy.bytes(), l.max_bytes);
  EXPECT_EQ(heavy.size(), 2u);
  EXPECT_FALSE(heavy.since(1, 4, out));
  ASSERT_TRUE(heavy.since(2, 4, out));
  EXPECT_EQ(versions_of(out), (std::vector<std::uint64_t>{3, 4}));
}

// The store with a document, changed by two users in turn.
class Collisions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plastic-collisions-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // store opens it.
    std::ofstream(dir_ / "state.json")
        << R"({"settings":{"businessName":"A"},"sales":[{"id":"S-1","invoice":"PL-0001","qty":1},)"
           R"({"id":"S-0","invoice":"PL-0000","qty":1}],"purchases":[],"customers":[{"id":"C-1"}]})";
    state_store_settings s;
    s.file = dir_ / "state.json";
    s.compact_quiet = 1h;
    store_ = std::make_unique<state_store>(s);
    // Tests read events_ straight after a call without waiting, so they rely on the listener
    // having run by then.
    store_->on_change([this](const state_event& e) { events_.push_back(e); });
    // Versions below are given relative to this one, so the tests do not depend on the number a
    // store begins with.
    start_ = store_->read(false).version;
  }
  void TearDown() override {
    // The store goes first: its files lie in the folder about to be deleted, and its listener
    // writes to events_, which would otherwise be destroyed before it.
    store_.reset();
    fs::remove_all(dir_);
  }

  // Wraps the changes in the request body the store expects. They must be the text of a JSON
  // array, as they are pasted in unquoted.
  state_write send(std::uint64_t base, std::string_view changes, const change_author& by) {
    return store_->apply(R"({"base":)" + std::to_string(base) + R"(,"changes":)" +
                             std::string(changes) + "}",
                         {}, by);
  }

  // Goes through the HTTP answer, so the table checks the status and exact body a client gets as
  // well as the store's error code.
  std::string answer(const state_write& w) {
    const response r = state_write_answer(w);
    return std::to_string(r.status) + " " + std::string(r.body_bytes());
  }

  fs::path dir_;
  std::unique_ptr<state_store> store_;
  std::vector<state_event> events_;
  std::uint64_t start_ = 0;
  // Two authors, so that a refusal can be seen to name the one who made the earlier change and not
  // the sender.
  const change_author karim{"U-k", "করিম"}, rahim{"U-r", "রহিম"};
};

TEST_F(Collisions, AListOnAnOlderVersionIsAppliedUnlessWhatItTouchesChangedSince) {
  // Karim, after the start: a sale edited, the settings, a new sale PL-0002, a customer removed.
  ASSERT_EQ(send(start_, R"([{"op":"put","collection":"sales","record":{"id":"S-1","invoice":"PL-0001","qty":2}}])", karim).version,
            start_ + 1);
  ASSERT_EQ(send(start_ + 1, R"([{"op":"settings","settings":{"businessName":"B"}}])", karim).error,
            state_error::none);
  ASSERT_EQ(send(start_ + 2, R"([{"op":"put","collection":"sales","record":{"id":"S-2","invoice":"PL-0002"}}])", karim).error,
            state_error::none);
  ASSERT_EQ(send(start_ + 3, R"([{"op":"remove","collection":"customers","id":"C-1"}])", karim).error,
            state_error::none);
  // Measured from start_, version 1 edited S-1, 2 the settings, 3 added S-2 and 4 removed C-1. The
  // bases in the rows below are to be read against these.
  const std::uint64_t now = start_ + 4;

  struct row {
    const char* what;
    std::uint64_t base;
    std::string_view changes;
    std::string_view expected;  // status and body; "200" when applied
  };
  // A row collides when something it touches changed after its base. C-1 was removed at 4, later
  // than base 2; PL-0002 went to S-2 at 3, later than base 1, and S-9 is another record. The last
  // two bases lie outside the known versions, so no collision can be worked out and the answer is
  // stale.
  const row rows[] = {
      {"the same record", start_,
       R"([{"op":"put","collection":"sales","record":{"id":"S-1","qty":5}}])",
       "409 {\"error\":\"changed by another\",\"collection\":\"sales\",\"id\":\"S-1\",\"user\":\"করিম\"}\n"},
      {"the same record, removed", start_,
       R"([{"op":"remove","collection":"sales","id":"S-1"}])",
       "409 {\"error\":\"changed by another\",\"collection\":\"sales\",\"id\":\"S-1\",\"user\":\"করিম\"}\n"},
      {"a record removed meanwhile", start_ + 2,
       R"([{"op":"put","collection":"customers","record":{"id":"C-1","name":"x"}}])",
       "409 {\"error\":\"changed by another\",\"collection\":\"customers\",\"id\":\"C-1\",\"user\":\"করিম\"}\n"},
      {"the settings", start_,
       R"([{"op":"settings","settings":{"businessName":"C"}}])",
       "409 {\"error\":\"changed by another\",\"collection\":\"settings\",\"user\":\"করিম\"}\n"},
      {"an invoice number taken meanwhile", start_ + 1,
       R"([{"op":"put","collection":"sales","record":{"id":"S-9","invoice":"PL-0002"}}])",
       "409 {\"error\":\"invoice taken\",\"invoice\":\"PL-0002\"}\n"},
      {"a collision later in the list refuses it whole", start_,
       R"([{"op":"put","collection":"sales","record":{"id":"S-8"}},{"op":"put","collection":"sales","record":{"id":"S-1"}}])",
       "409 {\"error\":\"changed by another\",\"collection\":\"sales\",\"id\":\"S-1\",\"user\":\"করিম\"}\n"},
      {"a base before the start", start_ - 1,
       R"([{"op":"put","collection":"sales","record":{"id":"S-7"}}])", "409 {\"error\":\"stale\"}\n"},
      {"a base after the version", now + 1,
       R"([{"op":"put","collection":"sales","record":{"id":"S-7"}}])", "409 {\"error\":\"stale\"}\n"},
  };
  for (const row& r : rows) {
    const state_write w = send(r.base, r.changes, rahim);
    EXPECT_EQ(answer(w), r.expected) << r.what;
    // In the row with two changes S-8 alone would pass; an unchanged version shows that it was not
    // applied either.
    EXPECT_EQ(store_->read(false).version, now) << r.what << ": nothing applied";
  }

  // S-1 changed at version 1 after the start, and a base of that same version already includes the
  // change. P-1 and P-2 share a number within one list, which is no collision.
  const row applied[] = {
      {"another record", start_, R"([{"op":"put","collection":"sales","record":{"id":"S-0","qty":3}}])", "200"},
      {"the same record, after its change", start_ + 1,
       R"([{"op":"put","collection":"sales","record":{"id":"S-1","qty":7}}])", "200"},
      {"an invoice number of a record older than the base", start_,
       R"([{"op":"put","collection":"sales","record":{"id":"S-5","invoice":"PL-0000"}}])", "200"},
      {"lines of one new invoice", start_,
       R"([{"op":"put","collection":"purchases","record":{"id":"P-1","invoice":"B-7"}},{"op":"put","collection":"purchases","record":{"id":"P-2","invoice":"B-7"}}])",
       "200"},
  };
  std::uint64_t v = now;
  for (const row& r : applied) {
    const state_write w = send(r.base, r.changes, rahim);
    EXPECT_EQ(w.error, state_error::none) << r.what << ": " << answer(w);
    // These rows build on one another: an applied list raises the version by one, however old its
    // base was.
    EXPECT_EQ(w.version, ++v) << r.what;
  }
  // A put replaces the record whole, so the invoice number S-1 had before is gone.
  EXPECT_NE(store_->read(false).text->find(R"({"id":"S-1","qty":7})"),
            std::string::npos);

  // Every list was told once, in order, with its author.
  ASSERT_EQ(events_.size(), 8u);
  for (std::size_t i = 0; i < events_.size(); ++i) {
    EXPECT_EQ(events_[i].version, start_ + 1 + i);
    EXPECT_FALSE(events_[i].reload);
    EXPECT_EQ(events_[i].author->name, i < 4 ? "করিম" : "রহিম");
  }
  // Listeners get the bare array of changes, without the base it was sent with.
  EXPECT_EQ(*events_[3].changes, R"([{"op":"remove","collection":"customers","id":"C-1"}])");
  // The newest version is start_ + 8, so two lists follow start_ + 6.
  const state_history h = store_->since(start_ + 6);
  ASSERT_TRUE(h.held);
  ASSERT_EQ(h.lists.size(), 2u);
  EXPECT_EQ(h.lists[0].version, start_ + 7);
  EXPECT_EQ(h.lists[1].author->id, "U-r");
}

TEST_F(Collisions, AWholeDocumentEndsTheHistory) {
  ASSERT_EQ(send(start_, R"([{"op":"put","collection":"sales","record":{"id":"S-1"}}])", karim).error,
            state_error::none);
  auto upload = store_->open_upload();
  const state_write whole =
      upload->finish(R"({"settings":{},"sales":[{"id":"S-1"}],"purchases":[]})", false, false, "", rahim);
  ASSERT_EQ(whole.error, state_error::none);
  ASSERT_EQ(events_.size(), 2u);
  // A whole document cannot be told as a list of changes, so listeners are asked to reload
  // instead.
  EXPECT_TRUE(events_[1].reload);
  EXPECT_EQ(events_[1].version, whole.version);
  EXPECT_EQ(events_[1].author->name, "রহিম");
  // The document cut the history off: nothing before its version can be caught up from, while its
  // own version can.
  EXPECT_FALSE(store_->since(start_ + 1).held);
  EXPECT_TRUE(store_->since(whole.version).held);
  // S-3 is a record nobody has touched, but with the history gone the store cannot tell, so the
  // base itself is refused.
  EXPECT_EQ(answer(send(start_ + 1, R"([{"op":"put","collection":"sales","record":{"id":"S-3"}}])", karim)),
            "409 {\"error\":\"stale\"}\n");
  // After it, records untouched since count as changed at its version.
  ASSERT_EQ(send(whole.version, R"([{"op":"put","collection":"sales","record":{"id":"S-4"}}])", karim).error,
            state_error::none);
  // The base is one version old by now, since S-4 was added after it. S-1 last changed with the
  // document, at the base and not after it, so the list is applied.
  EXPECT_EQ(send(whole.version, R"([{"op":"put","collection":"sales","record":{"id":"S-1","q":1}}])", karim).error,
            state_error::none);
}

}  // namespace
}  // namespace host
