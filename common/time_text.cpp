// SPDX-License-Identifier: Apache-2.0
#include "common/time_text.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace korvel::common {
namespace {

using platform::base::Now;
using platform::base::SystemTime;

// Turns clock instants into date and time texts, in UTC or local time. The formatters split an
// instant into calendar fields through one shared step and then print them. Current stamps without
// an offset first pass through a mutex-guarded counter shared by all threads, which keeps them
// strictly increasing; offset stamps and plain dates bypass it.
struct BrokenDownTime {
  std::tm fields{};
  int millisecond = 0;
};

BrokenDownTime BreakDown(SystemTime t, bool local) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  long long seconds = ms / 1000;
  int millisecond = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so an instant before 1970 can leave a negative remainder: -1
  // ms gives 0 s and -1 ms, corrected here to -1 s and 999 ms.
  if (millisecond < 0) {
    millisecond += 1000;
    --seconds;
  }
  BrokenDownTime out;
  const std::time_t tt = static_cast<std::time_t>(seconds);
  if (local) {
    ::localtime_r(&tt, &out.fields);
  } else {
    ::gmtime_r(&tt, &out.fields);
  }
  out.millisecond = millisecond;
  return out;
}

// The last stamp handed out, in milliseconds since the epoch; the next is at least one later.
// A test clock that begins or ends starts the sequence over, so that a fixed instant earlier
// than the last stamp gives its own stamp.
std::mutex g_sequenceMutex;
long long g_lastIssuedMs = 0;
// The clock generation that the last stamp belongs to; read and written under the mutex.
unsigned g_sequenceClock = 0;

long long IssueStrictlyIncreasing(long long nowMs) {
  std::lock_guard lock(g_sequenceMutex);
  if (const unsigned clock = platform::base::ClockGeneration(); clock != g_sequenceClock) {
    g_sequenceClock = clock;
    // Zero lets the next positive reading through unchanged, even one earlier than the stamps
    // before it.
    g_lastIssuedMs = 0;
  }
  // With 1000 as the last stamp, a reading of 1005 gives 1005, while 1000 or 990 gives 1001. A
  // burst of calls can therefore run ahead of the clock until it catches up.
  g_lastIssuedMs = nowMs > g_lastIssuedMs ? nowMs : g_lastIssuedMs + 1;
  return g_lastIssuedMs;
}

}  // namespace

std::string FormatTimeStamp(SystemTime t) {
  const BrokenDownTime b = BreakDown(t, false);
  char text[64];
  // Zero padding makes text order match time order for four-digit years.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", b.fields.tm_year + 1900,
                b.fields.tm_mon + 1, b.fields.tm_mday, b.fields.tm_hour, b.fields.tm_min,
                b.fields.tm_sec, b.millisecond);
  return text;
}

std::string MakeTimeStamp(std::int64_t offsetMs) {
  using namespace std::chrono;
  const SystemTime now = Now();
  // An offset stamp neither consults nor advances the counter, so it may equal or precede one
  // already handed out.
  if (offsetMs != 0) return FormatTimeStamp(now + milliseconds(offsetMs));
  const long long nowMs = duration_cast<milliseconds>(now.time_since_epoch()).count();
  return FormatTimeStamp(SystemTime(milliseconds(IssueStrictlyIncreasing(nowMs))));
}

std::string GetLocalDateText(bool withTime) {
  const BrokenDownTime b = BreakDown(Now(), true);
  char text[64];
  if (withTime) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d", b.fields.tm_year + 1900,
                  b.fields.tm_mon + 1, b.fields.tm_mday, b.fields.tm_hour, b.fields.tm_min,
                  b.fields.tm_sec);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", b.fields.tm_year + 1900, b.fields.tm_mon + 1,
                  b.fields.tm_mday);
  }
  return text;
}

std::string GetUtcDateText() {
  const BrokenDownTime b = BreakDown(Now(), false);
  char text[64];
  // Unpadded fields do not sort as text: "2024-3-5" comes after "2024-12-1".
  std::snprintf(text, sizeof text, "%d-%d-%d", b.fields.tm_year + 1900, b.fields.tm_mon + 1,
                b.fields.tm_mday);
  return text;
}

std::string GetUtcDateTimeText() {
  const BrokenDownTime b = BreakDown(Now(), false);
  char text[64];
  std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", b.fields.tm_year + 1900, b.fields.tm_mon + 1,
                b.fields.tm_mday, b.fields.tm_hour, b.fields.tm_min, b.fields.tm_sec);
  return text;
}

}  // namespace korvel::common
