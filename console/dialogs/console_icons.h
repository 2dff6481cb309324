// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console's small images: users, groups, folders of each type, inherited rights, settings
// and the server. The navigation tree, the list views and the dialogs draw from this one set,
// so that a user or a folder type looks the same everywhere. The values are the console's
// image numbers.
//
// Thread rule: UI thread only (the images are made on first use).
#include <QIcon>

#include <cstdint>

namespace korvel::console {

enum class ConsoleImage {
  Server = 330,
  Settings = 350,
  User = 313,
  Group = 312,
  SystemCheckedUser = 454,  // a user whose password the operating system checks
  Folders = 332,            // public folders, or a folder of an unknown type
  MailFolder = 334,
  CalendarFolder = 337,
  ContactFolder = 338,
  TaskFolder = 336,
  JournalFolder = 333,
  NoteFolder = 335,
  InheritedUserRight = 423,   // a user's right that a folder takes from its parent
  InheritedGroupRight = 421,  // a group's right that a folder takes from its parent
};

// 16 by 16 pixels.
QIcon ConsoleIcon(ConsoleImage image);

// The image of a folder of type 0 (mail) to 5 (note); Folders for any other type.
ConsoleImage FolderTypeImage(std::int32_t folderType);

}  // namespace korvel::console
