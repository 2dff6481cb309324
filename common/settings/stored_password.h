// SPDX-License-Identifier: Apache-2.0
#pragma once
// The stored form of the database login password in KorvelServer.ini: protected with the
// machine-scope data protection and written as Base64. The older letter form (two letters
// a..p per character) is still read, never written.
#include <string>
#include <string_view>

namespace korvel::common {

// The written form; an empty password stays empty. False (with a reason) when it cannot be
// protected; nothing is then to be written.
bool EncodeStoredPassword(std::string_view password, std::string& stored, std::string* error = nullptr);
// The password from either form; an empty value gives an empty password. False (with a
// reason) when the value is in neither form or cannot be opened on this machine.
bool DecodeStoredPassword(std::string_view stored, std::string& password, std::string* error = nullptr);

// True for a value of even length made only of the letters a to p.
bool IsOlderPasswordForm(std::string_view stored);
// Older form: each pair of letters gives one character up to U+00FF (returned as UTF-8).
std::string DecodeOlderPasswordForm(std::string_view stored);

}  // namespace korvel::common
