// SPDX-License-Identifier: Apache-2.0
#include "tools/korvel-setup/setup.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/password.h"
#include "common/paths.h"
#include "common/settings/server_ini_file.h"
#include "common/settings/server_tls_files.h"
#include "common/shared_access.h"
#include "platform/database/connection.h"
#include "platform/system/shared_files.h"
#include "platform/system/special_folders.h"
#include "server/config/server_ini_file.h"

namespace korvel::tools {

namespace {

constexpr int kSqlite = 1;
constexpr int kSetupListenBacklog = 200;

// The database the server would open, read as the server reads it.
bool ReadDatabase(platform::db::ConnectionSettings& settings, std::string& error) {
  server::ServerIniFile ini;
  server::DatabaseSection section;
  if (ini.ReadDatabaseSection(section) != 1) {
    error = "cannot read the database settings of " + ini.Path() + ": " + ini.LastErrorText();
    return false;
  }
  settings = section.ToConnectionSettings();
  return true;
}

}  // namespace

bool SetAdminPassword(const std::string& password, std::string& error) {
  // An empty password would let anyone log in as admin: never set by accident.
  if (password.empty()) {
    error = "the admin password must not be empty";
    return false;
  }
  platform::db::ConnectionSettings settings;
  if (!ReadDatabase(settings, error)) return false;
  platform::db::Error dbError;
  auto connection = platform::db::Open(settings, &dbError);
  if (!connection) {
    error = "cannot open the database: " + dbError.text;
    return false;
  }
  if (!common::DigestCoversPassword(password)) {
    error = "the admin password has a character the password digest cannot hold";
    return false;
  }
  platform::db::Params params{platform::db::Value(common::HashPassword(password)), platform::db::Value("admin")};
  if (!connection->exec("UPDATE Users SET strPassword=? WHERE UserName=?", params)) {
    error = "cannot set the password: " + connection->lastError().text;
    return false;
  }
  if (connection->changes() < 1) {
    error = "the database has no user admin";
    return false;
  }
  return true;
}

bool RunSetup(const SetupOptions& options, SetupReport& report, std::string& error) {
  if (options.adminPassword && options.adminPassword->empty()) {
    error = "the admin password must not be empty";
    return false;
  }
  if (!options.dataFolder.empty()) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(options.dataFolder, ec);
    if (ec || !platform::sys::MakeFolders(folder.string())) {
      error = "cannot create " + options.dataFolder;
      return false;
    }
    ::setenv("KORVEL_COMMON_APPDATA", folder.string().c_str(), 1);
  }
  const std::string korvel = common::GetKorvelFolder();
  if (korvel.empty()) {
    error = "the common data folder cannot be had";
    return false;
  }

  common::ServerIniFile ini;
  report.iniFile = ini.Path();
  report.logFile = common::JoinPath(korvel, "Log/KorvelServer.log");
  if (!ini.Exists()) {
    const std::string database = common::JoinPath(korvel, "Data/Korvel.db");
    const std::string items = common::JoinPath(korvel, "Data/Items/");
    if (!platform::sys::MakeFolders(items)) {
      error = "cannot create " + items;
      return false;
    }
    int result = ini.WriteDatabaseSettings(kSqlite, true, false, items, database, 0, "", "", "");
    if (result != 0) {
      error = "cannot create the database " + database + ": " + ini.TakeErrorText();
      return false;
    }
    ini.SetServerLog(options.serverLog);
    // The largest queue the server honours, so that clients that connect at the same moment
    // (everyone's morning synchronisation) are not dropped and retried by the kernel.
    ini.SetListenBacklog(kSetupListenBacklog);
    report.createdConfiguration = true;
  }
  {
    platform::db::ConnectionSettings settings;
    if (ReadDatabase(settings, error)) report.databaseFile = settings.database;
  }

  // The certificate of the TLS port, named in a section the console leaves alone.
  common::ServerTlsFiles tls;
  if (!common::MakeMissingServerCertificate(ini.Path(), tls, report.createdCertificate, error)) return false;
  report.certificateFile = tls.certificateFile;

  if (options.adminPassword) {
    if (!SetAdminPassword(*options.adminPassword, error)) return false;
    report.setAdminPassword = true;
  }

  // The modes and the group the server's account and the administrators share; on the
  // machine's own data folder, run as root, the service's account and group first.
  if (options.dataFolder.empty() && std::getenv("KORVEL_COMMON_APPDATA") == nullptr && ::geteuid() == 0 &&
      !platform::sys::MakeServiceAccount("systemd-sysusers", std::chrono::seconds(60), error)) {
    return false;
  }
  const std::string database = common::SharedDatabasePath(korvel, kSqlite, report.databaseFile);
  if (!platform::sys::PrepareSharedFolder(korvel, error, database)) return false;
  return true;
}

}  // namespace korvel::tools
