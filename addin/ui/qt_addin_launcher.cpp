// SPDX-License-Identifier: Apache-2.0
#include "addin/ui/qt_addin_launcher.h"

#include <glog/logging.h>

#include "addin/ui/access_dialog.h"
#include "addin/ui/config_wizard.h"
#include "addin/ui/reconfig_dialog.h"
#include "addin/ui/server_detail_dialog.h"
#include "addin/ui/setting_sheet.h"
#include "addin/ui/sync_prompt_dialog.h"
#include "addin/ui/user_detail_dialog.h"

namespace korvel::addin::ui {
namespace {

// Runs the dialog modally; a dialog on the stack of a nested loop is safe as long as its owner
// is not destroyed meanwhile (the add-in tears its windows down with deleteLater).
template <typename Dialog>
int RunModal(Dialog& dialog) {
  // ApplicationModal blocks input to the other windows while exec() runs its own event loop.
  // Control comes back here only once the dialog has closed, so the methods below can read its
  // result in the next statement.
  dialog.setWindowModality(Qt::ApplicationModal);
  return dialog.exec();
}

}  // namespace

SyncPromptAnswer QtAddinLauncher::SyncPrompt(QWidget* owner, const QString& folderText) {
  CSyncPrompt prompt(folderText, owner);
  // The code from exec() is dropped because the answer is read from the dialog itself, which is
  // still on the stack after its loop ended. This prompt needs no context, so it also works before
  // SetContext().
  RunModal(prompt);
  return prompt.answer();
}

bool QtAddinLauncher::ServerDetails(QWidget* owner) {
  // Without a context there is nothing to build the dialog from, so the caller gets the same false
  // as for a cancelled dialog.
  if (context_ == nullptr) return false;
  CServerDetail dialog(*context_, owner);
  return RunModal(dialog) == QDialog::Accepted;
}

bool QtAddinLauncher::LoginDetails(QWidget* owner) {
  if (context_ == nullptr) return false;
  CUserDetail dialog(*context_, owner);
  return RunModal(dialog) == QDialog::Accepted;
}

bool QtAddinLauncher::Reconfig(QWidget* owner) {
  if (context_ == nullptr) return false;
  CReconfigDlg dialog(*context_, owner);
  return RunModal(dialog) == QDialog::Accepted;
}

bool QtAddinLauncher::FolderAccess(QWidget* owner, CServerConnection& connection, std::int32_t folderId) {
  if (context_ == nullptr) return false;
  CAccess dialog(*context_, connection, folderId, owner);
  // The users are loaded before the dialog is shown. A non-zero status is logged, told to the user
  // and returned as false, so the dialog never opens without its list.
  if (const int status = dialog.Load(); status != 0) {
    LOG(ERROR) << "The users of the Korvel server could not be read, return " << status;
    ShowMessage(*context_, owner, QStringLiteral("CannotConnect"), QStringLiteral(
        "The users of the Korvel server could not be read. Please try again later."), common::ui::MessageIcon::Error);
    return false;
  }
  return RunModal(dialog) == QDialog::Accepted;
}

bool QtAddinLauncher::ConfigWizard(QWidget* owner) {
  if (context_ == nullptr) return false;
  CMyWizardSheet wizard(*context_, owner);
  return RunModal(wizard) == QDialog::Accepted;
}

void QtAddinLauncher::SettingsSheet(QWidget* owner) {
  if (context_ == nullptr) return;
  CSettingSheet sheet(*context_, owner);
  // How the sheet was closed is not passed on; the caller only knows that it is closed.
  RunModal(sheet);
}

}  // namespace korvel::addin::ui
