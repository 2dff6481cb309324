// SPDX-License-Identifier: Apache-2.0
#pragma once
// iCalendar files (.ics) through libical: the first event of a file becomes an appointment (its
// first to-do a task when it holds no event), and an item is written back as a calendar of one
// event or to-do.
#include <optional>
#include <string>
#include <string_view>

#include "host/items/item_fields.h"

namespace korvel::host::items {

// Subject (SUMMARY), start (DTSTART) and end (DTEND, else the start plus DURATION; for a
// to-do DUE), body (DESCRIPTION), and for a series (RRULE) its end (UNTIL, or the last of
// COUNT occurrences). Times with a zone are taken in that zone, floating times and dates in
// the local zone. Nothing, with the reason, for a file that is not a calendar or holds neither
// an event nor a to-do.
std::optional<ItemFields> ReadICalendar(std::string_view text, std::string& error);

// A calendar holding the item as one event (a to-do for a task) with the given UID; times in
// UTC; CR LF line ends.
std::string WriteICalendar(const ItemFields& fields, std::string_view uid);

}  // namespace korvel::host::items
