// SPDX-License-Identifier: Apache-2.0
#pragma once
// The two wizard pages that the configuration wizard and the user import wizard share: the
// choice of local accounts to import (a list with check boxes, "Select All", "Unselect All") and
// how the imported users authenticate (the operating system checks the password, or no
// password, which is confirmed first because anyone could then log in with such a name).
//
// Thread rule: UI thread only.
#include <QWizardPage>

#include <string>
#include <vector>

#include "console/dialogs/dialog_messages.h"
#include "console/dialogs/local_account_list.h"

class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace korvel::console {

class AccountChoicePage final : public QWizardPage {
  Q_OBJECT

 public:
  // requireOne: Next waits until a row is checked.
  AccountChoicePage(const QString& objectName, const QString& text, bool requireOne, QWidget* parent = nullptr);

  // Lists the accounts, unchecked (the rows the source gave before a failure, which is logged).
  void Fill(const LocalAccountList& accounts);
  // The checked names in list order.
  std::vector<std::string> Checked() const;
  bool AnyChecked() const;

  bool isComplete() const override;

  QTreeWidget* list() const { return list_; }
  QPushButton* selectAll() const { return selectAll_; }
  QPushButton* unselectAll() const { return unselectAll_; }

 private:
  void CheckAll(bool checked);

  bool requireOne_;
  QTreeWidget* list_ = nullptr;
  QPushButton* selectAll_ = nullptr;
  QPushButton* unselectAll_ = nullptr;
};

class PasswordKindPage final : public QWizardPage {
 public:
  PasswordKindPage(const QString& objectName, const QString& blankText, DialogMessages& messages,
                   QWidget* parent = nullptr);

  // "-1" when the operating system checks the passwords, else empty.
  std::string PasswordValue() const;
  // Next with "no password" asks first; No stays on the page.
  bool validatePage() override;

  QRadioButton* checkedBySystem() const { return system_; }
  QRadioButton* blank() const { return blank_; }

 private:
  DialogMessages& messages_;
  QRadioButton* system_ = nullptr;
  QRadioButton* blank_ = nullptr;
};

}  // namespace korvel::console
