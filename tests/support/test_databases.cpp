// SPDX-License-Identifier: Apache-2.0
#include "tests/support/test_databases.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>

#include "common/schema/cdb.h"
#include "platform/database/identifiers.h"

namespace korvel::testing {

namespace db = platform::db;

namespace {

// Gives data tests a fresh database on SQLite or PostgreSQL and removes it afterwards. A fixture's
// SetUp builds a TestDatabase, whose constructor only chooses the connection settings; the test
// then calls CreateEmpty or CreateWithSchema before Connect, all working from the same settings_.
// TearDown destroys the object: the destructor drops the PostgreSQL database, while the SQLite
// file goes with the folder_ member. The PostgreSQL server comes from environment variables, and
// without them the object stays unavailable and the fixture skips or fails the test.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The process id keeps parallel test processes apart, the counter separates databases within one
// process, and the random part makes a clash with a leftover from an earlier process of the same
// id unlikely.
std::string UniqueDatabaseName() {
  static std::atomic<int> counter{0};
  std::random_device random;
  return "korvel_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" +
         std::to_string(random() % 1000000);
}

// Clears the database name before connecting: at creation the target does not exist yet, and
// PostgreSQL refuses to drop the database that the session itself is connected to.
std::unique_ptr<db::Connection> ConnectMaintenance(const db::ConnectionSettings& server, db::Error& error) {
  db::PostgresSettings settings = db::ToPostgresSettings(server);
  settings.database.clear();
  return db::OpenPostgres(settings, &error);
}

}  // namespace

std::vector<TestEngine> AllEngines() { return {TestEngine::Sqlite, TestEngine::Postgres}; }

std::string EngineParamName(const ::testing::TestParamInfo<TestEngine>& info) {
  return info.param == TestEngine::Sqlite ? "Sqlite" : "Postgres";
}

bool PostgresRequired() { return Env("KORVEL_TEST_PG_REQUIRED") == "1"; }

std::optional<db::ConnectionSettings> TestPostgresServer() {
  const std::string host = Env("KORVEL_TEST_PG_HOST");
  const std::string port = Env("KORVEL_TEST_PG_PORT");
  const std::string user = Env("KORVEL_TEST_PG_USER");
  if (host.empty() || port.empty() || user.empty()) return std::nullopt;
  db::ConnectionSettings settings;
  settings.databaseType = db::kDatabaseTypePostgres;
  settings.loginMode = 1;
  // Host "/tmp" and port "5432" give "/tmp:5432".
  settings.server = host + ":" + port;
  settings.user = user;
  return settings;
}

TestDatabase::TestDatabase(TestEngine engine) : engine_(engine) {
  if (engine == TestEngine::Sqlite) {
    settings_.databaseType = db::kDatabaseTypeSqlite;
    settings_.database = folder_.file("Korvel.db");
    available_ = true;
    return;
  }
  const auto server = TestPostgresServer();
  if (!server) return;
  settings_ = *server;
  settings_.database = UniqueDatabaseName();
  available_ = true;
}

TestDatabase::~TestDatabase() {
  if (engine_ != TestEngine::Postgres || !available_) return;
  db::Error error;
  auto connection = ConnectMaintenance(settings_, error);
  if (connection) {
    // FORCE ends sessions that are still connected, which would otherwise make the drop fail. IF
    // EXISTS covers a test that never created its database.
    connection->exec("DROP DATABASE IF EXISTS " + db::QuotePostgresIdentifier(settings_.database) + " WITH (FORCE)");
  }
}

bool TestDatabase::CreateEmpty() {
  db::Error error;
  if (engine_ == TestEngine::Sqlite) {
    auto connection = db::CreateSqlite(db::SqliteSettings{settings_.database}, &error);
    EXPECT_TRUE(connection) << error.text;
    return connection != nullptr;
  }
  auto connection = ConnectMaintenance(settings_, error);
  if (!connection) {
    ADD_FAILURE() << "cannot reach the test PostgreSQL server: " << error.text;
    return false;
  }
  // PostgreSQL accepts an encoding that differs from the template's only when the template is
  // template0.
  const bool ok = connection->exec("CREATE DATABASE " + db::QuotePostgresIdentifier(settings_.database) +
                                   " TEMPLATE template0 ENCODING 'UTF8'");
  EXPECT_TRUE(ok) << connection->lastError().text;
  return ok;
}

bool TestDatabase::CreateWithSchema(bool itemsInDatabase, const std::string& itemPath) {
  common::CDB cdb;
  const int result = cdb.CreateDB(settings_.databaseType, itemsInDatabase ? 1 : 0, itemPath, settings_.database,
                                  settings_.loginMode, settings_.server, settings_.user, settings_.password);
  EXPECT_EQ(result, 0) << cdb.TakeLastErrorText();
  return result == 0;
}

std::unique_ptr<db::Connection> TestDatabase::Connect() const {
  db::Error error;
  auto connection = db::Open(settings_, &error);
  EXPECT_TRUE(connection) << "cannot open the test database " << settings_.database << ": " << error.text;
  return connection;
}

namespace {

// Skips, or fails when the environment demands PostgreSQL, for a database that is not available.
void RequireAvailable(const TestDatabase& database) {
  // The skip and fail macros below return from this function only, so both SetUp methods call it
  // as their last step; gtest then leaves out the test body.
  if (database.available()) return;
  if (PostgresRequired()) {
    FAIL() << "KORVEL_TEST_PG_REQUIRED=1 but KORVEL_TEST_PG_HOST, _PORT or _USER is not set";
  }
  GTEST_SKIP() << "no test PostgreSQL server (KORVEL_TEST_PG_HOST, _PORT, _USER)";
}

}  // namespace

void EngineTest::SetUp() {
  database_ = std::make_unique<TestDatabase>(GetParam());
  RequireAvailable(*database_);
}

void EngineTest::TearDown() { database_.reset(); }

void PostgresTest::SetUp() {
  database_ = std::make_unique<TestDatabase>(TestEngine::Postgres);
  RequireAvailable(*database_);
}

void PostgresTest::TearDown() { database_.reset(); }

}  // namespace korvel::testing
