// SPDX-License-Identifier: Apache-2.0
#pragma once
// The end-to-end cases of the add-in window tests: one real KorvelServer on its own SQLite
// database, with users and folders made in it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "addin/addin_config.h"
#include "platform/database/connection.h"
#include "tests/server/server_harness.h"

namespace korvel::addin::ui::testing {

// One KorvelServer for a test suite, plain and TLS, on its own SQLite database.
class UiServer {
 public:
  UiServer();
  std::uint16_t plain() const { return plain_; }
  std::uint16_t secure() const { return secure_; }
  const std::string& guid() const { return guid_; }
  std::int32_t adminId() const { return adminId_; }
  const korvel::testing::ServerConfig& config() const { return config_; }

  // A user with that password; his id.
  std::int32_t AddUser(const std::string& name, const std::string& password);
  // A folder of the owner on the server, with his own right on it (as NewFolder makes it); its id.
  std::int32_t AddFolder(std::int32_t owner, const std::string& name);
  // Ids of the server's folders of that name and owner.
  std::vector<std::int32_t> FolderIds(std::int32_t owner, const std::string& name) const;
  // The user's own right on the folder (a Routing row), or nothing (-1) when he has none.
  std::int32_t RightOn(std::int32_t folderId, std::int32_t userId) const;
  void Grant(std::int32_t folderId, std::int32_t userId, std::int32_t level);
  // Users may grant access to their own folders (Settings.UserCanAdminFolderAcces).
  void LetUsersGrantAccess();
  // The server answers with another identifier from now on (as if its database was made anew).
  void ChangeGuid(const std::string& guid);
  // The whole server: the settings of a client configured as the wizard leaves it, for admin.
  void ConfigureClient(CAddinConfig& config) const;

 private:
  std::unique_ptr<platform::db::Connection> Db() const;

  korvel::testing::ServerConfig config_;
  std::uint16_t plain_ = 0;
  std::uint16_t secure_ = 0;
  std::unique_ptr<korvel::testing::ServerProcess> process_;
  std::string guid_;
  std::int32_t adminId_ = 0;
};

}  // namespace korvel::addin::ui::testing
