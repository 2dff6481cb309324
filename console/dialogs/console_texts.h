// SPDX-License-Identifier: Apache-2.0
#pragma once
// Texts that several console windows show. The blanks at the ends belong to the texts.
#include <QString>

namespace korvel::console {

inline constexpr char kCannotConnectText[] =
    "Korvel Administrator cannot connect the database!   \n\n"
    "Please make sure the PostgreSQL is running or the Korvel.db database exists.";
inline constexpr char kSaveChangesQuestion[] = "Would you like to save your changes?     ";

// "Please enter <field>."
inline QString PleaseEnterText(const QString& field) {
  return QStringLiteral("Please enter %1.      ").arg(field);
}
// A name holding < > or &.
inline QString InvalidNameText(const QString& field) {
  return QStringLiteral("Invalid %1 name, a %1 name cannot contain any of the following characters: < > &    ")
      .arg(field);
}
// A name another record already has.
inline QString NameInUseText(const QString& field) {
  return QStringLiteral("This %1 is already in use.\nPlease choose another.   ").arg(field);
}

}  // namespace korvel::console
