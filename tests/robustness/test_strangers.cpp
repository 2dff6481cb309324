// SPDX-License-Identifier: Apache-2.0
// Strangers holding client slots without logging in: connections from other addresses that
// send nothing, or a Version now and then, or stall a TLS handshake. A real client still gets
// in and logs in; the strangers are capped per address and in all, and closed once the login
// grace time is over, each with a line in the server log.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/robustness/robustness_support.h"

namespace korvel::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kPerAddress = 4;
constexpr int kNotLoggedIn = 12;
constexpr int kGraceSeconds = 3;

struct Stranger {
  std::string address;
  std::unique_ptr<ProtocolClient> client;
};

// True when the server answers a Version on the connection.
bool Answers(ProtocolClient& client) { return client.Command("Version").rfind("Version ", 0) == 0; }

TEST(Strangers, ACapsAndAGraceTimeKeepRoomForClientsThatLogIn) {
  ServerConfig config;
  const PreparedData data = PrepareServerData(config);
  config.SetIni("ServerLimits", "MaxClients", "24");
  config.SetIni("ServerLimits", "MaxClientsNotLoggedIn", std::to_string(kNotLoggedIn));
  config.SetIni("ServerLimits", "MaxClientsNotLoggedInPerAddress", std::to_string(kPerAddress));
  config.SetIni("ServerLimits", "LoginGraceSeconds", std::to_string(kGraceSeconds));
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(data.plainPort)) << config.Stderr();

  // One address takes its share; the connections beyond it are closed at once.
  std::vector<Stranger> strangers;
  for (int i = 0; i < kPerAddress; ++i) {
    strangers.push_back({"127.0.0.2", ProtocolClient::ConnectFrom("127.0.0.2", data.plainPort)});
    ASSERT_TRUE(strangers.back().client);
    ASSERT_TRUE(Answers(*strangers.back().client));
  }
  auto beyondShare = ProtocolClient::ConnectFrom("127.0.0.2", data.plainPort);
  ASSERT_TRUE(beyondShare);
  EXPECT_TRUE(beyondShare->WaitClosed(5000ms)) << "a fifth stranger from one address was kept";

  // Three more addresses fill the cap on clients that have not logged in, and a fourth one
  // pushes out those that waited longest (the first address's).
  for (const char* address : {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
    for (int i = 0; i < kPerAddress; ++i) {
      strangers.push_back({address, ProtocolClient::ConnectFrom(address, data.plainPort)});
      ASSERT_TRUE(strangers.back().client) << address;
      ASSERT_TRUE(Answers(*strangers.back().client)) << address;
    }
  }
  for (int i = 0; i < kPerAddress; ++i) {
    EXPECT_TRUE(strangers[static_cast<std::size_t>(i)].client->WaitClosed(5000ms))
        << "the stranger that waited longest was not pushed out";
  }

  // A stalled TLS handshake is a stranger too.
  auto stalledTls = ProtocolClient::ConnectFrom("127.0.0.7", data.tlsPort);
  ASSERT_TRUE(stalledTls);

  // A real client from its own address gets in and logs in while the strangers hold their
  // slots, and keeps its connection after the grace time.
  auto real = ProtocolClient::Connect(data.plainPort);
  ASSERT_TRUE(real);
  ASSERT_TRUE(LoginWithRetry(*real, "admin", "secret"));

  // The strangers still talking are closed once the grace time is over, however often they
  // send a command.
  const auto graceEnd = std::chrono::steady_clock::now() + std::chrono::seconds(kGraceSeconds) + 5s;
  int stillOpen = 0;
  for (std::size_t i = kPerAddress; i < strangers.size(); ++i) {
    ProtocolClient& stranger = *strangers[i].client;
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < graceEnd) {
      if (!Answers(stranger)) closed = stranger.WaitClosed(2000ms);
      else std::this_thread::sleep_for(200ms);
    }
    if (!closed) ++stillOpen;
  }
  EXPECT_EQ(stillOpen, 0) << "strangers kept their slots past the login grace time";
  EXPECT_TRUE(stalledTls->WaitClosed(5000ms)) << "a stalled TLS handshake kept its slot past the grace time";
  EXPECT_TRUE(Answers(*real)) << "the logged-in client was closed";
  EXPECT_EQ(NormalSession(data.plainPort, data), "");

  const std::string log = config.ServerLog();
  EXPECT_NE(log.find("(MaxClientsNotLoggedInPerAddress)"), std::string::npos);
  EXPECT_NE(log.find("(MaxClientsNotLoggedIn)"), std::string::npos);
  EXPECT_NE(log.find("(LoginGraceSeconds)"), std::string::npos);
  EXPECT_TRUE(server.Running());
}

}  // namespace
}  // namespace korvel::testing
