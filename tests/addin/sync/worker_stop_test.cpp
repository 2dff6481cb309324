// SPDX-License-Identifier: Apache-2.0
// The tear-down of the sync worker: a run that waits for a server that never answers ends as
// soon as the worker is stopped, long before the reply time-out, and no run starts afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "addin/addin_config.h"
#include "addin/client_ini.h"
#include "addin/interface_table.h"
#include "addin/sync/sync_run.h"
#include "tests/support/addin/silent_server.h"
#include "platform/store/store.h"
#include "tests/support/addin/recording_ui_port.h"
#include "tests/support/addin/user_environment.h"

namespace korvel::addin {
namespace {

using namespace std::chrono_literals;

using korvel::testing::SilentServer;

TEST(SyncWorkerStop, ARunWaitingForTheServerEndsWhenTheWorkerIsStopped) {
  korvel::testing::UserEnvironment user;
  CClientIni ini{ClientIniPaths::InFolder(user.home() + "/ini")};
  CAddinConfig config{ini};
  platform::store::Session session;
  session.Logon(user.home() + "/store.db");
  CGIT git;
  git.InitGIT();
  git.RegisterStore(session.Stores().DefaultStore());
  git.RegisterRootFolder(session.Stores().DefaultStore().RootFolder());
  SilentServer server;
  config.Change([&](AddinSettings& s) {
    s.serverAddress = "127.0.0.1";
    s.port = server.port();
    s.userName = "amy";
    s.password = "pond";
    s.configured = 1;
  });
  korvel::testing::RecordingUiPort ui;
  ServerConnectionOptions options;
  options.replaceLoopbackAddress = false;
  options.replyTimeout = 10min;  // only the interrupt can end the wait in time
  AddinSyncEnvironment environment{config, ui, git, options};
  SyncWorker worker{environment, ui};

  ASSERT_TRUE(worker.StartSync(false));
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (server.accepted == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(server.accepted, 1);
  ui.Shutdown();
  EXPECT_TRUE(worker.Stop(60s));
  EXPECT_FALSE(worker.Busy());
  EXPECT_NE(worker.LastResult(), 0);
  // A stopped worker starts nothing, and tells nobody so.
  EXPECT_FALSE(worker.StartSync(true));
  EXPECT_EQ(server.accepted, 1);
}

}  // namespace
}  // namespace korvel::addin
