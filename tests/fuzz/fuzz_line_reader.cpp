// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the line splitter, fed in chunks whose size the first byte chooses.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "platform/net/line_scanner.h"

using korvel::platform::net::LineLimits;
using korvel::platform::net::LineScanner;
using korvel::platform::net::LineScanStatus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t chunk = static_cast<std::size_t>(data[0]) * 37 + 1;
  const LineLimits limits{4095, 64 * 1024};
  LineScanner scanner(limits);
  std::string pending;
  std::size_t fed = 1;
  std::size_t steps = 0;
  while (steps++ < 4 * size + 16) {
    std::size_t consumed = 0;
    std::string line;
    const LineScanStatus status =
        scanner.scan(reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size(), consumed, line);
    if (consumed > pending.size()) std::abort();
    pending.erase(0, consumed);
    if (status == LineScanStatus::kLine) {
      if (line.size() > limits.maxLineBytes || line.find('\n') != std::string::npos) std::abort();
      continue;
    }
    if (status == LineScanStatus::kOverflow) return 0;
    if (status == LineScanStatus::kTooLong) continue;
    // Needs more: the scanner may hold back at most one line's worth of bytes.
    if (!scanner.discarding() && pending.size() > limits.maxLineBytes + 1) std::abort();
    if (fed >= size) return 0;
    const std::size_t take = std::min(chunk, size - fed);
    pending.append(reinterpret_cast<const char*>(data + fed), take);
    fed += take;
  }
  std::abort();  // the loop must end within the bound
}
