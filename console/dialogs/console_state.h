// SPDX-License-Identifier: Apache-2.0
#pragma once
// The state every window and dialog of the console shares: the one database connection and the
// current navigation selection. One object for the process, made by the console's start-up and
// handed to each window and dialog (ConsoleContext); tests make their own.
//
// Thread rule: UI thread only; no locking.
//
// Who writes what: the navigation tree sets the selection on every click and clears it first
// (SelectedUserId -1, SelectedGroupId 0, SelectedFolderId 0, OwnerContext -1, FolderParentId 0).
// A dialog, after a successful save, sets the members its update code reads (console_codes.h)
// and then calls ConsoleShell::UpdateTree. UserIconChange, FolderChangeKind and FolderParentId
// are one-shot notices: set just before UpdateTree, consumed and reset by the tree.
#include <cstdint>
#include <memory>
#include <string>

#include "common/admin_data/db_connect.h"
#include "console/dialogs/console_codes.h"

namespace korvel::console {

struct ConsoleState {
  ConsoleState() : DbConnection(std::make_unique<common::CDBConnect>()) {}

  // The console's database connection, never null. The compaction closes it and connects it
  // again (between the two every data call fails with kDbFailure); a refresh connects a new
  // object first and puts it in place only when that worked. Reach it through Db() at each use
  // and keep no reference across a modal run.
  common::CDBConnect& Db() { return *DbConnection; }
  std::unique_ptr<common::CDBConnect> DbConnection;

  std::int32_t SelectedUserId = -1;  // -1: none
  std::string SelectedUserName;      // of the selected or just saved user
  int UserIconChange = user_icon::kNone;
  std::int32_t SelectedGroupId = 0;  // 0: none
  std::string SelectedGroupName;
  std::string SelectedFolderName;
  std::int32_t SelectedFolderId = 0;  // 0: none
  // Folder type (0 mail ... 5 note) of the folder the folder dialog just created or changed.
  std::int32_t SelectedFolderType = 0;
  // Parent of the folder just created or changed; 0 or below: none.
  std::int32_t FolderParentId = 0;
  // The user the selection belongs to (the selected user, or the owner of the selected
  // folder); -1 for a public folder or no user.
  std::int32_t OwnerContext = -1;
  // Set just before a new-folder dialog opens: 1 the folder belongs to a user (its node goes
  // under the selected node), 0 a public folder (under Public Folders).
  int FolderDialogMode = 0;
  int FolderChangeKind = folder_change::kNone;
  int AdminPage = page::kTitle;

  // A list view of that kind exists now (set by the view for its lifetime).
  bool UserListOpen = false;
  bool GroupListOpen = false;
  bool FolderTreeOpen = false;
};

}  // namespace korvel::console
