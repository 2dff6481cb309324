// SPDX-License-Identifier: Apache-2.0
#pragma once
// A SyncRunner double: counts starts and aborts; busy as the test sets it; a start may be
// refused.
#include <vector>

#include "addin/ui/sync_runner.h"

namespace korvel::testing {

class FakeSyncRunner final : public addin::ui::SyncRunner {
 public:
  bool StartSync(bool userStarted) override {
    starts.push_back(userStarted);
    if (busy || refuse) return false;
    return true;
  }
  void RequestAbort() override { ++aborts; }
  bool Busy() const override { return busy; }

  std::vector<bool> starts;  // userStarted of each start asked for
  int aborts = 0;
  bool busy = false;
  bool refuse = false;
};

}  // namespace korvel::testing
