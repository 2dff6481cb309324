// SPDX-License-Identifier: Apache-2.0
#pragma once
// End-to-end fixture of the synchronisation tests: the real KorvelServer (on the SQLite file
// korvel-setup makes, or on a PostgreSQL database of the test server), users made in its
// database, a fault proxy in front of it, and clients, each with its own personal store file
// and a recording user-interface port, whose runs go through the proxy.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addin/addin_config.h"
#include "addin/client_ini.h"
#include "addin/interface_table.h"
#include "addin/sync/sync_run.h"
#include "platform/database/connection.h"
#include "platform/store/store.h"
#include "tests/addin/sync/fault_proxy.h"
#include "tests/server/server_harness.h"
#include "tests/support/addin/recording_ui_port.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_databases.h"

namespace korvel::addin::testing {

namespace store = platform::store;

// Connection options for the test servers, which listen on loopback only: the address as
// written (the add-in would replace a loopback address by the machine's own).
inline ServerConnectionOptions LoopbackOptions() {
  ServerConnectionOptions options;
  options.replaceLoopbackAddress = false;
  return options;
}

class SyncServer {
 public:
  explicit SyncServer(korvel::testing::TestEngine engine = korvel::testing::TestEngine::Sqlite);
  ~SyncServer();
  // False for PostgreSQL without a test server; the test skips (or fails when it is required).
  bool available() const { return available_; }
  korvel::testing::TestEngine engine() const { return engine_; }

  // The server's own port and the proxy's, which clients use.
  std::uint16_t serverPort() const { return port_; }
  FaultProxy& proxy() { return *proxy_; }
  // Kills the server (SIGKILL) and starts it again on the same database and port.
  void Restart();
  void Kill();
  void Start();

  // A new connection to the server's database. Keep it no longer than the statement at hand:
  // opening another one in this process while it is open upsets its file locks.
  std::unique_ptr<platform::db::Connection> Db() const;
  // Runs one statement on a connection of its own.
  void Exec(const std::string& sql, const platform::db::Params& params = {}) const;
  std::int64_t Insert(const std::string& sql, const platform::db::Params& params) const;
  std::int32_t AddUser(const std::string& name, const std::string& fullName, const std::string& password);
  // The user shares every folder he owns with another user at that level.
  void ShareAll(std::int32_t owner, std::int32_t with, std::int32_t level);
  // A right of the user on one folder.
  void Grant(std::int32_t folderId, std::int32_t user, std::int32_t level);
  // Ids of the server folders of that name.
  std::vector<std::int32_t> FolderIds(const std::string& name) const;
  // The row of one folder: its parent and name.
  struct FolderRow {
    std::int32_t id = 0;
    std::int32_t parent = 0;
    std::int32_t owner = 0;
    std::string name;
  };
  std::vector<FolderRow> Folders() const;
  // Item ids of a server folder.
  std::vector<std::int32_t> ItemIds(std::int32_t folderId) const;

 private:
  korvel::testing::TestEngine engine_;
  bool available_ = true;
  korvel::testing::ServerConfig config_;
  std::unique_ptr<korvel::testing::TestDatabase> postgres_;
  std::uint16_t port_ = 0;
  std::unique_ptr<korvel::testing::ServerProcess> process_;
  std::unique_ptr<FaultProxy> proxy_;
};

class SyncClient {
 public:
  // A client configured as the wizard leaves it: the server (through the proxy), the user and
  // password, the server's identifier and the user's id.
  SyncClient(SyncServer& server, const std::string& user, const std::string& password);

  store::Store& store() { return *store_; }
  korvel::testing::RecordingUiPort& ui() { return ui_; }
  CAddinConfig& config() { return *config_; }
  CGIT& git() { return git_; }
  AddinSettings settings() const { return config_->Snapshot(); }

  // One run on this thread; its result.
  int Sync();

  // Folders by their path from the store's root: "/Projects/2026".
  std::optional<store::Folder> Find(const std::string& path) const;
  store::Folder Get(const std::string& path) const;
  // Makes the folder and its missing parents (with the class for the last one).
  store::Folder Make(const std::string& path, const std::string& folderClass = "IPF.Note");
  // The folder page's tick of an own folder.
  void Share(const std::string& path, bool shared);
  // The folder's record as the store holds it.
  FolderInfoRecord Info(const std::string& path) const;
  // Names of the sub-folders.
  std::vector<std::string> Children(const std::string& path) const;
  // A saved item with the subject in the folder.
  store::Item AddItem(const std::string& path, const std::string& subject, const std::string& body = {});
  std::vector<std::string> Subjects(const std::string& path) const;
  // "subject|body" of every item, sorted.
  std::vector<std::string> Contents(const std::string& path) const;
  // The one item of that subject (a failure when there is not exactly one).
  store::Item ItemNamed(const std::string& path, const std::string& subject) const;
  void Edit(const std::string& path, const std::string& subject, const std::string& body);
  // Deletes the item as a person does: into Deleted Items.
  void Delete(const std::string& path, const std::string& subject);
  // The path of Deleted Items.
  std::string DeletedItemsPath() const;

 private:
  korvel::testing::TempFolder folder_;
  store::Session session_;
  std::optional<store::Store> store_;
  korvel::testing::RecordingUiPort ui_;
  std::unique_ptr<CClientIni> ini_;
  std::unique_ptr<CAddinConfig> config_;
  CGIT git_;
  std::unique_ptr<AddinSyncEnvironment> environment_;
  FaultProxy& proxy_;
};

}  // namespace korvel::addin::testing
