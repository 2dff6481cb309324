// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/local_folders.h"

#include <string>

#include "addin/folder_helpers.h"

namespace korvel::addin {

namespace store = platform::store;

// Moves and renames folders so that a taken name leads to another free name, and reports to the
// caller when the name came out different.
bool MoveFolderKeepingName(store::Folder& folder, const store::Folder& target) {
  const std::string name = folder.Name();
  folder.MoveTo(target, store::OnNameCollision::kRename);
  return folder.Name() != name;
}

bool RenameFolderApart(store::Folder& folder, std::string_view name) {
  auto parent = folder.Parent();
  auto existing = parent ? parent->Folders().Find(name) : std::nullopt;
  // The folder found may be this one, already bearing the name; that is no collision. Without a
  // parent there are no siblings to look at.
  if (!existing || existing->EntryID() == folder.EntryID()) {
    folder.SetName(name);
    return false;
  }
  folder.SetName(DistinctSubFolderName(*parent, name));
  return true;
}

bool FolderIsEmpty(const store::Folder& folder) {
  return folder.Folders().Count() == 0 && folder.Items().Count() == 0;
}

}  // namespace korvel::addin
