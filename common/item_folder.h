// SPDX-License-Identifier: Apache-2.0
#pragma once
// The item folder of a shared folder when item data is kept in files: the item root followed
// directly by the folder's ID. Removing one deletes only the files the item store made and
// never follows a symbolic link, so a bad item root or a planted link cannot remove anything else.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::common {

// An item root that item folders may be removed under: an absolute path, with or without a
// final "/".
bool IsUsableItemRoot(std::string_view itemRoot);

// "<item root><folder ID>", the root text followed directly by the ID, as the item store
// writes it ("/srv/items/12", or "/srv/items12" for a root without its final "/").
std::string ItemFolderPath(std::string_view itemRoot, std::int32_t folderId);

// A name the item store gives its files: a 36-character lower-case GUID text followed by ".msz".
bool IsItemStoreFileName(std::string_view name);
// The name of a file the item store is writing: "." + a store file name + "." + digits + ".tmp".
bool IsItemStoreTempName(std::string_view name);

enum class ItemFolderRemoval {
  kRemoved,   // the store's files and the folder are gone
  kMissing,   // there was no item folder
  kKept,      // the store's files are gone; the folder holds other entries and stays
  kRefused,   // the root is not usable, or the item folder is a link or not a folder
  kFailed,    // a file or the folder could not be removed (errno kept in the text)
};

struct ItemFolderOutcome {
  ItemFolderRemoval result = ItemFolderRemoval::kMissing;
  std::string text;  // what failed, for the log; empty otherwise
};

ItemFolderOutcome RemoveItemFolder(std::string_view itemRoot, std::int32_t folderId);

// Removes one file of the store (a store file name, a regular file) from a folder's item
// folder; kMissing when it is not there, kRefused for any other name or a link.
ItemFolderOutcome RemoveItemFile(std::string_view itemRoot, std::int32_t folderId, std::string_view fileName);

}  // namespace korvel::common
