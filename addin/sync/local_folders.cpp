#include "addin/sync/local_folders.h"

#include <string>

#include "addin/folder_helpers.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

bool SiblingHasName(const store::Folder& folder, std::string_view name) {
  auto parent = folder.Parent();
  if (!parent) return false;
  auto existing = parent->Folders().Find(name);
  return existing && existing->EntryID() != folder.EntryID();
}

}  // namespace

bool MoveFolderKeepingName(store::Folder& folder, const store::Folder& target) {
  const std::string name = folder.Name();
  auto existing = target.Folders().Find(name);
  if (!existing || existing->EntryID() == folder.EntryID()) {
    folder.MoveTo(target);
    return false;
  }
  // The new name must be free beside the folder now and below the target afterwards.
  std::string candidate = DistinctSubFolderName(target, name);
  while (SiblingHasName(folder, candidate)) candidate = DistinctSubFolderName(target, candidate);
  folder.SetName(candidate);
  folder.MoveTo(target);
  return true;
}

bool RenameFolderApart(store::Folder& folder, std::string_view name) {
  if (!SiblingHasName(folder, name)) {
    folder.SetName(name);
    return false;
  }
  folder.SetName(DistinctSubFolderName(*folder.Parent(), name));
  return true;
}

void DeleteFolderToDeletedItems(const store::Store& store, store::Folder& folder) {
  store::Folder deletedItems = store.GetDefaultFolder(store::kFolderDeletedItems);
  MoveFolderKeepingName(folder, deletedItems);
}

bool FolderIsEmpty(const store::Folder& folder) {
  return folder.Folders().Count() == 0 && folder.Items().Count() == 0;
}

}  // namespace korvel::addin
