#pragma once

// Adding a device with a code: the owner asks for a one-time code for a person (a name and a
// role); whoever brings the code within ten minutes chooses that person's mobile number and
// password and is signed in as them. Codes live in memory only, so a restart ends them all.
//
// A code is 8 characters from an alphabet without look-alikes (no 0/O, no 1/I/L), drawn from the
// system's random source: 31^8, about 8.5 * 10^11 codes. Guessing is slowed per peer address:
// after 10 wrong codes within 10 minutes, the address is refused for 10 minutes.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "auth/clock.hpp"
#include "auth/roles.hpp"
#include "auth/sign_in_lock.hpp"

namespace host::auth {

inline constexpr std::string_view pairing_alphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t pairing_code_length = 8;

struct pairing_limits {
  millis lifetime = 10 * minute_ms;
  std::size_t live = 5;  // codes not yet used nor expired, at most
  lock_limits wrong{10, 10 * minute_ms, 10 * minute_ms};
};

// Who a code makes: the name and role the owner chose.
struct pairing_invite {
  std::string name;
  auth::role role = role::storekeeper;
  millis expires = 0;
};

class pairing_codes {
 public:
  explicit pairing_codes(pairing_limits limits = {}) : limits_(limits), wrong_(limits.wrong) {}

  enum class issue_error { none, too_many, no_random };
  // A new code for `name` and `r`, valid until now + lifetime (given in `invite.expires`).
  issue_error issue(std::string name, role r, millis now, std::string& code, pairing_invite& invite);

  // Milliseconds until `peer` may try a code again; 0 when it may now.
  millis wait_for(std::string_view peer, millis now);

  // Takes a live code out for a redemption and gives its invitation; nothing for an unknown, used
  // or expired code, which counts as a wrong try of `peer`. The code as typed: letter case,
  // spaces and dashes do not matter.
  std::optional<pairing_invite> claim(std::string_view typed, std::string_view peer, millis now);

  // Gives a claimed code back when its redemption failed for another reason (a mobile number or
  // password refused): it stays usable until it expires.
  void give_back(std::string_view typed, pairing_invite invite);

  // Codes not used nor expired at `now`.
  std::size_t live(millis now);

  // A code as typed, in the form it was issued in: upper case, without spaces and dashes.
  static std::string canonical(std::string_view typed);

 private:
  void drop_expired(millis now);  // under mutex_

  pairing_limits limits_;
  std::mutex mutex_;
  std::unordered_map<std::string, pairing_invite> codes_;
  sign_in_lock wrong_;  // wrong tries, by peer address
};

}  // namespace host::auth
