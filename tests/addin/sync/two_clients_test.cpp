// SPDX-License-Identifier: Apache-2.0
// Two clients of two users on folders one of them shares, on a SQLite and on a PostgreSQL
// server, at each access level the console offers: edits, deletions and moves on both sides
// and a conflict, with the end state each level leads to. Rory answers every sync prompt with
// Continue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/addin/sync/sync_fixture.h"

namespace korvel::addin::testing {
namespace {

using ::testing::ElementsAreArray;
using korvel::testing::TestEngine;
using Button = SyncPromptAnswer::Button;

constexpr const char* kShared = "/Shared";
constexpr const char* kSecond = "/Second";
constexpr const char* kMirrorShared = "/Korvel Public Folder/Amy Pond(amy)/Shared";
constexpr const char* kMirrorSecond = "/Korvel Public Folder/Amy Pond(amy)/Second";

struct LevelCase {
  TestEngine engine;
  std::int32_t level;
  // What both sides hold in the end.
  std::vector<std::string> shared;
  std::vector<std::string> second;
};

void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.level; }

class TwoClients : public ::testing::TestWithParam<LevelCase> {};

TEST_P(TwoClients, EditsDeletionsMovesAndAConflictEndTheSameOnBothSides) {
  const LevelCase& c = GetParam();
  SyncServer server(c.engine);
  if (!server.available()) {
    if (korvel::testing::PostgresRequired()) FAIL() << "the PostgreSQL test server is required";
    GTEST_SKIP() << "no PostgreSQL test server";
  }
  const std::int32_t amyId = server.AddUser("amy", "Amy Pond", "amy-pw");
  const std::int32_t roryId = server.AddUser("rory", "Rory Williams", "rory-pw");
  server.ShareAll(amyId, roryId, c.level);
  SyncClient amy(server, "amy", "amy-pw");
  SyncClient rory(server, "rory", "rory-pw");
  for (const char* folder : {kShared, kSecond}) {
    amy.Make(folder, "IPF.StickyNote");
    amy.Share(folder, true);
  }
  for (const char* subject : {"a", "b", "c", "d", "e", "g", "h"}) amy.AddItem(kShared, subject, "1");
  ASSERT_EQ(amy.Sync(), 0);
  ASSERT_EQ(rory.Sync(), 0);

  amy.Edit(kShared, "a", "amy");                      // edited there, taken here
  rory.Edit(kMirrorShared, "b", "rory");              // edited here: needs the edit right
  amy.Delete(kShared, "c");                           // deleted there
  rory.Delete(kMirrorShared, "d");                    // deleted here: needs the delete right
  amy.Edit(kShared, "e", "amy");                      // edited on both sides
  rory.Edit(kMirrorShared, "e", "rory");
  rory.AddItem(kMirrorShared, "f", "rory");           // made here: needs the create right
  rory.ItemNamed(kMirrorShared, "g").MoveTo(rory.Get(kMirrorSecond));  // moved here
  amy.ItemNamed(kShared, "h").MoveTo(amy.Get(kSecond));                // moved there
  ASSERT_EQ(amy.Sync(), 0);
  for (int round = 0; round < 2; ++round) {
    rory.ui().AnswerSyncPrompt(Button::Continue, true);
    ASSERT_EQ(rory.Sync(), 0);
    ASSERT_EQ(amy.Sync(), 0);
  }
  EXPECT_THAT(amy.Contents(kShared), ElementsAreArray(c.shared));
  EXPECT_THAT(rory.Contents(kMirrorShared), ElementsAreArray(c.shared));
  EXPECT_THAT(amy.Contents(kSecond), ElementsAreArray(c.second));
  EXPECT_THAT(rory.Contents(kMirrorSecond), ElementsAreArray(c.second));
  EXPECT_EQ(server.ItemIds(server.FolderIds("Shared").at(0)).size(), c.shared.size());
  EXPECT_EQ(server.ItemIds(server.FolderIds("Second").at(0)).size(), c.second.size());
}

std::vector<LevelCase> Cases() {
  std::vector<LevelCase> cases;
  for (TestEngine engine : korvel::testing::AllEngines()) {
    // 15: everything Rory did reaches Amy; both versions of e stay.
    cases.push_back({engine, 15, {"a|amy", "b|rory", "e|amy", "e|rory", "f|rory"}, {"g|1", "h|1"}});
    // 7, no delete: Rory's deletions come back from the server; his move leaves a copy behind.
    cases.push_back({engine, 7, {"a|amy", "b|rory", "d|1", "e|amy", "e|rory", "f|rory", "g|1"}, {"g|1", "h|1"}});
    // 3, no edit: his changes give way to the server's copies.
    cases.push_back({engine, 3, {"a|amy", "b|1", "d|1", "e|amy", "f|rory", "g|1"}, {"g|1", "h|1"}});
    // 1, read only: nothing of his goes up.
    cases.push_back({engine, 1, {"a|amy", "b|1", "d|1", "e|amy", "g|1"}, {"h|1"}});
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<LevelCase>& info) {
  return std::string(info.param.engine == TestEngine::Sqlite ? "Sqlite" : "Postgres") + "_Level" +
         std::to_string(info.param.level);
}

INSTANTIATE_TEST_SUITE_P(Levels, TwoClients, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace korvel::addin::testing
