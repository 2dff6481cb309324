#include "tests/addin/sync/sync_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <stdexcept>

#include "addin/sync/folder_tree.h"
#include "addin/sync/mirror_io.h"
#include "common/password.h"
#include "tests/addin/postgres_server_config.h"

namespace korvel::addin::testing {
namespace {

namespace db = platform::db;
using korvel::testing::TestEngine;

void ExecOn(db::Connection& c, const std::string& sql, const db::Params& params) {
  if (!c.exec(sql, params)) throw std::runtime_error(sql + ": " + c.lastError().text);
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

}  // namespace

SyncServer::SyncServer(TestEngine engine) : engine_(engine) {
  if (engine == TestEngine::Sqlite) {
    port_ = config_.UseFreePorts(0).first;
  } else {
    postgres_ = std::make_unique<korvel::testing::TestDatabase>(engine);
    if (!postgres_->available()) {
      available_ = false;
      return;
    }
    port_ = korvel::testing::FreePort();
    std::uint16_t secure = korvel::testing::FreePort();
    while (secure == port_) secure = korvel::testing::FreePort();
    if (!korvel::testing::UsePostgres(config_, *postgres_, port_, secure))
      throw std::runtime_error("cannot configure the PostgreSQL database");
  }
  Start();
  proxy_ = std::make_unique<FaultProxy>(port_);
}

SyncServer::~SyncServer() = default;

void SyncServer::Start() {
  process_ = std::make_unique<korvel::testing::ServerProcess>(config_);
  if (!process_->WaitUntilListening(port_))
    throw std::runtime_error("KorvelServer did not start: " + config_.Stderr() + config_.ServerLog());
}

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

std::int32_t SyncServer::AddUser(const std::string& name, const std::string& fullName, const std::string& password) {
  auto c = Db();
  std::int64_t id = 0;
  if (!c->insertReturningId("insert into Users(UserName,FullName,Email,strPassword,ADAuth) values(?,?,?,?,0)",
                            {name, fullName, std::string(), common::HashPassword(password)}, id))
    throw std::runtime_error("cannot add a user: " + c->lastError().text);
  return static_cast<std::int32_t>(id);
}

void SyncServer::ShareAll(std::int32_t owner, std::int32_t with, std::int32_t level) {
  auto c = Db();
  ExecOn(*c, "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,1,?)", {owner, with, level});
}

void SyncServer::Grant(std::int32_t folderId, std::int32_t user, std::int32_t level) {
  auto c = Db();
  ExecOn(*c, "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,0,?)",
       {user, folderId, level});
}

std::vector<std::int32_t> SyncServer::FolderIds(const std::string& name) const {
  std::vector<std::int32_t> ids;
  for (const FolderRow& row : Folders())
    if (row.name == name) ids.push_back(row.id);
  return ids;
}

std::vector<SyncServer::FolderRow> SyncServer::Folders() const {
  auto c = Db();
  db::Result rows;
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

TestSyncEnvironment::TestSyncEnvironment(std::uint16_t port, std::string user, std::string password,
                                         store::Store store)
    : port_(port), user_(std::move(user)), password_(std::move(password)), store_(std::move(store)) {
  FillStoreLists(settings_, store_);
  settings_.configured = true;
}

SyncSettingsWriteBack TestSyncEnvironment::WriteBack() {
  SyncSettingsWriteBack back;
  back.setPublicRootEntryId = [this](const std::string& id) { settings_.publicRootEntryId = id; };
  back.setOwnerContainerEntryId = [this](const std::string& id) { settings_.ownerContainerEntryId = id; };
  return back;
}

ServerConnectionOptions TestSyncEnvironment::ConnectionOptions() {
  ServerConnectionOptions options;
  options.replaceLoopbackAddress = false;
  options.replyTimeout = std::chrono::seconds(20);
  return options;
}

int TestSyncEnvironment::ConnectAndLogin(CServerConnection& connection, MyLogSink& sink) {
  CProgressStep step("Connect to the Korvel server", &sink);
  if (connection.Connect("127.0.0.1", port_, std::chrono::seconds(5)) != 1) return 1;
  if (const int status = connection.Login(user_, password_); status != 0) {
    connection.Disconnect();
    return status;
  }
  settings_.myUserId = connection.GetUserID();
  step.MarkSucceeded();
  return 0;
}

int TestSyncEnvironment::GetRemoteSetting(CServerConnection& connection) {
  std::array<std::int32_t, 3> options{};
  if (connection.GetServerOptions(options) != 0) return 1;
  settings_.emailAttachmentsFlag = options[0];
  settings_.calendarWeeks = options[1];
  settings_.otherAttachmentsFlag = options[2];
  settings_.users.clear();
  return connection.GetListUsers(settings_.users) == 0 ? 0 : 1;
}

SyncClient::SyncClient(SyncServer& server, const std::string& user, const std::string& password) {
  session_.Logon(folder_.file("store.db"));
  store_.emplace(session_.Stores().DefaultStore());
  environment_ = std::make_unique<TestSyncEnvironment>(server.proxy().port(), user, password, *store_);
}

int SyncClient::Sync() {
  RunFlags flags;
  flags.busy = true;
  SyncRun run(*environment_, ui_, flags);
  return run.Run();
}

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

store::Folder SyncClient::Make(const std::string& path, const std::string& folderClass) {
  store::Folder folder = store_->RootFolder();
  const auto parts = SplitPath(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto child = folder.Folders().Find(parts[i]);
    folder = child ? *child : folder.Folders().Add(parts[i], i + 1 == parts.size() ? folderClass : "IPF.Note");
  }
  return folder;
}

void SyncClient::Share(const std::string& path, bool shared) {
  CFolderTree tree(settings());
  ASSERT_EQ(tree.Init(*store_), 0);
  TreeNode* node = tree.FindTreeNode(Get(path).EntryID());
  ASSERT_NE(node, nullptr) << path;
  tree.SetShareTick(node, shared);
}

FolderInfoRecord SyncClient::Info(const std::string& path) const {
  FolderInfoRecord info;
  std::vector<ItemInfoRecord> items;
  LoadInfo(Get(path), info, items);
  return info;
}

std::vector<std::string> SyncClient::Children(const std::string& path) const {
  std::vector<std::string> names;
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
  std::sort(subjects.begin(), subjects.end());
  return subjects;
}

void FillStoreLists(SyncSettings& settings, const store::Store& store) {
  settings.excludedNames.clear();
  for (int number : {store::kFolderDeletedItems, store::kFolderOutbox})
    settings.excludedNames.push_back(store.GetDefaultFolder(number).Name());
  settings.preselectedIds.clear();
  for (int number : {store::kFolderContacts, store::kFolderCalendar, store::kFolderNotes, store::kFolderTasks})
    settings.preselectedIds.push_back(store.GetDefaultFolder(number).EntryID());
  settings.defaultFolderIds.clear();
  for (int number : {3, 4, 5, 6, 9, 10, 11, 12, 13, 16, 18, 19, 20, 21, 22, 23, 25, 28, 29, 9029, 30}) {
    try {
      settings.defaultFolderIds.insert(store.GetDefaultFolder(number).EntryID());
    } catch (const store::StoreError&) {
      // a number this store does not have
    }
  }
}

}  // namespace korvel::addin::testing
