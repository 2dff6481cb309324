// SPDX-License-Identifier: Apache-2.0
// Folders on both engines.
#include <filesystem>

#include "tests/common/admin_data/admin_data_fixture.h"

namespace korvel::common::testing {
namespace {

namespace fs = std::filesystem;

// Creates, renames, moves, reads and deletes folders through db_, then checks the outcome against
// the tables and the disk. Small trees are built with AddFolder, whose arguments are name, parent,
// owner and, where given, the inherit flag; -1 stands for no parent or no owner. Each call is
// judged by its return code, by its output arguments and by raw SQL through Scalar. The delete
// tests also make one directory per folder, and where item files are in use UseItemFiles has to
// run before itemRoot_ is used to build those paths.
class Folders : public AdminDataTest {};

// A folder with an owner gets a Routing row of level 15 for that owner. The second folder has
// owner -1, so no right is written for it.
TEST_P(Folders, NewFolderWritesTheOwnersRightWithTheRow) {
  const auto ann = AddUser("ann");
  std::int32_t personal = 0;
  std::int32_t shared = 0;
  ASSERT_EQ(kDbSuccess, db_.NewFolder(personal, "Inbox", 0, -1, ann, 1));
  ASSERT_EQ(kDbSuccess, db_.NewFolder(shared, "Public", 2, -1, -1, 0));
  EXPECT_GT(shared, personal);
  EXPECT_EQ(1, Scalar("select count(*) from Routing where ScrID=? and ScrType=0 and TargetID=? and TargetType=0 "
                      "and AccessLevel=15",
                      {ann, personal}));
  EXPECT_EQ(0, Scalar("select count(*) from Routing where TargetID=?", {shared}));
  std::string name;
  // The -5 values are neither the stored type 0 nor the stored flag 1, so a match below shows that
  // the call really filled both outputs.
  std::int32_t type = -5;
  std::int32_t inherit = -5;
  ASSERT_EQ(kDbSuccess, db_.GetFolderFromFolderID(name, type, inherit, personal));
  EXPECT_EQ("Inbox", name);
  EXPECT_EQ(0, type);
  EXPECT_EQ(1, inherit);
}

// The folder row and the owner's right stand or fall together. With Routing renamed away the right
// cannot be written, and the count of 0 shows that no folder row stays behind.
TEST_P(Folders, AFailedOwnerRightLeavesNoFolder) {
  const auto ann = AddUser("ann");
  Exec("alter table Routing rename to RoutingAway");
  // The output id is set on success only: 55 must still be there after the failed call.
  std::int32_t id = 55;
  EXPECT_EQ(kDbFailure, db_.NewFolder(id, "Inbox", 0, -1, ann, 0));
  Exec("alter table RoutingAway rename to Routing");
  EXPECT_EQ(55, id);
  EXPECT_EQ(0, Scalar("select count(*) from Folders"));
}

// A name is taken when parent and owner match as well. Letter case and a trailing blank do not
// make a name different, so "INBOX " clashes with "Inbox".
TEST_P(Folders, NamesAreUniquePerParentAndOwner) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  std::int32_t inbox = 0;
  std::int32_t id = 0;
  ASSERT_EQ(kDbSuccess, db_.NewFolder(inbox, "Inbox", 0, -1, ann, 0));
  struct Case {
    const char* name;
    std::int32_t parent;
    std::int32_t owner;
    int expected;
  };
  // The order matters because each success adds a row that later cases meet. The fourth case
  // creates "Inbox" at the top level without an owner, and that row makes the last case, "inbox"
  // in the same place, a clash.
  const Case cases[] = {
      {"Inbox", -1, ann, kDbNameUsed},  {"INBOX ", -1, ann, kDbNameUsed}, {"Inbox", -1, bob, kDbSuccess},
      {"Inbox", -1, -1, kDbSuccess},    {"Inbox", inbox, ann, kDbSuccess}, {"inbox", -1, -1, kDbNameUsed},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, db_.NewFolder(id, c.name, 0, c.parent, c.owner, 0)) << c.name;
}

// The last argument of UpdateFolder asks for the name check. The check skips the folder being
// updated, so a change of letter case in its own name passes.
TEST_P(Folders, UpdateFolderChecksOtherFoldersAndKeepsTypeAndOwner) {
  const auto ann = AddUser("ann");
  std::int32_t inbox = 0;
  std::int32_t drafts = 0;
  ASSERT_EQ(kDbSuccess, db_.NewFolder(inbox, "Inbox", 3, -1, ann, 0));
  ASSERT_EQ(kDbSuccess, db_.NewFolder(drafts, "Drafts", 0, -1, ann, 0));
  EXPECT_EQ(kDbSuccess, db_.UpdateFolder(inbox, ann, "INBOX", -1, 1, 1));  // itself: no clash
  EXPECT_EQ(kDbNameUsed, db_.UpdateFolder(inbox, ann, "drafts", -1, 1, 1));
  EXPECT_EQ(kDbSuccess, db_.UpdateFolder(inbox, 999, "drafts", -1, 1, 0));  // no check asked
  // Both spellings are counted: inbox is now called "drafts" beside the untouched "Drafts", which
  // gives 2.
  EXPECT_EQ(2, Scalar("select count(*) from Folders where FolderName='drafts' or FolderName='Drafts'"));
  EXPECT_EQ(3, Scalar("select FolderType from Folders where ID=?", {inbox}));
  // The update above passed 999 as the user, yet the row still belongs to ann; an update does not
  // hand a folder to another owner.
  EXPECT_EQ(ann, Scalar("select UserID from Folders where ID=?", {inbox}));
}

TEST_P(Folders, UpdateFolderRefusesAMoveIntoItsOwnSubtree) {
  const auto top = AddFolder("Top", -1, 1);
  const auto mid = AddFolder("Mid", top, 1);
  const auto low = AddFolder("Low", mid, 1);
  // Top may go neither below Low, its grandchild, nor below itself. Either move would cut the
  // branch off from the top level and close a loop of parents.
  EXPECT_EQ(kDbFailure, db_.UpdateFolder(top, 1, "Top", low, 0, 0));
  EXPECT_EQ(kDbFailure, db_.UpdateFolder(top, 1, "Top", top, 0, 0));
  EXPECT_FALSE(db_.GetErrorMessage().empty());
  EXPECT_EQ(-1, Scalar("select Parent from Folders where ID=?", {top}));
  // A move upwards inside the same branch is allowed: Low goes from Mid to Top.
  EXPECT_EQ(kDbSuccess, db_.UpdateFolder(low, 1, "Low", top, 0, 0));
}

TEST_P(Folders, DeleteFolderRemovesTheWholeSubtree) {
  UseItemFiles();
  const auto top = AddFolder("Top", -1, 1);
  const auto mid = AddFolder("Mid", top, 1);
  const auto low = AddFolder("Low", mid, 1);
  const auto other = AddFolder("Other", -1, 1);
  // Each folder gets a right, an item and a directory, so that a leftover of any kind shows up in
  // the counts below.
  for (const auto folder : {top, mid, low, other}) {
    AddRight(1, 0, folder, 15);
    Exec("insert into Items(UserID,FolderID,LastItemUpdate,DataSize) values(1,?,'1',0)", {folder});
    fs::create_directory(itemRoot_ + std::to_string(folder));
  }
  // This row has TargetType 1, so its target is a user and not a folder. A delete matching on
  // TargetID alone could take it along when a folder has the same number.
  AddShare(1, 2, 1, 3);
  ASSERT_EQ(kDbSuccess, db_.DeleteFolder(top));
  EXPECT_EQ(other, Scalar("select ID from Folders"));
  EXPECT_EQ(1, Scalar("select count(*) from Folders"));
  EXPECT_EQ(1, Scalar("select count(*) from Items"));
  EXPECT_EQ(1, Scalar("select count(*) from Routing where TargetType=0"));
  EXPECT_EQ(1, Scalar("select count(*) from Routing where TargetType=1"));
  for (const auto folder : {top, mid, low}) EXPECT_FALSE(fs::exists(itemRoot_ + std::to_string(folder)));
  EXPECT_TRUE(fs::exists(itemRoot_ + std::to_string(other)));
  EXPECT_EQ(kDbNoRows, db_.CheckFolder(low));
}

// Ann's folder holds one of bob's (with items and a folder of ann's below it); the item root
// has no final separator, so item folders are "<root><id>" beside it.
TEST_P(Folders, DeleteFolderDeletesOnlyItsOwnersFoldersAndMovesOthersWhole) {
  const std::string root = database().folder().file("store");
  UseItemFiles(root);
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  const auto annTop = AddFolder("Projects", -1, ann);
  const auto annMid = AddFolder("Old", annTop, ann);
  // The chain is Projects (ann), Old (ann), Bob's notes (bob), Ann's reply (ann). Ownership
  // changes twice on the way down, and the first change is where the deletion stops.
  const auto bobThere = AddFolder("Bob's notes", annMid, bob);
  const auto annBelowBob = AddFolder("Ann's reply", bobThere, ann);
  for (const auto folder : {annTop, annMid, bobThere, annBelowBob}) {
    Exec("insert into Items(UserID,FolderID,LastItemUpdate,DataSize) values(?,?,'1',0)", {bob, folder});
    fs::create_directory(root + std::to_string(folder));
  }
  AddRight(ann, 0, bobThere, 7);
  // What the console's tree deletes one by one: ann's folders only, deepest first.
  IdList deleted;
  ASSERT_EQ(kDbSuccess, db_.GetFolderRemoval(annTop, deleted));
  // Children come before their parents, so deleting in list order leaves no folder without its
  // parent. Ann's reply is missing although ann owns it, because it hangs below bob's folder.
  EXPECT_EQ(deleted, (IdList{annMid, annTop}));
  ASSERT_EQ(kDbSuccess, db_.DeleteFolder(annTop));
  EXPECT_EQ(kDbNoRows, db_.GetFolderRemoval(annTop, deleted));
  EXPECT_EQ(2, Scalar("select count(*) from Folders"));
  // Only the top of the spared branch gets a new parent, -1. Ann's reply keeps bob's folder as its
  // parent, so the branch moves in one piece with its items, rights and directories.
  EXPECT_EQ(-1, Scalar("select Parent from Folders where ID=?", {bobThere}));
  EXPECT_EQ(bobThere, Scalar("select Parent from Folders where ID=?", {annBelowBob}));
  EXPECT_EQ(2, Scalar("select count(*) from Items"));
  EXPECT_EQ(1, Scalar("select count(*) from Routing where TargetID=?", {bobThere}));
  for (const auto folder : {annTop, annMid}) EXPECT_FALSE(fs::exists(root + std::to_string(folder))) << folder;
  for (const auto folder : {bobThere, annBelowBob}) EXPECT_TRUE(fs::exists(root + std::to_string(folder))) << folder;
}

TEST_P(Folders, DeleteFolderEndsInAParentLoop) {
  const auto a = AddFolder("A", -1, 1);
  const auto b = AddFolder("B", a, 1);
  // A now has B as its parent and B has A, so a walk down the children comes back to its start.
  // The delete has to notice folders it has already met, or it would not end.
  Exec("update Folders set Parent=? where ID=?", {b, a});
  const auto keep = AddFolder("Keep", -1, 1);
  ASSERT_EQ(kDbSuccess, db_.DeleteFolder(a));
  EXPECT_EQ(keep, Scalar("select ID from Folders"));
}

TEST_P(Folders, DeleteFolderWithItemsInTheDatabaseTouchesNoFile) {
  const auto top = AddFolder("Top", -1, 1);
  // UseItemFiles is not called here, so items live in the database. A directory that happens to
  // carry the folder's number must then survive the delete.
  const std::string stray = database().folder().file(std::to_string(top));
  fs::create_directory(stray);
  ASSERT_EQ(kDbSuccess, db_.DeleteFolder(top));
  EXPECT_TRUE(fs::exists(stray));
}

TEST_P(Folders, GetFolderFromIdModes) {
  const auto ann = AddUser("ann");
  const auto root = AddFolder("Root", -1, ann);
  const auto child = AddFolder("Child", root, ann);
  const auto pub = AddFolder("Pub", -1, -1);
  // Sorting makes the comparison independent of the order in which rows are returned.
  auto ids = [](const std::vector<FolderRow>& rows) {
    std::vector<std::int32_t> out;
    for (const auto& row : rows) out.push_back(row.ID);
    std::sort(out.begin(), out.end());
    return out;
  };
  struct Case {
    int mode;
    std::int32_t id;
    std::vector<std::int32_t> expected;
  };
  // By these cases mode 0 gives a user's folders, 1 the direct children of a folder, 2 the folder
  // itself, 3 a user's top-level folders and 4 the folder without an owner. Mode 4 ignores the id,
  // so 12345 does no harm.
  const Case cases[] = {
      {0, ann, {root, child}}, {1, root, {child}}, {2, child, {child}}, {3, ann, {root}}, {4, 12345, {pub}},
  };
  for (const auto& c : cases) {
    std::vector<FolderRow> rows;
    EXPECT_EQ(kDbSuccess, db_.GetFolderFromID(c.mode, c.id, rows)) << c.mode;
    EXPECT_EQ(c.expected, ids(rows)) << c.mode;
  }
  // Rows are appended and the vector is not cleared. The kept row survives an unknown mode and a
  // folder without children, then two successful reads make it 1 + 1 + 1 = 3.
  std::vector<FolderRow> rows{{7, "kept", 0}};
  EXPECT_EQ(kDbNoRows, db_.GetFolderFromID(5, ann, rows));
  EXPECT_EQ(kDbNoRows, db_.GetFolderFromID(1, child, rows));
  EXPECT_EQ(1u, rows.size());
  EXPECT_EQ(kDbSuccess, db_.GetFolderFromID(2, root, rows));
  EXPECT_EQ(kDbSuccess, db_.GetFolderFromID(2, root, rows));
  EXPECT_EQ(3u, rows.size());
}

TEST_P(Folders, SingleValueReadersLeaveOutputsOnMissingRows) {
  const auto top = AddFolder("Top", -1, 4, 1);
  const auto low = AddFolder("Low", top, 4);
  Exec("update Folders set SystemFolder=1 where ID=?", {low});
  std::int32_t value = 0;
  EXPECT_EQ(kDbSuccess, db_.GetFolderParentID(low, value));
  EXPECT_EQ(top, value);
  EXPECT_EQ(kDbSuccess, db_.GetFolderUserID(low, value));
  EXPECT_EQ(4, value);
  // Here the output comes first and the folder id second, the reverse of the readers around it.
  EXPECT_EQ(kDbSuccess, db_.GetUserIDFromFolderID(value, top));
  EXPECT_EQ(4, value);
  EXPECT_EQ(kDbSuccess, db_.GetFolderInheritParentAccess(top, value));
  EXPECT_EQ(1, value);
  EXPECT_EQ(kDbSuccess, db_.CheckSystemFolder(low, value));
  EXPECT_EQ(1, value);
  // A missing row gives kDbNoRows and leaves the output alone, so 42 has to survive both calls.
  // Callers must look at the code before using the value.
  value = 42;
  EXPECT_EQ(kDbNoRows, db_.GetFolderParentID(9999, value));
  EXPECT_EQ(kDbNoRows, db_.CheckSystemFolder(9999, value));
  EXPECT_EQ(42, value);
}

// TEST_P bodies run only for parameter values supplied by an instantiation such as this one.
KORVEL_INSTANTIATE_ENGINES(Folders);

}  // namespace
}  // namespace korvel::common::testing
