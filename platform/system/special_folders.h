// SPDX-License-Identifier: Apache-2.0
#pragma once
// Standard folders of the machine and the running program.
#include <string>

namespace korvel::platform::sys {

// $KORVEL_COMMON_APPDATA when set and not empty, else /var/lib.
std::string CommonAppDataFolder();
// The folder of the named-object lock files and the pid file: /run/korvel (the service's
// runtime folder) while it exists and no other common data folder is set, else
// <common data>/Korvel/run.
std::string KorvelRunFolder();
// Folder of the running program (/proc/self/exe), or of the shared library that holds this
// code when it was loaded into another program.
std::string ModuleFolder();
// $XDG_CONFIG_HOME, else $HOME/.config.
std::string UserConfigFolder();
// $XDG_DATA_HOME, else $HOME/.local/share.
std::string UserDataFolder();
// Creates the folder and its missing parents (mode 0755); true when it exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace korvel::platform::sys
