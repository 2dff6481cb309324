// SPDX-License-Identifier: Apache-2.0
#include <sys/stat.h>

#include <cctype>

#include "platform/store/sqlite_db.h"
#include "platform/store/store_context.h"
#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

// The number is what GetDefaultFolder() takes; the name and item type are what the folder found by
// it must report.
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
  EXPECT_FALSE(root.IsDefaultFolder());
  // An exact count, so an extra folder under the root fails the test just as a missing one does.
  EXPECT_EQ(root.Folders().Count(), std::size(cases));
  // Default status isn't inherited: a folder added below the Inbox is an ordinary one.
  EXPECT_FALSE(store->GetDefaultFolder(kFolderInbox).Folders().Add("Mine").IsDefaultFolder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder = store->GetDefaultFolder(c.number);
    EXPECT_EQ(folder.Name(), c.name);
    EXPECT_EQ(folder.DefaultItemType(), c.itemType);
    EXPECT_TRUE(folder.IsDefaultFolder());
    // ASSERT stops the test here, because the next line dereferences the parent.
    ASSERT_TRUE(folder.Parent().has_value());
    EXPECT_EQ(folder.Parent()->EntryID(), root.EntryID());
    EXPECT_EQ(root.Folders().Item(c.name).EntryID(), folder.EntryID());
  }
}

TEST_F(StoreTest, DefaultFolderNumbersTheStoreLacksAreNotFound) {
  // Zero, a negative number and a far too large one get the same error as the small numbers that
  // have no folder.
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
    // Digits pass, since the check is for the absence of lower case. The cast matters because
    // islower() is undefined for negative char values.
    for (char c : id) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << id;
  }
  std::string lower = calendar.EntryID();
  // Turns the id into lower case to show that a lookup doesn't depend on the case in which a
  // caller kept it.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(store->GetFolderFromID(lower).EntryID(), calendar.EntryID());
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).Subject(), "meeting");
}

TEST_F(StoreTest, LookUpsOfMissingObjectsRaiseNotFound) {
  Item item = SavedItem(Inbox(), "x");
  // The id exists but belongs to an item, and a folder lookup must not accept it. The next check
  // does the reverse.
  EXPECT_STORE_ERROR(store->GetFolderFromID(item.EntryID()), kErrNotFound);  // an item's id
  EXPECT_STORE_ERROR(store->GetMessageFromID(Inbox().EntryID()), kErrNotFound);
  EXPECT_STORE_ERROR(store->GetFolderFromID(""), kErrNotFound);
  EXPECT_STORE_ERROR(store->GetFolderFromID("not-an-id"), kErrNotFound);
  // 64 characters is one more than the longest id that the test above allows.
  EXPECT_STORE_ERROR(store->GetMessageFromID(std::string(64, 'A')), kErrNotFound);
}

TEST_F(StoreTest, LogonAgainOpensTheSameStore) {
  Folder made = store->RootFolder().Folders().Add("Projects");
  // The fixture's own session is still in use, so two sessions have the same file open. An equal
  // root id shows that the second one opened the existing store and did not make a new one.
  Session second;
  second.Logon(StorePath());
  Store again = second.Stores().DefaultStore();
  EXPECT_EQ(again.RootFolder().EntryID(), store->RootFolder().EntryID());
  EXPECT_EQ(again.GetFolderFromID(made.EntryID()).Name(), "Projects");
  // The ten default folders and "Projects"; a second set of defaults would raise the number.
  EXPECT_EQ(again.RootFolder().Folders().Count(), 11u);
}

TEST_F(StoreTest, StoreAndExportedFilesAreReadableByTheOwnerOnly) {
  std::string exported = temp.file("item.msg");
  SavedItem(Inbox(), "private").SaveAs(exported, kMessageFileType);
  for (const std::string& path : {StorePath(), exported}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits from st_mode. What remains must be read and write for the
    // owner, with nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
}

TEST(StoreSession, StoresOfASessionNotLoggedOnRaise) {
  Session session;
  // A new session has no store until Logon() succeeds, so asking for the default one raises an
  // error.
  EXPECT_FALSE(session.LoggedOn());
  EXPECT_STORE_ERROR(session.Stores().DefaultStore(), kErrNotFound);
}

TEST(StoreSession, AFileThatIsNoStoreIsRefusedAndKept) {
  korvel::testing::TempFolder temp;
  std::string path = temp.file("other.db");
  // The file has content, and that sets it apart from the empty file further down, which does
  // become a store.
  korvel::testing::WriteWholeFile(path, "this is not a database, and it must stay as it is\n");
  Session session;
  EXPECT_STORE_ERROR(session.Logon(path), kErrFail);
  EXPECT_EQ(korvel::testing::ReadWholeFile(path), "this is not a database, and it must stay as it is\n");
}

TEST(StoreSession, ADatabaseOfAnotherProgramIsRefusedAndLeftByteForByte) {
  // The second case has a store_info table with the expected columns but no row in it, so
  // recognising a store takes more than finding the table.
  const char* const others[] = {
      "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes(text) VALUES('keep me');",
      // A table of the store's name is not enough.
      "CREATE TABLE store_info(key TEXT PRIMARY KEY, value TEXT NOT NULL);",
  };
  for (const char* sql : others) {
    SCOPED_TRACE(sql);
    korvel::testing::TempFolder temp;
    const std::string path = temp.file("other.db");
    {
      // Made through SQLite's own interface, so that nothing of the store's own setup gets into
      // the file.
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    // Read after the connection is closed, when SQLite has finished writing, so a later difference
    // can only come from Logon().
    const std::string before = korvel::testing::ReadWholeFile(path);
    Session session;
    EXPECT_STORE_ERROR(session.Logon(path), kErrFail);
    EXPECT_FALSE(session.LoggedOn());
    EXPECT_EQ(korvel::testing::ReadWholeFile(path), before);
    struct stat info {};
    // stat() fails when the file doesn't exist. A write-ahead log beside the database would mean
    // that Logon() had begun to change it before refusing it.
    EXPECT_NE(stat((path + "-wal").c_str(), &info), 0) << "a journal was made beside it";
  }
}

TEST(StoreSession, AnEmptyFileBecomesANewStore) {
  korvel::testing::TempFolder temp;
  const std::string path = temp.file("empty.db");
  // SQLite takes a file of zero length for a database without tables, so there is nothing of
  // another program's to preserve.
  korvel::testing::WriteWholeFile(path, "");
  Session session;
  session.Logon(path);
  EXPECT_EQ(session.Stores().DefaultStore().GetDefaultFolder(kFolderInbox).Name(), "Inbox");
}

// A store as format 1 wrote it: the content in the items row, no key for a missing End.
void WriteFormatOneStore(const std::string& path, const Bytes& appointment, const Bytes& unreadable) {
  // The file doesn't exist yet, and true is passed here; the tests that reopen an existing store
  // pass false.
  SqliteDb db(path, true);
  db.Exec(R"sql(
    CREATE TABLE store_info(key TEXT PRIMARY KEY, value TEXT NOT NULL);
    INSERT INTO store_info VALUES('format', '1');
    CREATE TABLE folders(id INTEGER PRIMARY KEY, entry_id TEXT NOT NULL UNIQUE, parent_id INTEGER REFERENCES folders(id),
      name TEXT NOT NULL, name_key TEXT NOT NULL, container_class TEXT NOT NULL, default_number INTEGER UNIQUE,
      home_page TEXT NOT NULL DEFAULT '', show_home_page INTEGER NOT NULL DEFAULT 0);
    CREATE UNIQUE INDEX folders_sibling_names ON folders(parent_id, name_key);
    CREATE TABLE folder_props(folder_id INTEGER NOT NULL REFERENCES folders(id), tag INTEGER NOT NULL,
      value BLOB NOT NULL, PRIMARY KEY(folder_id, tag)) WITHOUT ROWID;
    CREATE TABLE items(id INTEGER PRIMARY KEY, entry_id TEXT NOT NULL UNIQUE, folder_id INTEGER NOT NULL REFERENCES folders(id),
      item_type INTEGER NOT NULL, subject TEXT NOT NULL, modified INTEGER NOT NULL, start_key INTEGER, end_key INTEGER,
      content BLOB NOT NULL);
    CREATE INDEX items_by_folder ON items(folder_id, id);
    CREATE INDEX items_by_start ON items(folder_id, start_key);
    CREATE INDEX items_by_end ON items(folder_id, end_key);
    INSERT INTO folders(id, entry_id, parent_id, name, name_key, container_class, default_number) VALUES
      (1, 'A1', NULL, 'Personal Folders', 'personal folders', '', NULL),
      (2, 'A2', 1, 'Deleted Items', 'deleted items', 'IPF.Note', 3),
      (3, 'A3', 1, 'Calendar', 'calendar', 'IPF.Appointment', 9);
  )sql");
  // Row B1 goes into folder 3, the calendar. Its start_key of 1000 doesn't correspond to the start
  // inside the content, and its end_key is NULL. The windows checked after the upgrade follow the
  // date in the content.
  Statement insert(db, "INSERT INTO items(entry_id, folder_id, item_type, subject, modified, start_key, end_key, content) "
                       "VALUES(?, 3, 1, ?, 1000, ?, NULL, ?)");
  insert.Bind(1, "B1").Bind(2, "no end").Bind(3, std::int64_t{1000}).BindBlob(4, appointment).Run();
  // Row B2 has neither key, and its content can't be decoded to supply them, so it stands for an
  // item whose dates can't be recovered.
  Statement broken(db, "INSERT INTO items(entry_id, folder_id, item_type, subject, modified, start_key, end_key, content) "
                       "VALUES('B2', 3, 1, 'broken', 2000, NULL, NULL, ?)");
  broken.BindBlob(1, unreadable).Run();
}

TEST(StoreSession, AStoreOfFormatOneIsBroughtUpToDateWithNothingLost) {
  korvel::testing::TempFolder temp;
  const std::string path = temp.file("old.db");
  MessageContent appointment;
  appointment.itemType = kAppointmentItem;
  appointment.messageClass = "IPM.Appointment";
  appointment.properties[kTagSubject] = std::string("no end");
  appointment.properties[kTagStartDate] = base::MakeUtcTime(2020, 1, 1, 9, 0, 0);
  appointment.body = "kept";
  // Three bytes are too few for a message file, which has 8 magic bytes in front and a 4-byte
  // check sum at the end.
  WriteFormatOneStore(path, EncodeMessageFile(appointment), Bytes{1, 2, 3});

  Session session;
  // Logging on is what performs the upgrade; the test calls no separate step for it.
  session.Logon(path);
  Store store = session.Stores().DefaultStore();
  Folder calendar = store.GetDefaultFolder(kFolderCalendar);
  Item upgraded = store.GetMessageFromID("B1");
  EXPECT_EQ(upgraded.Content(), appointment);
  EXPECT_EQ(upgraded.Start(), base::MakeUtcTime(2020, 1, 1, 9, 0, 0));
  // The format 1 table has no column for the size, yet the item must report the length of its
  // encoded content.
  EXPECT_EQ(upgraded.Size(), EncodeMessageFile(appointment).size());
  // Its missing End now counts as its Start; the unreadable item is kept, in every window.
  EXPECT_EQ(calendar.Items().Restrict("End > 2019-12-31 AND Start < 2020-01-02").Count(), 2u);
  // With its End counting as 1 January 2020 at 09:00, B1 is outside this window. The one match is
  // the unreadable B2, which has no dates to exclude it.
  EXPECT_EQ(calendar.Items().Restrict("End > 2020-06-01").Count(), 1u);
  // The damaged content stays an error when it is read, while the subject kept in the row is still
  // available.
  EXPECT_STORE_ERROR(store.GetMessageFromID("B2").Body(), kErrCorruptData);
  EXPECT_EQ(store.GetMessageFromID("B2").Subject(), "broken");
  std::vector<std::string> bySubject;
  // "broken" was inserted second, so finding it first shows that sorting works on upgraded rows.
  for (const Item& item : calendar.Items().Sort(ItemOrder::kSubject).Page(0, 10)) bySubject.push_back(item.Subject());
  EXPECT_EQ(bySubject, (std::vector<std::string>{"broken", "no end"}));

  // A connection of its own checks what was really written to the file, not what the session holds
  // in memory.
  SqliteDb db(path, false);
  Statement format(db, "SELECT value FROM store_info WHERE key='format'");
  ASSERT_TRUE(format.Step());
  EXPECT_EQ(format.Text(0), "2");
  Statement check(db, "PRAGMA integrity_check");
  ASSERT_TRUE(check.Step());
  EXPECT_EQ(check.Text(0), "ok");
}

TEST(StoreSession, ANewerFormatIsRefused) {
  korvel::testing::TempFolder temp;
  std::string path = temp.file("newer.db");
  {
    Session session;
    // Makes a valid store of the current format; leaving the block ends the session before the
    // file is altered.
    session.Logon(path);
  }
  {
    SqliteDb db(path, false);
    // Everything but the format number stays valid, so the number alone must cause the refusal.
    db.Exec("UPDATE store_info SET value='99' WHERE key='format'");
  }
  Session session;
  EXPECT_STORE_ERROR(session.Logon(path), kErrFail);
}


// Reads every folder and item of the store as a shell or a run would; every failure must be a
// StoreError. Returns how many failed.
int ReadEverything(const std::string& path) {
  int failures = 0;
  // Counts a StoreError and carries on. Any other exception passes through and fails the
  // EXPECT_NO_THROW in the test that calls this function.
  auto attempt = [&](auto&& read) {
    try {
      read();
    } catch (const StoreError&) {
      ++failures;
    }
  };
  Session session;
  bool open = false;
  attempt([&] {
    session.Logon(path);
    open = true;
  });
  // Without a successful logon there is no store to walk, so the reading ends here.
  if (!open) return failures + 1;
  Store store = session.Stores().DefaultStore();
  std::vector<Folder> folders;
  attempt([&] { folders.push_back(store.RootFolder()); });
  // The vector grows while it is walked, as the children found are appended and visited later. It
  // is indexed anew each time, because push_back() may move the elements and leave references
  // dangling. The limit of 100 ends the walk even if damaged parent links form a loop.
  for (std::size_t i = 0; i < folders.size() && i < 100; ++i) {
    attempt([&] {
      FolderCollection children = folders[i].Folders();
      for (auto child = children.GetFirst(); child; child = children.GetNext()) folders.push_back(*child);
    });
    attempt([&] {
      (void)folders[i].Name();
      (void)folders[i].Fields(DaslName(0x79030102));
      // Sorting by modification time makes the walk depend on more of the stored data than the
      // saved order would.
      ItemCollection items = folders[i].Items().Sort(ItemOrder::kModificationTime, true);
      for (auto item = items.GetFirst(); item; item = items.GetNext()) {
        // A nested attempt, so that one unreadable item doesn't end the walk. An error from
        // GetFirst() or GetNext() goes to the outer attempt and ends this folder's walk alone.
        attempt([&] {
          (void)item->Body();
          (void)item->Attachments().Count();
        });
      }
    });
  }
  return failures;
}

TEST(StoreSession, ADamagedStoreFileGivesStoreErrorsAndNeverACrash) {
  korvel::testing::TempFolder temp;
  const std::string path = temp.file("damaged.db");
  {
    Session session;
    session.Logon(path);
    Folder tasks = session.Stores().DefaultStore().GetDefaultFolder(kFolderTasks);
    // ReadEverything() asks for this same property, so folder properties are read from the damaged
    // file too.
    tasks.PutFields(DaslName(0x79030102), Bytes(48, 1));
    tasks.Save();
    // 200 bodies of 3000 characters make about 600,000 bytes, well over the size asserted below.
    // The letter changes from item to item: i = 27 gives 'b'.
    for (int i = 0; i < 200; ++i) {
      Item item = tasks.Items().Add(kTaskItem);
      item.SetSubject("task " + std::to_string(i));
      item.SetBody(std::string(3000, static_cast<char>('a' + i % 26)));
      item.Save();
    }
  }
  {
    SqliteDb db(path, false);
    // Copies the write-ahead log into the main file and empties it. Otherwise recent pages might
    // be in the log alone, and the copy read below would lack them.
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  const std::string whole = korvel::testing::ReadWholeFile(path);
  // The offsets below need a large file: size - 8192 would wrap round for a very small one, and
  // the damaged stretches are meant to fall in different places.
  ASSERT_GT(whole.size(), 200000u);
  struct Damage {
    const char* what;
    std::string bytes;
  };
  std::vector<Damage> damages;
  damages.push_back({"cut in half", whole.substr(0, whole.size() / 2)});
  // Starting at 4096 leaves SQLite's header at the front intact, so damage may come to light only
  // after the file has been opened. The fractions of the size need not fall on a page boundary, so
  // one stretch can spoil parts of two pages.
  for (const std::size_t at : {std::size_t{4096}, whole.size() / 3, whole.size() / 2, whole.size() - 8192}) {
    std::string bytes = whole;
    // Writes a varied pattern in place of the old bytes, 0x5A first and 0xD9 next, and keeps the
    // length unchanged.
    for (std::size_t i = 0; i < 4096 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<char>((i * 131) ^ 0x5A);
    damages.push_back({"a page overwritten", bytes});
  }
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    // The -wal and -shm files are removed along with this. If they were left from an earlier
    // round, SQLite could apply their pages to the new damaged file and hide the damage.
    korvel::testing::WriteWholeFile(path, damage.bytes);
    ::unlink((path + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
    EXPECT_NO_THROW(ReadEverything(path));
    // Reading must not alter a damaged store, so that whatever is left in it can still be
    // recovered. Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
    EXPECT_TRUE(korvel::testing::ReadWholeFile(path) == damage.bytes) << "the damaged file was written to";
  }
}

}  // namespace
}  // namespace korvel::platform::store
