#include "console/dialogs/shared_files_setup.h"

namespace korvel::console {

bool SetUpSharedFilesOfNewInstallation(std::string& error) {
  // The group and the file modes are set up by the service area's set-up of a new installation
  // (the korvel group, the setgid folders, the shared modes); until that call exists the files
  // keep the modes their writers gave them (platform/system/file_modes.h).
  error.clear();
  return true;
}

}  // namespace korvel::console
