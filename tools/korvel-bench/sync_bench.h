// SPDX-License-Identifier: Apache-2.0
#pragma once
// Scenario S: the add-in's synchronisation as korvel-store runs it. A folder of N items on the
// server (uploaded by its owner) is synchronised by another user into an empty personal store;
// then a run with nothing changed; then a run with some items changed on each side. Each run
// is one korvel-store process, timed from its start to its end, with its peak memory.
#include <cstddef>
#include <string>

#include "tools/korvel-bench/bench_report.h"
#include "tools/korvel-bench/bench_server.h"

namespace korvel::bench {

struct SyncBenchOptions {
  int items = 10000;
  std::size_t itemBytes = 4096;
  int changedEachSide = 100;
  std::string storeProgram;  // korvel-store
};

// Runs the scenario against a server of its own with the given setup; the rows go to report.
void RunSyncBench(const ServerSetup& setup, const SyncBenchOptions& options, Report& report);

}  // namespace korvel::bench
