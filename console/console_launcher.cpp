#include "console/console_launcher.h"

#include "console/about_box.h"
#include "console/console_messages.h"

namespace korvel::console {

DialogResult ConsoleLauncher::NotAvailable(const QString& what) {
  ShowConsoleMessage(messages_, parent_, "notAvailableMessage",
                     what + QStringLiteral(" is not available in this version of Korvel Administrator."),
                     common::ui::MessageIcon::Information);
  return DialogResult::Cancel;
}

DialogResult ConsoleLauncher::EditUser(int /*userId*/, int /*initialTab*/) { return NotAvailable("The user dialog"); }

DialogResult ConsoleLauncher::EditGroup(int /*groupId*/) { return NotAvailable("The group dialog"); }

DialogResult ConsoleLauncher::EditFolder(int /*ownerUserId*/, int /*folderId*/) {
  return NotAvailable("The folder dialog");
}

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
