// SPDX-License-Identifier: Apache-2.0
#pragma once
// The page of the user dialog that adds users, one after the other: after each user is added
// its fields are empty again for the next.
//
// Thread rule: UI thread only.
#include <QWidget>

#include "console/dialogs/dialog_messages.h"
#include "console/dialogs/user_fields.h"

namespace korvel::console {

class CNewUser final : public QWidget {
  Q_OBJECT

 public:
  CNewUser(ConsoleContext& context, DialogMessages& messages, QWidget* parent);

  // Something is typed, so a save would add a user.
  bool IsModified() const;
  // Validates and adds the user, then tells the tree (new user selected) and empties the
  // fields; false (with a balloon or a message shown) when nothing was added.
  bool Save();
  const UserFields& fields() const { return fields_; }

 signals:
  void changed();

 private:
  ConsoleContext& context_;
  DialogMessages& messages_;
  UserFields fields_;
};

// The question before a user is saved without a password ("emptyPasswordQuestion").
bool ConfirmEmptyPassword(DialogMessages& messages);

}  // namespace korvel::console
