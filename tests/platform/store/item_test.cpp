#include "platform/base/clock.h"
#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

using std::chrono::milliseconds;

const std::string kCategory = DaslName(0x8001001F);

std::vector<std::string> Subjects(const Folder& folder) {
  std::vector<std::string> subjects;
  ItemCollection items = folder.Items();
  for (auto item = items.GetFirst(); item; item = items.GetNext()) subjects.push_back(item->Subject());
  return subjects;
}

TEST_F(StoreTest, ItemsCollectionAddsAndWalksSavedItems) {
  Folder contacts = store->GetDefaultFolder(kFolderContacts);
  Item unsaved = contacts.Items().Add(kContactItem);
  EXPECT_EQ(unsaved.MessageClass(), "IPM.Contact");
  EXPECT_FALSE(unsaved.EntryID().empty());
  EXPECT_STORE_ERROR(store->GetMessageFromID(unsaved.EntryID()), kErrNotFound);
  EXPECT_EQ(contacts.Items().Count(), 0u);
  SavedItem(contacts, "one");
  SavedItem(contacts, "two");
  EXPECT_EQ(Subjects(contacts), (std::vector<std::string>{"one", "two"}));
  EXPECT_STORE_ERROR(contacts.Items().Add(8), kErrInvalidArgument);
  EXPECT_STORE_ERROR(contacts.Items().Add(-1), kErrInvalidArgument);
}

TEST_F(StoreTest, ItemChangesStayInMemoryUntilSave) {
  Item item = SavedItem(Inbox(), "before");
  item.SetSubject("after");
  item.SetBody("body");
  item.PutFields(kCategory, std::string("red"));
  Item stored = store->GetMessageFromID(item.EntryID());
  EXPECT_EQ(stored.Subject(), "before");
  EXPECT_EQ(stored.Body(), "");
  EXPECT_TRUE(std::holds_alternative<NullValue>(stored.Fields(kCategory)));
  item.Save();
  stored = store->GetMessageFromID(item.EntryID());
  EXPECT_EQ(stored.Subject(), "after");
  EXPECT_EQ(stored.Body(), "body");
  EXPECT_EQ(stored.Fields(kCategory), Value(std::string("red")));
  // A put of the empty value removes the property.
  stored.PutFields(kCategory, std::monostate{});
  stored.Save();
  EXPECT_TRUE(std::holds_alternative<NullValue>(store->GetMessageFromID(item.EntryID()).Fields(kCategory)));
}

TEST_F(StoreTest, AnItemDroppedUnsavedLosesItsChanges) {
  Item item = SavedItem(Inbox(), "kept");
  {
    Item copy = store->GetMessageFromID(item.EntryID());
    copy.SetSubject("lost");
  }
  {
    Item fresh = Inbox().Items().Add(kMailItem);
    fresh.SetSubject("never saved");
  }
  EXPECT_EQ(Subjects(Inbox()), (std::vector<std::string>{"kept"}));
}

TEST_F(StoreTest, ModificationTimeMovesOnlyWhenASaveChangedSomething) {
  base::FixedClockScope clock(base::MakeUtcTime(2026, 12, 1, 8, 0, 0));
  Item item = SavedItem(Inbox(), "subject");
  const base::SystemTime first = item.LastModificationTime();
  EXPECT_EQ(first, base::MakeUtcTime(2026, 12, 1, 8, 0, 0));

  clock.Advance(milliseconds(60000));
  item.Save();  // nothing changed
  item.SetSubject("subject");  // the same value again
  item.Save();
  EXPECT_EQ(item.LastModificationTime(), first);
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).LastModificationTime(), first);

  item.SetUnRead(false);
  item.Save();
  EXPECT_EQ(item.LastModificationTime(), first + milliseconds(60000));

  // With the clock standing still (or stepping back), a change still moves the time on.
  clock.Set(base::MakeUtcTime(2026, 11, 1, 0, 0, 0));
  item.SetBody("changed");
  item.Save();
  EXPECT_GT(item.LastModificationTime(), first + milliseconds(60000));
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).LastModificationTime(), item.LastModificationTime());
}

TEST_F(StoreTest, AnItemOpenedAndSavedUntouchedStaysAsItWas) {
  base::FixedClockScope clock(base::MakeUtcTime(2026, 12, 1, 8, 0, 0));
  Item item = SavedItem(Inbox(), "untouched");
  clock.Advance(milliseconds(5000));
  Item opened = store->GetMessageFromID(item.EntryID());
  opened.Save();
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).LastModificationTime(), item.LastModificationTime());
  item.Delete(kDeletePermanently);
  EXPECT_STORE_ERROR(opened.Save(), kErrNotFound);
  EXPECT_STORE_ERROR(opened.Subject(), kErrNotFound);
}

TEST_F(StoreTest, UnreadAndReminderFlags) {
  Folder tasks = store->GetDefaultFolder(kFolderTasks);
  Item item = tasks.Items().Add(kTaskItem);
  EXPECT_TRUE(item.UnRead());
  EXPECT_FALSE(item.ReminderSet());
  item.SetUnRead(false);
  item.SetReminderSet(true);
  item.Save();
  Item again = store->GetMessageFromID(item.EntryID());
  EXPECT_FALSE(again.UnRead());
  EXPECT_TRUE(again.ReminderSet());
  again.SetUnRead(true);
  again.SetReminderSet(false);
  EXPECT_TRUE(again.UnRead());
  EXPECT_FALSE(again.ReminderSet());
}

TEST_F(StoreTest, AttachmentsAreAddedAndClearedInMemory) {
  Item item = Inbox().Items().Add(kMailItem);
  item.Attachments().Add("a.txt", Bytes{'a'});
  item.Attachments().Add("b.bin", Bytes{0, 1});
  item.Save();
  Item again = store->GetMessageFromID(item.EntryID());
  ASSERT_EQ(again.Attachments().Count(), 2u);
  EXPECT_EQ(again.Attachments().At(1).fileName, "b.bin");
  EXPECT_STORE_ERROR(again.Attachments().At(2), kErrInvalidArgument);
  again.Attachments().Clear();
  EXPECT_EQ(again.Attachments().Count(), 0u);
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).Attachments().Count(), 2u);  // not saved
}

TEST_F(StoreTest, DeleteZeroMovesTheItemToDeletedItemsWithItsEntryId) {
  Folder deleted = store->GetDefaultFolder(kFolderDeletedItems);
  Item item = SavedItem(Inbox(), "to bin");
  item.Delete(0);
  EXPECT_TRUE(Subjects(Inbox()).empty());
  EXPECT_EQ(Subjects(deleted), (std::vector<std::string>{"to bin"}));
  Item binned = store->GetMessageFromID(item.EntryID());
  EXPECT_EQ(binned.Parent().EntryID(), deleted.EntryID());
  // Deleting it again from Deleted Items removes it for good.
  binned.Delete(0);
  EXPECT_STORE_ERROR(store->GetMessageFromID(item.EntryID()), kErrNotFound);
  EXPECT_TRUE(Subjects(deleted).empty());
  EXPECT_STORE_ERROR(binned.Delete(0), kErrNotFound);
  EXPECT_STORE_ERROR(binned.Save(), kErrNotFound);
}

TEST_F(StoreTest, DeleteFlagsAndUnsavedItems) {
  Item item = SavedItem(Inbox(), "gone");
  item.Delete(kDeletePermanently);
  EXPECT_STORE_ERROR(store->GetMessageFromID(item.EntryID()), kErrNotFound);
  EXPECT_EQ(store->GetDefaultFolder(kFolderDeletedItems).Items().Count(), 0u);
  EXPECT_STORE_ERROR(SavedItem(Inbox(), "x").Delete(7), kErrInvalidArgument);
  EXPECT_STORE_ERROR(Inbox().Items().Add(kMailItem).Delete(0), kErrInvalidArgument);
}

TEST_F(StoreTest, SavingIntoAFolderThatWasDeletedRaisesNotFound) {
  Folder f = store->RootFolder().Folders().Add("Temporary");
  Item unsaved = f.Items().Add(kMailItem);
  Item saved = SavedItem(f, "in it");
  saved.SetSubject("changed");
  f.Delete();
  EXPECT_STORE_ERROR(unsaved.Save(), kErrNotFound);
  EXPECT_STORE_ERROR(saved.Save(), kErrNotFound);
  EXPECT_STORE_ERROR(f.Items(), kErrNotFound);
}

TEST_F(StoreTest, WalkingPassesOverItemsDeletedMeanwhile) {
  SavedItem(Inbox(), "a");
  Item b = SavedItem(Inbox(), "b");
  SavedItem(Inbox(), "c");
  ItemCollection items = Inbox().Items();
  auto first = items.GetFirst();
  ASSERT_TRUE(first);
  b.Delete(0);
  auto next = items.GetNext();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Subject(), "c");
  EXPECT_FALSE(items.GetNext());
}

}  // namespace
}  // namespace korvel::platform::store
