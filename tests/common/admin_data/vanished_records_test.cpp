// SPDX-License-Identifier: Apache-2.0
// Saves of records that another console deleted meanwhile, on both engines: nothing is written
// and the result says so with a text for the person, while a record that is still there saves
// also when nothing in it changes.
#include <functional>

#include "tests/common/admin_data/admin_data_fixture.h"

namespace korvel::common::testing {
namespace {

class VanishedRecords : public AdminDataTest {};

TEST_P(VanishedRecords, AnUpdateOfARecordDeletedMeanwhileWritesNothingAndSaysSo) {
  const auto ann = AddUser("ann");
  const auto team = AddGroup("Team");
  const auto folder = AddFolder("Projects", -1, ann);
  AddRight(ann, 0, folder, 7);
  const auto right = Scalar("select ID from Routing where TargetID=? and TargetType=0", {folder});
  AddShare(ann, team, 2, 3);
  SettingsRecord settings;
  ASSERT_EQ(kDbSuccess, db_.GetSetting(settings));
  UserChange change;
  change.UserName = "ann";
  change.FullName = "Ann Smith";
  change.Email = "ann@example.org";
  const UserShareEntry share{team, 5, 2};

  struct Case {
    const char* record;
    std::function<int()> update;
    const char* removal;
    std::int64_t key;
  };
  const Case cases[] = {
      {"user", [&] { return db_.UpdateUser(ann, change); }, "delete from Users where ID=?", ann},
      {"group", [&] { return db_.UpdateGroup(team, "Team", "", false); }, "delete from Groups where ID=?", team},
      {"folder", [&] { return db_.UpdateFolder(folder, ann, "Projects", -1, 0, 0); },
       "delete from Folders where ID=?", folder},
      {"right on this folder", [&] { return db_.UpdateFolderIDMapSrcID(static_cast<std::int32_t>(right), 3); },
       "delete from Routing where ID=?", right},
      {"share", [&] { return db_.UpdateUserAccessFromUserID(share, ann); },
       "delete from Routing where ScrID=? and TargetType=2", ann},
      {"Settings row", [&] { return db_.UpdateSetting(5, settings); }, "delete from Settings where ID=?",
       settings.ID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // Saving the same values twice changes nothing in the row and still is a save.
    EXPECT_EQ(kDbSuccess, c.update());
    EXPECT_EQ(kDbSuccess, c.update());
    EXPECT_TRUE(db_.GetErrorMessage().empty());
    Exec(c.removal, {c.key});
    EXPECT_EQ(kDbNoRows, c.update());
    const std::string text = db_.GetErrorMessage();
    EXPECT_NE(text.find(std::string("The ") + c.record + " no longer exists"), std::string::npos) << text;
  }
  // No update made a record again.
  EXPECT_EQ(0, Scalar("select count(*) from Users where ID=?", {ann}));
  EXPECT_EQ(0, Scalar("select count(*) from Groups"));
  EXPECT_EQ(0, Scalar("select count(*) from Folders"));
  EXPECT_EQ(0, Scalar("select count(*) from Routing"));
  EXPECT_EQ(0, Scalar("select count(*) from Settings"));
  EXPECT_NE(ReadLog().find("no row changed: the folder no longer exists"), std::string::npos);
}

KORVEL_INSTANTIATE_ENGINES(VanishedRecords);

}  // namespace
}  // namespace korvel::common::testing
