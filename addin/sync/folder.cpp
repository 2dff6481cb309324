// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/folder.h"

#include <algorithm>

#include "addin/sync/local_folders.h"
#include "addin/sync/mirror_io.h"
#include "addin/sync/sync_log.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

// Holds one store folder's records in memory and writes them back only when they differ from what
// the store is known to hold. The constructor loads them and takes a snapshot, Save compares with
// it and renews it after a successful write. Rename and MoveTo note a name kept apart only in
// memory, so a Save has to follow for the flag to be stored.
bool Listed(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

CFolder::CFolder(const store::Folder& folder, const AddinSettings& settings)
    : entryId_(folder.EntryID()), name_(folder.Name()), folderType_(folder.DefaultItemType()) {
  // The snapshot is taken before the lines below adjust info_, so Save compares with what was
  // loaded. When the load fails it stays empty, and a bound folder gets its record written.
  if (LoadInfo(folder, info_, items_) == 0) storedInfo_ = info_;
  storedItems_ = !items_.empty();
  if (Listed(settings.preselectedIds, entryId_)) info_.preselected = 1;
  isDefaultFolder_ = settings.defaultFolderIds.count(entryId_) != 0;
  if (info_.shareKind != kMirroredShare && info_.shareState != kPublicRootState &&
      info_.shareState != kOwnerContainerState) {
    info_.ownerId = settings.myUserId;
    // All four rights together: 1 + 2 + 4 + 8.
    info_.accessLevel = 15;
  }
}

std::string CFolder::DisplayText(const AddinSettings& settings) const {
  if (info_.ownerId == settings.myUserId) return name_;
  return settings.GetOwnerDisplayName(info_.ownerId) + ": " + name_;
}

std::optional<store::Folder> CFolder::OpenFolder(const store::Store& store) const {
  try {
    return store.GetFolderFromID(entryId_);
  } catch (const store::StoreError& e) {
    SyncLogError(std::string("GetFolderFormID failed: ") + e.what());
    return std::nullopt;
  }
}

void CFolder::RefreshName(const store::Store& store) {
  // When the folder cannot be opened, the name known so far stays.
  if (auto folder = OpenFolder(store)) name_ = folder->Name();
}

// The rename comes first because it can change localFlags, which the comparison with the snapshot
// then picks up.
int CFolder::Save(const store::Store& store, RunLists* lists) {
  SyncLogInfo("Save folder: \"" + name_ + "\"id = " + std::to_string(ServerId()));
  auto folder = OpenFolder(store);
  if (!folder) return 1;
  try {
    if (OnServer() && lists) {
      if (auto rename = lists->folderRenames.find(ServerId()); rename != lists->folderRenames.end()) {
        // Copied, because the erase destroys the string in the map. The entry goes before the
        // rename is tried, so a rename that throws is not repeated from these lists.
        const std::string wanted = rename->second;
        lists->folderRenames.erase(rename);
        if (wanted != name_) {
          if (RenameFolderApart(*folder, wanted)) info_.localFlags |= kFolderFlagNameKeptApart;
          else info_.localFlags &= ~kFolderFlagNameKeptApart;
          // Read back, since the folder may have received a free name instead of the wanted one.
          name_ = folder->Name();
        }
      }
    }
    // A folder bound to a server folder keeps both records. One that the user ticked but that is
    // not on the server yet keeps its FolderInfo, so that the tick survives a failed creation.
    const bool bound = info_.serverFolderId != 0 || info_.shareKind == kOwnShare;
    bool write = false;
    if (bound) {
      if (!storedInfo_ || !(*storedInfo_ == info_)) {
        Bytes bytes;
        AppendFolderInfo(bytes, info_);
        folder->PutFields(store::DaslName(kTagFolderInfo), std::move(bytes));
        write = true;
      }
    } else {
      // Clears the record only if one is known to be stored; otherwise there is nothing to write.
      if (storedInfo_) folder->PutFields(store::DaslName(kTagFolderInfo), std::monostate{});
      write = write || storedInfo_.has_value();
    }
    const bool keepItems = info_.serverFolderId != 0;
    // An own share without a server id yet is bound but keeps no items: its FolderInfo stays while
    // its item records go.
    if (!keepItems) items_.clear();
    if ((keepItems && itemsChanged_) || (!keepItems && storedItems_)) {
      Bytes bytes;
      bytes.reserve(items_.size() * kItemInfoSize);
      for (const auto& record : items_) AppendItemInfo(bytes, record);
      if (bytes.empty()) folder->PutFields(store::DaslName(kTagItemInfo), std::monostate{});
      else folder->PutFields(store::DaslName(kTagItemInfo), std::move(bytes));
      write = true;
    }
    if (!write) return 0;
    folder->Save();
    // The snapshots change only after the folder's Save returned. If it throws, they still show
    // the old state and itemsChanged_ stays set, so the next call writes again.
    storedInfo_ = bound ? std::optional<FolderInfoRecord>(info_) : std::nullopt;
    storedItems_ = !items_.empty();
    itemsChanged_ = false;
    return 0;
  } catch (const store::StoreError& e) {
    SyncLog(SyncLogLevel::Warning, std::string("CFolder::Save call IRDOFolder::Save failed! ") + e.what());
    return 1;
  }
}

int CFolder::Rename(const store::Store& store, const std::string& name) {
  auto folder = OpenFolder(store);
  if (!folder) return 1;
  try {
    // Sets the flag but does not clear it; Save clears it when a server name was taken as it is.
    if (RenameFolderApart(*folder, name)) info_.localFlags |= kFolderFlagNameKeptApart;
    name_ = folder->Name();
    return 0;
  } catch (const store::StoreError& e) {
    SyncLogError(std::string("CFolder::Rename failed: ") + e.what());
    return 1;
  }
}

int CFolder::MoveTo(const store::Store& store, const std::string& parentEntryId) {
  auto folder = OpenFolder(store);
  if (!folder) return 1;
  try {
    store::Folder target = store.GetFolderFromID(parentEntryId);
    // Already below the target: success, with name and flags untouched.
    if (auto current = folder->Parent(); current && current->EntryID() == target.EntryID()) return 0;
    if (MoveFolderKeepingName(*folder, target)) info_.localFlags |= kFolderFlagNameKeptApart;
    name_ = folder->Name();
    return 0;
  } catch (const store::StoreError& e) {
    SyncLogError(std::string("CFolder::MoveTo failed: ") + e.what());
    return 1;
  }
}

}  // namespace korvel::addin
