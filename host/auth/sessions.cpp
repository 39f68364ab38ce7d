/*
 * Keeps sessions in a map from random token to user and times, and finds the token in a Cookie
 * header. open stores a session, touch looks it up and restarts its idle time, and peek looks
 * without changing anything. The mutex guards the map in every public method. Callers pass the
 * time in, so all of them must use the same clock. Ended sessions leave the map when touch meets
 * them or in a sweep started by open.
 */
#include "auth/sessions.hpp"

#include <array>
#include <chrono>

#include "platform/platform.hpp"

namespace host::auth {

millis system_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

std::string base64url(const unsigned char* bytes, std::size_t size) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // Old bits running off the top of the accumulator do no harm: at most 12 low bits are still
    // waiting, and the mask drops the rest.
    acc = (acc << 8) | bytes[i];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += alphabet[(acc >> bits) & 63];
    }
  }
  // 16 bytes are 128 bits: 21 whole characters and 2 bits over, which are shifted up by 4 to make
  // the 22nd.
  if (bits > 0) out += alphabet[(acc << (6 - bits)) & 63];
  return out;
}

}  // namespace

std::error_code session_table::open(std::string_view user_id, millis now, std::string& token) {
  std::array<unsigned char, 16> bits{};
  if (auto ec = platform::random_bytes(bits.data(), bits.size())) return ec;
  token = base64url(bits.data(), bits.size());
  std::lock_guard lock(mutex_);
  drop_ended(now);
  sessions_[token] = session{std::string(user_id), now, now};
  return {};
}

std::optional<std::string> session_table::touch(std::string_view token, millis now) {
  if (token.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(std::string(token));
  if (it == sessions_.end()) return std::nullopt;
  session& s = it->second;
  // Both limits are inclusive: a session ends at the very millisecond its idle time or lifetime is
  // reached.
  if (now - s.last_seen >= limits_.idle || now - s.opened >= limits_.lifetime) {
    sessions_.erase(it);
    return std::nullopt;
  }
  // Threads may get the lock in another order than they read the clock, so an older `now` must not
  // move the time back.
  s.last_seen = std::max(s.last_seen, now);
  return s.user_id;
}

std::optional<std::string> session_table::peek(std::string_view token, millis now) const {
  if (token.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(std::string(token));
  if (it == sessions_.end()) return std::nullopt;
  const session& s = it->second;
  // An ended session is only reported as gone here; it stays in the map, and in size(), until
  // touch or a sweep removes it.
  if (now - s.last_seen >= limits_.idle || now - s.opened >= limits_.lifetime) return std::nullopt;
  return s.user_id;
}

void session_table::close(std::string_view token) {
  std::lock_guard lock(mutex_);
  sessions_.erase(std::string(token));
}

void session_table::close_user(std::string_view user_id, std::string_view keep_token) {
  std::lock_guard lock(mutex_);
  std::erase_if(sessions_, [&](const auto& entry) {
    // An empty keep_token matches no key, as open makes tokens of 22 characters, so every session
    // of the user goes.
    return entry.second.user_id == user_id && entry.first != keep_token;
  });
}

std::size_t session_table::size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

// Sessions left behind (a closed window) are dropped now and then, when a new one opens.
void session_table::drop_ended(millis now) {
  // Runs with mutex_ already held by open; locking it again here would be an error, as std::mutex
  // is not recursive.
  if (now < next_sweep_) return;
  next_sweep_ = now + hour_ms;
  std::erase_if(sessions_, [&](const auto& entry) {
    return now - entry.second.last_seen >= limits_.idle ||
           now - entry.second.opened >= limits_.lifetime;
  });
}

// The result is a view into `header` and lives no longer than its text. The first matching cookie
// wins, and the '=' in the name keeps longer cookie names from matching.
std::string_view session_cookie(std::string_view header) {
  constexpr std::string_view name = "plastic_session=";
  while (!header.empty()) {
    const auto end = header.find(';');
    std::string_view pair = header.substr(0, end);
    while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t')) pair.remove_prefix(1);
    while (!pair.empty() && (pair.back() == ' ' || pair.back() == '\t')) pair.remove_suffix(1);
    if (pair.starts_with(name)) return pair.substr(name.size());
    // The last pair has no ';'. Without this break, npos + 1 would wrap to 0, nothing would be
    // removed and the loop would not end.
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace host::auth
