// SPDX-License-Identifier: Apache-2.0
#pragma once
// The stored form of the add-in's server password on the store's root folder: sealed with the
// user-scope data protection (platform/system/data_protection.h, $XDG_CONFIG_HOME/korvel/user.key)
// and written as Base64. A value that is not in that form is a password stored in plain text
// earlier; it is still read, and written sealed at the next save. Never written in plain text.
#include <string>
#include <string_view>

namespace korvel::addin {

struct OpenedPassword {
  std::string password;
  // The value was in plain text (it should be sealed at the next save).
  bool wasPlain = false;
  // The value is sealed but cannot be opened here (key missing, damaged or another user's):
  // password is empty and error says why. The user must enter the password again.
  bool unreadable = false;
  std::string error;
};

OpenedPassword OpenStoredPassword(std::string_view stored);

// The sealed form; an empty password stays empty. False (with a reason) when it cannot be
// sealed: nothing is to be written then.
bool SealPassword(std::string_view password, std::string& stored, std::string* error = nullptr);

}  // namespace korvel::addin
