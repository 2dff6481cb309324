// SPDX-License-Identifier: Apache-2.0
#include "host/items/icalendar_file.h"

#include <libical/ical.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace korvel::host::items {
namespace {

// Occurrences walked at most to find the end of a series given by a count.
constexpr int kMaxCountedOccurrences = 100000;

using Component = std::unique_ptr<icalcomponent, void (*)(icalcomponent*)>;

// Gives nothing for a null or invalid time, so a missing property becomes an empty field. A time
// with a zone is converted by libical, any other by mktime.
std::optional<platform::base::SystemTime> ToTime(const icaltimetype& time) {
  if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time)) return std::nullopt;
  std::time_t seconds;
  if (icaltime_is_utc(time) || time.zone) {
    seconds = icaltime_as_timet_with_zone(time, time.zone ? time.zone : icaltimezone_get_utc_timezone());
  } else {
    // Floating times and dates: the wall clock of the person importing.
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: 5 March 2024 becomes 124, 2, 5.
    local.tm_year = time.year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.is_date ? 0 : time.hour;
    local.tm_min = time.is_date ? 0 : time.minute;
    local.tm_sec = time.is_date ? 0 : time.second;
    // Leaves it to mktime to find out whether daylight saving time applies on that day.
    local.tm_isdst = -1;
    seconds = std::mktime(&local);
  }
  return std::chrono::system_clock::from_time_t(seconds);
}

// libical looks for the kind among the children of root, not at root itself, so a file that is a
// bare VEVENT or VTODO needs the first test. The result still belongs to root.
icalcomponent* FirstOf(icalcomponent* root, icalcomponent_kind kind) {
  if (icalcomponent_isa(root) == kind) return root;
  return icalcomponent_get_first_component(root, kind);
}

// The moment the last occurrence ends, not the one it starts. The item must have an RRULE, which
// the caller has checked. UNTIL is taken before COUNT; an empty result reads in ItemFields as a
// series without end. With COUNT=3, daily from 1 March 09:00 to 10:00, the walk stops at 3 March
// 09:00 and the hour of length gives 10:00.
std::optional<platform::base::SystemTime> SeriesEnd(icalcomponent* item, const icaltimetype& start,
                                                    std::optional<platform::base::SystemTime> itemStart,
                                                    std::optional<platform::base::SystemTime> itemEnd) {
  icalproperty* rule = icalcomponent_get_first_property(item, ICAL_RRULE_PROPERTY);
  const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
  // Zero when the start or the end is unknown; the series then ends with the start of its last
  // occurrence.
  const auto length = itemStart && itemEnd ? *itemEnd - *itemStart : std::chrono::system_clock::duration{};
  if (!icaltime_is_null_time(recurrence.until)) {
    if (auto until = ToTime(recurrence.until)) return *until + length;
    return std::nullopt;
  }
  if (recurrence.count <= 0 || recurrence.count > kMaxCountedOccurrences) return std::nullopt;
  icalrecur_iterator* walk = icalrecur_iterator_new(recurrence, start);
  if (!walk) return std::nullopt;
  icaltimetype last = icaltime_null_time();
  for (int i = 0; i < recurrence.count; ++i) {
    const icaltimetype next = icalrecur_iterator_next(walk);
    // The rule can run out before the count is reached; last then keeps the final occurrence
    // found.
    if (icaltime_is_null_time(next)) break;
    last = next;
  }
  icalrecur_iterator_free(walk);
  if (icaltime_is_null_time(last)) return std::nullopt;
  // Takes over the zone of the start, so that ToTime converts the last occurrence by the same rule
  // as the first.
  last.zone = start.zone;
  if (auto lastStart = ToTime(last)) return *lastStart + length;
  return std::nullopt;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

icaltimetype UtcTime(platform::base::SystemTime time) {
  // The 0 says that this is a time and not a bare date, so the hours are written too.
  return icaltime_from_timet_with_zone(std::chrono::system_clock::to_time_t(time), 0, icaltimezone_get_utc_timezone());
}

}  // namespace

std::optional<ItemFields> ReadICalendar(std::string_view text, std::string& error) {
  // A file that libical finds fault with is a file we refuse, never a reason to stop.
  icalerror_set_errors_are_fatal(0);
  const std::string copy(text);  // libical reads a NUL-ended text
  // Owns the whole component tree. The item found below is a pointer into it, and Text copies the
  // strings, so nothing in the returned fields depends on the tree.
  Component root(icalparser_parse_string(copy.c_str()), icalcomponent_free);
  if (!root) {
    error = "The file is not an iCalendar file.";
    return std::nullopt;
  }
  const icalcomponent_kind kind = icalcomponent_isa(root.get());
  if (kind != ICAL_VCALENDAR_COMPONENT && kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) {
    error = "The file is not an iCalendar file.";
    return std::nullopt;
  }
  ItemFields fields;
  icalcomponent* item = FirstOf(root.get(), ICAL_VEVENT_COMPONENT);
  // A to-do is looked for just when there is no event, so a file with both becomes an appointment.
  const bool task = item == nullptr;
  if (task) item = FirstOf(root.get(), ICAL_VTODO_COMPONENT);
  if (!item) {
    error = "The calendar holds neither an event nor a to-do.";
    return std::nullopt;
  }
  fields.itemType = task ? 3 : 1;
  fields.subject = Text(icalcomponent_get_summary(item));
  fields.body = Text(icalcomponent_get_description(item));
  const icaltimetype start = icalcomponent_get_dtstart(item);
  fields.start = ToTime(start);
  if (task) {
    fields.end = ToTime(icalcomponent_get_due(item));
  } else {
    fields.end = ToTime(icalcomponent_get_dtend(item));
    // An all-day event without an end lasts its day.
    if (!fields.end && fields.start && start.is_date) fields.end = *fields.start + std::chrono::hours(24);
  }
  if (icalcomponent_get_first_property(item, ICAL_RRULE_PROPERTY)) {
    fields.recurring = true;
    // Comes after the end is settled, because SeriesEnd takes the length from it: an all-day event
    // with COUNT=5 from 1 March has its last start on 5 March and ends 24 hours later.
    fields.recurrenceEnd = SeriesEnd(item, start, fields.start, fields.end);
  }
  return fields;
}

std::string WriteICalendar(const ItemFields& fields, std::string_view uid) {
  Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT), icalcomponent_free);
  icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Korvel//KorvelHost//EN"));
  const bool task = fields.itemType == 3;
  icalcomponent* item = icalcomponent_new(task ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT);
  icalcomponent_add_property(item, icalproperty_new_uid(std::string(uid).c_str()));
  icalcomponent_add_property(item, icalproperty_new_dtstamp(UtcTime(platform::base::Now())));
  icalcomponent_add_property(item, icalproperty_new_summary(fields.subject.c_str()));
  if (fields.start) icalcomponent_add_property(item, icalproperty_new_dtstart(UtcTime(*fields.start)));
  if (fields.end) {
    // A to-do has no DTEND in iCalendar; its end is written as DUE.
    icalcomponent_add_property(item, task ? icalproperty_new_due(UtcTime(*fields.end))
                                          : icalproperty_new_dtend(UtcTime(*fields.end)));
  }
  if (!fields.body.empty()) icalcomponent_add_property(item, icalproperty_new_description(fields.body.c_str()));
  // From here the calendar owns the item and frees it along with itself, so the item must not be
  // freed separately.
  icalcomponent_add_component(calendar.get(), item);
  // The _r variant hands over a buffer that the caller must free, hence the copy into out before
  // the free.
  char* text = icalcomponent_as_ical_string_r(calendar.get());
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

}  // namespace korvel::host::items
