// SPDX-License-Identifier: Apache-2.0
// KorvelServer.ini: the readers and writers, the stored password, and database creation
// through the writer on both engines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "common/paths.h"
#include "common/settings/profile_file.h"
#include "common/settings/server_ini_file.h"
#include "common/settings/stored_password.h"
#include "platform/base/local_address.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_databases.h"

namespace korvel::common {
namespace {

using korvel::testing::ReadWholeFile;
using korvel::testing::WriteWholeFile;

// Checks ServerIniFile against a KorvelServer.ini inside a temporary application-data folder.
// Tests either write the file's text by hand and read it through ServerIniFile, or write through
// ServerIniFile and inspect the raw keys with ProfileFile, so reader and writer are checked
// separately as well as together. The later fixtures let WriteDatabaseSettings create a real
// database and then connect to it. Return values differ by call: ReadDatabaseSettings gives 1 on
// success and 0 on error, while WriteDatabaseSettings gives 0 on success and -1 on failure.
class ServerIni : public ::testing::Test {
 protected:
  // The result of mkdir is ignored, so a test can call this repeatedly once the folder exists.
  void Write(const std::string& text) {
    ::mkdir(ini_.Folder().c_str(), 0755);
    WriteWholeFile(ini_.Path(), text);
  }
  ProfileFile Contents() {
    ProfileFile f(ini_.Path());
    // An EXPECT and not an ASSERT, because ASSERT macros return without a value and so compile
    // only in void functions.
    EXPECT_EQ(f.Load(), ProfileReadStatus::Ok);
    return f;
  }
  // Declared before ini_, so the temporary folder is set up before ServerIniFile is constructed
  // and outlives it.
  korvel::testing::CommonAppDataScope scope_;
  ServerIniFile ini_;
};

TEST_F(ServerIni, LivesInTheKorvelFolder) {
  EXPECT_EQ(ini_.Path(), scope_.path() + "/Korvel/KorvelServer.ini");
  EXPECT_FALSE(ini_.Exists());
  // -1 is the answer when no type can be read; 0 and 1 are real database types.
  EXPECT_EQ(ini_.ProbeDatabaseType(), -1);
}

TEST_F(ServerIni, EveryTypeButZeroReadsAsAFileDatabase) {
  for (const char* type : {"7", "1", "2"}) {
    SCOPED_TRACE(type);
    // [SQLServerInfo] carries a different BaseName, so a reader that picked the wrong section
    // would return "other".
    Write(std::string("[DataBaseInfo]\nDataBaseType=") + type + "\n[ACCESSInfo]\nBaseName=\"/data/Korvel.db\"\n" +
          "[SQLServerInfo]\nBaseName=other\n");
    // Starting values that no read would produce: dbType must change from -5 to 1, even for types
    // 7 and 2, while login must still be 9 afterwards.
    int dbType = -5, login = 9;
    std::string database, source, user, password;
    EXPECT_EQ(ini_.ReadDatabaseSettings(dbType, database, login, source, user, password), 1);
    EXPECT_EQ(dbType, 1);
    EXPECT_EQ(database, "/data/Korvel.db");
    EXPECT_EQ(login, 9);  // nothing else is read
  }
}

TEST_F(ServerIni, AMissingFileReadsAsAFileDatabaseWithoutPath) {
  DatabaseSettings s;
  EXPECT_EQ(ini_.ReadDatabaseSettings(s), 1);
  EXPECT_EQ(s.databaseType, 1);
  EXPECT_EQ(s.database, "");
}

TEST_F(ServerIni, ReadsTheServerSectionWithMixedCaseKeysAndOlderPassword) {
  Write("[databaseinfo]\ndatabasetype=0\n[SQLSERVERINFO]\nbasename=Korvel\nDATABASELOGIN=1\n"
        "source = /run/postgresql:5432 \nuser=\"korvel\"\nPWD=gbgc\n");
  DatabaseSettings s;
  ASSERT_EQ(ini_.ReadDatabaseSettings(s), 1);
  EXPECT_EQ(s.databaseType, 0);
  EXPECT_EQ(s.database, "Korvel");
  EXPECT_EQ(s.loginMode, 1);
  EXPECT_EQ(s.source, "/run/postgresql:5432");
  EXPECT_EQ(s.user, "korvel");
  EXPECT_EQ(s.password, "ab");
}

TEST(StoredPassword, OlderFormIsTwoLettersPerCharacter) {
  // Each letter from a to p stands for four bits, 0 to 15, high half first: g=6 and b=1 give 0x61,
  // which is "a".
  EXPECT_TRUE(IsOlderPasswordForm("gbgc"));
  EXPECT_EQ(DecodeOlderPasswordForm("gbgc"), "ab");
  // pp is 0xFF and ob is 0xE1. Each decoded byte is taken as a code point and returned as UTF-8,
  // so it becomes two bytes here.
  EXPECT_EQ(DecodeOlderPasswordForm("ppob"), "\xC3\xBF\xC3\xA1");  // U+00FF, U+00E1
  // An odd length, a letter beyond p and an empty string each rule the older form out.
  EXPECT_FALSE(IsOlderPasswordForm("gbg"));
  EXPECT_FALSE(IsOlderPasswordForm("gbgq"));
  EXPECT_FALSE(IsOlderPasswordForm(""));
}

TEST_F(ServerIni, WrittenPasswordIsProtectedAndReadBack) {
  const std::string password = "pässwörd with 'quotes' = and ;";
  ASSERT_EQ(ini_.WriteDatabaseSettings(0, 0, 1, "", "Shared", 1, "db.example:5432", "", password), 0)
      << ini_.TakeErrorText();
  const ProfileFile f = Contents();
  // Under login mode 1 an empty user is stored as "sa".
  EXPECT_EQ(f.GetString("SQLServerInfo", "User"), "sa");
  const std::string stored = f.GetString("SQLServerInfo", "Pwd");
  EXPECT_FALSE(stored.empty());
  // The stored form must not pass for the older one, or the reader would decode it the wrong way.
  EXPECT_FALSE(IsOlderPasswordForm(stored));
  EXPECT_EQ(stored.find("pässwörd"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(ini_.Path()).find("pässwörd"), std::string::npos);
  DatabaseSettings s;
  ASSERT_EQ(ini_.ReadDatabaseSettings(s), 1) << ini_.TakeErrorText();
  EXPECT_EQ(s.password, password);
  EXPECT_EQ(s.user, "sa");
  EXPECT_EQ(s.source, "db.example:5432");
  EXPECT_EQ(s.database, "Shared");
}

TEST_F(ServerIni, APasswordInNoKnownFormIsAnError) {
  // The exclamation mark fits neither the older letters nor base64, so no decoding applies.
  Write("[DataBaseInfo]\nDataBaseType=0\n[SQLServerInfo]\nPwd=ABCD!notbase64\n");
  DatabaseSettings s;
  EXPECT_EQ(ini_.ReadDatabaseSettings(s), 0);
  EXPECT_FALSE(ini_.TakeErrorText().empty());
  EXPECT_EQ(s.password, "");
}

TEST_F(ServerIni, LoginModeZeroKeepsTheStoredLogin) {
  ASSERT_EQ(ini_.WriteDatabaseSettings(0, 0, 1, "", "Korvel", 1, "host", "user", "secret"), 0);
  const auto storedPwd = Contents().Get("SQLServerInfo", "Pwd");
  ASSERT_TRUE(storedPwd);
  // With login mode 0, the new user and password passed here are ignored and only the mode itself
  // is updated.
  ASSERT_EQ(ini_.WriteDatabaseSettings(0, 0, 1, "", "Korvel", 0, "host", "other", "changed"), 0);
  const ProfileFile f = Contents();
  EXPECT_EQ(f.GetString("SQLServerInfo", "User"), "user");
  EXPECT_EQ(f.Get("SQLServerInfo", "Pwd"), storedPwd);
  EXPECT_EQ(f.GetString("SQLServerInfo", "DataBaseLogin"), "0");
  DatabaseSettings s;
  ASSERT_EQ(ini_.ReadDatabaseSettings(s), 1);
  EXPECT_EQ(s.loginMode, 0);
  // The stored password is still decoded under mode 0, so switching back does not need it typed
  // again.
  EXPECT_EQ(s.password, "secret");
}

TEST_F(ServerIni, UnknownTypeOrLoginModeIsRefused) {
  EXPECT_EQ(ini_.WriteDatabaseSettings(2, 0, 1, "", "x", 0, "", "", ""), -1);
  EXPECT_EQ(ini_.WriteDatabaseSettings(0, 0, 1, "", "x", 2, "", "", ""), -1);
}

TEST_F(ServerIni, ServerDefaultsAndAddresses) {
  Write("[ServerSettingServer]\nServerIP0=10.0.0.1\nServerIP1=10.0.0.2\nServerIP3=10.0.0.4\n");
  std::vector<std::string> ips;
  ini_.GetServerIPs(ips);
  // Reading stops at the first gap: ServerIP2 is absent, so ServerIP3 is not returned.
  EXPECT_EQ(ips, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  // Here a non-zero result means success, unlike WriteDatabaseSettings.
  EXPECT_NE(ini_.WriteServerDefaults({"192.168.1.5"}), 0);
  ips.clear();
  ini_.GetServerIPs(ips);
  EXPECT_EQ(ips, std::vector<std::string>{"192.168.1.5"});
  EXPECT_EQ(ini_.GetListenBacklog(), 5);
  EXPECT_EQ(ini_.GetServerLog(), 0);
  ASSERT_TRUE(ini_.SetListenBacklog(20));
  ASSERT_TRUE(ini_.SetServerLog(1));
  EXPECT_EQ(ini_.GetListenBacklog(), 20);
  EXPECT_EQ(ini_.GetServerLog(), 1);
  // Addresses beyond the gap are removed as well; left in place, ServerIP3 would reappear once a
  // longer list filled the numbers before it.
  EXPECT_EQ(Contents().Get("ServerSettingServer", "ServerIP3"), std::nullopt);
}

TEST_F(ServerIni, ListenSettingsReplaceTheAddressesAndKeepTheLoggingSwitch) {
  Write("[ServerSettingServer]\nServerIP0=10.0.0.1\nServerIP1=10.0.0.2\nServerIP2=10.0.0.3\nListen Backlog=5\n"
        "[ServerSettingLog]\nServerLog=1\n");
  ASSERT_TRUE(ini_.WriteListenSettings({"10.0.0.9", "[All Interfaces]"}, 150));
  std::vector<std::string> ips;
  ini_.GetServerIPs(ips);
  EXPECT_EQ(ips, (std::vector<std::string>{"10.0.0.9", "[All Interfaces]"}));
  // Two addresses replace three. A leftover ServerIP2 would follow the new ServerIP1 without a gap
  // and be read as a third address.
  EXPECT_EQ(Contents().Get("ServerSettingServer", "ServerIP2"), std::nullopt);
  EXPECT_EQ(ini_.GetListenBacklog(), 150);
  EXPECT_EQ(ini_.GetServerLog(), 1);
}

TEST_F(ServerIni, AnUnreadableFileIsAnErrorNotAMissingFile) {
  ::mkdir(ini_.Folder().c_str(), 0755);
  ::mkdir(ini_.Path().c_str(), 0755);  // a folder in the file's place cannot be read, even by root
  EXPECT_TRUE(ini_.Exists());
  EXPECT_TRUE(ini_.IsUnreadable());
  // The same -1 as for a missing file, so callers need IsUnreadable to tell the two apart.
  EXPECT_EQ(ini_.ProbeDatabaseType(), -1);
  DatabaseSettings s;
  EXPECT_EQ(ini_.ReadDatabaseSettings(s), 0);
  EXPECT_FALSE(ini_.TakeErrorText().empty());
  // The write is refused, since the existing settings could not be read and carried over.
  EXPECT_EQ(ini_.WriteDatabaseSettings(1, 0, 1, "", "/x.db", 0, "", "", ""), -1);
}

TEST_F(ServerIni, DeleteRemovesTheFile) {
  Write("[A]\n");
  EXPECT_TRUE(ini_.Delete());
  EXPECT_FALSE(ini_.Exists());
  // Deleting a file that is already gone counts as success.
  EXPECT_TRUE(ini_.Delete());
}

TEST_F(ServerIni, FileDatabaseWithEmptyPathIsCreatedInTheDataFolder) {
  // The second argument asks for the database to be created; the empty path selects the default
  // location.
  ASSERT_EQ(ini_.WriteDatabaseSettings(1, 1, 1, "", "", 0, "", "", ""), 0) << ini_.TakeErrorText();
  const std::string expected = scope_.path() + "/Korvel/Data/Korvel.db";
  EXPECT_TRUE(FileExists(expected));
  const ProfileFile f = Contents();
  EXPECT_EQ(f.GetString("ACCESSInfo", "BaseName"), expected);
  EXPECT_EQ(f.GetString("DataBaseInfo", "DataBaseType"), "1");
  EXPECT_EQ(f.GetString("ServerSettingServer", "ServerIP0"), platform::base::GetLocalAddress());
  EXPECT_EQ(f.GetString("ServerSettingServer", "Listen Backlog"), "5");
  EXPECT_EQ(f.GetString("ServerSettingLog", "ServerLog"), "0");
}

TEST_F(ServerIni, FailedFileCreationLeavesNoPathAndKeepsTheReason) {
  // The database's folder is a file: nothing can be created there.
  ::mkdir(ini_.Folder().c_str(), 0755);
  WriteWholeFile(scope_.path() + "/blocker", "x");
  EXPECT_EQ(ini_.WriteDatabaseSettings(1, 1, 1, "", scope_.path() + "/blocker/Korvel.db", 0, "", "", ""), -1);
  EXPECT_FALSE(ini_.TakeErrorText().empty());
  // The type is saved even though creation failed, but the path is not, so the file names no
  // database that was never made.
  EXPECT_EQ(Contents().Get("ACCESSInfo", "BaseName"), std::nullopt);
  EXPECT_EQ(Contents().GetString("DataBaseInfo", "DataBaseType"), "1");
}

// The writer creates the database it names, on both engines.
class ServerIniCreate : public korvel::testing::EngineTest {
 protected:
  korvel::testing::CommonAppDataScope scope_;
};

TEST_P(ServerIniCreate, CreatesTheDatabaseItNames) {
  ServerIniFile ini;
  const auto& s = database().settings();
  // Item type 0 and "/items/" are passed so that the new database's Settings row can be checked
  // for them below.
  ASSERT_EQ(ini.WriteDatabaseSettings(s.databaseType, 1, 0, "/items/", s.database, s.loginMode, s.server, s.user,
                                      s.password),
            0)
      << ini.TakeErrorText();
  auto connection = database().Connect();
  ASSERT_TRUE(connection);
  platform::db::Result r;
  ASSERT_TRUE(connection->query("SELECT ItemTypeForStore, ItemPath FROM Settings", r));
  ASSERT_EQ(r.rowCount(), 1u);
  EXPECT_EQ(r.at(0, "ItemTypeForStore").asInt(), 0);
  EXPECT_EQ(r.at(0, "ItemPath").asText(), "/items/");
  DatabaseSettings read;
  ASSERT_EQ(ini.ReadDatabaseSettings(read), 1);
  EXPECT_EQ(read.databaseType, s.databaseType);
  EXPECT_EQ(read.database, s.database);
}

// Runs the test above for each engine; a TEST_P without an instantiation has no parameters to run
// with.
KORVEL_INSTANTIATE_ENGINES(ServerIniCreate);

class ServerIniCreateOnServer : public korvel::testing::PostgresTest {
 protected:
  korvel::testing::CommonAppDataScope scope_;
};

TEST_F(ServerIniCreateOnServer, AnEmptyUserIsStoredAsSaButCreationUsesItAsGiven) {
  // The test server has no role "sa": creation succeeds only if it connects with the empty
  // user, which libpq takes as the operating-system user.
  ServerIniFile ini;
  const auto& s = database().settings();
  ASSERT_EQ(ini.WriteDatabaseSettings(0, 1, 1, "", s.database, 1, s.server, "", "pw"), 0) << ini.TakeErrorText();
  const ProfileFile f = [&] {
    ProfileFile file(ini.Path());
    file.Load();
    return file;
  }();
  EXPECT_EQ(f.GetString("SQLServerInfo", "User"), "sa");
  EXPECT_FALSE(IsOlderPasswordForm(f.GetString("SQLServerInfo", "Pwd")));
  // Connecting with the test's own settings confirms the database exists, independently of the
  // user stored in the file.
  EXPECT_TRUE(database().Connect());
}

}  // namespace
}  // namespace korvel::common
