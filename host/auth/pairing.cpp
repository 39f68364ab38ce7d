/*
 * Issues one-time pairing codes and redeems them from a table in memory. issue stores an
 * invitation under a new code, claim takes it out, and give_back returns it if the redemption
 * fails. Expired codes are dropped whenever issue, claim or live runs, so no timer is needed.
 */
#include "auth/pairing.hpp"

#include <array>
#include <cctype>

#include "platform/platform.hpp"

namespace host::auth {

namespace {

// A code of uniformly drawn characters: bytes past the last whole multiple of the alphabet's size
// are drawn again, so that no character comes up more often than another.
bool random_code(std::string& code) {
  constexpr unsigned n = pairing_alphabet.size();
  // With 31 characters, 256 / 31 * 31 is 248: bytes 248 to 255 are drawn again, and each character
  // stands for exactly 8 byte values.
  constexpr unsigned fair = 256 / n * n;
  code.clear();
  while (code.size() < pairing_code_length) {
    std::array<unsigned char, 16> bytes{};
    if (platform::random_bytes(bytes.data(), bytes.size())) return false;
    for (unsigned char b : bytes)
      if (b < fair && code.size() < pairing_code_length) code += pairing_alphabet[b % n];
  }
  return true;
}

}  // namespace

std::string pairing_codes::canonical(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    // "abcd-23 45" becomes "ABCD2345".
    if (c == ' ' || c == '-') continue;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

void pairing_codes::drop_expired(millis now) {
  std::erase_if(codes_, [now](const auto& e) { return e.second.expires <= now; });
}

pairing_codes::issue_error pairing_codes::issue(std::string name, role r, millis now,
                                                std::string& code, pairing_invite& invite) {
  std::lock_guard lock(mutex_);
  // Done before counting, so expired codes do not use up the limit.
  drop_expired(now);
  if (codes_.size() >= limits_.live) return issue_error::too_many;
  do {
    if (!random_code(code)) return issue_error::no_random;
  } while (codes_.contains(code));
  invite = pairing_invite{std::move(name), r, now + limits_.lifetime};
  codes_.emplace(code, invite);
  return issue_error::none;
}

millis pairing_codes::wait_for(std::string_view peer, millis now) { return wrong_.wait_for(peer, now); }

// Does not look at the peer's wait itself; the caller has to ask wait_for first.
std::optional<pairing_invite> pairing_codes::claim(std::string_view typed, std::string_view peer,
                                                   millis now) {
  {
    std::lock_guard lock(mutex_);
    drop_expired(now);
    const auto it = codes_.find(canonical(typed));
    if (it != codes_.end()) {
      pairing_invite invite = std::move(it->second);
      // Found and removed under one lock, so two devices cannot redeem the same code.
      codes_.erase(it);
      return invite;
    }
  }
  wrong_.failed(peer, now);
  return std::nullopt;
}

void pairing_codes::give_back(std::string_view typed, pairing_invite invite) {
  std::lock_guard lock(mutex_);
  // The invitation keeps its first expiry time, so a failed redemption does not lengthen the
  // code's life.
  codes_.emplace(canonical(typed), std::move(invite));
}

std::size_t pairing_codes::live(millis now) {
  std::lock_guard lock(mutex_);
  drop_expired(now);
  return codes_.size();
}

}  // namespace host::auth
