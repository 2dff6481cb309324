#pragma once
// What a new installation needs besides its settings file and database so that the server's
// account and the administrator's login can share them: the group of the Korvel folder and the
// modes of the files in it. The configuration wizard calls this once it has written the
// configuration.
//
// Thread rule: UI thread only.
#include <string>

namespace korvel::console {

// True when the shared files are ready for both accounts; error says what is missing.
bool SetUpSharedFilesOfNewInstallation(std::string& error);

}  // namespace korvel::console
