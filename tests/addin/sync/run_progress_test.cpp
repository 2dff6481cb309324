// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "addin/sync/sync_run.h"

namespace korvel::addin {
namespace {

// 60 % of the bar is spread over the server's folders; without folders the share stays.
TEST(RunProgress, EachFolderGetsItsShareOfTheFolderPhase) {
  EXPECT_EQ(SyncRun::FolderShare(7, 0), 857);
  EXPECT_EQ(SyncRun::FolderShare(6000, 0), 1);
  EXPECT_EQ(SyncRun::FolderShare(6001, 0), 0);
  EXPECT_EQ(SyncRun::FolderShare(0, 42), 42);
}

}  // namespace
}  // namespace korvel::addin
