// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/owner_folder.h"

#include <glog/logging.h>

#include <vector>

#include "addin/folder_helpers.h"
#include "addin/sync/mirror_io.h"
#include "addin/sync/mirror_records.h"

namespace korvel::addin {

namespace store = platform::store;

namespace {

// Finds an owner's container folder below a parent by its stored FolderInfo, whatever its name,
// and creates one when none matches. The new folder gets no FolderInfo here: until the caller
// saves one with share state 3 and the owner id, another call will not recognise it and will add a
// second.
constexpr std::uint32_t kOwnerContainer = 3;

bool IsContainerOf(const store::Folder& folder, std::int32_t ownerId) {
  FolderInfoRecord info;
  std::vector<ItemInfoRecord> items;
  // A FolderInfo of the wrong length also loads with 0, but its zeroed share state fails the test
  // below.
  if (LoadInfo(folder, info, items) != 0) return false;
  return info.shareState == kOwnerContainer && info.ownerId == ownerId;
}

}  // namespace

store::Folder GetOrCreateOwnerFolder(store::Folder& parent, std::int32_t ownerId, const std::string& displayName,
                                     std::string_view folderClass, bool& created, bool setHomePage,
                                     const std::function<void(const std::string& entryId)>& dropFromTree) {
  created = false;
  store::FolderCollection folders = parent.Folders();
  for (auto folder = folders.GetFirst(); folder; folder = folders.GetNext()) {
    if (!IsContainerOf(*folder, ownerId)) continue;
    const std::string name = folder->Name();
    if (name != displayName) {
      LOG(INFO) << "Folder name " << name << " not match " << displayName;
      try {
        folder->SetName(displayName);
      } catch (const store::StoreError& error) {
        // Only a name collision is tolerated, as the folder is known by its record; the rename is
        // tried again at the next call.
        if (error.code() != store::kErrCollision) throw;
        LOG(WARNING) << "The owner folder " << name << " keeps its name: another folder is named " << displayName;
      }
    }
    return *folder;
  }

  std::string name = displayName;
  if (auto taken = parent.Folders().Find(displayName)) {
    // The folder holding the name is not this owner's container, or the loop would have returned
    // it. It keeps its name, and the new folder takes a free one.
    if (dropFromTree) dropFromTree(taken->EntryID());
    name = DistinctSubFolderName(parent, displayName);
  }
  store::Folder folder = parent.Folders().Add(name, folderClass);
  if (setHomePage) SetHelpHomePage(folder);
  created = true;
  return folder;
}

}  // namespace korvel::addin
