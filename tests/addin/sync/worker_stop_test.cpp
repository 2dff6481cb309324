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
#include "platform/net/listener.h"
#include "platform/store/store.h"
#include "tests/support/addin/recording_ui_port.h"
#include "tests/support/addin/user_environment.h"

namespace korvel::addin {
namespace {

using namespace std::chrono_literals;

// Accepts connections and never writes a byte.
class SilentServer {
 public:
  SilentServer() {
    platform::net::SocketError error;
    listener_ = platform::net::Listener::Listen("127.0.0.1", 0, 8, error);
    thread_ = std::thread([this] {
      while (true) {
        platform::net::SocketError ignored;
        auto stream = listener_->accept(ignored);
        if (!stream) return;
        streams_.push_back(std::move(stream));
        ++accepted;
      }
    });
  }
  ~SilentServer() {
    listener_->stop();
    thread_.join();
  }
  std::uint16_t port() const { return listener_->port(); }
  std::atomic<int> accepted{0};

 private:
  std::unique_ptr<platform::net::Listener> listener_;
  std::vector<std::unique_ptr<platform::net::Stream>> streams_;
  std::thread thread_;
};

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
