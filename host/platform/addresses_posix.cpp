/*
 * Walks the system's interface list and keeps the private IPv4 addresses as text. The strings are
 * copies, so the list can be freed before they are returned.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "platform/addresses.hpp"

namespace host::platform {

std::vector<std::string> private_ipv4_addresses() {
  std::vector<std::string> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface without an address has a null ifa_addr, so that is tested before the family is
    // read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    // Up and with a link: an interface without a carrier reaches no device.
    if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING) || (i->ifa_flags & IFF_LOOPBACK))
      continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    std::array<std::uint8_t, 4> bytes{};
    // The address is in network order, so bytes[0] is the first dotted number.
    std::memcpy(bytes.data(), &in->sin_addr, 4);
    if (!is_private_ipv4(bytes)) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
    if (std::find(found.begin(), found.end(), text) == found.end()) found.emplace_back(text);
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace host::platform
