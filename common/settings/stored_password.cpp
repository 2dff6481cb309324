// SPDX-License-Identifier: Apache-2.0
#include "common/settings/stored_password.h"

#include "platform/base/base64.h"
#include "platform/base/utf8.h"
#include "platform/system/data_protection.h"

namespace korvel::common {

// Turns the database password into its stored text and back. Writing seals the bytes for this
// machine and then applies Base64; reading tries the letter form first, and otherwise undoes
// Base64 and unseals the result. Empty text passes straight through in both directions.
bool IsOlderPasswordForm(std::string_view stored) {
  if (stored.empty() || stored.size() % 2 != 0) return false;
  for (char c : stored) {
    if (c < 'a' || c > 'p') return false;
  }
  return true;
}

std::string DecodeOlderPasswordForm(std::string_view stored) {
  std::string out;
  for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
    // The first letter holds the high four bits, with 'a' as 0 and 'p' as 15: "eb" gives 4 and 1,
    // so 0x41, the letter A.
    const char32_t code = static_cast<char32_t>(((stored[i] - 'a') << 4) | (stored[i + 1] - 'a'));
    platform::base::AppendUtf8(out, code);
  }
  return out;
}

bool EncodeStoredPassword(std::string_view password, std::string& stored, std::string* error) {
  if (password.empty()) {
    stored.clear();
    return true;
  }
  std::string sealed;
  if (!platform::sys::ProtectData(password, platform::sys::ProtectionScope::Machine, sealed, error)) return false;
  stored = platform::base::Base64Encode(sealed);
  return true;
}

bool DecodeStoredPassword(std::string_view stored, std::string& password, std::string* error) {
  if (stored.empty()) {
    password.clear();
    return true;
  }
  // This test must precede the Base64 step: "ebec" is valid Base64 too and would decode to
  // unrelated bytes.
  if (IsOlderPasswordForm(stored)) {
    password = DecodeOlderPasswordForm(stored);
    return true;
  }
  const auto sealed = platform::base::Base64Decode(stored);
  if (!sealed) {
    if (error) *error = "the stored password is in no known form";
    return false;
  }
  return platform::sys::UnprotectData(*sealed, platform::sys::ProtectionScope::Machine, password, error);
}

}  // namespace korvel::common
