// SPDX-License-Identifier: Apache-2.0
// The folder list of a user: granted folders with their ancestors as structure, inheriting
// descendants of granted roots, shares, and the pruning of folders that lead nowhere.
#include <gtest/gtest.h>

#include <map>

#include "tests/server/data/data_fixture.h"

namespace korvel::testing {
namespace {

using Levels = std::map<int, int>;  // folder ID -> level in the list

// Checks which folders a user's list contains and with which level, by building small folder trees
// and comparing the complete result. ListOf reduces the rows from GetListFolders to a map of
// folder ID and level, so one comparison finds missing folders, unexpected ones and wrong levels.
// Level 0 in a list marks a folder that is there only to connect a granted one to the top. The
// last test needs no database, as it calls the ancestor walk directly on rows in memory.
class FolderListTest : public DataTest {
 protected:
  Levels ListOf(int user) {
    server::ServerFolderMap list;
    EXPECT_EQ(db().GetListFolders(user, list), server::kStatusSuccess);
    Levels levels;
    for (const auto& [id, row] : list) {
      EXPECT_EQ(row.ID, id);
      levels[id] = row.AccessLevel;
    }
    return levels;
  }
};

TEST_P(FolderListTest, ListsFollowGrantsSharesAndPruning) {
  CreateDatabase();
  const int ann = AddUser("ann");
  // Three trees with different purposes: A is a chain without inheritance, B has a chain that
  // inherits plus B3 that does not, and C has two children side by side.
  const int a = AddFolder("A", 0, ann), a1 = AddFolder("A1", a, ann), a2 = AddFolder("A2", a1, ann);
  const int b = AddFolder("B", 0, ann), b1 = AddFolder("B1", b, ann, true), b2 = AddFolder("B2", b1, ann, true);
  const int b3 = AddFolder("B3", b, ann, false);
  const int c0 = AddFolder("C", 0, ann), c1 = AddFolder("C1", c0, ann), c2 = AddFolder("C2", c0, ann);
  const int all[] = {a, a1, a2, b, b1, b2, b3, c0, c1, c2};
  for (int folder : all) AddRight(ann, kSourceUser, folder, kTargetFolder, 15);

  const int gus = AddUser("gus"), hal = AddUser("hal"), ivy = AddUser("ivy"), jon = AddUser("jon"),
            kim = AddUser("kim"), lee = AddUser("lee"), mia = AddUser("mia"), fay = AddUser("fay"),
            ned = AddUser("ned");
  AddRight(gus, kSourceUser, a2, kTargetFolder, 7);
  AddRight(hal, kSourceUser, b, kTargetFolder, 3);
  AddRight(ivy, kSourceUser, a1, kTargetFolder, 0);
  AddRight(jon, kSourceUser, a2, kTargetFolder, 0);
  // B1 has an inheriting child, but B1 is not at the top, so B2 must stay out of Jon's list.
  AddRight(jon, kSourceUser, b1, kTargetFolder, 5);
  AddRight(kim, kSourceUser, c1, kTargetFolder, 0);
  AddRight(kim, kSourceUser, c2, kTargetFolder, 7);
  AddRight(ann, kSourceUser, lee, kTargetUser, 1);
  // If this share counted, Ann's folders could show its level 1 in place of her own 15.
  AddRight(ann, kSourceUser, ann, kTargetUser, 1);  // a share with himself is skipped
  const int group = AddGroup("readers");
  AddMember(group, mia);
  AddRight(ann, kSourceUser, group, kTargetGroup, 3);
  // A group row below 0 lists nothing.
  const int hidden = AddGroup("hidden");
  AddMember(hidden, ned);
  AddRight(hidden, kSourceGroup, c0, kTargetFolder, -1);

  Levels everything1, everything3, everything15;
  for (int folder : all) {
    everything1[folder] = 1;
    everything3[folder] = 3;
    everything15[folder] = 15;
  }
  struct Case {
    const char* what;
    int user;
    Levels expected;
  };
  // Kim shows the pruning: C1 has level 0 and no children, so it goes, while C stays with level 0
  // because C2 below it has 7. For Hal, B passes its 3 to B1 and B2, but B3 lacks the inherit flag
  // and is not listed.
  const Case cases[] = {
      {"a granted subfolder brings its ancestors with level 0", gus, {{a, 0}, {a1, 0}, {a2, 7}}},
      {"a granted root brings its inheriting descendants", hal, {{b, 3}, {b1, 3}, {b2, 3}}},
      {"a level-0 leaf goes with its level-0 ancestors", ivy, {}},
      {"a granted non-root brings no descendants", jon, {{b, 0}, {b1, 5}}},
      {"an ancestor stays while another child of it stays", kim, {{c0, 0}, {c2, 7}}},
      {"a user share carries its level", lee, everything1},
      {"a group share carries its level", mia, everything3},
      {"the owner, with a share to himself", ann, everything15},
      {"no rights and no shares", fay, {}},
      {"a negative group row", ned, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ListOf(c.user), c.expected);
  }

  server::ServerFolderMap list;
  EXPECT_EQ(db().GetListFolders(-1, list), server::kStatusNotLoggedIn);
}

TEST_P(FolderListTest, RowsCarryTheFolderColumnsUnescaped) {
  CreateDatabase();
  const int ann = AddUser("ann");
  // The quote, comma and brackets are stored in escaped form by AddFolder, so the name matches
  // below only if the list undoes that.
  const int folder = AddFolder("Mail, 'old' [2024]", 0, ann);
  AddRight(ann, kSourceUser, folder, kTargetFolder, 15);
  server::ServerFolderMap list;
  ASSERT_EQ(db().GetListFolders(ann, list), server::kStatusSuccess);
  ASSERT_EQ(list.size(), 1u);
  const auto& row = list.at(folder);
  EXPECT_EQ(row.FolderName, "Mail, 'old' [2024]");
  EXPECT_EQ(row.UserID, ann);
  EXPECT_EQ(row.Parent, 0);
  EXPECT_EQ(row.LastItemUpdate, "20240101000000000");
}

TEST(CollectParentsWithoutAccess, StopsAtAccessMissingRowsAndCycles) {
  server::ServerFolderMap rows;
  auto add = [&](int id, int parent, int level) {
    server::ServerFolderRow row;
    row.ID = id;
    row.Parent = parent;
    row.AccessLevel = level;
    rows.emplace(id, row);
  };
  // The rows form the chain 3 -> 2 -> 1, which ends at level 3, and the loop 4 -> 5 -> 4. Row 5
  // has -1 to show that a negative level counts as no access, just like 0.
  add(1, 0, 3);
  add(2, 1, 0);
  add(3, 2, 0);
  add(4, 5, 0);
  add(5, 4, -1);
  server::ServerFolderMap out;
  // The result tells whether the walk ran into a cycle, not whether it found anything. The
  // starting row is collected too when it has no access.
  EXPECT_FALSE(server::CollectParentsWithoutAccess(3, rows, out));
  EXPECT_EQ(out.size(), 2u);  // 3 and 2; 1 has access
  out.clear();
  EXPECT_TRUE(server::CollectParentsWithoutAccess(4, rows, out));  // 4 -> 5 -> 4
  EXPECT_EQ(out.size(), 2u);
  out.clear();
  // An unknown starting ID is no cycle and collects nothing.
  EXPECT_FALSE(server::CollectParentsWithoutAccess(99, rows, out));
  EXPECT_TRUE(out.empty());
}

KORVEL_INSTANTIATE_ENGINES(FolderListTest);

}  // namespace
}  // namespace korvel::testing
