// SPDX-License-Identifier: Apache-2.0
// The files the server shares with the console, on a configuration made by korvel-setup: their
// modes, the console's side using them while the server runs, and the clear message of a
// server whose account cannot read one of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/admin_data/db_connect.h"
#include "common/protocol/command_forms.h"
#include "platform/system/data_protection.h"
#include "platform/system/file_modes.h"
#include "tests/server/server_harness.h"

namespace korvel::testing {
namespace {

using namespace std::chrono_literals;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}


TEST(SharedFilesProcess, TheConsoleSealsItsPasswordAndOpensTheDatabaseWhileTheServerRuns) {
  ServerConfig config;
  auto [plain, secure] = config.UseFreePorts(0);
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(plain)) << config.Stderr();
  auto client = ProtocolClient::Connect(plain);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Command(common::protocol::FormatLoginCommand("admin", "secret")), "OK 1 0");

  using namespace platform::sys;
  const std::string korvel = config.korvelFolder();
  struct Expected {
    std::string path;
    mode_t mode;
  };
  const Expected expected[] = {
      {korvel, kSharedFolderMode},
      {korvel + "/Data", kSharedFolderMode},
      {korvel + "/Log", kSharedFolderMode},
      {korvel + "/run", kSharedFolderMode},
      {config.iniFile(), kSharedFileMode},
      {config.databaseFile(), kSharedFileMode},
      {config.databaseFile() + "-wal", kSharedFileMode},
      {config.databaseFile() + "-shm", kSharedFileMode},
      {korvel + "/run/KORVEL_SERVER_NAME.lock", kSharedFileMode},
      {config.serverLogFile(), kGroupReadFileMode},
      {korvel + "/tls/KorvelServer.key", kGroupReadFileMode},
  };
  for (const Expected& e : expected) EXPECT_EQ(ModeOf(e.path), e.mode) << e.path;

  // The console's side: the machine key it makes is the group's to read, and the database
  // opens beside the running server.
  CommonAppDataScope scope(config.dataFolder());
  std::string sealed;
  std::string error;
  ASSERT_TRUE(ProtectData("db-password", ProtectionScope::Machine, sealed, &error)) << error;
  EXPECT_EQ(ModeOf(korvel + "/secret.key"), kGroupReadFileMode);
  std::string opened;
  ASSERT_TRUE(UnprotectData(sealed, ProtectionScope::Machine, opened, &error)) << error;
  EXPECT_EQ(opened, "db-password");
  common::CDBConnect console;
  ASSERT_EQ(console.Connect(1, config.databaseFile(), 0, "", "", ""), 0) << console.GetErrorMessage();
  common::IdNameMap users;
  ASSERT_EQ(console.GetUsers(users), common::kDbSuccess);
  EXPECT_EQ(users[1], "admin");
  EXPECT_EQ(client->Command("GetServerTime 0").substr(0, 3), "OK ");
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(15000ms), 0);
}

// The server under another account, in the files' group, meets a settings file of the wrong
// mode: it names the file, the account and the command that fixes it, and ends with a failure.
TEST(SharedFilesProcess, AServerThatCannotReadAFileSaysWhichAndHowToFixIt) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  ServerConfig config;
  config.UseFreePorts(0);
  ASSERT_EQ(::chmod(config.dataFolder().c_str(), 0755), 0);  // the temporary folder is root's alone
  ASSERT_EQ(::chmod(config.iniFile().c_str(), 0600), 0);
  struct stat st {};
  ASSERT_EQ(::stat(config.iniFile().c_str(), &st), 0);
  const std::string group = std::to_string(st.st_gid);
  std::string output;
  const int status = RunToEnd({"/usr/bin/setpriv", "--reuid=4242", "--regid=4242", "--groups=" + group,
                               KORVEL_SERVER_PROGRAM},
                              config.Environment(), 30000ms, &output);
  EXPECT_EQ(status, 1) << output;
  EXPECT_TRUE(Contains(output, "cannot read " + config.iniFile())) << output;
  EXPECT_TRUE(Contains(output, "The account 4242")) << output;
  EXPECT_TRUE(Contains(output, "Fix: sudo korvel-setup --data-folder " + config.dataFolder())) << output;
}

}  // namespace
}  // namespace korvel::testing
