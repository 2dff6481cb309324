// SPDX-License-Identifier: Apache-2.0
#include "platform/store/sqlite_db.h"
#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

using base::MakeUtcTime;
using std::chrono::milliseconds;

// Keeps the order of the page it is given, so a comparison with an expected list checks the
// sorting as well as the membership.
std::vector<std::string> SubjectsOf(const std::vector<Item>& items) {
  std::vector<std::string> subjects;
  for (const Item& item : items) subjects.push_back(item.Subject());
  return subjects;
}

// Reads through the cursor instead of by page, which lets a test compare the two ways of reading
// one order. GetFirst() starts the walk, GetNext() continues it, and the first empty result ends
// it.
std::vector<std::string> Walked(ItemCollection items) {
  std::vector<std::string> subjects;
  for (auto item = items.GetFirst(); item; item = items.GetNext()) subjects.push_back(item->Subject());
  return subjects;
}

class ListingTest : public StoreTest {
 protected:
  // Saved one second apart in this order: b, A, c, a (the last one edited again later).
  void SetUp() override {
    StoreTest::SetUp();
    // The clock is moved by hand before each save, so the modification times are known: A at
    // 08:00:02, c at 08:00:03, a at 08:00:04, and b, after its edit, at 08:00:05.
    clock.emplace(MakeUtcTime(2026, 12, 1, 8, 0, 0));
    for (const char* subject : {"b", "A", "c", "a"}) {
      clock->Advance(milliseconds(1000));
      Item item = SavedItem(Inbox(), subject);
      // The first item is kept so that it can be saved again after the loop. That second save
      // makes it the newest by modification time but leaves it first in the saved order.
      if (std::string(subject) == "b") edited.emplace(item);
    }
    clock->Advance(milliseconds(1000));
    edited->SetSubject("b edited");
    edited->Save();
  }
  std::optional<base::FixedClockScope> clock;
  std::optional<Item> edited;
};

TEST_F(ListingTest, ItemsAreSortedByAColumnAndTiesKeepTheSavedOrder) {
  const std::pair<ItemOrder, bool> orders[] = {
      {ItemOrder::kSaved, false}, {ItemOrder::kSubject, false}, {ItemOrder::kSubject, true},
      {ItemOrder::kModificationTime, false}, {ItemOrder::kModificationTime, true},
  };
  // Subjects compare without regard to case, so "A" and "a" tie. Ascending, the earlier saved "A"
  // leads; descending, "a" leads, because the tie-break turns round together with the column.
  const std::vector<std::string> expected[] = {
      {"b edited", "A", "c", "a"}, {"A", "a", "b edited", "c"}, {"c", "b edited", "a", "A"},
      {"A", "c", "a", "b edited"}, {"b edited", "a", "c", "A"},
  };
  for (std::size_t i = 0; i < std::size(orders); ++i) {
    SCOPED_TRACE(i);
    ItemCollection sorted = Inbox().Items().Sort(orders[i].first, orders[i].second);
    EXPECT_EQ(SubjectsOf(sorted.Page(0, 10)), expected[i]);
    EXPECT_EQ(Walked(sorted), expected[i]);
  }
}

TEST_F(ListingTest, PagesCutTheOrderedListWhereAsked) {
  ItemCollection newest = Inbox().Items().Sort(ItemOrder::kModificationTime, true);
  // Page() takes an offset and a length. Newest first, the four items are b edited, a, c, A, so
  // offset 2 with length 2 gives c and A, and offset 4 is already past the end.
  EXPECT_EQ(SubjectsOf(newest.Page(0, 2)), (std::vector<std::string>{"b edited", "a"}));
  EXPECT_EQ(SubjectsOf(newest.Page(2, 2)), (std::vector<std::string>{"c", "A"}));
  EXPECT_TRUE(newest.Page(4, 2).empty());
  EXPECT_TRUE(newest.Page(0, 0).empty());
  // Offset plus length must not wrap round: 3 + SIZE_MAX would overflow to 2, yet the one
  // remaining item is still expected.
  EXPECT_EQ(newest.Page(3, SIZE_MAX).size(), 1u);
  EXPECT_EQ(newest.Page(SIZE_MAX, 5).size(), 0u);
  Folder gone = store->RootFolder().Folders().Add("Gone");
  ItemCollection items = gone.Items();
  // The collection was made while the folder existed. Reading it afterwards has to raise an error,
  // not pass for an empty folder.
  gone.Delete(kDeletePermanently);
  EXPECT_STORE_ERROR(items.Page(0, 1), kErrNotFound);
}

TEST_F(ListingTest, ListedItemsAnswerFromTheirRowWithoutReadingTheContent) {
  Folder calendar = store->GetDefaultFolder(kFolderCalendar);
  Item meeting = calendar.Items().Add(kAppointmentItem);
  meeting.SetSubject("meeting");
  meeting.PutFields(DaslName(kTagStartDate), MakeUtcTime(2026, 12, 2, 9, 0, 0));
  meeting.PutFields(DaslName(kTagEndDate), MakeUtcTime(2026, 12, 2, 10, 0, 0));
  meeting.SetBody(std::string(4096, 'x'));
  meeting.Save();
  // Taken before the stored content is overwritten, as the expected size can't be worked out from
  // the store after that.
  const std::uint64_t size = EncodeMessageFile(meeting.Content()).size();
  EXPECT_EQ(meeting.Size(), size);
  {
    SqliteDb db(StorePath(), false);
    db.Exec("UPDATE item_content SET content=x'00'");  // any read of the content fails now
  }
  // Listed after the overwrite, so the values checked below can't have come from the content.
  std::vector<Item> page = calendar.Items().Sort(ItemOrder::kStart).Page(0, 10);
  ASSERT_EQ(page.size(), 1u);
  const Item& listed = page[0];
  EXPECT_EQ(listed.EntryID(), meeting.EntryID());
  EXPECT_EQ(listed.Subject(), "meeting");
  EXPECT_EQ(listed.ItemType(), kAppointmentItem);
  EXPECT_EQ(listed.Start(), MakeUtcTime(2026, 12, 2, 9, 0, 0));
  EXPECT_EQ(listed.End(), MakeUtcTime(2026, 12, 2, 10, 0, 0));
  EXPECT_EQ(listed.LastModificationTime(), meeting.LastModificationTime());
  EXPECT_EQ(listed.Size(), size);
  // The body is not part of the row, so asking for it does read the content. The error also proves
  // that the overwrite took effect.
  EXPECT_STORE_ERROR(listed.Body(), kErrCorruptData);
  // The walk too.
  ItemCollection walk = calendar.Items();
  EXPECT_EQ(walk.GetFirst()->Subject(), "meeting");
  // An unsaved item has neither start nor size yet.
  Item unsaved = calendar.Items().Add(kAppointmentItem);
  EXPECT_FALSE(unsaved.Start().has_value());
  EXPECT_EQ(unsaved.Size(), 0u);
}

TEST_F(ListingTest, RestrictedCollectionsSortAndPageToo) {
  Folder calendar = store->GetDefaultFolder(kFolderCalendar);
  // Saved out of date order, so neither expected list below could come from the saved order.
  for (int day : {5, 3, 9, 1}) {
    Item item = calendar.Items().Add(kAppointmentItem);
    item.SetSubject("day " + std::to_string(day));
    item.PutFields(DaslName(kTagStartDate), MakeUtcTime(2026, 12, day, 9, 0, 0));
    item.Save();
  }
  // These items have no End, so their Start stands in for it. Day 1 at 09:00 is not after midnight
  // of the 2nd and day 9 is not before the 8th, which leaves days 3 and 5.
  ItemCollection window = calendar.Items().Restrict("End > 2026-12-02 AND Start < 2026-12-08").Sort(ItemOrder::kEnd);
  EXPECT_EQ(SubjectsOf(window.Page(0, 10)), (std::vector<std::string>{"day 3", "day 5"}));
  EXPECT_EQ(window.Count(), 2u);
  // Newest start first the days are 9, 5, 3, 1; offset 1 skips day 9.
  EXPECT_EQ(SubjectsOf(calendar.Items().Sort(ItemOrder::kStart, true).Page(1, 2)),
            (std::vector<std::string>{"day 5", "day 3"}));
}

}  // namespace
}  // namespace korvel::platform::store
