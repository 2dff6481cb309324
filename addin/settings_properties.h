// SPDX-License-Identifier: Apache-2.0
#pragma once
// The table of the settings kept as properties on the store's root folder, and its reader and
// writer. Flags are written as 16-bit integers, numbers as 32-bit integers, texts as strings,
// the password in its sealed form (user_password.h).
#include <string>

#include "addin/addin_settings.h"
#include "platform/store/store.h"

namespace korvel::addin {

struct PropertyReadResult {
  bool passwordWasPlain = false;
};

// Reads every property of the table into settings (see CAddinConfig::LoadFromStore).
PropertyReadResult ReadSettingsProperties(platform::store::Folder& root, AddinSettings& settings);

// Puts every property of the table (held until the folder's Save). sealedPassword is the
// password's stored form; with writePassword false the stored password is left as it is.
void PutSettingsProperties(platform::store::Folder& root, const AddinSettings& settings,
                           const std::string& sealedPassword, bool writePassword);

}  // namespace korvel::addin
