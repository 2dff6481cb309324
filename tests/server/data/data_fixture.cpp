// SPDX-License-Identifier: Apache-2.0
#include "tests/server/data/data_fixture.h"

#include "common/sql_text.h"

namespace korvel::testing {

// Prepares a database for a test and fills it with rows by plain SQL, so that a test can set up
// states, such as a parent cycle, without going through the commands it checks. CreateDatabase
// makes the schema, then the plain connection for the row helpers, then the CDBConnect under test,
// whose store settings are read back from the database. The helpers dereference those connections
// and so work only after it. Log lines of all sessions end up in one shared vector.
void DataTest::CreateDatabase(bool itemsInDatabase) {
  itemRoot_ = database().folder().path() + "/items/";
  ASSERT_TRUE(database().CreateWithSchema(itemsInDatabase, itemRoot_));
  fixture_ = database().Connect();
  ASSERT_TRUE(fixture_);
  db_ = NewSession();
  ASSERT_TRUE(db_);
  // The store mode as the start-up reads it from the Settings row.
  ASSERT_EQ(db_->GetServerGlobalData(), server::kStatusSuccess);
  ASSERT_EQ(db_->StoreSettings().itemTypeForStore != 0, itemsInDatabase);
  ASSERT_EQ(db_->StoreSettings().itemPath, itemRoot_);
}

std::unique_ptr<server::CDBConnect> DataTest::NewSession() {
  auto session = std::make_unique<server::CDBConnect>(database().settings());
  EXPECT_TRUE(session->IsConnected());
  // The writer holds its own shared pointer, so the vector lives as long as any session that may
  // still log to it.
  auto lines = logLines_;
  session->SetLogWriter([lines](const std::string& line) { lines->push_back(line); });
  session->SetLoginDelay([](std::chrono::milliseconds) {});
  // The first session is made while db_ is still null and loads its settings in CreateDatabase;
  // later ones copy them from it.
  if (db_) session->SetStoreSettings(db_->StoreSettings());
  return session;
}

int DataTest::AddUser(const std::string& name, const platform::db::Value& storedPassword) {
  std::int64_t id = 0;
  // The user name is stored in escaped form, but the full name and the password value go in as
  // given.
  EXPECT_TRUE(fixture().insertReturningId("insert into Users(UserName,FullName,strPassword) values(?,?,?)",
                                          {common::EscapedSqlText(name), "Full " + name, storedPassword}, id))
      << fixture().lastError().text;
  return static_cast<int>(id);
}

int DataTest::AddGroup(const std::string& name) {
  std::int64_t id = 0;
  EXPECT_TRUE(fixture().insertReturningId("insert into Groups(GroupName) values(?)", {name}, id));
  return static_cast<int>(id);
}

void DataTest::AddMember(int groupId, int userId) {
  EXPECT_TRUE(fixture().exec("insert into GroupUserMapping(GroupID,UserID) values(?,?)", {groupId, userId}));
}

// Writes the Folders row only. The owner gets no Routing row, so a test that needs the owner's
// level must call AddRight as well.
int DataTest::AddFolder(const std::string& name, int parent, int owner, bool inherit) {
  std::int64_t id = 0;
  EXPECT_TRUE(fixture().insertReturningId(
      "insert into Folders(FolderName,Parent,UserID,InheritParentAccess,FolderType,LastItemUpdate) "
      "values(?,?,?,?,?,?)",
      {common::EscapedSqlText(name), parent, owner, inherit ? 1 : 0, 0, "20240101000000000"}, id))
      << fixture().lastError().text;
  return static_cast<int>(id);
}

// For a share, the source is the user whose folders are shared and the target is the user or group
// that receives them.
void DataTest::AddRight(int source, int sourceType, int target, int targetType, int level) {
  EXPECT_TRUE(fixture().exec("insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,?,?,?,?)",
                             {source, sourceType, target, targetType, level}));
}

void DataTest::SetParent(int folderId, int parent) {
  EXPECT_TRUE(fixture().exec("update Folders set Parent=? where ID=?", {parent, folderId}));
}

void DataTest::SetAdminDefault(bool usersMayAdminister) {
  EXPECT_TRUE(fixture().exec("update Settings set UserCanAdminFolderAcces=?", {usersMayAdminister ? 1 : 0}));
}

void DataTest::AddException(int userId) {
  EXPECT_TRUE(fixture().exec("insert into ExceptionList(UserID,Type) values(?,0)", {userId}));
}

long long DataTest::Count(const std::string& sql, const platform::db::Params& params) {
  platform::db::Result rows;
  EXPECT_TRUE(fixture().query(sql, params, rows)) << fixture().lastError().text;
  // Reads the first column of the first row, so it also serves to fetch a single value such as a
  // Parent; no row gives -1.
  return rows.empty() ? -1 : rows.at(0, 0).asInt64();
}

}  // namespace korvel::testing
