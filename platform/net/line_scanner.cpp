#include "platform/net/line_scanner.h"

#include <cstring>

namespace korvel::platform::net {

LineScanStatus LineScanner::scan(const std::uint8_t* data, std::size_t size, std::size_t& consumed,
                                 std::string& line) {
  consumed = 0;
  const void* found = size > 0 ? std::memchr(data, '\n', size) : nullptr;
  if (discarding_) {
    if (found == nullptr) {
      // Drop what came; too much of one line without an end is an overflow.
      consumed = size;
      dropped_ += size;
      if (dropped_ > limits_.maxScanBytes) {
        reset();
        return LineScanStatus::kOverflow;
      }
      return LineScanStatus::kNeedMore;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
    consumed = end + 1;
    const bool overflow = dropped_ + end > limits_.maxScanBytes;
    reset();
    return overflow ? LineScanStatus::kOverflow : LineScanStatus::kTooLong;
  }
  if (found == nullptr) {
    if (size > limits_.maxLineBytes + 1) {  // + 1: room for a CR that may precede the LF
      consumed = size;
      dropped_ = size;
      discarding_ = true;
      if (dropped_ > limits_.maxScanBytes) {
        reset();
        return LineScanStatus::kOverflow;
      }
    }
    return LineScanStatus::kNeedMore;
  }
  const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
  consumed = end + 1;
  if (end > limits_.maxScanBytes) return LineScanStatus::kOverflow;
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
