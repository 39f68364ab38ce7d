#pragma once

// The PC's own addresses on its local networks, which the host offers to the other devices there.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host::platform {

// Whether an IPv4 address (its four bytes in order) lies in a private range (10/8, 172.16/12,
// 192.168/16): the addresses of a home or office network, never reachable from the internet.
constexpr bool is_private_ipv4(const std::array<std::uint8_t, 4>& a) {
  return a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168);
}

// Whether an IPv4 address lies in 127.0.0.0/8.
constexpr bool is_loopback_ipv4(const std::array<std::uint8_t, 4>& a) { return a[0] == 127; }

// The private IPv4 addresses of the interfaces that are up, dotted ("192.168.0.5"), each once, in
// the order the system lists them; empty when there is none or the system cannot say.
std::vector<std::string> private_ipv4_addresses();

}  // namespace host::platform
