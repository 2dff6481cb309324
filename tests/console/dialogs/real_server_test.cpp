// SPDX-License-Identifier: Apache-2.0
// The settings sheet and the compaction with the real KorvelServer (pid-file service back end, in
// a data folder made by korvel-setup): the keys the sheet writes are the ones the server reads; a
// running server takes up the logging switch at once, and the listen settings after a restart;
// the compaction stops the server, compacts and starts it again, which then serves every item.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "common/admin_data/db_connect.h"
#include "common/admin_log.h"
#include "common/protocol/command_forms.h"
#include "console/dialogs/database_compact_dialog.h"
#include "console/dialogs/server_control.h"
#include "console/dialogs/server_log_signal.h"
#include "console/dialogs/server_setting_dialog.h"
#include "console/dialogs/server_setting_logging_page.h"
#include "console/dialogs/server_setting_server_page.h"
#include "console/dialogs/up_down_edit.h"
#include "platform/database/connection.h"
#include "server/config/server_ini_file.h"
#include "tests/console/dialogs/item_database.h"
#include "tests/server/server_harness.h"
#include "tests/support/console/recording_console.h"
#include "tests/support/ui/recording_message_boxes.h"

namespace korvel::console::testing {
namespace {

using std::chrono::milliseconds;

// Runs the server program in a data folder of its own and works on it through the same dialogs and
// control object that the console uses. SetUp prepares the configuration, points the process
// environment at it and connects the console's database; the server itself is started by each test
// when its data is ready. Tests then reach the server through a protocol client, and judge it by
// its replies, its log, the ini file and the database. TearDown stops the server before it puts
// the environment back.
class WithRealServer : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::make_unique<korvel::testing::ServerConfig>();
    ports_ = {korvel::testing::FreePort(), korvel::testing::FreePort()};
    config_->SetListen(0, ports_.first, ports_.second);
    // Logging starts switched off, so that a logged command can only come from the switch made in
    // the test.
    config_->SetIni("ServerSettingLog", "ServerLog", "0");
    for (const std::string& entry : config_->Environment()) {
      const std::size_t equals = entry.find('=');
      const std::string name = entry.substr(0, equals);
      const char* previous = std::getenv(name.c_str());
      // The old value is copied before setenv, which may invalidate the pointer from getenv. The
      // flag keeps a variable that was unset apart from one that was set to nothing.
      saved_.push_back({name, previous != nullptr, previous != nullptr ? previous : ""});
      ::setenv(name.c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    common::AdminLog::Instance().SetPath(config_->dataFolder() + "/KorvelAdmin.log");
    control_ = MakeServerControl(KORVEL_SERVER_PROGRAM);
    context_ = std::make_unique<ConsoleContext>(ConsoleContext{state_, shell_, launcher_, boxes_, *control_, desktop_});
    // The last step of SetUp, since it needs the database file from the configuration; a failure
    // here keeps the test body from running.
    ASSERT_EQ(state_.Db().Connect(1, config_->databaseFile(), 0, "", "", ""), common::kDbSuccess);
  }
  // Runs after a failed SetUp as well, hence the check of control_. The dialog goes first because
  // it was built on the context, and the result of the stop is ignored because a test may have
  // left no server running.
  void TearDown() override {
    dialog_.reset();
    state_.Db().DisConnect();
    std::string error;
    if (control_) control_->StopAndWait(100, milliseconds(100), error);
    ReleaseServerLogSignalForTesting();
    for (const Saved& s : saved_) {
      if (s.had) {
        ::setenv(s.name.c_str(), s.value.c_str(), 1);
      } else {
        ::unsetenv(s.name.c_str());
      }
    }
  }

  void StartServer() {
    std::string error;
    ASSERT_TRUE(control_->RequestStart(error)) << error << "\n" << config_->EventLog() << config_->ServerLog();
  }
  void RestartServer() {
    std::string error;
    // If the stop fails, the ASSERT returns before a second start is asked for.
    ASSERT_TRUE(control_->StopAndWait(100, milliseconds(100), error)) << error;
    StartServer();
  }
  // A client on the port once the server listens there (bounded).
  std::unique_ptr<korvel::testing::ProtocolClient> ConnectTo(std::uint16_t port) {
    // The port may open some time after the start was requested, so the connection is tried every
    // 50 ms for up to 20 seconds. The steady clock keeps that limit when the system time is
    // changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto client = korvel::testing::ProtocolClient::Connect(port)) return client;
      std::this_thread::sleep_for(milliseconds(50));
    }
    ADD_FAILURE() << "nothing listens on " << port << "\n" << config_->Stderr() << config_->ServerLog();
    return nullptr;
  }
  // Replaces the sheet held in dialog_, so a reference from an earlier call must not be used after
  // the next one.
  CServerSetting& OpenSheet(int page) {
    dialog_ = std::make_unique<CServerSetting>(*context_, page);
    dialog_->SetProgramFolder(config_->dataFolder());
    EXPECT_TRUE(dialog_->Load());
    dialog_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    return *dialog_;
  }
  static void Retype(UpDownEdit* field, int value) {
    // With the whole text selected, the typed digits replace the old number instead of being added
    // to it.
    field->editor()->setFocus();
    field->editor()->selectAll();
    QTest::keyClicks(field->editor(), QString::number(value));
  }
  // The OK button is found by its object name, "1".
  void Ok() { QTest::mouseClick(dialog_->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton); }

  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
  std::unique_ptr<korvel::testing::ServerConfig> config_;
  std::pair<std::uint16_t, std::uint16_t> ports_;
  std::unique_ptr<ServerControl> control_;
  ConsoleState state_;
  test::RecordingConsoleShell shell_;
  test::RecordingLauncher launcher_;
  test::RecordingMessageBoxes boxes_;
  test::RecordingDesktopOpener desktop_;
  std::unique_ptr<ConsoleContext> context_;
  // Declared last and so destroyed first, while the context, the state and the message boxes it
  // works with still exist.
  std::unique_ptr<CServerSetting> dialog_;
};

TEST_F(WithRealServer, TheServerReadsWhatTheSheetWrites) {
  {
    // A separate connection that ends with this block, before the server starts. It turns logging
    // off in the row as well, to match the ini file.
    auto raw = platform::db::Open({1, config_->databaseFile(), 0, "", "", ""});
    ASSERT_TRUE(raw && raw->exec("UPDATE Settings SET LogComms=0"));
  }
  StartServer();
  auto before = ConnectTo(ports_.first);
  ASSERT_TRUE(before);
  // rfind with position 0 matches only at the start of the reply, so this asks whether the reply
  // begins with OK.
  EXPECT_EQ(before->Command("GetServerTime").rfind("OK", 0), 0u);

  // Logging on: the running server logs from its next command on.
  CServerSetting& sheet = OpenSheet(2);
  QTest::mouseClick(sheet.loggingPage()->logCommunications(), Qt::LeftButton, {},
                    QPoint(6, sheet.loggingPage()->logCommunications()->height() / 2));
  Ok();
  ASSERT_FALSE(dialog_->isVisible());
  // Read through the server's own ini class, which shows that the console and the server agree on
  // the file and the key.
  EXPECT_EQ(server::ServerIniFile().GetServerLog(), 1);
  // Sent on the connection opened before the save, so the log entry awaited next proves that the
  // running server took up the switch without a restart.
  EXPECT_EQ(before->Command("Version"), "Version 1.1 V1.0");
  EXPECT_TRUE(config_->WaitForLog("the Operating->Version", 1, milliseconds(10000))) << config_->ServerLog();
  // The command before the save was not logged: logging was off until then.
  EXPECT_EQ(config_->ServerLog().find("the Operating->GetServerTime"), std::string::npos);

  // Listen settings: a new plain port and backlog, taken up when the server starts again.
  const std::uint16_t newPort = korvel::testing::FreePort();
  // The first sheet is destroyed by this call; from here on only again may be used.
  CServerSetting& again = OpenSheet(1);
  Retype(again.serverPage()->port(), newPort);
  Retype(again.serverPage()->backlog(), 17);
  Ok();
  ASSERT_FALSE(dialog_->isVisible()) << boxes_.shown().size();
  const server::ServerIniFile serverView;
  EXPECT_EQ(serverView.GetListenBacklog(), 17);
  EXPECT_EQ(serverView.GetServerLog(), 1);  // saving the Server page keeps it
  server::DatabaseSection section;
  // Saving the listen settings writes to the same ini file, so the database section has to come
  // through intact for the server to find its data again.
  EXPECT_EQ(serverView.ReadDatabaseSection(section), 1) << serverView.LastErrorText();
  EXPECT_EQ(section.info.BaseName, config_->databaseFile());

  // The old client is let go before the server it is connected to is stopped.
  before.reset();
  RestartServer();
  auto after = ConnectTo(newPort);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Command(common::protocol::FormatLoginCommand("admin", "secret")).rfind("OK 1 0", 0), 0u);
  // The backlog and the port were only saved until the restart; a connection refused on the first
  // port shows that the server has moved rather than opened one more.
  EXPECT_FALSE(korvel::testing::ProtocolClient::Connect(ports_.first)) << "the old port is closed";
}

TEST_F(WithRealServer, CompactionStopsTheServerAndStartsItAgain) {
  {
    auto raw = platform::db::Open({1, config_->databaseFile(), 0, "", "", ""});
    ASSERT_TRUE(raw);
    // Makes 30000 items and deletes 10000 of them, which leaves the file free pages for the
    // compaction to give back.
    FillWithItems(*raw, 20000);
    raw->close();
  }
  // Taken while the server is not running, as is the digest at the end, so nothing the server does
  // can fall between reading and comparing.
  const DatabaseDigest before = DigestOfFile(config_->databaseFile());
  StartServer();
  auto client = ConnectTo(ports_.first);
  ASSERT_TRUE(client);
  // The client only proved that the server was up before the compaction; it is dropped so that no
  // connection is open when the dialog stops the server.
  client.reset();

  CDataBaseCompact dialog(*context_);
  dialog.show();
  // The wait runs the event loop on which the dialog works, for at most two minutes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Finished(); }, 120000));
  EXPECT_TRUE(dialog.Succeeded()) << boxes_.shown().size();
  EXPECT_TRUE(state_.Db().IsConnected());
  std::int32_t userId = 0;
  // Writes through the console's own connection, to show that it is usable again after the
  // compaction. This adds a row to Users, which the comparison at the end has to take off.
  EXPECT_EQ(state_.Db().NewUser(userId, "After", "", "after", ""), common::kDbSuccess);  // the connection works

  auto again = ConnectTo(ports_.first);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Command(common::protocol::FormatLoginCommand("admin", "secret")).rfind("OK 1 0", 0), 0u);
  again.reset();
  std::string error;
  // Both the server and the console let go of the file before it is digested.
  ASSERT_TRUE(control_->StopAndWait(100, milliseconds(100), error)) << error;
  state_.Db().DisConnect();
  DatabaseDigest after = DigestOfFile(config_->databaseFile());
  // Only the count of Users is corrected; the item hash and the other counts must match as they
  // are.
  after.rows["Users"] -= 1;  // the user added after the compaction
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace korvel::console::testing
