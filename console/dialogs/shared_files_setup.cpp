// SPDX-License-Identifier: Apache-2.0
#include "console/dialogs/shared_files_setup.h"

#include "common/paths.h"
#include "common/shared_access.h"
#include "platform/database/connection.h"
#include "platform/system/shared_files.h"

namespace korvel::console {

// Prepares the Korvel folder for sharing, taking an empty sqlitePath to mean PostgreSQL and any
// other to mean SQLite, and hands on the database path worked out for that type together with the
// caller's error string.
bool SetUpSharedFilesOfNewInstallation(const std::string& sqlitePath, std::string& error) {
  const std::string korvelFolder = common::GetKorvelFolder();
  const int type = sqlitePath.empty() ? platform::db::kDatabaseTypePostgres : platform::db::kDatabaseTypeSqlite;
  return platform::sys::PrepareSharedFolder(korvelFolder, error,
                                            common::SharedDatabasePath(korvelFolder, type, sqlitePath));
}

}  // namespace korvel::console
