// SPDX-License-Identifier: Apache-2.0
#pragma once
// CFolder: the add-in's view of one folder of the personal store: its FolderInfo record (how it
// is bound to a server folder), the ItemInfo records of the items it mirrors, and its entry
// id, name and item type. Every store call reopens the folder by its entry id, so a CFolder
// stays usable when the folder was renamed or moved by another handle.
//
// Threads: a CFolder belongs to the thread of the folder tree that made it (the sync worker
// during a run).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "addin/server_records.h"
#include "addin/sync/mirror_records.h"
#include "addin/sync/run_lists.h"
#include "addin/addin_settings.h"
#include "addin/sync/sync_settings.h"
#include "platform/store/store.h"

namespace korvel::addin {

struct FolderSyncContext;

inline constexpr std::uint32_t kLocalRootId = 0xFFFFFFFF;  // serverFolderId of the local roots

// shareKind values
inline constexpr std::int32_t kNotShared = 0;
inline constexpr std::int32_t kOwnShare = 1;
inline constexpr std::int32_t kMirroredShare = 2;
// shareState values
inline constexpr std::uint32_t kOrdinaryFolder = 0;
inline constexpr std::uint32_t kPublicRootState = 2;
inline constexpr std::uint32_t kOwnerContainerState = 3;

// Access bits of a server access level; a negative level grants nothing.
inline constexpr std::int32_t kRightRead = 1;
inline constexpr std::int32_t kRightCreate = 2;
inline constexpr std::int32_t kRightEdit = 4;
inline constexpr std::int32_t kRightDelete = 8;
inline bool HasRight(std::int32_t level, std::int32_t right) { return level > 0 && (level & right) != 0; }

class CFolder {
 public:
  // Reads entry id, name, item type and the records. A folder that is neither a mirror nor a
  // local root under the public root belongs to the user, with full access.
  CFolder(const platform::store::Folder& folder, const AddinSettings& settings);

  FolderInfoRecord& Info() { return info_; }
  const FolderInfoRecord& Info() const { return info_; }
  std::vector<ItemInfoRecord>& Items() { return items_; }
  const std::vector<ItemInfoRecord>& Items() const { return items_; }
  // The item records changed in memory and are written by the next Save.
  void MarkItemsChanged() { itemsChanged_ = true; }
  // The item records were written by someone else (the folder synchronisation).
  void ItemsSaved() { itemsChanged_ = false; storedItems_ = !items_.empty(); }

  const std::string& EntryId() const { return entryId_; }
  const std::string& Name() const { return name_; }
  std::int32_t FolderType() const { return folderType_; }
  bool IsRoot() const { return isRoot_; }
  void SetRoot() { isRoot_ = true; }
  bool IsDefaultFolder() const { return isDefaultFolder_; }

  // Server folder id as a signed number (-1 for the local roots).
  std::int32_t ServerId() const { return static_cast<std::int32_t>(info_.serverFolderId); }
  // A folder the server knows: a server id above 0.
  bool OnServer() const { return ServerId() > 0; }
  // 15 for an own share, else the access level the server gave.
  std::int32_t GetAccessLevel() const { return info_.shareKind == kOwnShare ? 15 : info_.accessLevel; }
  // "name" for the user's own folders, "owner: name" for others'.
  std::string DisplayText(const AddinSettings& settings) const;

  // Writes FolderInfo and, when they changed, the item records; renames the folder first when
  // lists holds a server name for it. A folder that is not bound to a server folder and carries
  // no pending tick loses both records. Nothing is written when nothing changed. 0, or 1 when
  // the folder cannot be opened or written (logged).
  int Save(const platform::store::Store& store, RunLists* lists = nullptr);
  // Renames the store folder; a sibling of that name gives it a free name instead (kept apart
  // from the server's). 0 or 1.
  int Rename(const platform::store::Store& store, const std::string& name);
  // Moves the store folder below the folder of the entry id, renamed when a folder there has its
  // name. 0 or 1 (logged; the folder stays where it is).
  int MoveTo(const platform::store::Store& store, const std::string& parentEntryId);
  // The store folder, or nothing when it no longer exists.
  std::optional<platform::store::Folder> OpenFolder(const platform::store::Store& store) const;
  // Reads the name again (after a move with rename by another operation).
  void RefreshName(const platform::store::Store& store);

  // The folder's items against the server folder's (folder_sync.h). 0, or the failing status
  // of SetCurrentFolder or GetListItems, or 1 when the folder or its records cannot be had.
  int Synchronize(const ServerFolderRecord& record, FolderSyncContext& context);

 private:
  FolderInfoRecord info_;
  std::vector<ItemInfoRecord> items_;
  std::string entryId_;
  std::string name_;
  std::int32_t folderType_ = 0;
  bool isRoot_ = false;
  bool isDefaultFolder_ = false;
  // What the store holds, so that a save that changes nothing writes nothing.
  std::optional<FolderInfoRecord> storedInfo_;
  bool storedItems_ = false;
  bool itemsChanged_ = false;
};

}  // namespace korvel::addin
