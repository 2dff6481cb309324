// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/base/little_endian.h"

namespace korvel::platform::base {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pins the byte order, lowest byte first, of the in-place helpers and the writer, then has a
// reader return the same values from the same bytes in the same order. The reader carries a failed
// state: a read that does not fit leaves the position alone, and later reads give zero or null
// even where enough bytes remain.
TEST(LittleEndian, FourBytesInPlace) {
  const Bytes bytes{0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(ReadUInt32(bytes.data()), 0x12345678u);
  Bytes out(4);
  WriteUInt32(out.data(), 0xFFFFFFFEu);
  EXPECT_EQ(out, (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(LittleEndian, WriterBytesAndReaderReadsThemBack) {
  LittleEndianWriter out;
  out.U8(0xAB);
  out.U16(0x1234);
  out.U32(0xDEADBEEF);
  out.I32(-2);
  out.I64(std::numeric_limits<std::int64_t>::min());
  out.F64(1.0);
  out.Raw("xy");
  // A null pointer with length zero must add nothing: the expected bytes end at y.
  out.Raw(nullptr, 0);
  const Bytes expected{0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0xFE, 0xFF, 0xFF, 0xFF,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,  // int64 minimum
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // 1.0
                       'x',  'y'};
  ASSERT_EQ(out.bytes(), expected);

  LittleEndianReader in(expected.data(), expected.size());
  EXPECT_EQ(in.U8(), 0xAB);
  EXPECT_EQ(in.U16(), 0x1234);
  EXPECT_EQ(in.U32(), 0xDEADBEEFu);
  EXPECT_EQ(in.I32(), -2);
  EXPECT_EQ(in.I64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(in.F64(), 1.0);
  const std::uint8_t* raw = in.Raw(2);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw[0], 'x');
  // 1 + 2 + 4 + 4 + 8 + 8 + 2 = 29 bytes are consumed, which is the whole array.
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_TRUE(in.ok());
  EXPECT_EQ(Bytes(out.take()), expected);
}

TEST(LittleEndian, ReaderNeverReadsPastTheEndAndStaysFailed) {
  const Bytes three{1, 2, 3};
  LittleEndianReader in(three.data(), three.size());
  EXPECT_TRUE(in.Has(3));
  EXPECT_FALSE(in.Has(4));
  EXPECT_EQ(in.U32(), 0u);  // does not fit: nothing read
  EXPECT_FALSE(in.ok());
  EXPECT_EQ(in.position(), 0u);
  EXPECT_EQ(in.U8(), 0u);  // would fit, but the reader has failed
  EXPECT_EQ(in.Raw(1), nullptr);
  // No bytes are asked for, so false can come from the failed state alone, not from the length.
  EXPECT_FALSE(in.Has(0));

  LittleEndianReader huge(three.data(), three.size());
  // Added to the data pointer, this length would wrap round to just before it, so the bounds check
  // has to compare counts.
  EXPECT_EQ(huge.Raw(std::numeric_limits<std::size_t>::max()), nullptr);
  EXPECT_EQ(huge.position(), 0u);

  LittleEndianReader empty(nullptr, 0);
  // The read must fail before it touches the null pointer.
  EXPECT_EQ(empty.F64(), 0.0);
  EXPECT_FALSE(empty.ok());
}

}  // namespace
}  // namespace korvel::platform::base
