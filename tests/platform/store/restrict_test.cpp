#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

using base::MakeUtcTime;

class RestrictTest : public StoreTest {
 protected:
  Item Appointment(const std::string& subject, base::SystemTime start, base::SystemTime end) {
    Item item = calendar().Items().Add(kAppointmentItem);
    item.SetSubject(subject);
    item.PutFields(DaslName(kTagStartDate), start);
    item.PutFields(DaslName(kTagEndDate), end);
    return item;
  }
  Folder calendar() const { return store->GetDefaultFolder(kFolderCalendar); }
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
  endless.PutFields(DaslName(kTagIsRecurring), true);
  endless.Save();
  Item running = Appointment("old series, ends later", MakeUtcTime(2024, 3, 4, 9, 0, 0), MakeUtcTime(2024, 3, 4, 9, 30, 0));
  running.PutFields(DaslName(kTagIsRecurring), true);
  running.PutFields(DaslName(kTagRecurrenceEnd), MakeUtcTime(2027, 6, 30, 9, 30, 0));
  running.Save();
  Item ended = Appointment("series that ended", MakeUtcTime(2024, 3, 4, 9, 0, 0), MakeUtcTime(2024, 3, 4, 9, 30, 0));
  ended.PutFields(DaslName(kTagIsRecurring), true);
  ended.PutFields(DaslName(kTagRecurrenceEnd), MakeUtcTime(2025, 6, 30, 9, 30, 0));
  ended.Save();
  // A calendar entry without an end is not in any End window.
  Item noEnd = calendar().Items().Add(kAppointmentItem);
  noEnd.SetSubject("no end");
  noEnd.Save();

  // The add-in's calendar window: "End > " and a bare UTC date.
  EXPECT_EQ(Matching("SELECT * from Folder where End > 2026-12-05"),
            (std::vector<std::string>{"recent single", "old series, no end", "old series, ends later"}));
  EXPECT_EQ(calendar().Items().Restrict("SELECT * from Folder where End > 2026-12-05").Count(), 3u);
  EXPECT_EQ(calendar().Items().Count(), 6u);
}

TEST_F(RestrictTest, FilterFormsAndComparisons) {
  Appointment("a", MakeUtcTime(2026, 1, 1, 8, 0, 0), MakeUtcTime(2026, 1, 1, 12, 0, 0)).Save();
  Appointment("b", MakeUtcTime(2026, 1, 2, 8, 0, 0), MakeUtcTime(2026, 1, 2, 12, 0, 0)).Save();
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

TEST_F(RestrictTest, MalformedFiltersAreInvalidArguments) {
  for (const char* filter : {"", "End", "End >", "End > yesterday", "Subject > 2026-01-01", "End > 2026-13-01",
                             "End > 2026-02-30", "End > '2026-01-01", "End > 2026-01-01 25:00",
                             "SELECT * FROM Folder End > 2026-01-01", "End > 2026-01-01 OR 1=1",
                             "End > 2026-01-01; DROP TABLE items"}) {
    SCOPED_TRACE(filter);
    EXPECT_STORE_ERROR(calendar().Items().Restrict(filter), kErrInvalidArgument);
  }
}

}  // namespace
}  // namespace korvel::platform::store
