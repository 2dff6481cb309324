// SPDX-License-Identifier: Apache-2.0
#include "addin/user_password.h"

#include <optional>

#include "platform/base/base64.h"
#include "platform/system/data_protection.h"

namespace korvel::addin {
namespace {

namespace sys = platform::sys;

// The sealed form's version byte and its smallest size: version, nonce and tag.
constexpr unsigned char kSealedVersion = 1;
// 29 bytes, the size with no content at all, so anything shorter cannot be a sealed value.
constexpr std::size_t kSealedMinimum = 1 + 12 + 16;

bool LooksSealed(const std::optional<std::string>& bytes) {
  // The size test must come before the read of the first byte, which an empty string does not
  // have.
  return bytes && bytes->size() >= kSealedMinimum && static_cast<unsigned char>((*bytes)[0]) == kSealedVersion;
}

}  // namespace

OpenedPassword OpenStoredPassword(std::string_view stored) {
  OpenedPassword opened;
  if (stored.empty()) return opened;
  const std::optional<std::string> sealed = platform::base::Base64Decode(stored);
  // Base64 needs at least 39 characters for 29 bytes, so a shorter plain password always takes
  // this branch.
  if (!LooksSealed(sealed)) {
    opened.password = std::string(stored);
    opened.wasPlain = true;
    return opened;
  }
  if (!sys::UnprotectData(*sealed, sys::ProtectionScope::User, opened.password, &opened.error)) {
    // UnprotectData is handed opened.password itself, so whatever a failed call left there is
    // cleared.
    opened.password.clear();
    opened.unreadable = true;
  }
  return opened;
}

bool SealPassword(std::string_view password, std::string& stored, std::string* error) {
  // Empty text is not sealed, which matches the early return in OpenStoredPassword.
  if (password.empty()) {
    stored.clear();
    return true;
  }
  std::string sealed;
  // On failure stored is left untouched, so the caller still holds its earlier value.
  if (!sys::ProtectData(password, sys::ProtectionScope::User, sealed, error)) return false;
  stored = platform::base::Base64Encode(sealed);
  return true;
}

}  // namespace korvel::addin
