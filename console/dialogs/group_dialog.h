// SPDX-License-Identifier: Apache-2.0
#pragma once
// The group dialog: a group's name, description and member users, for a new group (id 0 or
// below) or an existing one. OK saves and closes; the tree is told (group added or changed).
//
// Saving writes the group row, then the difference between the members listed and the members
// loaded; a failed membership write is reported and the dialog stays open, and the memberships
// written by then count as loaded, so that the next OK writes only what is left.
//
// Thread rule: UI thread only. The launcher makes it, calls Load() and runs it modally when
// Load() succeeded; tests show it instead.
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdint>
#include <set>
#include <string>

#include "console/dialogs/console_dialog.h"
#include "console/dialogs/user_list_editor.h"

namespace korvel::console {

class CNewGroup final : public ConsoleDialog {
 public:
  CNewGroup(ConsoleContext& context, std::int32_t groupId, QWidget* parent = nullptr);

  // Reads the group and the users; false (after a message) when the dialog cannot open.
  bool Load();
  QString HelpTopic() const override;

 protected:
  bool IsModified() const override;
  bool Save() override;

 private:
  bool IsNewGroup() const { return groupId_ <= 0; }
  bool SaveMembers();
  void UpdateOk();

  std::int32_t groupId_;
  QLineEdit* name_ = nullptr;                // "1000"
  QPlainTextEdit* description_ = nullptr;    // "1001"
  UserListEditor* members_ = nullptr;

  std::string loadedName_;
  std::string loadedDescription_;
  std::set<std::int32_t> loadedMembers_;
};

}  // namespace korvel::console
