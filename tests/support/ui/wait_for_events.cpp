// SPDX-License-Identifier: Apache-2.0
#include "tests/support/ui/wait_for_events.h"

#include <QCoreApplication>
#include <QTest>

namespace korvel::testing {

// Checks the condition again and again, running Qt events in between, until it holds or the
// deadline passes; a condition that is already true succeeds even with a zero timeout.
bool WaitWhileEventsRun(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
  return true;
}

}  // namespace korvel::testing
