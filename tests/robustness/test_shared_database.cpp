// SPDX-License-Identifier: Apache-2.0
// The database shared with other programs: another program reading the server's SQLite file
// (the sqlite3 library in this process, the sqlite3 command-line shell, as the console or a
// backup would) while many clients log in and out, and a PostgreSQL server that ends the
// server's sessions. Logins and commands keep working, or work again after one failure.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/password.h"
#include "common/protocol/command_forms.h"
#include "platform/database/connection.h"
#include "tests/robustness/robustness_support.h"
#include "tests/support/test_databases.h"

namespace korvel::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kClients = 12;
constexpr auto kStormLength = 3s;

// One login of a user of its own per client, so that no login waits for another session.
std::vector<std::string> AddStormUsers(const ServerConfig& config) {
  platform::db::Error error;
  platform::db::ConnectionSettings settings;
  settings.database = config.databaseFile();
  auto c = platform::db::Open(settings, &error);
  if (!c) throw std::runtime_error("cannot open the database: " + error.text);
  std::vector<std::string> names;
  for (int i = 0; i < kClients; ++i) {
    names.push_back("storm" + std::to_string(i));
    if (!c->exec("insert into Users(UserName,FullName,Email,strPassword,ADAuth) values(?,?,?,?,0)",
                 {names.back(), "Storm", "", common::HashPassword("pw")})) {
      throw std::runtime_error(c->lastError().text);
    }
  }
  return names;
}

// One outside read with the library: open, read the users, close.
std::string ReadWithLibrary(const std::string& file) {
  sqlite3* db = nullptr;
  std::string failure;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    failure = std::string("open: ") + sqlite3_errmsg(db);
  } else {
    sqlite3_busy_timeout(db, 5000);
    char* message = nullptr;
    if (sqlite3_exec(db, "select count(*) from Users", nullptr, nullptr, &message) != SQLITE_OK) {
      failure = std::string("select: ") + (message ? message : "");
    }
    sqlite3_free(message);
  }
  sqlite3_close(db);
  return failure;
}

// A reply with its control characters as \xNN.
std::string Visible(const std::string& reply) {
  std::string out = "\"";
  for (unsigned char c : reply) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

struct StormCounts {
  std::mutex mutex;
  int logins = 0;
  int lists = 0;
  std::vector<std::string> failures;
  void Fail(const std::string& text) {
    std::lock_guard lock(mutex);
    if (failures.size() < 10) failures.push_back(text);
  }
};

// A client that logs in, lists the users and leaves, again and again until the deadline.
void LoginLoop(std::uint16_t port, const std::string& user, std::chrono::steady_clock::time_point end,
               StormCounts& counts) {
  while (std::chrono::steady_clock::now() < end) {
    auto client = ProtocolClient::Connect(port);
    if (!client) {
      counts.Fail(user + ": connect failed");
      return;
    }
    // NO\x03: the user's previous session is still closing on the server.
    std::string login;
    for (int attempt = 0; attempt < 100; ++attempt) {
      login = client->Command(common::protocol::FormatLoginCommand(user, "pw"));
      if (login != "NO\x03") break;
      std::this_thread::sleep_for(10ms);
    }
    if (login.rfind("OK ", 0) != 0) {
      counts.Fail(user + ": Login got " + Visible(login));
      continue;
    }
    const std::string list = client->Command("GetListUsers");
    if (list != "OK\x01") {
      counts.Fail(user + ": GetListUsers got " + Visible(list));
      continue;
    }
    for (int n = 0; n < 1000; ++n) {
      const auto line = client->Receive();
      if (!line || *line == "OK\x02") break;
    }
    std::lock_guard lock(counts.mutex);
    ++counts.logins;
    ++counts.lists;
  }
}

TEST(OutsideReader, LoginsKeepWorkingWhileAnotherProgramReadsTheDatabase) {
  ServerConfig config;
  const PreparedData data = PrepareServerData(config);
  const std::vector<std::string> users = AddStormUsers(config);
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(data.plainPort)) << config.Stderr();

  StormCounts counts;
  const auto end = std::chrono::steady_clock::now() + kStormLength;
  std::vector<std::thread> clients;
  for (const std::string& user : users) clients.emplace_back(LoginLoop, data.plainPort, user, end, std::ref(counts));

  int outsideReads = 0;
  std::vector<std::string> readFailures;
  for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
    std::string failure = ReadWithLibrary(config.databaseFile());
    if (round % 10 == 0) {
      std::string output;
      if (RunToEnd({"/usr/bin/sqlite3", config.databaseFile(), "select 1"}, {}, 10000ms, &output) != 0) {
        failure = "sqlite3 shell: " + output;
      }
    }
    if (!failure.empty() && readFailures.size() < 5) readFailures.push_back(failure);
    ++outsideReads;
    std::this_thread::sleep_for(20ms);
  }
  for (auto& t : clients) t.join();

  EXPECT_TRUE(readFailures.empty()) << readFailures.front();
  EXPECT_TRUE(counts.failures.empty()) << counts.failures.size() << " failures among " << counts.logins
                                       << " good logins and " << outsideReads << " outside reads, first: "
                                       << counts.failures.front();
  EXPECT_GT(counts.logins, kClients);
  if (!counts.failures.empty()) {
    const std::string log = config.ServerLog();
    const auto reason = log.find("Reason:");
    if (reason != std::string::npos) ADD_FAILURE() << "server log: " << log.substr(reason, 200);
  }
  // Once the readers are gone, a new session works as well.
  EXPECT_EQ(NormalSession(data.plainPort, data), "");
  EXPECT_TRUE(server.Running());
}

// Sends a command whose reply is a list and reads the list; the first line of the reply.
std::string ListCommand(ProtocolClient& client, const std::string& command) {
  const std::string first = client.Command(command);
  if (first != "OK\x01") return first;
  for (int n = 0; n < 10000; ++n) {
    const auto line = client.Receive();
    if (!line) return "the list ended early";
    if (*line == "OK\x02") return first;
  }
  return "the list does not end";
}

TEST(DatabaseConnectionLoss, ASessionWorksAgainAfterTheDatabaseServerEndedItsConnection) {
  TestDatabase postgres(TestEngine::Postgres);
  if (!postgres.available()) {
    if (PostgresRequired()) FAIL() << "KORVEL_TEST_PG_REQUIRED=1 but the test PostgreSQL server is not set";
    GTEST_SKIP() << "no test PostgreSQL server (KORVEL_TEST_PG_HOST, _PORT, _USER)";
  }
  ServerConfig config;
  const PreparedData data = PrepareServerData(config, false, &postgres.settings());
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(data.plainPort)) << config.Stderr();
  auto client = ProtocolClient::Connect(data.plainPort);
  ASSERT_TRUE(client);
  ASSERT_TRUE(LoginWithRetry(*client, kCheckUser, kCheckPassword));
  ASSERT_EQ(ListCommand(*client, "GetListUsers"), "OK\x01");

  // An administrator (or a restart) ends every session the server holds on the database.
  platform::db::Error error;
  auto administrator = platform::db::Open(postgres.settings(), &error);
  ASSERT_TRUE(administrator) << error.text;
  platform::db::Result ended;
  ASSERT_TRUE(administrator->query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE datname = current_database() AND pid <> pg_backend_pid()",
                                   ended))
      << administrator->lastError().text;
  ASSERT_GE(ended.rowCount(), 1u);

  // The command that meets the loss may fail; the ones after it work.
  ListCommand(*client, "GetListUsers");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ListCommand(*client, "GetListUsers"), "OK\x01") << "command " << i;
  EXPECT_EQ(ListCommand(*client, "GetListFolders"), "OK\x01");
  EXPECT_TRUE(config.WaitForLog("the connection to the database failed and is open again", 1, 5000ms));
}

}  // namespace
}  // namespace korvel::testing
