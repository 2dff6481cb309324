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

// Joins two path parts with exactly one "/".
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace korvel::common
