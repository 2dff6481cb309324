// SPDX-License-Identifier: Apache-2.0
#pragma once
// The add-in's synchronisation state on the store's folders: FolderInfo (one 48-byte record
// per folder), ItemInfo (176 bytes per mirrored item) and LocalShareList (24 bytes per own
// share, on the root folder). Each is the raw little-endian bytes of its records, with no
// header or count; the count follows from the length. The layouts are assembled field by
// field, never by copying a C++ structure.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store/value.h"

namespace korvel::addin {

using Bytes = platform::store::Bytes;

inline constexpr std::uint32_t kTagFolderInfo = 0x79030102;
inline constexpr std::uint32_t kTagItemInfo = 0x79040102;
inline constexpr std::uint32_t kTagLocalShareList = 0x79060102;

inline constexpr std::size_t kFolderInfoSize = 48;
inline constexpr std::size_t kItemInfoSize = 176;
inline constexpr std::size_t kLocalShareRecordSize = 24;
inline constexpr std::size_t kEntryIdUnits = 64;  // UTF-16 code units, NUL included

// The add-in's own bits in the word at offset 8 of a record, which older records leave 0.
// The folder's local name differs from the server's because another folder took that name.
inline constexpr std::uint32_t kFolderFlagNameKeptApart = 0x1;
// The item was sent with NewItem and the answer may not have been seen: the next run looks for
// its own upload in the server's list before it sends the item again.
inline constexpr std::uint32_t kItemFlagUploadPending = 0x1;

// Reserved words are kept as read, so that a record written back is the same bytes.
struct FolderInfoRecord {
  std::int32_t shareKind = 0;        // 0 not shared, 1 own share, 2 another's share mirrored
  std::uint32_t preselected = 0;
  std::uint32_t localFlags = 0;      // kFolderFlag... (0 in records of older add-ins)
  std::uint32_t serverFolderId = 0;  // 0xFFFFFFFF for the local roots
  std::int32_t parentFolderId = 0;
  std::uint32_t reserved20 = 0;
  std::int32_t ownerId = 0;
  std::int32_t accessLevel = 0;
  double timeStamp = 0;              // OLE date
  std::uint32_t impliedShare = 0;
  std::uint32_t shareState = 0;      // 0 ordinary, 2 public root, 3 owner container
  bool operator==(const FolderInfoRecord&) const = default;
};

struct ItemInfoRecord {
  std::int32_t serverItemId = 0;
  std::uint32_t serverFolderId = 0;
  std::uint32_t localFlags = 0;      // kItemFlag... (0 in records of older add-ins)
  std::int32_t ownerId = 0;
  std::array<std::uint16_t, kEntryIdUnits> entryId{};  // UTF-16, NUL-terminated
  double localModified = 0;          // OLE date
  std::int32_t operate = 0;          // 0 unchanged, 1 new, 2 changed, 3 deleted, 4 not listed
  std::uint32_t padding156 = 0;
  double serverTimeStamp = 0;        // OLE date
  std::int32_t handled = 0;
  std::uint32_t padding172 = 0;

  // Puts the entry id as UTF-16 with its NUL and zeroes the rest of the field. An id of more
  // than 63 code units cannot be recorded: false, and the field is left as it was.
  bool SetEntryId(std::string_view utf8);
  // The entry id up to its NUL (all 64 units when there is none), as UTF-8.
  std::string EntryIdText() const;
  bool operator==(const ItemInfoRecord&) const = default;
};

struct LocalShareRecord {
  std::int32_t serverFolderId = 0;
  std::int32_t parentFolderId = 0;
  std::int32_t ownerId = 0;
  std::int32_t reserved12 = 0;
  double timeStamp = 0;              // OLE date
  bool operator==(const LocalShareRecord&) const = default;
};

// The LocalShareList record of an own share: its FolderInfo's IDs and time stamp.
LocalShareRecord MakeLocalShareRecord(const FolderInfoRecord& info);

void AppendFolderInfo(Bytes& out, const FolderInfoRecord& record);
void AppendItemInfo(Bytes& out, const ItemInfoRecord& record);
void AppendLocalShareRecord(Bytes& out, const LocalShareRecord& record);
// Each reads one record from exactly its size in bytes.
FolderInfoRecord DecodeFolderInfo(const std::uint8_t* bytes);
ItemInfoRecord DecodeItemInfo(const std::uint8_t* bytes);
LocalShareRecord DecodeLocalShareRecord(const std::uint8_t* bytes);

}  // namespace korvel::addin
