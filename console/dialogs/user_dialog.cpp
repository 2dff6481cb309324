// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/user_dialog.h"

#include <QVBoxLayout>

#include "console/dialogs/console_icons.h"
#include "console/dialogs/new_user_page.h"
#include "console/dialogs/user_access_page.h"

namespace korvel::console {

// Hosts either one page for a new user or the General and Access pages for an existing one, and
// passes loading, saving and the modified test on to them. Only the pages of the chosen form are
// created; the other pointers stay null, so the methods test newUser_ or IsNewUser before they
// touch general_ or access_. Each page's changed signal leads to UpdateOk, which enables OK only
// while something differs. Load has to succeed before the pages of an existing user hold his data.
CEditUser::CEditUser(ConsoleContext& context, std::int32_t userId, int initialTab, QWidget* parent,
                     LocalAccountList accounts)
    : ConsoleDialog(context, parent), userId_(userId), initialTab_(initialTab) {
  setObjectName(QStringLiteral("318"));
  setWindowIcon(ConsoleIcon(ConsoleImage::User));
  auto* layout = new QVBoxLayout(this);
  sheet_ = new CTabSheet(this);
  layout->addWidget(sheet_, 1);
  if (IsNewUser()) {
    setWindowTitle(tr("New User"));
    newUser_ = new CNewUser(context, messages(), sheet_);
    sheet_->AddPage(newUser_, tr("General"));
    connect(newUser_, &CNewUser::changed, this, &CEditUser::UpdateOk);
  } else {
    setWindowTitle(tr("Edit User"));
    general_ = new CEditUserGeneral(context, messages(), std::move(accounts), sheet_);
    access_ = new CEditUserAccess(context, messages(), sheet_);
    sheet_->AddPage(general_, tr("General"));
    sheet_->AddPage(access_, tr("Access"));
    connect(general_, &CEditUserGeneral::changed, this, &CEditUser::UpdateOk);
    connect(access_, &CEditUserAccess::changed, this, &CEditUser::UpdateOk);
  }
  AddButtonRow(layout);
}

bool CEditUser::Load() {
  // A new user has nothing to read. For an existing one, the first page that fails ends the load.
  if (!IsNewUser() && (!general_->Load(userId_) || !access_->Load(userId_))) return false;
  // A negative tab means that the caller asked for none: the first page opens with the cursor in
  // the full name. Otherwise the focus is set only if the Access page is the one shown.
  if (initialTab_ < 0) {
    sheet_->ShowFirst();
    (newUser_ ? newUser_->fields() : general_->fields()).fullName->setFocus();
  } else {
    sheet_->ShowAt(initialTab_);
    if (access_ && sheet_->currentWidget() == access_) access_->holderBox()->setFocus();
  }
  // Sets the button's first state, before any page has reported a change.
  UpdateOk();
  return true;
}

bool CEditUser::IsModified() const {
  if (newUser_) return newUser_->IsModified();
  return general_->IsModified() || access_->IsModified();
}

void CEditUser::UpdateOk() { okButton()->setEnabled(IsModified()); }

bool CEditUser::Save() {
  if (newUser_) return newUser_->Save();
  // A balloon of the General page must point at a field on screen.
  sheet_->SelectPage(0);
  // General is written first, and Access is not tried if that fails. If Access fails, what General
  // wrote stays written.
  if (!general_->Save()) {
    UpdateOk();
    return false;
  }
  const bool saved = access_->Save();
  // Page 1 is Access, by the order of the AddPage calls; it comes forward because the failure is
  // there.
  if (!saved) sheet_->SelectPage(1);
  // Needed after a failure too, since a partial save changes what still differs.
  UpdateOk();
  return saved;
}

void CEditUser::OnOk() {
  if (!Save()) return;
  // New users: the form waits for the next one.
  if (!newUser_) accept();
}

QString CEditUser::HelpTopic() const {
  // Tested first because access_ is null in this form.
  if (newUser_) return QStringLiteral("administrator/Users/add_users.html");
  if (sheet_->currentWidget() == access_) return QStringLiteral("administrator/access_rights_user.html");
  return QStringLiteral("administrator/Users/user_details_view.html");
}

// True only while the dialog's focus widget lies inside the tab sheet, so not for a button in the
// row below it.
bool CEditUser::EscapeAsks() const {
  const QWidget* focus = focusWidget();
  return focus != nullptr && sheet_->isAncestorOf(focus);
}

}  // namespace korvel::console
