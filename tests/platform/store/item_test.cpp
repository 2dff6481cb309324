// SPDX-License-Identifier: Apache-2.0
#include "platform/base/clock.h"
#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

using std::chrono::milliseconds;

// The tests reach this property only through Fields and PutFields, which covers the general path
// beside setters such as SetSubject.
const std::string kCategory = DaslName(0x8001001F);

// The walk gives saved items with their saved subjects, so the tests use it to see what a folder
// really holds while objects still carry unsaved changes.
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
  // The entry id is given out by Add, before the first Save, but it finds nothing until the item
  // is stored.
  EXPECT_FALSE(unsaved.EntryID().empty());
  EXPECT_STORE_ERROR(store->GetMessageFromID(unsaved.EntryID()), kErrNotFound);
  EXPECT_EQ(contacts.Items().Count(), 0u);
  SavedItem(contacts, "one");
  SavedItem(contacts, "two");
  EXPECT_EQ(Subjects(contacts), (std::vector<std::string>{"one", "two"}));
  // Both values lie outside the item types, one above them and one below.
  EXPECT_STORE_ERROR(contacts.Items().Add(8), kErrInvalidArgument);
  EXPECT_STORE_ERROR(contacts.Items().Add(-1), kErrInvalidArgument);
}

TEST_F(StoreTest, ItemChangesStayInMemoryUntilSave) {
  Item item = SavedItem(Inbox(), "before");
  item.SetSubject("after");
  item.SetBody("body");
  item.PutFields(kCategory, std::string("red"));
  // A look-up of its own shares nothing with item, so it shows the stored state beside the pending
  // one.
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
    // This is a second look-up and not a copy of item, so its change is gone when the scope ends
    // and item never sees it.
    Item copy = store->GetMessageFromID(item.EntryID());
    copy.SetSubject("lost");
  }
  {
    Item fresh = Inbox().Items().Add(kMailItem);
    fresh.SetSubject("never saved");
  }
  // One list covers both cases: a stored change would show as another subject, a stored new item
  // as a second entry.
  EXPECT_EQ(Subjects(Inbox()), (std::vector<std::string>{"kept"}));
}

TEST_F(StoreTest, ModificationTimeMovesOnlyWhenASaveChangedSomething) {
  // The clock moves only through Advance and Set here, so modification times can be compared
  // exactly.
  base::FixedClockScope clock(base::MakeUtcTime(2026, 12, 1, 8, 0, 0));
  Item item = SavedItem(Inbox(), "subject");
  const base::SystemTime first = item.LastModificationTime();
  EXPECT_EQ(first, base::MakeUtcTime(2026, 12, 1, 8, 0, 0));

  clock.Advance(milliseconds(60000));
  item.Save();  // nothing changed
  item.SetSubject("subject");  // the same value again
  item.Save();
  // The clock already stands at 08:01:00, so a time still at 08:00:00 shows that neither save
  // counted as a change. Putting the same subject again is judged by its value, not by the call.
  EXPECT_EQ(item.LastModificationTime(), first);
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).LastModificationTime(), first);

  item.SetUnRead(false);
  item.Save();
  EXPECT_EQ(item.LastModificationTime(), first + milliseconds(60000));

  // With the clock standing still (or stepping back), a change still moves the time on.
  clock.Set(base::MakeUtcTime(2026, 11, 1, 0, 0, 0));
  item.SetBody("changed");
  item.Save();
  // The clock now stands a month before the last saved time and cannot be used as it is. Only
  // growth is checked, not by how much.
  EXPECT_GT(item.LastModificationTime(), first + milliseconds(60000));
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).LastModificationTime(), item.LastModificationTime());
}

TEST_F(StoreTest, AnItemOpenedAndSavedUntouchedStaysAsItWas) {
  base::FixedClockScope clock(base::MakeUtcTime(2026, 12, 1, 8, 0, 0));
  Item item = SavedItem(Inbox(), "untouched");
  clock.Advance(milliseconds(5000));
  Item opened = store->GetMessageFromID(item.EntryID());
  // The object has not read or changed anything since the look-up, which is the plainest case of a
  // save that must write nothing.
  opened.Save();
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).LastModificationTime(), item.LastModificationTime());
  item.Delete(kDeletePermanently);
  // A save without changes still has to notice that the item is gone.
  EXPECT_STORE_ERROR(opened.Save(), kErrNotFound);
  EXPECT_STORE_ERROR(opened.Body(), kErrNotFound);
}

TEST_F(StoreTest, UnreadAndReminderFlags) {
  Folder tasks = store->GetDefaultFolder(kFolderTasks);
  Item item = tasks.Items().Add(kTaskItem);
  // A new item starts unread and without a reminder, so the values set below differ from the
  // defaults and prove that they were stored.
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
  // There is no Save after the last two setters: the object answers from memory at once.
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
  // Positions count from 0 in the order of adding, so 1 is the second file and 2, equal to the
  // count, is the first position refused.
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
  // The move kept the entry id, so the id held by the old object finds the item in its new folder.
  Item binned = store->GetMessageFromID(item.EntryID());
  EXPECT_EQ(binned.Parent().EntryID(), deleted.EntryID());
  // Deleting it again from Deleted Items removes it for good.
  binned.Delete(0);
  EXPECT_STORE_ERROR(store->GetMessageFromID(item.EntryID()), kErrNotFound);
  EXPECT_TRUE(Subjects(deleted).empty());
  EXPECT_STORE_ERROR(binned.Delete(0), kErrNotFound);
  // Save must not bring the item back by storing it anew when its entry is missing.
  EXPECT_STORE_ERROR(binned.Save(), kErrNotFound);
}

TEST_F(StoreTest, DeleteFlagsAndUnsavedItems) {
  Item item = SavedItem(Inbox(), "gone");
  item.Delete(kDeletePermanently);
  EXPECT_STORE_ERROR(store->GetMessageFromID(item.EntryID()), kErrNotFound);
  EXPECT_EQ(store->GetDefaultFolder(kFolderDeletedItems).Items().Count(), 0u);
  // The item is saved and in an ordinary folder, so only the flag 7 can be the cause of the
  // refusal.
  EXPECT_STORE_ERROR(SavedItem(Inbox(), "x").Delete(7), kErrInvalidArgument);
  // Nothing is stored yet that could be deleted, and this counts as a wrong call, not as a missing
  // item.
  EXPECT_STORE_ERROR(Inbox().Items().Add(kMailItem).Delete(0), kErrInvalidArgument);
}

// Two cases meet here: a new item whose target folder is gone, and a stored item that went away
// together with its folder.
TEST_F(StoreTest, SavingIntoAFolderThatWasDeletedRaisesNotFound) {
  Folder f = store->RootFolder().Folders().Add("Temporary");
  Item unsaved = f.Items().Add(kMailItem);
  Item saved = SavedItem(f, "in it");
  // The pending change gives the later Save something to write, so the error does not depend on
  // the item being unchanged.
  saved.SetSubject("changed");
  f.Delete(kDeletePermanently);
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
  // At this point b is the very next item of the walk. The walk must neither return it nor end
  // there, but go on to c.
  b.Delete(0);
  auto next = items.GetNext();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Subject(), "c");
  EXPECT_FALSE(items.GetNext());
}

TEST_F(StoreTest, CopiesOfAnItemShareItsUnsavedChanges) {
  Item item = Inbox().Items().Add(kMailItem);
  Item copy = item;
  copy.SetSubject("through the copy");
  EXPECT_EQ(item.Subject(), "through the copy");
  // Saving both copies of one new item stores it once.
  item.Save();
  copy.SetBody("second save");
  copy.Save();
  // The first Save marks the shared state as stored, so the second one updates that item where a
  // separate state would have added another.
  EXPECT_EQ(Subjects(Inbox()), (std::vector<std::string>{"through the copy"}));
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).Body(), "second save");
  EXPECT_EQ(item.LastModificationTime(), copy.LastModificationTime());
  // Two look-ups are two objects with changes of their own.
  Item first = store->GetMessageFromID(item.EntryID());
  Item second = store->GetMessageFromID(item.EntryID());
  first.SetSubject("first");
  EXPECT_EQ(second.Subject(), "through the copy");
}

// The item object is never looked up again while another handle moves what it stands for, so
// Parent must ask the store each time and not remember a folder.
TEST_F(StoreTest, ParentIsWhereTheItemIsNowWhoeverMovedIt) {
  Item item = SavedItem(Inbox(), "moving");
  Store other = store->OpenHandle();
  Folder drafts = store->GetDefaultFolder(kFolderDrafts);
  other.GetMessageFromID(item.EntryID()).MoveTo(other.GetDefaultFolder(kFolderDrafts));
  EXPECT_EQ(item.Parent().EntryID(), drafts.EntryID());
  other.GetMessageFromID(item.EntryID()).Delete(0);
  EXPECT_EQ(item.Parent().EntryID(), store->GetDefaultFolder(kFolderDeletedItems).EntryID());
  Item unsaved = drafts.Items().Add(kMailItem);
  // An unsaved item has no place in the store yet and answers with the folder it was added to.
  EXPECT_EQ(unsaved.Parent().EntryID(), drafts.EntryID());
  other.GetMessageFromID(item.EntryID()).Delete(kDeletePermanently);
  EXPECT_STORE_ERROR(item.Parent(), kErrNotFound);
}

TEST_F(StoreTest, ItemsMoveAndCopyBetweenFolders) {
  base::FixedClockScope clock(base::MakeUtcTime(2026, 12, 1, 8, 0, 0));
  Folder archive = store->RootFolder().Folders().Add("Archive");
  Item item = SavedItem(Inbox(), "letter");
  item.Attachments().Add("a.txt", Bytes{'a'});
  item.Save();
  const base::SystemTime saved = item.LastModificationTime();

  // One second separates the save of the original at 08:00:00 from the copy, whose own time must
  // then be 08:00:01.
  clock.Advance(milliseconds(1000));
  Item copy = item.CopyTo(archive);
  EXPECT_NE(copy.EntryID(), item.EntryID());
  EXPECT_EQ(copy.Parent().EntryID(), archive.EntryID());
  // The contents are equal although the two items differ in entry id and modification time, so the
  // comparison takes in neither.
  EXPECT_EQ(store->GetMessageFromID(copy.EntryID()).Content(), store->GetMessageFromID(item.EntryID()).Content());
  EXPECT_EQ(copy.LastModificationTime(), base::MakeUtcTime(2026, 12, 1, 8, 0, 1));

  // Restoring from Deleted Items: the entry id, the content and the time stay.
  item.SetSubject("unsaved change");
  // Deleting moves what is stored and does not write the pending subject, so the restored item
  // still reads letter.
  item.Delete(0);
  store->GetMessageFromID(item.EntryID()).MoveTo(Inbox());
  Item restored = store->GetMessageFromID(item.EntryID());
  EXPECT_EQ(restored.Parent().EntryID(), Inbox().EntryID());
  EXPECT_EQ(restored.Subject(), "letter");
  EXPECT_EQ(restored.LastModificationTime(), saved);
  item.MoveTo(archive);
  EXPECT_EQ(item.Subject(), "unsaved change");  // unsaved changes stay unsaved, and in memory
  // One entry is the copy and the other the moved original, whose changed subject is still only in
  // memory.
  EXPECT_EQ(Subjects(archive), (std::vector<std::string>{"letter", "letter"}));
  EXPECT_TRUE(Subjects(Inbox()).empty());

  Item fresh = Inbox().Items().Add(kMailItem);
  EXPECT_STORE_ERROR(fresh.MoveTo(archive), kErrInvalidArgument);
  EXPECT_STORE_ERROR(fresh.CopyTo(archive), kErrInvalidArgument);
  korvel::testing::TempFolder otherPlace;
  Session otherSession;
  otherSession.Logon(otherPlace.file("other.db"));
  // This folder lies in another database, so it is a wrong argument. A deleted folder of the same
  // store gives kErrNotFound instead.
  Folder foreign = otherSession.Stores().DefaultStore().GetDefaultFolder(kFolderInbox);
  EXPECT_STORE_ERROR(item.MoveTo(foreign), kErrInvalidArgument);
  EXPECT_STORE_ERROR(item.CopyTo(foreign), kErrInvalidArgument);
  Folder gone = store->RootFolder().Folders().Add("Gone");
  gone.Delete(kDeletePermanently);
  EXPECT_STORE_ERROR(item.MoveTo(gone), kErrNotFound);
  EXPECT_STORE_ERROR(item.CopyTo(gone), kErrNotFound);
  // After all the refused moves and copies the item is still where the last successful move put
  // it.
  EXPECT_EQ(item.Parent().EntryID(), archive.EntryID());
}

TEST_F(StoreTest, ACheckedSaveNeverOverwritesAChangeSavedElsewhere) {
  Item original = SavedItem(Inbox(), "original");
  Store other = store->OpenHandle();
  // The look-up has to come before the person's save: it fixes the state that SaveChecked later
  // compares with.
  Item worker = other.GetMessageFromID(original.EntryID());  // the synchronisation's object
  const std::string serverCopy = temp.file("server.msg");
  {
    // This item is only written to a file and never saved, so the Inbox gains nothing from it.
    Item fromServer = Inbox().Items().Add(kMailItem);
    fromServer.SetSubject("from the server");
    fromServer.SaveAs(serverCopy, kMessageFileType);
  }

  Item person = store->GetMessageFromID(original.EntryID());
  person.SetSubject("edited by a person");
  person.Save();
  worker.Import(serverCopy, kMessageFileType);
  // The import comes after the person's save, yet the save is refused, so importing does not renew
  // the state the object started from.
  EXPECT_STORE_ERROR(worker.SaveChecked(), kErrConflict);
  EXPECT_EQ(store->GetMessageFromID(original.EntryID()).Subject(), "edited by a person");
  EXPECT_EQ(worker.Subject(), "from the server");  // its changes are kept

  // Opened again, it writes over the current item.
  Item again = other.GetMessageFromID(original.EntryID());
  again.Import(serverCopy, kMessageFileType);
  again.SaveChecked();
  EXPECT_EQ(store->GetMessageFromID(original.EntryID()).Subject(), "from the server");
  // After its own save, an object goes on from what it saved.
  again.SetBody("next");
  // If the starting state did not move on with each save, this would conflict with the object's
  // own previous write.
  again.SaveChecked();
  // A change that leaves the item as it is stored now is no conflict.
  Item late = store->GetMessageFromID(original.EntryID());
  // Reading the body here makes the object take in the content before the other handle changes it.
  late.Body();
  Item sameAgain = other.GetMessageFromID(original.EntryID());
  sameAgain.SetBody("other");
  sameAgain.Save();
  late.SetBody("other");
  // Stored and pending content both have the body other and agree in the rest, so no change could
  // be lost.
  EXPECT_NO_THROW(late.SaveChecked());
  // The plain save keeps the last writer's content.
  person.SetSubject("person again");
  // This object last saved long before the other writes and would fail a checked save. The plain
  // one writes without comparing.
  person.Save();
  EXPECT_EQ(store->GetMessageFromID(original.EntryID()).Subject(), "person again");
}

TEST_F(StoreTest, AnObjectThatOnlyReadAnItemDoesNotUndoAnotherSaveWithItsOwn) {
  Item item = SavedItem(Inbox(), "first");
  Item reader = store->GetMessageFromID(item.EntryID());
  EXPECT_EQ(reader.Body(), "");  // reads the content
  Item writer = store->GetMessageFromID(item.EntryID());
  writer.SetSubject("second");
  writer.Save();
  // The reader still holds the subject first. Writing back all it holds would undo second, so
  // without a change of its own it must write nothing.
  reader.Save();
  // With nothing to write, the change saved elsewhere is no conflict either.
  reader.SaveChecked();
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).Subject(), "second");
}

TEST_F(StoreTest, SetContentReplacesTheContentInMemory) {
  Item item = SavedItem(Inbox(), "before");
  MessageContent content;
  content.itemType = kTaskItem;
  content.messageClass = "IPM.Task";
  content.properties[kTagSubject] = std::string("set whole");
  content.properties[0x80010003] = std::monostate{};  // left out
  // The added 1500 microseconds are 1.5 milliseconds. Times are kept in whole milliseconds, cut
  // and not rounded up, so 1 is expected below.
  content.properties[0x80020040] = base::MakeUtcTime(2026, 1, 2, 3, 4, 5) + std::chrono::microseconds(1500);
  content.body = "body";
  item.SetContent(content);
  item.Save();
  Item stored = store->GetMessageFromID(item.EntryID());
  EXPECT_EQ(stored.ItemType(), kTaskItem);
  EXPECT_EQ(stored.Subject(), "set whole");
  // The property is missing from the map altogether and not kept there with an empty value.
  EXPECT_EQ(stored.Content().properties.count(0x80010003), 0u);
  EXPECT_EQ(stored.Fields(DaslName(0x80020040)), Value(base::MakeUtcTime(2026, 1, 2, 3, 4, 5, 1)));
  content.itemType = 9;
  EXPECT_STORE_ERROR(item.SetContent(content), kErrInvalidArgument);
  // The type is checked before anything is replaced, so the refused call leaves the earlier
  // content in place.
  EXPECT_EQ(item.Subject(), "set whole");
}

}  // namespace
}  // namespace korvel::platform::store
