// SPDX-License-Identifier: Apache-2.0
#pragma once
// The console's pictures, drawn at first use: the navigation tree's images by index, the list
// views' icons, the ribbon's and the pages' images.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace korvel::console {

// Index of the navigation tree's images.
enum class TreeImage {
  User = 0,
  Group = 1,
  PublicFolders = 2,
  MailFolder = 3,  // folder types 0 to 5 follow: mail, calendar, contact, task, journal, note
  CalendarFolder = 4,
  ContactFolder = 5,
  TaskFolder = 6,
  JournalFolder = 7,
  NoteFolder = 8,
  Settings = 9,
  Server = 10,
  SystemCheckedUser = 11,  // a user whose password the operating system checks
  Error = 12,
};

QIcon TreeIcon(TreeImage image);
// The tree image of a folder type: 3 + type for the types 0 to 5, else the public folders image.
TreeImage FolderImage(int folderType);

// An icon of the given size for the ribbon's command buttons, by a short name ("refresh",
// "start", "stop", "exit", "help", "home", "about", "compact", "import", "export", "new",
// "delete", "properties", "update", "server", "logging", "sync", "security", and the tree's
// names "user", "group", "folders", "settings").
QIcon CommandIcon(const QString& name);

// The pictures the HTML pages name (page_builders.h, namespace page_image), by name.
QPixmap PageImage(const QString& name);

// The window and tray icon.
QIcon ApplicationIcon();

}  // namespace korvel::console
