// SPDX-License-Identifier: Apache-2.0
#include "console/console_launcher.h"

#include "console/about_box.h"
#include "console/dialogs/configuration_wizard.h"
#include "console/dialogs/database_compact_dialog.h"
#include "console/dialogs/exception_users_dialog.h"
#include "console/dialogs/folder_dialog.h"
#include "console/dialogs/group_dialog.h"
#include "console/dialogs/import_users_wizard.h"
#include "console/dialogs/server_setting_dialog.h"
#include "console/dialogs/user_dialog.h"

namespace korvel::console {

// Opens the console's dialogs modally and reports how each one ended. The editors go through Run,
// which builds the dialog on the stack, lets Load fill it and shows it only if Load succeeds. The
// wizards, the compact dialog and the about box are run by hand, because their result does not
// come from exec. SetContext has to come first: without a context each call returns Cancel and
// shows nothing.
template <typename Dialog, typename... Arguments>
DialogResult ConsoleLauncher::Run(Arguments... arguments) {
  if (context_ == nullptr) return DialogResult::Cancel;
  Dialog dialog(*context_, arguments..., parent_.data());
  if (!dialog.Load()) return DialogResult::Cancel;
  return dialog.exec() == QDialog::Accepted ? DialogResult::Ok : DialogResult::Cancel;
}

DialogResult ConsoleLauncher::EditUser(int userId, int initialTab) { return Run<CEditUser>(userId, initialTab); }

DialogResult ConsoleLauncher::EditGroup(int groupId) { return Run<CNewGroup>(groupId); }

DialogResult ConsoleLauncher::EditFolder(int ownerUserId, int folderId) {
  return Run<CNewPublicFolder>(ownerUserId, folderId);
}

DialogResult ConsoleLauncher::ExceptionUsers() { return Run<CSelectUser>(); }

DialogResult ConsoleLauncher::ServerSettings(int startPage) { return Run<CServerSetting>(startPage); }

DialogResult ConsoleLauncher::ConfigurationWizard() {
  if (context_ == nullptr) return DialogResult::Cancel;
  CInit wizard(*context_, parent_.data());
  wizard.exec();
  // The wizard keeps its own result, so the value that exec returns is ignored.
  return wizard.Outcome();
}

DialogResult ConsoleLauncher::ImportUsers() {
  if (context_ == nullptr) return DialogResult::Cancel;
  CImportSheet wizard(*context_, parent_.data());
  wizard.exec();
  return wizard.Outcome();
}

DialogResult ConsoleLauncher::CompactDatabase() {
  if (context_ == nullptr) return DialogResult::Cancel;
  CDataBaseCompact dialog(*context_, parent_.data());
  dialog.exec();
  // Ok depends on Succeeded, not on how the dialog was closed.
  return dialog.Succeeded() ? DialogResult::Ok : DialogResult::Cancel;
}

DialogResult ConsoleLauncher::About() {
  if (context_ == nullptr) return DialogResult::Cancel;
  AboutBox box(messages_, context_->desktop, parent_);
  box.exec();
  // The box asks for no decision, so closing it in any way counts as Ok.
  return DialogResult::Ok;
}

}  // namespace korvel::console
