// SPDX-License-Identifier: Apache-2.0
#pragma once
// Standard folders and file tests.
#include <string>

namespace korvel::common {

// True when the path can be opened as a file for reading (a folder gives false).
bool PathExists(const std::string& path);
bool FileExists(const std::string& path);

// The common application-data folder (created when missing), joined with name by "/" when the
// name is not empty; empty when the folder cannot be had.
std::string GetCommonDataPath(const std::string& name = {});
// "<common>/Korvel/Data/" with a final separator; empty when the folder cannot be had.
std::string GetDataFolder();
// "<common>/Korvel": the folder of the settings file, logs, data and run files.
std::string GetKorvelFolder();
// The folder of the running program (or of the loaded add-in library), kept for the process.
std::string GetProgramFolder();

// The help pages of a program or of the add-in in programFolder (their Korvel/ and
// KorvelClient/ folders): "<programFolder>/help" where the build puts them beside its
// programs, else the folder an installation puts them in (<prefix>/share/korvel/help), found
// from a program's folder (<prefix>/bin) or the add-in's (<prefix>/lib/korvel). The first of
// these that exists; "<programFolder>/help" when none does.
std::string HelpFolderFor(const std::string& programFolder);
// HelpFolderFor the folder of the running program or of the loaded add-in library.
std::string HelpFolder();
// The server program for a program in programFolder: "KorvelServer" beside it, else the one an
// installation puts beside the programs (<prefix>/sbin); empty when neither exists.
std::string ServerProgramFor(const std::string& programFolder);

// Joins two path parts with exactly one "/".
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace korvel::common
