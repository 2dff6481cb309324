// SPDX-License-Identifier: Apache-2.0
#include "server/session/login_throttle.h"

#include <algorithm>

#include "platform/base/name_compare.h"

namespace korvel::server {

namespace {

// Counts failed logins per folded account name and per address, and turns the counts into waits.
// WaitBefore reads both tables, CountFailure adds to both, and CountSuccess clears the account
// alone. Sleep carries out a wait and Stop ends it early. One mutex guards the tables and the stop
// flag; CurrentFailures and Add expect it to be held already.
std::string AccountKey(std::string_view account) { return platform::base::FoldName(account); }

}  // namespace

// With the default rules, failures 1 to 3 give 0 ms, the 4th 500, the 5th 1000, and the 8th and
// later 8000. The loop ends at the longest wait, so a huge count cannot overflow the doubling.
LoginThrottle::Milliseconds LoginThrottle::WaitAfter(int failures) const {
  const int beyond = failures - rules_.freeFailures;
  if (beyond <= 0) return Milliseconds(0);
  Milliseconds wait = rules_.firstWait;
  for (int i = 1; i < beyond && wait < rules_.longestWait; ++i) wait *= 2;
  return std::min(wait, rules_.longestWait);
}

// An expired entry counts as 0 but stays in the table, as this method is const; Add resets or
// removes it.
int LoginThrottle::CurrentFailures(const Table& table, std::string_view key, Clock::time_point now) const {
  const auto found = table.find(key);
  if (found == table.end() || now - found->second.last > rules_.memory) return 0;
  return found->second.failures;
}

int LoginThrottle::Add(Table& table, std::string_view key, Clock::time_point now) {
  auto found = table.find(key);
  if (found == table.end()) {
    if (table.size() >= rules_.maxEntries) {
      // Full: forget what is old, else the entry that failed longest ago.
      std::erase_if(table, [&](const auto& entry) { return now - entry.second.last > rules_.memory; });
      if (table.size() >= rules_.maxEntries) {
        table.erase(std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
          return a.second.last < b.second.last;
        }));
      }
    }
    found = table.emplace(std::string(key), Entry{}).first;
  }
  Entry& entry = found->second;
  // An old count starts again, so this failure becomes number 1.
  if (now - entry.last > rules_.memory) entry.failures = 0;
  ++entry.failures;
  entry.last = now;
  return entry.failures;
}

LoginThrottle::Milliseconds LoginThrottle::WaitBefore(std::string_view account, std::string_view address,
                                                      Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  // The worse of the two counts decides; the waits are not added up.
  const int failures =
      std::max(CurrentFailures(accounts_, AccountKey(account), now), CurrentFailures(addresses_, address, now));
  return WaitAfter(failures);
}

std::string LoginThrottle::CountFailure(std::string_view account, std::string_view address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const std::string key = AccountKey(account);
  const int accountFailures = Add(accounts_, key, now);
  const int addressFailures = Add(addresses_, address, now);
  std::string text;
  // True only when this failure lengthened the wait: by default the 4th to the 8th, but not the
  // 9th, which stays at 8000 ms.
  const auto stepped = [&](int failures) { return WaitAfter(failures) > WaitAfter(failures - 1); };
  const auto minutes = std::to_string(rules_.memory.count());
  if (stepped(accountFailures)) {
    text = std::to_string(accountFailures) + " failed logins of the user \"" + std::string(account) +
           "\" within " + minutes + " minutes: its logins now wait " + std::to_string(WaitAfter(accountFailures).count()) +
           " ms";
  }
  if (stepped(addressFailures)) {
    if (!text.empty()) text += "; ";
    text += std::to_string(addressFailures) + " failed logins from " + std::string(address) + " within " + minutes +
            " minutes: its logins now wait " + std::to_string(WaitAfter(addressFailures).count()) + " ms";
  }
  return text;
}

void LoginThrottle::CountSuccess(std::string_view account) {
  std::lock_guard lock(mutex_);
  const auto found = accounts_.find(AccountKey(account));
  if (found != accounts_.end()) accounts_.erase(found);
}

bool LoginThrottle::Sleep(Milliseconds wait) {
  std::unique_lock lock(mutex_);
  // wait_for releases the mutex while it sleeps, so other logins can still be counted, and returns
  // stopped_, hence the negation.
  return !stopSignal_.wait_for(lock, wait, [&] { return stopped_; });
}

void LoginThrottle::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a thread about to sleep cannot miss the signal.
    stopped_ = true;
  }
  stopSignal_.notify_all();
}

}  // namespace korvel::server
