// SPDX-License-Identifier: Apache-2.0
#include "addin/sync/owner_folder.h"

#include <gtest/gtest.h>

#include <vector>

#include "addin/folder_helpers.h"
#include "addin/sync/mirror_io.h"
#include "tests/support/addin/log_capture.h"
#include "tests/support/temp_folder.h"

namespace korvel::addin {
namespace {

namespace store = platform::store;

class OwnerFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Logon(temp.file("store.db"));
    publicRoot.emplace(session.Stores().DefaultStore().RootFolder().Folders().Add("Korvel Public Folder"));
  }
  void MarkContainer(store::Folder& folder, std::int32_t ownerId) {
    FolderInfoRecord info;
    info.shareState = 3;
    info.ownerId = ownerId;
    SaveFolderInfo(folder, &info);
  }
  store::Folder Owner(std::int32_t ownerId, const std::string& name, bool& created) {
    return GetOrCreateOwnerFolder(*publicRoot, ownerId, name, kContainerFolderClass, created, true,
                                  [this](const std::string& id) { dropped.push_back(id); });
  }

  testing::TempFolder temp;
  store::Session session;
  std::optional<store::Folder> publicRoot;
  std::vector<std::string> dropped;
};

TEST_F(OwnerFolderTest, MakesTheContainerAndFindsItByItsRecordAfterARename) {
  bool created = false;
  store::Folder made = Owner(7, "Amy Pond(amy)", created);
  EXPECT_TRUE(created);
  EXPECT_EQ(made.HomePage(), HelpPagePath());
  MarkContainer(made, 7);

  made.SetName("Amy's things");
  testing::LogCapture log;
  store::Folder found = Owner(7, "Amy Pond(amy)", created);
  EXPECT_FALSE(created);
  EXPECT_EQ(found.EntryID(), made.EntryID());
  EXPECT_EQ(found.Name(), "Amy Pond(amy)");
  EXPECT_EQ(log.Count(google::GLOG_INFO, "Folder name Amy's things not match Amy Pond(amy)"), 1);
  EXPECT_TRUE(dropped.empty());
}

// A folder of the user's that happens to have the owner's name is neither used nor renamed:
// the container gets a distinct name, and the folder tree is told to stop using that folder.
TEST_F(OwnerFolderTest, AFolderOfTheUserWithTheOwnersNameIsLeftAlone) {
  store::Folder mine = publicRoot->Folders().Add("Rory Williams(rory)", "IPF.Task");
  mine.Items().Add(store::kTaskItem).Save();
  bool created = false;
  store::Folder made = Owner(9, "Rory Williams(rory)", created);
  EXPECT_TRUE(created);
  EXPECT_NE(made.EntryID(), mine.EntryID());
  EXPECT_EQ(made.Name(), "Rory Williams(rory) (2)");
  EXPECT_EQ(dropped, std::vector<std::string>{mine.EntryID()});
  EXPECT_EQ(mine.Name(), "Rory Williams(rory)");
  EXPECT_EQ(mine.Items().Count(), 1u);

  // Next run: the container is found by its record and keeps its name, since the wanted one
  // is still taken.
  MarkContainer(made, 9);
  store::Folder again = Owner(9, "Rory Williams(rory)", created);
  EXPECT_FALSE(created);
  EXPECT_EQ(again.EntryID(), made.EntryID());
  EXPECT_EQ(again.Name(), "Rory Williams(rory) (2)");
}

TEST_F(OwnerFolderTest, AnotherOwnersContainerIsNotTaken) {
  bool created = false;
  store::Folder amy = Owner(7, "Amy Pond(amy)", created);
  MarkContainer(amy, 7);
  store::Folder rory = Owner(9, "Rory Williams(rory)", created);
  EXPECT_TRUE(created);
  EXPECT_NE(rory.EntryID(), amy.EntryID());
}

}  // namespace
}  // namespace korvel::addin
