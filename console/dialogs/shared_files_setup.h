// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a new installation needs besides its settings file and database so that the server's
// account and the administrator's login can share them: the folders, modes and group of the
// Korvel folder (platform/system/shared_files.h). The configuration wizard calls this once it
// has written the configuration.
//
// Thread rule: UI thread only.
#include <string>

namespace korvel::console {

// sqlitePath: the SQLite database the configuration names (empty for PostgreSQL); it gets the
// shared mode when it lies below the Korvel folder. False with the first failure in error (the
// other files are still set up).
bool SetUpSharedFilesOfNewInstallation(const std::string& sqlitePath, std::string& error);

}  // namespace korvel::console
