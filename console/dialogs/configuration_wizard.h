// SPDX-License-Identifier: Apache-2.0
#pragma once
// The configuration wizard ("Korvel Configuration"), which a new installation runs first and the
// console runs again when its database cannot be used: the database engine (SQLite file or
// PostgreSQL), where item data goes, local accounts to import and how they log in; the last page
// applies it all. Cancel on the first four pages asks first (the wizard comes back at the next
// start); on pages 5 and 6 it cancels at once; on the last page it is disabled. When the wizard
// closes after its configuration was written, it starts the server.
//
// Thread rule: UI thread only. The launcher runs it modally; tests show it instead.
#include <QWizard>

#include <chrono>

#include "console/dialogs/configuration_choices.h"
#include "console/dialogs/console_context.h"
#include "console/dialogs/dialog_messages.h"
#include "console/dialogs/local_account_list.h"
#include "console/dialogs/path_picker.h"

namespace korvel::console {

class AccountChoicePage;
class CPage1;
class CPage2;
class CPage3;
class CPage4;
class CPage7;
class PasswordKindPage;

class CInit final : public QWizard {
 public:
  enum PageId { kEnginePage = 1, kFilePage, kServerPage, kItemsPage, kAccountsPage, kPasswordsPage, kApplyPage };
  // The page the Help button opens, below the console's help folder.
  static constexpr char kHelpTopic[] = "start_Korvel.html";

  explicit CInit(ConsoleContext& context, QWidget* parent = nullptr, LocalAccountList accounts = SystemLocalAccounts);

  // Finish or Cancel, once the wizard has closed.
  DialogResult Outcome() const { return result() == Accepted ? DialogResult::Finish : DialogResult::Cancel; }
  const ConfigurationChoices& choices() const { return choices_; }

  void SetPathPicker(PathPicker& picker) { picker_ = &picker; }
  void SetStopLimit(std::chrono::milliseconds limit);

  CPage1* enginePage() const { return page1_; }
  CPage2* filePage() const { return page2_; }
  CPage3* serverPage() const { return page3_; }
  CPage4* itemsPage() const { return page4_; }
  AccountChoicePage* accountsPage() const { return page5_; }
  PasswordKindPage* passwordsPage() const { return page6_; }
  CPage7* applyPage() const { return page7_; }

  int nextId() const override;
  bool validateCurrentPage() override;
  void reject() override;
  void done(int result) override;

 private:
  ConsoleContext& context_;
  DialogMessages messages_;
  ConfigurationChoices choices_;
  PathPicker* picker_ = &DesktopPathPicker();
  CPage1* page1_ = nullptr;
  CPage2* page2_ = nullptr;
  CPage3* page3_ = nullptr;
  CPage4* page4_ = nullptr;
  AccountChoicePage* page5_ = nullptr;
  PasswordKindPage* page6_ = nullptr;
  CPage7* page7_ = nullptr;
};

}  // namespace korvel::console
