// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/mirror_io.h"

#include <optional>
#include <string>

#include "addin/sync/sync_log.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

// Carries the mirror records between folder properties and vectors. The loaders go through
// ReadBytes, which tells an absent property from one of the wrong type, then check the length and
// decode. The savers encode the whole list, replace the property with it and save the folder, so a
// caller must pass every record it wants to keep.
struct PropertyBytes {
  bool present = false;
  std::uint32_t status = 0;  // kInvalidArgument when the value is not a byte array
  Bytes bytes;
};

PropertyBytes ReadBytes(const store::Folder& folder, std::uint32_t tag) {
  store::Value value = folder.Fields(store::DaslName(tag));
  PropertyBytes result;
  if (store::IsAbsent(value)) return result;
  result.present = true;
  // A value of another type leaves bytes empty, so the length checks of the callers refuse it too;
  // only LoadInfo passes the status on.
  if (auto* bytes = std::get_if<Bytes>(&value)) result.bytes = std::move(*bytes);
  else result.status = kInvalidArgument;
  return result;
}

void PutBytes(store::Folder& folder, std::uint32_t tag, Bytes bytes) {
  // No records are put as the empty value, not as an array of length zero, which ItemRecords would
  // refuse at the next load.
  if (bytes.empty()) folder.PutFields(store::DaslName(tag), std::monostate{});
  else folder.PutFields(store::DaslName(tag), std::move(bytes));
}

// Records of a value whose length must be a positive multiple of the record size.
std::optional<std::vector<ItemInfoRecord>> ItemRecords(const PropertyBytes& value) {
  // 352 bytes give 2 records; 360 bytes give none at all, as a partial record puts the whole value
  // in doubt.
  if (value.bytes.empty() || value.bytes.size() % kItemInfoSize != 0) return std::nullopt;
  std::vector<ItemInfoRecord> records;
  for (std::size_t at = 0; at < value.bytes.size(); at += kItemInfoSize)
    records.push_back(DecodeItemInfo(value.bytes.data() + at));
  return records;
}

}  // namespace

std::uint32_t LoadInfo(const store::Folder& folder, FolderInfoRecord& info, std::vector<ItemInfoRecord>& items) {
  // Both outputs are reset first, so the early return leaves nothing of an earlier folder in them.
  info = FolderInfoRecord{};
  items.clear();
  PropertyBytes folderInfo = ReadBytes(folder, kTagFolderInfo);
  if (!folderInfo.present) return kMapiNotFound;
  // A wrong length does not end the load: ItemInfo is still read, and the result is 0 when the
  // value is a byte array. The caller sees only a zeroed info.
  if (folderInfo.bytes.size() == kFolderInfoSize) info = DecodeFolderInfo(folderInfo.bytes.data());
  else SyncLogError("FolderInfo size is not match");

  PropertyBytes itemInfo = ReadBytes(folder, kTagItemInfo);
  if (itemInfo.present) {
    if (auto records = ItemRecords(itemInfo)) items = std::move(*records);
    else SyncLogError("ItemInfo size is not match");
  }
  // Trouble with ItemInfo is not part of the result; it shows only in the log and as an empty
  // list.
  return folderInfo.status;
}

void LoadItemInfo(const store::Folder& folder, std::vector<ItemInfoRecord>& items) {
  items.clear();
  // Read whether or not the folder has a FolderInfo, unlike in LoadInfo.
  PropertyBytes itemInfo = ReadBytes(folder, kTagItemInfo);
  if (!itemInfo.present) return;
  if (auto records = ItemRecords(itemInfo)) items = std::move(*records);
}

void SaveFolderInfo(store::Folder& folder, const FolderInfoRecord* record) {
  Bytes bytes;
  // Without a record bytes stays empty, and PutBytes then puts the empty value.
  if (record) AppendFolderInfo(bytes, *record);
  PutBytes(folder, kTagFolderInfo, std::move(bytes));
  folder.Save();
}

void SaveItemInfo(store::Folder* folder, const std::vector<ItemInfoRecord>& items) {
  SyncLogInfo("SaveItemInfo Enter");
  SyncLogInfo("Itmeinfo size: " + std::to_string(items.size()));
  if (!folder) {
    SyncLogError("CFolder::SaveItemInfo invalid parameter");
    return;
  }
  Bytes bytes;
  bytes.reserve(items.size() * kItemInfoSize);
  for (const auto& record : items) AppendItemInfo(bytes, record);
  PutBytes(*folder, kTagItemInfo, std::move(bytes));
  folder->Save();
  SyncLogInfo("SaveItemInfo Return");
}

void LoadLocalShareList(const store::Folder& root, std::vector<LocalShareRecord>& shares) {
  shares.clear();
  PropertyBytes list = ReadBytes(root, kTagLocalShareList);
  // With 60 bytes the records at 0 and 24 are read and the last 12 bytes are left. An absent list
  // has no bytes, so the loop does not run.
  for (std::size_t at = 0; at + kLocalShareRecordSize <= list.bytes.size(); at += kLocalShareRecordSize)
    shares.push_back(DecodeLocalShareRecord(list.bytes.data() + at));
}

void SaveLocalShareList(store::Folder& root, const std::vector<LocalShareRecord>& shares) {
  SyncLogInfo("CFolderTree::SaveLocalShareList");
  Bytes bytes;
  for (const auto& record : shares) AppendLocalShareRecord(bytes, record);
  PutBytes(root, kTagLocalShareList, std::move(bytes));
  root.Save();
}

}  // namespace korvel::addin
