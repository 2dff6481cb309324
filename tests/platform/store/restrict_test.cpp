// SPDX-License-Identifier: Apache-2.0
#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

using base::MakeUtcTime;

class RestrictTest : public StoreTest {
 protected:
  // Returns the item unsaved, so that a test can add recurrence properties before it calls Save().
  Item Appointment(const std::string& subject, base::SystemTime start, base::SystemTime end) {
    Item item = calendar().Items().Add(kAppointmentItem);
    item.SetSubject(subject);
    item.PutFields(DaslName(kTagStartDate), start);
    item.PutFields(DaslName(kTagEndDate), end);
    return item;
  }
  Folder calendar() const { return store->GetDefaultFolder(kFolderCalendar); }
  // Walks the restricted collection without sorting it, so subjects come in the order the items
  // were saved. The expected lists in this fixture's tests rely on that.
  std::vector<std::string> Matching(const std::string& filter) {
    std::vector<std::string> subjects;
    ItemCollection items = calendar().Items().Restrict(filter);
    for (auto item = items.GetFirst(); item; item = items.GetNext()) subjects.push_back(item->Subject());
    return subjects;
  }
};

TEST_F(RestrictTest, OldSingleAppointmentsDropOutAndRecurringSeriesCountBySeriesEnd) {
  Appointment("old single", MakeUtcTime(2025, 1, 10, 9, 0, 0), MakeUtcTime(2025, 1, 10, 10, 0, 0)).Save();
  Appointment("recent single", MakeUtcTime(2026, 12, 10, 9, 0, 0), MakeUtcTime(2026, 12, 10, 10, 0, 0)).Save();

  Item endless = Appointment("old series, no end", MakeUtcTime(2024, 3, 4, 9, 0, 0), MakeUtcTime(2024, 3, 4, 9, 30, 0));
  // Recurring but without a recurrence end, so the series counts as never ending and passes an
  // "End >" condition despite its first meeting in 2024.
  endless.PutFields(DaslName(kTagIsRecurring), true);
  endless.Save();
  Item running = Appointment("old series, ends later", MakeUtcTime(2024, 3, 4, 9, 0, 0), MakeUtcTime(2024, 3, 4, 9, 30, 0));
  running.PutFields(DaslName(kTagIsRecurring), true);
  // For a series this date takes the place of the appointment's own End. By its own End of 4 March
  // 2024 it would drop out of the window; by the series end in June 2027 it stays.
  running.PutFields(DaslName(kTagRecurrenceEnd), MakeUtcTime(2027, 6, 30, 9, 30, 0));
  running.Save();
  Item ended = Appointment("series that ended", MakeUtcTime(2024, 3, 4, 9, 0, 0), MakeUtcTime(2024, 3, 4, 9, 30, 0));
  ended.PutFields(DaslName(kTagIsRecurring), true);
  // The series end, June 2025, lies before the window, so being recurring isn't enough to keep an
  // item.
  ended.PutFields(DaslName(kTagRecurrenceEnd), MakeUtcTime(2025, 6, 30, 9, 30, 0));
  ended.Save();
  // A calendar entry with neither start nor end is in every window, so that the folder
  // synchronisation never takes it for deleted.
  Item undated = calendar().Items().Add(kAppointmentItem);
  undated.SetSubject("undated");
  undated.Save();

  // The add-in's calendar window: "End > " and a bare UTC date.
  EXPECT_EQ(Matching("SELECT * from Folder where End > 2026-12-05"),
            (std::vector<std::string>{"recent single", "old series, no end", "old series, ends later", "undated"}));
  // Count() must agree with the walk above, and the unrestricted count of six shows that the
  // filter hides items without removing them.
  EXPECT_EQ(calendar().Items().Restrict("SELECT * from Folder where End > 2026-12-05").Count(), 4u);
  EXPECT_EQ(calendar().Items().Count(), 6u);
}

TEST_F(RestrictTest, FilterFormsAndComparisons) {
  Appointment("a", MakeUtcTime(2026, 1, 1, 8, 0, 0), MakeUtcTime(2026, 1, 1, 12, 0, 0)).Save();
  Appointment("b", MakeUtcTime(2026, 1, 2, 8, 0, 0), MakeUtcTime(2026, 1, 2, 12, 0, 0)).Save();
  // A bare date means midnight UTC, so "a", ending at 12:00 on 1 January, is after 2026-01-01. At
  // exactly 12:00 the strict > leaves "a" out and >= lets it in. Brackets, either kind of quote, a
  // T before the time and the SELECT prefix are optional, seconds may be left off, and case
  // doesn't matter.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"[End] > '2026-01-01'", {"a", "b"}},
      {"End > \"2026-01-01 12:00\"", {"b"}},
      {"End >= 2026-01-01 12:00:00", {"a", "b"}},
      {"End < 2026-01-02", {"a"}},
      {"End <= 2026-01-02 12:00", {"a", "b"}},
      {"End = 2026-01-01 12:00", {"a"}},
      {"End <> 2026-01-01 12:00", {"b"}},
      {"Start > 2026-01-01T09:00", {"b"}},
      {"select * FROM folder WHERE start < 2026-01-02", {"a"}},
  };
  for (const auto& [filter, expected] : cases) EXPECT_EQ(Matching(filter), expected) << filter;
}

// Each appointment by what it has: a start only, an end only, both, or neither.
struct PartialDates {
  const char* subject;
  // Empty means that the property is never put on the item, not that it is set to some null date.
  std::optional<base::SystemTime> start, end;
};

TEST_F(RestrictTest, AMissingEndCountsAsTheStartAndAnItemWithNeitherIsInEveryWindow) {
  const PartialDates items[] = {
      {"old, start only", MakeUtcTime(2025, 1, 10, 9, 0, 0), std::nullopt},
      {"recent, start only", MakeUtcTime(2026, 12, 10, 9, 0, 0), std::nullopt},
      {"old, end only", std::nullopt, MakeUtcTime(2025, 1, 10, 10, 0, 0)},
      {"recent, end only", std::nullopt, MakeUtcTime(2026, 12, 10, 10, 0, 0)},
      {"neither", std::nullopt, std::nullopt},
  };
  for (const auto& i : items) {
    Item item = calendar().Items().Add(kAppointmentItem);
    item.SetSubject(i.subject);
    if (i.start) item.PutFields(DaslName(kTagStartDate), *i.start);
    if (i.end) item.PutFields(DaslName(kTagEndDate), *i.end);
    item.Save();
  }
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"End > 2026-12-05", {"recent, start only", "recent, end only", "neither"}},
      {"Start < 2026-01-01", {"old, start only", "old, end only", "neither"}},
      {"End > 2026-12-05 AND Start < 2026-12-31", {"recent, start only", "recent, end only", "neither"}},
      {"End > 2027-01-01 AND Start < 2027-02-01", {"neither"}},
      {"End = 2026-12-10 09:00", {"recent, start only", "neither"}},
  };
  for (const auto& [filter, expected] : cases) EXPECT_EQ(Matching(filter), expected) << filter;
}

TEST_F(RestrictTest, TwoSidedWindowsKeepWhatOverlapsThem) {
  Appointment("december", MakeUtcTime(2026, 12, 1, 8, 0, 0), MakeUtcTime(2026, 12, 1, 9, 0, 0)).Save();
  Appointment("across the year", MakeUtcTime(2026, 12, 31, 22, 0, 0), MakeUtcTime(2027, 1, 1, 2, 0, 0)).Save();
  Appointment("january", MakeUtcTime(2027, 1, 15, 8, 0, 0), MakeUtcTime(2027, 1, 15, 9, 0, 0)).Save();
  Item series = Appointment("weekly from november", MakeUtcTime(2026, 11, 2, 8, 0, 0), MakeUtcTime(2026, 11, 2, 9, 0, 0));
  series.PutFields(DaslName(kTagIsRecurring), true);
  series.Save();
  // An item overlaps a window if it ends after the window opens and starts before it closes.
  // "across the year" ends at 02:00 on 1 January, so it is in the first window. The weekly series
  // has no end, so it passes any "End >" but fails "End < 2027-01-10". In the last case, where End
  // must be later than Start by a month or more, it is the sole match.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"SELECT * FROM Folder WHERE End > 2027-01-01 AND Start < 2027-02-01",
       {"across the year", "january", "weekly from november"}},
      {"[End] >= '2026-12-01 09:00' and [Start] < '2026-12-02'", {"december", "weekly from november"}},
      {"End > 2026-12-01 AND Start < 2027-02-01 AND End < 2027-01-10", {"december", "across the year"}},
      {"End > 2027-02-01 AND Start < 2027-01-01", {"weekly from november"}},
  };
  for (const auto& [filter, expected] : cases) EXPECT_EQ(Matching(filter), expected) << filter;
  // Restricting a restricted collection adds its conditions.
  ItemCollection december = calendar().Items().Restrict("End > 2026-12-01").Restrict("Start < 2026-12-31");
  // "december" and the weekly series remain. "across the year" starts at 22:00 on 31 December,
  // after the midnight that the second filter names, and "january" starts later still.
  EXPECT_EQ(december.Count(), 2u);
}

TEST_F(RestrictTest, MalformedFiltersAreInvalidArguments) {
  // The filter has to parse to its very end: trailing text, a dangling or doubled AND, and an AND
  // run into the next word are refused. Dates must exist in the calendar, which rules out 30
  // February as well as month 13.
  for (const char* filter : {"", "End", "End >", "End > yesterday", "Subject > 2026-01-01", "End > 2026-13-01",
                             "End > 2026-02-30", "End > '2026-01-01", "End > 2026-01-01 25:00",
                             "SELECT * FROM Folder End > 2026-01-01", "End > 2026-01-01 OR 1=1",
                             "End > 2026-01-01; DROP TABLE items", "End > 2026-01-01 AND",
                             "AND End > 2026-01-01", "End > 2026-01-01 AND AND Start < 2026-02-01",
                             "End > 2026-01-01 ANDStart < 2026-02-01"}) {
    SCOPED_TRACE(filter);
    // The error is raised by Restrict() itself, before any item is read.
    EXPECT_STORE_ERROR(calendar().Items().Restrict(filter), kErrInvalidArgument);
  }
  // One condition plus eight more makes nine, which is one too many. Cutting the string at its
  // last " AND" leaves eight, the largest number accepted.
  std::string nine = "End > 2026-01-01";
  for (int i = 0; i < 8; ++i) nine += " AND Start < 2027-01-01";
  EXPECT_STORE_ERROR(calendar().Items().Restrict(nine), kErrInvalidArgument);
  EXPECT_NO_THROW(calendar().Items().Restrict(nine.substr(0, nine.rfind(" AND"))));
}

}  // namespace
}  // namespace korvel::platform::store
