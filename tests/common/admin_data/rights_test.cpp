// SPDX-License-Identifier: Apache-2.0
// Rights on folders, inherited rights, group members and shares, on both engines.
#include "tests/common/admin_data/admin_data_fixture.h"

namespace korvel::common::testing {
namespace {

// Checks who may do what on a folder or with a user's data, and how rights pass down the folder
// tree and through groups. Folder rights are collected by walking from a folder to its parents
// into a map keyed by holder id and holder type, while shares between users are kept in maps of
// their own. Rows are put in place with AddRight and AddShare or with the writers of db_, then
// read back through the map calls. The two kinds number their holders differently: a folder right
// uses 0 for a user and 1 for a group, a share uses 1 and 2.
class Rights : public AdminDataTest {};

TEST_P(Rights, InheritanceThreeLevelsDeep) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  const auto carl = AddUser("carl");
  const auto team = AddGroup("Team");
  const auto top = AddFolder("Top", -1, ann, 0);
  const auto mid = AddFolder("Mid", top, ann, 1);
  const auto low = AddFolder("Low", mid, ann, 1);
  const auto leaf = AddFolder("Leaf", low, ann, 1);
  AddRight(ann, 0, top, 15);
  AddRight(bob, 0, top, 7);
  AddRight(team, 1, mid, 3);
  // Bob now has level 7 on Top and level 1 on Low. Seen from Leaf, Low is nearer, so 1 counts
  // although it is the lower level.
  AddRight(bob, 0, low, 1);
  AddRight(carl, 0, leaf, 1);
  FolderAccessMap rights;
  ASSERT_EQ(kDbSuccess, db_.GetFolderMapFromFolderID(leaf, rights));
  // Five rows give four entries, because bob's two rows fall under one key.
  ASSERT_EQ(4u, rights.size());
  // OwnRow is 1 for a right set on the asked folder itself and 0 for one that came from a parent.
  const auto& own = rights.at({carl, 0});
  EXPECT_EQ(1, own.OwnRow);
  EXPECT_EQ("carl", own.HolderName);
  const auto& nearest = rights.at({bob, 0});  // low's row wins over top's
  EXPECT_EQ(1, nearest.AccessLevel);
  EXPECT_EQ(0, nearest.OwnRow);
  EXPECT_EQ("bob", nearest.HolderName);
  EXPECT_EQ("Team", rights.at({team, 1}).HolderName);
  EXPECT_EQ(3, rights.at({team, 1}).AccessLevel);
  EXPECT_EQ(15, rights.at({ann, 0}).AccessLevel);
  for (const auto& [key, entry] : rights) EXPECT_EQ(1, entry.Resolved);

  // Mid does not inherit from top once the flag is cleared: top's rows stop coming.
  Exec("update Folders set InheritParentAccess=0 where ID=?", {mid});
  rights.clear();
  ASSERT_EQ(kDbSuccess, db_.GetFolderMapFromFolderID(leaf, rights));
  // The walk still reaches Mid, so the team's right there stays beside carl's and bob's. Ann's
  // only right is on Top, beyond the cleared flag, and drops out.
  EXPECT_EQ(3u, rights.size());
  EXPECT_FALSE(rights.contains({ann, 0}));
}

TEST_P(Rights, FolderWithoutOwnRowsInheritsAndAnswersNoRows) {
  const auto parent = AddFolder("Parent", -1, 1, 0);
  const auto child = AddFolder("Child", parent, 1, 1);
  AddRight(5, 0, parent, 7);
  FolderAccessMap rights;
  // The code tells whether the folder has rows of its own, not whether the map is empty. The
  // inherited right is delivered all the same, so a caller must not treat kDbNoRows as no access.
  EXPECT_EQ(kDbNoRows, db_.GetFolderMapFromFolderID(child, rights));
  ASSERT_EQ(1u, rights.size());
  EXPECT_EQ(7, rights.at({5, 0}).AccessLevel);
  EXPECT_EQ(0, rights.at({5, 0}).OwnRow);
  EXPECT_EQ("", rights.at({5, 0}).HolderName);  // no user 5
}

TEST_P(Rights, AUserAndAGroupWithOneIdAreTwoEntries) {
  const auto folder = AddFolder("F", -1, 1, 0);
  // The group's row goes in first, yet the user leads the map: keys are ordered by id and then
  // type, and (1, 0) sorts before (1, 1).
  AddRight(1, 1, folder, 3);
  AddRight(1, 0, folder, 15);
  AddRight(1, 0, folder, 1);  // a second row of the same holder: the first stays
  FolderAccessMap rights;
  ASSERT_EQ(kDbSuccess, db_.GetFolderMapFromFolderID(folder, rights));
  ASSERT_EQ(2u, rights.size());
  EXPECT_EQ(0, rights.begin()->first.second);  // the user first
  EXPECT_EQ(15, rights.at({1, 0}).AccessLevel);
}

TEST_P(Rights, ACycleInParentEnds) {
  const auto a = AddFolder("A", -1, 1, 1);
  const auto b = AddFolder("B", a, 1, 1);
  const auto c = AddFolder("C", b, 1, 1);
  // The parents now run from C to B to A and back to C. The walk must stop once it meets a folder
  // again.
  Exec("update Folders set Parent=? where ID=?", {c, a});
  AddRight(7, 0, b, 3);
  AddRight(8, 0, a, 1);
  FolderAccessMap rights;
  EXPECT_EQ(kDbNoRows, db_.GetFolderMapFromFolderID(c, rights));
  EXPECT_EQ(2u, rights.size());
  rights.clear();
  // Wherever on the ring the walk begins, it meets both rights.
  EXPECT_EQ(kDbSuccess, db_.GetFolderMapFromParent(a, rights));
  EXPECT_EQ(2u, rights.size());
  // A loop with no rights at all ends as well.
  const auto x = AddFolder("X", -1, 1, 1);
  const auto y = AddFolder("Y", x, 1, 1);
  Exec("update Folders set Parent=? where ID=?", {y, x});
  rights.clear();
  EXPECT_EQ(kDbNoRows, db_.GetFolderMapFromFolderID(y, rights));
  EXPECT_TRUE(rights.empty());
}

TEST_P(Rights, FolderRightWriters) {
  const auto folder = AddFolder("F", -1, 1, 0);
  // A holder of -1 is accepted with success but writes no row, as with a folder that has no owner.
  EXPECT_EQ(kDbSuccess, db_.NewFolderIDMapSrcID(-1, 0, 15, folder));
  EXPECT_EQ(0, Scalar("select count(*) from Routing"));
  ASSERT_EQ(kDbSuccess, db_.NewFolderIDMapSrcID(3, 1, 7, folder));
  // There is exactly one row at this point, so its ID can be read without a condition.
  const auto routing = static_cast<std::int32_t>(Scalar("select ID from Routing"));
  ASSERT_EQ(kDbSuccess, db_.UpdateFolderIDMapSrcID(routing, 1));
  EXPECT_EQ(1, Scalar("select AccessLevel from Routing where ID=?", {routing}));
  ASSERT_EQ(kDbSuccess, db_.DeleteFolderIDMapSrcID(routing));
  EXPECT_EQ(0, Scalar("select count(*) from Routing"));
}

TEST_P(Rights, SharesOfAUser) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  const auto team = AddGroup("Team");
  UserShareMap shares;
  EXPECT_EQ(kDbNoRows, db_.GetUserAccessFromUserID(ann, shares));
  EXPECT_TRUE(shares.empty());
  // The record holds the holder's id, the level and the holder's type, in that order; the second
  // argument is the user whose data is shared.
  ASSERT_EQ(kDbSuccess, db_.NewUserAccessFromUserID({bob, 1, 1}, ann));
  ASSERT_EQ(kDbSuccess, db_.NewUserAccessFromUserID({team, 3, 2}, ann));
  ASSERT_EQ(kDbSuccess, db_.UpdateUserAccessFromUserID({bob, 7, 1}, ann));
  ASSERT_EQ(kDbSuccess, db_.GetUserAccessFromUserID(ann, shares));
  ASSERT_EQ(2u, shares.size());
  EXPECT_EQ(7, (shares.at({bob, 1}).AccessLevel));
  EXPECT_EQ(3, (shares.at({team, 2}).AccessLevel));
  // The row is found by holder and type. The level 0 given here differs from the stored 3 and the
  // share is still removed.
  ASSERT_EQ(kDbSuccess, db_.DeleteUserAccessFromUserID({team, 0, 2}, ann));
  EXPECT_EQ(1, Scalar("select count(*) from Routing"));
}

TEST_P(Rights, DirectSharesWinOverGroupShares) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  const auto carl = AddUser("carl");
  const auto team = AddGroup("Team");
  const auto crew = AddGroup("Crew");
  ASSERT_EQ(kDbSuccess, db_.NewUserMapGroup(team, bob));
  ASSERT_EQ(kDbSuccess, db_.NewUserMapGroup(team, carl));
  ASSERT_EQ(kDbSuccess, db_.NewUserMapGroup(crew, carl));
  ASSERT_EQ(kDbSuccess, db_.NewUserMapGroup(team, 999));  // a deleted user
  AddShare(ann, bob, 1, 1);
  AddShare(ann, team, 2, 15);
  AddShare(ann, crew, 2, 3);
  SharedUserMap users;
  ASSERT_EQ(kDbSuccess, db_.GetUserMapFromUserID(ann, users));
  // Bob and carl remain: member 999 has no user row and is left out.
  ASSERT_EQ(2u, users.size());
  // Bob's own share of level 1 beats the 15 he would get through the team, so a direct share can
  // also lower access.
  EXPECT_EQ(1, users.at(bob).AccessLevel);
  EXPECT_EQ("bob", users.at(bob).UserName);
  EXPECT_EQ(15, users.at(carl).AccessLevel);  // the first group in key order decides
  // Entries already in the map are kept. Carl stays at 99 and bob, who was missing, is added with
  // the level passed in, 7.
  MemberLevelMap members{{carl, 99}};
  ASSERT_EQ(kDbSuccess, db_.GetFolderMapFromGroupID(team, 7, members));
  EXPECT_EQ(99, members.at(carl));
  EXPECT_EQ(7, members.at(bob));
  // A group without members is a success here, unlike a user without shares, which gives
  // kDbNoRows.
  EXPECT_EQ(kDbSuccess, db_.GetUserMapFromGroupID(AddGroup("Empty"), 7, members));
}

KORVEL_INSTANTIATE_ENGINES(Rights);

}  // namespace
}  // namespace korvel::common::testing
