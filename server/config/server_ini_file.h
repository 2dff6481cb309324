// SPDX-License-Identifier: Apache-2.0
#pragma once
// The server's reading of KorvelServer.ini (written by the console): the database to open, the
// listen backlog and the logging switch. The file's format and password form are those of
// common/settings.
#include <string>

#include "platform/database/connection.h"

namespace korvel::server {

// The database values, field for field as the server keeps them.
struct DbConnectionInfo {
  std::string BaseName;
  std::string Source;
  std::string Pwd;  // decoded
  std::string User;
};

struct DatabaseSection {
  int databaseType = -1;  // 1 SQLite, 0 PostgreSQL
  int loginMode = 0;
  DbConnectionInfo info;

  platform::db::ConnectionSettings ToConnectionSettings() const;
};

class ServerIniFile {
 public:
  // The folder name is not used for the path (kept for the callers that pass one).
  explicit ServerIniFile(const std::string& folderName = {});

  const std::string& Path() const { return iniPath_; }

  // [DataBaseInfo] DataBaseType, default 0.
  int GetDatabaseType() const;
  // 1 when the database values were read: type 1 gives BaseName; type 0 gives BaseName,
  // DataBaseLogin, Source, User and the decoded Pwd. 0 when the file is missing or cannot be
  // read, the type is neither 0 nor 1, or the stored password cannot be opened (the reason is
  // in LastErrorText). Values are read whole.
  int ReadDatabaseSection(DatabaseSection& section) const;
  // [ServerSettingLog] ServerLog, default 0.
  int GetServerLog() const;
  // [ServerSettingServer] Listen Backlog, default 0.
  int GetListenBacklog() const;

  // Why the last ReadDatabaseSection failed (never holds a secret).
  const std::string& LastErrorText() const { return errorText_; }

 private:
  std::string iniPath_;
  std::string folder_;
  std::string folderName_;
  mutable std::string errorText_;
};

// The process-wide object, made on first use.
ServerIniFile& GetServerIniFile();

}  // namespace korvel::server
