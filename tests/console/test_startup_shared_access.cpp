// SPDX-License-Identifier: Apache-2.0
// The console's start-up when this login cannot use some of the files it shares with the
// server's account: a configuration that cannot be read ends the start-up after the boxes
// instead of running the configuration wizard in its place, which would stop the server and then
// fail to write.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/settings/server_ini_file.h"
#include "console/startup.h"
#include "tests/console/console_fixture.h"

namespace korvel::console {
namespace {

using Call = test::RecordingLauncher::Call;

constexpr char kProblem[] =
    "The account ann cannot read /var/lib/Korvel/KorvelServer.ini (owner korvel, group korvel, mode 0660): it needs "
    "to be in the group korvel. Fix: adduser ann korvel, then log in again.";

class StartupSharedAccess : public ::testing::Test {
 protected:
  bool Run(std::vector<std::string> problems) {
    StartupParts startup{parts_.state, parts_.launcher, parts_.messages, parts_.server};
    startup.stopInterval = std::chrono::milliseconds(1);
    startup.sharedAccessProblems = [problems](int, const std::string&) { return problems; };
    return ConnectAtStartup(startup);
  }
  std::size_t WizardRuns() const {
    std::size_t runs = 0;
    for (const Call& call : parts_.launcher.calls) runs += call.dialog == "ConfigurationWizard";
    return runs;
  }

  testing::ConsoleParts parts_;
  testing::TestDatabase database_{testing::TestEngine::Sqlite};
};

TEST_F(StartupSharedAccess, AConfigurationThisLoginCannotReadNeverRunsTheWizard) {
  const std::string ini = common::ServerIniFile().Path();
  std::filesystem::create_directories(common::ServerIniFile().Folder());
  struct Case {
    const char* name;
    bool unreadableFile;  // else the settings file is not there (a folder that cannot be entered)
  };
  for (const Case& c : {Case{"unreadable settings file", true}, Case{"settings file not seen", false}}) {
    SCOPED_TRACE(c.name);
    parts_.messages.Clear();
    parts_.launcher.calls.clear();
    parts_.launcher.Answer({DialogResult::Cancel});
    if (c.unreadableFile) {
      ASSERT_EQ(::mkdir(ini.c_str(), 0700), 0);  // a folder in the file's place cannot be read
    }
    EXPECT_FALSE(Run({kProblem}));
    EXPECT_EQ(WizardRuns(), 0u);
    ASSERT_EQ(parts_.messages.shown().size(), 1u);
    EXPECT_EQ(parts_.messages.shown()[0].objectName, "sharedAccessMessage");
    EXPECT_TRUE(parts_.server.requests.empty()) << "nothing is asked of the server";
    if (c.unreadableFile) {
      ASSERT_EQ(::rmdir(ini.c_str()), 0);
    }
  }
}

TEST_F(StartupSharedAccess, WithoutProblemsNothingIsShownAndAMissingConfigurationRunsTheWizard) {
  parts_.launcher.Answer({DialogResult::Cancel});
  EXPECT_FALSE(Run({}));
  EXPECT_EQ(WizardRuns(), 1u);
  EXPECT_TRUE(parts_.messages.shown().empty());
}

}  // namespace
}  // namespace korvel::console
