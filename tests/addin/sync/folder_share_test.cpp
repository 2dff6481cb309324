// SPDX-License-Identifier: Apache-2.0
// The folder tree, the share merge and the folder commit in whole runs against the real
// KorvelServer, with two users, each on a personal store file of his own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "addin/sync/folder_tree.h"
#include "common/time_text.h"
#include "tests/addin/sync/sync_fixture.h"

namespace korvel::addin::testing {
namespace {

using ::testing::ElementsAre;

constexpr const char* kAmyContainer = "/Korvel Public Folder/Amy Pond(amy)";

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class FolderShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    amyId = server.AddUser("amy", "Amy Pond", "amy-pw");
    roryId = server.AddUser("rory", "Rory Williams", "rory-pw");
    server.ShareAll(amyId, roryId, 15);
    amy = std::make_unique<SyncClient>(server, "amy", "amy-pw");
    rory = std::make_unique<SyncClient>(server, "rory", "rory-pw");
  }

  // The one server folder of that name (a failure when there is not exactly one).
  std::int32_t ServerId(const std::string& name) const {
    auto ids = server.FolderIds(name);
    EXPECT_EQ(ids.size(), 1u) << name;
    return ids.empty() ? 0 : ids.front();
  }
  SyncServer::FolderRow ServerRow(const std::string& name) const {
    for (const auto& row : server.Folders())
      if (row.name == name) return row;
    ADD_FAILURE() << "no server folder " << name;
    return {};
  }
  std::vector<std::string> DeletedItems(SyncClient& client) const {
    return client.Children("/" + client.store().GetDefaultFolder(store::kFolderDeletedItems).Name());
  }
  // Runs the edit in the store file directly, as a damaged or foreign file would be.
  static void ExecOnStoreFile(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  SyncServer server;
  std::int32_t amyId = 0, roryId = 0;
  std::unique_ptr<SyncClient> amy, rory;
};

TEST_F(FolderShareTest, AShareAppearsAtAnyDepthFollowsRenameAndMoveAndGoesToDeletedItemsWhenWithdrawn) {
  amy->Make("/Projects/2026/Q1");
  amy->Share("/Projects/2026/Q1", true);
  ASSERT_EQ(amy->Sync(), 0);
  // The parents went to the server only to hold the shared folder.
  EXPECT_EQ(amy->Info("/Projects").impliedShare, 1u);
  EXPECT_EQ(amy->Info("/Projects/2026").impliedShare, 1u);
  EXPECT_EQ(amy->Info("/Projects/2026/Q1").impliedShare, 0u);
  EXPECT_EQ(ServerRow("Q1").parent, ServerId("2026"));

  rory->Make("/Mine");
  rory->AddItem("/Mine", "rory's own");
  ASSERT_EQ(rory->Sync(), 0);
  const std::string mirror = std::string(kAmyContainer) + "/Projects/2026/Q1";
  ASSERT_TRUE(rory->Find(mirror)) << "no mirror";
  FolderInfoRecord info = rory->Info(mirror);
  EXPECT_EQ(info.shareKind, kMirroredShare);
  EXPECT_EQ(static_cast<std::int32_t>(info.serverFolderId), ServerId("Q1"));
  EXPECT_EQ(info.ownerId, amyId);
  EXPECT_EQ(rory->Info(kAmyContainer).shareState, kOwnerContainerState);
  EXPECT_EQ(rory->Info("/Korvel Public Folder").shareState, kPublicRootState);

  // A rename on Amy's side follows on Rory's.
  amy->Get("/Projects/2026/Q1").SetName("Q1 plans");
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_EQ(server.FolderIds("Q1 plans").size(), 1u);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_TRUE(rory->Find(std::string(kAmyContainer) + "/Projects/2026/Q1 plans"));
  EXPECT_FALSE(rory->Find(mirror));

  // A move too, with the folder's local items; the implied parent left without a share retires.
  const std::string mirrorEntryId = rory->Get(std::string(kAmyContainer) + "/Projects/2026/Q1 plans").EntryID();
  rory->AddItem(std::string(kAmyContainer) + "/Projects/2026/Q1 plans", "kept locally");
  amy->Get("/Projects/2026/Q1 plans").MoveTo(amy->Get("/Projects"));
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_EQ(ServerRow("Q1 plans").parent, ServerId("Projects"));
  ASSERT_EQ(amy->Sync(), 0);  // the server's list now shows 2026 without a share below it
  EXPECT_TRUE(server.FolderIds("2026").empty());
  ASSERT_EQ(rory->Sync(), 0);
  auto moved = rory->Find(std::string(kAmyContainer) + "/Projects/Q1 plans");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->EntryID(), mirrorEntryId);
  EXPECT_THAT(rory->Subjects(std::string(kAmyContainer) + "/Projects/Q1 plans"), ElementsAre("kept locally"));
  EXPECT_FALSE(rory->Find(std::string(kAmyContainer) + "/Projects/2026"));
  EXPECT_TRUE(Has(DeletedItems(*rory), "2026"));

  // Withdrawn: the mirrors go to Deleted Items with what they hold; Rory's own folders stay.
  amy->Share("/Projects/Q1 plans", false);
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_TRUE(server.FolderIds("Q1 plans").empty());
  EXPECT_TRUE(server.FolderIds("Projects").empty());
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_FALSE(rory->Find(kAmyContainer));
  EXPECT_TRUE(Has(DeletedItems(*rory), "Projects"));
  const std::string deleted = "/" + rory->store().GetDefaultFolder(store::kFolderDeletedItems).Name();
  EXPECT_THAT(rory->Subjects(deleted + "/Projects/Q1 plans"), ElementsAre("kept locally"));
  EXPECT_THAT(rory->Subjects("/Mine"), ElementsAre("rory's own"));
}

TEST_F(FolderShareTest, ATopLevelShareRenamedOrMovedToTheTopFollowsOnTheServerAndForTheOtherUser) {
  amy->Make("/Top");
  amy->Make("/Outer/Inner");
  amy->Share("/Top", true);
  amy->Share("/Outer/Inner", true);
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  const std::int32_t top = ServerId("Top");
  const std::int32_t inner = ServerId("Inner");

  amy->Get("/Top").SetName("Top renamed");
  amy->Get("/Outer/Inner").MoveTo(amy->store().RootFolder());
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_EQ(ServerRow("Top renamed").id, top);
  EXPECT_EQ(ServerRow("Top renamed").parent, -1);
  EXPECT_EQ(ServerRow("Inner").id, inner);
  EXPECT_EQ(ServerRow("Inner").parent, -1);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_TRUE(rory->Find(std::string(kAmyContainer) + "/Top renamed"));
  EXPECT_FALSE(rory->Find(std::string(kAmyContainer) + "/Top"));
  EXPECT_TRUE(rory->Find(std::string(kAmyContainer) + "/Inner"));
  // Amy's side keeps her names; the parent left without a share retires from the server; then
  // nothing changes any more.
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_TRUE(server.FolderIds("Outer").empty());
  server.proxy().ClearCommands();
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_TRUE(amy->Find("/Top renamed"));
  EXPECT_TRUE(amy->Find("/Inner"));
  EXPECT_EQ(server.proxy().Count("NewFolder"), 0);
  EXPECT_EQ(server.proxy().Count("DeleteFolder"), 0);
}

TEST_F(FolderShareTest, ARenameOnTheServerIsFollowedEvenWhenItsStampIsOlderAfterAClockStep) {
  amy->Make("/Plans");
  amy->Share("/Plans", true);
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  // The server's clock stepped back before the administrator renamed the folder.
  server.Exec("update Folders set FolderName=?, LastItemUpdate=? where FolderName=?",
              {std::string("Plans 2027"), std::string("20200101000000000"), std::string("Plans")});
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_TRUE(rory->Find(std::string(kAmyContainer) + "/Plans 2027"));
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_TRUE(amy->Find("/Plans 2027"));
  EXPECT_EQ(server.FolderIds("Plans 2027").size(), 1u);
  EXPECT_TRUE(server.FolderIds("Plans").empty());
}

TEST_F(FolderShareTest, TickAndUntickCreateAndDeleteOnTheServerAndFailuresAreTriedAgain) {
  amy->Make("/Notes here", "IPF.StickyNote");
  // A creation that fails keeps the tick for the next run.
  server.proxy().Refuse("NewFolder", "NO\x01");
  amy->Share("/Notes here", true);
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_TRUE(server.FolderIds("Notes here").empty());
  EXPECT_EQ(amy->Info("/Notes here").shareKind, kOwnShare);
  ASSERT_EQ(amy->Sync(), 0);
  const std::int32_t id = ServerId("Notes here");
  EXPECT_EQ(static_cast<std::int32_t>(amy->Info("/Notes here").serverFolderId), id);

  // An untick whose deletion fails keeps the server id and is tried again.
  amy->Share("/Notes here", false);
  server.proxy().Refuse("DeleteFolder", "NO\x01");
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_EQ(server.FolderIds("Notes here").size(), 1u);
  EXPECT_EQ(static_cast<std::int32_t>(amy->Info("/Notes here").serverFolderId), id);
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_TRUE(server.FolderIds("Notes here").empty());
  EXPECT_EQ(amy->Info("/Notes here").serverFolderId, 0u);

  // A shared folder the user deletes is deleted on the server; a failure stays in the share
  // list and is tried again.
  amy->Make("/Gone soon");
  amy->Share("/Gone soon", true);
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(server.FolderIds("Gone soon").size(), 1u);
  store::Folder gone = amy->Get("/Gone soon");
  gone.MoveTo(amy->store().GetDefaultFolder(store::kFolderDeletedItems));
  server.proxy().Refuse("DeleteFolder", "NO\x01");
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_EQ(server.FolderIds("Gone soon").size(), 1u);
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_TRUE(server.FolderIds("Gone soon").empty());
}

TEST_F(FolderShareTest, AnOwnShareTheAdministratorDeletedIsNoLongerTickedAndKeepsItsItems) {
  amy->Make("/Dropped");
  amy->Make("/Parent/Child");
  amy->Share("/Dropped", true);
  amy->Share("/Parent/Child", true);
  amy->AddItem("/Dropped", "kept");
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(server.ItemIds(ServerId("Dropped")).size(), 1u);
  // The administrator deletes the share, and the implied parent of the other one.
  server.Exec("delete from Items where FolderID=?", {ServerId("Dropped")});
  server.Exec("delete from Folders where FolderName=? or FolderName=?", {std::string("Dropped"), std::string("Parent")});
  server.proxy().ClearCommands();
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_EQ(amy->Info("/Dropped").shareKind, kNotShared);
  EXPECT_EQ(amy->Info("/Dropped").serverFolderId, 0u);
  EXPECT_THAT(amy->Subjects("/Dropped"), ElementsAre("kept"));
  EXPECT_TRUE(server.FolderIds("Dropped").empty());
  // The share below the deleted parent gets a parent on the server again and is synchronised.
  amy->AddItem("/Parent/Child", "below");
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(server.FolderIds("Parent").size(), 1u);
  EXPECT_EQ(ServerRow("Child").parent, ServerId("Parent"));
  EXPECT_EQ(server.ItemIds(ServerId("Child")).size(), 1u);
  // A tick of the user's shares it again, as a new folder with its items.
  amy->Share("/Dropped", true);
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(server.FolderIds("Dropped").size(), 1u);
  EXPECT_EQ(server.ItemIds(ServerId("Dropped")).size(), 1u);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_THAT(rory->Subjects(std::string(kAmyContainer) + "/Dropped"), ElementsAre("kept"));
  EXPECT_THAT(rory->Subjects(std::string(kAmyContainer) + "/Parent/Child"), ElementsAre("below"));
}

TEST_F(FolderShareTest, AShareWhoseParentTheAdministratorDeletedStaysSynchronisedOnBothSides) {
  amy->Make("/Parent/Child");
  amy->Share("/Parent", true);
  amy->Share("/Parent/Child", true);
  amy->AddItem("/Parent/Child", "first");
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  const std::string mirror = std::string(kAmyContainer) + "/Parent/Child";
  const std::string entryId = rory->Get(mirror).EntryID();
  rory->AddItem(mirror, "rory's");
  // The administrator deletes the parent; the child keeps a parent the server no longer has.
  server.Exec("delete from Folders where FolderName=?", {std::string("Parent")});
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(server.ItemIds(ServerId("Child")).size(), 2u);
  // The parent's mirror goes to Deleted Items; the child's stays, with what it holds.
  const std::string moved = std::string(kAmyContainer) + "/Child";
  ASSERT_TRUE(rory->Find(moved));
  EXPECT_EQ(rory->Get(moved).EntryID(), entryId);
  EXPECT_THAT(rory->Subjects(moved), ElementsAre("first", "rory's"));
  EXPECT_TRUE(Has(DeletedItems(*rory), "Parent"));
  amy->AddItem("/Parent/Child", "amy's");
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(amy->Sync(), 0);
    ASSERT_EQ(rory->Sync(), 0);
  }
  EXPECT_THAT(amy->Subjects("/Parent/Child"), ElementsAre("amy's", "first", "rory's"));
  EXPECT_EQ(server.ItemIds(ServerId("Child")).size(), 3u);
  // Amy's parent is on the server again to hold the child, and Rory's mirror follows.
  EXPECT_EQ(ServerRow("Child").parent, ServerId("Parent"));
  ASSERT_TRUE(rory->Find(mirror));
  EXPECT_EQ(rory->Get(mirror).EntryID(), entryId);
  EXPECT_THAT(rory->Subjects(mirror), ElementsAre("amy's", "first", "rory's"));
}

TEST_F(FolderShareTest, AnImpliedParentStaysWhileAShareIsLeftBelowIt) {
  amy->Make("/Team/Alpha");
  amy->Make("/Team/Beta");
  amy->Share("/Team/Alpha", true);
  amy->Share("/Team/Beta", true);
  ASSERT_EQ(amy->Sync(), 0);
  const std::int32_t team = ServerId("Team");
  EXPECT_EQ(amy->Info("/Team").impliedShare, 1u);

  // Alpha vanishes from the server (the administrator deleted it): Team still holds Beta.
  server.Exec("delete from Folders where FolderName=?", {std::string("Alpha")});
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_EQ(server.FolderIds("Team"), std::vector<std::int32_t>{team});
  EXPECT_EQ(ServerRow("Beta").parent, team);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_TRUE(rory->Find(std::string(kAmyContainer) + "/Team/Beta"));

  // With no share left below it on the server, the implied parent leaves the server too.
  server.Exec("delete from Folders where FolderName=?", {std::string("Beta")});
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_TRUE(server.FolderIds("Team").empty());
  EXPECT_EQ(amy->Info("/Team").shareKind, kNotShared);
}

TEST_F(FolderShareTest, CyclesAndMissingParentsInTheServerListNeitherHangNorCrash) {
  const std::string stamp = common::MakeTimeStamp();
  const std::string insert =
      "insert into Folders(FolderName,FolderType,FolderTypeEx,Parent,UserID,SystemFolder,LastItemUpdate) "
      "values(?,0,0,?,?,0,?)";
  const std::int64_t x = server.Insert(insert, {std::string("Loop X"), 0, amyId, stamp});
  const std::int64_t y = server.Insert(insert, {std::string("Loop Y"), static_cast<std::int32_t>(x), amyId, stamp});
  server.Exec("update Folders set Parent=? where ID=?", {static_cast<std::int32_t>(y), static_cast<std::int32_t>(x)});
  const std::int64_t orphan = server.Insert(insert, {std::string("Orphan"), 99999, amyId, stamp});
  const std::int64_t self = server.Insert(insert, {std::string("Self"), 0, amyId, stamp});
  server.Exec("update Folders set Parent=? where ID=?", {static_cast<std::int32_t>(self), static_cast<std::int32_t>(self)});
  for (std::int64_t id : {x, y, orphan, self}) server.Grant(static_cast<std::int32_t>(id), amyId, 15);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(rory->Sync(), 0);
  EXPECT_EQ(amy->Sync(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_EQ(rory->Sync(), 0);
}

TEST_F(FolderShareTest, ASecondRunWithoutChangesSendsNoFolderCommandBesidesTheListAndTheCommit) {
  amy->Make("/Shared/Deep/Er");
  amy->Share("/Shared/Deep/Er", true);
  amy->Make("/Plain");
  amy->Share("/Plain", true);
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  for (SyncClient* client : {amy.get(), rory.get()}) {
    server.proxy().ClearCommands();
    ASSERT_EQ(client->Sync(), 0);
    EXPECT_EQ(server.proxy().Count("GetListFolders"), 1);
    EXPECT_EQ(server.proxy().Count("CommitFolders"), 1);
    EXPECT_EQ(server.proxy().Count("NewFolder"), 0);
    EXPECT_EQ(server.proxy().Count("DeleteFolder"), 0);
  }
}

TEST_F(FolderShareTest, TidyRemovesOnlyMirrorsThatTheServerNoLongerListsAndOnlyEmptyContainers) {
  amy->Make("/Kept");
  amy->Make("/Vanishing");
  amy->Share("/Kept", true);
  amy->Share("/Vanishing", true);
  ASSERT_EQ(amy->Sync(), 0);
  rory->Make("/Own shared");
  rory->Share("/Own shared", true);
  ASSERT_EQ(rory->Sync(), 0);
  // Rory's own folders below the public root: never a mirror, never tidied.
  rory->Make(std::string(kAmyContainer) + "/Rory's notes");
  rory->Make("/Korvel Public Folder/Loose");

  server.Exec("delete from Folders where FolderName=?", {std::string("Vanishing")});
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_FALSE(rory->Find(std::string(kAmyContainer) + "/Vanishing"));
  EXPECT_TRUE(Has(DeletedItems(*rory), "Vanishing"));
  EXPECT_TRUE(rory->Find(std::string(kAmyContainer) + "/Kept"));
  EXPECT_TRUE(rory->Find(std::string(kAmyContainer) + "/Rory's notes"));
  EXPECT_TRUE(rory->Find("/Korvel Public Folder/Loose"));
  EXPECT_TRUE(rory->Find("/Own shared"));
  EXPECT_EQ(rory->Info("/Own shared").shareKind, kOwnShare);

  // A container that still holds something of the user's stays.
  server.Exec("delete from Folders where FolderName=?", {std::string("Kept")});
  rory->store().GetFolderFromID(rory->Get(std::string(kAmyContainer) + "/Rory's notes").EntryID()).Delete();
  rory->AddItem(kAmyContainer, "filed in the container");
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_TRUE(rory->Find(kAmyContainer));
  EXPECT_THAT(rory->Subjects(kAmyContainer), ElementsAre("filed in the container"));
}

TEST_F(FolderShareTest, AFolderWithoutAParentGoesBelowItsOwnersContainer) {
  // Folders made outside the add-in may have the parent 0: one of Amy's and a public one.
  const std::string insert =
      "insert into Folders(FolderName,FolderType,FolderTypeEx,Parent,UserID,SystemFolder,LastItemUpdate) "
      "values(?,0,0,0,?,0,?)";
  const std::int64_t amys = server.Insert(insert, {std::string("Made by the console"), amyId, common::MakeTimeStamp()});
  const std::int64_t pub = server.Insert(insert, {std::string("Everyone"), -1, common::MakeTimeStamp()});
  server.Grant(static_cast<std::int32_t>(amys), amyId, 15);
  server.Grant(static_cast<std::int32_t>(pub), roryId, 15);
  rory->Make("/Unshared of mine");
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_TRUE(rory->Find(std::string(kAmyContainer) + "/Made by the console"));
  EXPECT_TRUE(rory->Find("/Korvel Public Folder/Public Folders/Everyone"));
  EXPECT_TRUE(rory->Children("/Unshared of mine").empty());
  // The commit leaves their parents as the server has them.
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(ServerRow("Everyone").parent, 0);
}

TEST_F(FolderShareTest, APublicRootFoundByNameIsMarkedAndRecordedSoThatNoSecondOneIsMade) {
  amy->Make("/Shared");
  amy->Share("/Shared", true);
  ASSERT_EQ(amy->Sync(), 0);
  store::Folder made = rory->Make("/Korvel Public Folder");
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(rory->config().Get(&AddinSettings::publicRootEntryId), made.EntryID());
  EXPECT_EQ(rory->Info("/Korvel Public Folder").shareState, kPublicRootState);
  made.SetName("Others' folders");
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_FALSE(rory->Find("/Korvel Public Folder"));
  EXPECT_TRUE(rory->Find("/Others' folders/Amy Pond(amy)/Shared"));
}

TEST_F(FolderShareTest, AMirrorNeverTakesOverAFolderOfTheUsersThatHasItsName) {
  amy->Make("/First");
  amy->Share("/First", true);
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  // Rory files a folder of his own in Amy's container, under the name Amy shares next.
  rory->Make(std::string(kAmyContainer) + "/Projects");
  rory->AddItem(std::string(kAmyContainer) + "/Projects", "rory's");
  amy->Make("/Projects");
  amy->Share("/Projects", true);
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_THAT(rory->Subjects(std::string(kAmyContainer) + "/Projects"), ElementsAre("rory's"));
  EXPECT_EQ(rory->Info(std::string(kAmyContainer) + "/Projects").serverFolderId, 0u);
  const std::string mirror = std::string(kAmyContainer) + "/Projects (2)";
  ASSERT_TRUE(rory->Find(mirror));
  EXPECT_EQ(static_cast<std::int32_t>(rory->Info(mirror).serverFolderId), ServerId("Projects"));
  // The name kept apart locally is not sent as a rename.
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(server.FolderIds("Projects (2)").size(), 0u);
  EXPECT_EQ(server.FolderIds("Projects").size(), 1u);
}

TEST_F(FolderShareTest, AMoveTheServerRefusesIsUndoneWithTheFolderAndItsItems) {
  amy->Make("/Top");
  amy->Make("/Other");
  amy->Share("/Top", true);
  amy->Share("/Other", true);
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  // Rory moves Amy's top-level folder into another of hers; the server keeps Amy's parent.
  store::Folder top = rory->Get(std::string(kAmyContainer) + "/Top");
  const std::string entryId = top.EntryID();
  rory->AddItem(std::string(kAmyContainer) + "/Top", "inside");
  top.MoveTo(rory->Get(std::string(kAmyContainer) + "/Other"));
  ASSERT_EQ(rory->Sync(), 0);
  auto back = rory->Find(std::string(kAmyContainer) + "/Top");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->EntryID(), entryId);
  EXPECT_THAT(rory->Subjects(std::string(kAmyContainer) + "/Top"), ElementsAre("inside"));
  EXPECT_FALSE(rory->Find("/Top"));
  EXPECT_EQ(ServerRow("Top").parent, -1);
  // And it stays one folder, bound as before, in the next runs.
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(rory->Get(std::string(kAmyContainer) + "/Top").EntryID(), entryId);
  EXPECT_EQ(rory->Children(kAmyContainer).size(), 2u);
}

TEST_F(FolderShareTest, AFolderListNotReadInFullChangesNothing) {
  amy->Make("/Held");
  amy->Share("/Held", true);
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  server.proxy().ClearCommands();
  server.proxy().CutReply("GetListFolders", 12);
  EXPECT_NE(rory->Sync(), 0);
  server.proxy().CutReply("GetListFolders", 40);
  EXPECT_NE(amy->Sync(), 0);
  EXPECT_EQ(server.proxy().Count("DeleteFolder"), 0);
  EXPECT_EQ(server.proxy().Count("NewFolder"), 0);
  EXPECT_EQ(server.proxy().Count("CommitFolders"), 0);
  EXPECT_TRUE(rory->Find(std::string(kAmyContainer) + "/Held"));
  EXPECT_EQ(amy->Info("/Held").shareKind, kOwnShare);
  EXPECT_EQ(server.FolderIds("Held").size(), 1u);
}

TEST_F(FolderShareTest, AStoreWhoseFoldersCannotBeReadEndsTheRunBeforeAnythingIsSent) {
  amy->Make("/Held");
  amy->Share("/Held", true);
  ASSERT_EQ(amy->Sync(), 0);
  // The record of one folder is damaged on disk.
  ExecOnStoreFile(amy->store().Path(), "UPDATE folder_props SET value=x'FF' WHERE tag=" +
                                           std::to_string(kTagFolderInfo));
  server.proxy().ClearCommands();
  EXPECT_EQ(amy->Sync(), 1);
  EXPECT_TRUE(server.proxy().Commands().empty());
  EXPECT_EQ(server.FolderIds("Held").size(), 1u);
}

}  // namespace
}  // namespace korvel::addin::testing
