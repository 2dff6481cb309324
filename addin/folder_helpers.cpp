// SPDX-License-Identifier: Apache-2.0
#include "addin/folder_helpers.h"

#include <array>
#include <cstring>

#include "common/paths.h"
#include "platform/system/special_folders.h"

namespace korvel::addin {

namespace store = platform::store;

// Maps item types to folder classes, finds or makes local sub-folders, and copies bytes into and
// out of binary store values. GetOrCreateSubFolder gives a new folder its home page through
// SetHelpHomePage, while DistinctSubFolderName only picks a free name and leaves making the folder
// to the caller.
std::string_view FolderClassOf(std::int32_t itemType) {
  static constexpr std::array<std::string_view, 8> kClasses = {
      "IPF.Note", "IPF.Appointment", "IPF.Contact",    "IPF.Task",
      "IPF.Journal", "IPF.StickyNote", "IPF.Note", "IPF.Contact",
  };
  if (itemType < 0 || static_cast<std::size_t>(itemType) >= kClasses.size()) return kClasses[0];
  return kClasses[static_cast<std::size_t>(itemType)];
}

const std::string& ModuleFolderPath() {
  static const std::string folder = platform::sys::ModuleFolder();
  return folder;
}

std::string HelpPagePath() { return common::HelpFolder() + "/KorvelClient/korvel.html"; }

void SetHelpHomePage(store::Folder& folder) {
  folder.SetHomePage(HelpPagePath());
  folder.SetShowHomePage(true);
}

store::Folder GetOrCreateSubFolder(store::Folder& parent, std::string_view name, std::string_view folderClass,
                                   bool& created, bool setHomePage) {
  // An existing folder is returned as it is: its class is not compared and its home page is not
  // set. created is not written either, so the caller must set it to false beforehand.
  if (auto found = parent.Folders().Find(name)) return *found;
  store::Folder folder = parent.Folders().Add(name, folderClass);
  if (setHomePage) SetHelpHomePage(folder);
  created = true;
  return folder;
}

std::string DistinctSubFolderName(const store::Folder& parent, std::string_view name) {
  store::FolderCollection folders = parent.Folders();
  if (!folders.Find(name)) return std::string(name);
  // With "Mail" and "Mail (2)" taken, the result is "Mail (3)".
  for (int n = 2; n <= 100; ++n) {
    std::string candidate = std::string(name) + " (" + std::to_string(n) + ")";
    if (!folders.Find(candidate)) return candidate;
  }
  store::ThrowStoreError(store::kErrCollision, "Every variant of the folder name \"" + std::string(name) +
                                                   "\" is taken.");
}

HResult ReadByteArray(const store::Value& value, std::uint8_t* destination, std::size_t count, std::size_t first) {
  const auto* bytes = std::get_if<store::Bytes>(&value);
  // Testing first before the subtraction keeps it from wrapping below zero. For 10 bytes, first 8
  // and count 4, only 2 remain and the call is refused.
  if (bytes == nullptr || first > bytes->size() || count > bytes->size() - first) return kErrInvalidArg;
  if (count > 0) std::memcpy(destination, bytes->data() + first, count);
  return kOk;
}

void WriteByteArray(store::Bytes& array, const std::uint8_t* bytes, std::size_t count, std::size_t first) {
  // The array only grows: 4 bytes with first 6 and count 2 become 8, bytes 4 and 5 being zero.
  if (array.size() < first + count) array.resize(first + count, 0);
  if (count > 0) std::memcpy(array.data() + first, bytes, count);
}

}  // namespace korvel::addin
