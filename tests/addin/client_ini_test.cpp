// SPDX-License-Identifier: Apache-2.0
// KorvelClient.ini: the user's file over the machine file, with the profile-file semantics of
// the server's settings file.
#include "addin/client_ini.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/settings/profile_file.h"
#include "tests/support/temp_folder.h"

namespace korvel::addin {
namespace {

using testing::ReadWholeFile;
using testing::WriteWholeFile;

// Runs CClientIni against real files in a temporary folder and checks the results both through its
// getters and in the file on disk. Building the CClientIni already writes a missing user file, so
// a case that needs special content puts it on disk first and builds the object afterwards. The
// cases cover defaults, the order of the two files, text that must survive a write, and a user
// file that is deleted or cannot be read.
class ClientIniTest : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  // Must stay below temp: members are initialised in declaration order and this one calls
  // temp.path().
  ClientIniPaths paths = ClientIniPaths::InFolder(temp.path());
  void WriteMachine(const std::string& text) {
    std::filesystem::create_directories(temp.path() + "/machine");
    WriteWholeFile(paths.machineFile, text);
  }
  bool UserFileExists() const { return std::filesystem::exists(paths.userFile); }
};

TEST_F(ClientIniTest, AMissingUserFileGetsTheDefaults) {
  CClientIni ini(paths);
  // A second parser reads the file straight from disk, so these checks show what the constructor
  // wrote and not what a getter falls back to.
  common::ProfileFile file(paths.userFile);
  ASSERT_EQ(file.Load(), common::ProfileReadStatus::Ok);
  EXPECT_EQ(file.Get("LogInfo", "Logging"), "");
  EXPECT_EQ(file.Get("LogInfo", "LogDetail"), "");
  EXPECT_EQ(file.Get("LogInfo", "LogPath"), paths.logFolder);
  EXPECT_EQ(file.Get("ServerSecurityInfo", "ServerSecurity"), "0");
  EXPECT_EQ(file.Get("ServerInfo", "ServerUser"), "0");
  EXPECT_EQ(ini.GetLogging(), 0);
  EXPECT_EQ(ini.GetServerSecurity(), 0);
  EXPECT_EQ(ini.GetDefaultPort(), "8088");
  EXPECT_EQ(ini.GetServers(), "");
}

// The machine file gives defaults (also those written into a new user file); the user's file
// wins; the machine file is never written.
TEST_F(ClientIniTest, TheUsersFileWinsOverTheMachineFileWhichIsNeverWritten) {
  // The comment line and the \r\n line ends are there for the last check, which compares the whole
  // file and would notice any rewrite.
  const std::string machine =
      "; written by the administrator\r\n[Connection]\r\nServers=korvel.example,backup\r\nDefaultPort=9088\r\n"
      "[ServerSecurityInfo]\r\nServerSecurity=1\r\n[LogInfo]\r\nLogging=1\r\n";
  WriteMachine(machine);
  CClientIni ini(paths);
  EXPECT_EQ(ini.GetServers(), "korvel.example,backup");
  EXPECT_EQ(ini.GetDefaultPort(), "9088");
  EXPECT_EQ(ini.GetServerSecurity(), 1);  // copied into the new user file
  EXPECT_EQ(ini.GetLogging(), 1);

  ini.SetServers("mine");
  ini.SetDefaultPort("7000");
  ini.SetServerSecurity(0);
  ini.SetLogging(0);
  ini.SetLogDetail(1);
  ini.SetLogPath(temp.file("logs"));
  // Replaces all three log values set above: logging goes from 0 back to 1, and the empty path
  // makes GetLogPath give the default log folder again.
  ini.WriteLogSettings("", 1, 0);
  EXPECT_EQ(ini.GetServers(), "mine");
  EXPECT_EQ(ini.GetDefaultPort(), "7000");
  EXPECT_EQ(ini.GetServerSecurity(), 0);
  EXPECT_EQ(ini.GetLogging(), 1);
  EXPECT_EQ(ini.GetLogPath(), paths.logFolder);
  EXPECT_EQ(ReadWholeFile(paths.machineFile), machine);
}

TEST_F(ClientIniTest, ReadsAndWritesWithTheSettingsFileRules) {
  WriteWholeFile(paths.userFile,
                 "# the user's own notes\n[connection]\nservers = \"a b, c\"\nSERVERS=second\n"
                 "[ServerSecurityInfo]\nserversecurity=  2 \n[LogInfo]\nLogging=yes\n");
  CClientIni ini(paths);
  EXPECT_EQ(ini.GetServers(), "a b, c");  // trimmed, quotes removed, first key wins
  EXPECT_EQ(ini.GetServerSecurity(), 2);
  EXPECT_EQ(ini.GetLogging(), 0);  // no leading number
  // The port has no key in this file yet, so the write has to add one while the comment and the
  // unused second SERVERS line stay.
  ini.SetDefaultPort("8100");
  const std::string text = ReadWholeFile(paths.userFile);
  EXPECT_NE(text.find("# the user's own notes"), std::string::npos);
  EXPECT_NE(text.find("SERVERS=second"), std::string::npos);
  EXPECT_EQ(ini.GetDefaultPort(), "8100");
}

TEST_F(ClientIniTest, AFileDeletedLaterReadsAsDefaultsAndOnlyTheLogPathMakesItAgain) {
  CClientIni ini(paths);
  ASSERT_TRUE(UserFileExists());
  std::filesystem::remove(paths.userFile);
  // Reading alone gives the default 0 and must not bring the file back.
  EXPECT_EQ(ini.GetServerSecurity(), 0);
  EXPECT_FALSE(UserFileExists());
  ini.WriteLogSettings("/elsewhere", 1, 1);  // only into an existing file
  EXPECT_FALSE(UserFileExists());
  EXPECT_EQ(ini.GetLogFolderPath(), paths.logFolder);
  EXPECT_TRUE(UserFileExists());
}

TEST_F(ClientIniTest, AnUnreadableUserFileIsNeitherReadNorReplaced) {
  std::filesystem::create_directories(paths.userFile);  // a folder where the file should be
  CClientIni ini(paths);
  EXPECT_EQ(ini.GetServerSecurity(), 0);
  // The write has no effect here: the folder stays a folder and the getter still gives an empty
  // list.
  ini.SetServers("x");
  EXPECT_TRUE(std::filesystem::is_directory(paths.userFile));
  EXPECT_EQ(ini.GetServers(), "");
}

}  // namespace
}  // namespace korvel::addin
