// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/exception_users_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/admin_data/db_result.h"
#include "console/dialogs/console_icons.h"

namespace korvel::console {

// Lets the person sort users into exceptions and the rest, and writes only what changed. Load puts
// the stored ids into loaded_, the baseline that IsModified compares with the listed ids and from
// which Save works out removals and additions. The editor's changed signal runs UpdateOk, so OK is
// enabled only while the two sets differ.
CSelectUser::CSelectUser(ConsoleContext& context, QWidget* parent) : ConsoleDialog(context, parent) {
  setObjectName(QStringLiteral("329"));
  setWindowTitle(tr("Select Users"));
  setWindowIcon(ConsoleIcon(ConsoleImage::User));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Select which users are exceptions to the default rules."), this));
  users_ = new UserListEditor(
      {tr("&Users:"), tr("E&xceptions:"), tr("Name"), QStringLiteral("1016"), QStringLiteral("1018"), QString()},
      this);
  layout->addWidget(users_, 1);
  AddButtonRow(layout, QStringLiteral("1027"), QStringLiteral("1028"));
  connect(users_, &UserListEditor::changed, this, &CSelectUser::UpdateOk);
}

bool CSelectUser::Load() {
  common::IdNameMap exceptions;
  common::IdNameMap users;
  // Only kDbFailure stops the loading; a result such as kDbNoRows passes, and an empty list can
  // still be edited.
  if (Db().GetExceptionList(exceptions) == common::kDbFailure || Db().GetUsers(users) == common::kDbFailure) {
    messages().CannotConnect();
    return false;
  }
  users_->Fill(exceptions, users);
  for (const auto& [id, name] : exceptions) loaded_.insert(id);
  UpdateOk();
  users_->box()->setFocus();
  return true;
}

bool CSelectUser::IsModified() const { return users_->Listed() != loaded_; }

void CSelectUser::UpdateOk() { okButton()->setEnabled(IsModified()); }

bool CSelectUser::Save() {
  const std::set<std::int32_t> listed = users_->Listed();
  common::IdList removed;
  common::IdList added;
  // With 3 and 5 loaded and 5 and 8 listed, 3 is removed, 8 is added and 5 is not written.
  for (const std::int32_t id : loaded_) {
    if (!listed.contains(id)) removed.push_back(id);
  }
  for (const std::int32_t id : listed) {
    if (!loaded_.contains(id)) added.push_back(id);
  }
  if (!removed.empty() || !added.empty()) {
    if (Db().UpdateExceptionList(removed, added) != common::kDbSuccess) {
      messages().DatabaseError();
      return false;
    }
  }
  // The baseline moves only after a successful write, so a failed one leaves the difference for
  // the next OK.
  loaded_ = listed;
  return true;
}

}  // namespace korvel::console
