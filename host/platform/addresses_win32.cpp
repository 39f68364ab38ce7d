/*
 * Fetches the adapters' list into one buffer, then walks each adapter's unicast addresses and
 * keeps the private IPv4 ones as text. The list's nodes and addresses lie inside that buffer, so
 * it must stay alive and unresized during the walk.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <algorithm>
#include <cstring>

#include "platform/addresses.hpp"

namespace host::platform {

std::vector<std::string> private_ipv4_addresses() {
  std::vector<std::string> found;
  // The adapters' list is a few KiB; it may grow between the two calls, so ask again when it did.
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG status = ERROR_BUFFER_OVERFLOW;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // status starts as an overflow so that the first call is made. When the buffer is too small the
  // call writes the needed size into size, which the next resize uses.
  for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    status = ::GetAdaptersAddresses(AF_INET, flags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  // Other failures, a third overflow and a system without addresses all give an empty result.
  if (status != NO_ERROR) return found;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
    if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const SOCKADDR* sa = u->Address.lpSockaddr;
      if (!sa || sa->sa_family != AF_INET) continue;
      const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
      std::array<std::uint8_t, 4> bytes{};
      std::memcpy(bytes.data(), &in->sin_addr, 4);
      if (!is_private_ipv4(bytes)) continue;
      char text[INET_ADDRSTRLEN] = {};
      if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
      if (std::find(found.begin(), found.end(), text) == found.end()) found.emplace_back(text);
    }
  }
  return found;
}

}  // namespace host::platform
