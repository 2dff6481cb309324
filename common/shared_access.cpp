// SPDX-License-Identifier: Apache-2.0
#include "common/shared_access.h"

#include <cstdlib>

#include "common/paths.h"

namespace korvel::common {

// Picks the database file that takes part in the shared-files check and runs that check for the
// Korvel folder. A file counts only when its path starts with the folder and a slash: for "/k",
// "/k/Data/a.db" gives "Data/a.db", while "/k2/a.db" gives nothing.
std::string SharedDatabasePath(const std::string& korvelFolder, int databaseType, const std::string& databaseFile) {
  if (databaseType == -1) return "Data/Korvel.db";
  if (databaseType != 1) return {};
  const std::string prefix = korvelFolder + "/";
  return databaseFile.rfind(prefix, 0) == 0 ? databaseFile.substr(prefix.size()) : std::string();
}

std::vector<std::string> SharedAccessProblems(platform::sys::SharingSide side, int databaseType,
                                              const std::string& databaseFile) {
  const std::string korvel = GetKorvelFolder();
  if (korvel.empty()) return {};
  const char* data = std::getenv("KORVEL_COMMON_APPDATA");
  // An unset or empty variable gives the plain command.
  const std::string setup =
      data != nullptr && *data != '\0' ? "korvel-setup --data-folder " + std::string(data) : std::string("korvel-setup");
  return platform::sys::CheckSharedAccess(korvel, side, SharedDatabasePath(korvel, databaseType, databaseFile), setup);
}

}  // namespace korvel::common
