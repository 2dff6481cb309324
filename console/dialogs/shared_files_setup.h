#pragma once
// What the server's account and the administrator's login share in the Korvel folder: its
// folders, modes and group (platform/system/shared_files.h). The configuration wizard sets them
// up once it has written a configuration; the console's start-up tells what this login cannot
// use of them.
//
// Thread rule: UI thread only.
#include <string>
#include <vector>

namespace korvel::console {

// sqlitePath: the SQLite database the configuration names (empty for PostgreSQL); it gets the
// shared mode when it lies below the Korvel folder. False with the first failure in error (the
// other files are still set up).
bool SetUpSharedFilesOfNewInstallation(const std::string& sqlitePath, std::string& error);

// One sentence per shared file that this process cannot use as the console needs to (which file,
// what is missing, and the one command that fixes it); empty when all is well. The database file
// is the one KorvelServer.ini names, or the default one when the file cannot be read.
std::vector<std::string> ConsoleSharedAccessProblems();

}  // namespace korvel::console
