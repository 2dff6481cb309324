// SPDX-License-Identifier: Apache-2.0
#pragma once
// The listen values of the server settings sheet's Server page and their checks: the interface
// (a dotted IPv4 address, or every interface), the ports of the listeners in use and the listen
// backlog.
#include <string>
#include <string_view>

namespace korvel::console {

// The interface text that stands for every interface of the server.
inline constexpr char kAllInterfaces[] = "[All Interfaces]";

// Whether the text is kAllInterfaces, compared without regard to case.
bool IsAllInterfaces(std::string_view text);

// Exactly four decimal numbers 0 to 255 joined by dots, nothing before, between or after
// ("010.1.1.1", "1.2.3", "0x7f.0.0.1" and "1.2.3.4 " are refused).
bool IsStrictIpv4(std::string_view text);

inline constexpr long long kMinPort = 1;
inline constexpr long long kMaxPort = 65535;
inline constexpr long long kMinBacklog = 1;
inline constexpr long long kMaxBacklog = 200;

struct ListenChoice {
  std::string ip;     // the interface text
  int useSsl = 2;     // 0 the standard port only, 1 the secure port only, 2 both
  long long port = 0;
  long long sslPort = 0;
  long long backlog = 0;
};

enum class ListenFault {
  kNone,
  kAddress,       // the interface is neither every interface nor a dotted IPv4 address
  kStandardPort,  // the standard port is used and outside 1 to 65535
  kSecurePort,    // the secure port is used and outside 1 to 65535
  kSamePorts,     // both listeners are used on one port
  kBacklog,       // outside 1 to 200
};

// The first fault of the choice, in the order of the enumeration.
ListenFault CheckListen(const ListenChoice& choice);

}  // namespace korvel::console
