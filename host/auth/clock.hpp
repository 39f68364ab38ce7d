#pragma once

// The time as the accounts see it: milliseconds since the Unix epoch, UTC. Injected, so that
// tests can move it.

#include <cstdint>
#include <functional>

namespace host::auth {

using millis = std::int64_t;
using clock_fn = std::function<millis()>;

// The system's own clock.
millis system_now();

inline constexpr millis minute_ms = 60 * 1000;
inline constexpr millis hour_ms = 60 * minute_ms;
inline constexpr millis day_ms = 24 * hour_ms;

}  // namespace host::auth
