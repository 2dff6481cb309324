// SPDX-License-Identifier: Apache-2.0
// The folders of other users that a user reaches, in their order of precedence, on both engines.
#include "tests/common/admin_data/admin_data_fixture.h"

namespace korvel::common::testing {
namespace {

class FolderLists : public AdminDataTest {
 protected:
  void SetUp() override {
    AdminDataTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ann_ = AddUser("ann");
    bob_ = AddUser("bob");
  }
  // Folder ID to level of the list of a user.
  std::map<std::int32_t, std::int32_t> Levels(std::int32_t user) {
    FolderListMap list;
    EXPECT_EQ(kDbSuccess, db_.GetOtherFolderFromUserID(user, list));
    std::map<std::int32_t, std::int32_t> levels;
    for (const auto& [id, row] : list) levels[id] = row.AccessLevel;
    return levels;
  }
  using Levels_t = std::map<std::int32_t, std::int32_t>;
  std::int32_t ann_ = 0;
  std::int32_t bob_ = 0;
};

TEST_P(FolderLists, NoRightsNoShares) { EXPECT_TRUE(Levels(bob_).empty()); }

TEST_P(FolderLists, ASharedRootBringsItsInheritingChildren) {
  const auto root = AddFolder("Root", -1, ann_);
  const auto child = AddFolder("Child", root, ann_, 1);
  const auto deeper = AddFolder("Deeper", child, ann_, 1);
  AddFolder("Closed", root, ann_, 0);
  AddRight(ann_, 0, root, 15);
  AddShare(ann_, bob_, 1, 3);
  EXPECT_EQ((Levels_t{{root, 3}, {child, 3}, {deeper, 3}}), Levels(bob_));
  FolderListMap list;
  ASSERT_EQ(kDbSuccess, db_.GetOtherFolderFromUserID(bob_, list));
  EXPECT_EQ("Child", list.at(child).FolderName);
  EXPECT_EQ(root, list.at(child).Parent);
  EXPECT_EQ(ann_, list.at(child).UserID);
}

TEST_P(FolderLists, AReachedFolderBringsItsParentsAtLevelZero) {
  const auto top = AddFolder("Top", -1, ann_);
  const auto mid = AddFolder("Mid", top, ann_);
  const auto low = AddFolder("Low", mid, ann_);
  AddFolder("LowChild", low, ann_, 1);  // a reached folder that is not a root brings no children
  AddRight(ann_, 0, low, 7);
  AddShare(ann_, bob_, 1, 7);
  EXPECT_EQ((Levels_t{{top, 0}, {mid, 0}, {low, 7}}), Levels(bob_));
}

TEST_P(FolderLists, GroupRightsCountOnlyWithAUserRightOfHisOwn) {
  const auto team = AddGroup("Team");
  ASSERT_EQ(kDbSuccess, db_.NewUserMapGroup(team, bob_));
  const auto teamFolder = AddFolder("TeamFolder", -1, ann_);
  const auto shared = AddFolder("Shared", -1, ann_);
  AddRight(team, 1, teamFolder, 3);
  AddRight(ann_, 0, shared, 15);
  AddShare(ann_, bob_, 1, 1);
  // Bob holds no user right: his group's folder is not listed; the share is (with ann's group
  // rights none).
  EXPECT_EQ((Levels_t{{shared, 1}}), Levels(bob_));
  const auto own = AddFolder("Own", -1, ann_);
  AddRight(bob_, 0, own, 1);
  EXPECT_EQ((Levels_t{{teamFolder, 3}, {shared, 1}, {own, 1}}), Levels(bob_));
}

TEST_P(FolderLists, AShareLiftsAnExplicitLevelZero) {
  const auto folder = AddFolder("F", -1, ann_);
  AddRight(bob_, 0, folder, 0);
  AddRight(ann_, 0, folder, 15);
  AddShare(ann_, bob_, 1, 7);
  EXPECT_EQ((Levels_t{{folder, 7}}), Levels(bob_));
}

TEST_P(FolderLists, EarlierSourcesWin) {
  const auto folder = AddFolder("F", -1, ann_);
  const auto carl = AddUser("carl");
  const auto team = AddGroup("Team");
  ASSERT_EQ(kDbSuccess, db_.NewUserMapGroup(team, bob_));
  AddRight(bob_, 0, folder, 1);
  AddRight(ann_, 0, folder, 15);
  AddShare(ann_, bob_, 1, 15);
  EXPECT_EQ((Levels_t{{folder, 1}}), Levels(bob_));  // his own right first

  const auto other = AddFolder("Other", -1, carl);
  AddRight(carl, 0, other, 15);
  AddShare(carl, team, 2, 3);  // through his group: after the direct share of ann
  AddRight(ann_, 0, other, 15);
  const auto levels = Levels(bob_);
  EXPECT_EQ(15, levels.at(other));
}

TEST_P(FolderLists, ALoopInParentEnds) {
  const auto a = AddFolder("A", -1, ann_);
  const auto b = AddFolder("B", a, ann_, 1);
  const auto c = AddFolder("C", b, ann_, 1);
  Exec("update Folders set Parent=? where ID=?", {c, a});
  AddRight(ann_, 0, b, 7);
  AddShare(ann_, bob_, 1, 7);
  EXPECT_EQ((Levels_t{{a, 0}, {b, 7}, {c, 0}}), Levels(bob_));
  // The loop does not stop the other sources' walks.
  const auto r = AddFolder("R", -1, ann_);
  const auto s = AddFolder("S", r, ann_, 1);
  AddRight(ann_, 0, r, 3);
  Exec("insert into Folders(FolderName,Parent,UserID,InheritParentAccess) values('T',?,?,1)", {s, ann_});
  const auto levels = Levels(bob_);
  EXPECT_EQ(7, levels.at(r));  // the share's level
  EXPECT_EQ(7, levels.at(s));
}

KORVEL_INSTANTIATE_ENGINES(FolderLists);

}  // namespace
}  // namespace korvel::common::testing
