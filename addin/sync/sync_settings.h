// SPDX-License-Identifier: Apache-2.0
#pragma once
// Where the folder tree hands back the entry ids it keeps in the run's copy of the settings
// (the public root and the owner container made last), at once; the receiver saves them.
#include <functional>
#include <string>

namespace korvel::addin {

struct SyncSettingsWriteBack {
  std::function<void(const std::string&)> setPublicRootEntryId;
  std::function<void(const std::string&)> setOwnerContainerEntryId;
};

}  // namespace korvel::addin
