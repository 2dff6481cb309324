#include "addin/sync/mirror_records.h"

#include <bit>

#include "platform/base/utf8.h"

namespace korvel::addin {
namespace {

void Put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutI32(Bytes& out, std::int32_t v) { Put32(out, static_cast<std::uint32_t>(v)); }
void PutF64(Bytes& out, double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t GetI32(const std::uint8_t* p) { return static_cast<std::int32_t>(Get32(p)); }
double GetF64(const std::uint8_t* p) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

}  // namespace

bool ItemInfoRecord::SetEntryId(std::string_view utf8) {
  std::array<std::uint16_t, kEntryIdUnits> units{};
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = platform::base::DecodeUtf8(utf8, pos);
    std::size_t need = cp >= 0x10000 ? 2 : 1;
    if (count + need > kEntryIdUnits - 1) return false;  // one unit stays for the NUL
    if (need == 2) {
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
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < kEntryIdUnits && entryId[i + 1] >= 0xDC00 &&
        entryId[i + 1] < 0xE000) {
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
  record.serverFolderId = static_cast<std::int32_t>(info.serverFolderId);
  record.parentFolderId = info.parentFolderId;
  record.ownerId = info.ownerId;
  record.reserved12 = 0;
  record.timeStamp = info.timeStamp;
  return record;
}

void AppendFolderInfo(Bytes& out, const FolderInfoRecord& r) {
  PutI32(out, r.shareKind);        // 0
  Put32(out, r.preselected);       // 4
  Put32(out, r.reserved8);         // 8
  Put32(out, r.serverFolderId);    // 12
  PutI32(out, r.parentFolderId);   // 16
  Put32(out, r.reserved20);        // 20
  PutI32(out, r.ownerId);          // 24
  PutI32(out, r.accessLevel);      // 28
  PutF64(out, r.timeStamp);        // 32
  Put32(out, r.impliedShare);      // 40
  Put32(out, r.shareState);        // 44
}

FolderInfoRecord DecodeFolderInfo(const std::uint8_t* p) {
  FolderInfoRecord r;
  r.shareKind = GetI32(p + 0);
  r.preselected = Get32(p + 4);
  r.reserved8 = Get32(p + 8);
  r.serverFolderId = Get32(p + 12);
  r.parentFolderId = GetI32(p + 16);
  r.reserved20 = Get32(p + 20);
  r.ownerId = GetI32(p + 24);
  r.accessLevel = GetI32(p + 28);
  r.timeStamp = GetF64(p + 32);
  r.impliedShare = Get32(p + 40);
  r.shareState = Get32(p + 44);
  return r;
}

void AppendItemInfo(Bytes& out, const ItemInfoRecord& r) {
  PutI32(out, r.serverItemId);     // 0
  Put32(out, r.serverFolderId);    // 4
  Put32(out, r.reserved8);         // 8
  PutI32(out, r.ownerId);          // 12
  for (std::uint16_t unit : r.entryId) {  // 16, 64 x u16
    out.push_back(static_cast<std::uint8_t>(unit));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  PutF64(out, r.localModified);    // 144
  PutI32(out, r.operate);          // 152
  Put32(out, r.padding156);        // 156
  PutF64(out, r.serverTimeStamp);  // 160
  PutI32(out, r.handled);          // 168
  Put32(out, r.padding172);        // 172
}

ItemInfoRecord DecodeItemInfo(const std::uint8_t* p) {
  ItemInfoRecord r;
  r.serverItemId = GetI32(p + 0);
  r.serverFolderId = Get32(p + 4);
  r.reserved8 = Get32(p + 8);
  r.ownerId = GetI32(p + 12);
  for (std::size_t i = 0; i < kEntryIdUnits; ++i)
    r.entryId[i] = static_cast<std::uint16_t>(p[16 + 2 * i] | p[17 + 2 * i] << 8);
  r.localModified = GetF64(p + 144);
  r.operate = GetI32(p + 152);
  r.padding156 = Get32(p + 156);
  r.serverTimeStamp = GetF64(p + 160);
  r.handled = GetI32(p + 168);
  r.padding172 = Get32(p + 172);
  return r;
}

void AppendLocalShareRecord(Bytes& out, const LocalShareRecord& r) {
  PutI32(out, r.serverFolderId);   // 0
  PutI32(out, r.parentFolderId);   // 4
  PutI32(out, r.ownerId);          // 8
  PutI32(out, r.reserved12);       // 12
  PutF64(out, r.timeStamp);        // 16
}

LocalShareRecord DecodeLocalShareRecord(const std::uint8_t* p) {
  LocalShareRecord r;
  r.serverFolderId = GetI32(p + 0);
  r.parentFolderId = GetI32(p + 4);
  r.ownerId = GetI32(p + 8);
  r.reserved12 = GetI32(p + 12);
  r.timeStamp = GetF64(p + 16);
  return r;
}

}  // namespace korvel::addin
