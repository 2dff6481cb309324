// SPDX-License-Identifier: Apache-2.0
#pragma once
// The wall clock that every time stamp and date text reads. Tests replace it with a fixed
// instant (FixedClockScope) so that stamps and dates are predictable.
#include <chrono>

namespace korvel::platform::base {

using SystemTime = std::chrono::system_clock::time_point;

// Current time: the fixed test instant when one is set, else the system clock.
SystemTime Now();

// Changes whenever a FixedClockScope begins or ends, so that state built from earlier readings
// (the sequence of time stamps) can tell that the clock was replaced and start over.
unsigned ClockGeneration();

// While alive, Now() returns the given instant (settable). Not for concurrent nesting.
class FixedClockScope {
 public:
  explicit FixedClockScope(SystemTime instant);
  ~FixedClockScope();
  FixedClockScope(const FixedClockScope&) = delete;
  FixedClockScope& operator=(const FixedClockScope&) = delete;
  void Set(SystemTime instant);
  void Advance(std::chrono::milliseconds by);
};

// Builds an instant from UTC fields, for tests and parsers.
SystemTime MakeUtcTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);

}  // namespace korvel::platform::base
