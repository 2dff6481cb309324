// SPDX-License-Identifier: Apache-2.0
// Table export: exact CSV bytes, the access view, and what is never written, on both engines.
#include <filesystem>

#include "common/admin_data/csv_writer.h"
#include "tests/common/admin_data/admin_data_fixture.h"

namespace korvel::common::testing {
namespace {

namespace fs = std::filesystem;
using korvel::testing::ReadWholeFile;

// Checks the files CCsvWriter makes from the header and lines that CDBConnect reads. Many tests
// insert rows and compare the bytes from ExportBytes; others call GetTableInfo directly for its
// codes, or ExportTable and Open for failures. Two promises matter beyond the format: password
// digests stay out of the file, and a failed export leaves the target as it was.
class Export : public AdminDataTest {
 protected:
  // Each call writes to the same export.csv, so a second export replaces the first. Without a file
  // it returns empty text, which then fails the caller's comparison.
  std::string ExportBytes(std::string_view table) {
    const std::string path = database().folder().file("export.csv");
    CCsvWriter writer(db_);
    EXPECT_EQ(0, writer.ExportTable(table, path)) << db_.GetErrorMessage();
    return fs::exists(path) ? ReadWholeFile(path) : std::string();
  }
};

TEST_P(Export, ExactBytesOfASmallTable) {
  std::int32_t id = 0;
  // The description needs every quoting rule at once: it has a comma, inner quotes, which are
  // doubled, and a lone \n, which is written as \r\n.
  ASSERT_EQ(kDbSuccess, db_.NewGroup(id, "Sales", "North, \"East\"\nline"));
  // The literal is split because \x takes all hex digits that follow, and the B of Brien is one.
  // In the file \x01 comes out as an apostrophe and \x04 as a hyphen, while NULL becomes an empty
  // field.
  Exec("insert into Groups(GroupName,Description) values(?,NULL)", {std::string("O\x01" "Brien \x04 [x]")});
  EXPECT_EQ(
      "ID,GroupName,Description\r\n"
      "1,Sales,\"North, \"\"East\"\"\r\nline\"\r\n"
      "2,O'Brien - [x],\r\n",
      ExportBytes("Groups"));
  // The table name is a table of the schema whatever its letter case.
  EXPECT_EQ(ExportBytes("Groups"), ExportBytes("groups"));
}

TEST_P(Export, ATableWithoutRowsGivesTheHeaderAlone) {
  EXPECT_EQ("ID,ScrID,ScrType,TargetID,TargetType,AccessLevel\r\n", ExportBytes("Routing"));
  std::string header;
  std::vector<std::string> lines;
  // GetTableInfo reports an empty table with a code of its own, which ExportTable above still
  // turns into a successful export. An empty table name gives the same code.
  EXPECT_EQ(kDbNoRows, db_.GetTableInfo("Routing", header, lines));
  EXPECT_EQ(kDbNoRows, db_.GetTableInfo("", header, lines));
}

TEST_P(Export, AccessViewListsUsersRightsOnFoldersOnly) {
  const auto ann = AddUser("ann");
  const auto team = AddGroup("Team");
  const auto inbox = AddFolder("Inbox, main", -1, ann);
  // Three Routing rows of different kinds: a user's right on a folder, a group's right on it, and
  // a share to a user. Only the first may show up in the view.
  AddRight(ann, 0, inbox, 15);
  AddRight(team, 1, inbox, 3);
  AddShare(ann, 1, 1, 7);
  EXPECT_EQ("UserID,UserName,FolderID,FolderName,OwnerID,ParentID,AccessValue\r\n" + std::to_string(ann) +
                ",ann," + std::to_string(inbox) + ",\"Inbox, main\"," + std::to_string(ann) + ",-1,15\r\n",
            ExportBytes("Access"));
}

TEST_P(Export, PasswordDigestsAreNeverWritten) {
  std::int32_t id = 0;
  ASSERT_EQ(kDbSuccess, db_.NewUser(id, "Ann", "a@x", "ann", "0cc175b9c0f1b6a831c399e269772661"));
  // The value "-1" is kept in the file, while ann's digest becomes an empty field; the two
  // searches at the end show both.
  ASSERT_EQ(kDbSuccess, db_.NewUser(id, "Os", "o@x", "os", "-1"));
  const std::string bytes = ExportBytes("Users");
  EXPECT_EQ(0u, bytes.find("ID,UserName,FullName,Email,strPassword,LastSync,Created,Modified,LastLogon,ADAuth,"
                           "ADGUID,ADName\r\n"));
  EXPECT_EQ(std::string::npos, bytes.find("0cc175b9"));
  EXPECT_NE(std::string::npos, bytes.find(",os,Os,o@x,-1,"));
  EXPECT_NE(std::string::npos, bytes.find(",ann,Ann,a@x,,"));
}

TEST_P(Export, NamesOutsideTheSchemaFail) {
  // "access" fails although "Access" works, so the view's name is case-sensitive where table names
  // are not. The trailing space and the appended statement show that a name must match as a whole.
  for (const char* name : {"access", "Nope", "Users; drop table Users", "Users "}) {
    std::string header;
    std::vector<std::string> lines;
    EXPECT_EQ(kDbFailure, db_.GetTableInfo(name, header, lines)) << name;
    EXPECT_TRUE(header.empty());
    EXPECT_NE(std::string::npos, db_.GetErrorMessage().find("Database Operation failed"));
  }
  // The table still exists and holds its one row, so the appended drop was not run.
  EXPECT_EQ(1, Scalar("select count(*) from Users"));
}

TEST_P(Export, BinaryDataFailsAndLeavesAnEarlierFile) {
  const std::string path = database().folder().file("items.csv");
  // Gives the failing export something to destroy: the old content must survive.
  korvel::testing::WriteWholeFile(path, "earlier");
  Exec("insert into Items(UserID,FolderID,LastItemUpdate,Data,DataSize) values(1,1,'1',?,3)",
       {platform::db::Blob{1, 2, 3}});
  CCsvWriter writer(db_);
  EXPECT_EQ(-1, writer.ExportTable("Items", path));
  EXPECT_EQ("earlier", ReadWholeFile(path));
  EXPECT_NE(std::string::npos, db_.GetErrorMessage().find("binary"));
  // Where there was no file, a failed export leaves none, and no temporary file either.
  const std::string fresh = database().folder().file("fresh.csv");
  EXPECT_EQ(-1, writer.ExportTable("Items", fresh));
  EXPECT_FALSE(std::filesystem::exists(fresh));
  // Looks through the whole folder, so it covers leftovers of both failed exports.
  for (const auto& entry : std::filesystem::directory_iterator(database().folder().path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_P(Export, UnwritablePathAndLongLines) {
  CCsvWriter writer(db_);
  EXPECT_EQ(-1, writer.ExportTable("Groups", database().folder().file("missing/dir/out.csv")));
  // Open has its own convention: its 0 is the refusal, while ExportTable returns 0 on success and
  // -1 on failure.
  EXPECT_EQ(0, writer.Open(database().folder().file("missing/out.csv")));
  // Eight full text columns of the Settings row make one line of over 2000 characters.
  const std::string longText(255, 'x');
  Exec("update Settings set strGUID=?,AdminPwd=?,ContactName=?,ContactAddress=?,IP=?,Version=?,ItemPath=?,Created=?",
       {longText, longText, longText, longText, longText, longText, longText, longText});
  const std::string bytes = ExportBytes("Settings");
  // Skips the two characters of the header's line end, so line begins with the data row.
  const auto lineStart = bytes.find("\r\n") + 2;
  const std::string line = bytes.substr(lineStart);
  // 8 times 255 is 2040 characters, and the separators and other columns come on top.
  EXPECT_GT(line.size(), 8 * longText.size());
  EXPECT_EQ(8, [&] {
    int count = 0;
    // Stepping by one does not count a column twice: a run of exactly 255 x matches at one
    // position only, and a comma ends it. A column cut short would not match at all.
    for (std::size_t at = line.find(longText); at != std::string::npos; at = line.find(longText, at + 1)) ++count;
    return count;
  }());
  // One line end for the header and one for the row, so the long line was not broken up.
  EXPECT_EQ(2, std::count(bytes.begin(), bytes.end(), '\n'));
}

KORVEL_INSTANTIATE_ENGINES(Export);

}  // namespace
}  // namespace korvel::common::testing
