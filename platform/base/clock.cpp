// SPDX-License-Identifier: Apache-2.0
#include "platform/base/clock.h"

#include <atomic>
#include <ctime>

namespace korvel::platform::base {
namespace {

// Milliseconds since the epoch of the fixed test instant; kNoFixedTime when the system clock runs.
constexpr long long kNoFixedTime = -(1LL << 62);
// Holds the one instant that Now() reads for the whole process, so a scope opened on one thread
// changes the time on all of them.
std::atomic<long long> g_fixedMs{kNoFixedTime};
std::atomic<unsigned> g_generation{0};

// The cast cuts off whatever is finer than a millisecond, so an instant 1.9996 s after the epoch
// becomes 1999.
long long ToMs(SystemTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

SystemTime Now() {
  // Loaded once, so that a scope ending between the test and the return cannot make the marker
  // itself come back as a time.
  const long long fixed = g_fixedMs.load(std::memory_order_relaxed);
  if (fixed == kNoFixedTime) return std::chrono::system_clock::now();
  return SystemTime(std::chrono::milliseconds(fixed));
}

unsigned ClockGeneration() { return g_generation.load(); }

FixedClockScope::FixedClockScope(SystemTime instant) {
  Set(instant);
  // Raised after the instant is stored, so that a thread which sees the new generation also reads
  // the fixed time.
  g_generation.fetch_add(1);
}

FixedClockScope::~FixedClockScope() {
  // Goes back to the system clock, not to the instant of an enclosing scope.
  g_fixedMs.store(kNoFixedTime);
  g_generation.fetch_add(1);
}

void FixedClockScope::Set(SystemTime instant) { g_fixedMs.store(ToMs(instant)); }

void FixedClockScope::Advance(std::chrono::milliseconds by) { g_fixedMs.fetch_add(by.count()); }

SystemTime MakeUtcTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // timegm takes the fields as UTC whatever the local zone, and carries fields out of range over:
  // 32 January becomes 1 February.
  const std::time_t seconds = ::timegm(&fields);
  return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(millisecond);
}

}  // namespace korvel::platform::base
