// SPDX-License-Identifier: Apache-2.0
// The console and the real KorvelServer: Start, Stop and Restart from the ribbon, the poll that
// notices a server stopped elsewhere, and the upgrade at start-up with the server running (the
// pid-file service back end, in a data folder of the test's own).
#include <gtest/gtest.h>

#include <QToolButton>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/admin_data/db_connect.h"
#include "common/server_running.h"
#include "console/dialogs/server_control.h"
#include "console/ribbon.h"
#include "console/startup.h"
#include "platform/database/connection.h"
#include "platform/net/listener.h"
#include "platform/system/service_manager.h"
#include "tests/console/console_fixture.h"
#include "tests/server/server_harness.h"

namespace korvel::console {
namespace {

using std::chrono::milliseconds;

// Drives a real server process from the console's own window and start-up code. SetUp makes a
// configuration on free ports and copies its environment into the test process, so that the
// console code called here and the server it starts work on the same data. A test then connects,
// builds the window through Frame() and runs commands, while Listening and ServerPid look at the
// server from outside the console. TearDown takes the pieces down in the reverse sense: window,
// server, environment.
class ConsoleServer : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::make_unique<testing::ServerConfig>();
    ports_ = config_->UseFreePorts(0);
    for (const std::string& entry : config_->Environment()) {
      // The split is at the first equals sign, so a value may hold more of them: A=b=c gives the
      // name A and the value b=c.
      const std::size_t equals = entry.find('=');
      const std::string name = entry.substr(0, equals);
      const char* previous = std::getenv(name.c_str());
      // The flag keeps an unset variable apart from one set to an empty text; TearDown has to
      // unset the first and set the second again.
      saved_.push_back({name, previous != nullptr, previous != nullptr ? previous : ""});
      ::setenv(name.c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    control_ = MakeServerControl(KORVEL_SERVER_PROGRAM);
  }

  void TearDown() override {
    // The window was built on the control and the parts, so it goes before anything beneath it
    // changes. The server is stopped next, while this process still has the test's environment,
    // and only then are the old variables put back.
    frame_.reset();
    std::string error;
    if (control_ && control_->IsRunning()) control_->RequestStop(error);
    for (const Saved& s : saved_) {
      if (s.had) ::setenv(s.name.c_str(), s.value.c_str(), 1);
      else ::unsetenv(s.name.c_str());
    }
  }

  bool Connect() {
    return ConnectAtStartup({parts_.state, parts_.launcher, parts_.messages, *control_, 100, milliseconds(200)});
  }

  MainFrame& Frame() {
    // Built on the first call and not in SetUp, so a test can connect the state or start the
    // server first and the window opens on that situation.
    if (!frame_) {
      MainFrameParts parts{parts_.state, parts_.launcher, parts_.messages, *control_, parts_.desktop,
                           parts_.tray,  parts_.picker,   nullptr};
      frame_ = std::make_unique<MainFrame>(parts);
      frame_->show();
    }
    return *frame_;
  }

  // Whether the server answers on its plain port within the time (a bounded wait).
  bool Listening(milliseconds timeout = milliseconds(15000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      platform::net::SocketError error;
      // A connection made here is dropped at once, as only its success matters. Each try has its
      // own limit of 500 ms, so one that hangs cannot use up the whole 15 seconds.
      if (platform::net::Connect("127.0.0.1", ports_.first, milliseconds(500), nullptr, error)) return true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }

  std::optional<pid_t> ServerPid() { return platform::sys::FindServiceProcess(platform::sys::ServiceRunFolder()); }

  std::string Version() {
    // A connection of its own reads what stands in the database file, not what the console
    // remembers. A result without rows gives an empty text, which fails the caller's comparison
    // instead of reading a missing cell.
    platform::db::ConnectionSettings settings;
    settings.database = config_->databaseFile();
    auto connection = platform::db::Open(settings);
    platform::db::Result result;
    EXPECT_TRUE(connection && connection->query("SELECT Version FROM Settings", {}, result));
    return result.empty() ? std::string() : result.at(0, 0).asText();
  }

  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
  std::unique_ptr<testing::ServerConfig> config_;
  std::pair<std::uint16_t, std::uint16_t> ports_;
  std::unique_ptr<ServerControl> control_;
  testing::ConsoleParts parts_;
  std::unique_ptr<MainFrame> frame_;
};

TEST_F(ConsoleServer, StartRestartAndStopFromTheRibbon) {
  ASSERT_TRUE(Connect());
  QToolButton* startStop = Frame().ribbon().button(command::kStartStop);
  ASSERT_FALSE(common::IsServerRunning());
  EXPECT_EQ(startStop->text(), "Sta&rt");

  Frame().RunCommand(command::kStartStop);
  ASSERT_TRUE(Listening()) << config_->Stderr() << config_->ServerLog();
  EXPECT_TRUE(common::IsServerRunning());
  EXPECT_EQ(startStop->text(), "St&op");
  const std::optional<pid_t> first = ServerPid();
  ASSERT_TRUE(first.has_value());

  Frame().RunCommand(command::kRestart);
  ASSERT_TRUE(Listening());
  const std::optional<pid_t> second = ServerPid();
  ASSERT_TRUE(second.has_value());
  // A server that never went down would be listening too; only a changed process number shows that
  // Restart made a new one.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(startStop->text(), "St&op");

  // Nothing waits after this command: it must not return before the server is gone and the button
  // has its new text.
  Frame().RunCommand(command::kStartStop);
  EXPECT_FALSE(common::IsServerRunning());
  EXPECT_FALSE(ServerPid().has_value());
  EXPECT_EQ(startStop->text(), "Sta&rt");
  EXPECT_TRUE(parts_.messages.shown().empty());
}

TEST_F(ConsoleServer, AServerStoppedElsewhereTurnsTheButtonBackWithinTheNextPolls) {
  ASSERT_TRUE(Connect());
  std::string error;
  ASSERT_TRUE(control_->RequestStart(error)) << error;
  ASSERT_TRUE(Listening());
  QToolButton* startStop = Frame().ribbon().button(command::kStartStop);
  EXPECT_EQ(startStop->text(), "St&op");
  std::string output;
  // The stop comes from a separate run of the program, so neither the control nor the window is
  // told of it and only polling can find out.
  ASSERT_EQ(testing::RunToEnd({KORVEL_SERVER_PROGRAM, "-q"}, {}, milliseconds(30000), &output), 0) << output;
  // The macro keeps the event loop turning between its comparisons; without that the window's
  // timer would not fire.
  QTRY_COMPARE_WITH_TIMEOUT(startStop->text(), QStringLiteral("Sta&rt"), 15000);
}

TEST_F(ConsoleServer, AnOldDatabaseIsUpgradedWhileTheServerIsStoppedAndTheServerRunsAgain) {
  std::string error;
  ASSERT_TRUE(control_->RequestStart(error)) << error;
  ASSERT_TRUE(Listening());
  const std::optional<pid_t> before = ServerPid();
  {
    // The inner block closes this connection before the console connects, so the test itself holds
    // nothing open during the upgrade.
    platform::db::ConnectionSettings settings;
    settings.database = config_->databaseFile();
    auto connection = platform::db::Open(settings);
    ASSERT_TRUE(connection && connection->exec("UPDATE Settings SET Version='1.0'", {}));
  }
  ASSERT_TRUE(Connect()) << testing::LastShown(parts_.messages).text.toStdString();
  EXPECT_EQ(Version(), "1.1");
  ASSERT_TRUE(Listening());
  const std::optional<pid_t> after = ServerPid();
  ASSERT_TRUE(after.has_value());
  // The server was up before and is up again with another process number, so it was stopped and
  // started around the upgrade and not left running through it.
  EXPECT_NE(*before, *after);
  EXPECT_TRUE(parts_.messages.shown().empty());
}

}  // namespace
}  // namespace korvel::console
