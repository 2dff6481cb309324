// SPDX-License-Identifier: Apache-2.0
#pragma once
// Local folder operations of the folder tree that need more than one store call: a move and a
// rename that take a free name on a name collision. Store failures raise StoreError.
#include <string_view>

#include "platform/store/store.h"

namespace korvel::addin {

// Moves folder below target, with the first free name "name (2)", ... when target has a
// sub-folder of its name. True when the folder's name changed.
bool MoveFolderKeepingName(platform::store::Folder& folder, const platform::store::Folder& target);

// Renames folder; when a sibling has the name, to a free name beside it. True when the folder
// got another name than the one asked for.
bool RenameFolderApart(platform::store::Folder& folder, std::string_view name);

// True when the folder holds neither items nor sub-folders.
bool FolderIsEmpty(const platform::store::Folder& folder);

}  // namespace korvel::addin
