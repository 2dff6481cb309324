// SPDX-License-Identifier: Apache-2.0
#include "platform/net/line_scanner.h"

#include <cstring>

namespace korvel::platform::net {

// Looks for the next LF in the caller's unconsumed bytes and returns one status per call. While an
// overlong line is being dropped, dropped_ and discarding_ carry its progress from call to call;
// the LF that ends it, or an overflow, resets both. The caller must remove consumed bytes before
// calling again.
LineScanStatus LineScanner::scan(const std::uint8_t* data, std::size_t size, std::size_t& consumed,
                                 std::string& line) {
  consumed = 0;
  const void* found = size > 0 ? std::memchr(data, '\n', size) : nullptr;
  if (found == nullptr) {
    // Without an end, hold back at most one line (and a CR); beyond that, drop what came.
    if (!discarding_ && size <= limits_.maxLineBytes + 1) return LineScanStatus::kNeedMore;
    consumed = size;
    dropped_ += size;
    discarding_ = true;
    if (dropped_ <= limits_.maxScanBytes) return LineScanStatus::kNeedMore;
    reset();
    return LineScanStatus::kOverflow;
  }
  const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
  consumed = end + 1;
  const bool wasDiscarding = discarding_;
  // Taken before reset() clears the count. With the default limits, 5000 bytes dropped earlier
  // plus an LF at 100 make 5100, so the line is kTooLong.
  const bool overflow = dropped_ + end > limits_.maxScanBytes;
  reset();
  if (overflow) return LineScanStatus::kOverflow;
  if (wasDiscarding) return LineScanStatus::kTooLong;
  std::size_t length = end;
  if (length > 0 && data[length - 1] == '\r') --length;
  if (length > limits_.maxLineBytes) return LineScanStatus::kTooLong;
  line.assign(reinterpret_cast<const char*>(data), length);
  return LineScanStatus::kLine;
}

void LineScanner::reset() {
  dropped_ = 0;
  discarding_ = false;
}

}  // namespace korvel::platform::net
