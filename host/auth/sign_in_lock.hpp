#pragma once

// Guessing passwords is slowed per mobile number: after five failed sign-ins within 15 minutes
// the number is refused for 10 minutes, whatever the password.

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "auth/clock.hpp"

namespace host::auth {

struct lock_limits {
  std::size_t failures = 5;
  millis window = 15 * minute_ms;
  millis lock = 10 * minute_ms;
};

class sign_in_lock {
 public:
  explicit sign_in_lock(lock_limits limits = {}) : limits_(limits) {}

  // Milliseconds until `mobile` may try again; 0 when it may now.
  millis wait_for(std::string_view mobile, millis now);
  void failed(std::string_view mobile, millis now);
  void succeeded(std::string_view mobile);

 private:
  struct record {
    std::deque<millis> failures;  // within the window, oldest first
    millis locked_until = 0;
  };
  lock_limits limits_;
  std::mutex mutex_;
  std::unordered_map<std::string, record> records_;
};

}  // namespace host::auth
