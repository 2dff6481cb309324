// SPDX-License-Identifier: Apache-2.0
// The console's start-up: first run, the connection loop, the upgrade of a "1.0" database and
// the texts the person sees, on real databases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/admin_data/db_connect.h"
#include "common/settings/server_ini_file.h"
#include "console/startup.h"
#include "tests/console/console_fixture.h"

namespace korvel::console {
namespace {

using ::testing::HasSubstr;
using common::ui::MessageAnswer;
using Call = test::RecordingLauncher::Call;

// Runs ConnectAtStartup to its different ends, with the launcher, the message boxes and the server
// control replaced by recorders held in ConsoleParts. In Startup a test prepares the engine's
// database and the settings file, sets the stored version, queues the answers and only then calls
// Run; without a settings file, start-up goes to the wizard first. The checks then read the
// recorded calls and boxes, and the version through a connection of their own. The text tests and
// StartupConnection need no engine fixture.
class Startup : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be asked for here. In
    // that case parts_ stays null, which the reset in TearDown accepts.
    if (IsSkipped()) return;
    parts_ = std::make_unique<testing::ConsoleParts>();
  }
  void TearDown() override {
    // Goes first so that the console's state, with its database connection, is gone before the
    // base class takes down the test database.
    parts_.reset();
    EngineTest::TearDown();
  }
  bool Run() {
    StartupParts startup{parts_->state, parts_->launcher, parts_->messages, parts_->server};
    // Keeps the wait for a stopping server short: the test with a server that refuses to stop goes
    // through at least ten probes.
    startup.stopInterval = std::chrono::milliseconds(1);
    return ConnectAtStartup(startup);
  }
  std::string Version() {
    // Uses a separate connection, so the stored version can be read whether or not the console is
    // connected. No row gives an empty string.
    auto connection = database().Connect();
    platform::db::Result result;
    EXPECT_TRUE(connection->query("SELECT Version FROM Settings", {}, result));
    return result.empty() ? std::string() : result.at(0, 0).asText();
  }
  void SetVersion(const std::string& version) {
    auto connection = database().Connect();
    ASSERT_TRUE(connection->exec("UPDATE Settings SET Version=?", {version}));
  }
  std::size_t WizardRuns() {
    std::size_t runs = 0;
    // The comparison adds 1 or 0, so calls to other dialogs do not count.
    for (const Call& call : parts_->launcher.calls) runs += call.dialog == "ConfigurationWizard";
    return runs;
  }
  std::unique_ptr<testing::ConsoleParts> parts_;
};

TEST_P(Startup, AMissingSettingsFileRunsTheWizardFirstAndCancelEndsQuietly) {
  parts_->launcher.Answer({DialogResult::Cancel});
  EXPECT_FALSE(Run());
  EXPECT_EQ(WizardRuns(), 1u);
  EXPECT_TRUE(parts_->messages.shown().empty());
}

TEST_P(Startup, TheWizardsSettingsAreUsedAtOnce) {
  ASSERT_TRUE(database().CreateWithSchema());
  // The settings file appears only during the wizard call, as if the wizard had written it. Run
  // can succeed only if start-up reads the settings again after Finish.
  parts_->launcher.onCall = [this](const Call&) { testing::WriteSettingsFor(database()); };
  parts_->launcher.Answer({DialogResult::Finish});
  EXPECT_TRUE(Run());
  EXPECT_TRUE(parts_->state.Db().IsConnected());
  std::string version;
  EXPECT_EQ(parts_->state.Db().GetServerVersion(version), 0);
  EXPECT_EQ(version, "1.1");
  EXPECT_TRUE(parts_->messages.shown().empty());
}

// What the account cannot do with the shared files is said, one box each, and start-up goes on.
TEST_P(Startup, SharedFileProblemsAreShownAndStartUpGoesOn) {
  ASSERT_TRUE(database().CreateWithSchema());
  testing::WriteSettingsFor(database());
  // Built here instead of through Run(), which leaves sharedAccessProblems unset.
  StartupParts startup{parts_->state, parts_->launcher, parts_->messages, parts_->server};
  std::vector<std::pair<int, std::string>> asked;
  startup.sharedAccessProblems = [&](int type, const std::string& file) {
    asked.emplace_back(type, file);
    return std::vector<std::string>{"The account ann cannot write KorvelServer.ini", "nor secret.key"};
  };
  EXPECT_TRUE(ConnectAtStartup(startup));
  const auto& s = database().settings();
  // Comparing the whole list also proves that the callback was asked exactly once, with the type
  // and the database from the settings.
  EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>{{s.databaseType, s.database}}));
  ASSERT_EQ(parts_->messages.shown().size(), 2u);
  EXPECT_EQ(parts_->messages.shown()[0].objectName, "sharedAccessMessage");
  EXPECT_EQ(parts_->messages.shown()[0].text, "The account ann cannot write KorvelServer.ini");
  EXPECT_EQ(parts_->messages.shown()[1].text, "nor secret.key");
  EXPECT_TRUE(parts_->state.Db().IsConnected());
}

TEST_P(Startup, AnUnknownVersionAsksForTheWizard) {
  ASSERT_TRUE(database().CreateWithSchema());
  testing::WriteSettingsFor(database());
  SetVersion("2.0");
  parts_->launcher.Answer({DialogResult::Cancel});
  EXPECT_FALSE(Run());
  EXPECT_EQ(WizardRuns(), 1u);
  // The version is unchanged, so "2.0" was not taken for an old database and upgraded.
  EXPECT_EQ(Version(), "2.0");
}

TEST_P(Startup, AnOldDatabaseIsUpgradedWithTheServerStoppedAndStartedAgain) {
  ASSERT_TRUE(database().CreateWithSchema());
  testing::WriteSettingsFor(database());
  SetVersion("1.0");
  parts_->server.running = true;
  EXPECT_TRUE(Run());
  EXPECT_EQ(Version(), "1.1");
  // The order matters: "-q" stops the server before the upgrade and "-r" starts it afterwards.
  EXPECT_EQ(parts_->server.requests, (std::vector<std::string>{"-q", "-r"}));
  EXPECT_TRUE(parts_->server.running);
  EXPECT_TRUE(parts_->state.Db().IsConnected());
  EXPECT_EQ(WizardRuns(), 0u);
  EXPECT_TRUE(parts_->messages.shown().empty());

  // A server that cannot be started again is said, and the console goes on.
  parts_->state.Db().DisConnect();
  // Puts the old version back so that the upgrade runs a second time. The server is still running
  // from the first round, so it is stopped again and only the restart fails.
  SetVersion("1.0");
  parts_->server.failStart = true;
  EXPECT_TRUE(Run());
  EXPECT_EQ(Version(), "1.1");
  EXPECT_FALSE(parts_->server.running);
  EXPECT_EQ(testing::LastShown(parts_->messages).objectName, "serverControlFailedMessage");
  EXPECT_EQ(testing::LastShown(parts_->messages).text, "Unable to Start the Korvel Service!\n\ncannot start");
}

TEST_P(Startup, AServerThatDoesNotStopLeavesTheDatabaseAlone) {
  ASSERT_TRUE(database().CreateWithSchema());
  testing::WriteSettingsFor(database());
  SetVersion("1.0");
  parts_->server.running = true;
  parts_->server.refuseStop = true;
  EXPECT_FALSE(Run());
  // The upgrade must not touch a database that a running server may be using, so the version stays
  // "1.0" and no "-r" follows the "-q".
  EXPECT_EQ(Version(), "1.0");
  EXPECT_EQ(parts_->server.requests, std::vector<std::string>{"-q"});
  EXPECT_EQ(testing::LastShown(parts_->messages).objectName, "serverStopFailedMessage");
  EXPECT_EQ(testing::LastShown(parts_->messages).text, "Unable to Stop the Korvel Service!");
  EXPECT_GE(parts_->server.probes, 10);
}

TEST_P(Startup, AnOldDatabaseWithoutARunningServerIsUpgradedWithoutStartingOne) {
  ASSERT_TRUE(database().CreateWithSchema());
  testing::WriteSettingsFor(database());
  SetVersion("1.0");
  EXPECT_TRUE(Run());
  EXPECT_EQ(Version(), "1.1");
  // The server is started again only if start-up stopped it; here neither request may be sent.
  EXPECT_TRUE(parts_->server.requests.empty());
}

TEST_P(Startup, TenFinishedWizardsWithoutAUsableDatabaseGiveUp) {
  ASSERT_TRUE(database().CreateWithSchema());
  testing::WriteSettingsFor(database());
  SetVersion("0.9");
  // Queues twelve answers, two more than are used, so the end after ten runs comes from the limit
  // in start-up and not from a lack of answers.
  for (int i = 0; i < 12; ++i) parts_->launcher.Answer({DialogResult::Finish});
  EXPECT_FALSE(Run());
  EXPECT_EQ(WizardRuns(), 10u);
  EXPECT_EQ(testing::LastShown(parts_->messages).objectName, "configurationGivenUpMessage");
  EXPECT_EQ(testing::LastShown(parts_->messages).icon, common::ui::MessageIcon::Error);
}

KORVEL_INSTANTIATE_ENGINES(Startup);

TEST(StartupTexts, TheFailureTextNamesTheDatabaseAsItIs) {
  // The path holds "%d" and "%1" on purpose: text put through a format or QString::arg afterwards
  // would change them. Type 1 selects the SQLite text and type 0 the PostgreSQL one.
  EXPECT_EQ(ConnectionFailureText(1, "/srv/100%d/%1 Korvel.db"),
            "Unable to connect to database. The SQLite database engine cannot open the file: /srv/100%d/%1 Korvel.db.\n");
  EXPECT_EQ(ConnectionFailureText(0, "db.example:5432"),
            "Unable to connect to PostgreSQL: db.example:5432,\nPlease check whether the PostgreSQL instance is running "
            "and allows remote connections.");
}

// Does without the engine fixture because the test writes its own settings for a database that
// cannot be opened; parts_ can therefore be a plain member.
class StartupConnection : public ::testing::Test {
 protected:
  testing::ConsoleParts parts_;
  bool Run() { return ConnectAtStartup({parts_.state, parts_.launcher, parts_.messages, parts_.server}); }
};

TEST_F(StartupConnection, AFileThatCannotBeOpenedAsksAndCancelIsTheDefault) {
  const std::string path = parts_.appData.path() + "/no such folder/100% sure.db";
  common::ServerIniFile ini;
  ASSERT_EQ(ini.WriteDatabaseSettings(1, 0, 1, {}, path, 0, {}, {}, {}), 0);
  // WriteDatabaseSettings made the folder; take it away again so that the file cannot be made.
  ASSERT_EQ(::rmdir((parts_.appData.path() + "/no such folder").c_str()), 0);
  EXPECT_FALSE(Run());
  const test::ShownMessage shown = testing::LastShown(parts_.messages);
  EXPECT_EQ(shown.objectName, "connectionFailedQuestion");
  // No answer was queued for this run, so the recorded one is the default of the box. Cancel ends
  // start-up without opening the wizard.
  EXPECT_EQ(shown.answer, MessageAnswer::Cancel);
  EXPECT_THAT(shown.text.toStdString(), HasSubstr("cannot open the file: " + path + ".\n"));
  EXPECT_THAT(shown.text.toStdString(),
              HasSubstr("\nClick OK button if you would like to re-configure the database connection."));
  EXPECT_TRUE(parts_.launcher.calls.empty());

  parts_.messages.Answer({MessageAnswer::Ok});
  parts_.launcher.Answer({DialogResult::Cancel});
  EXPECT_FALSE(Run());
  // The first run made no call, so this one is the wizard opened by Ok; cancelling it ends
  // start-up too.
  EXPECT_EQ(parts_.launcher.calls.size(), 1u);
}

}  // namespace
}  // namespace korvel::console
