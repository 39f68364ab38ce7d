// Which connections make room near the descriptor limit: the longest idle first, never a busy one,
// and a connection chosen to close cannot start a request any more.
#include "http/connection_table.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace host
