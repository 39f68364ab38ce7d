// Sessions and the sign-in lock against a clock the test moves.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "auth/sessions.hpp"
#include "auth/sign_in_lock.hpp"

namespace host::auth {
namespace {

// Tests the two tables behind signing in, both driven by times passed as arguments. A session
// table hands out a random token for a user id, and looking the token up gives the id back and
// extends the session, within a fixed longest life. The lock counts failures by mobile number in a
// sliding window and tells how long to wait. The cookie test covers the step between, taking the
// token out of a request header.
TEST(Sessions, TokenIs128BitsBase64url) {
  session_table table;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string token;
    ASSERT_FALSE(table.open("U-1", 0, token));
    EXPECT_EQ(token.size(), 22u);  // 128 bits in six-bit letters, no padding
    EXPECT_EQ(token.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Sessions, EndAfterTwelveIdleHoursAndAfterThirtyDaysInAnyCase) {
  session_table table;
  std::string idle, busy;
  ASSERT_FALSE(table.open("U-1", 0, idle));
  ASSERT_FALSE(table.open("U-2", 0, busy));
  EXPECT_EQ(table.touch(idle, 12 * hour_ms - 1), "U-1");
  // The look-up above kept it alive: twelve hours count from there.
  EXPECT_EQ(table.touch(idle, 24 * hour_ms - 2), "U-1");
  // Exactly twelve hours after the last look-up, so the limit itself already counts as ended.
  EXPECT_EQ(table.touch(idle, 36 * hour_ms - 2), std::nullopt);
  // This time is only 12 hours less a millisecond after the last good look-up. It would succeed if
  // the session had merely been refused and not removed.
  EXPECT_EQ(table.touch(idle, 36 * hour_ms - 3), std::nullopt) << "an ended session stays ended";

  millis t = 0;
  // Look-ups every 11 hours keep the session from going idle, the last at hour 715. The one at
  // hour 720 comes five hours later, so its failure is due to the thirty days alone.
  for (; t < 30 * day_ms - hour_ms; t += 11 * hour_ms) ASSERT_EQ(table.touch(busy, t), "U-2") << t;
  EXPECT_EQ(table.touch(busy, 30 * day_ms), std::nullopt);
}

TEST(Sessions, CloseOneAndCloseAUsersOthers) {
  session_table table;
  std::string a1, a2, a3, b1;
  ASSERT_FALSE(table.open("U-a", 0, a1));
  ASSERT_FALSE(table.open("U-a", 0, a2));
  ASSERT_FALSE(table.open("U-a", 0, a3));
  ASSERT_FALSE(table.open("U-b", 0, b1));
  table.close(a1);
  EXPECT_EQ(table.touch(a1, 1), std::nullopt);
  // The second argument is the token to spare; without it, as further down, all of that user's
  // sessions end.
  table.close_user("U-a", a2);
  EXPECT_EQ(table.touch(a2, 1), "U-a");
  EXPECT_EQ(table.touch(a3, 1), std::nullopt);
  EXPECT_EQ(table.touch(b1, 1), "U-b");
  table.close_user("U-a");
  EXPECT_EQ(table.touch(a2, 1), std::nullopt);
  EXPECT_EQ(table.touch("", 1), std::nullopt);
  EXPECT_EQ(table.touch("made-up", 1), std::nullopt);
}

TEST(Sessions, CookieHeaderGivesTheSessionToken) {
  EXPECT_EQ(session_cookie("plastic_session=abc"), "abc");
  EXPECT_EQ(session_cookie("a=1; plastic_session=abc; b=2"), "abc");
  EXPECT_EQ(session_cookie("a=1;plastic_session=abc"), "abc");
  // The name must match from its start, not just as the tail of a longer one.
  EXPECT_EQ(session_cookie("xplastic_session=abc"), "");
  EXPECT_EQ(session_cookie("a=1"), "");
  EXPECT_EQ(session_cookie(""), "");
}

TEST(SignInLock, FiveFailuresWithinFifteenMinutesLockTheNumberForTen) {
  sign_in_lock lock;
  const std::string m = "01712345678";
  for (int i = 0; i < 4; ++i) {
    lock.failed(m, i * minute_ms);
    EXPECT_EQ(lock.wait_for(m, i * minute_ms), 0) << i;
  }
  lock.failed(m, 4 * minute_ms);
  EXPECT_EQ(lock.wait_for(m, 4 * minute_ms), 10 * minute_ms);
  EXPECT_EQ(lock.wait_for("01812345678", 4 * minute_ms), 0) << "another number is not locked";
  // The lock runs from the fifth failure at minute 4 to minute 14.
  EXPECT_EQ(lock.wait_for(m, 14 * minute_ms - 1), 1);
  EXPECT_EQ(lock.wait_for(m, 14 * minute_ms), 0);
}

TEST(SignInLock, FailuresOlderThanFifteenMinutesDoNotCountAndASuccessClears) {
  sign_in_lock lock;
  const std::string m = "01712345678";
  for (int i = 0; i < 4; ++i) lock.failed(m, i * minute_ms);
  // The failure at minute 0 is now exactly fifteen minutes old and no longer counts, which leaves
  // four.
  lock.failed(m, 15 * minute_ms);  // the first has left the window
  EXPECT_EQ(lock.wait_for(m, 15 * minute_ms), 0);
  lock.failed(m, 15 * minute_ms + 30000);  // now five within fifteen minutes
  EXPECT_GT(lock.wait_for(m, 15 * minute_ms + 30000), 0);

  sign_in_lock other;
  for (int i = 0; i < 4; ++i) other.failed(m, i);
  other.succeeded(m);
  // Without the success in between this would be the fifth failure and would lock the number.
  other.failed(m, 10);
  EXPECT_EQ(other.wait_for(m, 10), 0);
}

}  // namespace
}  // namespace host::auth
