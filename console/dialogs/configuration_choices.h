// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the pages of the configuration wizard collect, and what its last page applies.
#include <string>
#include <vector>

#include "platform/database/connection.h"

namespace korvel::console {

struct ConfigurationChoices {
  int databaseType = platform::db::kDatabaseTypeSqlite;  // 1 SQLite file, 0 PostgreSQL
  std::string sqlitePath;
  // PostgreSQL: where the server is (host, host:port or a socket folder), the login mode (0 the
  // operating-system user, 1 user and password) and the login.
  std::string source;
  int loginMode = 0;
  std::string user;
  std::string password;
  bool itemsInDatabase = false;
  std::string dataFolder;  // the item files' root, with a final "/"
  std::vector<std::string> accounts;  // local accounts to import
  std::string accountPassword;        // their stored password: "-1" or empty
};

}  // namespace korvel::console
