// SPDX-License-Identifier: Apache-2.0
#include "platform/net/line_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::platform::net {
namespace {

// Feeds input in chunks of chunkSize the way a stream does (unconsumed bytes stay in front)
// and records what the scanner reports.
std::vector<std::string> Scan(const std::string& input, std::size_t chunkSize, LineLimits limits = {}) {
  LineScanner scanner(limits);
  std::string pending;
  std::vector<std::string> events;
  std::size_t fed = 0;
  // Scanning starts with nothing pending; the first kNeedMore brings in the first chunk. Input is
  // added in that branch alone, so several lines in one chunk are taken one by one before more is
  // fed.
  while (fed < input.size() || !pending.empty()) {
    std::size_t consumed = 0;
    std::string line;
    const auto status = scanner.scan(reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size(), consumed, line);
    // Consumed bytes go whatever the status is, because the scanner also takes bytes of an
    // overlong run while it still asks for more.
    pending.erase(0, consumed);
    if (status == LineScanStatus::kLine) events.push_back("line:" + line);
    if (status == LineScanStatus::kTooLong) events.push_back("too-long");
    if (status == LineScanStatus::kOverflow) {
      events.push_back("overflow");
      break;
    }
    if (status == LineScanStatus::kNeedMore) {
      if (fed >= input.size()) break;
      const std::size_t take = std::min(chunkSize, input.size() - fed);
      pending.append(input, fed, take);
      fed += take;
    }
  }
  // Counts bytes fed but not consumed. Input never fed after an overflow does not appear here.
  if (!pending.empty()) events.push_back("left:" + std::to_string(pending.size()));
  return events;
}

struct ScanCase {
  const char* name;
  std::string input;
  std::vector<std::string> expected;
};

TEST(LineScanner, SplitsLinesWhateverTheChunks) {
  // The line end does not count towards the length: 4095 bytes plus CR LF pass, while 4096 bytes
  // before the CR are too long.
  const std::string max(4095, 'a');
  const std::vector<ScanCase> cases = {
      {"lf", "abc\n", {"line:abc"}},
      {"crlf", "abc\r\n", {"line:abc"}},
      {"only the last cr goes", "a\rb\r\r\n", {"line:a\rb\r"}},
      {"empty lines", "\r\n\n", {"line:", "line:"}},
      {"two lines", "Version\r\nGetListUsers\r\n", {"line:Version", "line:GetListUsers"}},
      {"partial stays", "abc\r\nde", {"line:abc", "left:2"}},
      {"utf-8 unchanged", "Login\x01J\xC3\xBCrgen\r\n", {"line:Login\x01J\xC3\xBCrgen"}},
      {"longest line", max + "\r\n", {"line:" + max}},
      {"longest line with lf", max + "\n", {"line:" + max}},
      {"one byte too long", max + "a\r\n", {"too-long"}},
      {"too long then next", std::string(5000, 'x') + "\r\nOK\r\n", {"too-long", "line:OK"}},
  };
  for (const ScanCase& c : cases) {
    // Chunks of one byte part CR from LF, and 100000 exceeds the longest input, 5006 bytes, so
    // that it arrives at once.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{100000}}) {
      EXPECT_EQ(Scan(c.input, chunk), c.expected) << c.name << " in chunks of " << chunk;
    }
  }
}

TEST(LineScanner, RunWithoutLineEndOverflows) {
  for (const std::size_t chunk : {std::size_t{1000}, std::size_t{16384}, std::size_t{200000}}) {
    // Exactly the limit without an end is still waiting; one byte more overflows.
    EXPECT_EQ(Scan(std::string(64 * 1024, 'x'), chunk), (std::vector<std::string>{})) << chunk;
    EXPECT_EQ(Scan(std::string(64 * 1024 + 1, 'x'), chunk), (std::vector<std::string>{"overflow"})) << chunk;
    // A line that does end, but only after the limit, overflows too.
    EXPECT_EQ(Scan(std::string(70000, 'x') + "\n", chunk), (std::vector<std::string>{"overflow"})) << chunk;
  }
}

TEST(LineScanner, SmallLimitsAreHonoured) {
  // "abcde" has 5 bytes, over the line limit of 4 but within the run limit of 10, so it is dropped
  // up to its end and "ab" still comes through.
  EXPECT_EQ(Scan("abcd\nabcde\nab\n", 3, LineLimits{4, 10}), (std::vector<std::string>{"line:abcd", "too-long", "line:ab"}));
  // Nine bytes without an end are still waiting; the fourth chunk makes twelve, which passes 10.
  EXPECT_EQ(Scan("abcdefghijkl", 3, LineLimits{4, 10}), (std::vector<std::string>{"overflow"}));
}

}  // namespace
}  // namespace korvel::platform::net
