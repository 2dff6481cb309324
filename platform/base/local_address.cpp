// SPDX-License-Identifier: Apache-2.0
#include "platform/base/local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace korvel::platform::base {
namespace {

// Finds an address to show for this machine and for the other end of a socket. The local search
// tries the network interfaces first, then what the host name resolves to, and falls back to
// loopback. Each helper reports failure as an empty string, which is what moves GetLocalAddress on
// to the next source.
std::string Ipv4Text(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) return {};
  return text;
}

std::string FirstInterfaceAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string found;
  // Stops at the first address that converts; a failed conversion leaves found empty and the
  // search goes on.
  for (ifaddrs* entry = list; entry != nullptr && found.empty(); entry = entry->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before its family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    found = Ipv4Text(*reinterpret_cast<const sockaddr_in*>(entry->ifa_addr));
  }
  ::freeifaddrs(list);
  return found;
}

std::string HostNameAddress() {
  std::array<char, 256> host{};
  // The last byte is held back and stays zero, so the name is terminated even if it was cut off.
  if (::gethostname(host.data(), host.size() - 1) != 0) return {};
  addrinfo hints{};
  // Restricting the look-up to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* result = nullptr;
  if (::getaddrinfo(host.data(), nullptr, &hints, &result) != 0 || result == nullptr) return {};
  std::string text = Ipv4Text(*reinterpret_cast<const sockaddr_in*>(result->ai_addr));
  ::freeaddrinfo(result);
  return text;
}

}  // namespace

std::string GetLocalAddress() {
  if (std::string address = FirstInterfaceAddress(); !address.empty()) return address;
  if (std::string address = HostNameAddress(); !address.empty()) return address;
  return "127.0.0.1";
}

std::string GetPeerAddressText(int socketFd) {
  // Large enough for an address of either family; ss_family then tells which type to read it as.
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(socketFd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    return Ipv4Text(*reinterpret_cast<const sockaddr_in*>(&peer));
  }
  if (peer.ss_family == AF_INET6) {
    const auto& v6 = *reinterpret_cast<const sockaddr_in6*>(&peer);
    if (::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) == nullptr) return {};
    return text;
  }
  // Other families, such as Unix domain sockets, have no IP address to give.
  return {};
}

}  // namespace korvel::platform::base
