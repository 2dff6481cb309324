// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/user_general_page.h"

#include <QEvent>
#include <QGridLayout>

#include <array>

#include "common/admin_data/db_result.h"
#include "common/admin_log.h"
#include "common/password.h"
#include "common/sql_text.h"
#include "console/dialogs/console_dialog.h"
#include "console/dialogs/new_user_page.h"
#include "console/dialogs/password_choice.h"
#include "platform/base/name_compare.h"

namespace korvel::console {
namespace {

// Shows one user's row for editing and writes the changes back. Load reads the row into loaded_,
// ShowLoaded copies it to the widgets, and IsModified compares the two, so loaded_ has to follow
// the database after a write. The password field cannot be compared that way, because it shows a
// placeholder, so typed_ records whether the person edited it. Load must come before Save, which
// writes to the user id that Load kept.
constexpr std::array kEditUserChecks{UserCheck::NameEmpty, UserCheck::FullNameEmpty, UserCheck::NameTooShort,
                                     UserCheck::EmailInvalid, UserCheck::NameInvalid};

// Four characters no one types, so that an untouched field is told from a typed password.
const QString kPlaceholder(4, QChar(0x0001));

// The stored password doubles as the switch: one reserved value in its place means that the
// operating system checks the password.
bool IsSystemChecked(const std::string& stored) { return stored == common::kOsAccountPassword; }

}  // namespace

CEditUserGeneral::CEditUserGeneral(ConsoleContext& context, DialogMessages& messages, LocalAccountList accounts,
                                   QWidget* parent)
    : QWidget(parent), context_(context), messages_(messages), accounts_(std::move(accounts)) {
  setObjectName(QStringLiteral("320"));
  auto* grid = new QGridLayout(this);
  fields_ = UserFields::Build(this, grid);
  systemBox_ = new QCheckBox(tr("Local Account Authentication "), this);
  systemBox_->setObjectName(QStringLiteral("1066"));
  grid->addWidget(systemBox_, 4, 1);
  grid->setRowStretch(5, 1);
  RefuseNameCharacters(fields_.userName);
  fields_.password->installEventFilter(this);

  // textChanged also fires for setText, so changed() can be emitted while ShowLoaded is still
  // filling the page.
  for (QLineEdit* edit : {fields_.fullName, fields_.email, fields_.userName}) {
    connect(edit, &QLineEdit::textChanged, this, &CEditUserGeneral::changed);
  }
  // textEdited fires for the person's edits but not for setText or clear. With textChanged,
  // showing or removing the placeholder would count as typing a new password.
  connect(fields_.password, &QLineEdit::textEdited, this, [this] {
    typed_ = true;
    emit changed();
  });
  // clicked is not emitted by setChecked, so ShowLoaded can set the box without running
  // OnBoxClicked.
  connect(systemBox_, &QCheckBox::clicked, this, &CEditUserGeneral::OnBoxClicked);
}

bool CEditUserGeneral::Load(std::int32_t userId) {
  userId_ = userId;
  const int result = context_.state.Db().GetUserFromID(userId, loaded_);
  if (result == common::kDbNoRows) {
    messages_.Warning(QStringLiteral("userGoneMessage"), tr("This user no longer exists."));
    return false;
  }
  if (result != common::kDbSuccess) {
    messages_.CannotConnect();
    return false;
  }
  std::vector<std::string> accounts;
  // A missing or failed account list does not stop the dialog. With no matching name the box stays
  // hidden, unless the operating system checks the password already.
  if (!accounts_ || !accounts_(accounts)) common::AdminLog::Instance().Write("GetListUser error");
  localAccount_ = false;
  for (const std::string& account : accounts) {
    if (platform::base::NamesEqual(account, loaded_.UserName)) localAccount_ = true;
  }
  ShowLoaded();
  return true;
}

void CEditUserGeneral::ShowLoaded() {
  fields_.fullName->setText(QString::fromStdString(loaded_.FullName));
  fields_.email->setText(QString::fromStdString(loaded_.Email));
  fields_.userName->setText(QString::fromStdString(loaded_.UserName));
  // With no stored password the field stays truly empty, so the person can see that there is none.
  placeholder_ = loaded_.strPassword.empty() ? QString() : kPlaceholder;
  fields_.password->setText(placeholder_);
  typed_ = false;
  const bool systemChecked = IsSystemChecked(loaded_.strPassword);
  systemBox_->setChecked(systemChecked);
  fields_.password->setEnabled(!systemChecked);
  fields_.userName->setEnabled(!systemChecked);
  // The switch shows where it can mean something: a local account of that name exists, or the
  // operating system checks the password now (so that it can be switched off when the account
  // is gone).
  systemBox_->setVisible(localAccount_ || systemChecked);
}

// typed_ stays set when the person deletes what was typed, so an emptied password field still
// counts as a change.
bool CEditUserGeneral::IsModified() const {
  return typed_ || fields_.fullName->text().toStdString() != loaded_.FullName ||
         fields_.email->text().toStdString() != loaded_.Email ||
         fields_.userName->text().toStdString() != loaded_.UserName ||
         systemBox_->isChecked() != IsSystemChecked(loaded_.strPassword);
}

// Checking the box drops a typed password and locks the user name, which is what ties the user to
// the local account. Unchecking unlocks both fields but leaves the placeholder with typed_ false,
// so its characters are not taken for a password.
void CEditUserGeneral::OnBoxClicked(bool checked) {
  if (checked) {
    fields_.password->setText(kPlaceholder);
    typed_ = false;
  }
  fields_.password->setEnabled(!checked);
  fields_.userName->setEnabled(!checked);
  emit changed();
}

// Once typed_ is set the field is left alone, so a password the person has emptied does not turn
// back into the placeholder.
bool CEditUserGeneral::eventFilter(QObject* watched, QEvent* event) {
  // Untouched, the field is empty while it has the focus and shows the placeholder when it is
  // left, so that nothing typed ever joins the placeholder's characters.
  if (watched == fields_.password && !typed_) {
    if (event->type() == QEvent::FocusIn) {
      fields_.password->clear();
    } else if (event->type() == QEvent::FocusOut && fields_.password->text().isEmpty()) {
      fields_.password->setText(placeholder_);
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool CEditUserGeneral::Save() {
  if (const auto problem = FirstUserProblem(fields_, kEditUserChecks)) {
    messages_.FieldBalloon(problem->field, problem->title, problem->text);
    return false;
  }
  // The field's text may be just the placeholder, so typed_ goes along to tell whether it counts.
  const PasswordChoice password =
      ChoosePassword({loaded_.strPassword, systemBox_->isChecked(), typed_, fields_.PasswordText()});
  switch (password.step) {
    case PasswordStep::AskNew: {
      const FieldProblem required = PasswordRequired(fields_);
      messages_.FieldBalloon(required.field, required.title, required.text);
      return false;
    }
    case PasswordStep::ConfirmEmpty:
      if (!ConfirmEmptyPassword(messages_)) {
        fields_.password->setFocus();
        return false;
      }
      break;
    case PasswordStep::Write:
      // With the box checked the field holds only the placeholder, so there is no typed password
      // to check.
      if (!systemBox_->isChecked()) {
        if (const auto problem = PasswordProblem(fields_)) {
          messages_.FieldBalloon(problem->field, problem->title, problem->text);
          return false;
        }
      }
      break;
    case PasswordStep::Keep:
      break;
  }
  // Write and a confirmed ConfirmEmpty both store password.value; AskNew has already returned.
  const bool writePassword = password.step != PasswordStep::Keep;

  common::UserChange change;
  change.UserName = fields_.TrimmedUserName();
  change.FullName = fields_.FullNameText();
  change.Email = fields_.EmailText();
  change.Password = password.value;
  change.PasswordChanged = writePassword;
  // Both sides are trimmed, so a stored "ann " shown and saved unchanged is not reported as a
  // rename.
  change.NameChanged = change.UserName != common::TrimWhiteSpace(loaded_.UserName);
  const int result = context_.state.Db().UpdateUser(userId_, change);
  // The write itself reports a name that is taken; no lookup is made before it.
  if (result == common::kDbNameUsed) {
    const FieldProblem inUse = UserNameInUse(fields_);
    messages_.FieldBalloon(inUse.field, inUse.title, inUse.text);
    return false;
  }
  if (result != common::kDbSuccess) {
    messages_.DatabaseError();
    return false;
  }

  // The row now holds what the page shows; a later save starts from there.
  loaded_.UserName = change.UserName;
  // A typed " Ann " becomes "Ann" here and, through ShowLoaded, in the field too, so IsModified is
  // false after the save.
  loaded_.FullName = common::TrimWhiteSpace(change.FullName);
  loaded_.Email = common::TrimWhiteSpace(change.Email);
  if (writePassword) loaded_.strPassword = change.Password;
  ShowLoaded();

  // These are set before UpdateTree, so that anything reading them during the update finds the
  // values of this save.
  context_.state.SelectedUserName = change.UserName;
  context_.state.SelectedUserId = userId_;
  context_.state.UserIconChange = password.iconChange;
  context_.shell.UpdateTree(update::kUserChanged);
  return true;
}

}  // namespace korvel::console
