/*
 * Counts failed sign-ins per mobile text in a sliding window and refuses that text for a while
 * once the limit is reached. wait_for only reports the wait; the caller must ask it first and then
 * report the outcome through failed or succeeded. The text is the key as given, so one number
 * needs one spelling.
 */
#include "auth/sign_in_lock.hpp"

namespace host::auth {

millis sign_in_lock::wait_for(std::string_view mobile, millis now) {
  std::lock_guard lock(mutex_);
  const auto it = records_.find(std::string(mobile));
  if (it == records_.end() || it->second.locked_until <= now) return 0;
  return it->second.locked_until - now;
}

void sign_in_lock::failed(std::string_view mobile, millis now) {
  std::lock_guard lock(mutex_);
  record& r = records_[std::string(mobile)];
  while (!r.failures.empty() && now - r.failures.front() >= limits_.window) r.failures.pop_front();
  r.failures.push_back(now);
  // By default, failures at minutes 0, 1, 2, 3 and 14 lock until minute 24. Were the last at
  // minute 15, the first would have dropped out, leaving four. Clearing the list makes the count
  // start afresh after the lock.
  if (r.failures.size() >= limits_.failures) {
    r.locked_until = now + limits_.lock;
    r.failures.clear();
  }
  // Numbers nobody uses are not kept for ever.
  if (records_.size() > 10000)
    std::erase_if(records_, [&](const auto& e) {
      return e.second.locked_until <= now &&
             (e.second.failures.empty() || now - e.second.failures.back() >= limits_.window);
    });
}

void sign_in_lock::succeeded(std::string_view mobile) {
  std::lock_guard lock(mutex_);
  records_.erase(std::string(mobile));
}

}  // namespace host::auth
