#pragma once

// The signed-in sessions, in memory only: a session ends after 12 hours without a request, after
// 30 days in any case, when it is ended, and with the process.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "auth/clock.hpp"

namespace host::auth {

struct session_limits {
  millis idle = 12 * hour_ms;
  millis lifetime = 30 * day_ms;
};

class session_table {
 public:
  explicit session_table(session_limits limits = {}) : limits_(limits) {}

  // A new session of `user_id`; its token is 128 random bits, base64url without padding.
  std::error_code open(std::string_view user_id, millis now, std::string& token);

  // The user of a live session, which the look-up keeps alive; nothing for an unknown or ended one.
  std::optional<std::string> touch(std::string_view token, millis now);

  // The user of a live session, without keeping it alive.
  std::optional<std::string> peek(std::string_view token, millis now) const;

  void close(std::string_view token);
  // Ends every session of `user_id` but the one with `keep_token` (empty: all of them).
  void close_user(std::string_view user_id, std::string_view keep_token = {});

  std::size_t size() const;

 private:
  struct session {
    std::string user_id;
    millis opened = 0;
    millis last_seen = 0;
  };
  void drop_ended(millis now);

  session_limits limits_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, session> sessions_;
  millis next_sweep_ = 0;
};

// The token of the "plastic_session" cookie of a Cookie header, or empty.
std::string_view session_cookie(std::string_view cookie_header);

}  // namespace host::auth
