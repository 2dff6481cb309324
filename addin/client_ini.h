// SPDX-License-Identifier: Apache-2.0
#pragma once
// CClientIni: the add-in's settings file KorvelClient.ini (logging, the secure-connection
// switch, the servers used before). Two files take part: the machine file
// /etc/korvel/KorvelClient.ini, which an administrator (or the console's client setup file)
// writes and the add-in only reads, for defaults; and the user's file
// $XDG_CONFIG_HOME/korvel/KorvelClient.ini, which the add-in reads and writes. A key the user's
// file has wins; a key only the machine file has gives its value; a key neither has gives
// the default of the table below. The machine file is never written.
//
//   section             key             read as   default
//   LogInfo             Logging         integer   0
//   LogInfo             LogDetail       integer   0
//   LogInfo             LogPath         text      empty (LogFolderPath falls back to the log folder)
//   ServerSecurityInfo  ServerSecurity  integer   0  (non-zero: connect to the SSL port with TLS)
//   ServerSecurityInfo  ServerCAFile    text      empty (CA file that verifies the server)
//   ServerSecurityInfo  ServerFingerprint text    empty (SHA-256 of the server's certificate)
//   ServerInfo          ServerUser      -         "0", written with the defaults, never read
//   Connection          Servers         text      empty (comma-separated server addresses)
//   Connection          DefaultPort     text      "8088"
//
// Every read goes to the files as they are now (no caching); every write is one atomic
// rewrite of the user's file under the folder's writer lock (common/settings/profile_file.h).
// The calls never fail towards the caller: an unreadable file reads as missing and is logged,
// a failed write is logged. Thread-safe.
#include <string>

namespace korvel::addin {

struct ClientIniPaths {
  std::string userFile;
  std::string machineFile;
  std::string logFolder;  // the add-in's log folder when LogPath is empty

  // $XDG_CONFIG_HOME/korvel/KorvelClient.ini, /etc/korvel/KorvelClient.ini and
  // $XDG_STATE_HOME/korvel/Log (else $HOME/.local/state/korvel/Log).
  static ClientIniPaths Default();
  // folder/KorvelClient.ini, folder/machine/KorvelClient.ini and folder/Log (tests).
  static ClientIniPaths InFolder(const std::string& folder);
};

class CClientIni {
 public:
  // The add-in's one file, with the default paths.
  static CClientIni& Instance();

  // When the user's file does not exist, writes the defaults to it: [LogInfo] Logging,
  // LogDetail (empty) and LogPath (the log folder), [ServerSecurityInfo] ServerSecurity "0",
  // [ServerInfo] ServerUser "0" -- each taken from the machine file where it has the key.
  explicit CClientIni(ClientIniPaths paths);

  const ClientIniPaths& paths() const { return paths_; }

  int GetLogging() const;
  int GetLogDetail() const;
  // LogPath as it stands (may be empty).
  std::string GetLogPath() const;
  // LogPath, or the log folder when it is empty; writes the defaults first when the user's
  // file is missing.
  std::string GetLogFolderPath() const;
  int GetServerSecurity() const;
  std::string GetServerCaFile() const;
  std::string GetServerFingerprint() const;
  std::string GetServers() const;
  std::string GetDefaultPort() const;

  void SetLogging(int logging);
  void SetLogDetail(int logDetail);
  void SetLogPath(const std::string& path);
  void SetServerSecurity(int security);
  void SetServerCaFile(const std::string& path);
  void SetServerFingerprint(const std::string& sha256);
  void SetServers(const std::string& servers);
  void SetDefaultPort(const std::string& port);
  // Only when the user's file exists: Logging and LogDetail with "%d", and LogPath (the log
  // folder when path is empty).
  void WriteLogSettings(const std::string& path, int logging, int logDetail);

 private:
  std::string Read(const char* section, const char* key, const char* fallback) const;
  int ReadInt(const char* section, const char* key, int fallback) const;
  void Write(const char* section, const char* key, const std::string& value);
  void WriteDefaultsIfMissing() const;

  ClientIniPaths paths_;
};

}  // namespace korvel::addin
