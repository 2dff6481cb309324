// SPDX-License-Identifier: Apache-2.0
#pragma once
// Waits on the UI thread for a condition while Qt's events run (queued calls, timers, windows).
#include <chrono>
#include <functional>

namespace korvel::testing {

// True once condition() holds; false when timeout passed first. Call it on the UI thread.
bool WaitWhileEventsRun(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace korvel::testing
