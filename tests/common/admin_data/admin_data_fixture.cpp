// SPDX-License-Identifier: Apache-2.0
#include "tests/common/admin_data/admin_data_fixture.h"

#include <filesystem>

#include "common/admin_log.h"

namespace korvel::common::testing {

namespace db = platform::db;

// Gives each test a fresh schema and two ways into it: db_, the class under test, and raw_, a
// plain connection that prepares and checks rows independently of it. The log path is set before
// db_ first connects, and Reconnect comes last because it needs the schema. Folders, rights and
// shares are inserted through raw_, while AddUser and AddGroup go through db_ and therefore need
// it connected. Helpers report failures to googletest instead of throwing.
void AdminDataTest::SetUp() {
  EngineTest::SetUp();
  // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
  // checked before going on without a database.
  if (IsSkipped() || HasFatalFailure()) return;
  // The console log goes to this test's folder, never to the machine's.
  appData_ = std::make_unique<korvel::testing::CommonAppDataScope>();
  logPath_ = database().folder().file("KorvelAdmin.log");
  // AdminLog is a single shared instance, so each test must point it at its own file again.
  AdminLog::Instance().SetPath(logPath_);
  ASSERT_TRUE(database().CreateWithSchema());
  raw_ = database().Connect();
  ASSERT_TRUE(raw_);
  Reconnect();
}

void AdminDataTest::Reconnect() {
  const auto& s = database().settings();
  ASSERT_EQ(kDbSuccess, db_.Connect(s.databaseType, s.database, s.loginMode, s.server, s.user, s.password))
      << db_.GetErrorMessage();
}

// The Settings row is updated before Reconnect because db_ takes in the item settings when it
// connects; until then it would keep the old path.
void AdminDataTest::UseItemFiles(const std::string& root) {
  itemRoot_ = root.empty() ? database().folder().file("items/") : root;
  std::filesystem::create_directories(itemRoot_);
  Exec("update Settings set ItemTypeForStore=0,ItemPath=?", {itemRoot_});
  Reconnect();
}

// ASSERT ends only this function. A caller that must not go on after a failed statement has to
// check HasFatalFailure itself.
void AdminDataTest::Exec(std::string_view sql, const db::Params& params) {
  ASSERT_TRUE(raw_->exec(sql, params)) << sql << ": " << raw_->lastError().text;
}

// A count(*) of 0 comes back as 0, so it stays distinct from the -1 of a query without rows.
std::int64_t AdminDataTest::Scalar(std::string_view sql, const db::Params& params) {
  db::Result result;
  EXPECT_TRUE(raw_->query(sql, params, result)) << sql << ": " << raw_->lastError().text;
  return result.empty() ? -1 : result.at(0, 0).asInt64();
}

std::string AdminDataTest::Text(std::string_view sql, const db::Params& params) {
  db::Result result;
  EXPECT_TRUE(raw_->query(sql, params, result)) << sql << ": " << raw_->lastError().text;
  return result.empty() ? std::string() : result.at(0, 0).asText();
}

// Makes no right for the owner; tests add one with AddRight where they need it.
std::int32_t AdminDataTest::AddFolder(const std::string& name, std::int32_t parent, std::int32_t owner,
                                      std::int32_t inherit) {
  std::int64_t id = 0;
  EXPECT_TRUE(raw_->insertReturningId(
      "insert into Folders(FolderName,FolderType,Parent,UserID,InheritParentAccess,LastItemUpdate) "
      "values(?,0,?,?,?,'20090305070809010')",
      {name, parent, owner, inherit}, id))
      << raw_->lastError().text;
  return static_cast<std::int32_t>(id);
}

// TargetType is fixed at 0, a folder. The tests pass holderKind 0 for a user and 1 for a group.
void AdminDataTest::AddRight(std::int32_t holder, std::int32_t holderKind, std::int32_t folder, std::int32_t level) {
  Exec("insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,?,?,0,?)",
       {holder, holderKind, folder, level});
}

// Here the target is the one who receives: targetType 1 for a user, 2 for a group. AddShare(ann,
// bob, 1, 3) stores ScrID ann, ScrType 0, TargetID bob, TargetType 1, level 3.
void AdminDataTest::AddShare(std::int32_t user, std::int32_t target, std::int32_t targetType, std::int32_t level) {
  Exec("insert into Routing(ScrID,ScrType,TargetID,TargetType,AccessLevel) values(?,0,?,?,?)",
       {user, target, targetType, level});
}

std::int32_t AdminDataTest::AddUser(const std::string& name) {
  std::int32_t id = 0;
  EXPECT_EQ(kDbSuccess, db_.NewUser(id, name + " Full", name + "@example.org", name, ""));
  return id;
}

std::int32_t AdminDataTest::AddGroup(const std::string& name) {
  std::int32_t id = 0;
  EXPECT_EQ(kDbSuccess, db_.NewGroup(id, name, ""));
  return id;
}

// A log that was never written reads as empty text, so a search in it fails as an ordinary
// expectation.
std::string AdminDataTest::ReadLog() const {
  return std::filesystem::exists(logPath_) ? korvel::testing::ReadWholeFile(logPath_) : std::string();
}

}  // namespace korvel::common::testing
