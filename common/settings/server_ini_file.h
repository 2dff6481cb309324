// SPDX-License-Identifier: Apache-2.0
#pragma once
// KorvelServer.ini in the Korvel folder: which database the server and the console open, and
// the few server settings kept outside the database (listen backlog, logging switch, the
// addresses the console offers as listen interfaces).
#include <string>
#include <vector>

#include "common/settings/profile_file.h"

namespace korvel::common {

class CDB;

inline constexpr char kServerIniName[] = "KorvelServer.ini";

// The database values of the file.
struct DatabaseSettings {
  int databaseType = 1;  // 1 SQLite file, 0 PostgreSQL
  std::string database;  // file path or database name
  int loginMode = 0;     // 0 operating-system user, 1 user and password
  std::string source;
  std::string user;
  std::string password;  // in clear, decoded from its stored form
};

class ServerIniFile {
 public:
  // folderName empty: "Korvel" under the common application-data folder.
  explicit ServerIniFile(const std::string& folderName = {});

  const std::string& Path() const { return iniPath_; }
  const std::string& Folder() const { return folder_; }

  // True when the file is there, also when it cannot be read: an unreadable file is an error
  // for the readers, never a missing file that a new configuration may replace.
  bool Exists() const;
  // True when the file is there but cannot be read (permission denied...).
  bool IsUnreadable() const;
  // -1 when the file is missing or cannot be read, else DataBaseType (default 0).
  int ProbeDatabaseType() const;

  // 1 read; 0 when the file cannot be read or the stored password cannot be opened (the
  // reason is then in TakeErrorText). A missing file reads as type 1 with an empty path;
  // every type other than 0 reads as type 1.
  int ReadDatabaseSettings(int& databaseType, std::string& database, int& loginMode, std::string& source,
                           std::string& user, std::string& password);
  int ReadDatabaseSettings(DatabaseSettings& settings);

  // Writes the database values (creating the database first when asked). 0 written; -1 for an
  // unknown type or login mode, a failed SQLite creation or a failed write; the code of
  // CDB::CreateDB for a failed PostgreSQL creation. Login mode 0 removes a stored User and Pwd.
  int WriteDatabaseSettings(int databaseType, int create, int itemsInDatabase, const std::string& itemPath,
                            const std::string& database, int loginMode, const std::string& source,
                            const std::string& user, const std::string& password);

  // Replaces [ServerSettingServer] with the addresses as ServerIP0, ServerIP1..., and writes
  // Listen Backlog 5 and ServerLog 0. Non-zero when the old section could be removed (or there
  // was none), 0 otherwise.
  int WriteServerDefaults(const std::vector<std::string>& addresses);
  // Replaces [ServerSettingServer] with the addresses and the listen backlog, in one write that
  // leaves the logging switch as it is. False when the file could not be written (the reason
  // is then in TakeErrorText).
  bool WriteListenSettings(const std::vector<std::string>& addresses, int backlog);
  // The ServerIP%d values from 0 up to the first missing or empty one.
  void GetServerIPs(std::vector<std::string>& addresses) const;

  int GetListenBacklog() const;
  bool SetListenBacklog(int backlog);
  int GetServerLog() const;
  bool SetServerLog(int enabled);
  int GetDatabaseType() const;
  void GetAccessPath(std::string& path) const;
  void GetSqlDatabaseName(std::string& name) const;
  void GetSqlSource(std::string& source) const;

  // The text of the last failure (database creation, unreadable file, failed write); emptied.
  std::string TakeErrorText();

  // Deletes the file when it exists; false (with the reason in TakeErrorText) when it cannot.
  bool Delete();

  // The file's contents as read now (empty when missing or unreadable).
  ProfileFile Read() const;

 private:
  bool Update(const std::function<void(ProfileFile&)>& change);

  std::string iniPath_;
  std::string folder_;
  mutable std::string errorText_;
};

// The process-wide object, made on first use with an empty folder name.
ServerIniFile& GetServerIniFile();

// Destroys a CDB made on the heap (nothing for a null pointer).
void DeleteDB(CDB* cdb);

// Section and key names of the file.
namespace ini {
inline constexpr char kDatabaseInfo[] = "DataBaseInfo";
inline constexpr char kDatabaseType[] = "DataBaseType";
inline constexpr char kAccessInfo[] = "ACCESSInfo";
inline constexpr char kSqlServerInfo[] = "SQLServerInfo";
inline constexpr char kBaseName[] = "BaseName";
inline constexpr char kDatabaseLogin[] = "DataBaseLogin";
inline constexpr char kSource[] = "Source";
inline constexpr char kUser[] = "User";
inline constexpr char kPwd[] = "Pwd";
inline constexpr char kServerSettingServer[] = "ServerSettingServer";
inline constexpr char kListenBacklog[] = "Listen Backlog";
inline constexpr char kServerSettingLog[] = "ServerSettingLog";
inline constexpr char kServerLog[] = "ServerLog";
}  // namespace ini

}  // namespace korvel::common
