// SPDX-License-Identifier: Apache-2.0
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/store/sqlite_db.h"
#include "tests/platform/store/store_fixture.h"

namespace korvel::platform::store {
namespace {

// A large item so that a save takes long enough to be cut in the middle.
MessageContent Version(Folder folder, char mark, const std::string& path) {
  Item item = folder.Items().Add(kMailItem);
  item.SetSubject(std::string("version ") + mark);
  item.SetBody(std::string(200000, mark));
  item.Attachments().Add("data.bin", Bytes(3 << 20, static_cast<std::uint8_t>(mark)));
  item.SaveAs(path, kMessageFileType);
  return item.Content();
}

// The child imports the two files in turn into one item and saves it, reporting each save
// through the pipe, until it is killed.
[[noreturn]] void RunChild(const std::string& storePath, const std::string& entryId, const std::string& a,
                           const std::string& b, int reportFd) {
  try {
    Session session;
    session.Logon(storePath);
    Item item = session.Stores().DefaultStore().GetMessageFromID(entryId);
    for (int i = 0; i < 100000; ++i) {
      item.Import(i % 2 == 0 ? a : b, kMessageFileType);
      item.Save();
      char tick = 'x';
      if (write(reportFd, &tick, 1) != 1) break;
    }
  } catch (...) {
  }
  _exit(3);
}

// Waits for one report from the child; false after the deadline.
bool WaitForReport(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 20000) != 1) return false;
  char tick;
  return read(fd, &tick, 1) == 1;
}

TEST_F(StoreTest, AChildKilledDuringImportAndSaveLeavesTheItemWholeOldOrNew) {
  const std::string a = temp.file("a.msg"), b = temp.file("b.msg");
  MessageContent versionA = Version(Inbox(), 'A', a);
  MessageContent versionB = Version(Inbox(), 'B', b);
  Item item = Inbox().Items().Add(kMailItem);
  item.Import(a, kMessageFileType);
  item.Save();
  const std::string id = item.EntryID();

  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      RunChild(StorePath(), id, a, b, fds[1]);
    }
    close(fds[1]);
    // Let a few saves through, then kill at a different point of the next one each round.
    bool reported = true;
    for (int i = 0; i < 1 + round % 3 && reported; ++i) reported = WaitForReport(fds[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(700 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(reported) << "the child made no progress";
    ASSERT_TRUE(WIFSIGNALED(status));

    Session reopened;
    reopened.Logon(StorePath());
    Store after = reopened.Stores().DefaultStore();
    MessageContent stored = after.GetMessageFromID(id).Content();
    EXPECT_TRUE(stored == versionA || stored == versionB) << "subject: " << after.GetMessageFromID(id).Subject();
    SqliteDb db(StorePath(), false);
    Statement check(db, "PRAGMA integrity_check");
    ASSERT_TRUE(check.Step());
    EXPECT_EQ(check.Text(0), "ok");
  }
}

// What the synchronisation stores together: a batch of new items, a change to an item made
// earlier, and the folder's record of how many batches it holds. Each batch is whole or absent.
constexpr int kItemsPerBatch = 40;
const std::string kBatchCount = DaslName(0x79040003);

[[noreturn]] void RunBatchChild(const std::string& storePath, const std::string& folderId,
                                const std::string& counterItemId, int reportFd) {
  try {
    Session session;
    session.Logon(storePath);
    Store store = session.Stores().DefaultStore();
    Folder folder = store.GetFolderFromID(folderId);
    Item counter = store.GetMessageFromID(counterItemId);
    const Value stored = folder.Fields(kBatchCount);
    std::int32_t batches = IsAbsent(stored) ? 0 : std::get<std::int32_t>(stored);
    for (int round = 0; round < 100000; ++round) {
      StoreBatch batch(store);
      ++batches;
      for (int i = 0; i < kItemsPerBatch; ++i) {
        Item item = folder.Items().Add(kTaskItem);
        item.SetSubject("batch " + std::to_string(batches) + " item " + std::to_string(i));
        item.SetBody(std::string(20000, static_cast<char>('a' + i % 26)));
        item.Save();
      }
      counter.SetBody(std::to_string(batches));
      counter.Save();
      folder.PutFields(kBatchCount, batches);
      folder.Save();
      batch.Commit();
      char tick = 'x';
      if (write(reportFd, &tick, 1) != 1) break;
    }
  } catch (...) {
  }
  _exit(3);
}

TEST_F(StoreTest, AChildKilledDuringABatchLeavesEveryBatchWholeOrAbsent) {
  Folder folder = store->RootFolder().Folders().Add("Batches", "IPF.Task");
  Item counter = SavedItem(folder, "counter");
  const std::string folderId = folder.EntryID(), counterId = counter.EntryID();

  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      RunBatchChild(StorePath(), folderId, counterId, fds[1]);
    }
    close(fds[1]);
    bool reported = true;
    for (int i = 0; i < 1 + round % 2 && reported; ++i) reported = WaitForReport(fds[0]);
    // Into the next batch, at a different point each round.
    std::this_thread::sleep_for(std::chrono::microseconds(1500 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(reported) << "the child made no progress";
    ASSERT_TRUE(WIFSIGNALED(status));

    Session reopened;
    reopened.Logon(StorePath());
    Store after = reopened.Stores().DefaultStore();
    Folder stored = after.GetFolderFromID(folderId);
    const std::int32_t batches = std::get<std::int32_t>(stored.Fields(kBatchCount));
    EXPECT_GE(batches, round + 1);
    EXPECT_EQ(stored.Items().Count(), 1u + static_cast<std::size_t>(batches) * kItemsPerBatch);
    EXPECT_EQ(after.GetMessageFromID(counterId).Body(), std::to_string(batches));
    SqliteDb db(StorePath(), false);
    Statement check(db, "PRAGMA integrity_check");
    ASSERT_TRUE(check.Step());
    EXPECT_EQ(check.Text(0), "ok");
  }
}

}  // namespace
}  // namespace korvel::platform::store
