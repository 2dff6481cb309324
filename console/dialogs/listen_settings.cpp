// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/listen_settings.h"

namespace korvel::console {

// Checks the listen values in plain steps without touching the network. CheckListen accepts either
// the text for every interface or a strict IPv4 address, then looks at the ports in use and the
// backlog, and stops at the first fault. The case folding here covers A to Z only, so it does not
// depend on the locale.
bool IsAllInterfaces(std::string_view text) {
  constexpr std::string_view all = kAllInterfaces;
  if (text.size() != all.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(all[i])) return false;
  }
  return true;
}

bool IsStrictIpv4(std::string_view text) {
  int parts = 0;
  std::size_t at = 0;
  while (parts < 4) {
    const std::size_t start = at;
    int value = 0;
    // Three digits at most, so value cannot pass 999. In "1234.1.1.1" the loop stops after 123,
    // and the 4 is refused where a dot must stand.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
      value = value * 10 + (text[at] - '0');
      ++at;
    }
    const std::size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    ++parts;
    if (parts < 4) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
  }
  return at == text.size();
}

ListenFault CheckListen(const ListenChoice& choice) {
  if (!IsAllInterfaces(choice.ip) && !IsStrictIpv4(choice.ip)) return ListenFault::kAddress;
  const auto inRange = [](long long port) { return port >= kMinPort && port <= kMaxPort; };
  // A useSsl of 2 makes both true. A port whose listener is off is not checked, so it may hold any
  // number.
  const bool standard = choice.useSsl != 1;
  const bool secure = choice.useSsl != 0;
  if (standard && !inRange(choice.port)) return ListenFault::kStandardPort;
  if (secure && !inRange(choice.sslPort)) return ListenFault::kSecurePort;
  if (standard && secure && choice.port == choice.sslPort) return ListenFault::kSamePorts;
  if (choice.backlog < kMinBacklog || choice.backlog > kMaxBacklog) return ListenFault::kBacklog;
  return ListenFault::kNone;
}

}  // namespace korvel::console
