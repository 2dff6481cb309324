// SPDX-License-Identifier: Apache-2.0
#include "tests/addin/postgres_server_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/password.h"
#include "common/settings/server_ini_file.h"
#include "platform/database/connection.h"

namespace korvel::testing {
namespace {

// Points the common data folder at a given folder for the life of the object.
class CommonDataFolderScope {
 public:
  // Copies the old value, because the pointer from getenv may become invalid once setenv changes
  // the variable. A null pointer leaves previous_ empty, which keeps "not set" apart from "set to
  // an empty text".
  explicit CommonDataFolderScope(const std::string& folder) {
    const char* previous = std::getenv(kVariable);
    if (previous != nullptr) previous_ = previous;
    ::setenv(kVariable, folder.c_str(), 1);
  }
  // Puts the old value back, even an empty one, and removes the variable only if it wasn't set
  // before.
  ~CommonDataFolderScope() {
    if (previous_) {
      ::setenv(kVariable, previous_->c_str(), 1);
    } else {
      ::unsetenv(kVariable);
    }
  }

 private:
  static constexpr const char* kVariable = "KORVEL_COMMON_APPDATA";
  std::optional<std::string> previous_;
};

}  // namespace

// Returns true only when both the database and the settings file were written. A failed write also
// marks the running test as failed, while a database that can't be created or reached just gives
// false.
bool UsePostgres(ServerConfig& config, TestDatabase& database, std::uint16_t plain, std::uint16_t secure) {
  if (!database.CreateWithSchema(true)) return false;
  auto connection = database.Connect();
  if (!connection) return false;
  namespace db = platform::db;
  // The second update runs only if the first succeeded. Values bind in the order of the question
  // marks: UseSSL 2, then the plain port, then the secure one.
  const bool stored =
      connection->exec("UPDATE Settings SET UseSSL=?, Port=?, SSLPort=?",
                       {db::Value(2), db::Value(static_cast<long long>(plain)),
                        db::Value(static_cast<long long>(secure))}) &&
      connection->exec("UPDATE Users SET strPassword=? WHERE UserName=?",
                       {db::Value(common::HashPassword("secret")), db::Value(std::string("admin"))});
  EXPECT_TRUE(stored) << connection->lastError().text;
  const db::ConnectionSettings& settings = database.settings();
  // The settings file, and the machine key that protects its stored password, belong to the
  // server's data folder.
  CommonDataFolderScope scope(config.dataFolder());
  common::ServerIniFile ini;
  const int written = ini.WriteDatabaseSettings(0, 0, 1, {}, settings.database, settings.loginMode, settings.server,
                                                settings.user, settings.password);
  EXPECT_EQ(written, 0) << ini.TakeErrorText();
  return stored && written == 0;
}

}  // namespace korvel::testing
