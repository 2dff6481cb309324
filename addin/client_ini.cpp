// SPDX-License-Identifier: Apache-2.0
#include "addin/client_ini.h"

#include <glog/logging.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "common/settings/profile_file.h"
#include "platform/system/special_folders.h"

namespace korvel::addin {
namespace {

using common::ProfileFile;
using common::ProfileReadStatus;

// Reads and writes KorvelClient.ini, with a user's file that is searched first and a machine-wide
// file behind it. Construction creates the user's file if it is missing, taking starting values
// from the machine's file. Each getter loads the files anew, so changes by other processes show at
// the next call, and nothing is cached here. Setters write to the user's file alone and log
// failures instead of raising them.
constexpr const char* kLogInfo = "LogInfo";
constexpr const char* kSecurity = "ServerSecurityInfo";
constexpr const char* kServerInfo = "ServerInfo";
constexpr const char* kConnection = "Connection";

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string StateFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') return state;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : "/root") + "/.local/state";
}

// The file's contents, or nothing when it is missing or cannot be read (logged).
std::optional<ProfileFile> LoadFile(const std::string& path) {
  ProfileFile file(path);
  std::string error;
  switch (file.Load(&error)) {
    case ProfileReadStatus::Ok:
      return file;
    case ProfileReadStatus::Unreadable:
      LOG(WARNING) << "KorvelClient.ini: " << error;
      break;
    case ProfileReadStatus::Missing:
      break;
  }
  return std::nullopt;
}

// Any failure of stat counts as absent, including a folder on the way that may not be searched.
bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

ClientIniPaths ClientIniPaths::Default() {
  return {platform::sys::UserConfigFolder() + "/korvel/KorvelClient.ini", "/etc/korvel/KorvelClient.ini",
          StateFolder() + "/korvel/Log"};
}

// Both INI files have the same name, so the machine's one goes into a subfolder to keep them
// apart.
ClientIniPaths ClientIniPaths::InFolder(const std::string& folder) {
  return {folder + "/KorvelClient.ini", folder + "/machine/KorvelClient.ini", folder + "/Log"};
}

CClientIni& CClientIni::Instance() {
  static CClientIni ini(ClientIniPaths::Default());
  return ini;
}

CClientIni::CClientIni(ClientIniPaths paths) : paths_(std::move(paths)) { WriteDefaultsIfMissing(); }

void CClientIni::WriteDefaultsIfMissing() const {
  // An existing file is left alone even if it lacks some keys; those are found in the machine's
  // file or through the fallback when read.
  if (FileExists(paths_.userFile)) return;
  const std::optional<ProfileFile> machine = LoadFile(paths_.machineFile);
  // The user's file is searched first, so plain defaults written there would hide the machine's
  // values. Copying them keeps a machine-wide ServerSecurity of 1 in force for a new user. Later
  // changes to the copied keys in the machine's file no longer reach this user.
  auto fromMachine = [&](const char* section, const char* key, const std::string& fallback) {
    return machine ? machine->GetString(section, key, fallback) : fallback;
  };
  // The folder has to exist before Update can create the file in it. On failure the getters still
  // work from the machine's file and their fallbacks.
  if (!platform::sys::MakeFolders(FolderOf(paths_.userFile))) {
    LOG(WARNING) << "KorvelClient.ini: cannot create the folder of " << paths_.userFile;
    return;
  }
  std::string error;
  const bool written = ProfileFile::Update(
      paths_.userFile,
      [&](ProfileFile& file) {
        // Another process may have made the file meanwhile: keep what it wrote.
        if (!file.Text().empty()) return;
        file.Set(kLogInfo, "Logging", fromMachine(kLogInfo, "Logging", ""));
        file.Set(kLogInfo, "LogDetail", fromMachine(kLogInfo, "LogDetail", ""));
        file.Set(kLogInfo, "LogPath", fromMachine(kLogInfo, "LogPath", paths_.logFolder));
        file.Set(kSecurity, "ServerSecurity", fromMachine(kSecurity, "ServerSecurity", "0"));
        // This value does not come from the machine's file; each new user's file starts with "0".
        file.Set(kServerInfo, "ServerUser", "0");
      },
      &error);
  if (!written) LOG(WARNING) << "KorvelClient.ini: cannot write " << paths_.userFile << ": " << error;
}

std::string CClientIni::Read(const char* section, const char* key, const char* fallback) const {
  for (const std::string* path : {&paths_.userFile, &paths_.machineFile}) {
    if (const std::optional<ProfileFile> file = LoadFile(*path)) {
      // The first file in which the key is found decides. The machine's file is consulted only
      // when the user's file cannot be loaded or lacks the key.
      if (std::optional<std::string> value = file->Get(section, key)) return *value;
    }
  }
  return fallback;
}

int CClientIni::ReadInt(const char* section, const char* key, int fallback) const {
  for (const std::string* path : {&paths_.userFile, &paths_.machineFile}) {
    if (const std::optional<ProfileFile> file = LoadFile(*path)) {
      // GetInt alone could not tell a missing key from a value equal to the fallback, so Get
      // checks for the key first. If only the machine's file has LogDetail=1, the user's file is
      // passed over and the result is 1.
      if (file->Get(section, key)) return file->GetInt(section, key, fallback);
    }
  }
  return fallback;
}

void CClientIni::Write(const char* section, const char* key, const std::string& value) {
  std::string error;
  // The folder is made first, and Update is not tried when that fails; the logged error text is
  // then empty. Callers get no result, so a setter that returns may not have written anything.
  if (!platform::sys::MakeFolders(FolderOf(paths_.userFile)) ||
      !ProfileFile::Update(paths_.userFile, [&](ProfileFile& file) { file.Set(section, key, value); }, &error)) {
    LOG(WARNING) << "KorvelClient.ini: cannot write [" << section << "] " << key << " to " << paths_.userFile
                 << ": " << error;
  }
}

// With the key in neither file the result is 0, which SetUpAddinLogging takes as logging off.
int CClientIni::GetLogging() const { return ReadInt(kLogInfo, "Logging", 0); }
int CClientIni::GetLogDetail() const { return ReadInt(kLogInfo, "LogDetail", 0); }
std::string CClientIni::GetLogPath() const { return Read(kLogInfo, "LogPath", ""); }

std::string CClientIni::GetLogFolderPath() const {
  // The user's file may have been removed since construction, so the defaults are written again
  // before the path is read.
  WriteDefaultsIfMissing();
  std::string path = GetLogPath();
  return path.empty() ? paths_.logFolder : path;
}

int CClientIni::GetServerSecurity() const { return ReadInt(kSecurity, "ServerSecurity", 0); }
std::string CClientIni::GetServerCaFile() const { return Read(kSecurity, "ServerCAFile", ""); }
std::string CClientIni::GetServerFingerprint() const { return Read(kSecurity, "ServerFingerprint", ""); }
std::string CClientIni::GetServers() const { return Read(kConnection, "Servers", ""); }
std::string CClientIni::GetDefaultPort() const { return Read(kConnection, "DefaultPort", "8088"); }

// The setters from here on change the file only. The copy in CAddinConfig keeps its old values
// until they are set there or loaded again, and its next save writes that copy's logging values,
// servers and port back.
void CClientIni::SetLogging(int logging) { Write(kLogInfo, "Logging", std::to_string(logging)); }
void CClientIni::SetLogDetail(int logDetail) { Write(kLogInfo, "LogDetail", std::to_string(logDetail)); }
void CClientIni::SetLogPath(const std::string& path) { Write(kLogInfo, "LogPath", path); }
void CClientIni::SetServerSecurity(int security) { Write(kSecurity, "ServerSecurity", std::to_string(security)); }
void CClientIni::SetServerCaFile(const std::string& path) { Write(kSecurity, "ServerCAFile", path); }
void CClientIni::SetServerFingerprint(const std::string& sha256) { Write(kSecurity, "ServerFingerprint", sha256); }
void CClientIni::SetServers(const std::string& servers) { Write(kConnection, "Servers", servers); }
void CClientIni::SetDefaultPort(const std::string& port) { Write(kConnection, "DefaultPort", port); }

// The three values go in through one Update, so they are written together. Unlike Write, this does
// nothing when the user's file is missing and so never creates it.
void CClientIni::WriteLogSettings(const std::string& path, int logging, int logDetail) {
  if (!FileExists(paths_.userFile)) return;
  std::string error;
  const bool written = ProfileFile::Update(
      paths_.userFile,
      [&](ProfileFile& file) {
        file.Set(kLogInfo, "Logging", std::to_string(logging));
        file.Set(kLogInfo, "LogDetail", std::to_string(logDetail));
        // An empty path is stored as the default log folder, so a later GetLogPath returns that
        // folder and not an empty text.
        file.Set(kLogInfo, "LogPath", path.empty() ? paths_.logFolder : path);
      },
      &error);
  if (!written) LOG(WARNING) << "KorvelClient.ini: cannot write [LogInfo] to " << paths_.userFile << ": " << error;
}

}  // namespace korvel::addin
