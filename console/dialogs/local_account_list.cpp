// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/local_account_list.h"

#include "platform/system/local_accounts.h"

namespace korvel::console {

// Reads the user id range anew on each call and passes on the platform function's result
// unchanged.
bool SystemLocalAccounts(std::vector<std::string>& names) {
  return platform::system::ListLocalAccounts(platform::system::ReadUidRange(), names);
}

}  // namespace korvel::console
