// SPDX-License-Identifier: Apache-2.0
#pragma once
// The numbers the console's windows and dialogs pass to each other: page codes (what the
// right-hand view shows, ConsoleState::AdminPage), tree update codes (what a dialog or command
// asks the navigation tree to do, ConsoleShell::UpdateTree), the folder dialog's change kinds and
// the results of the modal dialogs. The values are the console's own numbers and never change.
#include <array>
#include <string_view>

namespace korvel::console {

// --- Page codes -------------------------------------------------------------------------------
namespace page {
inline constexpr int kTitle = 50;
inline constexpr int kUserList = 51;
inline constexpr int kGroupList = 52;
inline constexpr int kPublicFolderTree = 53;
inline constexpr int kUser = 54;
inline constexpr int kGroup = 55;
inline constexpr int kFolder = 56;
inline constexpr int kSettings = 57;
}  // namespace page

enum class PageView { Html, UserList, GroupList, PublicFolderTree };

struct PageCodeEntry {
  int code;
  std::string_view page;
  PageView view;
};

inline constexpr std::array<PageCodeEntry, 8> kPageCodes{{
    {page::kTitle, "title page", PageView::Html},
    {page::kUserList, "list of users", PageView::UserList},
    {page::kGroupList, "list of groups", PageView::GroupList},
    {page::kPublicFolderTree, "tree of public folders", PageView::PublicFolderTree},
    {page::kUser, "user page", PageView::Html},
    {page::kGroup, "group page", PageView::Html},
    {page::kFolder, "folder page", PageView::Html},
    {page::kSettings, "settings page", PageView::Html},
}};

// The view a page code shows; every code outside the table shows the HTML view (which then
// renders the title page).
constexpr PageView ViewForPage(int code) {
  for (const PageCodeEntry& entry : kPageCodes) {
    if (entry.code == code) return entry.view;
  }
  return PageView::Html;
}

// --- Tree update codes ------------------------------------------------------------------------
// What each code reads from ConsoleState is given in the table; the tree resets the one-shot
// notices (UserIconChange, FolderChangeKind, FolderParentId) once it has read them. A code
// outside the table does nothing.
namespace update {
inline constexpr int kSelectRoot = 50;
inline constexpr int kSelectUsers = 51;
inline constexpr int kSelectGroups = 52;
inline constexpr int kSelectPublicFolders = 53;
inline constexpr int kSelectSettings = 57;
inline constexpr int kUserAdded = 80;
inline constexpr int kUserChanged = 81;
inline constexpr int kUserDeleted = 82;
inline constexpr int kGroupAdded = 83;
inline constexpr int kGroupChanged = 84;
inline constexpr int kGroupDeleted = 85;
inline constexpr int kFolderAdded = 86;
inline constexpr int kFolderChanged = 87;
inline constexpr int kFolderDeleted = 88;
inline constexpr int kSelectFolder = 89;
}  // namespace update

struct UpdateCodeEntry {
  int code;
  std::string_view effect;
  std::string_view reads;  // the ConsoleState members the update reads
};

inline constexpr std::array<UpdateCodeEntry, 15> kUpdateCodes{{
    {update::kSelectRoot, "select the root node, show the title page", ""},
    {update::kSelectUsers, "select the Users node", ""},
    {update::kSelectGroups, "select the Groups node", ""},
    {update::kSelectPublicFolders, "select the Public Folders node", ""},
    {update::kSelectSettings, "select the Settings node", ""},
    {update::kUserAdded, "add the user's node and select it, show the user page", "SelectedUserId, SelectedUserName"},
    {update::kUserChanged, "rename the user's node, redraw its icon, show the user page",
     "SelectedUserId, SelectedUserName, UserIconChange"},
    {update::kUserDeleted, "delete the user and its node", "SelectedUserId"},
    {update::kGroupAdded, "add the group's node and select it, show the group page",
     "SelectedGroupId, SelectedGroupName"},
    {update::kGroupChanged, "rename the group's node, show the group page", "SelectedGroupId, SelectedGroupName"},
    {update::kGroupDeleted, "delete the group and its node", "SelectedGroupId"},
    {update::kFolderAdded, "add the folder's node and select it, show the folder page",
     "SelectedFolderId, SelectedFolderName, SelectedFolderType, FolderChangeKind, FolderParentId, FolderDialogMode"},
    {update::kFolderChanged, "rename or move the folder's node, show the folder page",
     "SelectedFolderId, SelectedFolderName, SelectedFolderType, FolderChangeKind, FolderParentId, OwnerContext"},
    {update::kFolderDeleted, "delete the folder, its sub-folders and their nodes", "SelectedFolderId, OwnerContext"},
    {update::kSelectFolder, "select the folder's node", "SelectedFolderId"},
}};

// --- What the folder dialog did (ConsoleState::FolderChangeKind) ------------------------------
// 3, 4, 7 and 8 are accepted as 1, 2, 5 and 6.
namespace folder_change {
inline constexpr int kNone = 0;
inline constexpr int kAddedAtTop = 1;      // new folder at the top level of its owner
inline constexpr int kAddedUnderParent = 2;  // new folder under FolderParentId
inline constexpr int kChangedSameParent = 5;
inline constexpr int kChangedMoved = 6;  // moved to FolderParentId (or to its owner's top level)
}  // namespace folder_change

// The change kind as the tree handles it: 3, 4, 7, 8 fold onto 1, 2, 5, 6; others unchanged.
constexpr int NormalFolderChangeKind(int kind) {
  switch (kind) {
    case 3: return folder_change::kAddedAtTop;
    case 4: return folder_change::kAddedUnderParent;
    case 7: return folder_change::kChangedSameParent;
    case 8: return folder_change::kChangedMoved;
    default: return kind;
  }
}

// --- UserIconChange ---------------------------------------------------------------------------
namespace user_icon {
inline constexpr int kNone = 0;
inline constexpr int kOrdinary = 1;          // the node shows the ordinary user image
inline constexpr int kCheckedBySystem = 2;   // the password is checked by the operating system
}  // namespace user_icon

// --- Results of the modal dialogs and wizards -------------------------------------------------
enum class DialogResult {
  Ok,      // saved (the dialogs), closed with OK (About)
  Cancel,  // closed without saving; also a wizard cancelled
  Finish,  // a wizard ended with Finish
};

}  // namespace korvel::console
