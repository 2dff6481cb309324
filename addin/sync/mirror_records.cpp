// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/mirror_records.h"

#include "platform/base/little_endian.h"
#include "platform/base/utf8.h"

namespace korvel::addin {
namespace {

using platform::base::LittleEndianReader;
using platform::base::LittleEndianWriter;

// Converts the mirror records to and from their fixed little-endian layouts, and entry ids between
// UTF-8 and UTF-16. Writer and reader have no field names or offsets, so the order of the calls is
// the layout: each Append function and its Decode partner must list the same fields with the same
// widths in the same order. A change to one side alone would shift every field after it in records
// already stored. The Append functions add to the end of out, so a list is built by calling them
// in turn.
void Append(Bytes& out, const LittleEndianWriter& record) {
  out.insert(out.end(), record.bytes().begin(), record.bytes().end());
}

}  // namespace

bool ItemInfoRecord::SetEntryId(std::string_view utf8) {
  // Filled apart from entryId, so that a refused id leaves the field alone. The zeroes supply the
  // NUL and clear what a longer id before it would have left, which matters as operator== compares
  // all 64 units.
  std::array<std::uint16_t, kEntryIdUnits> units{};
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // DecodeUtf8 moves pos forward; the loop has no other step.
    char32_t cp = platform::base::DecodeUtf8(utf8, pos);
    std::size_t need = cp >= 0x10000 ? 2 : 1;
    // 63 single units fit. With 62 in place a surrogate pair is refused, since 62 + 2 is more than
    // 63.
    if (count + need > kEntryIdUnits - 1) return false;  // one unit stays for the NUL
    if (need == 2) {
      // U+1F600 leaves 0xF600, which gives the pair 0xD83D, 0xDE00.
      cp -= 0x10000;
      units[count++] = static_cast<std::uint16_t>(0xD800 + (cp >> 10));
      units[count++] = static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      units[count++] = static_cast<std::uint16_t>(cp);
    }
  }
  entryId = units;
  return true;
}

std::string ItemInfoRecord::EntryIdText() const {
  std::string text;
  for (std::size_t i = 0; i < kEntryIdUnits && entryId[i] != 0; ++i) {
    char32_t unit = entryId[i];
    // The bound on i + 1 matters for a field without a NUL, where a high surrogate may be the last
    // unit.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < kEntryIdUnits && entryId[i + 1] >= 0xDC00 &&
        entryId[i + 1] < 0xE000) {
      // The reverse of SetEntryId: 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // low half is then skipped, or it would be taken for a lone surrogate.
      platform::base::AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (entryId[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      platform::base::AppendUtf8(text, platform::base::kReplacementChar);  // a lone surrogate
    } else {
      platform::base::AppendUtf8(text, unit);
    }
  }
  return text;
}

LocalShareRecord MakeLocalShareRecord(const FolderInfoRecord& info) {
  LocalShareRecord record;
  // The share list holds this id as signed, so 0xFFFFFFFF becomes -1.
  record.serverFolderId = static_cast<std::int32_t>(info.serverFolderId);
  record.parentFolderId = info.parentFolderId;
  record.ownerId = info.ownerId;
  record.reserved12 = 0;
  record.timeStamp = info.timeStamp;
  return record;
}

void AppendFolderInfo(Bytes& out, const FolderInfoRecord& r) {
  LittleEndianWriter w;
  w.I32(r.shareKind);        // 0
  w.U32(r.preselected);      // 4
  w.U32(r.localFlags);       // 8
  w.U32(r.serverFolderId);   // 12
  w.I32(r.parentFolderId);   // 16
  w.U32(r.reserved20);       // 20
  w.I32(r.ownerId);          // 24
  w.I32(r.accessLevel);      // 28
  w.F64(r.timeStamp);        // 32
  w.U32(r.impliedShare);     // 40
  w.U32(r.shareState);       // 44
  Append(out, w);
}

FolderInfoRecord DecodeFolderInfo(const std::uint8_t* p) {
  // p must have 48 readable bytes; LoadInfo checks the length before it calls.
  LittleEndianReader in(p, kFolderInfoSize);
  FolderInfoRecord r;
  r.shareKind = in.I32();
  r.preselected = in.U32();
  r.localFlags = in.U32();
  r.serverFolderId = in.U32();
  r.parentFolderId = in.I32();
  r.reserved20 = in.U32();
  r.ownerId = in.I32();
  r.accessLevel = in.I32();
  r.timeStamp = in.F64();
  r.impliedShare = in.U32();
  r.shareState = in.U32();
  return r;
}

void AppendItemInfo(Bytes& out, const ItemInfoRecord& r) {
  LittleEndianWriter w;
  w.I32(r.serverItemId);     // 0
  w.U32(r.serverFolderId);   // 4
  w.U32(r.localFlags);       // 8
  w.I32(r.ownerId);          // 12
  // All 64 units are written, 128 bytes, so the next field always starts at 144 however short the
  // id is.
  for (std::uint16_t unit : r.entryId) w.U16(unit);  // 16, 64 x u16
  w.F64(r.localModified);    // 144
  w.I32(r.operate);          // 152
  // Keeps the time stamp after it at 160; the word at 172 likewise fills the record to 176 bytes.
  w.U32(r.padding156);       // 156
  w.F64(r.serverTimeStamp);  // 160
  w.I32(r.handled);          // 168
  w.U32(r.padding172);       // 172
  Append(out, w);
}

ItemInfoRecord DecodeItemInfo(const std::uint8_t* p) {
  LittleEndianReader in(p, kItemInfoSize);
  ItemInfoRecord r;
  r.serverItemId = in.I32();
  r.serverFolderId = in.U32();
  r.localFlags = in.U32();
  r.ownerId = in.I32();
  // Units after the NUL are read as well, so that they are written back unchanged.
  for (std::uint16_t& unit : r.entryId) unit = in.U16();
  r.localModified = in.F64();
  r.operate = in.I32();
  r.padding156 = in.U32();
  r.serverTimeStamp = in.F64();
  r.handled = in.I32();
  r.padding172 = in.U32();
  return r;
}

void AppendLocalShareRecord(Bytes& out, const LocalShareRecord& r) {
  LittleEndianWriter w;
  w.I32(r.serverFolderId);   // 0
  w.I32(r.parentFolderId);   // 4
  w.I32(r.ownerId);          // 8
  w.I32(r.reserved12);       // 12
  // Four words of 4 bytes and one double make up the 24 bytes.
  w.F64(r.timeStamp);        // 16
  Append(out, w);
}

LocalShareRecord DecodeLocalShareRecord(const std::uint8_t* p) {
  LittleEndianReader in(p, kLocalShareRecordSize);
  LocalShareRecord r;
  r.serverFolderId = in.I32();
  r.parentFolderId = in.I32();
  r.ownerId = in.I32();
  r.reserved12 = in.I32();
  r.timeStamp = in.F64();
  return r;
}

}  // namespace korvel::addin
