// SPDX-License-Identifier: Apache-2.0
#pragma once
// Failed logins slow down the next logins of the same account and from the same address,
// whichever connection they come on: password guessing over many parallel connections is held
// to a few guesses a second, and a stranger can never lock a user out (there is a longest
// wait, never a refusal). The wait comes before the password is checked, so that the time of
// an answer tells nothing about the password.
//
// Thread-safe; one object serves the whole process. Failures are forgotten after a while
// without new ones, and a success clears the account's count. The tables are bounded: when
// they are full, the entries that failed longest ago go first.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::server {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  using Milliseconds = std::chrono::milliseconds;

  struct Rules {
    int freeFailures = 3;            // failures answered without a wait
    Milliseconds firstWait{500};     // the wait after those; it doubles with each failure
    Milliseconds longestWait{8000};  // and never grows beyond this
    std::chrono::minutes memory{15};  // a count is forgotten after this long without a failure
    std::size_t maxEntries = 10000;  // per table (accounts, addresses)
  };

  LoginThrottle() : LoginThrottle(Rules()) {}
  explicit LoginThrottle(const Rules& rules) : rules_(rules) {}
  LoginThrottle(const LoginThrottle&) = delete;
  LoginThrottle& operator=(const LoginThrottle&) = delete;

  // How long a login of the account (the name as sent) from the address waits before it is
  // checked.
  Milliseconds WaitBefore(std::string_view account, std::string_view address, Clock::time_point now) const;
  // Counts a failed login. The text of a log line when the account or the address reached a
  // longer wait with it (one line per step, not per failure), else empty.
  std::string CountFailure(std::string_view account, std::string_view address, Clock::time_point now);
  // A login of the account succeeded: its count goes (the address keeps its own).
  void CountSuccess(std::string_view account);

  // Sleeps for the wait unless Stop() comes first (false then).
  bool Sleep(Milliseconds wait);
  // Wakes every Sleep, now and later (the server stops).
  void Stop();

  // The wait that a count of failures gives.
  Milliseconds WaitAfter(int failures) const;

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last{};
  };
  using Table = std::map<std::string, Entry, std::less<>>;

  int CurrentFailures(const Table& table, std::string_view key, Clock::time_point now) const;
  // Adds a failure; the new count.
  int Add(Table& table, std::string_view key, Clock::time_point now);

  const Rules rules_;
  mutable std::mutex mutex_;
  Table accounts_;
  Table addresses_;
  std::condition_variable stopSignal_;
  bool stopped_ = false;
};

}  // namespace korvel::server
