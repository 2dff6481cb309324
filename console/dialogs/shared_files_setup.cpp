#include "console/dialogs/shared_files_setup.h"

#include "common/paths.h"
#include "common/settings/server_ini_file.h"
#include "platform/database/connection.h"
#include "platform/system/shared_files.h"

namespace korvel::console {

bool SetUpSharedFilesOfNewInstallation(const std::string& sqlitePath, std::string& error) {
  const std::string korvelFolder = common::GetKorvelFolder();
  const int type = sqlitePath.empty() ? platform::db::kDatabaseTypePostgres : platform::db::kDatabaseTypeSqlite;
  return platform::sys::PrepareSharedFolder(korvelFolder, error,
                                            platform::sys::SharedDatabaseEntry(korvelFolder, type, sqlitePath));
}

std::vector<std::string> ConsoleSharedAccessProblems() {
  const std::string korvelFolder = common::GetKorvelFolder();
  if (korvelFolder.empty()) return {};
  const common::ServerIniFile ini;
  int type = ini.ProbeDatabaseType();  // -1: the file is missing or cannot be read
  if (type != -1 && type != platform::db::kDatabaseTypePostgres) type = platform::db::kDatabaseTypeSqlite;
  std::string database;
  if (type == platform::db::kDatabaseTypeSqlite) ini.GetAccessPath(database);
  return platform::sys::CheckSharedAccess(korvelFolder, platform::sys::SharingSide::kConsole,
                                          platform::sys::SharedDatabaseEntry(korvelFolder, type, database),
                                          platform::sys::SharedFilesSetupCommand());
}

}  // namespace korvel::console
