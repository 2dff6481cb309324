#include "console/dialogs/shared_files_setup.h"

#include "common/paths.h"
#include "platform/system/shared_files.h"

namespace korvel::console {

bool SetUpSharedFilesOfNewInstallation(const std::string& sqlitePath, std::string& error) {
  const std::string korvelFolder = common::GetKorvelFolder();
  const std::string below = korvelFolder + "/";
  const std::string databasePath =
      sqlitePath.rfind(below, 0) == 0 ? sqlitePath.substr(below.size()) : std::string();
  return platform::sys::PrepareSharedFolder(korvelFolder, error, databasePath);
}

}  // namespace korvel::console
