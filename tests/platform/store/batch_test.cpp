// SPDX-License-Identifier: Apache-2.0
#include <sqlite3.h>

#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

const std::string kItemInfo = DaslName(0x79040102);

TEST_F(StoreTest, ABatchStoresItsWritesTogetherAtCommit) {
  Store other = store->OpenHandle();
  Folder inbox = Inbox();
  std::string id;
  {
    StoreBatch batch(*store);
    Item item = SavedItem(inbox, "in the batch");
    id = item.EntryID();
    inbox.PutFields(kItemInfo, Bytes(176, 7));
    inbox.Save();
    Folder made = store->RootFolder().Folders().Add("Made in the batch");
    made.SetName("Renamed in the batch");
    // Another handle sees nothing before the commit; one opened meanwhile neither.
    EXPECT_STORE_ERROR(other.GetMessageFromID(id), kErrNotFound);
    EXPECT_STORE_ERROR(store->OpenHandle().GetMessageFromID(id), kErrNotFound);
    EXPECT_TRUE(IsAbsent(other.GetDefaultFolder(kFolderInbox).Fields(kItemInfo)));
    batch.Commit();
    EXPECT_STORE_ERROR(batch.Commit(), kErrInvalidArgument);
  }
  EXPECT_EQ(other.GetMessageFromID(id).Subject(), "in the batch");
  EXPECT_EQ(other.GetDefaultFolder(kFolderInbox).Fields(kItemInfo), Value(Bytes(176, 7)));
  EXPECT_TRUE(other.RootFolder().Folders().Find("Renamed in the batch").has_value());
}

TEST_F(StoreTest, ABatchLeftUncommittedStoresNothingAndAFailedWriteInsideIsUndoneAlone) {
  Item kept = SavedItem(Inbox(), "kept");
  std::string lostId;
  {
    StoreBatch batch(*store);
    Item lost = SavedItem(Inbox(), "lost");
    lostId = lost.EntryID();
    kept.SetSubject("changed in the batch");
    kept.Save();
    // A write that fails inside the batch leaves the batch as it was and usable.
    Folder root = store->RootFolder();
    EXPECT_STORE_ERROR(root.Folders().Add("Inbox"), kErrCollision);
    EXPECT_STORE_ERROR(StoreBatch{*store}, kErrInvalidArgument);
    EXPECT_EQ(store->GetMessageFromID(lostId).Subject(), "lost");
  }
  EXPECT_STORE_ERROR(store->GetMessageFromID(lostId), kErrNotFound);
  EXPECT_EQ(store->GetMessageFromID(kept.EntryID()).Subject(), "kept");
  // The handle writes on its own again.
  SavedItem(Inbox(), "after");
  EXPECT_EQ(Inbox().Items().Count(), 2u);
}

// The database may give up a whole transaction when a write inside it fails (a full disk, an
// I/O error); here another program's trigger makes it do so. The batch must then store nothing
// at all: no write after the failure may reach the file on its own.
TEST_F(StoreTest, ABatchThatTheDatabaseGaveUpStoresNothingOfItsLaterWrites) {
  SavedItem(Inbox(), "before the batch");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(StorePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER give_up BEFORE INSERT ON items WHEN NEW.subject='poison' "
                           "BEGIN SELECT RAISE(ROLLBACK, 'the transaction is given up'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  Folder inbox = Inbox();
  {
    StoreBatch batch(*store);
    SavedItem(inbox, "first in the batch");
    EXPECT_THROW(SavedItem(inbox, "poison"), StoreError);
    EXPECT_STORE_ERROR(SavedItem(inbox, "after the failure"), kErrFail);
    inbox.PutFields(kItemInfo, Bytes(176, 7));
    EXPECT_STORE_ERROR(inbox.Save(), kErrFail);
    EXPECT_STORE_ERROR(batch.Commit(), kErrFail);
  }
  Session elsewhere;
  elsewhere.Logon(StorePath());
  Folder seen = elsewhere.Stores().DefaultStore().GetDefaultFolder(kFolderInbox);
  EXPECT_EQ(seen.Items().Count(), 1u);
  EXPECT_TRUE(IsAbsent(seen.Fields(kItemInfo)));
  // The handle writes on its own again once the batch is over.
  SavedItem(inbox, "after the batch");
  EXPECT_EQ(seen.Items().Count(), 2u);
}

TEST_F(StoreTest, TheChangeCounterGrowsWithEveryChangeFromAnyHandleOnly) {
  Store other = store->OpenHandle();
  std::uint64_t seen = store->ChangeCounter();
  EXPECT_EQ(store->ChangeCounter(), seen);

  // Reads change nothing.
  other.RootFolder().Folders().Count();
  Inbox().Items().Count();
  EXPECT_EQ(store->ChangeCounter(), seen);

  auto grew = [&](const char* what) {
    SCOPED_TRACE(what);
    std::uint64_t now = store->ChangeCounter();
    EXPECT_GT(now, seen);
    seen = now;
  };
  Item item = SavedItem(Inbox(), "own write");
  grew("own save");
  SavedItem(other.GetDefaultFolder(kFolderInbox), "other handle's write");
  grew("another handle's save");
  {
    Session elsewhere;
    elsewhere.Logon(StorePath());
    elsewhere.Stores().DefaultStore().GetMessageFromID(item.EntryID()).Delete(0);
  }
  grew("another session's delete");
  item.Save();  // unchanged: nothing written
  EXPECT_EQ(store->ChangeCounter(), seen);
  {
    StoreBatch batch(other);
    other.RootFolder().Folders().Add("One");
    other.RootFolder().Folders().Add("Two");
    EXPECT_EQ(store->ChangeCounter(), seen);  // not committed yet
    batch.Commit();
  }
  grew("another handle's batch");
  EXPECT_EQ(store->ChangeCounter(), seen);
}

}  // namespace
}  // namespace korvel::platform::store
