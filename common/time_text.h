// SPDX-License-Identifier: Apache-2.0
#pragma once
// Time-stamp and date texts written into the database and carried by the protocol.
#include <cstdint>
#include <string>

#include "platform/base/clock.h"

namespace korvel::common {

// "%04d%02d%02d%02d%02d%02d%03d" of a UTC instant (17 digits).
std::string FormatTimeStamp(platform::base::SystemTime t);

// The current UTC time stamp. With offset 0 the stamps this process hands out are strictly
// increasing (one millisecond past the last when the clock stands still or steps back); a
// non-zero offset gives the current time plus the offset, as asked, without that rule.
std::string MakeTimeStamp(std::int64_t offsetMs = 0);

// Local date "%04d-%02d-%02d", or with the flag "%04d-%02d-%02d-%02d-%02d-%02d".
std::string GetLocalDateText(bool withTime = false);
// UTC date "%d-%d-%d" (no leading zeros).
std::string GetUtcDateText();
// UTC date and time "%d-%d-%d %d:%d:%d" (no leading zeros).
std::string GetUtcDateTimeText();

}  // namespace korvel::common
