// SPDX-License-Identifier: Apache-2.0
// Items moved between synchronised folders, against the real KorvelServer: a move keeps the
// item's server id, so that two users moving one item before either synchronises end with one
// item, and an edit on the other side is never lost to a move.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/addin/sync/sync_fixture.h"

namespace korvel::addin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kFolders[] = {"A", "B", "C"};
constexpr const char* kContainer = "/Korvel Public Folder/Amy Pond(amy)/";

class ItemMoves : public ::testing::Test {
 protected:
  // Amy shares A, B and C with Rory at the level; A holds "x|1"; both synchronise.
  void Start(std::int32_t level) {
    const std::int32_t amyId = server.AddUser("amy", "Amy Pond", "amy-pw");
    const std::int32_t roryId = server.AddUser("rory", "Rory Williams", "rory-pw");
    server.ShareAll(amyId, roryId, level);
    amy = std::make_unique<SyncClient>(server, "amy", "amy-pw");
    rory = std::make_unique<SyncClient>(server, "rory", "rory-pw");
    for (const char* folder : kFolders) {
      amy->Make(std::string("/") + folder, "IPF.StickyNote");
      amy->Share(std::string("/") + folder, true);
    }
    amy->AddItem("/A", "x", "1");
    ASSERT_EQ(amy->Sync(), 0);
    ASSERT_EQ(rory->Sync(), 0);
    ASSERT_THAT(rory->Contents(Mirror("A")), ElementsAre("x|1"));
  }
  static std::string Mirror(const char* folder) { return kContainer + std::string(folder); }
  static std::string Own(const char* folder) { return "/" + std::string(folder); }
  void Move(SyncClient& client, const std::string& from, const std::string& to) {
    client.ItemNamed(from, "x").MoveTo(client.Get(to));
  }
  // What the server, Amy and Rory hold in each folder: the same on all three, checked here.
  std::vector<std::vector<std::string>> Everywhere() {
    std::vector<std::vector<std::string>> all;
    for (const char* folder : kFolders) {
      EXPECT_EQ(amy->Contents(Own(folder)), rory->Contents(Mirror(folder))) << folder;
      EXPECT_EQ(server.ItemIds(server.FolderIds(folder).at(0)).size(), amy->Contents(Own(folder)).size()) << folder;
      all.push_back(amy->Contents(Own(folder)));
    }
    return all;
  }
  void SyncAll(int rounds = 2) {
    for (int round = 0; round < rounds; ++round) {
      ASSERT_EQ(amy->Sync(), 0);
      ASSERT_EQ(rory->Sync(), 0);
    }
  }

  SyncServer server;
  std::unique_ptr<SyncClient> amy, rory;
};

TEST_F(ItemMoves, AMoveKeepsTheItemsServerIdAndItsEdit) {
  Start(15);
  const std::int32_t id = server.ItemIds(server.FolderIds("A").at(0)).at(0);
  rory->Edit(Mirror("A"), "x", "2");
  Move(*rory, Mirror("A"), Mirror("B"));
  server.proxy().ClearCommands();
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(server.proxy().Count("NewItem"), 0);
  EXPECT_EQ(server.proxy().Count("DeleteItem"), 0);
  EXPECT_THAT(server.ItemIds(server.FolderIds("B").at(0)), ElementsAre(id));
  SyncAll();
  EXPECT_THAT(Everywhere(), ElementsAre(IsEmpty(), ElementsAre("x|2"), IsEmpty()));
}

// Rory's target: the folder Amy moved it to, or another one (the later move wins).
class TwoMoves : public ItemMoves, public ::testing::WithParamInterface<const char*> {};

TEST_P(TwoMoves, TwoUsersMovingOneItemEndWithOneItem) {
  const std::string target = GetParam();
  Start(15);
  Move(*amy, Own("A"), Own("B"));
  Move(*rory, Mirror("A"), Mirror(target.c_str()));
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  SyncAll();
  const std::vector<std::string> one{"x|1"};
  if (target == "B") EXPECT_THAT(Everywhere(), ElementsAre(IsEmpty(), one, IsEmpty()));
  else EXPECT_THAT(Everywhere(), ElementsAre(IsEmpty(), IsEmpty(), one));
  EXPECT_THAT(rory->Contents(rory->DeletedItemsPath()), IsEmpty());
  EXPECT_THAT(amy->Contents(amy->DeletedItemsPath()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Targets, TwoMoves, ::testing::Values("B", "C"));

TEST_F(ItemMoves, AMoveNeverLosesAnEditOfTheOtherSide) {
  Start(15);
  // Amy edits the item where it is; Rory, who has not seen the edit, moves it.
  amy->Edit(Own("A"), "x", "amy");
  ASSERT_EQ(amy->Sync(), 0);
  Move(*rory, Mirror("A"), Mirror("B"));
  ASSERT_EQ(rory->Sync(), 0);
  SyncAll();
  EXPECT_THAT(Everywhere(), ElementsAre(IsEmpty(), ElementsAre("x|amy"), IsEmpty()));
  // Both edit it and each moves it elsewhere: both versions stay.
  amy->Edit(Own("B"), "x", "amy 2");
  Move(*amy, Own("B"), Own("A"));
  rory->Edit(Mirror("B"), "x", "rory 2");
  Move(*rory, Mirror("B"), Mirror("C"));
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  SyncAll();
  EXPECT_THAT(Everywhere(), ElementsAre(ElementsAre("x|amy 2"), IsEmpty(), ElementsAre("x|rory 2")));
}

TEST_F(ItemMoves, AMoveWhoseAnswerWasLostIsNotMadeTwice) {
  Start(15);
  Move(*rory, Mirror("A"), Mirror("B"));
  server.proxy().CutReply("UpdateItem", std::string("OK\x04\r\n").size());
  EXPECT_NE(rory->Sync(), 0);
  EXPECT_EQ(server.ItemIds(server.FolderIds("B").at(0)).size(), 1u);
  ASSERT_EQ(rory->Sync(), 0);
  SyncAll();
  EXPECT_THAT(Everywhere(), ElementsAre(IsEmpty(), ElementsAre("x|1"), IsEmpty()));
}

TEST_F(ItemMoves, WithoutTheDeleteRightAMoveLeavesTheItemWhereItWasAsACopy) {
  Start(7);
  Move(*rory, Mirror("A"), Mirror("B"));
  ASSERT_EQ(rory->Sync(), 0);
  SyncAll();
  EXPECT_THAT(Everywhere(), ElementsAre(ElementsAre("x|1"), ElementsAre("x|1"), IsEmpty()));
}

}  // namespace
}  // namespace korvel::addin::testing
