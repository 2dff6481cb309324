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

}  // namespace

OleDate ToOleDate(common::SystemTime t) {
  const std::int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() - kEpochOffsetMs;
  const std::int64_t days = FloorDiv(ms, kMsPerDay);
  const double fraction = static_cast<double>(ms - days * kMsPerDay) / static_cast<double>(kMsPerDay);
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

common::SystemTime FromOleDate(OleDate date) {
  // A date read from a damaged record may be anything: a value that is not finite counts as
  // the OLE epoch, and dates beyond the clock's span end at its first or last millisecond.
  constexpr std::int64_t kMaxUnixMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(common::SystemTime::duration::max()).count();
  if (!std::isfinite(date)) date = 0;
  // The time of day counts forward from the whole day even for negative dates:
  // -1.25 is 29 December 1899, 06:00.
  const double days = std::trunc(date);
  const double fraction = std::fabs(date - days);
  const double ms = days * static_cast<double>(kMsPerDay) + std::round(fraction * static_cast<double>(kMsPerDay)) +
                    static_cast<double>(kEpochOffsetMs);
  const double bounded = std::clamp(ms, -static_cast<double>(kMaxUnixMs), static_cast<double>(kMaxUnixMs));
  return common::SystemTime(std::chrono::milliseconds(std::llround(bounded)));
}

}  // namespace korvel::addin
