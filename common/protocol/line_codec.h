// SPDX-License-Identifier: Apache-2.0
#pragma once
// Line input and output of the command protocol, shared by the server and the add-in. Lines
// are UTF-8 text of at most kMaxLineBytes bytes on the wire, written with CR LF and read up to
// LF (a CR before it dropped).
#include <cstddef>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/net/line_scanner.h"
#include "platform/net/stream.h"

namespace korvel::common {

inline constexpr std::size_t kMaxLineBytes = 4095;
// Bytes without a line end after which the connection is closed.
inline constexpr std::size_t kMaxLineScanBytes = 64 * 1024;
inline constexpr platform::net::LineLimits kProtocolLineLimits{kMaxLineBytes, kMaxLineScanBytes};

// Writes a text as lines in one write: every LF of the text becomes a line end (CR LF), and
// a final line end is added. So "OK\x03\n" goes out as "OK\x03" CR LF CR LF, which the reader
// takes as one line followed by an empty one (that ReceiveLine skips). False when the write
// failed (the stream's lastError() tells why).
bool SendLine(platform::net::Stream& stream, std::string_view text);

// The bytes SendLine writes for a text.
std::string EncodeLines(std::string_view text);

enum class ReceiveStatus {
  kLine,      // line holds one non-empty line without its end (cut at a NUL byte if any)
  kTooLong,   // a line above kMaxLineBytes was discarded up to its end
  kOverflow,  // 64 KiB without a line end: close the connection
  kFailed,    // no line: the stream's lastError() says connection gone, time-out or TLS failure
};

// Reads the next non-empty line (empty lines are skipped) within the stream's read time-out,
// counted from the call. Sets the stream's protocol line limits first.
ReceiveStatus ReceiveLine(platform::net::Stream& stream, std::string& line);

// The same with the wait cut into steps: each step waits at most `step` (never past deadline);
// a step that ends without a line asks keepWaiting, and the wait goes on while it answers true
// and the deadline has not passed. A partial line and the count of skipped empty lines carry
// over from step to step. kFailed with the stream's time-out error at the deadline.
ReceiveStatus ReceiveLineInSteps(platform::net::Stream& stream, std::string& line,
                                 std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds step,
                                 const std::function<bool()>& keepWaiting);

}  // namespace korvel::common
