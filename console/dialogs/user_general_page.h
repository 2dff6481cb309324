// SPDX-License-Identifier: Apache-2.0
#pragma once
// The General page of the user dialog for an existing user: name, e-mail, user name, password
// and, where a local account of the user's name exists, the switch that lets the operating
// system check the password.
//
// The password field shows a placeholder when a password is stored. While nothing is typed, the
// placeholder goes whenever the field gets the focus and comes back when it is left empty. Only
// what the person types counts as a new password (see password_choice.h).
//
// Thread rule: UI thread only.
#include <QCheckBox>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/admin_data/admin_records.h"
#include "console/dialogs/dialog_messages.h"
#include "console/dialogs/local_account_list.h"
#include "console/dialogs/user_fields.h"

namespace korvel::console {

class CEditUserGeneral final : public QWidget {
  Q_OBJECT

 public:
  CEditUserGeneral(ConsoleContext& context, DialogMessages& messages, LocalAccountList accounts, QWidget* parent);

  // Reads the user; false (after a message) when the dialog cannot go on.
  bool Load(std::int32_t userId);
  bool IsModified() const;
  // Validates and writes the user's row, then tells the tree; false (with a balloon or a
  // message shown) when nothing was written.
  bool Save();

  const UserFields& fields() const { return fields_; }
  QCheckBox* systemBox() const { return systemBox_; }

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the stored state: the fields, the placeholder, the box.
  void ShowLoaded();
  void OnBoxClicked(bool checked);

  ConsoleContext& context_;
  DialogMessages& messages_;
  LocalAccountList accounts_;
  UserFields fields_;
  QCheckBox* systemBox_ = nullptr;

  std::int32_t userId_ = 0;
  common::UserRecord loaded_;
  bool localAccount_ = false;  // a local account of the loaded name exists
  QString placeholder_;        // what the password field shows for a stored password
  bool typed_ = false;         // the person typed into the password field
};

}  // namespace korvel::console
