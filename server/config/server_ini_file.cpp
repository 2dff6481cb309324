// SPDX-License-Identifier: Apache-2.0
#include "server/config/server_ini_file.h"

#include "common/paths.h"
#include "common/settings/profile_file.h"
#include "common/settings/server_ini_file.h"
#include "common/settings/stored_password.h"

namespace korvel::server {

namespace ini = common::ini;

platform::db::ConnectionSettings DatabaseSection::ToConnectionSettings() const {
  platform::db::ConnectionSettings settings;
  settings.databaseType = databaseType;
  settings.database = info.BaseName;
  settings.loginMode = loginMode;
  settings.server = info.Source;
  settings.user = info.User;
  settings.password = info.Pwd;
  return settings;
}

ServerIniFile::ServerIniFile(const std::string& folderName) : folderName_(folderName) {
  folder_ = common::GetKorvelFolder();
  iniPath_ = folder_ + "/" + common::kServerIniName;
}

int ServerIniFile::GetDatabaseType() const {
  common::ProfileFile file(iniPath_);
  file.Load();
  return file.GetInt(ini::kDatabaseInfo, ini::kDatabaseType, 0);
}

int ServerIniFile::ReadDatabaseSection(DatabaseSection& section) const {
  errorText_.clear();
  common::ProfileFile file(iniPath_);
  switch (file.Load(&errorText_)) {
    case common::ProfileReadStatus::Missing:
      errorText_ = "the file " + iniPath_ + " does not exist";
      return 0;
    case common::ProfileReadStatus::Unreadable: return 0;
    case common::ProfileReadStatus::Ok: break;
  }
  section.databaseType = file.GetInt(ini::kDatabaseInfo, ini::kDatabaseType, 0);
  if (section.databaseType == 1) {
    section.info.BaseName = file.GetString(ini::kAccessInfo, ini::kBaseName);
    return 1;
  }
  if (section.databaseType != 0) {
    errorText_ = "unknown database type " + std::to_string(section.databaseType);
    return 0;
  }
  section.info.BaseName = file.GetString(ini::kSqlServerInfo, ini::kBaseName);
  section.loginMode = file.GetInt(ini::kSqlServerInfo, ini::kDatabaseLogin, 0);
  section.info.Source = file.GetString(ini::kSqlServerInfo, ini::kSource);
  section.info.User = file.GetString(ini::kSqlServerInfo, ini::kUser);
  std::string reason;
  if (!common::DecodeStoredPassword(file.GetString(ini::kSqlServerInfo, ini::kPwd), section.info.Pwd, &reason)) {
    section.info.Pwd.clear();
    errorText_ = "the stored database password cannot be read: " + reason;
    return 0;
  }
  return 1;
}

int ServerIniFile::GetServerLog() const {
  common::ProfileFile file(iniPath_);
  file.Load();
  return file.GetInt(ini::kServerSettingLog, ini::kServerLog, 0);
}

int ServerIniFile::GetListenBacklog() const {
  common::ProfileFile file(iniPath_);
  file.Load();
  return file.GetInt(ini::kServerSettingServer, ini::kListenBacklog, 0);
}

ServerIniFile& GetServerIniFile() {
  static ServerIniFile file;
  return file;
}

}  // namespace korvel::server
