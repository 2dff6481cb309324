// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/mirror_records.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace korvel::addin {
namespace {

// Pins the byte layout of the three stored record types and the rules for entry ID text. The
// layout tests encode known fields and read them at literal offsets through two small readers that
// share no code with the encoder. That matters because a field moved in both encoder and decoder
// would still survive a round trip. The round-trip test then covers the remaining bytes with
// random input, and the last test covers the length limit and the clearing of entry IDs.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
  // The lower three bytes fit into an int after their shifts. The top byte is cast first, since a
  // value such as 0xFF shifted by 24 does not fit into a signed int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// Collects the eight bytes from the lowest up and then reinterprets the bits, so the result does
// not depend on the byte order of the machine.
double F64At(const Bytes& b, std::size_t at) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(MirrorRecords, FolderInfoFieldsSitAtTheirOffsets) {
  FolderInfoRecord r;
  r.shareKind = 2;
  r.preselected = 1;
  r.localFlags = 0xA1A2A3A4;
  r.serverFolderId = 0xFFFFFFFF;
  r.parentFolderId = -1;
  r.reserved20 = 0xB1B2B3B4;
  r.ownerId = 77;
  r.accessLevel = 15;
  r.timeStamp = 46010.5;
  r.impliedShare = 1;
  r.shareState = 3;
  Bytes b;
  AppendFolderInfo(b, r);
  ASSERT_EQ(b.size(), kFolderInfoSize);
  // Ten words of 4 bytes and the double at 32 to 39 make up the 48 bytes. The unsigned 0xFFFFFFFF
  // at 12 and the signed -1 at 16 must give the same four bytes.
  const std::pair<std::size_t, std::uint32_t> words[] = {{0, 2},  {4, 1},           {8, 0xA1A2A3A4},
                                                          {12, 0xFFFFFFFF}, {16, 0xFFFFFFFF}, {20, 0xB1B2B3B4},
                                                          {24, 77}, {28, 15}, {40, 1}, {44, 3}};
  for (const auto& [offset, value] : words) EXPECT_EQ(U32At(b, offset), value) << "offset " << offset;
  EXPECT_EQ(F64At(b, 32), 46010.5);
  EXPECT_EQ(b[0], 2);  // little-endian: low byte first
  EXPECT_EQ(DecodeFolderInfo(b.data()), r);
}

TEST(MirrorRecords, ItemInfoFieldsSitAtTheirOffsets) {
  ItemInfoRecord r;
  r.serverItemId = 1234;
  r.serverFolderId = 56;
  r.ownerId = -7;
  // The text is stored in 16-bit units, so A is at 16, B at 18 and the terminator at 20. The field
  // has 64 units, or 128 bytes, which puts the next field at 144.
  ASSERT_TRUE(r.SetEntryId("AB"));
  r.localModified = 46000.25;
  r.operate = 2;
  r.serverTimeStamp = 45999.125;
  r.handled = 1;
  Bytes b;
  AppendItemInfo(b, r);
  ASSERT_EQ(b.size(), kItemInfoSize);
  EXPECT_EQ(U32At(b, 0), 1234u);
  EXPECT_EQ(U32At(b, 4), 56u);
  EXPECT_EQ(U32At(b, 8), 0u);
  EXPECT_EQ(U32At(b, 12), static_cast<std::uint32_t>(-7));
  EXPECT_EQ(b[16], 'A');
  EXPECT_EQ(b[17], 0);
  EXPECT_EQ(b[18], 'B');
  EXPECT_EQ(b[20], 0);  // the NUL
  EXPECT_EQ(F64At(b, 144), 46000.25);
  EXPECT_EQ(U32At(b, 152), 2u);
  // This word is not set by the test and must be written as zero. It keeps the following double at
  // 160, a multiple of 8.
  EXPECT_EQ(U32At(b, 156), 0u);
  EXPECT_EQ(F64At(b, 160), 45999.125);
  EXPECT_EQ(U32At(b, 168), 1u);
  EXPECT_EQ(U32At(b, 172), 0u);
  EXPECT_EQ(DecodeItemInfo(b.data()), r);
}

TEST(MirrorRecords, LocalShareRecordFieldsSitAtTheirOffsets) {
  FolderInfoRecord info;
  info.serverFolderId = 41;
  info.parentFolderId = -1;
  info.ownerId = 3;
  info.timeStamp = 45000.75;
  info.localFlags = 9;  // not carried
  LocalShareRecord r = MakeLocalShareRecord(info);
  Bytes b;
  AppendLocalShareRecord(b, r);
  ASSERT_EQ(b.size(), kLocalShareRecordSize);
  EXPECT_EQ(U32At(b, 0), 41u);
  EXPECT_EQ(U32At(b, 4), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(b, 8), 3u);
  // The word at 12 must be zero, not the 9 from the local flags, and it places the time stamp at
  // 16.
  EXPECT_EQ(U32At(b, 12), 0u);
  EXPECT_EQ(F64At(b, 16), 45000.75);
}

// Any bytes, reserved and padding words included, come back unchanged.
TEST(MirrorRecords, DecodedRecordsEncodeToTheSameBytes) {
  // The added 100 and 200 keep the seeds of the three buffers apart. Results are compared as bytes
  // because random doubles may be NaN.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    Bytes folder = RandomBytes(kFolderInfoSize, seed), item = RandomBytes(kItemInfoSize, seed + 100),
          share = RandomBytes(kLocalShareRecordSize, seed + 200);
    Bytes out;
    AppendFolderInfo(out, DecodeFolderInfo(folder.data()));
    EXPECT_EQ(out, folder);
    // The append functions add to the end of the buffer, so it must be emptied before the next
    // record type.
    out.clear();
    AppendItemInfo(out, DecodeItemInfo(item.data()));
    EXPECT_EQ(out, item);
    out.clear();
    AppendLocalShareRecord(out, DecodeLocalShareRecord(share.data()));
    EXPECT_EQ(out, share);
  }
}

TEST(MirrorRecords, EntryIdsUpToSixtyThreeUnits) {
  ItemInfoRecord r;
  // 63 units and the terminating zero fill the 64 units of the field exactly; a text of 64 would
  // leave no room for the terminator.
  const std::string longest(63, 'F');
  ASSERT_TRUE(r.SetEntryId(longest));
  EXPECT_EQ(r.EntryIdText(), longest);
  EXPECT_EQ(r.entryId[63], 0);
  EXPECT_FALSE(r.SetEntryId(std::string(64, 'E')));
  EXPECT_EQ(r.EntryIdText(), longest);  // unchanged
  // A character outside the basic plane takes two units.
  const std::string wide = std::string(61, 'A') + "\xF0\x9F\x98\x80";
  // 61 letters and one pair make 63 units, which fits although the text has 65 bytes in UTF-8.
  // With 62 letters it is 64 units and is refused, so the limit counts units and not bytes.
  ASSERT_TRUE(r.SetEntryId(wide));
  EXPECT_EQ(r.EntryIdText(), wide);
  EXPECT_FALSE(r.SetEntryId(std::string(62, 'A') + "\xF0\x9F\x98\x80"));
  // A shorter id clears what a longer one left behind.
  ASSERT_TRUE(r.SetEntryId("ab"));
  EXPECT_EQ(r.EntryIdText(), "ab");
  // Unit 5 lies well past the terminator and held a letter before. It must be zero because the
  // whole field is written into the stored record.
  EXPECT_EQ(r.entryId[5], 0);
  ASSERT_TRUE(r.SetEntryId(""));
  EXPECT_EQ(r.EntryIdText(), "");
}

}  // namespace
}  // namespace korvel::addin
