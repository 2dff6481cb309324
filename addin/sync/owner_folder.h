// SPDX-License-Identifier: Apache-2.0
#pragma once
// The local folder that holds the shares of one owner below the public root.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/store/store.h"

namespace korvel::addin {

// The owner container of ownerId below parent: the first sub-folder whose FolderInfo marks it
// as an owner container (shareState 3) of this owner. When its name is not displayName it is
// renamed back ("Folder name <old> not match <new>" in the log); when another sub-folder holds
// that name already, the container keeps its name.
//
// Without one, a new sub-folder named displayName is made with the folder class (and, with
// setHomePage, the help page as home page) and created becomes true; the caller writes its
// FolderInfo. A sub-folder that has the name but is not this owner's container is left as it
// is, handed to dropFromTree (by entry id) so that the folder tree stops using it, and the new
// container gets a distinct name ("Amy Pond(amy) (2)"): nothing of the user's is overwritten.
platform::store::Folder GetOrCreateOwnerFolder(platform::store::Folder& parent, std::int32_t ownerId,
                                               const std::string& displayName, std::string_view folderClass,
                                               bool& created, bool setHomePage,
                                               const std::function<void(const std::string& entryId)>& dropFromTree);

}  // namespace korvel::addin
