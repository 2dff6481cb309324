// SPDX-License-Identifier: Apache-2.0
#pragma once
// The table of database engines that data tests run on: every case runs once on a SQLite file
// in a temporary folder and once on a fresh, uniquely named PostgreSQL database on the test
// server (KORVEL_TEST_PG_HOST, _PORT, _USER), dropped afterwards. Without that server the
// PostgreSQL cases skip, or fail when KORVEL_TEST_PG_REQUIRED=1.
//
//   class FolderData : public korvel::testing::EngineTest {};
//   TEST_P(FolderData, NewFolder) {
//     ASSERT_TRUE(database().CreateWithSchema());
//     auto connection = database().Connect();
//     ...
//   }
//   KORVEL_INSTANTIATE_ENGINES(FolderData);
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/database/connection.h"
#include "tests/support/temp_folder.h"

namespace korvel::testing {

enum class TestEngine { Sqlite, Postgres };

// Both engines, for ::testing::ValuesIn.
std::vector<TestEngine> AllEngines();
std::string EngineParamName(const ::testing::TestParamInfo<TestEngine>& info);

// The test PostgreSQL server from the environment, if it is set: source "<socket folder>:<port>",
// login mode 1 with the server's user and no password (the test server trusts local users).
std::optional<platform::db::ConnectionSettings> TestPostgresServer();
// True when the environment demands the PostgreSQL cases (KORVEL_TEST_PG_REQUIRED=1).
bool PostgresRequired();

// One fresh database on one engine. Nothing exists when the object is made: the settings name
// a file in a temporary folder that does not exist yet, or a PostgreSQL database name that is
// not used yet, so that creation itself (CDB::CreateDB) can be tested. Whatever was made under
// that name is removed when the object goes.
class TestDatabase {
 public:
  // PostgreSQL without a test server: available() is false.
  explicit TestDatabase(TestEngine engine);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  TestEngine engine() const { return engine_; }
  bool available() const { return available_; }
  // What KorvelServer.ini would hold for this database: type 1 and the file path, or type 0,
  // the database name, login mode 1, the server source and user.
  const platform::db::ConnectionSettings& settings() const { return settings_; }
  int databaseType() const { return settings_.databaseType; }
  // The file path (SQLite) or database name (PostgreSQL).
  const std::string& database() const { return settings_.database; }
  // The temporary folder of this database (for item paths, backups, settings files).
  const TempFolder& folder() const { return folder_; }

  // Makes the database empty (no tables).
  bool CreateEmpty();
  // Makes the database with the eight tables and their first rows through CDB::CreateDB.
  // itemPath empty: the default item path.
  bool CreateWithSchema(bool itemsInDatabase = true, const std::string& itemPath = {});
  // A new connection to the database (it must have been created); empty on failure, with a
  // gtest failure added that says why.
  std::unique_ptr<platform::db::Connection> Connect() const;

 private:
  TestEngine engine_;
  bool available_ = false;
  TempFolder folder_;
  platform::db::ConnectionSettings settings_;
};

// Fixture for a table of cases on both engines: SetUp makes a TestDatabase for the case's
// engine (nothing created yet) and skips or fails the PostgreSQL case without a test server.
class EngineTest : public ::testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override;
  void TearDown() override;
  TestDatabase& database() { return *database_; }
  bool isPostgres() const { return GetParam() == TestEngine::Postgres; }

 private:
  std::unique_ptr<TestDatabase> database_;
};

// Fixture for cases that need a PostgreSQL server (no SQLite counterpart): skips or fails
// like EngineTest without the test server.
class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TestDatabase& database() { return *database_; }

 private:
  std::unique_ptr<TestDatabase> database_;
};

}  // namespace korvel::testing

#define KORVEL_INSTANTIATE_ENGINES(Suite)                                                      \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(::korvel::testing::AllEngines()), \
                           ::korvel::testing::EngineParamName)
