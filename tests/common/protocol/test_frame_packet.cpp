// SPDX-License-Identifier: Apache-2.0
#include "common/protocol/frame_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/little_endian.h"

namespace korvel::common {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies just the characters, with no length and no terminator. Frames built by hand need an Le()
// length in front of it.
Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The bytes after the 5-byte head.
Bytes Rest(const Bytes& frame) { return Bytes(frame.begin() + 5, frame.end()); }

// Gives a length as the frame carries it, low byte first: Le(142) is 8E 00 00 00.
Bytes Le(std::uint32_t value) {
  Bytes out(4);
  platform::base::WriteUInt32(out.data(), value);
  return out;
}

// Joins the parts in the order given, and an empty part adds nothing. Frames put together this way
// check the byte layout without relying on Serialize for the expected value.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The 13 bytes are the marker (1), the total (4), the header length (4) and the data length (4).
// The total counts the marker and itself, which is why its low byte is 0x0D here.
TEST(FramePacket, EmptyFrameIsThirteenBytes) {
  CFramePacket frame;
  EXPECT_EQ(frame.TotalLength(), 13u);
  EXPECT_EQ(frame.Serialize(), (Bytes{0x01, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FramePacket, DownloadFrameOfItemSeven) {
  CFramePacket frame;
  frame.itemId = 7;
  frame.userId = 3;
  frame.folderId = 12;
  frame.timeStamp = "20240131235959123";
  frame.dataSize = 4096;
  const std::string header = frame.FormatDownloadHeader();
  EXPECT_EQ(header, "7\x01" "3\x01" "12\x01" "20240131235959123\x01" "4096");
  // 1 + 1 + 2 + 17 + 4 characters in five fields plus four separators make 29.
  EXPECT_EQ(header.size(), 29u);
  frame.SetHeaderText(header);
  ASSERT_TRUE(frame.TextToBytes());
  Bytes data(100);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(frame.SetData(data.data(), data.size()));
  // 13 fixed bytes + 29 of header + 100 of data = 142.
  EXPECT_EQ(frame.TotalLength(), 142u);
  const Bytes bytes = frame.Serialize();
  EXPECT_EQ(bytes, Concat({{0x01}, Le(142), Le(29), ToBytes(header), Le(100), data}));

  // The add-in's reading of it.
  CFramePacket received;
  // Parse gets the total from the head and the bytes after the five-byte head, so 142 goes with
  // 137. The kind must be given here, since without it the header is read as an upload header with
  // other fields.
  ASSERT_TRUE(received.Parse(142, Rest(bytes).data(), 137, FrameHeaderKind::kDownload));
  EXPECT_EQ(received.itemId, 7);
  EXPECT_EQ(received.userId, 3);
  EXPECT_EQ(received.folderId, 12);
  EXPECT_EQ(received.timeStamp, "20240131235959123");
  // This number comes from the header text and is independent of the 100 data bytes that this
  // frame carries.
  EXPECT_EQ(received.dataSize, 4096);
  EXPECT_EQ(received.ReceivedData(), data);
}

// Setting a header or data a second time must take the old length out of the total. The header
// shrinks from 5 bytes to 1 and the data grows from 2 to 3, so the total is 13 + 1 + 3 = 17;
// adding up each call would give 24.
TEST(FramePacket, ReplacingHeaderOrDataKeepsTheTotalRight) {
  CFramePacket frame;
  frame.SetHeaderText("12345");
  frame.TextToBytes();
  frame.SetHeaderText("1");
  frame.TextToBytes();
  const Bytes two{1, 2};
  frame.SetData(two.data(), two.size());
  const Bytes three{1, 2, 3};
  frame.SetData(three.data(), three.size());
  EXPECT_EQ(frame.TotalLength(), 13u + 1 + 3);
  EXPECT_EQ(frame.Serialize().size(), frame.TotalLength());
  EXPECT_FALSE(frame.SetData(nullptr, 0));
  frame.Reset();
  EXPECT_EQ(frame.TotalLength(), 13u);
  // The ids go back to -1 and not to 0, so a header that was not read can be told from one whose
  // fields read as 0.
  EXPECT_EQ(frame.itemId, -1);
  EXPECT_EQ(frame.userId, -1);
  EXPECT_EQ(frame.dataSize, 0);
}

TEST(FramePacket, UploadHeaderFields) {
  struct Case {
    const char* name;
    std::string header;
    std::int32_t user, folder, size;
  };
  // Fields that are missing or not numeric do not make Parse fail: the frame is accepted and the
  // value is 0. Code that uses the ids has to expect 0 for unreadable text.
  const std::vector<Case> cases = {
      {"three fields", "3\x01" "12\x01" "5000", 3, 12, 5000},
      {"two fields leave DataSize 0", "3\x01" "12", 3, 12, 0},
      {"negative folder", "3\x01-1\x01" "7", 3, -1, 7},
      {"garbage reads as 0", "x\x01y\x01z", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Bytes data{9, 8, 7};
    // This is a frame without its head: header length, header, data length, data. The total passed
    // to Parse is therefore the size of this plus 5.
    const Bytes rest = Concat({Le(static_cast<std::uint32_t>(c.header.size())), ToBytes(c.header), Le(3), data});
    CFramePacket frame;
    ASSERT_TRUE(frame.Parse(static_cast<std::uint32_t>(rest.size() + 5), rest.data(), rest.size())) << c.name;
    EXPECT_EQ(frame.userId, c.user) << c.name;
    EXPECT_EQ(frame.folderId, c.folder) << c.name;
    EXPECT_EQ(frame.dataSize, c.size) << c.name;
    EXPECT_EQ(frame.ReceivedData(), data) << c.name;
  }
}

// 0x80000005 is negative as a signed 32-bit number and counts as a header of length 0. The data
// length is then read directly after it, so the two bytes AA BB come out as data and the ids stay
// at -1.
TEST(FramePacket, HeaderLengthWithTopBitSetMeansNoHeader) {
  const Bytes rest = Concat({Le(0x80000005u), Le(2), {0xAA, 0xBB}});
  CFramePacket frame;
  ASSERT_TRUE(frame.Parse(static_cast<std::uint32_t>(rest.size() + 5), rest.data(), rest.size()));
  EXPECT_EQ(frame.HeaderLength(), 0);
  EXPECT_EQ(frame.HeaderText(), "");
  EXPECT_EQ(frame.userId, -1);
  EXPECT_EQ(frame.ReceivedData(), (Bytes{0xAA, 0xBB}));
}

// The download header is taken whole or not at all. The frame is accepted, yet item 7 and user 3,
// which are present in the text, are not stored because the fifth field is missing.
TEST(FramePacket, DownloadHeaderNeedsFiveFields) {
  const std::string header = "7\x01" "3\x01" "12\x01" "20240131235959123";  // four fields
  const Bytes rest = Concat({Le(static_cast<std::uint32_t>(header.size())), ToBytes(header), Le(0)});
  CFramePacket frame;
  ASSERT_TRUE(frame.Parse(static_cast<std::uint32_t>(rest.size() + 5), rest.data(), rest.size(), FrameHeaderKind::kDownload));
  EXPECT_EQ(frame.itemId, -1);
  EXPECT_EQ(frame.userId, -1);
  EXPECT_EQ(frame.timeStamp, "");
}

TEST(FramePacket, BytesThatAreNotAFrameAreRefused) {
  struct Case {
    const char* name;
    Bytes rest;
  };
  // The two length fields need 8 bytes and the first case has 4. The second claims 50 header bytes
  // with 7 left, the third 10 data bytes with 3 left.
  const std::vector<Case> cases = {
      {"too short for the two length fields", {0, 0, 0, 0}},
      {"header reaches past the end", Concat({Le(50), ToBytes("1\x01" "2"), Le(0)})},
      {"data reaches past the end", Concat({Le(0), Le(10), {1, 2, 3}})},
  };
  for (const Case& c : cases) {
    CFramePacket frame;
    const auto total = static_cast<std::uint32_t>(c.rest.size() + 5);
    EXPECT_FALSE(frame.Parse(total, c.rest.data(), c.rest.size())) << c.name;
  }
  // Parts that stay within the frame are read; bytes after the data are no part of it.
  for (const Bytes& rest : {Concat({Le(0), Le(1), {1, 2, 3}}), Concat({Le(0), Le(0xFFFFFFFFu), {1}})}) {
    // The first frame declares 1 data byte and has 3, the second has a data length with the top
    // bit set and 1 byte present. Both parse, and at most one byte may come out.
    CFramePacket frame;
    ASSERT_TRUE(frame.Parse(static_cast<std::uint32_t>(rest.size() + 5), rest.data(), rest.size()));
    EXPECT_LE(frame.ReceivedData().size(), 1u);
  }
  // A total that does not match the bytes given.
  const Bytes rest = Concat({Le(0), Le(0)});
  // The 8 bytes given fit a total of 13 only. The same packet object can be parsed again after a
  // refusal.
  CFramePacket frame;
  EXPECT_FALSE(frame.Parse(14, rest.data(), rest.size()));
  EXPECT_TRUE(frame.Parse(13, rest.data(), rest.size()));
}

TEST(FramePacket, HeadDecoding) {
  struct Case {
    const char* name;
    Bytes head;
    Bytes extra;
    int marker;
    std::uint32_t total;
  };
  // The marker position is also the number of bytes still missing from the total. With the marker
  // at 2, the head holds only 8E 00 of the total, and the two extra bytes 00 00 complete it to
  // 142. In the little-endian case the last byte is 0x01 as well, and the first one counts as the
  // marker.
  const std::vector<Case> cases = {
      {"marker first", {0x01, 0x8E, 0x00, 0x00, 0x00}, {}, 0, 142},
      {"two stray bytes", {0x00, 0x00, 0x01, 0x8E, 0x00}, {0x00, 0x00}, 2, 142},
      {"little-endian", {0x01, 0x04, 0x03, 0x02, 0x01}, {}, 0, 0x01020304},
      {"marker last", {0x00, 0x00, 0x00, 0x00, 0x01}, {0x0D, 0x00, 0x00, 0x00}, 4, 13},
      {"no marker", {0x00, 0x02, 0x03, 0x04, 0x05}, {}, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindFrameMarker(c.head.data()), c.marker) << c.name;
    // Without a marker the position is -1, and there is no place from which a total could be put
    // together.
    if (c.marker >= 0) {
      EXPECT_EQ(AssembleFrameTotal(c.head.data(), c.marker, c.extra.data()), c.total) << c.name;
    }
  }
}

// Both ends of the range are included: 13, the size of an empty frame, and the maximum. The
// optional second argument replaces the default maximum.
TEST(FramePacket, AcceptableTotals) {
  EXPECT_FALSE(IsAcceptableFrameTotal(0));
  EXPECT_FALSE(IsAcceptableFrameTotal(12));
  EXPECT_TRUE(IsAcceptableFrameTotal(13));
  EXPECT_TRUE(IsAcceptableFrameTotal(kDefaultMaxFrameBytes));
  EXPECT_FALSE(IsAcceptableFrameTotal(kDefaultMaxFrameBytes + 1));
  EXPECT_FALSE(IsAcceptableFrameTotal(0xFFFFFFFFu));
  EXPECT_TRUE(IsAcceptableFrameTotal(100, 100));
  EXPECT_FALSE(IsAcceptableFrameTotal(101, 100));
}

}  // namespace
}  // namespace korvel::common
