// SPDX-License-Identifier: Apache-2.0
#pragma once
// The value written into the date columns (Created, Modified) of users and folders: today's
// UTC date in the column form both engines store and read back alike.
#include <string>

namespace korvel::common {

// "YYYY-MM-DD 00:00:00" of the current UTC date (the clock of platform/base/clock.h).
std::string UtcDateColumnText();

}  // namespace korvel::common
