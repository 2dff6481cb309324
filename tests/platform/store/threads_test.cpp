// SPDX-License-Identifier: Apache-2.0
#include <thread>

#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

// Each thread works through its own handle; both see each other's saved items afterwards.
TEST_F(StoreTest, HandlesOnTwoThreadsWriteTheSameStore) {
  constexpr int kItemsPerThread = 40;
  // The folder exists before either thread starts, and only its EntryID string crosses over, so
  // each thread opens a Folder of its own through its own handle.
  Folder shared = store->RootFolder().Folders().Add("Shared", "IPF.Task");
  const std::string sharedId = shared.EntryID();
  // One list per thread, so the two threads never push into the same vector and need no lock; the
  // lists are read only after both joins.
  std::vector<std::string> failures[2];
  auto work = [&](Store handle, int index) {
    // An exception that leaves a thread's function ends the whole process, so a StoreError is kept
    // as text for the main thread to report.
    try {
      Folder folder = handle.GetFolderFromID(sharedId);
      for (int i = 0; i < kItemsPerThread; ++i) {
        Item item = folder.Items().Add(kTaskItem);
        item.SetSubject("thread " + std::to_string(index) + " item " + std::to_string(i));
        item.Save();
        item.SetBody("second save");
        item.Save();
        Folder root = handle.RootFolder();
        // The index moves into the upper half of the tag: 0x79100003 for thread 0, and 0x79100003
        // + 0x10000 = 0x79110003 for thread 1. Both threads save the same root folder, but each
        // owns one field, and neither may lose the other's.
        root.PutFields(DaslName(0x79100003 + static_cast<std::uint32_t>(index << 16)), std::int32_t{i});
        root.Save();
      }
    } catch (const StoreError& e) {
      failures[index].push_back(e.what());
    }
  };
  std::thread first(work, store->OpenHandle(), 0);
  std::thread second(work, store->OpenHandle(), 1);
  first.join();
  second.join();
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(failures[0].empty()) << failures[0].front();
  EXPECT_TRUE(failures[1].empty()) << failures[1].front();

  EXPECT_EQ(shared.Items().Count(), 2u * kItemsPerThread);
  ItemCollection items = shared.Items();
  for (auto item = items.GetFirst(); item; item = items.GetNext()) EXPECT_EQ(item->Body(), "second save");
  // The loop's last value of i is 39, so a lower number would mean a lost write.
  EXPECT_EQ(store->RootFolder().Fields(DaslName(0x79100003)), Value(std::int32_t{kItemsPerThread - 1}));
  EXPECT_EQ(store->RootFolder().Fields(DaslName(0x79110003)), Value(std::int32_t{kItemsPerThread - 1}));
}

TEST_F(StoreTest, AnotherHandleSeesSavedChangesOnly) {
  Store other = store->OpenHandle();
  Item item = SavedItem(Inbox(), "first");
  EXPECT_EQ(other.GetMessageFromID(item.EntryID()).Subject(), "first");
  item.SetSubject("pending");
  EXPECT_EQ(other.GetMessageFromID(item.EntryID()).Subject(), "first");
  Item seen = other.GetMessageFromID(item.EntryID());
  // The delete goes through the other handle, yet the same EntryID must still find the item, now
  // under Deleted Items.
  seen.Delete(0);
  EXPECT_EQ(store->GetMessageFromID(item.EntryID()).Parent().EntryID(),
            store->GetDefaultFolder(kFolderDeletedItems).EntryID());
}

}  // namespace
}  // namespace korvel::platform::store
