// SPDX-License-Identifier: Apache-2.0
// The modes the server's account and the administrators' logins share, checked on files made
// here with the modes and the group of this test's own account. The tests run as root, which
// may open anything: the decisions are taken on stat results for the accounts described.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/database/connection.h"
#include "platform/system/file_modes.h"
#include "platform/system/shared_files.h"
#include "tests/support/file_locks.h"
#include "tests/support/temp_folder.h"

namespace korvel::platform::sys {
namespace {

namespace db = platform::db;

using korvel::testing::TempFolder;
using korvel::testing::WriteWholeFile;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A file of this account with the given mode, as stat() sees it, its group named "korvel".
FileFacts FileWithMode(TempFolder& folder, const std::string& name, mode_t mode, bool isFolder = false) {
  const std::string path = folder.file(name);
  if (isFolder) {
    std::filesystem::create_directory(path);
  } else {
    WriteWholeFile(path, "x");
  }
  EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  FileFacts facts = StatFile(path);
  EXPECT_TRUE(facts.exists);
  EXPECT_EQ(facts.mode, mode);
  facts.groupName = kSharedGroupName;
  return facts;
}

// Another account than the file's owner: a member of the file's group, or not.
AccountFacts Account(const FileFacts& file, bool member) {
  AccountFacts account;
  account.uid = file.owner + 4242;
  account.gid = file.group + (member ? 0 : 4242);
  account.name = "ann";
  account.sharedGroupExists = true;
  account.inSharedGroup = member;
  return account;
}

TEST(SharedFiles, TheModeBitsDecideAndTheMessageNamesTheOneFix) {
  TempFolder folder;
  struct Case {
    const char* name;
    mode_t mode;
    bool isFolder;
    bool member;
    AccessNeed need;
    const char* problem;  // empty: allowed
  };
  const Case cases[] = {
      {"KorvelServer.ini", kSharedFileMode, false, true, AccessNeed::kReadWrite, ""},
      {"secret.key", kGroupReadFileMode, false, true, AccessNeed::kRead, ""},
      {"Data", kSharedFolderMode, true, true, AccessNeed::kReadWrite, ""},
      // The group may write the file, but the account is not in the group yet.
      {"Korvel.db", kSharedFileMode, false, false, AccessNeed::kReadWrite, "Fix: adduser ann korvel, then log in again."},
      // A file of the wrong mode: the group cannot write it, or not read it.
      {"old.ini", 0640, false, true, AccessNeed::kReadWrite, "with mode 0660. Fix: sudo korvel-setup."},
      {"old.key", 0600, false, true, AccessNeed::kRead, "cannot read"},
      {"Log", 02750, true, true, AccessNeed::kReadWrite, "cannot write in"},
      {"run", 02760, true, true, AccessNeed::kReadWrite, "cannot write in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileFacts file = FileWithMode(folder, c.name, c.mode, c.isFolder);
    const AccountFacts account = Account(file, c.member);
    const std::string problem =
        DescribeAccessProblem(folder.file(c.name), file, account, c.need, kSharedFileMode, "korvel-setup");
    EXPECT_EQ(Allows(file, account, c.need), *c.problem == '\0');
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_TRUE(Contains(problem, c.problem)) << problem;
      EXPECT_TRUE(Contains(problem, folder.file(c.name))) << problem;
      EXPECT_TRUE(Contains(problem, "The account ann")) << problem;
    }
  }
}

TEST(SharedFiles, OwnerOthersTheMissingGroupAndTheSuperuser) {
  TempFolder folder;
  // The files as another account's (this test's own is the superuser's).
  FileFacts key = FileWithMode(folder, "secret.key", kGroupReadFileMode);
  key.owner = 4000;
  AccountFacts owner = Account(key, false);
  owner.uid = key.owner;
  EXPECT_TRUE(Allows(key, owner, AccessNeed::kReadWrite));
  // Owner bits apply to the owner even where the group's would allow more.
  FileFacts locked = FileWithMode(folder, "locked.ini", 0060);
  locked.owner = 4000;
  owner.gid = locked.group;
  EXPECT_FALSE(Allows(locked, owner, AccessNeed::kRead));
  // Neither owner nor member: the others' bits.
  const FileFacts open = FileWithMode(folder, "cert.crt", 0644);
  EXPECT_TRUE(Allows(open, Account(open, false), AccessNeed::kRead));
  EXPECT_FALSE(Allows(open, Account(open, false), AccessNeed::kReadWrite));
  // No group korvel on the machine: setting up makes it.
  AccountFacts lonely = Account(key, false);
  lonely.sharedGroupExists = false;
  EXPECT_TRUE(Contains(DescribeAccessProblem("/k", key, lonely, AccessNeed::kRead, kGroupReadFileMode,
                                             "korvel-setup --data-folder /srv"),
                       "the group korvel does not exist. Fix: sudo korvel-setup --data-folder /srv."));
  AccountFacts root = lonely;
  root.uid = 0;
  EXPECT_TRUE(Allows(locked, root, AccessNeed::kReadWrite));
  EXPECT_EQ(DescribeAccessProblem("/k", locked, root, AccessNeed::kReadWrite, kSharedFileMode, "korvel-setup"), "");
}

TEST(SharedFiles, PrepareSetsTheModesAndTheGroupAndLeavesLinksAlone) {
  TempFolder data;
  const std::string korvel = data.file("Korvel");
  std::filesystem::create_directories(korvel + "/Data");
  std::filesystem::create_directories(korvel + "/tls");
  WriteWholeFile(korvel + "/KorvelServer.ini", "[DataBaseInfo]\n");
  WriteWholeFile(korvel + "/Data/Korvel.db", "");
  WriteWholeFile(korvel + "/Data/Korvel.db-wal", "");
  WriteWholeFile(korvel + "/tls/KorvelServer.key", "key");
  for (const char* name : {"/KorvelServer.ini", "/Data/Korvel.db", "/Data/Korvel.db-wal", "/tls/KorvelServer.key"}) {
    ASSERT_EQ(::chmod((korvel + name).c_str(), 0600), 0);
  }
  // A link planted where the machine key goes: neither it nor its target changes.
  const std::string elsewhere = data.file("elsewhere");
  WriteWholeFile(elsewhere, "precious");
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
  std::filesystem::create_symlink(elsewhere, korvel + "/secret.key");

  std::string error;
  ASSERT_TRUE(PrepareSharedFolder(korvel, error)) << error;
  struct Expected {
    const char* name;
    mode_t mode;
  };
  const Expected expected[] = {
      {"", kSharedFolderMode},           {"/Data", kSharedFolderMode},
      {"/Log", kSharedFolderMode},       {"/run", kSharedFolderMode},
      {"/KorvelServer.ini", kSharedFileMode}, {"/Data/Korvel.db", kSharedFileMode},
      {"/Data/Korvel.db-wal", kSharedFileMode}, {"/tls", 02750},
      {"/tls/KorvelServer.key", kGroupReadFileMode},
  };
  for (const Expected& e : expected) {
    EXPECT_EQ(ModeOf(korvel + e.name), e.mode) << e.name;
    EXPECT_EQ(StatFile(korvel + e.name).group, StatFile(korvel).group) << e.name;
  }
  EXPECT_EQ(ModeOf(elsewhere), 0600u);
  EXPECT_TRUE(std::filesystem::is_symlink(korvel + "/secret.key"));
  // What this process (root) finds is nothing to complain of.
  EXPECT_TRUE(CheckSharedAccess(korvel, SharingSide::kServer).empty());
  EXPECT_TRUE(CheckSharedAccess(korvel, SharingSide::kConsole).empty());
}

// SQLite's locks are POSIX record locks, which a process loses on a file when it closes any
// descriptor of that file: setting the modes must leave the locks of an open connection whole,
// or another program could write beside the transaction in progress.
TEST(SharedFiles, PrepareKeepsTheLocksOfAnOpenDatabaseConnection) {
  TempFolder data;
  const std::string korvel = data.file("Korvel");
  std::filesystem::create_directories(korvel + "/Data");
  const std::string database = korvel + "/Data/Korvel.db";
  auto connection = db::CreateSqlite(db::SqliteSettings{database});
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->exec("CREATE TABLE t (x integer)"));
  ASSERT_TRUE(connection->begin());
  ASSERT_TRUE(connection->exec("INSERT INTO t VALUES (1)"));
  for (const char* name : {"", "-wal", "-shm"}) ASSERT_EQ(::chmod((database + name).c_str(), 0600), 0) << name;
  struct Lock {
    std::string file;
    off_t start;
    off_t length;
  };
  const Lock locks[] = {{database, korvel::testing::kSqliteSharedFirst, korvel::testing::kSqliteSharedSize},
                        {database + "-shm", korvel::testing::kSqliteWalWriteLock, 1}};
  for (const Lock& lock : locks) {
    ASSERT_TRUE(korvel::testing::OtherProcessSeesLock(lock.file, lock.start, lock.length)) << lock.file;
  }

  std::string error;
  ASSERT_TRUE(PrepareSharedFolder(korvel, error)) << error;
  for (const char* name : {"", "-wal", "-shm"}) EXPECT_EQ(ModeOf(database + name), kSharedFileMode) << name;
  for (const Lock& lock : locks) {
    EXPECT_TRUE(korvel::testing::OtherProcessSeesLock(lock.file, lock.start, lock.length)) << lock.file;
  }
  ASSERT_TRUE(connection->commit());
  db::Result rows;
  ASSERT_TRUE(connection->query("SELECT x FROM t", rows));
  EXPECT_EQ(rows.rowCount(), 1u);
}

TEST(SharedFiles, TheTableSaysWhatEachSideNeeds) {
  bool sawDatabaseJournal = false;
  for (const SharedEntry& entry : SharedEntries()) {
    if (entry.relativePath == "KorvelServer.ini") {
      EXPECT_EQ(entry.server, AccessNeed::kRead);
      EXPECT_EQ(entry.console, AccessNeed::kReadWrite);
    }
    if (entry.relativePath == "secret.key") {
      EXPECT_EQ(entry.mode, kGroupReadFileMode);
    }
    if (entry.relativePath == "Data/Korvel.db-wal") {
      sawDatabaseJournal = true;
      EXPECT_EQ(entry.mode, kSharedFileMode);
      EXPECT_EQ(entry.console, AccessNeed::kReadWrite);
    }
  }
  EXPECT_TRUE(sawDatabaseJournal);
}

}  // namespace
}  // namespace korvel::platform::sys
