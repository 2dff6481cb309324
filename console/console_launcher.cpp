#include "console/console_launcher.h"

#include "console/about_box.h"
#include "console/console_messages.h"
#include "console/dialogs/exception_users_dialog.h"
#include "console/dialogs/folder_dialog.h"
#include "console/dialogs/group_dialog.h"
#include "console/dialogs/user_dialog.h"

namespace korvel::console {

DialogResult ConsoleLauncher::NotAvailable(const QString& what) {
  ShowConsoleMessage(messages_, parent_, "notAvailableMessage",
                     what + QStringLiteral(" is not available in this version of Korvel Administrator."),
                     common::ui::MessageIcon::Information);
  return DialogResult::Cancel;
}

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

DialogResult ConsoleLauncher::ServerSettings(int /*startPage*/) { return NotAvailable("The server settings dialog"); }

DialogResult ConsoleLauncher::ConfigurationWizard() { return NotAvailable("The configuration wizard"); }

DialogResult ConsoleLauncher::ImportUsers() { return NotAvailable("The user import wizard"); }

DialogResult ConsoleLauncher::CompactDatabase() { return NotAvailable("The database compaction"); }

DialogResult ConsoleLauncher::About() {
  if (context_ == nullptr) return DialogResult::Cancel;
  AboutBox box(messages_, context_->desktop, parent_);
  box.exec();
  return DialogResult::Ok;
}

}  // namespace korvel::console
