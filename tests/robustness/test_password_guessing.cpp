// SPDX-License-Identifier: Apache-2.0
// Password guessing over many parallel connections from two addresses against one account:
// the guesses are answered slowly whatever connection they come on, the server log shows the
// attack, and the right password is still accepted from another address afterwards.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/protocol/command_forms.h"
#include "tests/robustness/robustness_support.h"

namespace korvel::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kGuessersPerAddress = 8;
constexpr auto kGuessingTime = 3s;
constexpr int kLongestWaitSeconds = 2;

// Guesses passwords of the checker until the deadline, one guess per connection (a new
// connection starts without the failures of the last one); counts the answered guesses.
void Guess(std::uint16_t port, const std::string& address, std::chrono::steady_clock::time_point end,
           std::atomic<int>& answered) {
  for (int n = 0; std::chrono::steady_clock::now() < end;) {
    auto client = ProtocolClient::ConnectFrom(address, port);
    if (!client) {
      std::this_thread::sleep_for(50ms);
      continue;
    }
    const std::string reply =
        client->Command(common::protocol::FormatLoginCommand(kCheckUser, "guess-" + std::to_string(++n)));
    if (reply == "NO\x05") ++answered;
  }
}

TEST(PasswordGuessing, ParallelGuessesAreAnsweredSlowlyAndTheRightPasswordStillWorks) {
  ServerConfig config;
  const PreparedData data = PrepareServerData(config);
  config.SetIni("ServerLimits", "FailedLoginWaitSeconds", std::to_string(kLongestWaitSeconds));
  ServerProcess server(config);
  ASSERT_TRUE(server.WaitUntilListening(data.plainPort)) << config.Stderr();

  std::atomic<int> answered{0};
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + kGuessingTime;
  std::vector<std::thread> guessers;
  for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
    for (int i = 0; i < kGuessersPerAddress; ++i) {
      guessers.emplace_back(Guess, data.plainPort, address, end, std::ref(answered));
    }
  }
  for (auto& t : guessers) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Without the waits these connections made hundreds of guesses a second. With them, once
  // the first few failures are counted, each of the 16 guessers gets at most one answer per
  // longest wait (and a few more while the waits grow).
  const int bound = 3 + 2 * kGuessersPerAddress * (1 + static_cast<int>(seconds / kLongestWaitSeconds) + 4);
  EXPECT_GT(answered.load(), 0);
  EXPECT_LE(answered.load(), bound) << answered.load() << " guesses answered in " << seconds << " s";
  EXPECT_TRUE(config.WaitForLog("failed logins of the user \"checker\"", 1, 5000ms));
  EXPECT_TRUE(config.WaitForLog("failed logins from 127.0.0.2", 1, 5000ms));

  // The account is slowed down, never locked: the right password from elsewhere gets in.
  auto owner = ProtocolClient::ConnectFrom("127.0.0.4", data.plainPort);
  ASSERT_TRUE(owner);
  std::string reply;
  EXPECT_TRUE(LoginWithRetry(*owner, kCheckUser, kCheckPassword, &reply)) << reply;
  EXPECT_TRUE(server.Running());
}

}  // namespace
}  // namespace korvel::testing
