// SPDX-License-Identifier: Apache-2.0
#pragma once
// The exception users dialog: the users for whom the default rule on administering folder
// access (the Security page of the settings) is reversed. OK writes the whole difference between
// the users listed and the users loaded in one transaction, then closes; after a failure nothing
// has changed and the dialog stays open.
//
// Thread rule: UI thread only. The settings sheet makes it, calls Load() and runs it modally
// when Load() succeeded; tests show it instead.
#include <cstdint>
#include <set>

#include "console/dialogs/console_dialog.h"
#include "console/dialogs/user_list_editor.h"

namespace korvel::console {

class CSelectUser final : public ConsoleDialog {
 public:
  explicit CSelectUser(ConsoleContext& context, QWidget* parent = nullptr);

  // Reads the exception list and the users; false (after a message) when they cannot be read.
  bool Load();
  QString HelpTopic() const override { return QStringLiteral("administrator/Settings/security.html"); }

 protected:
  bool IsModified() const override;
  bool Save() override;
  bool EscapeAsks() const override { return true; }

 private:
  void UpdateOk();

  UserListEditor* users_ = nullptr;
  std::set<std::int32_t> loaded_;
};

}  // namespace korvel::console
