// SPDX-License-Identifier: Apache-2.0
#pragma once
// The user dialog. Opened on an existing user it shows two pages, General and Access, and OK
// saves both and closes. Opened with a user id of 0 or below it adds users: one page, and after
// each user added it stays open, empty, for the next; it is closed with Cancel or the close box.
//
// Thread rule: UI thread only. The launcher makes it, calls Load() and runs it modally when
// Load() succeeded; tests show it instead.
#include <QPointer>

#include <cstdint>

#include "console/dialogs/console_dialog.h"
#include "console/dialogs/tab_sheet.h"
#include "console/dialogs/user_general_page.h"

namespace korvel::console {

class CEditUserAccess;
class CNewUser;

class CEditUser final : public ConsoleDialog {
 public:
  // initialTab: -1 the first tab, 1 the Access tab (an existing user only).
  CEditUser(ConsoleContext& context, std::int32_t userId, int initialTab, QWidget* parent = nullptr,
            LocalAccountList accounts = SystemLocalAccounts);

  // Fills the pages from the database; false (after a message) when the dialog cannot open.
  bool Load();
  QString HelpTopic() const override;

  bool IsNewUser() const { return userId_ <= 0; }
  CTabSheet* sheet() const { return sheet_; }

 protected:
  bool IsModified() const override;
  bool Save() override;
  bool EscapeAsks() const override;
  int ResultAfterSave() const override { return IsNewUser() ? Rejected : Accepted; }
  void OnOk() override;

 private:
  void UpdateOk();

  std::int32_t userId_;
  int initialTab_;
  CTabSheet* sheet_ = nullptr;
  CNewUser* newUser_ = nullptr;
  CEditUserGeneral* general_ = nullptr;
  CEditUserAccess* access_ = nullptr;
};

}  // namespace korvel::console
