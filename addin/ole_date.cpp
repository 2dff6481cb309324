// SPDX-License-Identifier: Apache-2.0
#include "addin/ole_date.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace korvel::addin {
namespace {

constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;
// 1899-12-30 00:00 UTC in milliseconds since the Unix epoch (25569 days before it).
constexpr std::int64_t kEpochOffsetMs = -25569LL * kMsPerDay;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = FloorDiv(year, 400);
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Whole days and the time of day as an OLE date: before the epoch the whole days are
// negative and the time of day still counts forward.
OleDate FromDaysAndMs(std::int64_t oleMs) {
  const std::int64_t days = FloorDiv(oleMs, kMsPerDay);
  const double fraction = static_cast<double>(oleMs - days * kMsPerDay) / static_cast<double>(kMsPerDay);
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

}  // namespace

OleDate OleDateFromFields(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  const std::int64_t unixDays = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t msOfDay = ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  return FromDaysAndMs(unixDays * kMsPerDay + msOfDay - kEpochOffsetMs);
}

OleDate ToOleDate(platform::base::SystemTime t) {
  return FromDaysAndMs(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() -
                       kEpochOffsetMs);
}

platform::base::SystemTime FromOleDate(OleDate date) {
  // A date read from a damaged record may be anything: a value that is not finite counts as
  // the OLE epoch, and dates beyond the clock's span end at its first or last millisecond.
  constexpr std::int64_t kMaxUnixMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(platform::base::SystemTime::duration::max()).count();
  if (!std::isfinite(date)) date = 0;
  // The time of day counts forward from the whole day even for negative dates:
  // -1.25 is 29 December 1899, 06:00.
  const double days = std::trunc(date);
  const double fraction = std::fabs(date - days);
  const double ms = days * static_cast<double>(kMsPerDay) + std::round(fraction * static_cast<double>(kMsPerDay)) +
                    static_cast<double>(kEpochOffsetMs);
  const double bounded = std::clamp(ms, -static_cast<double>(kMaxUnixMs), static_cast<double>(kMaxUnixMs));
  return platform::base::SystemTime(std::chrono::milliseconds(std::llround(bounded)));
}

}  // namespace korvel::addin
