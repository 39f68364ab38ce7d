// Pairing codes: their form, single use, expiry, the limit of live codes, a code given back after
// a refused redemption, and the lock on a peer that guesses.
#include "auth/pairing.hpp"

#include <gtest/gtest.h>

#include <set>

namespace host::auth {
namespace {

// Exercises the table of pairing codes: issuing puts a code in with its invitation and expiry, and
// claiming takes it out, so a code works once unless it is given back. Times are arguments, not
// read from a clock, so the tests pass this base plus an offset and can hit a limit to the
// millisecond. The table also counts wrong claims by peer; a caller asks wait_for() before
// claiming to learn whether that peer is locked.
constexpr millis t0 = 1'800'000'000'000;

// For tests that need just the code. It uses EXPECT because an ASSERT returns without a value and
// so cannot stand in a function that returns one.
std::string issue(pairing_codes& codes, millis now, const char* name = "Rina") {
  std::string code;
  pairing_invite invite;
  EXPECT_EQ(codes.issue(name, role::accountant, now, code, invite), pairing_codes::issue_error::none);
  return code;
}

TEST(PairingCodes, EightCharactersWithoutLookAlikesEachDifferent) {
  EXPECT_EQ(pairing_alphabet.find_first_of("0O1IL"), std::string_view::npos);
  std::set<char> seen;
  std::set<std::string> codes_seen;
  for (int round = 0; round < 60; ++round) {
    // A new table each round, since one holds at most five live codes: 60 rounds of 5 give the 300
    // codes counted below.
    pairing_codes codes;
    for (int i = 0; i < 5; ++i) {
      const std::string code = issue(codes, t0);
      ASSERT_EQ(code.size(), pairing_code_length);
      for (char c : code) {
        ASSERT_NE(pairing_alphabet.find(c), std::string_view::npos) << code;
        seen.insert(c);
      }
      codes_seen.insert(code);
    }
  }
  EXPECT_EQ(codes_seen.size(), 300u);
  // 2,400 draws from 31 characters: every one of them turns up.
  EXPECT_EQ(seen.size(), pairing_alphabet.size());
}

TEST(PairingCodes, AValidCodeGivesItsInvitationOnceAndAsTypedInAnyCase) {
  pairing_codes codes;
  std::string code;
  pairing_invite issued;
  ASSERT_EQ(codes.issue("Rina", role::storekeeper, t0, code, issued), pairing_codes::issue_error::none);
  EXPECT_EQ(issued.expires, t0 + 10 * minute_ms);

  // A code ABCD2345 would be tried as "abcd-2345 ": the dash, the trailing space and the case must
  // not matter.
  std::string typed = code.substr(0, 4) + "-" + code.substr(4) + " ";
  // tolower() is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto invite = codes.claim(typed, "192.168.0.7", t0 + minute_ms);
  ASSERT_TRUE(invite);
  EXPECT_EQ(invite->name, "Rina");
  EXPECT_EQ(invite->role, role::storekeeper);
  EXPECT_FALSE(codes.claim(code, "192.168.0.7", t0 + minute_ms)) << "a used code";
  EXPECT_FALSE(codes.claim("ABCDEFGH", "192.168.0.7", t0 + minute_ms)) << "an unknown code";
}

TEST(PairingCodes, ACodeGivenBackStaysUsableUntilItExpires) {
  pairing_codes codes;
  const std::string code = issue(codes, t0);
  auto invite = codes.claim(code, "p", t0);
  ASSERT_TRUE(invite);
  EXPECT_EQ(codes.live(t0), 0u);
  // The claim removed the code, so both the code and its invitation have to be handed back. The
  // invitation keeps its first expiry, and the next claim comes one millisecond before it.
  codes.give_back(code, std::move(*invite));
  EXPECT_TRUE(codes.claim(code, "p", t0 + 10 * minute_ms - 1));

  const std::string late = issue(codes, t0);
  EXPECT_FALSE(codes.claim(late, "p", t0 + 10 * minute_ms)) << "expired at ten minutes";
}

TEST(PairingCodes, FiveLiveCodesAtMostAndExpiredOnesMakeRoom) {
  pairing_codes codes;
  // Issued at minutes 0 to 4, these expire at minutes 10 to 14, so all five are live when a sixth
  // is asked for at minute 5.
  for (int i = 0; i < 5; ++i) issue(codes, t0 + i * minute_ms);
  std::string code;
  pairing_invite invite;
  EXPECT_EQ(codes.issue("X", role::owner, t0 + 5 * minute_ms, code, invite),
            pairing_codes::issue_error::too_many);
  // The first one expires at ten minutes and leaves room for one more.
  EXPECT_EQ(codes.issue("X", role::owner, t0 + 10 * minute_ms, code, invite),
            pairing_codes::issue_error::none);
  // Four older codes and the new X make five again. A refused issue leaves code untouched, so it
  // still holds X's code for the claim below.
  EXPECT_EQ(codes.issue("Y", role::owner, t0 + 10 * minute_ms, code, invite),
            pairing_codes::issue_error::too_many);
  // A used code makes room too.
  EXPECT_TRUE(codes.claim(code, "p", t0 + 10 * minute_ms));
  EXPECT_EQ(codes.live(t0 + 10 * minute_ms), 4u);
}

TEST(PairingCodes, TenWrongCodesLockThatPeerForTenMinutesAndNoOther) {
  pairing_codes codes;
  const std::string code = issue(codes, t0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(codes.wait_for("10.0.0.9", t0 + i * 1000), 0) << i;
    EXPECT_FALSE(codes.claim("WRONG" + std::to_string(i), "10.0.0.9", t0 + i * 1000));
  }
  // The tenth wrong code came at nine seconds, and the ten minutes count from there, not from the
  // first.
  EXPECT_EQ(codes.wait_for("10.0.0.9", t0 + 9000), 10 * minute_ms);
  EXPECT_EQ(codes.wait_for("10.0.0.8", t0 + 9000), 0);
  EXPECT_EQ(codes.wait_for("10.0.0.9", t0 + 9000 + 10 * minute_ms), 0);
  EXPECT_TRUE(codes.claim(code, "10.0.0.8", t0 + 9000)) << "the real code is still there";

  // Wrong tries spread over more than ten minutes never add up to a lock.
  pairing_codes slow;
  // One try in two minutes puts at most six in a span of ten minutes, short of the ten that lock.
  for (int i = 0; i < 30; ++i) {
    EXPECT_FALSE(slow.claim("WRONG", "10.0.0.7", t0 + i * 2 * minute_ms));
    EXPECT_EQ(slow.wait_for("10.0.0.7", t0 + i * 2 * minute_ms), 0) << i;
  }
}

}  // namespace
}  // namespace host::auth
