// SPDX-License-Identifier: Apache-2.0
// Effective access levels from user rows, groups, inheritance and shares, and the rule for
// administering rights.
#include <gtest/gtest.h>

#include "tests/server/data/data_fixture.h"

namespace korvel::testing {
namespace {

using server::kStatusNoPermission;
using server::kStatusNotLoggedIn;
using server::kStatusSuccess;

// Writes users, groups, folders and Routing rows into a new database and checks which level a user
// ends up with on a folder, and who may look that level up for somebody else. CreateDatabase has
// to come first, because the row helpers and db() use the connections it makes. The rows go in
// through the plain fixture connection, and the answers come from CDBConnect, which returns a
// status and puts the level in an out parameter. A success status with level -1 means that no
// source gave the user anything.
class AccessTest : public DataTest {};

TEST_P(AccessTest, LevelsFromEverySourceInTheirOrder) {
  CreateDatabase();
  const int ann = AddUser("ann"), bob = AddUser("bob"), cat = AddUser("cat"), dan = AddUser("dan"),
            eve = AddUser("eve"), fay = AddUser("fay");
  const int g1 = AddGroup("g1"), g2 = AddGroup("g2"), g3 = AddGroup("g3");
  AddMember(g1, bob);
  AddMember(g1, cat);
  AddMember(g2, bob);
  AddMember(g3, dan);
  const int r = AddFolder("R", 0, ann);
  const int s = AddFolder("S", r, ann, true);
  const int t = AddFolder("T", s, ann, true);
  const int u = AddFolder("U", r, ann, false);
  const int v = AddFolder("V", u, ann, true);
  const int w = AddFolder("W", r, ann, false);
  // AddFolder writes no Routing row, so Ann needs these for the owner case to find a level.
  for (int folder : {r, s, t, u, v, w}) AddRight(ann, kSourceUser, folder, kTargetFolder, 15);
  AddRight(bob, kSourceUser, r, kTargetFolder, 1);
  AddRight(g1, kSourceGroup, r, kTargetFolder, 15);
  AddRight(g2, kSourceGroup, u, kTargetFolder, 7);
  // This row must follow the g2 row on the same folder. Bob is in both groups: on U itself the
  // last row counts and gives 3, while V inherits the first one and gives 7. Swapping the two
  // inserts would swap these results.
  AddRight(g1, kSourceGroup, u, kTargetFolder, 3);
  AddRight(ann, kSourceUser, eve, kTargetUser, 7);
  // Dan is only in g3, which has no folder row of its own, so his 3 on T can come only from this
  // share.
  AddRight(ann, kSourceUser, g3, kTargetGroup, 3);

  struct Case {
    const char* what;
    int user;
    int folder;
    int level;
  };
  // Cat has 15 on R through g1, so her -1 on W shows that a folder without the inherit flag does
  // not look at its parent.
  const Case cases[] = {
      {"owner row", ann, r, 15},
      {"own row of 1 beats a group's 15", bob, r, 1},
      {"group row", cat, r, 15},
      {"own row on the parent, inherited", bob, s, 1},
      {"inherited up two levels", bob, t, 1},
      {"group row inherited up two levels", cat, t, 15},
      {"two groups: the last row, not the larger", bob, u, 3},
      {"one group row", cat, u, 3},
      {"inherited group rows: the first row of the parent", bob, v, 7},
      {"no inheritance without the flag", cat, w, -1},
      {"user share", eve, r, 7},
      {"user share on a subfolder", eve, w, 7},
      {"group share", dan, t, 3},
      {"nothing anywhere", fay, r, -1},
      {"unknown folder", bob, 9999, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No case expects -7, so a call that succeeds without setting the level fails the comparison.
    std::int32_t level = -7;
    ASSERT_EQ(db().GetEffectiveAccess(c.folder, c.user, level), kStatusSuccess);
    EXPECT_EQ(level, c.level);
  }
  // -1 grants no right at all, although all its bits are set.
  for (int right : {server::kRightRead, server::kRightCreate, server::kRightEdit, server::kRightDelete}) {
    EXPECT_FALSE(server::HasRight(-1, right));
    EXPECT_TRUE(server::HasRight(15, right));
  }
}

TEST_P(AccessTest, ParentCyclesEndTheWalks) {
  CreateDatabase();
  const int ann = AddUser("ann"), bob = AddUser("bob");
  const int group = AddGroup("g");
  AddMember(group, bob);
  // Two-folder and three-folder cycles, every folder inheriting.
  const int x = AddFolder("X", 0, ann, true), y = AddFolder("Y", x, ann, true);
  // A folder needs an existing parent ID when it is added, so X starts at the top and is hung
  // under Y afterwards: X -> Y -> X. The second cycle closes the same way as P -> O -> Q -> P.
  SetParent(x, y);
  const int p = AddFolder("P", 0, ann, true), q = AddFolder("Q", p, ann, true), o = AddFolder("O", q, ann, true);
  SetParent(p, o);
  for (int folder : {x, y, p, q, o}) {
    SCOPED_TRACE(folder);
    std::int32_t level = 0;
    ASSERT_EQ(db().GetEffectiveAccess(folder, bob, level), kStatusSuccess);
    EXPECT_EQ(level, -1);
  }
  EXPECT_FALSE(logLines().empty());
  // A right inside the cycle is still found by the walk before the cycle closes.
  AddRight(group, kSourceGroup, o, kTargetFolder, 5);
  std::int32_t level = 0;
  // O is the parent of P, so the group's 5 is met one step up.
  ASSERT_EQ(db().GetEffectiveAccess(p, bob, level), kStatusSuccess);
  EXPECT_EQ(level, 5);

  server::ServerFolderMap list;
  AddRight(bob, kSourceUser, y, kTargetFolder, 3);
  // Y leads back to itself through X, so the list has to end its own climb to the ancestors too.
  ASSERT_EQ(db().GetListFolders(bob, list), kStatusSuccess);
  EXPECT_EQ(list.count(y), 1u);
  EXPECT_EQ(list.at(y).AccessLevel, 3);
}

TEST_P(AccessTest, AdministeringRightsFollowsTheDefaultAndTheExceptionList) {
  CreateDatabase();
  const int ann = AddUser("ann"), bob = AddUser("bob");
  const int folder = AddFolder("F", 0, ann);
  AddRight(bob, kSourceUser, folder, kTargetFolder, 3);
  struct Case {
    bool usersMayAdminister;
    bool onExceptionList;
    int expected;
  };
  // Being on the list reverses the default, so the call succeeds exactly when the two flags
  // differ.
  const Case cases[] = {
      {false, false, kStatusNoPermission},
      {false, true, kStatusSuccess},
      {true, false, kStatusSuccess},
      {true, true, kStatusNoPermission},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.usersMayAdminister << c.onExceptionList);
    SetAdminDefault(c.usersMayAdminister);
    // The cases share one database, and an exception left over from the case before would reverse
    // the next result.
    fixture().exec("delete from ExceptionList");
    if (c.onExceptionList) AddException(ann);
    std::int32_t level = -9;
    EXPECT_EQ(db().ResolveFolderAccess(ann, folder, bob, level), c.expected);
    if (c.expected == kStatusSuccess) {
      EXPECT_EQ(level, 3);
    }
  }
  std::int32_t level = 0;
  // The default is still on and -1 is not on the list, so the rule alone would allow this; the
  // missing login has its own status.
  EXPECT_EQ(db().ResolveFolderAccess(-1, folder, bob, level), kStatusNotLoggedIn);
}

TEST_P(AccessTest, DatabaseFailureIsReportedOnceInTheLog) {
  CreateDatabase();
  ASSERT_TRUE(fixture().exec("drop table Routing"));
  std::int32_t level = 0;
  EXPECT_EQ(db().GetEffectiveAccess(1, 1, level), server::kStatusOperationFailed);
  ASSERT_TRUE(db().HasPendingError());
  EXPECT_NE(db().LastErrorText().find("the Class:CDBConnect::GetFolderAccessFromUser"), std::string::npos);
  // Counted after the failed call, so that the difference covers the two LogLastError calls alone.
  // The first writes the line and clears the pending error, and the second finds nothing to write.
  const auto before = logLines().size();
  db().LogLastError();
  db().LogLastError();
  EXPECT_EQ(logLines().size(), before + 1);
  EXPECT_FALSE(db().HasPendingError());
}

KORVEL_INSTANTIATE_ENGINES(AccessTest);

}  // namespace
}  // namespace korvel::testing
