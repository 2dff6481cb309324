// SPDX-License-Identifier: Apache-2.0
// The compaction of an SQLite database: the file work on a database of 100,000 items (every
// row and blob kept, checked by count and digest), a copy that fails half-way because the disk
// is full (a file-size limit in a child process) or that is killed half-way, a temporary file
// left by an earlier run, a database still open elsewhere; and the dialog over it, with the
// server stopped first and started again after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>

#include "common/admin_data/db_connect.h"
#include "common/admin_log.h"
#include "common/settings/server_ini_file.h"
#include "console/dialogs/database_compact_dialog.h"
#include "console/dialogs/database_compaction.h"
#include "platform/system/child_process.h"
#include "tests/console/dialogs/item_database.h"
#include "tests/support/console/recording_console.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_databases.h"
#include "tests/support/ui/recording_message_boxes.h"

namespace korvel::console::testing {
namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

constexpr int kManyItems = 100000;

TEST(CompactionTexts, SizesAreGroupedInThousands) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234, "1,234"}, {1234567, "1,234,567"},
      // Sizes past 4 GiB keep every digit.
      {2147483648ULL * 4 / 1024, "8,388,608"}, {18446744073709551615ULL, "18,446,744,073,709,551,615"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatWithThousands(value), text) << value;
}

TEST(CompactionTexts, TheTemporaryFileLiesBesideTheDatabase) {
  EXPECT_EQ(CompactionTempPath("/srv/korvel/Korvel.db"), "/srv/korvel/temp.db");
  EXPECT_EQ(CompactionTempPath("Korvel.db"), "temp.db");
}

// A database made by the schema code in a folder of its own, with the console log beside it.
class CompactionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    common::AdminLog::Instance().SetPath(database_.folder().file("KorvelAdmin.log"));
    ASSERT_TRUE(database_.CreateWithSchema());
  }
  void Fill(int items) {
    auto connection = database_.Connect();
    ASSERT_TRUE(connection);
    FillWithItems(*connection, items);
    connection->close();  // the last connection: its WAL goes into the file
  }
  const std::string& path() const { return database_.database(); }
  std::string temp() const { return CompactionTempPath(path()); }
  std::vector<std::string> FilesBeside() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(database_.folder().path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs the compaction in a child under a file-size limit ("fail" or "die").
  int CompactInChild(std::uint64_t limit, const char* how) {
    std::string output;
    const int status = platform::sys::RunToEnd(
        {KORVEL_COMPACTION_CHILD, path(), std::to_string(limit), how},
        {"KORVEL_COMMON_APPDATA=" + appData_.path()}, milliseconds(60000), &output);
    childOutput_ = output;
    return status;
  }

  korvel::testing::TestDatabase database_{korvel::testing::TestEngine::Sqlite};
  korvel::testing::TempFolder appData_;
  std::string childOutput_;
};

TEST_F(CompactionFile, KeepsEveryRowAndBlobOfAHundredThousandItems) {
  Fill(kManyItems);
  ASSERT_EQ(::chmod(path().c_str(), 0640), 0);
  // Another group where this account may give one (the shared group of the server's account).
  const gid_t group = ::getegid() == 1 ? 2 : 1;
  const bool regrouped = ::chown(path().c_str(), static_cast<uid_t>(-1), group) == 0;
  const DatabaseDigest before = DigestOfFile(path());
  ASSERT_EQ(before.rows.at("Items"), kManyItems);

  const CompactionResult result = CompactSqliteFile(path());
  ASSERT_TRUE(result.ok) << result.errorText;
  EXPECT_EQ(DigestOfFile(path()), before);
  EXPECT_GT(result.sizeBefore, result.sizeAfter);  // the deleted items' pages are given back
  EXPECT_EQ(result.sizeAfter, FileSizeOf(path()));
  EXPECT_TRUE(result.movedAside.empty());
  struct stat info {};
  ASSERT_EQ(::stat(path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);  // the copy takes the database's mode
  if (regrouped) {
    EXPECT_EQ(info.st_gid, group);  // and its group
  }
  EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(CompactionFile, ACopyThatMeetsAFullDiskLeavesTheDatabaseWhole) {
  Fill(kManyItems);
  const DatabaseDigest before = DigestOfFile(path());
  const std::uint64_t size = FileSizeOf(path());
  // The copy may grow to a quarter of the database, then every write fails.
  EXPECT_EQ(CompactInChild(size / 4, "fail"), 1) << childOutput_;
  EXPECT_NE(childOutput_.find("disk"), std::string::npos) << childOutput_;  // the write that failed
  EXPECT_FALSE(fs::exists(temp())) << "the partial copy is removed";
  EXPECT_EQ(FileSizeOf(path()), size);
  EXPECT_EQ(DigestOfFile(path()), before);
}

TEST_F(CompactionFile, ATemporaryFileLeftByAKilledRunIsMovedAsideNotDeleted) {
  Fill(kManyItems);
  const DatabaseDigest before = DigestOfFile(path());
  // The limit's signal ends the child in the middle of the copy.
  EXPECT_EQ(CompactInChild(FileSizeOf(path()) / 4, "die"), 128 + SIGXFSZ) << childOutput_;
  ASSERT_TRUE(fs::exists(temp()));
  const std::uint64_t leftSize = FileSizeOf(temp());
  ASSERT_GT(leftSize, 0u);
  EXPECT_EQ(DigestOfFile(path()), before);

  const CompactionResult result = CompactSqliteFile(path());
  ASSERT_TRUE(result.ok) << result.errorText;
  ASSERT_FALSE(result.movedAside.empty());
  EXPECT_EQ(fs::path(result.movedAside).parent_path(), fs::path(path()).parent_path());
  EXPECT_EQ(FileSizeOf(result.movedAside), leftSize);  // kept as it was
  EXPECT_EQ(DigestOfFile(path()), before);
  EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(CompactionFile, ADatabaseStillOpenElsewhereIsLeftAsItIs) {
  Fill(100);
  const DatabaseDigest before = DigestOfFile(path());
  auto other = database_.Connect();  // another program's connection
  ASSERT_TRUE(other);
  const CompactionResult result = CompactSqliteFile(path());
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.errorText.find("still open"), std::string::npos) << result.errorText;
  EXPECT_FALSE(fs::exists(temp()));
  ASSERT_TRUE(other->exec("INSERT INTO Groups (GroupName) VALUES ('after')"));
  other->close();
  DatabaseDigest expected = before;
  expected.rows["Groups"] += 1;  // the other program's write went to the database itself
  EXPECT_EQ(DigestOfFile(path()), expected);
}

// A database reached through a symbolic link (the data folder's Korvel.db pointing at a file on
// another disk) is compacted where it lies: the link stays a link, and a connection open on the
// file behind it still keeps the compaction away.
TEST_F(CompactionFile, ADatabaseReachedThroughALinkIsCompactedWhereItLies) {
  Fill(1000);
  const DatabaseDigest before = DigestOfFile(path());
  korvel::testing::TempFolder linkFolder;
  const std::string link = linkFolder.file("Korvel.db");
  ASSERT_EQ(::symlink(path().c_str(), link.c_str()), 0);

  auto other = database_.Connect();  // another program, on the file itself
  ASSERT_TRUE(other);
  const CompactionResult refused = CompactSqliteFile(link);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.errorText.find("still open"), std::string::npos) << refused.errorText;
  other->close();

  const CompactionResult result = CompactSqliteFile(link);
  ASSERT_TRUE(result.ok) << result.errorText;
  EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced by a file";
  EXPECT_EQ(fs::read_symlink(link), fs::path(path()));
  EXPECT_EQ(DigestOfFile(path()), before);
  EXPECT_EQ(result.sizeAfter, FileSizeOf(path()));
  EXPECT_EQ(CompactionTempPath(link), temp());
  EXPECT_FALSE(fs::exists(temp()));
  EXPECT_FALSE(fs::exists(linkFolder.file("temp.db")));
}

TEST_F(CompactionFile, AMissingDatabaseIsAFailure) {
  const CompactionResult result = CompactSqliteFile(database_.folder().file("none.db"));
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.errorText.empty());
  EXPECT_FALSE(fs::exists(database_.folder().file("temp.db")));
}

// The dialog over a database the settings file names, with a server double and the console's
// connection open on the database.
class CompactionDialog : public CompactionFile {
 protected:
  void SetUp() override {
    CompactionFile::SetUp();
    if (HasFatalFailure()) return;
    common::ServerIniFile ini;
    ASSERT_EQ(ini.WriteDatabaseSettings(1, 0, 1, "", path(), 0, "", "", ""), 0) << ini.TakeErrorText();
    ASSERT_EQ(state_.Db().Connect(1, path(), 0, "", "", ""), common::kDbSuccess);
  }
  void TearDown() override { state_.Db().DisConnect(); }

  // Runs the dialog to its end (bounded) and returns it.
  CDataBaseCompact& Run() {
    dialog_ = std::make_unique<CDataBaseCompact>(context_);
    dialog_->SetStopLimit(milliseconds(1000));
    dialog_->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog_->Finished(); }, 60000));
    return *dialog_;
  }
  QStringList LogLines() const {
    return dialog_->findChild<QPlainTextEdit*>(QStringLiteral("1000"))->toPlainText().split('\n');
  }
  int Bar() const { return dialog_->findChild<QProgressBar*>(QStringLiteral("1041"))->value(); }
  QString Status() const { return dialog_->findChild<QLabel*>(QStringLiteral("1042"))->text(); }
  // The last box shown (an empty record, and a failure, when none was).
  test::ShownMessage LastBox() const {
    if (boxes_.shown().empty()) {
      ADD_FAILURE() << "no box shown";
      return {};
    }
    return boxes_.shown().back();
  }

  korvel::testing::CommonAppDataScope scope_;
  ConsoleState state_;
  test::RecordingConsoleShell shell_;
  test::RecordingLauncher launcher_;
  test::RecordingMessageBoxes boxes_;
  test::FakeServerControl server_;
  test::RecordingDesktopOpener desktop_;
  ConsoleContext context_{state_, shell_, launcher_, boxes_, server_, desktop_};
  std::unique_ptr<CDataBaseCompact> dialog_;
};

TEST_F(CompactionDialog, StopsTheServerCompactsStartsItAgainAndConnectsAgain) {
  Fill(kManyItems);
  const DatabaseDigest before = DigestOfFile(path());
  ASSERT_EQ(state_.Db().Connect(1, path(), 0, "", "", ""), common::kDbSuccess);
  server_.running = true;
  CDataBaseCompact& dialog = Run();
  EXPECT_TRUE(dialog.Succeeded());
  EXPECT_EQ(server_.requests, (std::vector<std::string>{"-q", "-r"}));
  EXPECT_TRUE(server_.running);
  EXPECT_TRUE(state_.Db().IsConnected());
  EXPECT_EQ(Bar(), 100);
  EXPECT_EQ(Status(), "Database compact completed successfully.");
  const QStringList lines = LogLines();
  ASSERT_GE(lines.size(), 12);
  EXPECT_EQ(lines[0], "Stopping Korvel Service... completed.");
  EXPECT_EQ(lines[1], "Prepare to compact database... completed.");
  EXPECT_EQ(lines[2], "Compaction database... completed.");
  EXPECT_EQ(lines[5], QString(52, '-'));
  EXPECT_TRUE(lines[6].startsWith("Original file:\t")) << lines[6].toStdString();
  EXPECT_TRUE(lines[6].endsWith("KB"));
  EXPECT_EQ(lines[9], "Applying changes... completed.");
  EXPECT_EQ(lines[10], "Starting Korvel Service... completed.");
  EXPECT_EQ(lines[11], "Database compact completed successfully.");
  EXPECT_TRUE(boxes_.shown().empty());
  state_.Db().DisConnect();
  EXPECT_EQ(DigestOfFile(path()), before);
}

TEST_F(CompactionDialog, WithoutARunningServerNothingIsStoppedOrStarted) {
  Fill(100);
  CDataBaseCompact& dialog = Run();
  EXPECT_TRUE(dialog.Succeeded());
  EXPECT_TRUE(server_.requests.empty());
  EXPECT_FALSE(LogLines().contains("Stopping Korvel Service... completed."));
  EXPECT_FALSE(LogLines().contains("Starting Korvel Service... completed."));
}

TEST_F(CompactionDialog, AServerThatWillNotStopLeavesEverythingAsItWas) {
  server_.running = true;
  server_.refuseStop = true;
  CDataBaseCompact& dialog = Run();
  EXPECT_FALSE(dialog.Succeeded());
  EXPECT_EQ(server_.requests, std::vector<std::string>{"-q"});
  EXPECT_EQ(LastBox().text, "Unable to Stop the Korvel Service!");
  EXPECT_EQ(LastBox().icon, common::ui::MessageIcon::Error);
  EXPECT_TRUE(state_.Db().IsConnected());
  EXPECT_EQ(Bar(), 100);
  EXPECT_EQ(Status(), "Database compact completed failed.");
}

TEST_F(CompactionDialog, AFailedCopyIsReportedAndTheServerAndConnectionComeBack) {
  Fill(100);
  const DatabaseDigest before = DigestOfFile(path());
  ASSERT_EQ(state_.Db().Connect(1, path(), 0, "", "", ""), common::kDbSuccess);
  server_.running = true;
  auto other = database_.Connect();  // keeps the database in use: the copy is refused
  ASSERT_TRUE(other);
  CDataBaseCompact& dialog = Run();
  other->close();
  EXPECT_FALSE(dialog.Succeeded());
  EXPECT_EQ(LastBox().objectName, "compactFailedMessage");
  EXPECT_TRUE(LastBox().text.startsWith("Compact the database error!!! ")) << LastBox().text.toStdString();
  EXPECT_EQ(server_.requests, (std::vector<std::string>{"-q", "-r"}));
  EXPECT_TRUE(state_.Db().IsConnected());
  state_.Db().DisConnect();
  EXPECT_EQ(DigestOfFile(path()), before);
}

TEST_F(CompactionDialog, UnreadableSettingsAreReportedAndTheServerStartedAgain) {
  server_.running = true;
  common::ServerIniFile ini;
  ASSERT_TRUE(ini.Delete());
  ASSERT_EQ(::mkdir(ini.Path().c_str(), 0755), 0);  // a folder in the file's place cannot be read
  CDataBaseCompact& dialog = Run();
  EXPECT_FALSE(dialog.Succeeded());
  EXPECT_TRUE(LastBox().text.contains("cannot be read")) << LastBox().text.toStdString();
  EXPECT_EQ(server_.requests, (std::vector<std::string>{"-q", "-r"}));
  EXPECT_EQ(Bar(), 100);
}

TEST_F(CompactionDialog, CannotBeClosedWhileRunningAndTheDetailsToggle) {
  Fill(100);
  dialog_ = std::make_unique<CDataBaseCompact>(context_);
  dialog_->SetCompactionJob([](const std::string& databasePath) {
    std::this_thread::sleep_for(milliseconds(300));
    return CompactSqliteFile(databasePath);
  });
  dialog_->show();
  auto* close = dialog_->findChild<QPushButton*>(QStringLiteral("1048"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->Running(); }, 10000));
  EXPECT_FALSE(close->isEnabled());
  QTest::keyClick(dialog_.get(), Qt::Key_Escape);
  dialog_->close();
  EXPECT_TRUE(dialog_->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->Finished(); }, 60000));
  EXPECT_TRUE(close->isEnabled());

  auto* details = dialog_->findChild<QPushButton*>(QStringLiteral("1049"));
  const QSize opened = dialog_->size();
  QTest::mouseClick(details, Qt::LeftButton);
  EXPECT_EQ(details->text(), "&Details >>");
  EXPECT_TRUE(dialog_->findChild<QPlainTextEdit*>(QStringLiteral("1000"))->isHidden());
  QTest::mouseClick(details, Qt::LeftButton);
  EXPECT_EQ(details->text(), "<< &Details");
  EXPECT_EQ(dialog_->size(), opened);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
}

}  // namespace
}  // namespace korvel::console::testing
