// SPDX-License-Identifier: Apache-2.0
// The item synchronisation in whole runs against the real KorvelServer: Amy shares a folder
// with Rory at an access level; each row of the decision table once, then the faults the
// synchronisation must not have (lost updates, duplicates after a lost answer, deletions of
// items that only left the calendar window, ...).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <functional>

#include "addin/frame_packet.h"
#include "addin/sync/decision_table.h"
#include "addin/sync/item_payload.h"
#include "addin/sync/mirror_io.h"
#include "platform/store/message_file.h"
#include "platform/base/clock.h"
#include "tests/addin/sync/sync_fixture.h"

namespace korvel::addin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Button = SyncPromptAnswer::Button;
using korvel::testing::UiCall;

// The mirror path is built from the display name and login that Start gives to AddUser, "Amy Pond"
// and "amy", so a change there must be made here too. Rory reaches through kMirror the same folder
// that Amy reaches through kShared.
constexpr const char* kMirror = "/Korvel Public Folder/Amy Pond(amy)/Shared";
constexpr const char* kShared = "/Shared";

// The members are public because the lambdas in kRowCases drive the fixture from outside the
// class, through an ItemSyncTest reference.
class ItemSyncTest : public ::testing::Test {
 public:
  // Amy shares her folder Shared, holding "base|v1", with Rory at the level; both synchronise.
  void Start(std::int32_t level, const std::string& folderClass = "IPF.StickyNote") {
    // The ids are kept as members since later tests need them to alter the Routing table directly
    // and to fill payloads by hand.
    amyId = server.AddUser("amy", "Amy Pond", "amy-pw");
    roryId = server.AddUser("rory", "Rory Williams", "rory-pw");
    // The level is a sum of bits: 1 read, 2 create, 4 edit, 8 delete. So 15 grants everything, 7
    // lacks delete, 5 is read and edit, and 11 is read, create and delete.
    server.ShareAll(amyId, roryId, level);
    amy = std::make_unique<SyncClient>(server, "amy", "amy-pw");
    rory = std::make_unique<SyncClient>(server, "rory", "rory-pw");
    amy->Make(kShared, folderClass);
    amy->Share(kShared, true);
    amy->AddItem(kShared, "base", "v1");
    // Amy must go first: her run puts the folder and "base" on the server, and only then can
    // Rory's run fetch them. Both runs also leave item records behind, which the tests then
    // compare against.
    ASSERT_EQ(amy->Sync(), 0);
    ASSERT_EQ(rory->Sync(), 0);
    ASSERT_THAT(rory->Contents(kMirror), ElementsAre("base|v1"));
  }
  // Gives 0 for an empty folder and also when the name "Shared" matches no folder or more than
  // one, so a 0 alone does not show that the folder is there.
  std::size_t ServerItems() const {
    auto ids = server.FolderIds("Shared");
    return ids.size() == 1 ? server.ItemIds(ids.front()).size() : 0;
  }
  // Counts over all recorded runs until the test calls ui().Clear(). A row that is asked in two
  // runs without clearing therefore expects 2.
  int Prompts(SyncClient& client) const {
    return static_cast<int>(client.ui().calls(UiCall::Kind::SyncPrompt).size());
  }
  // The item transfers the proxy saw since the last ClearCommands.
  int Transfers() {
    // Only these four commands move or remove items. A run that counts 0 here may still have
    // talked to the server, for instance with SetCurrentFolder.
    return server.proxy().Count("GetItem") + server.proxy().Count("NewItem") + server.proxy().Count("UpdateItem") +
           server.proxy().Count("DeleteItem");
  }

  // Declared before the clients because members are destroyed in reverse order: both clients,
  // which were built on this server, go before it does.
  SyncServer server;
  std::int32_t amyId = 0, roryId = 0;
  std::unique_ptr<SyncClient> amy, rory;
};

// Each row of the decision table, once: the situation that leads to it and what follows.
struct RowCase {
  // State, onServer and action only label the case and match it to a row of the table. The lambda
  // in run has to bring about that situation itself and check the action by its effects.
  ItemState state;
  bool onServer;
  ItemAction action;
  std::int32_t level;
  std::function<void(ItemSyncTest&)> run;
};

// GoogleTest finds this by argument-dependent lookup and prints the action's name for a failing
// parameter instead of the raw bytes of the struct.
void PrintTo(const RowCase& row, std::ostream* out) { *out << ItemActionName(row.action); }

class DecisionRows : public ItemSyncTest, public ::testing::WithParamInterface<RowCase> {};

// Each lambda starts from the state Start leaves: "base|v1" on both sides and on the server.
// State, action and level together must differ between cases, as RowName builds the test name from
// them; kDeleted with kRestore appears twice and is told apart by levels 15 and 7.
const RowCase kRowCases[] = {
    {ItemState::kNew, false, ItemAction::kUpload, 15,
     [](ItemSyncTest& t) {
       t.rory->AddItem(kMirror, "mine", "r1");
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_EQ(t.ServerItems(), 2u);
       ASSERT_EQ(t.amy->Sync(), 0);
       EXPECT_THAT(t.amy->Contents(kShared), ElementsAre("base|v1", "mine|r1"));
     }},
    {ItemState::kNew, false, ItemAction::kAskDiscardNew, 1,
     [](ItemSyncTest& t) {
       t.rory->AddItem(kMirror, "mine", "r1");
       // Answers are set before the run that will ask for them. Ignore leaves the item in the
       // mirror and still counted as new, which is why the next run asks again.
       t.rory->ui().AnswerSyncPrompt(Button::Ignore);
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|v1", "mine|r1"));
       EXPECT_EQ(t.Prompts(*t.rory), 1);
       EXPECT_EQ(t.rory->ui().calls(UiCall::Kind::SyncPrompt).front().text, "Amy Pond(amy): Shared");
       t.rory->ui().AnswerSyncPrompt(Button::Continue);  // asked again, and this time it goes
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|v1"));
       // Discarding is a move to Deleted Items, not a destruction, so the user can still get the
       // item back.
       EXPECT_THAT(t.rory->Contents(t.rory->DeletedItemsPath()), ElementsAre("mine|r1"));
       EXPECT_EQ(t.ServerItems(), 1u);
     }},
    {ItemState::kNew, true, ItemAction::kNothing, 15,
     [](ItemSyncTest& t) {
       // A record left in state 1 although the server holds its item (an older add-in's).
       store::Folder mirror = t.rory->Get(kMirror);
       // The records are loaded, only the state of the single one is altered, and the whole list
       // is written back, so that its other fields still match the item on the server.
       FolderInfoRecord info;
       std::vector<ItemInfoRecord> records;
       LoadInfo(mirror, info, records);
       ASSERT_EQ(records.size(), 1u);
       records[0].operate = static_cast<std::int32_t>(ItemState::kNew);
       SaveItemInfo(&mirror, records);
       // Start's own runs already transferred items, so the counters are reset to cover just the
       // run under test.
       t.server.proxy().ClearCommands();
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_EQ(t.Transfers(), 0);
       EXPECT_EQ(t.ServerItems(), 1u);
     }},
    {ItemState::kUnchanged, false, ItemAction::kDeleteLocal, 15,
     [](ItemSyncTest& t) {
       // Amy's deletion has to reach the server before Rory's run. His record is then unchanged
       // while its item is missing there, and that is read as a deletion by someone else.
       t.amy->Delete(kShared, "base");
       ASSERT_EQ(t.amy->Sync(), 0);
       EXPECT_EQ(t.ServerItems(), 0u);
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), IsEmpty());
       EXPECT_THAT(t.rory->Contents(t.rory->DeletedItemsPath()), ElementsAre("base|v1"));
     }},
    {ItemState::kChanged, false, ItemAction::kUploadAgain, 15,
     [](ItemSyncTest& t) {
       // The local edit outweighs the remote deletion: the item goes up again as a new one, and
       // Amy, who had deleted it, gets it back with Rory's text.
       t.rory->Edit(kMirror, "base", "r2");
       t.amy->Delete(kShared, "base");
       ASSERT_EQ(t.amy->Sync(), 0);
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|r2"));
       EXPECT_EQ(t.ServerItems(), 1u);
       ASSERT_EQ(t.amy->Sync(), 0);
       EXPECT_THAT(t.amy->Contents(kShared), ElementsAre("base|r2"));
     }},
    {ItemState::kChanged, false, ItemAction::kAskDiscardEdit, 1,
     [](ItemSyncTest& t) {
       t.rory->Edit(kMirror, "base", "r2");
       t.amy->Delete(kShared, "base");
       ASSERT_EQ(t.amy->Sync(), 0);
       // Level 1 lacks the create bit, so the edit cannot go up as a new item and the user is
       // asked. Ignore keeps the edit pending, hence a second prompt in the next run and the total
       // of 2 below.
       t.rory->ui().AnswerSyncPrompt(Button::Ignore);
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|r2"));
       t.rory->ui().AnswerSyncPrompt(Button::Continue);
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), IsEmpty());
       EXPECT_THAT(t.rory->Contents(t.rory->DeletedItemsPath()), ElementsAre("base|r2"));
       EXPECT_EQ(t.Prompts(*t.rory), 2);
     }},
    {ItemState::kDeleted, false, ItemAction::kDrop, 15,
     [](ItemSyncTest& t) {
       t.amy->Delete(kShared, "base");
       ASSERT_EQ(t.amy->Sync(), 0);
       // Both sides have deleted the item, so there is nothing to send. The mirror would be empty
       // with or without the right action; what shows that it ran is the record disappearing,
       // checked below.
       t.rory->Delete(kMirror, "base");
       t.server.proxy().ClearCommands();
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_EQ(t.Transfers(), 0);
       FolderInfoRecord info;
       std::vector<ItemInfoRecord> records;
       LoadInfo(t.rory->Get(kMirror), info, records);
       EXPECT_TRUE(records.empty());
     }},
    {ItemState::kUnchanged, true, ItemAction::kDownload, 15,
     [](ItemSyncTest& t) {
       t.amy->Edit(kShared, "base", "v2");
       ASSERT_EQ(t.amy->Sync(), 0);
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|v2"));
       // The time recorded is that of the item as saved: nothing goes back.
       t.server.proxy().ClearCommands();
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_EQ(t.Transfers(), 0);
     }},
    {ItemState::kUnchanged, true, ItemAction::kNothing, 15,
     [](ItemSyncTest& t) {
       t.server.proxy().ClearCommands();
       ASSERT_EQ(t.rory->Sync(), 0);
       ASSERT_EQ(t.amy->Sync(), 0);
       EXPECT_EQ(t.Transfers(), 0);
     }},
    {ItemState::kChanged, true, ItemAction::kAskTakeServerCopy, 3,
     [](ItemSyncTest& t) {
       // Level 3 is read and create (1 + 2) without edit (4), so the change may not be sent.
       // Continue gives it up and brings back the server's "v1"; UpdateItem stays at 0 across both
       // runs.
       t.rory->Edit(kMirror, "base", "r2");
       t.rory->ui().AnswerSyncPrompt(Button::Ignore);
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|r2"));
       t.rory->ui().AnswerSyncPrompt(Button::Continue);
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|v1"));
       EXPECT_EQ(t.server.proxy().Count("UpdateItem"), 0);
     }},
    {ItemState::kChanged, true, ItemAction::kCommit, 7,
     [](ItemSyncTest& t) {
       // Level 7 includes the edit bit, and nobody else has touched the server's copy since Rory's
       // last run, so his change replaces it in place and the count stays 1.
       t.rory->Edit(kMirror, "base", "r2");
       ASSERT_EQ(t.rory->Sync(), 0);
       ASSERT_EQ(t.amy->Sync(), 0);
       EXPECT_THAT(t.amy->Contents(kShared), ElementsAre("base|r2"));
       EXPECT_EQ(t.ServerItems(), 1u);
     }},
    {ItemState::kChanged, true, ItemAction::kKeepBoth, 15,
     [](ItemSyncTest& t) {
       // Both edit; Amy's edit reaches the server first. Rory's would overwrite it: both stay.
       t.amy->Edit(kShared, "base", "v2");
       ASSERT_EQ(t.amy->Sync(), 0);
       t.rory->Edit(kMirror, "base", "r2");
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|r2", "base|v2"));
       // The original item holds Amy's "v2", and Rory's "r2" has gone up as a second item. The
       // runs that follow check that this pair settles and does not multiply.
       EXPECT_EQ(t.ServerItems(), 2u);
       ASSERT_EQ(t.amy->Sync(), 0);
       EXPECT_THAT(t.amy->Contents(kShared), ElementsAre("base|r2", "base|v2"));
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|r2", "base|v2"));
     }},
    {ItemState::kChanged, true, ItemAction::kAskKeepServerCopy, 5,
     [](ItemSyncTest& t) {
       // The same conflict as in kKeepBoth, but level 5 has no create bit, and keeping both would
       // need a new item on the server. So the user is asked, and Continue takes the server's
       // version.
       t.amy->Edit(kShared, "base", "v2");
       ASSERT_EQ(t.amy->Sync(), 0);
       t.rory->Edit(kMirror, "base", "r2");
       t.rory->ui().AnswerSyncPrompt(Button::Continue);
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_EQ(t.Prompts(*t.rory), 1);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|v2"));
       EXPECT_EQ(t.ServerItems(), 1u);
     }},
    {ItemState::kDeleted, true, ItemAction::kDeleteOnServer, 15,
     [](ItemSyncTest& t) {
       t.rory->Delete(kMirror, "base");
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_EQ(t.ServerItems(), 0u);
       ASSERT_EQ(t.amy->Sync(), 0);
       EXPECT_THAT(t.amy->Contents(kShared), IsEmpty());
       EXPECT_THAT(t.amy->Contents(t.amy->DeletedItemsPath()), ElementsAre("base|v1"));
     }},
    {ItemState::kDeleted, true, ItemAction::kRestore, 15,
     [](ItemSyncTest& t) {
       // Deleted here while edited there: the edit wins.
       t.amy->Edit(kShared, "base", "v2");
       ASSERT_EQ(t.amy->Sync(), 0);
       t.rory->Delete(kMirror, "base");
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|v2"));
       EXPECT_EQ(t.ServerItems(), 1u);
     }},
    {ItemState::kDeleted, true, ItemAction::kRestore, 7,
     [](ItemSyncTest& t) {
       // Level 7 is 15 without the delete bit 8: the deletion may not be passed on, so the item
       // comes back to the mirror, and no DeleteItem is even tried.
       t.rory->Delete(kMirror, "base");
       ASSERT_EQ(t.rory->Sync(), 0);
       EXPECT_THAT(t.rory->Contents(kMirror), ElementsAre("base|v1"));
       EXPECT_EQ(t.ServerItems(), 1u);
       EXPECT_EQ(t.server.proxy().Count("DeleteItem"), 0);
     }},
};

TEST_P(DecisionRows, EachRowOnce) {
  const RowCase& row = GetParam();
  Start(row.level);
  // A failed ASSERT inside Start returns from Start alone. Without this check the row would go on
  // with clients that may be null or not yet synchronised.
  if (HasFatalFailure()) return;
  row.run(*this);
}

// "Deleted_Restore_Level7": the record's state, the row's action, the level.
std::string RowName(const ::testing::TestParamInfo<RowCase>& info) {
  // Indexed by the numeric value of ItemState, so the order must follow the enum: 0 unchanged, 1
  // new, 2 changed, 3 deleted.
  static const char* const kStates[] = {"Unchanged", "New", "Changed", "Deleted"};
  std::string words = ItemActionName(info.param.action);
  std::string name = std::string(kStates[static_cast<int>(info.param.state)]) + "_";
  // GoogleTest accepts only letters, digits and underscores in these names. Spaces and apostrophes
  // are dropped and the next letter is capitalised, so words like "keep both" would become
  // "KeepBoth".
  bool upper = true;
  for (char c : words) {
    if (c == ' ' || c == '\'') {
      upper = true;
      continue;
    }
    // The cast to unsigned char matters because toupper is undefined for negative values, which a
    // plain char can hold.
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name + "_Level" + std::to_string(info.param.level);
}

INSTANTIATE_TEST_SUITE_P(Table, DecisionRows, ::testing::ValuesIn(kRowCases), RowName);

TEST(DecisionTableRows, EveryRowHasACaseAndEveryCaseItsRow) {
  // Walks the real table, so a row added there without a case here fails by name. A row whose
  // onServer is kAny is met by a case with either value; otherwise kYes needs a case with onServer
  // true, and the remaining value one with false.
  for (const DecisionRow& row : DecisionTable()) {
    const bool covered = std::any_of(std::begin(kRowCases), std::end(kRowCases), [&](const RowCase& c) {
      return c.state == row.state && c.action == row.action && (row.onServer == Need::kAny ||
                                                                (row.onServer == Need::kYes) == c.onServer);
    });
    EXPECT_TRUE(covered) << ItemActionName(row.action);
  }
}


// --- What must never happen ---------------------------------------------------------------

TEST_F(ItemSyncTest, AnUploadWhoseAnswerWasLostIsFoundAgainNotSentTwice) {
  Start(15);
  amy->AddItem(kShared, "fresh", "f1");
  // The server takes the item; its answer never arrives.
  server.proxy().CutReply("NewItem", std::string("OK\x04\r\n").size());
  // The run must report the failure although the server has already stored the item. That leaves
  // the state to recover from: two items there, and a client that still takes "fresh" for unsent.
  EXPECT_NE(amy->Sync(), 0);
  EXPECT_EQ(ServerItems(), 2u);
  server.proxy().ClearCommands();
  ASSERT_EQ(amy->Sync(), 0);
  // No NewItem together with an unchanged count of 2 shows that the second run matched the local
  // item to the one already stored. A plain retry would give a third item.
  EXPECT_EQ(server.proxy().Count("NewItem"), 0);
  EXPECT_EQ(ServerItems(), 2u);
  EXPECT_THAT(amy->Contents(kShared), ElementsAre("base|v1", "fresh|f1"));
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_THAT(rory->Contents(kMirror), ElementsAre("base|v1", "fresh|f1"));
  // And it stays one item on both sides.
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(ServerItems(), 2u);
  EXPECT_THAT(amy->Contents(kShared), ElementsAre("base|v1", "fresh|f1"));
}

TEST_F(ItemSyncTest, AnEditSentAgainAsNewWhoseAnswerWasLostIsNotSentTwice) {
  Start(15);
  // Rory's edit of an item Amy deleted goes up as a new item; its answer never arrives.
  rory->Edit(kMirror, "base", "r2");
  amy->Delete(kShared, "base");
  ASSERT_EQ(amy->Sync(), 0);
  // The cut length is five bytes: O, K, the 0x04 byte, CR and LF.
  server.proxy().CutReply("NewItem", std::string("OK\x04\r\n").size());
  EXPECT_NE(rory->Sync(), 0);
  // Amy's deletion had emptied the folder, so this one item is Rory's edit, stored by the server
  // without his client having learnt of it.
  EXPECT_EQ(ServerItems(), 1u);
  server.proxy().ClearCommands();
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(server.proxy().Count("NewItem"), 0);
  EXPECT_EQ(ServerItems(), 1u);
  EXPECT_THAT(rory->Contents(kMirror), ElementsAre("base|r2"));
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_THAT(amy->Contents(kShared), ElementsAre("base|r2"));
}

TEST_F(ItemSyncTest, ALevelLoweredInTheMiddleOfARunLosesNoLocalChange) {
  Start(15);
  rory->Edit(kMirror, "base", "r2");
  rory->AddItem(kMirror, "mine", "r1");
  amy->AddItem(kShared, "amy's", "a1");
  ASSERT_EQ(amy->Sync(), 0);
  // Amy lowers Rory's level to read-only while his run is in the folder.
  auto level = [&](int value) {
    // Written straight into the database, so the level changes without a run of Amy's client. Amy
    // is the source and Rory the target of the row.
    server.Exec("update Routing set AccessLevel=? where ScrID=? and TargetID=? and TargetType=1", {value, amyId, roryId});
  };
  // The hook ties the change to a command sent during Rory's run, so the level drops after the run
  // has begun and not before it.
  server.proxy().Before("SetCurrentFolder", [&] { level(1); });
  rory->ui().AnswerSyncPrompt(Button::Ignore);
  // The result is not checked: whether this run ends well or not is left open, and only what it
  // leaves in the folder counts.
  rory->Sync();
  EXPECT_THAT(rory->Contents(kMirror), ElementsAre("amy's|a1", "base|r2", "mine|r1"));
  // Read-only: asked, Ignore keeps both changes here; nothing of them reached the server.
  rory->ui().AnswerSyncPrompt(Button::Ignore);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_THAT(rory->Contents(kMirror), ElementsAre("amy's|a1", "base|r2", "mine|r1"));
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_THAT(amy->Contents(kShared), ElementsAre("amy's|a1", "base|v1"));
  // The level back up: both go up.
  level(15);
  // Both changes stayed pending through the read-only runs, so raising the level is enough and
  // Rory need not touch the items again.
  ASSERT_EQ(rory->Sync(), 0);
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_THAT(amy->Contents(kShared), ElementsAre("amy's|a1", "base|r2", "mine|r1"));
  EXPECT_EQ(ServerItems(), 3u);
}

TEST_F(ItemSyncTest, AShareWithdrawnInTheMiddleOfARunKeepsTheLocalItemsInDeletedItems) {
  Start(15);
  rory->AddItem(kMirror, "mine", "r1");
  rory->Edit(kMirror, "base", "r2");
  server.proxy().Before("SetCurrentFolder", [&] {
    // Removing the row takes the whole share away, where the previous test only lowered its level.
    server.Exec("delete from Routing where ScrID=? and TargetID=? and TargetType=1", {amyId, roryId});
  });
  rory->Sync();
  // Still just "base": neither Rory's new item nor his edit went up in the interrupted run.
  EXPECT_EQ(ServerItems(), 1u);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_FALSE(rory->Find(kMirror));
  // The mirror moves as a whole folder, keeping its name, so changes that never reached the server
  // can still be found inside it.
  const std::string deleted = rory->DeletedItemsPath() + "/Shared";
  EXPECT_THAT(rory->Contents(deleted), ElementsAre("base|r2", "mine|r1"));
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_THAT(amy->Contents(kShared), ElementsAre("base|v1"));
}

TEST_F(ItemSyncTest, AnUpdateWhoseAnswerWasLostIsNotTakenForAnotherUsersEdit) {
  Start(15);
  amy->Edit(kShared, "base", "v2");
  server.proxy().CutReply("UpdateItem", std::string("OK\x04\r\n").size());
  EXPECT_NE(amy->Sync(), 0);
  server.proxy().ClearCommands();
  ASSERT_EQ(amy->Sync(), 0);
  // After the lost answer the server's copy is newer than Amy's record says, which looks just like
  // the kKeepBoth conflict. No NewItem means no second copy was made, and no UpdateItem means she
  // recognised the stored version as her own.
  EXPECT_EQ(server.proxy().Count("NewItem"), 0);
  EXPECT_EQ(server.proxy().Count("UpdateItem"), 0);
  EXPECT_THAT(amy->Contents(kShared), ElementsAre("base|v2"));
  EXPECT_EQ(ServerItems(), 1u);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_THAT(rory->Contents(kMirror), ElementsAre("base|v2"));
}

TEST_F(ItemSyncTest, TheRunMovesTheBarThroughItsStepsInOrder) {
  Start(15);
  // Drops the calls recorded during Start, since positions from an earlier run would break the
  // order checked below.
  amy->ui().Clear();
  ASSERT_EQ(amy->Sync(), 0);
  std::vector<int> positions;
  for (const UiCall& call : amy->ui().calls(UiCall::Kind::ProgressPosition)) positions.push_back(call.value);
  // Each milestone has to occur, but other positions may lie between them. The is_sorted check
  // allows repeated values and fails only if the bar goes backwards.
  for (int milestone : {0, 500, 1000, 1500, 2000, 8000, 8500, 10000})
    EXPECT_NE(std::find(positions.begin(), positions.end(), milestone), positions.end()) << milestone;
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  const auto rows = amy->ui().stepRows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), "Synchronize complete [ok]");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Synchronize Shared folder... completed [ok]"), rows.end());
}

// At a resolution of one second both versions of "quick" can carry the same time. A test for
// "modified later than the last exchange" on whole seconds would miss "q2" and leave it unsent.
TEST_F(ItemSyncTest, AnEditRightAfterAnExchangeIsStillSent) {
  Start(15);
  amy->AddItem(kShared, "quick", "q1");
  ASSERT_EQ(amy->Sync(), 0);
  amy->Edit(kShared, "quick", "q2");  // within the same second as the upload
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_THAT(rory->Contents(kMirror), ElementsAre("base|v1", "quick|q2"));
}

TEST_F(ItemSyncTest, TheExportWorksOnACopyAndLeavesTheUsersItemAsItIs) {
  Start(15);
  amy->config().Set(&AddinSettings::markUnread, 1);
  store::Item item = amy->AddItem(kShared, "with file", "w1");
  item.Attachments().Add("notes.txt", store::Bytes{'h', 'i'});
  item.SetUnRead(false);
  item.Save();
  // Read after Save, because saving sets the time. The synchronisation must leave this value
  // alone, or the item would look edited by the user in the next run.
  const auto modified = item.LastModificationTime();
  ASSERT_EQ(amy->Sync(), 0);
  store::Item mine = amy->ItemNamed(kShared, "with file");
  // The item goes out without its attachment and arrives unread, yet Amy's own keeps the file and
  // stays read. Those alterations must therefore be made on a copy.
  EXPECT_EQ(mine.Attachments().Count(), 1u);
  EXPECT_FALSE(mine.UnRead());
  EXPECT_EQ(mine.LastModificationTime(), modified);
  ASSERT_EQ(rory->Sync(), 0);
  store::Item theirs = rory->ItemNamed(kMirror, "with file");
  EXPECT_EQ(theirs.Attachments().Count(), 0u);  // the server's options leave them out here
  EXPECT_TRUE(theirs.UnRead());
}

TEST_F(ItemSyncTest, AppointmentsThatOnlyLeftTheCalendarWindowAreNeverDeletedOnTheServer) {
  Start(15, "IPF.Appointment");  // the server's window is 2 weeks
  using std::chrono::hours;
  // One reading of the clock serves all the dates, so their distances from each other and from the
  // window stay exact.
  const auto now = platform::base::Now();
  // Sets one field on the item in memory; each group of calls needs its own Save before the run
  // can see it.
  auto put = [](store::Item& item, std::uint32_t tag, store::Value value) {
    item.PutFields(store::DaslName(tag), std::move(value));
  };
  store::Item leaving = amy->AddItem(kShared, "leaving", "l1");
  put(leaving, store::kTagStartDate, now + hours(1));
  put(leaving, store::kTagEndDate, now + hours(2));
  leaving.Save();
  store::Item noEnd = amy->AddItem(kShared, "no end", "n1");
  put(noEnd, store::kTagStartDate, now + hours(24));
  noEnd.Save();
  // The first occurrence lies 60 days back, far outside the two weeks, and lasts one hour (1440 to
  // 1439 hours ago). The series runs for another 30 days, so it still belongs in the window.
  store::Item series = amy->AddItem(kShared, "series", "s1");
  put(series, store::kTagStartDate, now - hours(24 * 60));
  put(series, store::kTagEndDate, now - hours(24 * 60 - 1));
  put(series, store::kTagIsRecurring, true);
  put(series, store::kTagRecurrenceEnd, now + hours(24 * 30));
  series.Save();
  store::Item old = amy->AddItem(kShared, "long past", "o1");
  put(old, store::kTagStartDate, now - hours(24 * 30));
  put(old, store::kTagEndDate, now - hours(24 * 30 - 1));
  old.Save();
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_EQ(ServerItems(), 4u);  // base, leaving, no end, series; not the one long past
  ASSERT_EQ(rory->Sync(), 0);
  // The appointment moves out of the window on Amy's side.
  store::Item moved = amy->ItemNamed(kShared, "leaving");
  // Now 30 days past, and already known to the server and to Rory. A run that looked only at items
  // inside the window would find it missing and take that for a deletion.
  put(moved, store::kTagStartDate, now - hours(24 * 30));
  put(moved, store::kTagEndDate, now - hours(24 * 30 - 1));
  moved.Save();
  // Two rounds, so that a deletion wrongly sent by Amy would also have time to reach Rory's
  // mirror.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(amy->Sync(), 0);
    ASSERT_EQ(rory->Sync(), 0);
  }
  EXPECT_EQ(ServerItems(), 4u);
  // Rory keeps "leaving" and has never received "long past", which was outside the window from the
  // start; Amy still holds all five.
  EXPECT_THAT(rory->Subjects(kMirror), ElementsAre("base", "leaving", "no end", "series"));
  EXPECT_THAT(amy->Subjects(kShared), ElementsAre("base", "leaving", "long past", "no end", "series"));
}

TEST_F(ItemSyncTest, RightsAreTestedByTheirBitsEditWithoutCreate) {
  // Levels cannot be compared by size: 5 is greater than 3, yet 3 allows creating and 5 does not.
  // A threshold would send the new item and have it refused.
  Start(5);  // read and edit, no create
  rory->AddItem(kMirror, "mine", "r1");
  rory->ui().AnswerSyncPrompt(Button::Ignore);
  rory->Edit(kMirror, "base", "r2");
  server.proxy().ClearCommands();
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(server.proxy().Count("NewItem"), 0);  // asked instead of refused by the server
  // The single prompt is for "mine" alone. The edit of "base" is covered by bit 4 and goes up in
  // the same run without a question.
  EXPECT_EQ(Prompts(*rory), 1);
  EXPECT_EQ(server.proxy().Count("UpdateItem"), 1);
  ASSERT_EQ(amy->Sync(), 0);
  EXPECT_THAT(amy->Contents(kShared), ElementsAre("base|r2"));
}

TEST_F(ItemSyncTest, RightsAreTestedByTheirBitsDeleteWithoutEdit) {
  // 11 is 1 + 2 + 8. Were rights taken as rising steps, with delete only at 15, this deletion
  // would be undone as it is at level 7.
  Start(11);  // read, create and delete, no edit
  rory->Delete(kMirror, "base");
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(ServerItems(), 0u);
  EXPECT_THAT(rory->Contents(kMirror), IsEmpty());
}

TEST_F(ItemSyncTest, AnItemTheServerCannotHandOverDoesNotStopTheOthers) {
  Start(15);
  // A server item that is not a message file, as a foreign client could leave one.
  CServerConnection raw(LoopbackOptions());
  // Connect reports success as 1, while Login, NewItem and the other calls here report it as 0.
  ASSERT_EQ(raw.Connect("127.0.0.1", server.serverPort(), std::chrono::seconds(5)), 1);
  ASSERT_EQ(raw.Login("amy", "amy-pw"), 0);
  ItemPayload junk;
  junk.UserID = amyId;
  junk.FolderID = server.FolderIds("Shared").front();
  // 64 equal bytes do not form a message file. dataSize is set to the same length, so the transfer
  // itself is well formed and only the content cannot be read.
  junk.data.assign(64, 0x5A);
  junk.dataSize = 64;
  CFramePacket frame;
  ASSERT_TRUE(frame.SetRequest(junk));
  std::int32_t id = 0;
  OleDate stamp = 0;
  ASSERT_EQ(raw.NewItem(&frame, id, stamp), 0);
  raw.Disconnect();
  amy->AddItem(kShared, "good", "g1");
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_THAT(rory->Contents(kMirror), ElementsAre("base|v1", "good|g1"));
  EXPECT_THAT(amy->Contents(kShared), ElementsAre("base|v1", "good|g1"));
  // "base", "good" and the unreadable item: it is skipped on both sides without failing their
  // runs, and nobody removes it from the server.
  EXPECT_EQ(ServerItems(), 3u);
}

TEST_F(ItemSyncTest, ThePromptIsAskedOncePerFolderOrOncePerRunAndCancelStopsTheRun) {
  Start(1);
  amy->Make("/Second", "IPF.StickyNote");
  amy->Share("/Second", true);
  ASSERT_EQ(amy->Sync(), 0);
  ASSERT_EQ(rory->Sync(), 0);
  const std::string second = "/Korvel Public Folder/Amy Pond(amy)/Second";
  // Two new items in each of two folders at a read-only level: asking per item would give four
  // prompts, asking per folder gives two.
  for (const char* path : {kMirror, second.c_str()}) {
    rory->AddItem(path, "one", "1");
    rory->AddItem(path, "two", "2");
  }
  rory->ui().AnswerSyncPrompt(Button::Ignore);
  rory->ui().AnswerSyncPrompt(Button::Ignore);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(Prompts(*rory), 2);  // once per folder, not per item
  rory->ui().Clear();
  // The second argument applies the answer to every folder. The four items are asked about again
  // because Ignore had left them as new.
  rory->ui().AnswerSyncPrompt(Button::Ignore, true);
  ASSERT_EQ(rory->Sync(), 0);
  EXPECT_EQ(Prompts(*rory), 1);  // "Do this for all folders"
  rory->ui().Clear();
  rory->ui().AnswerSyncPrompt(Button::Cancel);
  // Cancel at the first folder ends the run with its own result code, so the second folder is
  // never asked about.
  EXPECT_EQ(rory->Sync(), kRunAborted);
  EXPECT_EQ(Prompts(*rory), 1);
  EXPECT_EQ(ServerItems(), 1u);
}

TEST_F(ItemSyncTest, AnotherClientsEditThatKeptTheUploadsOriginIsStillAnEdit) {
  Start(15);
  // A client of another kind edits Amy's item on the server and keeps the properties it does
  // not know, the origin of Amy's upload among them.
  CServerConnection foreign(LoopbackOptions());
  ASSERT_EQ(foreign.Connect("127.0.0.1", server.serverPort(), std::chrono::seconds(5)), 1);
  ASSERT_EQ(foreign.Login("rory", "rory-pw"), 0);
  const std::int32_t folder = server.FolderIds("Shared").at(0);
  const std::int32_t item = server.ItemIds(folder).at(0);
  CFramePacket download;
  ASSERT_EQ(foreign.GetItem(item, &download), 0);
  store::MessageContent content = store::DecodeMessageFile(download.Data().data(), download.Data().size());
  // The case depends on the origin property being there. Without it the foreign edit could not be
  // mistaken for Amy's own upload and the test would show nothing.
  ASSERT_TRUE(content.properties.count(kTagSyncOrigin));
  content.body = "foreign";
  ItemPayload payload;
  payload.ItemID = item;
  payload.UserID = amyId;
  payload.FolderID = folder;
  payload.data = store::EncodeMessageFile(content);
  payload.dataSize = static_cast<std::int32_t>(payload.data.size());
  CFramePacket upload;
  ASSERT_TRUE(upload.SetRequest(payload));
  OleDate stamp = 0;
  ASSERT_EQ(foreign.UpdateItem(item, &upload, stamp), 0);
  foreign.Disconnect();
  amy->Edit(kShared, "base", "v2");
  ASSERT_EQ(amy->Sync(), 0);
  // The origin still names Amy's upload, but the content is no longer hers. Going by the origin
  // alone, her run would take the server's copy for her own and overwrite "foreign".
  EXPECT_THAT(amy->Contents(kShared), ElementsAre("base|foreign", "base|v2"));
  EXPECT_EQ(ServerItems(), 2u);
}

// A port that holds the run at its start until the test lets it go.
class HeldPort : public AddinUiPort {
 public:
  // The inner port is held by reference and must outlive this one. Forwarding to it lets the test
  // read prompts, boxes and calls from Amy's recorder as usual.
  explicit HeldPort(korvel::testing::RecordingUiPort& inner) : inner_(inner) {}
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    wake_.notify_all();
  }
  bool WaitStarted() {
    std::unique_lock lock(mutex_);
    // Waiting on the flag and not on the bare signal means a start that came before this call is
    // not missed. The result is false if no run starts within 30 seconds.
    return wake_.wait_for(lock, std::chrono::seconds(30), [this] { return started_; });
  }
  UiAnswer Ask(const UiMessage& m) override { return inner_.Ask(m); }
  void Post(const UiMessage& m) override { inner_.Post(m); }
  SyncPromptAnswer AskSyncPrompt(const std::string& t) override { return inner_.AskSyncPrompt(t); }
  bool ShowServerDetails() override { return inner_.ShowServerDetails(); }
  bool ShowLoginDetails() override { return inner_.ShowLoginDetails(); }
  int StepStarted(const std::string& t) override { return inner_.StepStarted(t); }
  void StepEnded(int c, StepStatus s, const std::string& t) override { inner_.StepEnded(c, s, t); }
  void SetLastStepText(const std::string& t) override { inner_.SetLastStepText(t); }
  void SetProgressRange(int r) override { inner_.SetProgressRange(r); }
  void SetProgressPosition(int p) override { inner_.SetProgressPosition(p); }
  // Runs on the worker's side. It announces the start and then waits; the wait gives up the mutex,
  // which lets WaitStarted and Release take it. After 30 seconds it goes on by itself, so a test
  // that failed before Release does not hang.
  void RunStarted() override {
    inner_.RunStarted();
    std::unique_lock lock(mutex_);
    started_ = true;
    wake_.notify_all();
    wake_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
  }
  void RunFinished(RunOutcome o) override { inner_.RunFinished(o); }
  void StopAutoSync() override { inner_.StopAutoSync(); }

 private:
  korvel::testing::RecordingUiPort& inner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Both flags are guarded by mutex_ and share one condition variable. Each side waits for its own
  // flag, so notify_all wakes everyone and each checks again.
  bool started_ = false;
  bool released_ = false;
};

TEST_F(ItemSyncTest, ASecondStartWhileARunIsBusyIsRefusedWithTheBusyMessage) {
  Start(15);
  amy->AddItem(kShared, "by the worker", "w");
  HeldPort port(amy->ui());
  AddinSyncEnvironment environment(amy->config(), port, amy->git(), LoopbackOptions());
  // Declared after the port and the environment it uses, so it is destroyed before them.
  SyncWorker worker(environment, port);
  ASSERT_TRUE(worker.StartSync());
  // From here on the run is known to be held inside RunStarted, so the second start meets a busy
  // worker whatever the thread timing.
  ASSERT_TRUE(port.WaitStarted());
  EXPECT_TRUE(worker.Busy());
  EXPECT_FALSE(worker.StartSync());
  port.Release();
  EXPECT_EQ(worker.Wait(), 0);
  EXPECT_FALSE(worker.Busy());
  const auto boxes = amy->ui().boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].id, "SyncBusy");
  EXPECT_EQ(boxes[0].text,
            "A synchronization currently in progress.\nYou can't perform another synchronization at this time.");
  // "base" and the worker's item: the held run finished its work after Release, and the refused
  // start added nothing.
  EXPECT_EQ(ServerItems(), 2u);
}

// A port that fails when the run starts: the worker ends the run it began as a failed one, so
// the progress window gets its end and the timer starts again.
class FailingStartPort : public HeldPort {
 public:
  using HeldPort::HeldPort;
  // Throws before anything is passed to the inner port, so the recorder sees no start of the run
  // but must still see its end.
  void RunStarted() override { throw std::runtime_error("the window is gone"); }
};

TEST_F(ItemSyncTest, ARunThatFailsOutsideItsStepsStillEndsAsFailedForTheWindow) {
  Start(15);
  FailingStartPort port(amy->ui());
  AddinSyncEnvironment environment(amy->config(), port, amy->git(), LoopbackOptions());
  SyncWorker worker(environment, port);
  ASSERT_TRUE(worker.StartSync());
  // The exception has to be turned into a result inside the worker: Wait returns 1 and the worker
  // is free for another run.
  EXPECT_EQ(worker.Wait(), 1);
  EXPECT_FALSE(worker.Busy());
  int finished = 0;
  for (const auto& call : amy->ui().calls()) {
    if (call.kind != korvel::testing::UiCall::Kind::RunFinished) continue;
    ++finished;
    EXPECT_EQ(call.value, static_cast<int>(RunOutcome::Failed));
  }
  // Exactly one end is reported: with none the progress window would stay open, and with two the
  // run would be closed twice.
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace korvel::addin::testing
