// Which connections make room near the descriptor limit: the longest idle first, never a busy one,
// and a connection chosen to close cannot start a request any more.
#include "http/connection_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace host {
namespace {

class ConnectionTable : public ::testing::Test {
 protected:
  // Adds a connection that records its number in closed_ when it is closed.
  connection_table::id add() {
    const int n = added_++;
    return table_.add([this, n] { closed_.push_back(n); });
  }

  connection_table table_;
  std::vector<int> closed_;
  int added_ = 0;
};

TEST_F(ConnectionTable, ClosesTheLongestIdleFirstAndNeverABusyOne) {
  std::vector<connection_table::id> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(add());
  // 0 and 2 are busy; 1 answers a request and so becomes idle again after 3, 4 and 5.
  ASSERT_TRUE(table_.set_busy(ids[0]));
  ASSERT_TRUE(table_.set_busy(ids[2]));
  ASSERT_TRUE(table_.set_busy(ids[1]));
  table_.set_idle(ids[1]);

  EXPECT_EQ(table_.make_room(6), 0u);
  EXPECT_EQ(table_.make_room(4), 2u);
  EXPECT_EQ(closed_, (std::vector<int>{3, 4}));
  EXPECT_EQ(table_.open(), 4u);
  // Asked for more room than the idle ones give: every idle one goes, the busy ones stay.
  EXPECT_EQ(table_.make_room(0), 2u);
  EXPECT_EQ(closed_, (std::vector<int>{3, 4, 5, 1}));
  EXPECT_EQ(table_.open(), 2u);
  EXPECT_EQ(table_.make_room(0), 0u);
}

TEST_F(ConnectionTable, AConnectionChosenToCloseStartsNoRequestAndLeavesOnRemove) {
  const auto a = add();
  const auto b = add();
  EXPECT_EQ(table_.make_room(1), 1u);
  EXPECT_FALSE(table_.set_busy(a));
  EXPECT_TRUE(table_.set_busy(b));
  // A closing connection counts as gone already; its removal changes no count twice.
  EXPECT_EQ(table_.open(), 1u);
  table_.remove(a);
  EXPECT_EQ(table_.open(), 1u);
  table_.set_idle(b);
  table_.remove(b);
  EXPECT_EQ(table_.open(), 0u);
  EXPECT_EQ(table_.make_room(0), 0u);
  EXPECT_EQ(closed_, (std::vector<int>{0}));
}

TEST_F(ConnectionTable, ClosingByTagEndsThatListenersConnectionsBusyOrIdleAndNoOthers) {
  using tag = connection_table::tag;
  std::vector<int> ended;
  const auto local = add();
  const auto idle_net = table_.add([] {}, tag::network, [&] { ended.push_back(1); });
  const auto busy_net = table_.add([] {}, tag::network, [&] { ended.push_back(2); });
  // Without an end of its own, its close serves.
  const auto plain_net = table_.add([&] { ended.push_back(3); }, tag::network);
  ASSERT_TRUE(table_.set_busy(busy_net));
  ASSERT_TRUE(table_.set_busy(local));

  EXPECT_EQ(table_.close_tagged(tag::network), 3u);
  std::sort(ended.begin(), ended.end());  // in no particular order
  EXPECT_EQ(ended, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(table_.open(), 1u);
  EXPECT_FALSE(table_.set_busy(idle_net));
  // Making room afterwards neither closes them twice nor touches the busy loopback one.
  EXPECT_EQ(table_.make_room(0), 0u);
  EXPECT_TRUE(closed_.empty());
  for (auto id : {idle_net, busy_net, plain_net}) table_.remove(id);
  EXPECT_EQ(table_.open(), 1u);
  EXPECT_EQ(table_.close_tagged(tag::network), 0u);
}

}  // namespace
}  // namespace host
