// SPDX-License-Identifier: Apache-2.0
#pragma once
// The one way the console opens its modal dialogs and wizards. The main window, the tree, the
// list views and the HTML pages hold a DialogLauncher& and never construct a dialog themselves,
// so that a test replaces the launcher with a recording double and no modal loop runs on a
// tested path. The console's own launcher (console/console_launcher.h) runs each dialog
// modally over the main window.
//
// Thread rule: UI thread only; each call returns when the dialog has closed. A dialog that
// saves reports its change itself (ConsoleState members, then ConsoleShell::UpdateTree) before
// it returns.
#include "console/dialogs/console_codes.h"

namespace korvel::console {

class DialogLauncher {
 public:
  virtual ~DialogLauncher() = default;

  // The user dialog. userId 0 or below: new users (the dialog stays open after each save).
  // initialTab -1 the first tab, 1 the Access tab.
  virtual DialogResult EditUser(int userId, int initialTab) = 0;
  // The group dialog; groupId -1 a new group.
  virtual DialogResult EditGroup(int groupId) = 0;
  // The folder dialog. ownerUserId -1 a public folder; folderId -1 a new folder. A new folder's
  // node is placed by ConsoleState::FolderDialogMode, which the caller sets first.
  virtual DialogResult EditFolder(int ownerUserId, int folderId) = 0;
  // The exception users of the Security page of the settings sheet; saves on its own.
  virtual DialogResult ExceptionUsers() = 0;
  // The server settings sheet at a page 0 (Update) to 4 (Security); -1 its default page.
  virtual DialogResult ServerSettings(int startPage) = 0;
  // The configuration wizard (first run, or a database that cannot be used): Finish or Cancel.
  virtual DialogResult ConfigurationWizard() = 0;
  // The user import wizard: Finish or Cancel.
  virtual DialogResult ImportUsers() = 0;
  // The compaction of an SQLite database (the person has confirmed it).
  virtual DialogResult CompactDatabase() = 0;
  // The About box.
  virtual DialogResult About() = 0;
};

}  // namespace korvel::console
