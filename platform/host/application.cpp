// SPDX-License-Identifier: Apache-2.0
#include "platform/host/application.h"

namespace korvel::platform::host {

// Turns the digits before the first '.' into an int, so "14.0.0.4760" gives 14; more than nine
// digits are refused, which keeps the int from overflowing.
std::optional<int> MajorVersion(std::string_view version) {
  const auto dot = version.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 9) return std::nullopt;
  int major = 0;
  for (char c : version.substr(0, dot)) {
    if (c < '0' || c > '9') return std::nullopt;
    major = major * 10 + (c - '0');
  }
  return major;
}

}  // namespace korvel::platform::host
