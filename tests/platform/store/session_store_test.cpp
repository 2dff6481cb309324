#include <sys/stat.h>

#include <cctype>

#include "platform/store/store_context.h"
#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

struct DefaultFolderCase {
  int number;
  const char* name;
  std::int32_t itemType;
};

TEST_F(StoreTest, NewStoreHoldsTheDefaultFoldersUnderTheRoot) {
  const DefaultFolderCase cases[] = {
      {kFolderDeletedItems, "Deleted Items", kMailItem}, {kFolderInbox, "Inbox", kMailItem},
      {kFolderOutbox, "Outbox", kMailItem},              {kFolderSentMail, "Sent Items", kMailItem},
      {kFolderCalendar, "Calendar", kAppointmentItem},   {kFolderContacts, "Contacts", kContactItem},
      {kFolderJournal, "Journal", kJournalItem},         {kFolderNotes, "Notes", kNoteItem},
      {kFolderTasks, "Tasks", kTaskItem},                {kFolderDrafts, "Drafts", kMailItem},
  };
  Folder root = store->RootFolder();
  EXPECT_FALSE(root.Parent().has_value());
  EXPECT_EQ(root.Folders().Count(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder = store->GetDefaultFolder(c.number);
    EXPECT_EQ(folder.Name(), c.name);
    EXPECT_EQ(folder.DefaultItemType(), c.itemType);
    ASSERT_TRUE(folder.Parent().has_value());
    EXPECT_EQ(folder.Parent()->EntryID(), root.EntryID());
    EXPECT_EQ(root.Folders().Item(c.name).EntryID(), folder.EntryID());
  }
}

TEST_F(StoreTest, DefaultFolderNumbersTheStoreLacksAreNotFound) {
  for (int number : {0, 1, 2, 7, 8, 14, 18, 23, 30, 9029, -1}) {
    SCOPED_TRACE(number);
    EXPECT_STORE_ERROR(store->GetDefaultFolder(number), kErrNotFound);
  }
}

TEST_F(StoreTest, EntryIdsAreShortUpperCaseAndFoundInAnyCase) {
  Folder calendar = store->GetDefaultFolder(kFolderCalendar);
  Item item = SavedItem(calendar, "meeting");
  for (const std::string& id : {calendar.EntryID(), item.EntryID()}) {
    EXPECT_FALSE(id.empty());
    EXPECT_LE(id.size(), 63u);
    for (char c : id) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << id;
  }
  std::string lower = calendar.EntryID();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(store->GetFolderFromID(lower).EntryID(), calendar.EntryID());
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).Subject(), "meeting");
}

TEST_F(StoreTest, LookUpsOfMissingObjectsRaiseNotFound) {
  Item item = SavedItem(Inbox(), "x");
  EXPECT_STORE_ERROR(store->GetFolderFromID(item.EntryID()), kErrNotFound);  // an item's id
  EXPECT_STORE_ERROR(store->GetMessageFromID(Inbox().EntryID()), kErrNotFound);
  EXPECT_STORE_ERROR(store->GetFolderFromID(""), kErrNotFound);
  EXPECT_STORE_ERROR(store->GetFolderFromID("not-an-id"), kErrNotFound);
  EXPECT_STORE_ERROR(store->GetMessageFromID(std::string(64, 'A')), kErrNotFound);
}

TEST_F(StoreTest, LogonAgainOpensTheSameStore) {
  Folder made = store->RootFolder().Folders().Add("Projects");
  Session second;
  second.Logon(StorePath());
  Store again = second.Stores().DefaultStore();
  EXPECT_EQ(again.RootFolder().EntryID(), store->RootFolder().EntryID());
  EXPECT_EQ(again.GetFolderFromID(made.EntryID()).Name(), "Projects");
  EXPECT_EQ(again.RootFolder().Folders().Count(), 11u);
}

TEST_F(StoreTest, StoreAndExportedFilesAreReadableByTheOwnerOnly) {
  std::string exported = temp.file("item.msg");
  SavedItem(Inbox(), "private").SaveAs(exported, kMessageFileType);
  for (const std::string& path : {StorePath(), exported}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
}

TEST(StoreSession, StoresOfASessionNotLoggedOnRaise) {
  Session session;
  EXPECT_FALSE(session.LoggedOn());
  EXPECT_STORE_ERROR(session.Stores().DefaultStore(), kErrNotFound);
}

TEST(StoreSession, AFileThatIsNoStoreIsRefusedAndKept) {
  korvel::testing::TempFolder temp;
  std::string path = temp.file("other.db");
  korvel::testing::WriteWholeFile(path, "this is not a database, and it must stay as it is\n");
  Session session;
  EXPECT_STORE_ERROR(session.Logon(path), kErrFail);
  EXPECT_EQ(korvel::testing::ReadWholeFile(path), "this is not a database, and it must stay as it is\n");
}

TEST(StoreSession, ANewerFormatIsRefused) {
  korvel::testing::TempFolder temp;
  std::string path = temp.file("newer.db");
  {
    Session session;
    session.Logon(path);
  }
  {
    SqliteDb db(path, false);
    db.Exec("UPDATE store_info SET value='99' WHERE key='format'");
  }
  Session session;
  EXPECT_STORE_ERROR(session.Logon(path), kErrFail);
}

}  // namespace
}  // namespace korvel::platform::store
