#include "common/protocol/line_codec.h"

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

ReceiveStatus ReceiveLine(platform::net::Stream& stream, std::string& line) {
  stream.setLineLimits(kProtocolLineLimits);
  // Empty lines are skipped, within one wait for the next line (they do not restart the read
  // time-out) and within 64 KiB: more empty lines than that count as an overflow.
  std::size_t skippedBytes = 0;
  const auto deadline = stream.readDeadlineFromNow();
  for (;;) {
    switch (stream.readLine(line, deadline)) {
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
      case platform::net::ReadLineResult::kFailed: line.clear(); return ReceiveStatus::kFailed;
    }
  }
}

}  // namespace korvel::common
