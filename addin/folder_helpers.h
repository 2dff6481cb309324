// SPDX-License-Identifier: Apache-2.0
#pragma once
// Small helpers that the settings, the folder tree and the folder synchronisation share: the
// folder class of an item type, the add-in's module folder and help page, local folder
// creation with the help page as home page, and record bytes in and out of binary
// properties. Store failures raise platform::store::StoreError to the caller.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "addin/interface_table.h"
#include "platform/store/store.h"

namespace korvel::addin {

// The local root that holds the shares of other owners, and the class of the folders the
// add-in makes to hold them.
inline constexpr std::string_view kPublicRootName = "Korvel Public Folder";
inline constexpr std::string_view kContainerFolderClass = "IPF.Post";

// The folder class of an item type: 0 "IPF.Note", 1 "IPF.Appointment", 2 "IPF.Contact",
// 3 "IPF.Task", 4 "IPF.Journal", 5 "IPF.StickyNote", 6 "IPF.Note", 7 "IPF.Contact"; any other
// type "IPF.Note".
std::string_view FolderClassOf(std::int32_t itemType);

// The folder of the add-in's module (the shared library, or the program it is linked into),
// computed once.
const std::string& ModuleFolderPath();
// The help page shown as the home page of the folders the add-in makes: KorvelClient/korvel.html
// in the add-in's help folder (common::HelpFolder, found from the module's folder).
std::string HelpPagePath();

// Makes the folder show the help page as its home page.
void SetHelpHomePage(platform::store::Folder& folder);

// The sub-folder of that name (compared without regard to case); made with the folder class
// when there is none, and then, with setHomePage, given the help page as home page.
// created becomes true only when the folder was made.
platform::store::Folder GetOrCreateSubFolder(platform::store::Folder& parent, std::string_view name,
                                             std::string_view folderClass, bool& created, bool setHomePage);

// A name no sub-folder of parent has: the name itself, else "name (2)", "name (3)", ...
// Raises kErrCollision when even the hundredth is taken.
std::string DistinctSubFolderName(const platform::store::Folder& parent, std::string_view name);

// Record bytes in binary properties. A record of n bytes is one Bytes value.
// Copies count bytes starting at byte first of the value into destination: kOk, or
// kErrInvalidArg when the value holds no bytes or fewer than
// first + count; destination is then left untouched.
HResult ReadByteArray(const platform::store::Value& value, std::uint8_t* destination, std::size_t count,
                      std::size_t first);
// Stores count bytes at byte first of the array, growing it (with zero bytes) as needed.
void WriteByteArray(platform::store::Bytes& array, const std::uint8_t* bytes, std::size_t count, std::size_t first);

}  // namespace korvel::addin
