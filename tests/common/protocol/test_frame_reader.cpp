// SPDX-License-Identifier: Apache-2.0
#include "common/protocol/frame_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "common/protocol/line_codec.h"
#include "tests/platform/net/socket_pair.h"

namespace korvel::common {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An upload frame with a three-field header and dataBytes bytes of data.
Bytes UploadFrame(std::size_t dataBytes) {
  CFramePacket frame;
  frame.SetHeaderText(CFramePacket::FormatUploadHeader(3, 12, 5000));
  frame.TextToBytes();
  Bytes data(dataBytes);
  // Neighbouring bytes differ, so a byte lost or read twice at a cut shows up in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  // SetData returns false for a null pointer with length 0, and an empty vector may hand over just
  // that. Leaving the call out gives a frame with data length 0.
  if (!data.empty()) frame.SetData(data.data(), data.size());
  return frame.Serialize();
}

// An upload frame whose total length is exactly total (total >= 13 + header).
Bytes FrameOfTotal(std::uint32_t total) {
  // The header is measured so that the result is exact. The subtraction is unsigned: a total below
  // 13 plus the header would wrap round to a huge data size.
  const std::size_t headerBytes = CFramePacket::FormatUploadHeader(3, 12, 5000).size();
  return UploadFrame(total - 13 - headerBytes);
}

// Writes the pieces one after another with a pause, so that they arrive as separate reads.
void WritePieces(platform::net::Stream& stream, const Bytes& bytes, const std::vector<std::size_t>& cuts) {
  // The cuts are offsets from the start of the bytes, must ascend and must not pass the end. There
  // is one piece more than there are cuts: {1, 5} sends byte 0, then bytes 1 to 4, then the rest,
  // and no cuts send everything at once.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t end = i < cuts.size() ? cuts[i] : bytes.size();
    stream.writeAll(bytes.data() + start, end - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    start = end;
  }
}

struct Received {
  FrameReadStatus status;
  ReceivedFrame frame;
};

// The writer has its own thread because a large frame may not fit the socket's buffer, and writing
// would then block until somebody reads. Unless closeAfter is set, the connection is still open
// while ReadFrame runs, so a good result has to come from the frame's own length and not from the
// end of the stream.
Received ReadWhileWriting(const Bytes& bytes, const std::vector<std::size_t>& cuts, std::uint32_t maxTotal,
                          bool closeAfter = false) {
  auto pair = testing::MakeStreamPair();
  std::thread writer([&] {
    WritePieces(*pair.a, bytes, cuts);
    if (closeAfter) pair.a->close();
  });
  Received out;
  out.status = ReadFrame(*pair.b, out.frame, maxTotal);
  // The thread uses the pair and the caller's arguments by reference, so it must have ended before
  // this function returns.
  writer.join();
  return out;
}

TEST(FrameReader, ReadsFramesWhateverTheSplit) {
  const Bytes frame = UploadFrame(300);
  // The head is 5 bytes long: 1, 2, 3 and 4 cut inside it, 5 cuts exactly behind it, 9 falls after
  // the header length and 100 inside the data.
  for (const std::vector<std::size_t>& cuts : std::vector<std::vector<std::size_t>>{
           {}, {1}, {3}, {1, 5}, {3, 5}, {2, 4, 9, 100}}) {
    const Received got = ReadWhileWriting(frame, cuts, kDefaultMaxFrameBytes);
    ASSERT_EQ(got.status, FrameReadStatus::kOk) << "cuts " << cuts.size();
    // The total counts the five head bytes, while rest starts after them.
    EXPECT_EQ(got.frame.totalLength, frame.size());
    EXPECT_EQ(got.frame.rest, Bytes(frame.begin() + 5, frame.end()));
  }
}

TEST(FrameReader, StrayBytesBeforeTheMarker) {
  const Bytes frame = UploadFrame(40);
  const Bytes stray{0x00, 0x07};
  Bytes wire = stray;
  wire.resize(stray.size() + frame.size());
  std::copy(frame.begin(), frame.end(), wire.begin() + static_cast<std::ptrdiff_t>(stray.size()));
  // The marker at position 2: two more bytes are read to complete the total.
  for (const std::vector<std::size_t>& cuts : std::vector<std::vector<std::size_t>>{{}, {5}, {5, 7}}) {
    // The first five bytes on the wire are the two stray ones, the marker and half of the total.
    // The cut at 5 makes the reader wait for the other half, and the cut at 7 lets that half
    // arrive alone. Parsing the result shows that rest begins at the header length and not two
    // bytes off.
    const Received got = ReadWhileWriting(wire, cuts, kDefaultMaxFrameBytes);
    ASSERT_EQ(got.status, FrameReadStatus::kOk);
    CFramePacket parsed;
    ASSERT_TRUE(parsed.Parse(got.frame.totalLength, got.frame.rest.data(), got.frame.rest.size()));
    EXPECT_EQ(parsed.userId, 3);
    EXPECT_EQ(parsed.ReceivedDataLength(), 40u);
  }
}

TEST(FrameReader, TotalsAreBounded) {
  constexpr std::uint32_t kMax = 4096;
  struct Case {
    const char* name;
    Bytes wire;
    FrameReadStatus expected;
  };
  // The frame one byte above the maximum is otherwise well formed, so the bound alone refuses it.
  // Totals below 13 cannot hold the fixed fields.
  const std::vector<Case> cases = {
      {"total 0", {0x01, 0, 0, 0, 0}, FrameReadStatus::kBadTotal},
      {"total 12", {0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, FrameReadStatus::kBadTotal},
      {"total 13", {0x01, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, FrameReadStatus::kOk},
      {"the maximum", FrameOfTotal(kMax), FrameReadStatus::kOk},
      {"the maximum plus 1", FrameOfTotal(kMax + 1), FrameReadStatus::kBadTotal},
      {"top bit total", {0x01, 0, 0, 0, 0x80}, FrameReadStatus::kBadTotal},
      {"no marker", {0x00, 0x02, 0x03, 0x04, 0x05}, FrameReadStatus::kNoMarker},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadWhileWriting(c.wire, {}, kMax).status, c.expected) << c.name;
  }
}

// Closing after the write ends the stream at a chosen point: 3 of the 5 head bytes, one byte short
// of the whole frame, or nothing. Each has its own status, so a peer that simply left can be told
// from a frame that broke off.
TEST(FrameReader, CutOffFramesAreReported) {
  const Bytes frame = UploadFrame(100);
  EXPECT_EQ(ReadWhileWriting(Bytes(frame.begin(), frame.begin() + 3), {}, kDefaultMaxFrameBytes, true).status,
            FrameReadStatus::kShortHead);
  EXPECT_EQ(ReadWhileWriting(Bytes(frame.begin(), frame.end() - 1), {}, kDefaultMaxFrameBytes, true).status,
            FrameReadStatus::kShortFrame);
  EXPECT_EQ(ReadWhileWriting(Bytes{}, {}, kDefaultMaxFrameBytes, true).status, FrameReadStatus::kNoHead);
}

// ReadFrame has to take exactly the announced total from the stream. One byte more and the
// following command would lose its beginning. Both parts go out in a single write, so they can be
// waiting together when the reader starts.
TEST(FrameReader, BytesAfterTheFrameBecomeTheNextLine) {
  Bytes wire = UploadFrame(10);
  const std::string next = "GetListItems\r\n";
  wire.insert(wire.end(), next.begin(), next.end());
  auto pair = testing::MakeStreamPair();
  ASSERT_TRUE(pair.a->writeAll(wire.data(), wire.size()));
  ReceivedFrame frame;
  ASSERT_EQ(ReadFrame(*pair.b, frame), FrameReadStatus::kOk);
  std::string line;
  ASSERT_EQ(ReceiveLine(*pair.b, line), ReceiveStatus::kLine);
  EXPECT_EQ(line, "GetListItems");
}

}  // namespace
}  // namespace korvel::common
