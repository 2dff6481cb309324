// SPDX-License-Identifier: Apache-2.0
#pragma once
// What this account cannot do with the shared files of this machine's Korvel folder
// (platform/system/shared_files.h), for the server or for the console: one text per file, each
// naming the file, its owner, group and mode, and the one command that fixes it. Nothing when
// the Korvel folder is unknown.
#include <string>
#include <vector>

#include "platform/system/shared_files.h"

namespace korvel::common {

// databaseType and databaseFile as the settings file names them: type 1 a SQLite file, checked
// when it lies below the Korvel folder; -1 (the settings could not be read) checks the default
// database file; any other type none.
std::vector<std::string> SharedAccessProblems(platform::sys::SharingSide side, int databaseType,
                                              const std::string& databaseFile);

// The database file of the shared-files table (relative to korvelFolder), by the same rule;
// empty for none.
std::string SharedDatabasePath(const std::string& korvelFolder, int databaseType, const std::string& databaseFile);

}  // namespace korvel::common
