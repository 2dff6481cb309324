// SPDX-License-Identifier: Apache-2.0
#pragma once
// Where the console's dialogs and wizards find the machine's local accounts: the ordinary
// accounts of the password database (user id from UID_MIN to UID_MAX of /etc/login.defs), in
// its order. Dialogs take the list as a function so that tests hand them a fixed one.
//
// Thread rule: UI thread only.
#include <functional>
#include <string>
#include <vector>

namespace korvel::console {

// Appends the machine's local accounts to names; false when they could not be read to the end.
using LocalAccountList = std::function<bool(std::vector<std::string>& names)>;
// The ordinary accounts of this machine (platform/system).
bool SystemLocalAccounts(std::vector<std::string>& names);

}  // namespace korvel::console
