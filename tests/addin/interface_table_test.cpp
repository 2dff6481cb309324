// SPDX-License-Identifier: Apache-2.0
// The interface table from the UI thread and a worker thread, on a real store file.
#include "addin/interface_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/addin/log_capture.h"
#include "tests/support/temp_folder.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

// Checks that CGIT gives each asking thread handles to the registered store and root folder that
// it can use while another thread works with its own. The fixture logs on to a real store file and
// calls InitGIT before the two registrations, because a registration before it is refused.
// GetStore and GetRootFolder fill an optional and return a code. Further cases follow the table
// through Revoke and a new start, through calls made too early, and through a store file that has
// disappeared.
constexpr std::uint32_t kCounterTag = 0x79200003;

class InterfaceTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Logon(temp.file("store.db"));
    // A fatal failure in SetUp keeps gtest from running the test body, so no case starts with a
    // half-filled table.
    ASSERT_EQ(table.InitGIT(), kOk);
    ASSERT_EQ(table.RegisterStore(session.Stores().DefaultStore()), kOk);
    ASSERT_EQ(table.RegisterRootFolder(session.Stores().DefaultStore().RootFolder()), kOk);
  }

  // Declared first, so the directory outlives the session and the table that use the store file in
  // it.
  testing::TempFolder temp;
  store::Session session;
  CGIT table;
};

// The UI thread and a worker each write through what the table gave them, at the same time,
// and each sees the other's saved values afterwards.
TEST_F(InterfaceTableTest, EachThreadGetsAHandleItMayUseAlongsideTheOthers) {
  constexpr int kRounds = 30;
  std::atomic<int> workerFailures{0};
  std::string workerRootId;
  std::string workerPath;
  // Both threads run this same work. Failures are counted and checked after the join, and the two
  // strings may be null, as they are for the UI thread.
  auto work = [&](std::uint32_t tag, std::atomic<int>& failures, std::string* rootId, std::string* path) {
    for (int i = 0; i < kRounds; ++i) {
      // New optionals in each round make the table hand out both handles again every time.
      std::optional<store::Folder> root;
      std::optional<store::Store> handle;
      if (table.GetRootFolder(root) != kOk || table.GetStore(handle) != kOk) {
        ++failures;
        // Stops here, because the code below dereferences both optionals.
        return;
      }
      // An exception that left the worker's function would end the whole program, so store errors
      // are turned into a count.
      try {
        // Each thread writes a property tag of its own, so the value left at the end does not
        // depend on which thread came last.
        root->PutFields(store::DaslName(tag), std::int32_t{i});
        root->Save();
        handle->GetDefaultFolder(store::kFolderInbox).Items().Add(store::kMailItem).Save();
      } catch (const store::StoreError&) {
        ++failures;
      }
      if (rootId) *rootId = root->EntryID();
      if (path) *path = handle->Path();
    }
  };
  // std::thread copies its arguments, so the counter is passed by std::ref and the strings by
  // address.
  std::thread worker(work, kCounterTag + 0x10000, std::ref(workerFailures), &workerRootId, &workerPath);
  std::atomic<int> uiFailures{0};
  work(kCounterTag, uiFailures, nullptr, nullptr);
  // The strings are plain variables without a lock; only after the join may this thread read them.
  worker.join();
  EXPECT_EQ(uiFailures, 0);
  EXPECT_EQ(workerFailures, 0);

  const store::Store own = session.Stores().DefaultStore();
  EXPECT_EQ(workerRootId, own.RootFolder().EntryID());
  EXPECT_EQ(workerPath, own.Path());
  // The rounds count from 0, so the last value saved is 29.
  EXPECT_EQ(own.RootFolder().Fields(store::DaslName(kCounterTag + 0x10000)), store::Value(std::int32_t{kRounds - 1}));
  // Both threads add to the same inbox: 2 times 30 is 60 items, and a smaller count would mean
  // that an addition was lost.
  EXPECT_EQ(own.GetDefaultFolder(store::kFolderInbox).Items().Count(), 2u * kRounds);
}

TEST_F(InterfaceTableTest, RevokeEndsTheHandOutAndIsHarmlessTwice) {
  std::optional<store::Folder> kept;
  // The handle is taken on a worker and kept beyond both that thread and the Revoke below.
  std::thread([&] { EXPECT_EQ(table.GetRootFolder(kept), kOk); }).join();
  ASSERT_TRUE(kept);

  testing::LogCapture log;
  table.Revoke();
  table.Revoke();
  EXPECT_FALSE(table.initialised());
  std::optional<store::Store> handle;
  EXPECT_EQ(table.GetStore(handle), kErrNotInitialised);
  EXPECT_FALSE(handle);
  std::thread([&] {
    std::optional<store::Folder> root;
    EXPECT_EQ(table.GetRootFolder(root), kErrNotInitialised);
    EXPECT_FALSE(root);
  }).join();
  // Each refused request leaves one error line with its code.
  EXPECT_EQ(log.Count(google::GLOG_ERROR, "GetStore failed, hRes: 0x800401f0"), 1);
  EXPECT_EQ(log.Count(google::GLOG_ERROR, "GetRootFolder failed, hRes: 0x800401f0"), 1);
  // What a thread took before stays usable by it.
  EXPECT_EQ(kept->Name(), session.Stores().DefaultStore().RootFolder().Name());

  // A new start registers again; threads get handles of the new registration.
  ASSERT_EQ(table.InitGIT(), kOk);
  ASSERT_EQ(table.RegisterStore(session.Stores().DefaultStore()), kOk);
  ASSERT_EQ(table.RegisterRootFolder(session.Stores().DefaultStore().RootFolder()), kOk);
  std::thread([&] {
    std::optional<store::Folder> root;
    EXPECT_EQ(table.GetRootFolder(root), kOk);
  }).join();
}

TEST(InterfaceTable, RequestsBeforeRegistrationFailWithTheirCode) {
  // Must exist before the first call, since it is to count the lines that the calls below write.
  testing::LogCapture log;
  CGIT table;
  EXPECT_FALSE(table.initialised());
  testing::TempFolder temp;
  store::Session session;
  session.Logon(temp.file("store.db"));
  EXPECT_EQ(table.RegisterStore(session.Stores().DefaultStore()), kErrNotInitialised);
  EXPECT_EQ(log.Count(google::GLOG_ERROR, "RegisterStore failed, hRes: 0x800401f0"), 1);
  EXPECT_EQ(table.InitGIT(), kOk);
  EXPECT_EQ(table.InitGIT(), kOk);
  // The second InitGIT succeeds as well but does not log the line again.
  EXPECT_EQ(log.Count(google::GLOG_INFO, "IID_IGlobalInterfaceTable OK"), 1);
  std::optional<store::Folder> root;
  // After InitGIT the code is a different one: the table is ready, but nothing has been registered
  // in it.
  EXPECT_EQ(table.GetRootFolder(root), kErrNotRegistered);
  EXPECT_EQ(log.Count(google::GLOG_ERROR, "GetRootFolder failed, hRes: 0x80070057"), 1);
}

// A registered store whose file went away gives the worker a failure, not a crash.
TEST(InterfaceTable, AWorkerHandleThatCannotBeOpenedIsAFailure) {
  testing::TempFolder temp;
  store::Session session;
  const std::string path = temp.file("gone/store.db");
  session.Logon(path);
  CGIT table;
  table.InitGIT();
  table.RegisterStore(session.Stores().DefaultStore());
  table.RegisterRootFolder(session.Stores().DefaultStore().RootFolder());
  // Removed only after registration, so the table still holds its entries and the failure appears
  // when the worker asks for a handle.
  std::filesystem::remove_all(temp.file("gone"));
  std::thread([&] {
    std::optional<store::Store> handle;
    // Any failure code will do; what counts is that no exception leaves the thread and the
    // optional stays empty.
    EXPECT_NE(table.GetStore(handle), kOk);
    EXPECT_FALSE(handle);
  }).join();
}

}  // namespace
}  // namespace korvel::addin
