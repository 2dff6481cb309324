// SPDX-License-Identifier: Apache-2.0
// The Settings row, the exception list and compaction, on both engines.
#include <filesystem>

#include "tests/common/admin_data/admin_data_fixture.h"

namespace korvel::common::testing {
namespace {

namespace fs = std::filesystem;

// Covers three areas: the single Settings row, the list of excepted users, and the copying of a
// SQLite database into a compacted file. Settings are read as one record but written in pages, so
// each page is checked for the columns it changes and for those it must leave alone. The exception
// list is changed both entry by entry and as a batch that is applied whole or not at all. The
// compaction tests use a fixture of their own, because they run on one engine and close db_ before
// they start.
class SettingsRow : public AdminDataTest {};

// Builds a record whose values can be told from the first ones. The IP holds quotes and a piece of
// SQL, so that a statement put together from its text would break or change its meaning.
SettingsRecord Filled(std::int32_t id) {
  SettingsRecord r;
  r.ID = id;
  r.SyncFrequency = 11;
  r.ClientEditSyncFrequency = 1;
  r.UseSSL = 1;
  r.SSLPort = 9443;
  r.IP = "10.0.0.1' or '1'='1";
  r.Port = 9080;
  r.LogComms = 1;
  r.SyncPrivateItems = 1;
  r.SyncAttachments = 3;
  r.SyncAppointments = 6;
  r.UserCanAdminFolderAcces = 1;
  return r;
}

// Nothing is written first, so these are the values a new test database starts with. A change to
// those defaults has to be made here too.
TEST_P(SettingsRow, ReadsTheFirstRowsValues) {
  SettingsRecord settings;
  ASSERT_EQ(kDbSuccess, db_.GetSetting(settings));
  EXPECT_GT(settings.ID, 0);
  EXPECT_EQ(2, settings.UseSSL);
  EXPECT_EQ("[All Interfaces]", settings.IP);
  EXPECT_EQ(8088, settings.Port);
  EXPECT_EQ(8090, settings.SSLPort);
  EXPECT_EQ(3, settings.SyncFrequency);
  EXPECT_EQ(2, settings.SyncAppointments);
  EXPECT_EQ(0, settings.LogComms);
}

TEST_P(SettingsRow, EachPageWritesItsColumnsOnly) {
  SettingsRecord initial;
  ASSERT_EQ(kDbSuccess, db_.GetSetting(initial));
  struct Case {
    int page;
    std::vector<const char*> changed;
  };
  // Page 5 covers the columns of the other pages except UseSSL and SSLPort. Pages 6 and -1 do not
  // exist and must change nothing.
  const Case cases[] = {
      {0, {"ClientEditSyncFrequency", "SyncFrequency"}},
      {1, {"UseSSL", "IP", "Port", "SSLPort"}},
      {2, {"LogComms", "SyncPrivateItems"}},
      {3, {"SyncAttachments", "SyncAppointments"}},
      {4, {"UserCanAdminFolderAcces"}},
      {5,
       {"ClientEditSyncFrequency", "SyncFrequency", "IP", "Port", "LogComms", "SyncPrivateItems", "SyncAttachments",
        "SyncAppointments", "UserCanAdminFolderAcces"}},
      {6, {}},
      {-1, {}},
  };
  const SettingsRecord wanted = Filled(initial.ID);
  for (const auto& c : cases) {
    // Back to the first values, then one page.
    ASSERT_EQ(kDbSuccess, db_.UpdateSetting(5, initial));
    // Page 5 alone would leave UseSSL and SSLPort from an earlier case in place. Page 1 writes
    // those two, so both calls together reset all eleven columns.
    ASSERT_EQ(kDbSuccess, db_.UpdateSetting(1, initial));
    // A page outside 0 to 5 is answered with kDbNoRows and not with a failure.
    EXPECT_EQ(c.page >= 0 && c.page <= 5 ? kDbSuccess : kDbNoRows, db_.UpdateSetting(c.page, wanted)) << c.page;
    SettingsRecord now;
    ASSERT_EQ(kDbSuccess, db_.GetSetting(now));
    auto changed = [&](const char* column) {
      for (const char* name : c.changed) {
        // The view makes this a comparison of text; two plain const char pointers would be
        // compared by address.
        if (std::string_view(name) == column) return true;
      }
      return false;
    };
    // The parameters are generic because the columns hold both numbers and text. A listed column
    // must show the wanted value and any other the first one, and EXPECT_EQ lets one run report
    // each column that is wrong.
    auto expect = [&](const char* column, auto actual, auto first, auto target) {
      EXPECT_EQ(changed(column) ? target : first, actual) << "page " << c.page << " " << column;
    };
    expect("ClientEditSyncFrequency", now.ClientEditSyncFrequency, initial.ClientEditSyncFrequency,
           wanted.ClientEditSyncFrequency);
    expect("SyncFrequency", now.SyncFrequency, initial.SyncFrequency, wanted.SyncFrequency);
    expect("UseSSL", now.UseSSL, initial.UseSSL, wanted.UseSSL);
    expect("IP", now.IP, initial.IP, wanted.IP);
    expect("Port", now.Port, initial.Port, wanted.Port);
    expect("SSLPort", now.SSLPort, initial.SSLPort, wanted.SSLPort);
    expect("LogComms", now.LogComms, initial.LogComms, wanted.LogComms);
    expect("SyncPrivateItems", now.SyncPrivateItems, initial.SyncPrivateItems, wanted.SyncPrivateItems);
    expect("SyncAttachments", now.SyncAttachments, initial.SyncAttachments, wanted.SyncAttachments);
    expect("SyncAppointments", now.SyncAppointments, initial.SyncAppointments, wanted.SyncAppointments);
    expect("UserCanAdminFolderAcces", now.UserCanAdminFolderAcces, initial.UserCanAdminFolderAcces,
           wanted.UserCanAdminFolderAcces);
  }
  // The address is stored exactly as given, quote and all, without the escaping of names.
  ASSERT_EQ(kDbSuccess, db_.UpdateSetting(1, wanted));
  EXPECT_EQ("10.0.0.1' or '1'='1", Text("select IP from Settings"));
  // The quoted text in the IP has neither added nor removed a row.
  EXPECT_EQ(1, Scalar("select count(*) from Settings"));
}

TEST_P(SettingsRow, NoRowLeavesTheRecord) {
  Exec("delete from Settings");
  SettingsRecord settings = Filled(77);
  EXPECT_EQ(kDbNoRows, db_.GetSetting(settings));
  EXPECT_EQ(77, settings.ID);
  EXPECT_EQ(kDbNoRows, db_.UpdateSetting(0, settings));  // no row of that ID: nothing written, and said
  EXPECT_NE(db_.GetErrorMessage().find("no longer exists"), std::string::npos);
  // The marker text shows that a reader which finds no row leaves its output string alone.
  std::string created = "kept";
  EXPECT_EQ(kDbNoRows, db_.GetSettingTime(created));
  EXPECT_EQ("kept", created);
  std::string version = "kept";
  // With the row gone, the version reader answers kDbFailure where the other readers give
  // kDbNoRows. A caller that tests for kDbNoRows alone would miss it.
  EXPECT_EQ(kDbFailure, db_.GetServerVersion(version));
  EXPECT_EQ("kept", version);
}

TEST_P(SettingsRow, ExceptionList) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  // The entry for 42 is there before the call and must outlast an empty result, since the map is
  // added to and not cleared.
  IdNameMap users{{42, "kept"}};
  EXPECT_EQ(kDbNoRows, db_.GetExceptionList(users));
  EXPECT_EQ(1u, users.size());
  ASSERT_EQ(kDbSuccess, db_.NewExceptionList(ann));
  // The same user may be entered twice. That makes two rows, but the map is keyed by id and lists
  // ann once.
  ASSERT_EQ(kDbSuccess, db_.NewExceptionList(ann));
  ASSERT_EQ(kDbSuccess, db_.NewExceptionList(bob));
  ASSERT_EQ(kDbSuccess, db_.NewExceptionList(999));  // no such user: not listed
  EXPECT_EQ(2, Scalar("select count(*) from ExceptionList where UserID=? and Type=1", {ann}));
  users.clear();
  ASSERT_EQ(kDbSuccess, db_.GetExceptionList(users));
  EXPECT_EQ((IdNameMap{{ann, "ann"}, {bob, "bob"}}), users);
  ASSERT_EQ(kDbSuccess, db_.DeleteExceptionList(ann));
  // One delete takes both of ann's rows.
  EXPECT_EQ(0, Scalar("select count(*) from ExceptionList where UserID=?", {ann}));
}

TEST_P(SettingsRow, ExceptionListChangesInOneTransaction) {
  const auto ann = AddUser("ann");
  const auto bob = AddUser("bob");
  const auto carl = AddUser("carl");
  ASSERT_EQ(kDbSuccess, db_.NewExceptionList(ann));
  // The first list is removed and the second added: ann goes, bob and carl come.
  ASSERT_EQ(kDbSuccess, db_.UpdateExceptionList({ann}, {bob, carl}));
  IdNameMap users;
  ASSERT_EQ(kDbSuccess, db_.GetExceptionList(users));
  EXPECT_EQ((IdNameMap{{bob, "bob"}, {carl, "carl"}}), users);
  EXPECT_EQ(2, Scalar("select count(*) from ExceptionList where Type=1"));

  // A failing insert after a delete leaves the list as it was.
  Exec("create unique index IX_TestException on ExceptionList(UserID)");
  // The message is read once beforehand, so that text left from earlier steps is not taken for
  // that of the next call.
  db_.GetErrorMessage();
  // Bob is deleted and ann inserted before carl, who is already listed, hits the unique index.
  // Both earlier steps must be undone, which leaves bob and carl.
  EXPECT_EQ(kDbFailure, db_.UpdateExceptionList({bob}, {ann, carl}));
  EXPECT_FALSE(db_.GetErrorMessage().empty());
  users.clear();
  ASSERT_EQ(kDbSuccess, db_.GetExceptionList(users));
  EXPECT_EQ((IdNameMap{{bob, "bob"}, {carl, "carl"}}), users);
}

KORVEL_INSTANTIATE_ENGINES(SettingsRow);

// Compaction works on SQLite files only.
class Compaction : public AdminDataTest {};

TEST_P(Compaction, KeepsEveryRowAndNeverTouchesTheSource) {
  for (int i = 0; i < 50; ++i) AddUser("user" + std::to_string(i));
  const auto folder = AddFolder("F", -1, 1);
  AddRight(1, 0, folder, 15);
  // The pattern matches user1 and user10 to user19, 11 of the 50 users, so 39 and the admin
  // remain. The deleted rows leave room in the file for compaction to reclaim.
  Exec("delete from Users where UserName like 'user1%'");
  const auto users = Scalar("select count(*) from Users");
  const std::string source = database().database();
  const std::string target = database().folder().file("temp.db");
  // db_ gives up its connection before the file is compacted. The counts further down go through
  // raw_, which is a separate one.
  db_.DisConnect();
  ASSERT_EQ(kDbSuccess, db_.CompactDatabase(source, target)) << db_.GetErrorMessage();
  EXPECT_TRUE(fs::exists(source));
  ASSERT_TRUE(fs::exists(target));

  // The copy is opened by itself, so the checks read what is really in the new file.
  auto copy = platform::db::OpenSqlite({target});
  ASSERT_TRUE(copy);
  for (const char* table : {"Users", "Folders", "Routing", "Settings"}) {
    platform::db::Result before;
    platform::db::Result after;
    ASSERT_TRUE(raw_->query(std::string("select count(*) from ") + table, before));
    ASSERT_TRUE(copy->query(std::string("select count(*) from ") + table, after));
    EXPECT_EQ(before.at(0, 0), after.at(0, 0)) << table;
  }
  platform::db::Result names;
  // Equal counts would not reveal renumbered rows. ID 1 must still be the admin, since other
  // tables refer to users by ID.
  ASSERT_TRUE(copy->query("select UserName from Users where ID=1", names));
  EXPECT_EQ("admin", names.at(0, 0).asText());
  EXPECT_EQ(users, Scalar("select count(*) from Users"));

  // A target that exists is never overwritten.
  const auto size = fs::file_size(target);
  EXPECT_EQ(kDbFailure, db_.CompactDatabase(source, target));
  // An unchanged size shows that the refused call did not write to the existing file.
  EXPECT_EQ(size, fs::file_size(target));
  EXPECT_NE(std::string::npos, db_.GetErrorMessage().find("already exists"));
  // A missing source fails and makes nothing.
  const std::string other = database().folder().file("other.db");
  EXPECT_EQ(kDbFailure, db_.CompactDatabase(database().folder().file("missing.db"), other));
  EXPECT_FALSE(fs::exists(other));
  // SQLite by default creates a database file that it is asked to open and cannot find. The source
  // path is checked too, so that a failed call does not leave an empty file there.
  EXPECT_FALSE(fs::exists(database().folder().file("missing.db")));
}

// The suite is given the SQLite value alone in place of the macro used for the other fixtures.
INSTANTIATE_TEST_SUITE_P(Files, Compaction, ::testing::Values(korvel::testing::TestEngine::Sqlite),
                         korvel::testing::EngineParamName);

}  // namespace
}  // namespace korvel::common::testing
