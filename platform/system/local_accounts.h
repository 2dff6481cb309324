// SPDX-License-Identifier: Apache-2.0
#pragma once
// The machine's local user accounts: the ordinary accounts of the password database (those
// whose user id lies in the range /etc/login.defs gives for ordinary users), as the console's
// user dialog and the import wizard offer them.
//
// Thread rule: any thread, but the walk over the password database is not reentrant; one walk
// at a time in the process.
#include <string>
#include <vector>

namespace korvel::platform::system {

struct UidRange {
  unsigned long first = 1000;  // UID_MIN
  unsigned long last = 60000;  // UID_MAX
};

// UID_MIN and UID_MAX of a login.defs file; the defaults for what the file lacks or cannot be
// read.
UidRange ReadUidRange(const std::string& loginDefsPath = "/etc/login.defs");

// The names of the accounts whose user id lies in range, in the order of the password database.
// False when the database could not be read (names holds what was read before).
bool ListLocalAccounts(const UidRange& range, std::vector<std::string>& names);

}  // namespace korvel::platform::system
