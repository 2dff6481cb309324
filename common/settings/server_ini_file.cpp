// SPDX-License-Identifier: Apache-2.0
#include "common/settings/server_ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/paths.h"
#include "common/schema/cdb.h"
#include "common/settings/stored_password.h"
#include "platform/base/local_address.h"
#include "platform/system/special_folders.h"

namespace korvel::common {

// Maps the server's settings to sections and keys of one profile file, whose path is fixed at
// construction. The getters load the file afresh on each call, while the setters go through
// Update, which makes the folder and rewrites the file under the folder's lock.
// WriteDatabaseSettings ties the parts together: it stores the database type and its connection
// settings, creates the database through CDB on request and ends by writing the listen defaults.
// Failure texts are kept in errorText_ until TakeErrorText hands them over.
ServerIniFile::ServerIniFile(const std::string& folderName) {
  folder_ = GetCommonDataPath(folderName.empty() ? std::string("Korvel") : folderName);
  iniPath_ = folder_ + "/" + kServerIniName;
}

bool ServerIniFile::Exists() const {
  struct stat st;
  return ::stat(iniPath_.c_str(), &st) == 0;
}

bool ServerIniFile::IsUnreadable() const {
  ProfileFile file(iniPath_);
  return file.Load() == ProfileReadStatus::Unreadable;
}

ProfileFile ServerIniFile::Read() const {
  ProfileFile file(iniPath_);
  // The getters then return their fallbacks, just as for a missing file; the reason stays in
  // errorText_.
  if (file.Load(&errorText_) == ProfileReadStatus::Unreadable) file.Parse({});
  return file;
}

int ServerIniFile::ProbeDatabaseType() const {
  ProfileFile file(iniPath_);
  // Missing and unreadable both give -1, whereas GetDatabaseType gives 0 for them. A readable file
  // without the key gives 0 here too.
  if (file.Load(&errorText_) != ProfileReadStatus::Ok) return -1;
  return file.GetInt(ini::kDatabaseInfo, ini::kDatabaseType, 0);
}

int ServerIniFile::ReadDatabaseSettings(DatabaseSettings& settings) {
  ProfileFile file(iniPath_);
  const ProfileReadStatus status = file.Load(&errorText_);
  if (status == ProfileReadStatus::Unreadable) return 0;
  // A missing file becomes -1 and so takes the SQLite branch below, with an empty path and result
  // 1. A file that exists but lacks the key counts as type 0, PostgreSQL.
  const int type = status == ProfileReadStatus::Ok ? file.GetInt(ini::kDatabaseInfo, ini::kDatabaseType, 0) : -1;
  // Any type other than 0 is reported as 1.
  if (type != 0) {
    settings.databaseType = 1;
    settings.database = file.GetString(ini::kAccessInfo, ini::kBaseName);
    return 1;
  }
  settings.databaseType = 0;
  settings.database = file.GetString(ini::kSqlServerInfo, ini::kBaseName);
  settings.loginMode = file.GetInt(ini::kSqlServerInfo, ini::kDatabaseLogin, 0);
  settings.source = file.GetString(ini::kSqlServerInfo, ini::kSource);
  settings.user = file.GetString(ini::kSqlServerInfo, ini::kUser);
  std::string reason;
  // On failure the other fields are already filled in; only the password is emptied, and the
  // result 0 tells the caller not to use them.
  if (!DecodeStoredPassword(file.GetString(ini::kSqlServerInfo, ini::kPwd), settings.password, &reason)) {
    settings.password.clear();
    errorText_ = "The stored database password cannot be read: " + reason;
    return 0;
  }
  return 1;
}

int ServerIniFile::ReadDatabaseSettings(int& databaseType, std::string& database, int& loginMode, std::string& source,
                                        std::string& user, std::string& password) {
  DatabaseSettings settings;
  // An unreadable file makes the inner call return before it sets the login mode, so the caller's
  // own value is carried through.
  settings.loginMode = loginMode;
  const int result = ReadDatabaseSettings(settings);
  databaseType = settings.databaseType;
  database = settings.database;
  // For SQLite the caller's login mode, source, user and password stay as they were passed in.
  if (settings.databaseType == 0) {
    loginMode = settings.loginMode;
    source = settings.source;
    user = settings.user;
    password = settings.password;
  }
  return result;
}

bool ServerIniFile::Update(const std::function<void(ProfileFile&)>& change) {
  // The folder must exist before ProfileFile::Update, which locks it and writes its temporary file
  // there.
  if (!folder_.empty()) platform::sys::MakeFolders(folder_);
  return ProfileFile::Update(iniPath_, change, &errorText_);
}

// Returns 0 when done and -1 for a setting that cannot be stored, an unknown type or login mode,
// or a failed SQLite creation. A failed PostgreSQL creation returns CreateDB's own code.
int ServerIniFile::WriteDatabaseSettings(int databaseType, int create, int itemsInDatabase, const std::string& itemPath,
                                         const std::string& database, int loginMode, const std::string& source,
                                         const std::string& user, const std::string& password) {
  if (!folder_.empty()) platform::sys::MakeFolders(folder_);
  if (!Update([&](ProfileFile& f) { f.Set(ini::kDatabaseInfo, ini::kDatabaseType, std::to_string(databaseType)); })) {
    return -1;
  }
  if (databaseType == 1) {
    std::string path = database;
    if (path.empty()) path = GetDataFolder() + "Korvel.db";
    const std::size_t slash = path.rfind('/');
    // The parent folder has to be there before the database file. A bare file name or one directly
    // under "/" has none to make.
    if (slash != std::string::npos && slash > 0) platform::sys::MakeFolders(path.substr(0, slash));
    // An existing file is kept even when creation is asked for; without create, the path is only
    // recorded.
    if (!PathExists(path) && create) {
      std::unique_ptr<CDB> cdb(new CDB());
      const int result = cdb->CreateDB(1, itemsInDatabase, itemPath, path, 0, {}, {}, {});
      if (result != 0) {
        // The text is taken before DeleteDB destroys the object that holds it.
        errorText_ = cdb->TakeLastErrorText();
        // release hands the object over, so the unique_ptr does not delete it a second time on
        // return.
        DeleteDB(cdb.release());
        return -1;
      }
      DeleteDB(cdb.release());
    }
    // The path is recorded only after creation has succeeded, so a failure leaves the earlier one
    // in the file.
    if (!Update([&](ProfileFile& f) { f.Set(ini::kAccessInfo, ini::kBaseName, path); })) return -1;
  } else if (databaseType == 0) {
    if (loginMode != 0 && loginMode != 1) return -1;
    const std::string name = database.empty() ? std::string("Korvel") : database;
    std::string stored;
    if (loginMode == 1) {
      std::string reason;
      // Encoded before the file is touched, so a failure here leaves the stored connection
      // settings as they were.
      if (!EncodeStoredPassword(password, stored, &reason)) {
        errorText_ = "The database password cannot be protected: " + reason;
        return -1;
      }
    }
    // All connection keys change in one rewrite, so a reader never sees the new name with the old
    // login.
    const bool written = Update([&](ProfileFile& f) {
      f.Set(ini::kSqlServerInfo, ini::kBaseName, name);
      f.Set(ini::kSqlServerInfo, ini::kDatabaseLogin, std::to_string(loginMode));
      f.Set(ini::kSqlServerInfo, ini::kSource, source.empty() ? platform::base::GetLocalAddress() : source);
      // Without a login (mode 0) the User and Pwd of an earlier configuration stay, unused,
      // for a later switch back.
      if (loginMode == 1) {
        f.Set(ini::kSqlServerInfo, ini::kUser, user.empty() ? std::string("sa") : user);
        f.Set(ini::kSqlServerInfo, ini::kPwd, stored);
      }
    });
    if (!written) return -1;
    if (create) {
      std::unique_ptr<CDB> cdb(new CDB());
      // The settings are already stored at this point and stay in the file when creation fails.
      const int result = cdb->CreateDB(0, itemsInDatabase, itemPath, name, loginMode, source, user, password);
      if (result != 0) {
        errorText_ = cdb->TakeLastErrorText();
        DeleteDB(cdb.release());
        return result;
      }
      DeleteDB(cdb.release());
    }
  } else {
    return -1;
  }
  // Runs for both engines and replaces the listen addresses, the backlog and the log switch set
  // earlier.
  WriteServerDefaults({platform::base::GetLocalAddress()});
  return 0;
}

// Gives 1 for written and 0 for failed, unlike WriteDatabaseSettings, where 0 is success.
int ServerIniFile::WriteServerDefaults(const std::vector<std::string>& addresses) {
  const bool written = Update([&](ProfileFile& f) {
    // Removed first so that a shorter list leaves no old entries: going from three addresses to
    // one must also drop ServerIP1 and ServerIP2.
    f.RemoveSection(ini::kServerSettingServer);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      f.Set(ini::kServerSettingServer, "ServerIP" + std::to_string(i), addresses[i]);
    }
    f.Set(ini::kServerSettingServer, ini::kListenBacklog, "5");
    f.Set(ini::kServerSettingLog, ini::kServerLog, "0");
  });
  return written ? 1 : 0;
}

bool ServerIniFile::WriteListenSettings(const std::vector<std::string>& addresses, int backlog) {
  return Update([&](ProfileFile& f) {
    // Every other line of this section goes too; the log setting lives in its own section and is
    // kept.
    f.RemoveSection(ini::kServerSettingServer);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      f.Set(ini::kServerSettingServer, "ServerIP" + std::to_string(i), addresses[i]);
    }
    f.Set(ini::kServerSettingServer, ini::kListenBacklog, std::to_string(backlog));
  });
}

void ServerIniFile::GetServerIPs(std::vector<std::string>& addresses) const {
  const ProfileFile file = Read();
  for (int i = 0;; ++i) {
    const std::string value = file.GetString(ini::kServerSettingServer, "ServerIP" + std::to_string(i));
    // The first missing or empty entry ends the list, so numbers must run from 0 without gaps:
    // with ServerIP0 and ServerIP2, only the first is found. Results are added to whatever the
    // vector already holds.
    if (value.empty()) break;
    addresses.push_back(value);
  }
}

int ServerIniFile::GetListenBacklog() const { return Read().GetInt(ini::kServerSettingServer, ini::kListenBacklog, 0); }

bool ServerIniFile::SetListenBacklog(int backlog) {
  return Update([&](ProfileFile& f) { f.Set(ini::kServerSettingServer, ini::kListenBacklog, std::to_string(backlog)); });
}

int ServerIniFile::GetServerLog() const { return Read().GetInt(ini::kServerSettingLog, ini::kServerLog, 0); }

bool ServerIniFile::SetServerLog(int enabled) {
  return Update([&](ProfileFile& f) { f.Set(ini::kServerSettingLog, ini::kServerLog, std::to_string(enabled)); });
}

int ServerIniFile::GetDatabaseType() const { return Read().GetInt(ini::kDatabaseInfo, ini::kDatabaseType, 0); }

void ServerIniFile::GetAccessPath(std::string& path) const { path = Read().GetString(ini::kAccessInfo, ini::kBaseName); }

void ServerIniFile::GetSqlDatabaseName(std::string& name) const {
  name = Read().GetString(ini::kSqlServerInfo, ini::kBaseName);
}

void ServerIniFile::GetSqlSource(std::string& source) const {
  source = Read().GetString(ini::kSqlServerInfo, ini::kSource);
}

std::string ServerIniFile::TakeErrorText() {
  std::string text = std::move(errorText_);
  // A moved-from string has no guaranteed contents, so it is emptied explicitly.
  errorText_.clear();
  return text;
}

bool ServerIniFile::Delete() {
  // A file that is already gone counts as deleted.
  if (::unlink(iniPath_.c_str()) == 0 || errno == ENOENT) return true;
  errorText_ = "cannot delete " + iniPath_ + ": " + std::strerror(errno);
  return false;
}

// Built on the first call with the default folder name; all callers share this object and its
// errorText_.
ServerIniFile& GetServerIniFile() {
  static ServerIniFile file;
  return file;
}

// Null is allowed, since delete ignores it.
void DeleteDB(CDB* cdb) { delete cdb; }

}  // namespace korvel::common
