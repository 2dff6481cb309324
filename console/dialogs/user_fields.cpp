// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/user_fields.h"

#include <QGridLayout>
#include <QLabel>

#include "common/names.h"
#include "common/password.h"
#include "common/sql_text.h"
#include "console/dialogs/console_dialog.h"
#include "console/dialogs/console_texts.h"

namespace korvel::console {
namespace {

// Builds the four line edits of a user and checks what was typed in them. Build returns a plain
// struct of pointers to widgets that belong to the page, so copies refer to the same edits and are
// usable only while the page lives. The text getters feed both the checks and the save. The checks
// only read the fields and return a FieldProblem with the edit, a title and a message; showing it
// is left to the caller.
constexpr int kNameLimit = 255;
// Counted in code points after trimming. The message of the NameTooShort check spells the number
// out, so both must change together.
constexpr int kShortestUserName = 3;

QLineEdit* AddField(QWidget* page, QGridLayout* grid, int row, const QString& label, const QString& name) {
  auto* edit = new QLineEdit(page);
  edit->setObjectName(name);
  auto* text = new QLabel(label, page);
  text->setBuddy(edit);
  grid->addWidget(text, row, 0);
  grid->addWidget(edit, row, 1);
  return edit;
}

void AddStar(QWidget* page, QGridLayout* grid, int row, const QString& name) {
  grid->addWidget(MakeRequiredMark(page, name), row, 2);
}

std::string Utf8(const QLineEdit* edit) { return edit->text().toStdString(); }

QString Field(const char* title) { return QString::fromLatin1(title); }

}  // namespace

UserFields UserFields::Build(QWidget* page, QGridLayout* grid) {
  UserFields fields;
  fields.fullName = AddField(page, grid, 0, QObject::tr("&Full Name:"), QStringLiteral("1000"));
  fields.email = AddField(page, grid, 1, QObject::tr("&E-mail:"), QStringLiteral("1001"));
  fields.userName = AddField(page, grid, 2, QObject::tr("&User Name:"), QStringLiteral("1002"));
  fields.password = AddField(page, grid, 3, QObject::tr("&Password:"), QStringLiteral("1003"));
  fields.password->setEchoMode(QLineEdit::Password);
  // The password has no limit of its own here; PasswordProblem checks its length when it is saved.
  for (QLineEdit* edit : {fields.fullName, fields.email, fields.userName}) edit->setMaxLength(kNameLimit);
  AddStar(page, grid, 0, QStringLiteral("1004"));
  AddStar(page, grid, 2, QStringLiteral("1005"));
  return fields;
}

std::string UserFields::TrimmedUserName() const { return common::TrimWhiteSpace(Utf8(userName)); }
std::string UserFields::FullNameText() const { return Utf8(fullName); }
std::string UserFields::EmailText() const { return Utf8(email); }
// Blanks at either end are kept, so they reach the checks and the save as typed.
std::string UserFields::PasswordText() const { return Utf8(password); }

void UserFields::Clear() {
  for (QLineEdit* edit : {fullName, email, userName, password}) edit->clear();
}

// The order decides which message the person sees: an empty user name fails both NameEmpty and
// NameTooShort, and the one listed first is reported. The name is trimmed before it is checked, so
// " ab " passes NameEmpty as "ab" and then fails NameTooShort with 2 characters.
std::optional<FieldProblem> FirstUserProblem(const UserFields& fields, std::span<const UserCheck> order) {
  const QString userName = QString::fromStdString(fields.TrimmedUserName());
  const QString userTitle = Field("User Name");
  for (const UserCheck check : order) {
    switch (check) {
      case UserCheck::NameEmpty:
        if (userName.isEmpty()) return FieldProblem{fields.userName, userTitle, PleaseEnterText(userTitle)};
        break;
      case UserCheck::FullNameEmpty:
        // FullNameText returns the text as typed, so it is trimmed here to make a field of blanks
        // count as empty.
        if (common::TrimWhiteSpace(fields.FullNameText()).empty()) {
          return FieldProblem{fields.fullName, Field("Full Name"), PleaseEnterText(Field("Full Name"))};
        }
        break;
      case UserCheck::NameTooShort:
        // toUcs4 counts code points where QString::size counts UTF-16 units: two characters
        // outside the basic plane have a size of 4 but count as 2 here and are refused.
        if (userName.toUcs4().size() < kShortestUserName) {
          return FieldProblem{fields.userName, userTitle,
                              Field("The user name must be at least 3 characters in length.   ")};
        }
        break;
      case UserCheck::EmailInvalid:
        // The e-mail is optional, so an empty field passes; otherwise an @ anywhere is enough.
        if (!fields.email->text().isEmpty() && !fields.email->text().contains(QLatin1Char('@'))) {
          return FieldProblem{fields.email, Field("E_Mail"),
                              Field("Please enter a valid e-mail address.\nFor example: someone@example.org")};
        }
        break;
      case UserCheck::NameInvalid:
        if (!common::IsValidName(fields.TrimmedUserName())) {
          return FieldProblem{fields.userName, userTitle, InvalidNameText(userTitle)};
        }
        break;
    }
  }
  return std::nullopt;
}

std::optional<FieldProblem> PasswordProblem(const UserFields& fields) {
  if (common::DigestCoversPassword(fields.PasswordText())) return std::nullopt;
  return FieldProblem{fields.password, Field("Password"),
                      Field("The password can hold only characters of Western European languages (Latin-1), "
                            "at most 1023 of them.")};
}

FieldProblem UserNameInUse(const UserFields& fields) {
  return {fields.userName, Field("User Name"), NameInUseText(Field("User Name"))};
}

FieldProblem PasswordRequired(const UserFields& fields) {
  return {fields.password, Field("Password"), PleaseEnterText(Field("Password"))};
}

}  // namespace korvel::console
