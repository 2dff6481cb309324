// SPDX-License-Identifier: Apache-2.0
#include "platform/net/stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/platform/net/socket_pair.h"

namespace korvel::platform::net {
namespace {

using testing::MakeStreamPair;

// Exercises Stream over a connected pair of Unix sockets: one end writes, the other reads lines or
// exact byte counts, and the tests check what arrives and which error kind remains after a
// time-out, a close or a shutdown. Line reads and byte reads draw on the same buffer, so they can
// follow one another. Where a large transfer must get through, the writer has its own thread,
// since a full socket makes it wait for the reader. ReadBytes cuts its result to the count
// readExact returns, so a short read gives a shorter string and not trailing zeros.
std::string ReadBytes(Stream& stream, std::size_t count) {
  std::string out(count, '\0');
  out.resize(stream.readExact(out.data(), count));
  return out;
}

TEST(Stream, LinesAndBytesShareOneBuffer) {
  auto pair = MakeStreamPair();
  // One write: a line, then binary bytes, then another line.
  const std::string wire = std::string("OK\x04\r\n") + std::string("\x01\x0D\x00\x00\x00", 5) + "rest\r\nNext\n";
  ASSERT_TRUE(pair.a->writeAll(wire.data(), wire.size()));
  std::string line;
  ASSERT_EQ(pair.b->readLine(line), ReadLineResult::kLine);
  EXPECT_EQ(line, "OK\x04");
  // These five bytes may already sit in the buffer after the line read. They hold a CR and zeros,
  // so both strings are built with an explicit length; a plain literal would end at the first
  // zero.
  EXPECT_EQ(ReadBytes(*pair.b, 5), std::string("\x01\x0D\x00\x00\x00", 5));
  // Reading by count does not look for line ends, so the CR LF stays in the result.
  EXPECT_EQ(ReadBytes(*pair.b, 6), "rest\r\n");
  ASSERT_EQ(pair.b->readLine(line), ReadLineResult::kLine);
  EXPECT_EQ(line, "Next");
}

TEST(Stream, WriteLineEndsWithCrLf) {
  auto pair = MakeStreamPair();
  ASSERT_TRUE(pair.a->writeLine("Version"));
  EXPECT_EQ(ReadBytes(*pair.b, 9), "Version\r\n");
}

TEST(Stream, ReadExactCollectsSeparateWrites) {
  auto pair = MakeStreamPair();
  std::thread writer([&] {
    for (const char* part : {"ab", "c", "defg"}) {
      pair.a->writeAll(part, std::strlen(part));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // The parts have 2, 1 and 4 bytes; readExact has to go on over the pauses until all 7 are there.
  EXPECT_EQ(ReadBytes(*pair.b, 7), "abcdefg");
  writer.join();
}

TEST(Stream, LargeTransferArrivesWhole) {
  auto pair = MakeStreamPair();
  std::string data(3 * 1024 * 1024 + 17, '\0');
  // The values start 7, 38, 69 and run through all 256 before they repeat, so a lost or swapped
  // byte shows in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
  std::thread writer([&] { EXPECT_TRUE(pair.a->writeAll(data.data(), data.size())); });
  EXPECT_EQ(ReadBytes(*pair.b, data.size()), data);
  writer.join();
}

TEST(Stream, TimeOutIsToldApart) {
  auto pair = MakeStreamPair();
  pair.b->setReadTimeout(std::chrono::milliseconds(30));
  char byte = 0;
  // A count of 0 does not say why nothing came; the kind in lastError does.
  EXPECT_EQ(pair.b->read(&byte, 1), 0u);
  EXPECT_EQ(pair.b->lastError().kind, NetErrorKind::kTimeOut);
  EXPECT_FALSE(IsConnectionGone(pair.b->lastError()));
  EXPECT_EQ(GetLastSocketError().kind, NetErrorKind::kTimeOut);
  EXPECT_NE(GetSocketErrorText().find("time-out"), std::string::npos);
  // The stream is still usable afterwards.
  ASSERT_TRUE(pair.a->writeLine("late"));
  std::string line;
  EXPECT_EQ(pair.b->readLine(line), ReadLineResult::kLine);
  EXPECT_EQ(line, "late");
}

TEST(Stream, WritesToAPeerThatDoesNotReadTimeOut) {
  auto pair = MakeStreamPair();
  pair.a->setWriteTimeout(std::chrono::milliseconds(30));
  // Far more than the socket buffers hold, and nobody reads, so the write must stall until its
  // time limit.
  const std::string big(16 * 1024 * 1024, 'w');
  EXPECT_FALSE(pair.a->writeAll(big.data(), big.size()));
  EXPECT_EQ(pair.a->lastError().kind, NetErrorKind::kTimeOut);
}

TEST(Stream, TrickledBytesDoNotExtendTheWaitForALine) {
  auto pair = MakeStreamPair();
  // The limit covers the whole line. Were it restarted by each byte, the bytes coming every 10 ms
  // would keep the read going until all 500 were sent.
  pair.b->setReadTimeout(std::chrono::milliseconds(100));
  // One byte every 10 ms, never a line end, until the reader gives up (at most 5 s).
  constexpr int kBytes = 500;
  std::atomic<bool> readerDone{false};
  std::atomic<int> sent{0};
  std::thread trickler([&] {
    for (int i = 0; i < kBytes && !readerDone.load(); ++i) {
      if (!pair.a->writeAll("x", 1)) break;
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::string line;
  EXPECT_EQ(pair.b->readLine(line), ReadLineResult::kFailed);
  // Set before the join; otherwise the trickler would send on to its last byte and the count below
  // would prove nothing.
  readerDone = true;
  trickler.join();
  EXPECT_EQ(pair.b->lastError().kind, NetErrorKind::kTimeOut);
  // The read ended at its own deadline, not when the peer stopped sending.
  EXPECT_LT(sent.load(), kBytes);
}

TEST(Stream, PeerCloseIsConnectionGone) {
  auto pair = MakeStreamPair();
  ASSERT_TRUE(pair.a->writeLine("bye"));
  pair.a->close();
  std::string line;
  // A line sent before the close is still delivered. The read after it is the one that reports the
  // end.
  EXPECT_EQ(pair.b->readLine(line), ReadLineResult::kLine);
  EXPECT_EQ(pair.b->readLine(line), ReadLineResult::kFailed);
  EXPECT_EQ(pair.b->lastError().kind, NetErrorKind::kConnectionGone);
  EXPECT_TRUE(IsConnectionGone(pair.b->lastError()));
  // Writing to a closed peer fails without a signal ending the process.
  std::string big(1 << 20, 'x');
  EXPECT_FALSE(pair.b->writeAll(big.data(), big.size()));
  EXPECT_EQ(pair.b->lastError().kind, NetErrorKind::kConnectionGone);
}

TEST(Stream, ThePeersCloseAndAnIdleWaitAreSeenWithoutReading) {
  auto pair = MakeStreamPair();
  EXPECT_FALSE(pair.b->peerClosed());
  EXPECT_FALSE(pair.b->waitReadable(std::chrono::milliseconds(20))) << "nothing came";
  ASSERT_TRUE(pair.a->writeLine("one"));
  EXPECT_TRUE(pair.b->waitReadable(std::chrono::milliseconds(5000)));
  EXPECT_FALSE(pair.b->peerClosed()) << "bytes are no close";
  std::string line;
  // The line is still whole, so neither waitReadable nor peerClosed took bytes from the stream.
  ASSERT_EQ(pair.b->readLine(line), ReadLineResult::kLine);
  pair.b->releaseBuffer();
  pair.a->close();
  // The close may take a moment to be seen, so it is polled for about a second at most.
  for (int i = 0; i < 500 && !pair.b->peerClosed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(pair.b->peerClosed());
  // Readable means that a read would not block, which holds at the end of the stream too.
  EXPECT_TRUE(pair.b->waitReadable(std::chrono::milliseconds(5000))) << "the read would tell the end";
  EXPECT_EQ(pair.b->readLine(line), ReadLineResult::kFailed);
}

TEST(Stream, ShutdownFromAnotherThreadEndsABlockedRead) {
  auto pair = MakeStreamPair();
  // Without a time limit, shutdown is what has to end the read.
  pair.b->setReadTimeout(kNoTimeout);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pair.b->shutdown();
  });
  std::string line;
  EXPECT_EQ(pair.b->readLine(line), ReadLineResult::kFailed);
  stopper.join();
  // The stream's own shutdown gives the same kind as a close by the peer; isShutDown tells the two
  // apart.
  EXPECT_EQ(pair.b->lastError().kind, NetErrorKind::kConnectionGone);
  EXPECT_TRUE(pair.b->isShutDown());
  EXPECT_FALSE(pair.b->writeLine("x"));
}

TEST(Stream, DiscardInputDropsBufferedAndArrivedBytes) {
  auto pair = MakeStreamPair();
  const std::string wire = "first\r\ngarbage garbage";
  ASSERT_TRUE(pair.a->writeAll(wire.data(), wire.size()));
  std::string line;
  ASSERT_EQ(pair.b->readLine(line), ReadLineResult::kLine);
  // The write has returned, so the garbage has arrived, in the buffer or still in the socket. If
  // either part survived, the next line would read "garbage garbageafter" or end in a piece of it.
  pair.b->discardInput();
  EXPECT_EQ(pair.b->bufferedBytes(), 0u);
  ASSERT_TRUE(pair.a->writeLine("after"));
  ASSERT_EQ(pair.b->readLine(line), ReadLineResult::kLine);
  EXPECT_EQ(line, "after");
}

TEST(Stream, OverlongLineIsDroppedAndOverflowReported) {
  auto pair = MakeStreamPair();
  const std::string wire = std::string(5000, 'x') + "\r\nshort\r\n";
  ASSERT_TRUE(pair.a->writeAll(wire.data(), wire.size()));
  std::string line;
  EXPECT_EQ(pair.b->readLine(line), ReadLineResult::kTooLong);
  // An overlong line costs just itself: it is skipped through its line end and the stream stays in
  // step.
  ASSERT_EQ(pair.b->readLine(line), ReadLineResult::kLine);
  EXPECT_EQ(line, "short");
  // No line end and more than 64 KiB, so there is no place to resume from and the result is
  // kOverflow, not kTooLong.
  const std::string flood(70000, 'y');
  std::thread writer([&] { pair.a->writeAll(flood.data(), flood.size()); });
  EXPECT_EQ(pair.b->readLine(line), ReadLineResult::kOverflow);
  writer.join();
}

TEST(SocketError, TextsNameTheKind) {
  struct Case {
    NetErrorKind kind;
    const char* name;
  };
  for (const Case& c : {Case{NetErrorKind::kConnectionGone, "connection gone"}, Case{NetErrorKind::kTimeOut, "time-out"},
                        Case{NetErrorKind::kTlsFailure, "TLS failure"}}) {
    const SocketError error = MakeSocketError(c.kind, 0, "detail");
    EXPECT_EQ(GetSocketErrorDescription(error), std::string(c.name) + ": detail");
  }
  EXPECT_EQ(GetSocketErrorDescription(SocketError{}), "");
  // Without a detail the text must still say more than the kind, so something about ECONNRESET has
  // to follow the prefix.
  const SocketError reset = MakeSocketError(NetErrorKind::kConnectionGone, ECONNRESET);
  EXPECT_GT(reset.text.size(), std::string("connection gone: ").size());
  // A detail of 1000 characters must be cut so that the whole description stays within 256.
  EXPECT_LE(GetSocketErrorDescription(MakeSocketError(NetErrorKind::kOther, 0, std::string(1000, 'e'))).size(), 256u);
}

}  // namespace
}  // namespace korvel::platform::net
