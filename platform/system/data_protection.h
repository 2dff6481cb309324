// SPDX-License-Identifier: Apache-2.0
#pragma once
// Protection of stored secrets (the database login password, the add-in's server password):
// AES-256-GCM with a 32-byte key file that only its owner may read. Machine scope uses
// <Korvel folder>/secret.key, so that every program of this machine running as the same
// account can open what another protected; user scope uses $XDG_CONFIG_HOME/korvel/user.key.
// The key file is made (mode 0600) on first use.
#include <string>
#include <string_view>

namespace korvel::platform::sys {

enum class ProtectionScope { Machine, User };

// The key file of a scope.
std::string DataProtectionKeyPath(ProtectionScope scope);

// Seals bytes: a version byte, a 12-byte random nonce, the cipher text and the 16-byte tag.
// False (with a reason) when the key cannot be had or made.
bool ProtectData(std::string_view plain, ProtectionScope scope, std::string& sealed, std::string* error = nullptr);
// Opens what ProtectData sealed with the same scope's key. False (with a reason) when the
// key is missing or different, or the bytes were changed or are not in the sealed form.
bool UnprotectData(std::string_view sealed, ProtectionScope scope, std::string& plain, std::string* error = nullptr);

}  // namespace korvel::platform::sys
