// SPDX-License-Identifier: Apache-2.0
// A server crowded with connections that send nothing, or one byte a second, still serves a
// normal client's session; the slow ones are answered once their line is complete.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "tests/robustness/robustness_support.h"

namespace korvel::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kWantedConnections = 1000;

// As many connections as the descriptor limit allows (both processes share its value).
int ConnectionCount() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 200;
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
  }
  const auto usable = static_cast<long long>(files.rlim_cur) - 200;
  return static_cast<int>(std::clamp<long long>(usable, 50, kWantedConnections));
}

TEST(CrowdedServer, IdleAndOneByteASecondConnectionsDoNotStopANormalSession) {
  const int count = ConnectionCount();
  if (count < kWantedConnections) std::printf("descriptor limit: %d connections instead of %d\n", count, kWantedConnections);
  ServerConfig config;
  const PreparedData data = PrepareServerData(config);
  // Here the crowd may stay without logging in: the caps on strangers are above it.
  config.SetIni("ServerLimits", "MaxClients", std::to_string(2 * kWantedConnections));
  config.SetIni("ServerLimits", "MaxClientsNotLoggedIn", std::to_string(kWantedConnections + 100));
  config.SetIni("ServerLimits", "MaxClientsNotLoggedInPerAddress", std::to_string(kWantedConnections + 100));
  config.SetIni("ServerLimits", "LoginGraceSeconds", "600");
  // The connects come back to back; with the default queue of 5 the kernel drops requests
  // and each dropped connect waits a second for its retry.
  config.SetIni("ServerSettingServer", "Listen Backlog", "200");
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(data.plainPort)) << config.Stderr();

  std::vector<std::unique_ptr<ProtocolClient>> idle;
  std::vector<std::unique_ptr<ProtocolClient>> slow;
  for (int i = 0; i < count; ++i) {
    std::string error;
    auto client = ProtocolClient::Connect(data.plainPort, {}, &error);
    ASSERT_TRUE(client) << "connection " << i << ": " << error;
    (i % 2 == 0 ? idle : slow).push_back(std::move(client));
  }

  // The slow ones spell "Version" and its line end, one byte a second each.
  const std::string line = "Version\r\n";
  std::atomic<bool> writeFailed{false};
  std::thread trickle([&] {
    for (char byte : line) {
      for (auto& client : slow) {
        if (!client->WriteBytes(std::string(1, byte))) writeFailed = true;
      }
      std::this_thread::sleep_for(1s);
    }
  });
  std::this_thread::sleep_for(1500ms);
  const std::string normal = NormalSession(data.plainPort, data);
  trickle.join();
  EXPECT_EQ(normal, "") << "the normal session failed among " << count << " connections";
  EXPECT_FALSE(writeFailed.load());

  int answered = 0;
  for (auto& client : slow) {
    if (client->Receive(5000ms).value_or("").rfind("Version ", 0) == 0) ++answered;
  }
  EXPECT_EQ(answered, static_cast<int>(slow.size()));
  // The idle ones are still served too.
  for (std::size_t i = 0; i < idle.size(); i += 50) {
    EXPECT_EQ(idle[i]->Command("Version").rfind("Version ", 0), 0u) << "idle connection " << i;
  }
  EXPECT_TRUE(server.Running());
  idle.clear();
  slow.clear();
  EXPECT_EQ(NormalSession(data.plainPort, data), "");
}

}  // namespace
}  // namespace korvel::testing
