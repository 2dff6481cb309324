// SPDX-License-Identifier: Apache-2.0
// The server's reading of KorvelServer.ini and its log file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/settings/server_ini_file.h"
#include "common/settings/stored_password.h"
#include "platform/system/named_object.h"
#include "server/config/server_ini_file.h"
#include "server/config/server_log_file.h"
#include "tests/support/temp_folder.h"

namespace korvel::server {
namespace {

using korvel::testing::ReadWholeFile;
using korvel::testing::WriteWholeFile;

// These tests write a KorvelServer.ini into a folder of their own and check what the server's
// reader and log file make of it. The unqualified ServerIniFile is the server's reader;
// common::ServerIniFile stands for the console, which changes the log switch. The fixture is built
// anew for each test, so no settings or log lines carry over from one test to the next.
class ServerConfig : public ::testing::Test {
 protected:
  // Can be called again within a test: the result of mkdir is ignored because the folder is
  // already there after the first call.
  void Write(const std::string& text) {
    ::mkdir((scope_.path() + "/Korvel").c_str(), 0755);
    WriteWholeFile(scope_.path() + "/Korvel/KorvelServer.ini", text);
  }
  korvel::testing::CommonAppDataScope scope_;
};

TEST_F(ServerConfig, ReadsAFileDatabase) {
  Write("[DataBaseInfo]\nDataBaseType=1\n[ACCESSInfo]\nBaseName=/var/lib/Korvel/Data/Korvel.db\n");
  ServerIniFile ini;
  DatabaseSection s;
  ASSERT_EQ(ini.ReadDatabaseSection(s), 1);
  EXPECT_EQ(s.databaseType, 1);
  EXPECT_EQ(s.info.BaseName, "/var/lib/Korvel/Data/Korvel.db");
  // The type and the path must also survive the step from the parsed section to the settings used
  // for opening a connection.
  const auto settings = s.ToConnectionSettings();
  EXPECT_EQ(settings.databaseType, 1);
  EXPECT_EQ(settings.database, s.info.BaseName);
}

TEST_F(ServerConfig, OnlyTypesZeroAndOneAreAccepted) {
  // One reader serves the whole test. It is made before the file exists and must see each later
  // Write, so values kept from an earlier read would break this.
  ServerIniFile ini;
  DatabaseSection s;
  EXPECT_EQ(ini.ReadDatabaseSection(s), 0);  // no file
  EXPECT_FALSE(ini.LastErrorText().empty());
  for (const char* type : {"2", "7", "-1"}) {
    Write(std::string("[DataBaseInfo]\nDataBaseType=") + type + "\n[ACCESSInfo]\nBaseName=x\n");
    EXPECT_EQ(ini.ReadDatabaseSection(s), 0) << type;
  }
}

TEST_F(ServerConfig, ReadsAServerDatabaseWithALongProtectedPasswordWhole) {
  const std::string password(300, 'k');
  std::string stored;
  ASSERT_TRUE(common::EncodeStoredPassword(password, stored));
  // Makes sure the stored form is longer than the 300 characters of the password itself. A reader
  // that cut values at 300 would then lose its end, and the comparison of Pwd below would fail.
  ASSERT_GT(stored.size(), 300u);
  Write("[DataBaseInfo]\nDataBaseType=0\n[SQLServerInfo]\nBaseName=Korvel\nDataBaseLogin=1\nSource=/run/pg:5432\n"
        "User=korvel\nPwd=" + stored + "\n");
  ServerIniFile ini;
  DatabaseSection s;
  ASSERT_EQ(ini.ReadDatabaseSection(s), 1) << ini.LastErrorText();
  EXPECT_EQ(s.databaseType, 0);
  EXPECT_EQ(s.loginMode, 1);
  EXPECT_EQ(s.info.BaseName, "Korvel");
  EXPECT_EQ(s.info.Source, "/run/pg:5432");
  EXPECT_EQ(s.info.User, "korvel");
  EXPECT_EQ(s.info.Pwd, password);
}

TEST_F(ServerConfig, OlderPasswordFormAndEmptyPassword) {
  ServerIniFile ini;
  DatabaseSection s;
  Write("[DataBaseInfo]\nDataBaseType=0\n[SQLServerInfo]\nPwd=gbgc\n");
  ASSERT_EQ(ini.ReadDatabaseSection(s), 1);
  // Two stored letters give one character here: gbgc is read as ab.
  EXPECT_EQ(s.info.Pwd, "ab");
  // DataBaseLogin is absent from this file, so the login mode falls back to 0.
  EXPECT_EQ(s.loginMode, 0);
  Write("[DataBaseInfo]\nDataBaseType=0\n[SQLServerInfo]\nPwd=\n");
  ASSERT_EQ(ini.ReadDatabaseSection(s), 1);
  EXPECT_EQ(s.info.Pwd, "");
  Write("[DataBaseInfo]\nDataBaseType=0\n[SQLServerInfo]\nPwd=Zm9vYmFy\n");  // Base64, but not sealed
  EXPECT_EQ(ini.ReadDatabaseSection(s), 0);
  // The refusal must not reveal the decoded value, since the text could be a password.
  EXPECT_EQ(ini.LastErrorText().find("foobar"), std::string::npos);
}

TEST_F(ServerConfig, BacklogAndLogSwitchDefaultToZero) {
  ServerIniFile ini;
  EXPECT_EQ(ini.GetListenBacklog(), 0);
  EXPECT_EQ(ini.GetServerLog(), 0);
  // Zero is also an accepted type, so this result alone does not tell a missing file from
  // DataBaseType=0.
  EXPECT_EQ(ini.GetDatabaseType(), 0);
  Write("[ServerSettingServer]\nListen Backlog=12\n[ServerSettingLog]\nServerLog=1\n");
  EXPECT_EQ(ini.GetListenBacklog(), 12);
  EXPECT_EQ(ini.GetServerLog(), 1);
}

TEST_F(ServerConfig, LogSwitchIsReadAgainOnlyWhileTheConsoleHoldsTheObject) {
  common::ServerIniFile console;
  ::mkdir(console.Folder().c_str(), 0755);
  ASSERT_TRUE(console.SetServerLog(0));
  ServerLogFile log;
  const std::string path = scope_.path() + "/Korvel/Log/KorvelServer.log";
  EXPECT_EQ(log.Path(), path);
  log.Write("line one");
  EXPECT_FALSE(log.IsOpen());

  ASSERT_TRUE(console.SetServerLog(1));
  log.Write("line two");  // the object is not held: the switch is not read again
  EXPECT_FALSE(log.IsEnabled());
  {
    // The object exists only until the closing brace, so only the write inside this block reads
    // the switch again.
    auto signal = platform::sys::NamedObject::Create(platform::sys::kServerLogObject);
    ASSERT_TRUE(signal);
    // The switch is read before the line is written, so this same line already reaches the file.
    log.Write("line three");
    EXPECT_TRUE(log.IsEnabled());
  }
  ASSERT_TRUE(console.SetServerLog(0));
  log.Write("line four");  // still on: nobody signalled
  {
    auto signal = platform::sys::NamedObject::Create(platform::sys::kServerLogObject);
    ASSERT_TRUE(signal);
    // The switch now reads 0, which closes the log before this line could be added.
    log.Write("line five");
  }
  EXPECT_FALSE(log.IsOpen());
  const std::string text = ReadWholeFile(path);
  EXPECT_EQ(text.find("line one"), std::string::npos);
  EXPECT_EQ(text.find("line two"), std::string::npos);
  EXPECT_NE(text.find("line three\r\n"), std::string::npos);
  EXPECT_NE(text.find("line four\r\n"), std::string::npos);
  EXPECT_EQ(text.find("line five"), std::string::npos);
}

TEST_F(ServerConfig, LogStartsWithTheSwitchOfTheFile) {
  common::ServerIniFile console;
  ::mkdir(console.Folder().c_str(), 0755);
  ASSERT_TRUE(console.SetServerLog(1));
  // Created after the switch is set: nobody holds the object here, so a later change would go
  // unnoticed.
  ServerLogFile log;
  log.Write("from the start");
  EXPECT_NE(ReadWholeFile(log.Path()).find("from the start\r\n"), std::string::npos);
}

}  // namespace
}  // namespace korvel::server
