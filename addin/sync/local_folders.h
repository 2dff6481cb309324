#pragma once
// Local folder operations of the folder tree that need more than one store call: a move that
// renames on a name collision, and deletion to Deleted Items. Store failures raise StoreError
// to the caller.
#include <string_view>

#include "platform/store/store.h"

namespace korvel::addin {

// Moves folder below target. When target has a sub-folder of the folder's name, the folder is
// renamed to a free name first ("name (2)", ...). True when the folder's name changed.
bool MoveFolderKeepingName(platform::store::Folder& folder, const platform::store::Folder& target);

// Renames folder; when a sibling has the name, to a free name beside it. True when the folder
// got another name than the one asked for.
bool RenameFolderApart(platform::store::Folder& folder, std::string_view name);

// Moves the folder, with its items and sub-folders, into Deleted Items (renamed when a folder
// there has its name), so that the user can get it back.
void DeleteFolderToDeletedItems(const platform::store::Store& store, platform::store::Folder& folder);

// True when the folder holds neither items nor sub-folders.
bool FolderIsEmpty(const platform::store::Folder& folder);

}  // namespace korvel::addin
