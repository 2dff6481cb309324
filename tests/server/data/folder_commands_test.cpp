// SPDX-License-Identifier: Apache-2.0
// NewFolder, DeleteFolder, CommitFolders and SetFolderAccess against a real database.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/base/clock.h"
#include "tests/server/data/data_fixture.h"

namespace korvel::testing {
namespace {

using server::kStatusNoPermission;
using server::kStatusNotFound;
using server::kStatusNotLoggedIn;
using server::kStatusOperationFailed;
using server::kStatusSuccess;

// Runs the commands that create, delete, move and rename folders and set rights, then checks the
// outcome both through CDBConnect and by counting rows over the separate fixture connection. Tests
// build a starting state with the DataTest helpers, call a command as some user, and compare its
// status. Refused calls matter as much as accepted ones, so several tests check that the rows are
// unchanged after them. Levels are sums of bits: 2 is create, 4 is edit and 8 is delete, which is
// why cases use values such as 6 or 7.
class FolderCommandsTest : public DataTest {
 protected:
  // The type fields get three different values, so that a mix-up between their columns shows in
  // the query that reads them back.
  server::FolderRequest Request(const std::string& name, int parent, int owner) {
    server::FolderRequest request;
    request.FolderName = name;
    request.ParentID = parent;
    request.Owner = owner;
    request.FolderType = 3;
    request.FolderTypeEx = 4;
    request.SystemFolder = 1;
    return request;
  }
  // A lookup that leaves the level alone returns -9, which no test expects. It asks through db(),
  // so it also sees what other sessions have committed.
  int LevelOf(int user, int folder) {
    std::int32_t level = -9;
    EXPECT_EQ(db().GetEffectiveAccess(folder, user, level), kStatusSuccess);
    return level;
  }
};

TEST_P(FolderCommandsTest, NewFolderCreatesOnceWithTheOwnersFullRight) {
  CreateDatabase();
  const int ann = AddUser("ann"), bob = AddUser("bob");
  auto request = Request("Inbox", 0, ann);
  ASSERT_EQ(db().NewFolder(ann, request), kStatusSuccess);
  EXPECT_GT(request.ID, 0);
  EXPECT_EQ(request.TimeStamp.size(), 17u);
  // No AddRight was made for Ann, so the 15 comes from the row NewFolder itself wrote for the
  // owner.
  EXPECT_EQ(LevelOf(ann, request.ID), 15);
  EXPECT_EQ(Count("select count(*) from Folders where ID=? and FolderType=3 and FolderTypeEx=4 and SystemFolder=1",
                  {request.ID}),
            1);

  // The same name under the same parent (in any letter case) is the same folder.
  auto again = Request("INBOX", 0, ann);
  ASSERT_EQ(db().NewFolder(ann, again), kStatusSuccess);
  EXPECT_EQ(again.ID, request.ID);
  // The second call hands back the stamp of the existing folder and does not make a new one.
  EXPECT_EQ(again.TimeStamp, request.TimeStamp);
  EXPECT_EQ(Count("select count(*) from Folders"), 1);

  // The owner in the request has to be the user who calls; Ann cannot create a folder in Bob's
  // name.
  auto forOther = Request("Theirs", 0, bob);
  EXPECT_EQ(db().NewFolder(ann, forOther), kStatusNoPermission);
  auto notLoggedIn = Request("X", 0, -1);
  EXPECT_EQ(db().NewFolder(-1, notLoggedIn), kStatusNotLoggedIn);
  EXPECT_EQ(Count("select count(*) from Folders"), 1);
}

TEST_P(FolderCommandsTest, NewFolderUnderAnotherUsersFolderNeedsTheCreateRight) {
  CreateDatabase();
  const int ann = AddUser("ann"), bob = AddUser("bob");
  const int annsFolder = AddFolder("Shared", 0, ann);
  AddRight(ann, kSourceUser, annsFolder, kTargetFolder, 15);
  AddRight(bob, kSourceUser, annsFolder, kTargetFolder, 1);
  auto request = Request("Sub", annsFolder, bob);
  EXPECT_EQ(db().NewFolder(bob, request), kStatusNoPermission);
  // A parent that does not exist is answered like one without the right, not with kStatusNotFound.
  auto missingParent = Request("Sub", 4242, bob);
  EXPECT_EQ(db().NewFolder(bob, missingParent), kStatusNoPermission);
  // Level 3 adds the create bit (2) to the 1 Bob had. The request refused above is then sent again
  // unchanged, so the right is the only difference.
  ASSERT_TRUE(fixture().exec("update Routing set AccessLevel=3 where ScrID=? and TargetID=?", {bob, annsFolder}));
  ASSERT_EQ(db().NewFolder(bob, request), kStatusSuccess);
  EXPECT_EQ(Count("select count(*) from Folders where Parent=? and UserID=?", {annsFolder, bob}), 1);
}

TEST_P(FolderCommandsTest, ConcurrentNewFolderUnderAFrozenClockGetsDistinctIds) {
  CreateDatabase();
  const int ann = AddUser("ann");
  // All sessions read the same time while this scope lives, so distinct stamps cannot come from
  // the clock and have to be made distinct by NewFolder.
  platform::base::FixedClockScope frozen(platform::base::MakeUtcTime(2024, 3, 5, 7, 8, 9, 10));
  constexpr int kSessions = 8;
  std::vector<std::unique_ptr<server::CDBConnect>> sessions;
  // Each thread gets a session of its own, made here before any thread starts.
  for (int i = 0; i < kSessions; ++i) sessions.push_back(NewSession());
  std::vector<server::FolderRequest> requests;
  for (int i = 0; i < kSessions; ++i) requests.push_back(Request("Folder " + std::to_string(i), 0, ann));
  // Each thread writes only its own element, here and in requests, and neither vector is resized
  // while they run, so no lock is needed. The values are read after the joins.
  std::vector<int> results(kSessions, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSessions; ++i) {
    // Without ServerLock, so that the database's own transactions are what keeps them apart.
    threads.emplace_back([&, i] { results[i] = sessions[i]->NewFolder(ann, requests[i]); });
  }
  for (auto& thread : threads) thread.join();
  std::set<int> ids;
  std::set<std::string> stamps;
  for (int i = 0; i < kSessions; ++i) {
    EXPECT_EQ(results[i], kStatusSuccess);
    ids.insert(requests[i].ID);
    stamps.insert(requests[i].TimeStamp);
    EXPECT_EQ(LevelOf(ann, requests[i].ID), 15);
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kSessions));
  EXPECT_EQ(stamps.size(), static_cast<std::size_t>(kSessions));
  // One full-right row per folder: none was lost and none written twice.
  EXPECT_EQ(Count("select count(*) from Routing where AccessLevel=15"), kSessions);
}

TEST_P(FolderCommandsTest, DeleteFolderNeedsOwnershipOrTheDeleteRight) {
  CreateDatabase();
  const int ann = AddUser("ann"), bob = AddUser("bob"), cat = AddUser("cat"), dan = AddUser("dan");
  const int folder = AddFolder("F", 0, ann);
  const int child = AddFolder("Child", folder, ann);
  AddRight(ann, kSourceUser, folder, kTargetFolder, 15);
  // Level 7 is every bit but delete (8), so Bob is refused by the narrowest margin, while Cat with
  // 15 may delete a folder she does not own.
  AddRight(bob, kSourceUser, folder, kTargetFolder, 7);
  AddRight(cat, kSourceUser, folder, kTargetFolder, 15);
  AddRight(ann, kSourceUser, dan, kTargetUser, 3);  // a share between users stays
  ASSERT_TRUE(fixture().exec("insert into Items(UserID,FolderID,LastItemUpdate,DataSize) values(?,?,?,0)",
                             {ann, folder, "20240101000000000"}));

  EXPECT_EQ(db().DeleteFolder(-1, folder), kStatusNotLoggedIn);
  EXPECT_EQ(db().DeleteFolder(bob, folder), kStatusNoPermission);
  EXPECT_EQ(db().DeleteFolder(AddUser("eve"), folder), kStatusNoPermission);  // no source at all: -1
  EXPECT_EQ(db().DeleteFolder(dan, folder), kStatusNoPermission);            // a share of level 3
  EXPECT_EQ(db().DeleteFolder(cat, folder), kStatusSuccess);
  EXPECT_EQ(Count("select count(*) from Folders where ID=?", {folder}), 0);
  // The target type is part of the condition because user and group IDs are numbered separately
  // and may equal the folder's ID.
  EXPECT_EQ(Count("select count(*) from Routing where TargetID=? and TargetType=0", {folder}), 0);
  EXPECT_EQ(Count("select count(*) from Items where FolderID=?", {folder}), 0);
  EXPECT_EQ(Count("select count(*) from Routing where TargetType=1"), 1);
  EXPECT_EQ(Count("select Parent from Folders where ID=?", {child}), folder);  // subfolders keep their parent
  // Even the owner gets kStatusNotFound now, since Cat's call has already removed the row.
  EXPECT_EQ(db().DeleteFolder(ann, folder), kStatusNotFound);
}

TEST_P(FolderCommandsTest, CommitFoldersMovesAndRenamesWithinTheRules) {
  CreateDatabase();
  const int ann = AddUser("ann"), bob = AddUser("bob");
  const int root = AddFolder("Root", 0, ann), a = AddFolder("A", root, ann), b = AddFolder("B", a, ann);
  const int c = AddFolder("C", a, ann);
  const int other = AddFolder("Bobs", 0, bob);
  for (int folder : {root, a, b, c}) AddRight(ann, kSourceUser, folder, kTargetFolder, 15);
  // Ann has the full level on Bob's folder, so the refusals that involve it below come from whose
  // folder it is and not from a missing right.
  AddRight(ann, kSourceUser, other, kTargetFolder, 15);
  AddRight(bob, kSourceUser, a, kTargetFolder, 1);

  auto entry = [](int folder, int parent, const std::string& name) {
    server::CommitFolderEntry e;
    e.FolderID = folder;
    e.ParentID = parent;
    e.Name = name;
    return e;
  };
  struct Case {
    const char* what;
    int user;
    server::CommitFolderEntry line;
    int expected;
  };
  // The lines run in order on one database, and later ones build on what earlier ones changed.
  // Moving B to Root puts it directly under Root, beside A. The new name of A has a comma and
  // brackets so that the list below shows whether such characters come back as they were entered.
  Case cases[] = {
      {"unchanged line", ann, entry(a, root, "A"), kStatusNotFound},
      {"without the Create right", bob, entry(a, root, "A2"), kStatusNoPermission},
      {"under itself", ann, entry(a, a, "A"), kStatusNotFound},
      {"under its child", ann, entry(a, b, "A"), kStatusNotFound},
      {"under a missing parent", ann, entry(a, 777, "A"), kStatusNotFound},
      {"under another user's folder", ann, entry(a, other, "A"), kStatusNotFound},
      {"renamed", ann, entry(a, root, "A renamed, [1]"), kStatusSuccess},
      {"moved to the root's level", ann, entry(b, root, "B"), kStatusSuccess},
      // A folder at the top has no parent to belong to anyone: it is the user's own when the
      // folder is.
      {"the user's top-level folder renamed", ann, entry(root, 0, "Root renamed"), kStatusSuccess},
      {"moved to the top", ann, entry(c, -1, "C"), kStatusSuccess},
      {"another user's top-level folder renamed", ann, entry(other, 0, "Bobs renamed"), kStatusNotFound},
      {"another user's folder moved to the top", ann, entry(other, -1, "Bobs"), kStatusNotFound},
      {"not logged in", -1, entry(a, root, "Z"), kStatusNotLoggedIn},
  };
  // The reference is not const because CommitFolders fills in the entry's TimeStamp, which has to
  // stay empty unless the change was made.
  for (Case& line : cases) {
    SCOPED_TRACE(line.what);
    EXPECT_EQ(db().CommitFolders(line.user, line.line), line.expected);
    EXPECT_EQ(line.line.TimeStamp.empty(), line.expected != kStatusSuccess);
  }
  EXPECT_EQ(Count("select Parent from Folders where ID=?", {a}), root);
  EXPECT_EQ(Count("select Parent from Folders where ID=?", {b}), root);
  // A move to the top stores the -1 from the request as it is, while folders created at the top
  // have 0; both count as having no parent.
  EXPECT_EQ(Count("select Parent from Folders where ID=?", {c}), -1);
  EXPECT_EQ(Count("select Parent from Folders where ID=?", {other}), 0);
  server::ServerFolderMap list;
  ASSERT_EQ(db().GetListFolders(ann, list), kStatusSuccess);
  EXPECT_EQ(list.at(a).FolderName, "A renamed, [1]");
  EXPECT_EQ(list.at(root).FolderName, "Root renamed");

  // A public folder may move under a folder of another user.
  const int pub = AddFolder("Public", 0, -1);
  AddRight(ann, kSourceUser, pub, kTargetFolder, 15);
  auto move = entry(pub, other, "Public");
  EXPECT_EQ(db().CommitFolders(ann, move), kStatusSuccess);
}

TEST_P(FolderCommandsTest, AMoveNeedsDeleteOnTheFolderAndCreateOnTheParentARenameNeedsEdit) {
  CreateDatabase();
  const int ann = AddUser("ann"), bob = AddUser("bob");
  const int annsRoot = AddFolder("Ann", 0, ann), shared = AddFolder("Shared", annsRoot, ann);
  const int bobsRoot = AddFolder("Bob", 0, bob);
  AddRight(ann, kSourceUser, annsRoot, kTargetFolder, 15);
  AddRight(ann, kSourceUser, shared, kTargetFolder, 15);
  AddRight(bob, kSourceUser, bobsRoot, kTargetFolder, 15);
  const auto line = [&](int parent, const std::string& name) {
    server::CommitFolderEntry e;
    e.FolderID = shared;
    e.ParentID = parent;
    e.Name = name;
    return e;
  };
  // Bob's old row is deleted first, so that he has exactly one row on the folder and its level is
  // the one under test. The lambda returns nothing, which ASSERT_TRUE requires.
  const auto grant = [&](int level) {
    ASSERT_TRUE(fixture().exec("delete from Routing where ScrID=? and TargetID=?", {bob, shared}));
    AddRight(bob, kSourceUser, shared, kTargetFolder, level);
  };
  struct Case {
    const char* what;
    int bobsLevel;
    int parent;
    const char* name;
    int expected;
  };
  // A lacking right gives kStatusNoPermission, while a parent that is missing or not allowed gives
  // kStatusNotFound. Level 6 is create and edit (2 + 4) without delete (8), so the move is
  // refused. Level 4 would do for a rename, but the line that also changes the parent needs delete
  // too. The ID annsRoot + 1000 belongs to no folder.
  const Case cases[] = {
      {"create only: no move", 2, bobsRoot, "Shared", kStatusNoPermission},
      {"create and edit: no move", 6, bobsRoot, "Shared", kStatusNoPermission},
      {"delete only: no rename", 8, annsRoot, "Mine now", kStatusNoPermission},
      {"delete only, onto a parent without create", 8, annsRoot + 1000, "Shared", kStatusNotFound},
      {"edit: no rename and move at once", 4, bobsRoot, "Again", kStatusNoPermission},
      // The rights allow it, but a parent that is not his own keeps the folder where it is.
      {"edit: a rename under Ann's folder", 4, annsRoot, "Renamed", kStatusNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    grant(c.bobsLevel);
    auto entry = line(c.parent, c.name);
    EXPECT_EQ(db().CommitFolders(bob, entry), c.expected);
  }
  // None of the cases may have moved the folder, and the steps below rely on it still being under
  // Ann's root.
  EXPECT_EQ(Count("select Parent from Folders where ID=?", {shared}), annsRoot);

  // Bob may not move it under one of Ann's folders on which he lacks the Create right.
  const int annsOther = AddFolder("Other", 0, ann);
  AddRight(ann, kSourceUser, annsOther, kTargetFolder, 15);
  // Level 8 is enough on the folder itself, so what stops this move is the new parent.
  grant(8);
  auto toAnnsOther = line(annsOther, "Shared");
  EXPECT_EQ(db().CommitFolders(bob, toAnnsOther), kStatusNoPermission);

  // With the Delete right on it and the Create right on his own folder, he may; Ann still sees
  // her folder, with her level, under a parent that comes along as structure.
  auto toBobs = line(bobsRoot, "Shared");
  ASSERT_EQ(db().CommitFolders(bob, toBobs), kStatusSuccess);
  server::ServerFolderMap list;
  ASSERT_EQ(db().GetListFolders(ann, list), kStatusSuccess);
  ASSERT_EQ(list.count(shared), 1u);
  EXPECT_EQ(list.at(shared).AccessLevel, 15);
  EXPECT_EQ(list.at(shared).Parent, bobsRoot);
  ASSERT_EQ(list.count(bobsRoot), 1u);
  EXPECT_EQ(list.at(bobsRoot).AccessLevel, 0);
}

TEST_P(FolderCommandsTest, SetFolderAccessWritesTheUsersOwnRow) {
  CreateDatabase();
  // With this default and an empty exception list, Ann may administer the rights on her folder.
  SetAdminDefault(true);
  const int ann = AddUser("ann"), bob = AddUser("bob"), cat = AddUser("cat");
  const int folder = AddFolder("F", 0, ann);
  const int bobs = AddFolder("B", 0, bob);
  const int group = AddGroup("g");
  AddMember(group, cat);
  AddRight(group, kSourceGroup, folder, kTargetFolder, 7);

  EXPECT_EQ(db().SetFolderAccessFromClient(ann, folder, bob, 3), kStatusSuccess);
  EXPECT_EQ(LevelOf(bob, folder), 3);
  EXPECT_EQ(db().SetFolderAccessFromClient(ann, folder, bob, 1), kStatusSuccess);
  EXPECT_EQ(LevelOf(bob, folder), 1);
  // The second call changed Bob's row and did not add another.
  EXPECT_EQ(Count("select count(*) from Routing where ScrID=? and ScrType=0", {bob}), 1);
  // -1 deletes the row; repeated, it writes a row of level 0 that hides every other source.
  EXPECT_EQ(db().SetFolderAccessFromClient(ann, folder, bob, -1), kStatusSuccess);
  EXPECT_EQ(LevelOf(bob, folder), -1);
  EXPECT_EQ(LevelOf(cat, folder), 7);
  // Cat has no row of her own to delete, only the group's 7, so this call writes the level 0 row,
  // and her own row wins over the group's.
  EXPECT_EQ(db().SetFolderAccessFromClient(ann, folder, cat, -1), kStatusSuccess);
  EXPECT_EQ(LevelOf(cat, folder), 0);

  // Valid levels run from -1 to 15; -2 and 16 are the nearest values outside on either side.
  for (int bad : {-2, 16, 255, 1 << 30}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(db().SetFolderAccessFromClient(ann, folder, bob, bad), kStatusOperationFailed);
  }
  // Ann does not own this folder and has no row on it, so the default that lets users administer
  // rights does not help her here.
  EXPECT_EQ(db().SetFolderAccessFromClient(ann, bobs, cat, 3), kStatusNoPermission);
  EXPECT_EQ(db().SetFolderAccessFromClient(ann, 999, cat, 3), kStatusNotFound);
  SetAdminDefault(false);
  // The same call succeeded at the start of the test; only the default has changed.
  EXPECT_EQ(db().SetFolderAccessFromClient(ann, folder, bob, 3), kStatusNoPermission);
}

KORVEL_INSTANTIATE_ENGINES(FolderCommandsTest);

}  // namespace
}  // namespace korvel::testing
