// SPDX-License-Identifier: Apache-2.0
#pragma once
// What saving the user dialog does with the stored password. The password changes only when
// the person typed a new one, or when "local account authentication" is switched on or off:
// on, the operating system checks the password ("-1"); off after it was on, a new password is
// required. An untouched password field keeps what is stored, whatever the user is called, so
// that a user named like a local account is never left without a password. An empty password
// is written only after the person confirmed it.
#include <string>

namespace korvel::console {

struct PasswordState {
  std::string stored;          // Users.strPassword as loaded: a digest, "-1" or empty
  bool systemChecks = false;   // the authentication box is checked now
  bool typed = false;          // the person typed into the password field
  std::string text;            // what the field holds (UTF-8)
};

enum class PasswordStep {
  Keep,          // write nothing about the password
  Write,         // write value
  AskNew,        // the operating system checked it before: a new password must be typed
  ConfirmEmpty,  // value is empty: write it only after the person confirmed
};

struct PasswordChoice {
  PasswordStep step = PasswordStep::Keep;
  std::string value;  // the stored form to write
  int iconChange = 0;  // user_icon:: code for the tree (0: the image stays)
};

PasswordChoice ChoosePassword(const PasswordState& state);

}  // namespace korvel::console
