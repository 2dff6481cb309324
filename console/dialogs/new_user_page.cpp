// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/new_user_page.h"

#include <QGridLayout>

#include <array>

#include "common/admin_data/db_result.h"
#include "common/password.h"
#include "console/dialogs/console_dialog.h"

namespace korvel::console {
namespace {

// Lets an administrator enter a new user and writes it to the database. Each edit of the four
// fields is passed on as changed. Save goes from the field checks to the password check, the
// question about an empty password and the write; a failure on the way shows a message and returns
// false with the entries kept. Success makes the new user the selected one, tells the tree and
// empties the fields for the next.
constexpr std::array kNewUserChecks{UserCheck::EmailInvalid, UserCheck::FullNameEmpty, UserCheck::NameEmpty,
                                    UserCheck::NameTooShort, UserCheck::NameInvalid};

}  // namespace

bool ConfirmEmptyPassword(DialogMessages& messages) {
  return messages.AskYesNo(QStringLiteral("emptyPasswordQuestion"),
                           QStringLiteral("The password is empty, so this user can log in without a password.\n"
                                          "Would you like to save the user without a password?"),
                           common::ui::MessageAnswer::No);
}

CNewUser::CNewUser(ConsoleContext& context, DialogMessages& messages, QWidget* parent)
    : QWidget(parent), context_(context), messages_(messages) {
  setObjectName(QStringLiteral("316"));
  auto* grid = new QGridLayout(this);
  fields_ = UserFields::Build(this, grid);
  grid->setRowStretch(4, 1);
  RefuseNameCharacters(fields_.userName);
  for (QLineEdit* edit : {fields_.fullName, fields_.email, fields_.userName, fields_.password}) {
    connect(edit, &QLineEdit::textChanged, this, &CNewUser::changed);
  }
}

bool CNewUser::IsModified() const {
  for (const QLineEdit* edit : {fields_.fullName, fields_.email, fields_.userName, fields_.password}) {
    // The text counts as typed, so a single space already makes the page modified.
    if (!edit->text().isEmpty()) return true;
  }
  return false;
}

bool CNewUser::Save() {
  if (const auto problem = FirstUserProblem(fields_, kNewUserChecks)) {
    messages_.FieldBalloon(problem->field, problem->title, problem->text);
    return false;
  }
  const std::string password = fields_.PasswordText();
  if (const auto problem = PasswordProblem(fields_)) {
    messages_.FieldBalloon(problem->field, problem->title, problem->text);
    return false;
  }
  // Asked only after all field checks have passed. If the user declines, nothing is written and
  // the focus goes to the password.
  if (password.empty() && !ConfirmEmptyPassword(messages_)) {
    fields_.password->setFocus();
    return false;
  }
  // Trimmed once and used for both the row and the selection, so the two names agree.
  const std::string userName = fields_.TrimmedUserName();
  std::int32_t newId = 0;
  // An empty password is passed as an empty string, not as the hash of one.
  const int result = context_.state.Db().NewUser(newId, fields_.FullNameText(), fields_.EmailText(), userName,
                                                 password.empty() ? std::string() : common::HashPassword(password));
  // A name in use shows only when the write is tried. This test must precede the general one,
  // which would report it as a database error.
  if (result == common::kDbNameUsed) {
    const FieldProblem inUse = UserNameInUse(fields_);
    messages_.FieldBalloon(inUse.field, inUse.title, inUse.text);
    return false;
  }
  if (result != common::kDbSuccess) {
    messages_.DatabaseError();
    return false;
  }
  // The selection is set before UpdateTree, so that it already names the new user when the tree is
  // told.
  context_.state.SelectedUserId = newId;
  context_.state.SelectedUserName = userName;
  context_.shell.UpdateTree(update::kUserAdded);
  fields_.Clear();
  fields_.fullName->setFocus();
  return true;
}

}  // namespace korvel::console
