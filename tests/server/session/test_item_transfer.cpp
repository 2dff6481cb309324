// SPDX-License-Identifier: Apache-2.0
// Uploads and downloads of item frames through a session.
#include <chrono>

#include <gtest/gtest.h>

#include "common/protocol/frame_packet.h"
#include "platform/base/little_endian.h"
#include "server/session/item_data.h"
#include "tests/server/session/session_harness.h"

namespace korvel::server::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sends item frames through a whole session and checks the reply bytes, the fake's item table and
// how the session goes on. An upload takes two steps: the command line is answered "OK\x04", then
// the frame is sent and its result follows as a second line. Frames are built with
// UploadFrameBytes() or by hand, with this helper writing the four-byte lengths in little-endian
// order, so 13 becomes 0D 00 00 00. Malformed frames show which errors keep the session in step
// and which end it.
std::string Le(std::uint32_t value) {
  std::string out(4, '\0');
  platform::base::WriteUInt32(reinterpret_cast<std::uint8_t*>(out.data()), value);
  return out;
}

class ItemTransfer : public ::testing::Test {
 protected:
  // A bound of 64 KiB keeps the frames at and just past the maximum small enough to send quickly.
  SessionLimits Limits() {
    SessionLimits limits;
    limits.maxFrameBytes = 64 * 1024;
    return limits;
  }
  SharedServer server{Limits()};
};

TEST_F(ItemTransfer, DownloadIsOneFrame) {
  SessionHarness session(server);
  session.Login();
  // The literals are split after "\x01" because a hex escape would take the digits that follow
  // into its own value. The fields are item, user, folder, stamp and data size, 28 characters in
  // all.
  const std::string header = std::string("100\x01" "3\x01" "12\x01") + kStamp + "\x01" "4";
  // The 13 is the marker byte plus three four-byte lengths: total, header and data. With 28 header
  // bytes and 4 data bytes the total is 45.
  const std::string expected = "\x01" + Le(static_cast<std::uint32_t>(13 + header.size() + 4)) +
                               Le(static_cast<std::uint32_t>(header.size())) + header + Le(4) + "\xDE\xAD\xBE\xEF";
  EXPECT_EQ(session.Exchange("GetItem 100\r\n"), expected);
}

TEST_F(ItemTransfer, UnreadableItemAnswersMinusOneAndTheSessionGoesOn) {
  SessionHarness session(server);
  session.Login();
  EXPECT_EQ(session.Exchange("GetItem 555\r\n"), std::string("\xFF\xFF\xFF\xFF", 4));
  server.db.failNext = 100;
  EXPECT_EQ(session.Exchange("GetItem 100\r\n"), std::string("\xFF\xFF\xFF\xFF", 4));
  // Both failures are logged, the missing item 555 and the forced status.
  EXPECT_EQ(server.db.logLastErrorCalls, 2);
  EXPECT_EQ(session.Exchange("SetCurrentFolder 12\r\n"), "OK\x03\r\n");
}

// While other transfers hold every byte the server may keep of items in memory, a download
// waits its time-out and then gets the answer of a GetItem that failed, with a log line; the
// session goes on, and the same download works once there is room.
TEST_F(ItemTransfer, ADownloadBeyondTheMemoryBoundAnswersMinusOneAndTheSessionGoesOn) {
  SessionLimits limits = Limits();
  limits.transferTimeout = std::chrono::milliseconds(50);
  SharedServer local{limits};
  SessionHarness session(local);
  session.Login();
  const std::string whole = session.Exchange("GetItem 100\r\n");
  ASSERT_GT(whole.size(), 4u);
  ItemMemoryBudget& budget = ItemMemory();
  // Takes all the room that is left without waiting, so the download that follows can get none
  // until this ticket is given back.
  ItemMemoryBudget::Ticket held = budget.Take(budget.Limit() - budget.InUse(), std::chrono::milliseconds(0));
  ASSERT_TRUE(held);
  EXPECT_EQ(session.Exchange("GetItem 100\r\n"), std::string("\xFF\xFF\xFF\xFF", 4));
  bool logged = false;
  for (const std::string& line : local.Log()) logged = logged || line.find("MaxItemMemoryMB") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_EQ(session.Exchange("SetCurrentFolder 12\r\n"), "OK\x03\r\n");
  held = {};
  EXPECT_EQ(session.Exchange("GetItem 100\r\n"), whole);
}

TEST_F(ItemTransfer, NewAndUpdatedItemsAreStored) {
  SessionHarness session(server);
  session.Login();
  // The command and its frame go out in one write, so frame bytes may already have arrived when
  // the session finishes the command line; they must not be lost.
  EXPECT_EQ(session.Exchange("NewItem\r\n" + UploadFrameBytes(3, 12, "compressed", 5000)),
            std::string("OK\x04\r\nOK 101 ") + kStamp + "\r\n");
  ASSERT_EQ(server.db.items.count(101), 1u);
  EXPECT_EQ(server.db.items[101].dataSize, 5000);
  EXPECT_EQ(server.db.items[101].data, (Bytes{'c', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd'}));
  EXPECT_EQ(session.Exchange("UpdateItem 101\r\n" + UploadFrameBytes(3, 5, "v2", 2)),
            std::string("OK\x04\r\nOK 101 ") + kStamp + "\r\n");
  EXPECT_EQ(server.db.items[101].folder, 5);
  // A missing item is refused after its frame was read, so "OK\x04" still comes first.
  EXPECT_EQ(session.Exchange("UpdateItem 999\r\n" + UploadFrameBytes(3, 5, "v2", 2)), "OK\x04\r\nNO\x02\r\n");
  server.db.failNext = 104;
  EXPECT_EQ(session.Exchange("NewItem\r\n" + UploadFrameBytes(3, 5, "x", 1)), "OK\x04\r\nNO\x04\r\n");
  server.db.failNext = 102;
  EXPECT_EQ(session.Exchange("NewItem\r\n" + UploadFrameBytes(3, 5, "x", 1)), "OK\x04\r\nUnknown error\r\n");
}

TEST_F(ItemTransfer, SplitHeadsAndStrayBytesAreRead) {
  const std::string frame = UploadFrameBytes(3, 12, std::string(300, 'd'), 900);
  struct Case {
    const char* name;
    std::string wire;
    std::size_t cut;  // the wire is written in two parts at this offset (0: at once)
  };
  const std::vector<Case> cases = {
      {"head 1+4", frame, 1},
      {"head 3+2", frame, 3},
      {"two stray bytes before the marker", std::string("\x00\x07", 2) + frame, 0},
      {"marker third, split 3+2", std::string("\x00\x07", 2) + frame, 3},
  };
  for (const Case& c : cases) {
    // A new server for each case, so the stored item is 101 every time.
    SharedServer local{Limits()};
    SessionHarness session(local);
    session.Login();
    ASSERT_EQ(session.Request("NewItem\r\n"), "OK\x04\r\n") << c.name;
    // The Version that Exchange appends would break the frame: write the frame separately.
    if (c.cut == 0) {
      session.Send(c.wire);
    } else {
      session.Send(c.wire.substr(0, c.cut));
      // The pause makes it likely that the session reads the first part before the second arrives.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      session.Send(c.wire.substr(c.cut));
    }
    EXPECT_EQ(session.Exchange(""), std::string("OK 101 ") + kStamp + "\r\n") << c.name;
    EXPECT_EQ(local.db.items[101].data.size(), 300u) << c.name;
  }
}

TEST_F(ItemTransfer, UnreadableFramesAnswerNo6AndClose) {
  const std::uint32_t max = 64 * 1024;
  // Fills the data so that 13 fixed bytes, the header and the data add up to the wanted total. The
  // header is measured with the same arguments that build the frame.
  const auto frameOfTotal = [](std::uint32_t total) {
    const std::size_t header = common::CFramePacket::FormatUploadHeader(3, 12, 1).size();
    return UploadFrameBytes(3, 12, std::string(total - 13 - header, 'z'), 1);
  };
  struct Case {
    const char* name;
    std::string frame;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"total 0", std::string("\x01\x00\x00\x00\x00", 5), false},
      {"total 12", "\x01" + Le(12) + std::string(7, '\0'), false},
      {"total 13", "\x01" + Le(13) + std::string(8, '\0'), true},
      {"the maximum", frameOfTotal(max), true},
      {"the maximum plus 1", frameOfTotal(max + 1), false},
      {"no marker in the head", std::string("\x00\x02\x03\x04\x05", 5), false},
  };
  for (const Case& c : cases) {
    SharedServer local{Limits()};
    SessionHarness session(local);
    session.Login();
    ASSERT_EQ(session.Request("NewItem\r\n"), "OK\x04\r\n") << c.name;
    if (c.accepted) {
      session.Send(c.frame);
      EXPECT_EQ(session.Exchange("").substr(0, 7), "OK 101 ") << c.name;
    } else {
      // The session can refuse after the head and close while the rest is still being written.
      session.SendMayBeCut(c.frame);
      EXPECT_EQ(session.ReadUntilClosed(), "NO\x06\r\n") << c.name;
      EXPECT_EQ(session.WaitEnd(), SessionEnd::kProtocolError) << c.name;
      EXPECT_EQ(local.db.items.count(101), 0u) << c.name;
      const auto log = local.Log();
      ASSERT_FALSE(log.empty()) << c.name;
      // rfind with position 0 tests whether the line starts with this text.
      EXPECT_EQ(log.back().rfind("ann the Operating->NewItem ", 0), 0u) << c.name << ": " << log.back();
    }
  }
}

// A frame read whole by its total length keeps the session in step: parts that stay within
// it are stored (bytes after the data are dropped), parts that reach past it are refused with
// status 100, and the session goes on either way.
TEST_F(ItemTransfer, FramesWhosePartsDoNotFillTheirLength) {
  SessionHarness session(server);
  session.Login();
  ASSERT_EQ(session.Request("NewItem\r\n"), "OK\x04\r\n");
  // Total 20 is 5 head bytes, two four-byte lengths and 7 bytes of text. The data length says 2,
  // so "ab" is stored and "cdefg" dropped.
  EXPECT_EQ(session.Exchange("\x01" + Le(20) + Le(0) + Le(2) + "abcdefg"), std::string("OK 101 ") + kStamp + "\r\n");
  EXPECT_EQ(std::string(server.db.items[101].data.begin(), server.db.items[101].data.end()), "ab");
  ASSERT_EQ(session.Request("NewItem\r\n"), "OK\x04\r\n");
  // Total 16 leaves 3 bytes for the data while its length says 9, so the parse fails. All 16 bytes
  // were read, and the next command is still understood.
  EXPECT_EQ(session.Exchange("\x01" + Le(16) + Le(0) + Le(9) + "abc"), "NO\x01\r\n");
  EXPECT_EQ(server.db.items.count(102), 0u);
  EXPECT_EQ(session.Exchange("SetCurrentFolder 12\r\n"), "OK\x03\r\n");
}

TEST_F(ItemTransfer, BytesAfterTheFrameAreTheNextLine) {
  SessionHarness session(server);
  session.Login();
  ASSERT_EQ(session.Request("NewItem\r\n"), "OK\x04\r\n");
  // The client sends more than the announced length: the extra bytes start the next line.
  EXPECT_EQ(session.Exchange(UploadFrameBytes(3, 12, "abc", 3) + "SetCurrentFolder 12\r\n"),
            std::string("OK 101 ") + kStamp + "\r\nOK\x03\r\n");
}

TEST_F(ItemTransfer, ClientGoneBeforeTheFrameEndsTheSession) {
  SessionHarness session(server);
  session.Login();
  ASSERT_EQ(session.Request("NewItem\r\n"), "OK\x04\r\n");
  // The header announces more than 1000 bytes and 500 are sent, so the session is still waiting
  // when the client closes.
  session.Send(UploadFrameBytes(3, 12, std::string(1000, 'q'), 1).substr(0, 500));
  session.client().close();
  EXPECT_EQ(session.WaitEnd(), SessionEnd::kProtocolError);
  EXPECT_EQ(server.db.items.count(101), 0u);
}

}  // namespace
}  // namespace korvel::server::testing
