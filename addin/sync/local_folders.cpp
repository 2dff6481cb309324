#include "addin/sync/local_folders.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

// Enough for any real folder; past it the name carries the folder count and stays unique.
constexpr int kMaxNumberedNames = 1000;

bool Taken(const store::Folder& parent, std::string_view name, const store::Folder* also) {
  return parent.Folders().Find(name).has_value() || (also && also->Folders().Find(name).has_value());
}

}  // namespace

std::string FreeFolderName(const store::Folder& parent, std::string_view name, const store::Folder* also) {
  if (!Taken(parent, name, also)) return std::string(name);
  for (int n = 2; n <= kMaxNumberedNames; ++n) {
    std::string candidate = std::string(name) + " (" + std::to_string(n) + ")";
    if (!Taken(parent, candidate, also)) return candidate;
  }
  std::string candidate = std::string(name) + " (" + std::to_string(parent.Folders().Count() + 1) + "-";
  for (int n = 1;; ++n) {
    std::string numbered = candidate + std::to_string(n) + ")";
    if (!Taken(parent, numbered, also)) return numbered;
  }
}

bool MoveFolderKeepingName(store::Folder& folder, const store::Folder& target) {
  const std::string name = folder.Name();
  bool renamed = false;
  if (auto existing = target.Folders().Find(name); existing && existing->EntryID() != folder.EntryID()) {
    // The new name must be free beside the folder now and below the target afterwards.
    auto parent = folder.Parent();
    folder.SetName(parent ? FreeFolderName(target, name, &*parent) : FreeFolderName(target, name));
    renamed = true;
  }
  folder.MoveTo(target);
  return renamed;
}

bool RenameFolderApart(store::Folder& folder, std::string_view name) {
  auto parent = folder.Parent();
  if (!parent) {
    folder.SetName(name);
    return false;
  }
  if (auto existing = parent->Folders().Find(name); existing && existing->EntryID() != folder.EntryID()) {
    folder.SetName(FreeFolderName(*parent, name));
    return true;
  }
  folder.SetName(name);
  return false;
}

void DeleteFolderToDeletedItems(const store::Store& store, store::Folder& folder) {
  store::Folder deletedItems = store.GetDefaultFolder(store::kFolderDeletedItems);
  MoveFolderKeepingName(folder, deletedItems);
}

bool FolderIsEmpty(const store::Folder& folder) {
  return folder.Folders().Count() == 0 && folder.Items().Count() == 0;
}

}  // namespace korvel::addin
