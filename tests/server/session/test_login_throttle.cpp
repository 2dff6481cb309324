// SPDX-License-Identifier: Apache-2.0
// Failed logins across connections: the waits they give, per account and per address, their
// bound, their end, and the log lines they make.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "server/session/login_throttle.h"

namespace korvel::server {
namespace {

using namespace std::chrono_literals;
using Clock = LoginThrottle::Clock;

TEST(LoginThrottle, WaitsGrowWithFailuresUpToTheLongestAndNeverRefuse) {
  const LoginThrottle throttle;
  const struct {
    int failures;
    std::chrono::milliseconds wait;
  } cases[] = {{0, 0ms}, {3, 0ms}, {4, 500ms}, {5, 1000ms}, {6, 2000ms}, {7, 4000ms}, {8, 8000ms}, {50, 8000ms}};
  for (const auto& c : cases) EXPECT_EQ(throttle.WaitAfter(c.failures), c.wait) << c.failures << " failures";
}

TEST(LoginThrottle, AnAccountSlowsDownFromEveryAddressAndAnAddressForEveryAccount) {
  LoginThrottle throttle;
  const auto now = Clock::now();
  // Guesses against one account, each from another address.
  for (int i = 0; i < 5; ++i) throttle.CountFailure("Ann", "10.0.0." + std::to_string(i), now);
  EXPECT_EQ(throttle.WaitBefore("ann", "10.9.9.9", now), 1000ms) << "the account's name is folded";
  EXPECT_EQ(throttle.WaitBefore("bob", "10.9.9.9", now), 0ms);
  // Guesses from one address, each against another account.
  for (int i = 0; i < 4; ++i) throttle.CountFailure("user" + std::to_string(i), "10.1.1.1", now);
  EXPECT_EQ(throttle.WaitBefore("bob", "10.1.1.1", now), 500ms);
  EXPECT_EQ(throttle.WaitBefore("ann", "10.1.1.1", now), 1000ms) << "the longer of the two waits";

  // A success clears the account, not the address; time clears both.
  throttle.CountSuccess("ANN");
  EXPECT_EQ(throttle.WaitBefore("ann", "10.9.9.9", now), 0ms);
  EXPECT_EQ(throttle.WaitBefore("ann", "10.1.1.1", now), 500ms);
  EXPECT_EQ(throttle.WaitBefore("bob", "10.1.1.1", now + 16min), 0ms);
  throttle.CountFailure("bob", "10.1.1.1", now + 16min);
  EXPECT_EQ(throttle.WaitBefore("bob", "10.1.1.1", now + 16min), 0ms) << "the count began again";
}

TEST(LoginThrottle, LogsEachLongerWaitOnceAndStaysWithinItsBound) {
  LoginThrottle::Rules rules;
  rules.maxEntries = 8;
  LoginThrottle throttle(rules);
  const auto now = Clock::now();
  int lines = 0;
  std::string last;
  for (int i = 0; i < 20; ++i) {
    const std::string text = throttle.CountFailure("ann", "10.0.0.1", now);
    if (!text.empty()) {
      ++lines;
      last = text;
    }
  }
  EXPECT_EQ(lines, 5) << "one line for each of the waits 0.5, 1, 2, 4 and 8 s";
  EXPECT_NE(last.find("\"ann\""), std::string::npos) << last;
  EXPECT_NE(last.find("10.0.0.1"), std::string::npos) << last;
  EXPECT_NE(last.find("8000 ms"), std::string::npos) << last;

  // Random names from many addresses fill no more than the bound, and the oldest go first.
  for (int i = 0; i < 100; ++i) {
    throttle.CountFailure("guess" + std::to_string(i), "10.2.0." + std::to_string(i), now + std::chrono::seconds(i));
  }
  EXPECT_EQ(throttle.WaitBefore("ann", "10.0.0.1", now + 100s), 0ms) << "the oldest entries were dropped";
  for (int i = 0; i < 4; ++i) throttle.CountFailure("guess99", "10.2.0.99", now + 100s);
  EXPECT_EQ(throttle.WaitBefore("guess99", "10.3.0.0", now + 100s), 1000ms) << "a recent entry stays";
}

TEST(LoginThrottle, StopEndsEverySleep) {
  LoginThrottle throttle;
  EXPECT_TRUE(throttle.Sleep(1ms));
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    throttle.Stop();
  });
  const auto start = Clock::now();
  EXPECT_FALSE(throttle.Sleep(60s));
  EXPECT_LT(Clock::now() - start, 30s);
  stopper.join();
  EXPECT_FALSE(throttle.Sleep(60s)) << "a sleep after the stop ends at once";
}

}  // namespace
}  // namespace korvel::server
