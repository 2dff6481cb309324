// SPDX-License-Identifier: Apache-2.0
// Connecting, the Settings values read at once, and the failure texts, on both engines.
#include <filesystem>

#include "common/admin_data/support_contact.h"
#include "tests/common/admin_data/admin_data_fixture.h"

namespace korvel::common::testing {
namespace {

// Checks how CDBConnect connects, what it knows afterwards and what it leaves behind on failure.
// Each test starts with the fixture's connected db_, and the failure cases then break one thing
// through raw_ or the arguments: the type, the Settings row, the database name, a table or the
// connection itself. Results show in three places: the return code, GetErrorMessage, which is
// emptied by reading it, and the log text, which stays readable.
class Connecting : public AdminDataTest {};

TEST_P(Connecting, ReadsTheServerItemsAndVersion) {
  EXPECT_TRUE(db_.IsConnected());
  EXPECT_EQ(1, db_.ItemStoreKind());
  EXPECT_FALSE(db_.ItemPath().empty());
  std::string version;
  ASSERT_EQ(kDbSuccess, db_.GetServerVersion(version));
  EXPECT_EQ("1.1", version);
  std::string created;
  ASSERT_EQ(kDbSuccess, db_.GetSettingTime(created));
  // Only the length is compared, because the creation time differs from run to run.
  EXPECT_EQ(19u, created.size()) << created;
  // Starts at a value that is not the expected one, so the check below proves that GetServerItem
  // wrote it.
  std::int32_t kind = 5;
  std::string path;
  ASSERT_EQ(kDbSuccess, db_.GetServerItem(kind, path));
  EXPECT_EQ(1, kind);
  EXPECT_EQ(db_.ItemPath(), path);
  EXPECT_EQ(kDbSuccess, db_.DisConnect());
  EXPECT_FALSE(db_.IsConnected());
}

TEST_P(Connecting, UnknownTypeIsLoggedButNotShown) {
  const auto& s = database().settings();
  EXPECT_EQ(kDbUnknownType, db_.Connect(2, s.database, s.loginMode, s.server, s.user, s.password));
  // Position 0 pins the start of the entry. The text stops at "The Line:" so that the number after
  // it may change.
  EXPECT_EQ(0u, db_.LastLogText().find("\r\nThe Class:CDBConnect::Connect\r\nThe Line:"));
  EXPECT_NE(std::string::npos, db_.LastLogText().find("\r\nThe Reason:Database connection fails, make sure the "
                                                      "database type"));
  EXPECT_NE(std::string::npos, ReadLog().find("make sure the database type"));
  EXPECT_EQ("", db_.GetErrorMessage());
}

TEST_P(Connecting, AnEmptySettingsTableClosesTheConnection) {
  // The database itself still opens; what fails is reading the Settings row, and the connection
  // must not stay open after that.
  Exec("delete from Settings");
  const auto& s = database().settings();
  EXPECT_EQ(kDbNoSettings, db_.Connect(s.databaseType, s.database, s.loginMode, s.server, s.user, s.password));
  EXPECT_FALSE(db_.IsConnected());
}

TEST_P(Connecting, AMissingDatabaseGivesTheEnginesCode) {
  const auto& s = database().settings();
  // PostgreSQL gets the name of a database that does not exist, SQLite the path of a file that
  // does not exist.
  const std::string missing = isPostgres() ? s.database + "_missing" : database().folder().file("missing.db");
  const int result = db_.Connect(s.databaseType, missing, s.loginMode, s.server, s.user, s.password);
  // The exact code depends on the engine, so only its range, below kDbNoSettings, is checked.
  EXPECT_LT(result, kDbNoSettings);
  EXPECT_FALSE(db_.IsConnected());
  EXPECT_NE(std::string::npos, db_.LastLogText().find("make sure the database in the path"));
  const std::string message = db_.GetErrorMessage();
  EXPECT_EQ(0u, message.find("Database Operation failed: ")) << message;
  EXPECT_EQ("", db_.GetErrorMessage());
  // SQLite creates a missing file on a default open, so this shows that a failed Connect does not
  // leave an empty database behind.
  EXPECT_FALSE(std::filesystem::exists(database().folder().file("missing.db")));
}

TEST_P(Connecting, ACaughtFailureSetsBothTextsOnce) {
  SetSupportAddress("help@example.net");
  // Renaming the table makes the query fail while the connection stays good. It is renamed back
  // because the end of this test reads Groups again.
  Exec("alter table Groups rename to GroupsAway");
  // The entry put in beforehand shows that a failed call neither clears nor fills the map.
  IdNameMap groups{{5, "kept"}};
  EXPECT_EQ(kDbFailure, db_.GetGroups(groups));
  Exec("alter table GroupsAway rename to Groups");
  // The address is shared by the whole process, so it is reset for later tests. The message read
  // afterwards still holds the address, which shows that its text was put together when the call
  // failed.
  SetSupportAddress("");
  EXPECT_EQ((IdNameMap{{5, "kept"}}), groups);
  const std::string message = db_.GetErrorMessage();
  EXPECT_EQ(0u, message.find("Database Operation failed: ")) << message;
  EXPECT_NE(std::string::npos, message.find("\n\nPlease contact us at help@example.net if this problem remains."));
  EXPECT_EQ("", db_.GetErrorMessage());
  EXPECT_EQ(0u, db_.LastLogText().find("\r\nThe Class:CDBConnect::GetGroups\r\nThe Line:"));
  EXPECT_NE(std::string::npos, ReadLog().find("The Class:CDBConnect::GetGroups"));
  // An empty table is no failure: 2, outputs untouched, no text.
  EXPECT_EQ(kDbNoRows, db_.GetGroups(groups));
  EXPECT_EQ(1u, groups.size());
  EXPECT_EQ("", db_.GetErrorMessage());
}

// Both calls fail on the renamed Routing table, but their entries start differently: "the Class"
// in the first, "The Class" in the second. Each spelling is pinned as it is.
TEST_P(Connecting, FolderListHelpersLogInLowerCase) {
  Exec("alter table Routing rename to RoutingAway");
  FolderListMap found;
  EXPECT_EQ(kDbFailure, db_.GetMapListFoldersFromUser(1, 0, found, true));
  EXPECT_EQ(0u, db_.LastLogText().find("\r\nthe Class:CDBConnect::GetMapListFoldersFromUser\r\nthe Line:"));
  FolderListMap list;
  EXPECT_EQ(kDbFailure, db_.GetOtherFolderFromUserID(1, list));
  EXPECT_EQ(0u, db_.LastLogText().find("\r\nThe Class:CDBConnect::GetOtherFolderFromUserID"));
  Exec("alter table RoutingAway rename to Routing");
}

TEST_P(Connecting, NotConnectedIsACaughtFailure) {
  db_.DisConnect();
  IdNameMap users;
  EXPECT_EQ(kDbFailure, db_.GetUsers(users));
  std::int32_t id = 0;
  EXPECT_EQ(kDbFailure, db_.NewUser(id, "", "", "x", ""));  // a failed check is no name in use
  EXPECT_EQ(kDbFailure, db_.DeleteGroup(1));
  EXPECT_EQ(kDbFailure, db_.DeleteFolder(1));
  EXPECT_FALSE(db_.GetErrorMessage().empty());
}

// Runs the TEST_P cases on the engines; without an instantiation none of them would run.
KORVEL_INSTANTIATE_ENGINES(Connecting);

}  // namespace
}  // namespace korvel::common::testing
