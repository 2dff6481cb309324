// SPDX-License-Identifier: Apache-2.0
#pragma once
// SyncRunner over the add-in's sync worker (addin/sync/sync_run.h).
//
// Thread rule: UI thread only.
#include "addin/sync/sync_run.h"
#include "addin/ui/sync_runner.h"

namespace korvel::addin::ui {

class WorkerSyncRunner final : public SyncRunner {
 public:
  explicit WorkerSyncRunner(SyncWorker& worker) : worker_(worker) {}
  bool StartSync(bool userStarted) override { return worker_.StartSync(userStarted); }
  void RequestAbort() override { worker_.RequestAbort(); }
  bool Busy() const override { return worker_.Busy(); }

 private:
  SyncWorker& worker_;
};

}  // namespace korvel::addin::ui
