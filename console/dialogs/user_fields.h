// SPDX-License-Identifier: Apache-2.0
#pragma once
// The four fields of a user, as the new-user page and the general page of the user dialog show
// them (full name, e-mail, user name, password, with the two required ones starred), and the
// checks a save makes on them.
//
// Thread rule: UI thread only.
#include <QLineEdit>
#include <QString>

#include <optional>
#include <span>
#include <string>

class QGridLayout;

namespace korvel::console {

struct UserFields {
  QLineEdit* fullName = nullptr;  // "1000"
  QLineEdit* email = nullptr;     // "1001"
  QLineEdit* userName = nullptr;  // "1002"
  QLineEdit* password = nullptr;  // "1003", shown as dots

  // Makes the fields in rows 0 to 3 of grid on page, with their labels (Alt+F, Alt+E, Alt+U,
  // Alt+P) and the red stars "1004" and "1005" beside the full name and the user name.
  static UserFields Build(QWidget* page, QGridLayout* grid);

  // The user name as it is stored: trimmed at both ends.
  std::string TrimmedUserName() const;
  std::string FullNameText() const;
  std::string EmailText() const;
  std::string PasswordText() const;
  void Clear();
};

// The checks of a save, each with its message; the dialogs make them in their own order.
enum class UserCheck { NameEmpty, FullNameEmpty, NameTooShort, EmailInvalid, NameInvalid };

struct FieldProblem {
  QLineEdit* field;
  QString title;  // the field's label, the balloon's title
  QString text;
};

// The first check in order that the fields fail; nothing when they pass all.
std::optional<FieldProblem> FirstUserProblem(const UserFields& fields, std::span<const UserCheck> order);

// A typed password the stored digest would not cover whole (a character outside Latin-1, or
// more than the digest takes); nothing for a password that can be stored.
std::optional<FieldProblem> PasswordProblem(const UserFields& fields);

// The balloon of a field that must not stay empty (the user name when it is in use, a new
// password where one is required).
FieldProblem UserNameInUse(const UserFields& fields);
FieldProblem PasswordRequired(const UserFields& fields);

}  // namespace korvel::console
