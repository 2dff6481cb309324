// SPDX-License-Identifier: Apache-2.0
#pragma once
// OLE dates: days since 30 December 1899 as a double, the fraction being the time of day.
// The add-in keeps server time stamps in this form (its mirror records store them as f64).
#include "platform/base/clock.h"

namespace korvel::addin {

using OleDate = double;

// The OLE date of a UTC instant, to the millisecond. Before the epoch the whole days are
// negative and the time of day still counts forward, as OLE dates do.
OleDate ToOleDate(platform::base::SystemTime t);

// The OLE date of a valid UTC calendar date and time of day, computed from the fields alone,
// so that every year from 1 to 9999 is exact (the clock itself spans only about 1677 to 2262).
OleDate OleDateFromFields(int year, int month, int day, int hour, int minute, int second, int millisecond);

// The UTC instant of an OLE date, rounded to the nearest millisecond. A value that is not
// finite gives the OLE epoch; dates beyond the clock's span give its first or last millisecond.
platform::base::SystemTime FromOleDate(OleDate date);

}  // namespace korvel::addin
