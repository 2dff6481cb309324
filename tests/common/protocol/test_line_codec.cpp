// SPDX-License-Identifier: Apache-2.0
#include "common/protocol/line_codec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/platform/net/socket_pair.h"

namespace korvel::common {
namespace {

// A line end is added even when the text already finishes with a line feed, so "OK\x03\n" goes out
// with an empty line behind it. An existing \r\n is not turned into \r\r\n, and an empty text is
// one bare line end.
TEST(LineCodec, EncodesEveryLineFeedAsALineEnd) {
  struct Case {
    std::string text;
    std::string wire;
  };
  for (const Case& c : {Case{"Version", "Version\r\n"}, Case{"OK\x03\n", "OK\x03\r\n\r\n"},
                        Case{"OK\x01\n5 20240101000000000\nOK\x02\n", "OK\x01\r\n5 20240101000000000\r\nOK\x02\r\n\r\n"},
                        Case{"a\r\nb", "a\r\nb\r\n"}, Case{"", "\r\n"}}) {
    EXPECT_EQ(EncodeLines(c.text), c.wire);
  }
}

// Two sends arrive as four lines: inner line feeds split the first text into three, and the empty
// line at its end is skipped. Bytes above 0x7F pass unchanged.
TEST(LineCodec, ReceiverSeesTheLinesWithoutEmptyOnes) {
  auto pair = testing::MakeStreamPair();
  ASSERT_TRUE(SendLine(*pair.a, "OK\x01\n7 20240101000000000\nOK\x02\n"));
  ASSERT_TRUE(SendLine(*pair.a, "Login\x01J\xC3\xBCrgen\x01pw"));
  std::string line;
  for (const char* expected : {"OK\x01", "7 20240101000000000", "OK\x02", "Login\x01J\xC3\xBCrgen\x01pw"}) {
    ASSERT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kLine);
    EXPECT_EQ(line, expected);
  }
}

TEST(LineCodec, TextEndsAtANulByte) {
  auto pair = testing::MakeStreamPair();
  // The length is given because a string built from the bare literal would stop at the NUL: 7 + 1
  // + 4 + 2 = 14 bytes.
  const std::string wire("Version\0junk\r\n", 14);
  ASSERT_TRUE(pair.a->writeAll(wire.data(), wire.size()));
  std::string line;
  ASSERT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kLine);
  EXPECT_EQ(line, "Version");
}

// A line of exactly kMaxLineBytes is accepted. One byte more gives kTooLong, but the line is
// consumed up to its end, so the next call reads "Version" as usual. Only bytes that run past the
// scan limit without a line end give kOverflow.
TEST(LineCodec, LongLinesAreDroppedAndFloodsEndTheConnection) {
  auto pair = testing::MakeStreamPair();
  const std::string longest(kMaxLineBytes, 'n');
  ASSERT_TRUE(SendLine(*pair.a, longest));
  ASSERT_TRUE(SendLine(*pair.a, longest + "x"));
  ASSERT_TRUE(SendLine(*pair.a, "Version"));
  std::string line;
  ASSERT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kLine);
  EXPECT_EQ(line, longest);
  EXPECT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kTooLong);
  ASSERT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kLine);
  EXPECT_EQ(line, "Version");
  const std::string flood(kMaxLineScanBytes + 100, 'f');
  // Writing the flood may block until the other side reads, so it cannot run on the thread that
  // calls ReceiveLine.
  std::thread writer([&] { pair.a->writeAll(flood.data(), flood.size()); });
  EXPECT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kOverflow);
  writer.join();
}

// Skipped empty lines count towards the scan limit, otherwise a peer that sends nothing else would
// keep a single call busy without end. Twenty of them before a command do no harm; the flood is
// twice the limit in bytes.
TEST(LineCodec, EndlessEmptyLinesEndTheConnectionToo) {
  auto pair = testing::MakeStreamPair();
  std::string empties;
  for (int i = 0; i < 20; ++i) empties += "\r\n";
  empties += "Version\r\n";
  std::string flood;
  for (std::size_t i = 0; i < kMaxLineScanBytes; ++i) flood += "\r\n";
  std::thread writer([&] {
    pair.a->writeAll(empties.data(), empties.size());
    pair.a->writeAll(flood.data(), flood.size());
  });
  std::string line;
  ASSERT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kLine);
  EXPECT_EQ(line, "Version");
  EXPECT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kOverflow);
  writer.join();
}

// The read timeout has to cover the whole call. Something arrives every 10 ms, so a limit of 100
// ms that started again with each read would not run out while the lines keep coming.
TEST(LineCodec, TrickledEmptyLinesDoNotExtendTheWait) {
  auto pair = testing::MakeStreamPair();
  pair.b->setReadTimeout(std::chrono::milliseconds(100));
  // An empty line every 10 ms, never a command, until the reader gives up (at most 5 s).
  constexpr int kLines = 500;
  std::atomic<bool> readerDone{false};
  std::atomic<int> sent{0};
  std::thread trickler([&] {
    for (int i = 0; i < kLines && !readerDone.load(); ++i) {
      if (!pair.a->writeAll("\r\n", 2)) break;
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::string line;
  EXPECT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kFailed);
  // Set before the join, so that the trickler stops at its next check and does not send its
  // remaining lines first.
  readerDone = true;
  trickler.join();
  EXPECT_EQ(pair.b->lastError().kind, platform::net::NetErrorKind::kTimeOut);
  // This tells the two kinds of limit apart: a wait renewed by each read would also end in a
  // time-out, but only after all 500 lines had been sent.
  EXPECT_LT(sent.load(), kLines);
}

// Both causes return kFailed, and only lastError() on the stream tells a silent peer from one that
// has gone. After the close, sending from this side fails as well.
TEST(LineCodec, FailureTellsWhy) {
  auto pair = testing::MakeStreamPair();
  pair.b->setReadTimeout(std::chrono::milliseconds(20));
  std::string line;
  EXPECT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kFailed);
  EXPECT_EQ(pair.b->lastError().kind, platform::net::NetErrorKind::kTimeOut);
  pair.a->close();
  EXPECT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kFailed);
  EXPECT_EQ(pair.b->lastError().kind, platform::net::NetErrorKind::kConnectionGone);
  EXPECT_FALSE(SendLine(*pair.b, "Version"));
}

}  // namespace
}  // namespace korvel::common
