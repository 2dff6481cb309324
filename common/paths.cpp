// SPDX-License-Identifier: Apache-2.0
#include "common/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/system/special_folders.h"

namespace korvel::common {

bool PathExists(const std::string& path) {
  if (path.empty()) return false;
  // Never opened: closing a descriptor of a file drops every POSIX lock this process holds on
  // it, the locks of SQLite connections to a database file among them. stat() also leaves a
  // named pipe alone; only regular files count.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileExists(const std::string& path) { return PathExists(path); }

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const bool aEnds = a.back() == '/';
  const bool bStarts = b.front() == '/';
  if (aEnds && bStarts) return a + b.substr(1);
  if (aEnds || bStarts) return a + b;
  return a + "/" + b;
}

std::string GetCommonDataPath(const std::string& name) {
  const std::string common = platform::sys::CommonAppDataFolder();
  if (common.empty() || !platform::sys::MakeFolders(common)) return {};
  return name.empty() ? common : JoinPath(common, name);
}

std::string GetKorvelFolder() { return GetCommonDataPath("Korvel"); }

std::string GetDataFolder() {
  const std::string korvel = GetKorvelFolder();
  return korvel.empty() ? std::string() : korvel + "/Data/";
}

std::string GetProgramFolder() {
  static std::once_flag once;
  static std::string folder;
  std::call_once(once, [] { folder = platform::sys::ModuleFolder(); });
  return folder;
}

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path without its "..": the folder a program runs from is its real one, so going up from
// it leads where the installation put the neighbouring folders.
std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string result(real);
  std::free(real);
  return result;
}

}  // namespace

std::string HelpFolderFor(const std::string& programFolder) {
  const std::string beside = JoinPath(programFolder, "help");
  if (IsFolder(beside)) return beside;
  for (const char* installed : {KORVEL_HELP_FROM_PROGRAMS, KORVEL_HELP_FROM_ADDIN}) {
    const std::string folder = JoinPath(programFolder, installed);
    if (IsFolder(folder)) return RealPath(folder);
  }
  return beside;
}

std::string HelpFolder() { return HelpFolderFor(GetProgramFolder()); }

std::string ServerProgramFor(const std::string& programFolder) {
  const std::string beside = JoinPath(programFolder, "KorvelServer");
  if (FileExists(beside)) return beside;
  const std::string installed = JoinPath(programFolder, KORVEL_SERVER_FROM_PROGRAMS);
  return FileExists(installed) ? RealPath(installed) : std::string();
}

}  // namespace korvel::common
