// SPDX-License-Identifier: Apache-2.0
#pragma once
// Splits received bytes into lines: a line ends at LF, a CR before the LF is dropped. A line
// longer than the limit is discarded up to its end and reported as too long; a run of bytes
// without any LF longer than the scan limit is reported as an overflow (the caller closes).
//
// The scanner never keeps bytes of its own: the caller passes every byte it has not yet had
// consumed, so that bytes after a line (the start of a binary frame) stay in the caller's
// buffer for byte reads.
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel::platform::net {

struct LineLimits {
  std::size_t maxLineBytes = 4095;       // longest line handed out, without its line end
  std::size_t maxScanBytes = 64 * 1024;  // bytes without a line end that end the connection
};

enum class LineScanStatus {
  kLine,      // a complete line was taken (it may be empty)
  kTooLong,   // a line above maxLineBytes ended; its bytes were dropped
  kOverflow,  // maxScanBytes without a line end; the stream is not usable for lines any more
  kNeedMore,  // no complete line yet: call again with the unconsumed bytes and more
};

class LineScanner {
 public:
  explicit LineScanner(LineLimits limits = {}) : limits_(limits) {}

  // data holds every byte not yet consumed. consumed tells how many bytes to drop from its
  // front (the line and its end, or bytes of an overlong line). On kLine the line is in line.
  LineScanStatus scan(const std::uint8_t* data, std::size_t size, std::size_t& consumed, std::string& line);
  // Forgets an overlong line in progress.
  void reset();
  void setLimits(LineLimits limits) { limits_ = limits; }
  const LineLimits& limits() const { return limits_; }
  bool discarding() const { return discarding_; }

 private:
  LineLimits limits_;
  std::size_t dropped_ = 0;  // bytes of the overlong line dropped so far
  bool discarding_ = false;
};

}  // namespace korvel::platform::net
