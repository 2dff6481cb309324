// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading and writing the mirror records through a folder's Fields, by the DASL names of
// their tags. These are the bodies of CFolder::LoadInfo, CFolder::LoadItemInfo,
// CFolder::SaveFolderInfo, CFolder::SaveItemInfo and CFolderTree's LoadLocalShareList and
// SaveLocalShareList. Put and save failures of the store raise StoreError to the caller.
#include <cstdint>
#include <vector>

#include "addin/sync/mirror_records.h"
#include "platform/store/store.h"

namespace korvel::addin {

inline constexpr std::uint32_t kMapiNotFound = 0x8004010F;
inline constexpr std::uint32_t kInvalidArgument = 0x80070057;

// FolderInfo into info and the ItemInfo records into items (both replaced). Returns 0;
// kMapiNotFound when the folder has no FolderInfo (info zeroed, ItemInfo not read);
// kInvalidArgument when FolderInfo is not a byte array. A FolderInfo of a length other than 48
// leaves info zeroed, and ItemInfo of a length that is not a positive multiple of 176 gives
// no records; both are logged as errors.
std::uint32_t LoadInfo(const platform::store::Folder& folder, FolderInfoRecord& info,
                       std::vector<ItemInfoRecord>& items);

// The ItemInfo records (replaced); a wrong length gives none, silently.
void LoadItemInfo(const platform::store::Folder& folder, std::vector<ItemInfoRecord>& items);

// Puts the 48 bytes, or the empty value when record is null, then saves the folder.
void SaveFolderInfo(platform::store::Folder& folder, const FolderInfoRecord* record);

// Puts the records in list order (the empty value for none), then saves the folder. Without
// a folder it logs an error and writes nothing.
void SaveItemInfo(platform::store::Folder* folder, const std::vector<ItemInfoRecord>& items);

// Whole 24-byte records from the start (replaced); bytes after the last whole record are
// ignored.
void LoadLocalShareList(const platform::store::Folder& root, std::vector<LocalShareRecord>& shares);

// Puts the records (the empty value for none) on the root folder and saves it.
void SaveLocalShareList(platform::store::Folder& root, const std::vector<LocalShareRecord>& shares);

}  // namespace korvel::addin
