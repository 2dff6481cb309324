// SPDX-License-Identifier: Apache-2.0
#pragma once
// The user import wizard ("User Import Wizard"): the local accounts to import, how the new users
// authenticate, and the import itself with a progress bar, through the console's connection.
// Accounts that cannot be imported (a name already used, a failed write) go to the console log;
// the wizard always finishes. Cancel is disabled while the import runs.
//
// Thread rule: UI thread only. The launcher runs it modally; tests show it instead.
#include <QWizard>

#include <memory>

#include "console/dialogs/console_context.h"
#include "console/dialogs/dialog_messages.h"
#include "console/dialogs/local_account_list.h"

class QLabel;
class QProgressBar;

namespace korvel::console {

class AccountChoicePage;
class ImportProgress;
class PasswordKindPage;
class UserImporter;

class CImportPage3 final : public QWizardPage {
 public:
  CImportPage3(ConsoleContext& context, AccountChoicePage& accounts, PasswordKindPage& passwords,
               QWidget* parent = nullptr);
  ~CImportPage3() override;

  void initializePage() override;
  bool isComplete() const override { return done_; }
  bool Running() const { return started_ && !done_; }

  QLabel* heading() const { return heading_; }
  QLabel* status() const { return status_; }
  QProgressBar* bar() const { return bar_; }

 private:
  void Begin();
  void Ended();

  ConsoleContext& context_;
  AccountChoicePage& accounts_;
  PasswordKindPage& passwords_;
  QLabel* heading_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* bar_ = nullptr;
  std::unique_ptr<UserImporter> importer_;
  ImportProgress* progress_ = nullptr;
  bool started_ = false;
  bool done_ = false;
};

class CImportSheet final : public QWizard {
 public:
  enum PageId { kAccountsPage = 1, kPasswordsPage, kImportPage };
  // The page the Help button opens, below the console's help folder.
  static constexpr char kHelpTopic[] = "administrator/Users/import_users.html";

  explicit CImportSheet(ConsoleContext& context, QWidget* parent = nullptr,
                        LocalAccountList accounts = SystemLocalAccounts);

  // Finish after the import, else Cancel.
  DialogResult Outcome() const { return result() == Accepted ? DialogResult::Finish : DialogResult::Cancel; }

  AccountChoicePage* accountsPage() const { return accounts_; }
  PasswordKindPage* passwordsPage() const { return passwords_; }
  CImportPage3* importPage() const { return import_; }

  void reject() override;

 private:
  DialogMessages messages_;
  AccountChoicePage* accounts_ = nullptr;
  PasswordKindPage* passwords_ = nullptr;
  CImportPage3* import_ = nullptr;
};

}  // namespace korvel::console
