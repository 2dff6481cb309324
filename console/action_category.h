// SPDX-License-Identifier: Apache-2.0
#pragma once
// The Action buttons of the ribbon (New, Delete, Properties, Export) follow the selection: for
// each selection type the table says what each button does, whether Delete and Properties are
// enabled and which tooltips show.
#include <array>
#include <string_view>

namespace korvel::console {

namespace action_category {
inline constexpr int kRootOrSettings = 0;
inline constexpr int kUser = 1;
inline constexpr int kUsers = 2;
inline constexpr int kGroup = 3;
inline constexpr int kGroups = 4;
inline constexpr int kFolder = 5;
inline constexpr int kPublicFolders = 6;
}  // namespace action_category

// What New, Delete, Properties and Export act on.
enum class NewKind { User = 0, Group = 1, Folder = 2 };
enum class DeleteKind { None = 0, User = 3, Group = 4, Folder = 5 };
enum class EditKind { None = 0, User = 6, Group = 7, Folder = 8 };
enum class ExportKind { Users = 9, Groups = 10, Folders = 11 };

enum class DeleteRule { Never, Always, UnlessBuiltInUser };

struct ActionCategory {
  int type;
  bool newHasSubItems;   // New offers New User / New Group / New Folder (or New Personal Folder)
  bool personalFolder;   // New's one sub-item is "New &Personal Folder"
  NewKind newKind;
  bool keepsDeleteAndEdit;  // type 0 leaves the delete and edit kinds as they were
  DeleteKind deleteKind;
  EditKind editKind;
  ExportKind exportKind;
  bool exportHasSubItems;
  DeleteRule deleteRule;
  bool propertiesEnabled;
  std::string_view newTip, deleteTip, propertiesTip, exportTip;
};

inline constexpr std::string_view kTipNewAny = "New User/Group/Folder\nAdd a new user/group/folder";
inline constexpr std::string_view kTipDeleteAny = "Delete User/Group/Folder\nRemove the selected user/group/folder";
inline constexpr std::string_view kTipEditAny = "Edit User/Group/Folder\nEdit the selected user/group/folder";
inline constexpr std::string_view kTipExportAny = "Export User/Group/Folder\nExport user/group/folder data to a csv file";
inline constexpr std::string_view kTipNewPersonalFolder = "New Personal Folder\nNew a folder for a user";

inline constexpr std::array<ActionCategory, 7> kActionCategories{{
    {action_category::kRootOrSettings, true, false, NewKind::User, true, DeleteKind::None, EditKind::None,
     ExportKind::Users, true, DeleteRule::Never, false, kTipNewAny, kTipDeleteAny, kTipEditAny, kTipExportAny},
    {action_category::kUser, true, true, NewKind::User, false, DeleteKind::User, EditKind::User, ExportKind::Users,
     false, DeleteRule::UnlessBuiltInUser, true, "New User\nAdd a new user", "Delete User\nRemove the selected user and all its data",
     "Edit User\nEdit the selected user", "Export User\nExport user data to a csv file"},
    {action_category::kUsers, false, false, NewKind::User, false, DeleteKind::User, EditKind::User, ExportKind::Users,
     false, DeleteRule::Never, false, "New User\nAdd a new user", "Delete User\nRemove the selected user and all its data",
     "Edit User\nEdit the selected user", "Export User\nExport user data to a csv file"},
    {action_category::kGroup, false, false, NewKind::Group, false, DeleteKind::Group, EditKind::Group,
     ExportKind::Groups, false, DeleteRule::Always, true, "New Group\nAdd a new group", "Delete Group\nRemove the selected group",
     "Edit Group\nEdit the selected group", "Export Group\nExport group data to a csv file"},
    {action_category::kGroups, false, false, NewKind::Group, false, DeleteKind::Group, EditKind::Group,
     ExportKind::Groups, false, DeleteRule::Never, false, "New Group\nAdd a new group", "Delete Group\nRemove the selected group",
     "Edit Group\nEdit the selected group", "Export Group\nExport group data to a csv file"},
    {action_category::kFolder, false, false, NewKind::Folder, false, DeleteKind::Folder, EditKind::Folder,
     ExportKind::Folders, false, DeleteRule::Always, true, "New Folder\nAdd a new folder", "Delete Folder\nRemove the selected folder",
     "Edit Folder\nEdit the selected folder", "Export Folder\nExport folder data to a csv file"},
    {action_category::kPublicFolders, false, false, NewKind::Folder, false, DeleteKind::Folder, EditKind::Folder,
     ExportKind::Folders, false, DeleteRule::Never, false, "New Folder\nAdd a new folder", "Delete Folder\nRemove the selected folder",
     "Edit Folder\nEdit the selected folder", "Export Folder\nExport folder data to a csv file"},
}};

// The row for a type; types outside 0 to 6 have none.
constexpr const ActionCategory* FindActionCategory(int type) {
  for (const ActionCategory& category : kActionCategories) {
    if (category.type == type) return &category;
  }
  return nullptr;
}

// The table name an export kind writes.
constexpr std::string_view ExportTableName(ExportKind kind) {
  switch (kind) {
    case ExportKind::Users: return "Users";
    case ExportKind::Groups: return "Groups";
    case ExportKind::Folders: return "Folders";
  }
  return "Users";
}

}  // namespace korvel::console
