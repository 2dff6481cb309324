// SPDX-License-Identifier: Apache-2.0
#include "tests/addin/sync/sync_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

#include "addin/sync/folder_tree.h"
#include "addin/sync/mirror_io.h"
#include "common/password.h"
#include "tests/addin/postgres_server_config.h"

namespace korvel::addin::testing {
namespace {

namespace db = platform::db;
using korvel::testing::TestEngine;

// Runs a real server process and real sync clients for the tests. A SyncServer prepares a SQLite
// file or a PostgreSQL database, starts the process on free ports and puts a proxy in front of it;
// its helpers read and change the database directly, beside the running server. A SyncClient owns
// a store and a configuration in a temporary folder, logs in once to learn the server's GUID and
// its own user ID, and then syncs through the proxy. Its other methods arrange and inspect the
// store by folder path. Failed database statements throw.
void ExecOn(db::Connection& c, const std::string& sql, const db::Params& params) {
  if (!c.exec(sql, params)) throw std::runtime_error(sql + ": " + c.lastError().text);
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    // Empty parts are dropped, so "/a//b/" gives a and b. An empty path or a single slash gives no
    // parts, which the callers treat as the root folder.
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

}  // namespace

SyncServer::SyncServer(TestEngine engine) : engine_(engine) {
  if (engine == TestEngine::Postgres) {
    postgres_ = std::make_unique<korvel::testing::TestDatabase>(engine);
    if (!postgres_->available()) {
      // The constructor ends here without a process or a proxy, so availability has to be checked
      // before a client is built on this server.
      available_ = false;
      return;
    }
  }
  // The server's log of every command, shown when a test fails.
  config_.SetIni("ServerSettingLog", "ServerLog", "1");
  // A port found free may be taken by another test before the server listens on it: then
  // the server starts again on other ports.
  for (int attempt = 1;; ++attempt) {
    port_ = korvel::testing::FreePort();
    // The first port is only known to be free, not held, so the second call may return the same
    // number. The two listeners need different ports.
    std::uint16_t secure = korvel::testing::FreePort();
    while (secure == port_) secure = korvel::testing::FreePort();
    if (postgres_) {
      // The first attempt does the full database set-up. Later ones only replace the two ports in
      // the settings, as the database is already prepared. Either branch yields true when it
      // failed.
      if (attempt == 1 ? !korvel::testing::UsePostgres(config_, *postgres_, port_, secure)
                       : !postgres_->Connect()->exec("UPDATE Settings SET UseSSL=2, Port=?, SSLPort=?",
                                                     {static_cast<int>(port_), static_cast<int>(secure)}))
        throw std::runtime_error("cannot configure the PostgreSQL database");
    } else {
      config_.SetListen(0, port_, secure);
    }
    process_ = std::make_unique<korvel::testing::ServerProcess>(config_);
    if (process_->WaitUntilListening(port_)) break;
    // Only a port taken by another program is worth a new attempt with other ports. A different
    // failure throws at once, and the fifth attempt throws in either case.
    const bool taken = config_.Stderr().find("already in use") != std::string::npos;
    process_.reset();
    if (!taken || attempt == 5)
      throw std::runtime_error("KorvelServer did not start: " + config_.Stderr() + config_.ServerLog());
  }
  // Created last because it needs the port that finally worked. Start reuses that port, so the
  // proxy and the clients stay valid over a restart.
  proxy_ = std::make_unique<FaultProxy>(port_);
}

// Prints at most the last 6000 characters: a log of 10000 starts at 4000. The size is compared
// first because an unsigned subtraction would wrap around for a shorter log.
SyncServer::~SyncServer() {
  if (::testing::Test::HasFailure()) {
    const std::string log = config_.ServerLog();
    std::fprintf(stderr, "--- the end of the server's log ---\n%s\n",
                 log.substr(log.size() > 6000 ? log.size() - 6000 : 0).c_str());
  }
}

// Unlike the constructor, this tries again after any failed start, since the port must not change.
// The pauses are 200, 400, 600 and 800 ms, two seconds in all, before the fifth failure throws.
void SyncServer::Start() {
  // Again on the same port, which the clients know; another program may hold it for a moment.
  for (int attempt = 1;; ++attempt) {
    process_ = std::make_unique<korvel::testing::ServerProcess>(config_);
    if (process_->WaitUntilListening(port_)) return;
    process_.reset();
    if (attempt == 5) throw std::runtime_error("KorvelServer did not start: " + config_.Stderr() + config_.ServerLog());
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
  }
}

// SIGKILL cannot be handled, so the server gets no chance to finish work or shut down in order.
// The wait lets the process end before a following Start needs its port. Without a process this
// does nothing.
void SyncServer::Kill() {
  if (!process_) return;
  process_->Signal(SIGKILL);
  process_->WaitExit(std::chrono::seconds(10));
  process_.reset();
}

void SyncServer::Restart() {
  Kill();
  Start();
}

// Opens a new connection on each call. The helpers keep it only for their own duration, so none
// stays open beside the server between calls.
std::unique_ptr<db::Connection> SyncServer::Db() const {
  if (postgres_) return postgres_->Connect();
  db::ConnectionSettings settings;
  settings.databaseType = db::kDatabaseTypeSqlite;
  settings.database = config_.databaseFile();
  db::Error error;
  auto connection = db::Open(settings, &error);
  if (!connection) throw std::runtime_error("cannot open the database: " + error.text);
  return connection;
}

void SyncServer::Exec(const std::string& sql, const db::Params& params) const {
  auto c = Db();
  ExecOn(*c, sql, params);
}

std::int64_t SyncServer::Insert(const std::string& sql, const db::Params& params) const {
  auto c = Db();
  std::int64_t id = 0;
  if (!c->insertReturningId(sql, params, id)) throw std::runtime_error(sql + ": " + c->lastError().text);
  return id;
}

// The password is stored hashed, while SyncClient is given the plain text to log in with. Returns
// the new user's ID, which the routing helpers take.
std::int32_t SyncServer::AddUser(const std::string& name, const std::string& fullName, const std::string& password) {
  auto c = Db();
  std::int64_t id = 0;
  if (!c->insertReturningId("insert into Users(UserName,FullName,Email,strPassword,ADAuth) values(?,?,?,?,0)",
                            {name, fullName, std::string(), common::HashPassword(password)}, id))
    throw std::runtime_error("cannot add a user: " + c->lastError().text);
  return static_cast<std::int32_t>(id);
}

// Writes to the same table as Grant. The target type tells how the target ID is read: 1 for a user
// here, 0 for a folder there.
void SyncServer::ShareAll(std::int32_t owner, std::int32_t with, std::int32_t level) {
  auto c = Db();
  ExecOn(*c, "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,1,?)", {owner, with, level});
}

void SyncServer::Grant(std::int32_t folderId, std::int32_t user, std::int32_t level) {
  auto c = Db();
  ExecOn(*c, "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,0,?)",
       {user, folderId, level});
}

// Several folders may share a name, so all matching IDs are returned, in ascending order. An
// unknown name gives an empty list.
std::vector<std::int32_t> SyncServer::FolderIds(const std::string& name) const {
  std::vector<std::int32_t> ids;
  for (const FolderRow& row : Folders())
    if (row.name == name) ids.push_back(row.id);
  return ids;
}

std::vector<SyncServer::FolderRow> SyncServer::Folders() const {
  auto c = Db();
  db::Result rows;
  // Ordering by ID gives tests a stable sequence to compare; without it the database may return
  // rows in any order.
  if (!c->query("select ID,Parent,UserID,FolderName from Folders order by ID", {}, rows))
    throw std::runtime_error("cannot list folders: " + c->lastError().text);
  std::vector<FolderRow> folders;
  for (std::size_t i = 0; i < rows.rowCount(); ++i)
    folders.push_back({static_cast<std::int32_t>(rows.at(i, "ID").asInt()),
                       static_cast<std::int32_t>(rows.at(i, "Parent").asInt()),
                       static_cast<std::int32_t>(rows.at(i, "UserID").asInt()), rows.at(i, "FolderName").asText()});
  return folders;
}

std::vector<std::int32_t> SyncServer::ItemIds(std::int32_t folderId) const {
  auto c = Db();
  db::Result rows;
  if (!c->query("select ID from Items where FolderID=? order by ID", {folderId}, rows))
    throw std::runtime_error("cannot list items: " + c->lastError().text);
  std::vector<std::int32_t> ids;
  for (std::size_t i = 0; i < rows.rowCount(); ++i) ids.push_back(static_cast<std::int32_t>(rows.at(i, "ID").asInt()));
  return ids;
}

SyncClient::SyncClient(SyncServer& server, const std::string& user, const std::string& password)
    : proxy_(server.proxy()) {
  session_.Logon(folder_.file("store.db"));
  store_.emplace(session_.Stores().DefaultStore());
  ini_ = std::make_unique<CClientIni>(ClientIniPaths::InFolder(folder_.file("config")));
  config_ = std::make_unique<CAddinConfig>(*ini_);
  git_.InitGIT();
  git_.RegisterStore(*store_);
  store::Folder root = store_->RootFolder();
  git_.RegisterRootFolder(root);
  config_->LoadSettings(*store_, root);

  ServerConnectionOptions options;
  options.replaceLoopbackAddress = false;
  options.replyTimeout = std::chrono::seconds(20);
  CServerConnection connection(options);
  // This is the proxy's port, not the server's. It also goes into the saved settings, so later
  // syncs pass through the proxy as well.
  const std::uint16_t port = server.proxy().port();
  std::string guid;
  // Connect reports success with 1, the other two calls with 0. The order matters: each step runs
  // only if the one before it succeeded.
  if (connection.Connect("127.0.0.1", port, std::chrono::seconds(5)) != 1 || connection.GetServerGUID(guid) != 0 ||
      connection.Login(user, password) != 0)
    throw std::runtime_error("cannot configure the client of " + user);
  const std::int32_t userId = connection.GetUserID();
  // The user ID is read while the login still stands. This connection only serves the set-up and
  // is closed before the first sync.
  connection.Disconnect();
  config_->Change([&](AddinSettings& s) {
    s.serverAddress = "127.0.0.1";
    s.port = port;
    s.userName = user;
    s.serverGuid = guid;
    s.myUserId = userId;
    s.configured = 1;
  });
  config_->SetPassword(password);
  config_->Save(git_);
  // The sync environment gets the same options as the login above, so its runs keep the loopback
  // address and the 20 second reply timeout.
  environment_ = std::make_unique<AddinSyncEnvironment>(*config_, ui_, git_, options);
}

int SyncClient::Sync() {
  RunFlags flags;
  flags.busy = true;
  const int result = SyncRun(*environment_, ui_, flags).Run();
  // The run's connection is closed; the server sees it so before anything else logs in.
  proxy_.CloseLinksOfGoneClients();
  return result;
}

// Walks down from the root one name at a time and gives nothing as soon as a part is missing. An
// empty path gives the root itself.
std::optional<store::Folder> SyncClient::Find(const std::string& path) const {
  store::Folder folder = store_->RootFolder();
  for (const std::string& part : SplitPath(path)) {
    auto child = folder.Folders().Find(part);
    if (!child) return std::nullopt;
    folder = *child;
  }
  return folder;
}

store::Folder SyncClient::Get(const std::string& path) const {
  auto folder = Find(path);
  if (!folder) throw std::runtime_error("no folder " + path);
  return *folder;
}

// Existing folders are reused and keep their class. For "/A/B" with neither present, A becomes a
// mail folder and only B gets the requested class.
store::Folder SyncClient::Make(const std::string& path, const std::string& folderClass) {
  store::Folder folder = store_->RootFolder();
  const auto parts = SplitPath(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto child = folder.Folders().Find(parts[i]);
    folder = child ? *child : folder.Folders().Add(parts[i], i + 1 == parts.size() ? folderClass : "IPF.Note");
  }
  return folder;
}

// Builds a new folder tree from the current settings and store for each call, so folders made
// since the last one are found. The ASSERT macros return from this function only: the test is
// marked as failed, but the caller carries on.
void SyncClient::Share(const std::string& path, bool shared) {
  AddinSettings settings = config_->Snapshot();
  CFolderTree tree(settings);
  ASSERT_EQ(tree.Init(*store_), 0);
  TreeNode* node = tree.FindTreeNode(Get(path).EntryID());
  ASSERT_NE(node, nullptr) << path;
  tree.SetShareTick(node, shared);
}

FolderInfoRecord SyncClient::Info(const std::string& path) const {
  FolderInfoRecord info;
  std::vector<ItemInfoRecord> items;
  // The result code is ignored on purpose of the return value: a folder without folder info gives
  // a zeroed record, which tests can compare directly.
  LoadInfo(Get(path), info, items);
  return info;
}

std::vector<std::string> SyncClient::Children(const std::string& path) const {
  std::vector<std::string> names;
  // The position of the walk is kept in the collection, so one object must serve both GetFirst and
  // GetNext. Names come in the store's order and are not sorted.
  store::FolderCollection folders = Get(path).Folders();
  for (auto f = folders.GetFirst(); f; f = folders.GetNext()) names.push_back(f->Name());
  return names;
}

store::Item SyncClient::AddItem(const std::string& path, const std::string& subject, const std::string& body) {
  store::Folder folder = Get(path);
  store::Item item = folder.Items().Add(folder.DefaultItemType());
  item.SetSubject(subject);
  item.SetBody(body);
  item.Save();
  return item;
}

std::vector<std::string> SyncClient::Subjects(const std::string& path) const {
  std::vector<std::string> subjects;
  store::ItemCollection items = Get(path).Items();
  for (auto item = items.GetFirst(); item; item = items.GetNext()) subjects.push_back(item->Subject());
  // Sorted so that tests need not know the store's order. Duplicates stay in the list, so an item
  // synced twice is noticed.
  std::sort(subjects.begin(), subjects.end());
  return subjects;
}

std::vector<std::string> SyncClient::Contents(const std::string& path) const {
  std::vector<std::string> contents;
  store::ItemCollection items = Get(path).Items();
  // A subject "a" with the body "b" becomes "a|b", which lets a test compare both in a single
  // string.
  for (auto item = items.GetFirst(); item; item = items.GetNext()) contents.push_back(item->Subject() + "|" + item->Body());
  std::sort(contents.begin(), contents.end());
  return contents;
}

// Throws unless exactly one item has the subject. Edit and Delete rely on this, so they never act
// on an arbitrary one of several matches.
store::Item SyncClient::ItemNamed(const std::string& path, const std::string& subject) const {
  std::vector<store::Item> found;
  store::ItemCollection items = Get(path).Items();
  for (auto item = items.GetFirst(); item; item = items.GetNext())
    if (item->Subject() == subject) found.push_back(*item);
  if (found.size() != 1)
    throw std::runtime_error(std::to_string(found.size()) + " items named " + subject + " in " + path);
  return found.front();
}

void SyncClient::Edit(const std::string& path, const std::string& subject, const std::string& body) {
  store::Item item = ItemNamed(path, subject);
  item.SetBody(body);
  item.Save();
}

void SyncClient::Delete(const std::string& path, const std::string& subject) {
  // The item is moved to the deleted items folder and not destroyed, so a test can still find it
  // under DeletedItemsPath.
  ItemNamed(path, subject).Delete(store::kDeleteMoveToDeletedItems);
}

// Asks the store for the name instead of assuming one. The result has the form of the paths that
// Find and Get take.
std::string SyncClient::DeletedItemsPath() const {
  return "/" + store_->GetDefaultFolder(store::kFolderDeletedItems).Name();
}

}  // namespace korvel::addin::testing
