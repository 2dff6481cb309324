// SPDX-License-Identifier: Apache-2.0
// Users, groups and memberships on both engines.
#include <filesystem>
#include <functional>

#include "common/sql_text.h"
#include "tests/common/admin_data/admin_data_fixture.h"

namespace korvel::common::testing {
namespace {

namespace fs = std::filesystem;

// Creates, changes, looks up and deletes users and groups, and follows what a deletion takes with
// it in other tables and on disk. Names go through a shared check before they are written, and
// several tests pin down when that check runs, what it compares and how its own failure is
// reported. Memberships link users to groups and are read back as maps of id and name. A second
// fixture sets up a user tied to folders, rights, shares, a group, the exception list and item
// files, so that deletion can be tested when it succeeds, when it fails half-way and when the
// files cannot be reached.
class UsersAndGroups : public AdminDataTest {};

TEST_P(UsersAndGroups, NameCheckFollowsTheSharedNameRule) {
  AddUser("O'Brien, Jr.");
  AddUser("Émile");
  struct Case {
    const char* name;
    int expected;
  };
  // CheckName gives 1 for a name in use and 0 for a free one. Outer blanks and letter case are
  // ignored, also for the accented letter, but punctuation and accents count: "O'Brien Jr." lacks
  // the comma and "EMILE" the accent, so both are free.
  const Case cases[] = {
      {"O'Brien, Jr.", 1},     {"o'brien, JR.", 1},  {"  O'Brien, Jr.  ", 1}, {"O'Brien Jr.", 0},
      {"émile", 1},            {"EMILE", 0},         {"admin", 1},            {"ADMIN ", 1},
      {"nobody", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, db_.CheckName("Users", "UserName", c.name)) << c.name;
  // The 1 for a failure is the same as the 1 for a name in use. The error message is what tells
  // them apart.
  EXPECT_EQ(1, db_.CheckName("Users", "FullName", "admin"));  // not a name column: a failure
  EXPECT_FALSE(db_.GetErrorMessage().empty());
}

TEST_P(UsersAndGroups, NewUserStoresEscapedTextAndReturnsItsId) {
  std::int32_t first = 0;
  std::int32_t second = 0;
  ASSERT_EQ(kDbSuccess, db_.NewUser(first, "Ann - Smith", "ann@example.org", "  ann  ", "digest"));
  ASSERT_EQ(kDbSuccess, db_.NewUser(second, "Bob", "", "bob", ""));
  // ID 1 belongs to the admin of the new database, so the first user added gets a higher one.
  EXPECT_GT(first, 1);
  EXPECT_EQ(first + 1, second);
  // The blanks around the name are dropped before it is stored.
  EXPECT_EQ("ann", Text("select UserName from Users where ID=?", {first}));
  // The hyphen is stored as the character 4 and turned back on reading, as the check of FullName
  // below shows. The blank after the escape matters in the literal, since a hexadecimal escape
  // runs on for as long as hex digits follow.
  EXPECT_EQ("Ann \x04 Smith", Text("select FullName from Users where ID=?", {first}));
  // An empty password is stored as null and not as empty text.
  EXPECT_EQ(1, Scalar("select count(*) from Users where ID=? and strPassword is null", {second}));

  UserRecord user;
  ASSERT_EQ(kDbSuccess, db_.GetUserFromID(first, user));
  EXPECT_EQ("ann", user.UserName);
  EXPECT_EQ("Ann - Smith", user.FullName);
  EXPECT_EQ("digest", user.strPassword);
  EXPECT_FALSE(user.Modified.empty());

  std::int32_t unchanged = 77;
  // "ANN " matches the stored "ann" once blanks and case are set aside. The call then leaves the
  // id at 77 and adds no row; the three users are the admin, ann and bob.
  EXPECT_EQ(kDbNameUsed, db_.NewUser(unchanged, "", "", "ANN ", "x"));
  EXPECT_EQ(77, unchanged);
  EXPECT_EQ(3, Scalar("select count(*) from Users"));
}

TEST_P(UsersAndGroups, UpdateUserChecksNamesAgainstOtherRowsOnly) {
  const auto ann = AddUser("ann");
  AddUser("bob");
  // Renaming to the same name in other letter case does not find the row itself.
  EXPECT_EQ(kDbSuccess, db_.UpdateUser(ann, {.UserName = "Ann", .FullName = "Ann", .Email = "a@x", .NameChanged = true}));
  EXPECT_EQ("Ann", Text("select UserName from Users where ID=?", {ann}));
  EXPECT_EQ(kDbNameUsed, db_.UpdateUser(ann, {.UserName = "BOB", .FullName = "Ann", .Email = "a@x", .NameChanged = true}));
  // Without the name-changed flag nothing is checked.
  EXPECT_EQ(kDbSuccess, db_.UpdateUser(ann, {.UserName = "bob", .FullName = "Ann", .Email = "a@x"}));
  // Without the flag the second bob is written, so it is up to the caller to set NameChanged
  // whenever the name differs.
  EXPECT_EQ(2, Scalar("select count(*) from Users where UserName='bob'"));
}

TEST_P(UsersAndGroups, UpdateUserWritesEachTextToItsColumn) {
  const auto ann = AddUser("ann");
  // The three texts all differ, so a value written to the wrong column cannot pass.
  ASSERT_EQ(kDbSuccess, db_.UpdateUser(ann, {.UserName = "anna", .FullName = "Anna Smith",
                                             .Email = "anna@example.org", .NameChanged = true}));
  UserRecord user;
  ASSERT_EQ(kDbSuccess, db_.GetUserFromID(ann, user));
  EXPECT_EQ("anna", user.UserName);
  EXPECT_EQ("Anna Smith", user.FullName);
  EXPECT_EQ("anna@example.org", user.Email);
}

// CheckName answers 1 both for a name in use and for a failed query. The writers must separate the
// two and return kDbFailure, or a database error would be shown to the user as a duplicate name.
TEST_P(UsersAndGroups, AFailedNameCheckIsAFailureNotANameInUse) {
  const auto ann = AddUser("ann");
  const auto team = AddGroup("Team");
  struct Case {
    const char* name;
    const char* table;  // renamed away for the call, so that the name check fails
    // The call is stored and made later, in the loop, after the table has been renamed away.
    std::function<int()> write;
  };
  std::int32_t id = 0;
  // The lambdas hold id, ann and team by reference, which is sound because the cases do not
  // outlive this test. Folder 1 in the last case need not exist, as its table is away during the
  // call.
  const Case cases[] = {
      {"NewUser", "Users", [&] { return db_.NewUser(id, "", "", "carol", ""); }},
      {"UpdateUser", "Users", [&] { return db_.UpdateUser(ann, {.UserName = "anna", .NameChanged = true}); }},
      {"NewGroup", "Groups", [&] { return db_.NewGroup(id, "Crew", ""); }},
      {"UpdateGroup", "Groups", [&] { return db_.UpdateGroup(team, "Crew", "", true); }},
      {"NewFolder", "Folders", [&] { return db_.NewFolder(id, "Inbox", 0, -1, ann, 0); }},
      {"UpdateFolder", "Folders", [&] { return db_.UpdateFolder(1, ann, "Inbox", -1, 0, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading the message here keeps the text of one case from being counted for the next.
    db_.GetErrorMessage();
    Exec(std::string("alter table ") + c.table + " rename to Away");
    // The result is held back until the table has its name again, because later cases and the
    // closing counts need the full schema.
    const int result = c.write();
    Exec(std::string("alter table Away rename to ") + c.table);
    EXPECT_EQ(kDbFailure, result);
    // A position of 0 means that the message begins with this text; finding it further on would
    // not do.
    EXPECT_EQ(0u, db_.GetErrorMessage().find("Database Operation failed: "));
  }
  // None of the six calls may have written anything: both names are the old ones, and the counts
  // are the admin with ann, one group and no folder.
  EXPECT_EQ("ann", Text("select UserName from Users where ID=?", {ann}));
  EXPECT_EQ("Team", Text("select GroupName from Groups where ID=?", {team}));
  EXPECT_EQ(2, Scalar("select count(*) from Users"));
  EXPECT_EQ(1, Scalar("select count(*) from Groups"));
  EXPECT_EQ(0, Scalar("select count(*) from Folders"));
}

TEST_P(UsersAndGroups, UpdateUserPasswordFlag) {
  std::int32_t id = 0;
  ASSERT_EQ(kDbSuccess, db_.NewUser(id, "", "", "carol", "digest1"));
  // The password text is ignored unless PasswordChanged is set, so a form can send its other
  // fields without touching the stored digest.
  EXPECT_EQ(kDbSuccess, db_.UpdateUser(id, {.UserName = "carol", .Password = "ignored"}));
  EXPECT_EQ("digest1", Text("select strPassword from Users where ID=?", {id}));
  EXPECT_EQ(kDbSuccess, db_.UpdateUser(id, {.UserName = "carol", .Password = "digest2", .PasswordChanged = true}));
  EXPECT_EQ("digest2", Text("select strPassword from Users where ID=?", {id}));
  // With the flag set and no text given, the password is removed and the column becomes null.
  EXPECT_EQ(kDbSuccess, db_.UpdateUser(id, {.UserName = "carol", .PasswordChanged = true}));
  EXPECT_EQ(1, Scalar("select count(*) from Users where ID=? and strPassword is null", {id}));
}

TEST_P(UsersAndGroups, ListsAndLookUps) {
  const auto ann = AddUser("ann");
  const auto group = AddGroup("Sales, North");
  IdNameMap users;
  ASSERT_EQ(kDbSuccess, db_.GetUsers(users));
  EXPECT_EQ("ann", users.at(ann));
  EXPECT_EQ("admin", users.at(1));
  std::vector<UserRecord> records;
  // This overload fills full records where the one above fills a map of id and name. The two rows
  // are the admin and ann.
  ASSERT_EQ(kDbSuccess, db_.GetUsers(records));
  EXPECT_EQ(2u, records.size());
  IdNameMap groups;
  ASSERT_EQ(kDbSuccess, db_.GetGroups(groups));
  EXPECT_EQ("Sales, North", groups.at(group));
  std::string name = "untouched";
  std::string description;
  EXPECT_EQ(kDbNoRows, db_.GetGroupFromID(9999, name, description));
  EXPECT_EQ("untouched", name);
  EXPECT_EQ(kDbSuccess, db_.GetNameFromID(group, "Groups", "GroupName", name));
  EXPECT_EQ("Sales, North", name);
  // Table and column names cannot be bound as parameters the way values can. A table text that
  // carries further SQL has to end in a failure.
  EXPECT_EQ(kDbFailure, db_.GetNameFromID(group, "Groups; drop table Users", "GroupName", name));
}

TEST_P(UsersAndGroups, GroupNamesAndMembers) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  const auto group = AddGroup("Team");
  std::int32_t other = 0;
  // Group names follow the same rule as user names: the leading blank and the letter case do not
  // make " team" a new name.
  EXPECT_EQ(kDbNameUsed, db_.NewGroup(other, " team", ""));
  // The check is asked for, yet the group does not clash with its own row.
  EXPECT_EQ(kDbSuccess, db_.UpdateGroup(group, "TEAM", "renamed", true));
  ASSERT_EQ(kDbSuccess, db_.NewUserMapGroup(group, ann));
  // A second membership for the same pair is accepted. The table then holds three rows for two
  // people, and the map, keyed by user id, shows two.
  ASSERT_EQ(kDbSuccess, db_.NewUserMapGroup(group, ann));
  ASSERT_EQ(kDbSuccess, db_.NewUserMapGroup(group, bob));
  EXPECT_EQ(3, Scalar("select count(*) from GroupUserMapping where GroupID=?", {group}));
  IdNameMap members;
  ASSERT_EQ(kDbSuccess, db_.GetUserFromGroup(group, members));
  EXPECT_EQ((IdNameMap{{ann, "ann"}, {bob, "bob"}}), members);
  ASSERT_EQ(kDbSuccess, db_.DeleteUserMapGroup(group, ann));
  // Deleting the membership removes both of ann's rows and leaves bob's.
  EXPECT_EQ(1, Scalar("select count(*) from GroupUserMapping where GroupID=?", {group}));
  // A membership row of a deleted user is left out of the map.
  Exec("delete from Users where ID=?", {bob});
  members.clear();
  // The call is still a success when the one remaining row points to no user; the map is just
  // empty.
  EXPECT_EQ(kDbSuccess, db_.GetUserFromGroup(group, members));
  EXPECT_TRUE(members.empty());
}

TEST_P(UsersAndGroups, DeleteGroupRemovesItsRowsInOneGo) {
  const auto ann = AddUser("ann");
  const auto group = AddGroup("Team");
  const auto folder = AddFolder("Shared", -1, ann);
  ASSERT_EQ(kDbSuccess, db_.NewUserMapGroup(group, ann));
  AddRight(group, 1, folder, 7);
  AddRight(ann, 0, folder, 15);
  // Routing now refers to the group twice, as holder of a folder right with type 1 and as holder
  // of a share with type 2. Both must go, which leaves one of the three rows.
  AddShare(ann, group, 2, 3);
  ASSERT_EQ(kDbSuccess, db_.DeleteGroup(group));
  EXPECT_EQ(0, Scalar("select count(*) from Groups"));
  EXPECT_EQ(0, Scalar("select count(*) from GroupUserMapping"));
  EXPECT_EQ(1, Scalar("select count(*) from Routing"));  // ann's own right stays
  EXPECT_EQ(1, Scalar("select count(*) from Users where ID=?", {ann}));
}

// A user who owns two folders (one with a sub-folder of another user), with items in files.
class DeleteUserCascade : public AdminDataTest {
 protected:
  // Builds ann's folders Mail and Notes, bob's folder inside Mail and bob's own top-level folder,
  // then ties ann to each table that a user deletion has to clear.
  void SetUp() override {
    AdminDataTest::SetUp();
    // A skip or a fatal failure in the base SetUp ends that function only. Without this line the
    // code below would go on with a database that may not be ready.
    if (IsSkipped() || HasFatalFailure()) return;
    UseItemFiles();
    ann_ = AddUser("ann");
    bob_ = AddUser("bob");
    group_ = AddGroup("Team");
    annMail_ = AddFolder("Mail", -1, ann_);
    annNotes_ = AddFolder("Notes", -1, ann_);
    bobUnder_ = AddFolder("Bob's", annMail_, bob_);
    bobOwn_ = AddFolder("Bob root", -1, bob_);
    // The three rights cover different reasons for removal: ann's and bob's rights on Mail go with
    // the folder, and ann's right on bob's folder goes with her.
    AddRight(ann_, 0, annMail_, 15);
    AddRight(bob_, 0, annMail_, 7);
    AddRight(ann_, 0, bobOwn_, 1);
    // The shares run in both directions, so ann appears once as the user who shares and once as
    // the holder.
    AddShare(ann_, bob_, 1, 3);
    AddShare(bob_, ann_, 1, 3);
    ASSERT_EQ(kDbSuccess, db_.NewUserMapGroup(group_, ann_));
    ASSERT_EQ(kDbSuccess, db_.NewExceptionList(ann_));
    // The directories have to exist before AddItem writes files into them.
    for (const auto folder : {annMail_, annNotes_, bobUnder_, bobOwn_}) {
      fs::create_directory(itemRoot_ + std::to_string(folder));
    }
    AddItem(ann_, annMail_, kFileA);
    AddItem(ann_, bobOwn_, kFileB);  // ann's item in bob's folder
    AddItem(bob_, bobOwn_, kFileC);
  }

  // Adds an item as a row and a file that belong together: Data holds the file name, and the one
  // byte written matches the DataSize of 1.
  void AddItem(std::int32_t user, std::int32_t folder, const char* file) {
    Exec("insert into Items(UserID,FolderID,LastItemUpdate,Data,DataSize) values(?,?,'1',?,1)", {user, folder, file});
    korvel::testing::WriteWholeFile(itemRoot_ + std::to_string(folder) + "/" + file, "x");
  }
  // Must build the same path as AddItem, or the checks would look in a place where no file was
  // put.
  std::string ItemFile(std::int32_t folder, const char* file) const {
    return itemRoot_ + std::to_string(folder) + "/" + file;
  }

  static constexpr const char* kFileA = "11111111-1111-1111-1111-111111111111.msz";
  static constexpr const char* kFileB = "22222222-2222-2222-2222-222222222222.msz";
  static constexpr const char* kFileC = "33333333-3333-3333-3333-333333333333.msz";
  std::int32_t ann_ = 0, bob_ = 0, group_ = 0, annMail_ = 0, annNotes_ = 0, bobUnder_ = 0, bobOwn_ = 0;
};

TEST_P(DeleteUserCascade, RemovesTheUserAndEverythingHis) {
  ASSERT_EQ(kDbSuccess, db_.DeleteUser(ann_));
  EXPECT_EQ(0, Scalar("select count(*) from Users where ID=?", {ann_}));
  // Bob's folder below ann's is his: it moves to his top level with its items.
  EXPECT_EQ(2, Scalar("select count(*) from Folders"));
  EXPECT_EQ(0, Scalar("select count(*) from Folders where UserID=?", {ann_}));
  EXPECT_EQ(-1, Scalar("select Parent from Folders where ID=?", {bobUnder_}));
  EXPECT_TRUE(fs::exists(itemRoot_ + std::to_string(bobUnder_)));
  // Rights on Mail are gone for both users. Rights on bob's top-level folder are left out here,
  // and the next check makes sure that ann holds none.
  EXPECT_EQ(0, Scalar("select count(*) from Routing where TargetType=0 and TargetID<>?", {bobOwn_}));
  EXPECT_EQ(0, Scalar("select count(*) from Routing where ScrID=? and ScrType=0", {ann_}));
  EXPECT_EQ(0, Scalar("select count(*) from Routing where TargetID=? and TargetType=1", {ann_}));
  EXPECT_EQ(0, Scalar("select count(*) from GroupUserMapping"));
  EXPECT_EQ(0, Scalar("select count(*) from ExceptionList"));
  // Of three items bob's single one is left; ann's go from her own folder and from bob's.
  EXPECT_EQ(1, Scalar("select count(*) from Items"));
  EXPECT_EQ(1, Scalar("select count(*) from Groups"));
  // Ann's folders lose their whole directories. In bob's directory her file alone is removed, and
  // his stays beside it.
  for (const auto folder : {annMail_, annNotes_}) EXPECT_FALSE(fs::exists(itemRoot_ + std::to_string(folder)));
  EXPECT_FALSE(fs::exists(ItemFile(bobOwn_, kFileB)));
  EXPECT_TRUE(fs::exists(ItemFile(bobOwn_, kFileC)));
}

TEST_P(DeleteUserCascade, AFailurePartWayLeavesEverythingAsItWas) {
  // The count is taken before the call, so the later check holds whatever number of rights SetUp
  // creates.
  const auto before = Scalar("select count(*) from Routing");
  // The exception list goes missing: the sixth of the user's statements fails.
  Exec("alter table ExceptionList rename to ExceptionListAway");
  EXPECT_EQ(kDbFailure, db_.DeleteUser(ann_));
  Exec("alter table ExceptionListAway rename to ExceptionList");
  EXPECT_NE(std::string::npos, db_.GetErrorMessage().find("Database Operation failed: "));
  // The failure must also reach the log under the name of the method that failed.
  EXPECT_NE(std::string::npos, ReadLog().find("The Class:CDBConnect::DeleteUser"));
  EXPECT_EQ(1, Scalar("select count(*) from Users where ID=?", {ann_}));
  EXPECT_EQ(4, Scalar("select count(*) from Folders"));
  EXPECT_EQ(before, Scalar("select count(*) from Routing"));
  EXPECT_EQ(3, Scalar("select count(*) from Items"));
  EXPECT_EQ(1, Scalar("select count(*) from GroupUserMapping"));
  // Removed files cannot be brought back by a rollback. Finding each directory and file still in
  // place shows that the disk was not touched for a deletion that failed in the database.
  for (const auto folder : {annMail_, annNotes_, bobUnder_}) EXPECT_TRUE(fs::exists(itemRoot_ + std::to_string(folder)));
  EXPECT_TRUE(fs::exists(ItemFile(annMail_, kFileA)));
  EXPECT_TRUE(fs::exists(ItemFile(bobOwn_, kFileB)));
}

TEST_P(DeleteUserCascade, AnUnusableItemPathKeepsEveryFile) {
  // A relative path has no fixed starting point, so it is the example of an item path that cannot
  // be used.
  const std::string relative = "items/";
  Exec("update Settings set ItemPath=?", {relative});
  // The setting was changed by plain SQL behind db_, so the connection is made anew before the
  // deletion.
  Reconnect();
  // The deletion counts as a success even though the files cannot be dealt with. The rows go, the
  // files stay, and the log is the place that says so.
  ASSERT_EQ(kDbSuccess, db_.DeleteUser(ann_));
  EXPECT_EQ(0, Scalar("select count(*) from Users where ID=?", {ann_}));
  EXPECT_TRUE(fs::exists(ItemFile(annMail_, kFileA)));
  EXPECT_NE(std::string::npos, ReadLog().find("item files kept"));
}

// Each fixture needs an instantiation of its own; the one for UsersAndGroups does not cover
// DeleteUserCascade.
KORVEL_INSTANTIATE_ENGINES(UsersAndGroups);
KORVEL_INSTANTIATE_ENGINES(DeleteUserCascade);

}  // namespace
}  // namespace korvel::common::testing
