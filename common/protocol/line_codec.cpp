// SPDX-License-Identifier: Apache-2.0
#include "common/protocol/line_codec.h"

#include <algorithm>
#include <optional>

namespace korvel::common {

std::string EncodeLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  out += "\r\n";
  return out;
}

bool SendLine(platform::net::Stream& stream, std::string_view text) {
  const std::string bytes = EncodeLines(text);
  return stream.writeAll(bytes.data(), bytes.size());
}

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// One wait for the next non-empty line. nextDeadline gives the deadline of each read; a read
// that fails with a time-out asks waitOn whether to read again.
ReceiveStatus ReceiveNonEmptyLine(platform::net::Stream& stream, std::string& line,
                                  const std::function<Deadline()>& nextDeadline,
                                  const std::function<bool()>& waitOn) {
  stream.setLineLimits(kProtocolLineLimits);
  // Empty lines are skipped, within one wait for the next line (they do not restart the read
  // time-out) and within 64 KiB: more empty lines than that count as an overflow.
  std::size_t skippedBytes = 0;
  for (;;) {
    switch (stream.readLine(line, nextDeadline())) {
      case platform::net::ReadLineResult::kLine: {
        // The text ends at a NUL byte, as a C string on the wire would.
        const std::size_t nul = line.find('\0');
        if (nul != std::string::npos) line.resize(nul);
        if (line.empty()) {  // an empty line is no line
          skippedBytes += 2;  // counted as CR LF
          if (skippedBytes > kMaxLineScanBytes) return ReceiveStatus::kOverflow;
          continue;
        }
        return ReceiveStatus::kLine;
      }
      case platform::net::ReadLineResult::kTooLong: line.clear(); return ReceiveStatus::kTooLong;
      case platform::net::ReadLineResult::kOverflow: line.clear(); return ReceiveStatus::kOverflow;
      case platform::net::ReadLineResult::kFailed:
        line.clear();
        if (stream.lastError().kind == platform::net::NetErrorKind::kTimeOut && waitOn()) {
          stream.clearError();
          continue;
        }
        return ReceiveStatus::kFailed;
    }
  }
}

}  // namespace

ReceiveStatus ReceiveLine(platform::net::Stream& stream, std::string& line) {
  const Deadline deadline = stream.readDeadlineFromNow();
  return ReceiveNonEmptyLine(stream, line, [&] { return deadline; }, [] { return false; });
}

ReceiveStatus ReceiveLineInSteps(platform::net::Stream& stream, std::string& line, Clock::time_point deadline,
                                 std::chrono::milliseconds step, const std::function<bool()>& keepWaiting) {
  return ReceiveNonEmptyLine(
      stream, line, [&]() -> Deadline { return std::min(deadline, Clock::now() + step); },
      [&] { return Clock::now() < deadline && keepWaiting(); });
}

}  // namespace korvel::common
