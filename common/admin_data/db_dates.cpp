// SPDX-License-Identifier: Apache-2.0
#include "common/admin_data/db_dates.h"

#include <chrono>
#include <cstdio>

#include "platform/base/clock.h"

namespace korvel::common {

// Cuts the clock's time down to its UTC day and prints that with a zero time, so calls on the same
// day give equal text.
std::string UtcDateColumnText() {
  const auto day = std::chrono::floor<std::chrono::days>(platform::base::Now());
  const std::chrono::year_month_day date{day};
  char buffer[32];
  // A four-digit year gives 19 characters, well within the buffer.
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u 00:00:00", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

}  // namespace korvel::common
