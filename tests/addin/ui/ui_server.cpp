// SPDX-License-Identifier: Apache-2.0
#include "tests/addin/ui/ui_server.h"

#include <stdexcept>

#include "common/password.h"
#include "tests/addin/ui/ui_fixture.h"

namespace korvel::addin::ui::testing {
namespace {

namespace db = platform::db;

// Runs a real KorvelServer process for end-to-end tests and reaches into its SQLite database from
// the side. The constructor starts the process and logs in over the network once; that yields the
// GUID and admin id which ConfigureClient later hands to a client. The methods that add, read or
// change rows bypass the server: each opens its own connection through Db and drops it on return.
// Failures are thrown as std::runtime_error, here with the statement and the engine's text, so a
// broken setup stops the test at its cause.
void Exec(db::Connection& connection, const std::string& sql, const db::Params& params) {
  if (!connection.exec(sql, params)) throw std::runtime_error(sql + ": " + connection.lastError().text);
}

}  // namespace

UiServer::UiServer() {
  // The ports must be settled before ServerProcess is made from config_. Both are then waited for,
  // as one of them listening says nothing of the other.
  std::tie(plain_, secure_) = config_.UseFreePorts(2);
  process_ = std::make_unique<korvel::testing::ServerProcess>(config_);
  if (!process_->WaitUntilListening(plain_) || !process_->WaitUntilListening(secure_))
    throw std::runtime_error("KorvelServer did not start: " + config_.Stderr());
  // A throwaway client that proves admin can log in and picks up guid_ and adminId_. Connect
  // reports success with 1, GetServerGUID and Login with 0, hence the mixed comparisons; the ||
  // chain also keeps the order connect, GUID, login.
  CServerConnection probe(TestConnectionOptions());
  if (probe.Connect("127.0.0.1", plain_, std::chrono::seconds(5)) != 1 || probe.GetServerGUID(guid_) != 0 ||
      probe.Login("admin", "secret") != 0)
    throw std::runtime_error("cannot log in to KorvelServer as admin");
  adminId_ = probe.GetUserID();
}

// Opens the file the running server uses. The caller owns the connection and need not test it for
// null, since a failed open throws.
std::unique_ptr<db::Connection> UiServer::Db() const {
  db::ConnectionSettings settings;
  settings.databaseType = db::kDatabaseTypeSqlite;
  settings.database = config_.databaseFile();
  db::Error error;
  auto connection = db::Open(settings, &error);
  if (!connection) throw std::runtime_error("cannot open the database: " + error.text);
  return connection;
}

// Stores the hash of the password, not its text. For the name "amy" the full name becomes "amy
// Full", with an empty Email and ADAuth 0.
std::int32_t UiServer::AddUser(const std::string& name, const std::string& password) {
  auto c = Db();
  std::int64_t id = 0;
  if (!c->insertReturningId("insert into Users(UserName,FullName,Email,strPassword,ADAuth) values(?,?,?,?,0)",
                            {name, name + " Full", std::string(), common::HashPassword(password)}, id))
    throw std::runtime_error("cannot add a user: " + c->lastError().text);
  return static_cast<std::int32_t>(id);
}

// The Folders row goes in first because the Routing row needs its new id as TargetID. Parent -1
// puts the folder at the top level.
std::int32_t UiServer::AddFolder(std::int32_t owner, const std::string& name) {
  auto c = Db();
  std::int64_t id = 0;
  if (!c->insertReturningId("insert into Folders(FolderName,Parent,UserID,FolderType,InheritParentAccess,"
                            "SystemFolder,LastItemUpdate) values(?,-1,?,3,0,0,'20260101000000000')",
                            {name, owner}, id))
    throw std::runtime_error("cannot add a folder: " + c->lastError().text);
  // As NewFolder does: the owner's own right on it.
  Exec(*c, "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,0,15)", {owner, id});
  return static_cast<std::int32_t>(id);
}

// Gives the ids in ascending order, and an empty list when nothing matches. Two ids for one name
// show that a folder was made twice.
std::vector<std::int32_t> UiServer::FolderIds(std::int32_t owner, const std::string& name) const {
  auto c = Db();
  db::Result rows;
  if (!c->query("select ID from Folders where UserID=? and FolderName=? order by ID", {owner, name}, rows))
    throw std::runtime_error("cannot list the folders: " + c->lastError().text);
  std::vector<std::int32_t> ids;
  for (std::size_t i = 0; i < rows.rowCount(); ++i) ids.push_back(static_cast<std::int32_t>(rows.at(i, "ID").asInt()));
  return ids;
}

// A right held through a group has another ScrType and is not found here. A stored level of 0
// comes back as 0 and so stays distinct from -1.
std::int32_t UiServer::RightOn(std::int32_t folderId, std::int32_t userId) const {
  auto c = Db();
  db::Result rows;
  if (!c->query("select AccessLevel from Routing where ScrID=? and ScrType=0 and TargetID=? and TargetType=0",
                {userId, folderId}, rows))
    throw std::runtime_error("cannot read the rights: " + c->lastError().text);
  return rows.rowCount() == 0 ? -1 : static_cast<std::int32_t>(rows.at(0, "AccessLevel").asInt());
}

// A plain insert: it does not look for or update an earlier right of this user on the folder.
void UiServer::Grant(std::int32_t folderId, std::int32_t userId, std::int32_t level) {
  auto c = Db();
  Exec(*c, "insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,0,?)",
       {userId, folderId, level});
}

void UiServer::LetUsersGrantAccess() {
  auto c = Db();
  Exec(*c, "update Settings set UserCanAdminFolderAcces=1", {});
}

// guid_ is left alone, so guid() and ConfigureClient still give the identifier read at the start.
void UiServer::ChangeGuid(const std::string& guid) {
  auto c = Db();
  Exec(*c, "update Settings set strGUID=?", {guid});
}

void UiServer::ConfigureClient(CAddinConfig& config) const {
  config.Change([this](AddinSettings& s) {
    s.serverAddress = "127.0.0.1";
    s.port = plain_;
    s.sslPort = secure_;
    s.userName = "admin";
    s.password = "secret";
    s.serverGuid = guid_;
    s.myUserId = adminId_;
    s.configured = 1;
  });
}

}  // namespace korvel::addin::ui::testing
