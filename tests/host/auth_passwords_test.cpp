// Password hashes: Argon2id in its standard form, and the salted SHA-256 of an earlier account.
#include <gtest/gtest.h>

#include <string>

#include "auth/password_hash.hpp"
#include "platform/platform.hpp"

namespace host::auth {
namespace {

// Small costs keep the tests quick; the encoded form carries them, so verify reads them back.
constexpr argon2_cost quick{256, 1, 1};

TEST(Passwords, Argon2idHashInStandardFormVerifiesOnlyItsPassword) {
  std::string a, b;
  ASSERT_FALSE(hash_password("correct horse", a, quick));
  ASSERT_FALSE(hash_password("correct horse", b, quick));
  EXPECT_TRUE(a.starts_with("$argon2id$v=19$m=256,t=1,p=1$")) << a;
  EXPECT_NE(a, b) << "every hash has its own salt";
  EXPECT_TRUE(verify_password(a, "correct horse"));
  EXPECT_TRUE(verify_password(b, "correct horse"));
  EXPECT_FALSE(verify_password(a, "correct horsE"));
  EXPECT_FALSE(verify_password(a, ""));
  EXPECT_FALSE(verify_password("", "correct horse"));
  EXPECT_FALSE(verify_password("$argon2id$garbage", "correct horse"));
}

TEST(Passwords, DefaultCostIs19MiBTwoPassesOneLane) {
  std::string h;
  ASSERT_FALSE(hash_password("পাসওয়ার্ড১২৩", h));
  EXPECT_TRUE(h.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << h;
  EXPECT_TRUE(verify_password(h, "পাসওয়ার্ড১২৩"));
}

// A vector of the reference implementation's own tests: the encoded form is read as every other
// Argon2 library writes it.
TEST(Passwords, VerifiesAHashMadeElsewhere) {
  const std::string known =
      "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc";
  EXPECT_TRUE(verify_password(known, "password"));
  EXPECT_FALSE(verify_password(known, "passwore"));
}

TEST(Passwords, LegacyHashIsSha256OfSaltThenPassword) {
  // SHA-256("SALT-abc-12345" "1234"), as the browser's digest gives it.
  const std::string hex = [] {
    const auto d = platform::sha256("SALT-abc-123451234");
    std::string out;
    for (unsigned char c : d) {
      static constexpr char digits[] = "0123456789abcdef";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }();
  const std::string stored = legacy_hash("SALT-abc-12345", hex);
  EXPECT_TRUE(is_legacy_hash(stored));
  EXPECT_TRUE(verify_password(stored, "1234"));
  EXPECT_FALSE(verify_password(stored, "12345"));
  EXPECT_FALSE(verify_password(legacy_hash("SALT-abc-12346", hex), "1234"));
}

TEST(Passwords, Sha256MatchesTheStandardVectors) {
  const auto hex = [](std::string_view in) {
    const auto d = platform::sha256(in);
    std::string out;
    for (unsigned char c : d) {
      static constexpr char digits[] = "0123456789abcdef";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  };
  EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Passwords, RandomBytesDiffer) {
  unsigned char a[16] = {}, b[16] = {};
  ASSERT_FALSE(platform::random_bytes(a, sizeof a));
  ASSERT_FALSE(platform::random_bytes(b, sizeof b));
  EXPECT_NE(std::string(reinterpret_cast<char*>(a), 16), std::string(reinterpret_cast<char*>(b), 16));
}

}  // namespace
}  // namespace host::auth
