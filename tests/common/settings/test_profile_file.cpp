// SPDX-License-Identifier: Apache-2.0
// Profile files: the lookup rules, edits that keep every other line, and atomic rewrites.
#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/settings/profile_file.h"
#include "tests/support/temp_folder.h"

namespace korvel::common {
namespace {

using korvel::testing::ReadWholeFile;
using korvel::testing::TempFolder;
using korvel::testing::WriteWholeFile;

// Exercises ProfileFile first on text in memory, then on real files in a temporary folder. The
// in-memory tests give text to Parse and check lookups, integer reads and edits against the exact
// text that results. The disk tests go through Load and Update, where a callback changes the
// parsed contents before they are saved. The last two fork a second process on the same path,
// since a half-written read or a lost change shows up only between concurrent users of the file.
struct LookupCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  // nullopt stands for a key that is not found, which Get keeps apart from a key with an empty
  // value: `k=` gives "".
  std::optional<std::string> expected;
};

TEST(ProfileFile, LooksUpValuesTheWayProfileFilesAlwaysDid) {
  // 5 + 295 = 300 characters, so a lookup that cut values at a shorter length would fail the last
  // case.
  const std::string longPath = "/srv/" + std::string(295, 'p');
  const std::string longFile = "[ACCESSInfo]\nBaseName=" + longPath + "\n";
  // In "first section wins", [a] names the same section as [A], so the lookup stops at the first
  // one and j is not found. Quotes come off only as a matching outer pair, and blanks inside them
  // stay.
  const LookupCase cases[] = {
      {"plain", "[A]\nk=v\n", "A", "k", "v"},
      {"mixed-case section and key", "[DataBaseInfo]\nDataBaseType=1\n", "DATABASEINFO", "databasetype", "1"},
      {"blanks around names and value", "  [ A ]  \n  key  =   some value  \r\n", "a", "KEY", "some value"},
      {"double quotes removed once", "[A]\nk=\"  quoted  \"\n", "A", "k", "  quoted  "},
      {"single quotes removed once", "[A]\nk='it''s'\n", "A", "k", "it''s"},
      {"unmatched quote kept", "[A]\nk=\"half\n", "A", "k", "\"half"},
      {"first key wins", "[A]\nk=1\nk=2\n", "A", "k", "1"},
      {"first section wins", "[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "j", std::nullopt},
      {"equals sign in the value", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"empty value", "[A]\nk=\n", "A", "k", ""},
      {"comment is no key", "[A]\n;k=1\n", "A", "k", std::nullopt},
      {"key of another section", "[A]\nk=1\n[B]\n", "B", "k", std::nullopt},
      {"missing section", "[A]\nk=1\n", "C", "k", std::nullopt},
      {"CR LF lines", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"byte-order mark", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
      {"300-character value read whole", longFile.c_str(), "accessinfo", "basename", longPath},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileFile file("unused");
    file.Parse(c.text);
    EXPECT_EQ(file.Get(c.section, c.key), c.expected);
  }
}

TEST(ProfileFile, ReadsIntegersLikeTheProfileCalls) {
  ProfileFile file("unused");
  file.Parse("[A]\na=12\nb=-3\nc=7abc\nd=abc\ne=\n");
  EXPECT_EQ(file.GetInt("A", "a", 9), 12);
  EXPECT_EQ(file.GetInt("A", "b", 9), -3);
  EXPECT_EQ(file.GetInt("A", "c", 9), 7);
  // A key that is present but has no leading digits gives 0. The default of 9 is only for a key
  // that is absent.
  EXPECT_EQ(file.GetInt("A", "d", 9), 0);
  EXPECT_EQ(file.GetInt("A", "e", 9), 0);
  EXPECT_EQ(file.GetInt("A", "missing", 9), 9);
}

TEST(ProfileFile, EditsKeepEveryOtherLine) {
  ProfileFile file("unused");
  file.Parse("; settings\n[One]\nKey=old ; not a comment\n\n[Two]\nx=1\n");
  // The old value runs to the end of the line, so the text after the semicolon is replaced with
  // it. The key keeps its spelling from the file, "Key", not that of the call.
  file.Set("one", "key", "new");
  // A new key goes after the section's last key and before the blank line that separates it from
  // [Two].
  file.Set("ONE", "Added", "a");
  file.Set("Three", "t", "3");
  EXPECT_TRUE(file.RemoveKey("two", "X"));
  EXPECT_FALSE(file.RemoveKey("two", "x"));
  EXPECT_EQ(file.Text(), "; settings\n[One]\nKey=new\nAdded=a\n\n[Two]\n\n[Three]\nt=3\n");
  // The blank line after [Two] goes with the section, so a single one remains between [One] and
  // [Three].
  EXPECT_TRUE(file.RemoveSection("two"));
  EXPECT_EQ(file.Text(), "; settings\n[One]\nKey=new\nAdded=a\n\n[Three]\nt=3\n");
  // A value cannot break the file into two lines.
  file.Set("One", "Key", "a\nb");
  EXPECT_EQ(file.GetString("One", "Key"), "a b");
}

TEST(ProfileFile, SavesAtomicallyAndKeepsTheFilesMode) {
  TempFolder folder;
  const std::string path = folder.file("x.ini");
  WriteWholeFile(path, "[A]\r\nk=1\r\n");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(ProfileFile::Update(path, [](ProfileFile& f) { f.Set("A", "k", "2"); }));
  // The edited line keeps its CR LF ending, although Set was given only the value.
  EXPECT_EQ(ReadWholeFile(path), "[A]\r\nk=2\r\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also holds, leaving the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing but the file is left in the folder.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(ProfileFile, MissingAndUnreadableFilesAreTold) {
  TempFolder folder;
  ProfileFile missing(folder.file("none.ini"));
  EXPECT_EQ(missing.Load(), ProfileReadStatus::Missing);
  // A folder in the file's place cannot be read (as root, permissions would not stop a read).
  ::mkdir(folder.file("dir.ini").c_str(), 0755);
  ProfileFile unreadable(folder.file("dir.ini"));
  std::string error;
  EXPECT_EQ(unreadable.Load(&error), ProfileReadStatus::Unreadable);
  EXPECT_FALSE(error.empty());
  // Update must fail here and not treat the unreadable path as an empty file to fill.
  EXPECT_FALSE(ProfileFile::Update(folder.file("dir.ini"), [](ProfileFile& f) { f.Set("A", "k", "1"); }));
  if (::geteuid() != 0) {
    WriteWholeFile(folder.file("locked.ini"), "[A]\nk=1\n");
    ::chmod(folder.file("locked.ini").c_str(), 0);
    ProfileFile locked(folder.file("locked.ini"));
    EXPECT_EQ(locked.Load(), ProfileReadStatus::Unreadable);
  }
}

TEST(ProfileFile, AConcurrentReaderNeverSeesAHalfWrittenFile) {
  TempFolder folder;
  const std::string path = folder.file("KorvelServer.ini");
  // Every version is a complete file: a long padding key between a head and a tail marker.
  auto version = [](int n) {
    // The padding runs from 20000 to 26000 characters and changes length with each n (n=6 gives
    // 26000, n=7 gives 20000), so successive versions never have the same size.
    return "[Head]\nn=" + std::to_string(n) + "\n[Pad]\np=" + std::string(20000 + n % 7 * 1000, 'x') +
           "\n[Tail]\nn=" + std::to_string(n) + "\n";
  };
  WriteWholeFile(path, version(0));
  int pipeFd[2];
  ASSERT_EQ(::pipe(pipeFd), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFd[1]);
    ::fcntl(pipeFd[0], F_SETFL, O_NONBLOCK);
    int bad = 0;
    // Reads until the writer is done (the pipe's end), at most a fixed number of times.
    for (int i = 0; i < 200000; ++i) {
      char c;
      // While the parent holds the write end, the non-blocking read fails with -1 and the loop
      // goes on. It returns 0 once every write end is closed, which is why the child closes its
      // own copy first.
      if (::read(pipeFd[0], &c, 1) == 0) break;
      ProfileFile f(path);
      if (f.Load() != ProfileReadStatus::Ok) {
        ++bad;
        continue;
      }
      const auto head = f.Get("Head", "n");
      // Equal head and tail numbers show that both ends of the file come from one version.
      if (!head || head != f.Get("Tail", "n") || !f.Get("Pad", "p")) ++bad;
    }
    ::_exit(bad == 0 ? 0 : 1);
  }
  ::close(pipeFd[0]);
  for (int n = 1; n <= 300; ++n) {
    ASSERT_TRUE(ProfileFile::Update(path, [&](ProfileFile& f) { f.Parse(version(n)); }));
  }
  ::close(pipeFd[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the reader saw a missing or half-written file";
}

TEST(ProfileFile, TwoWritingProcessesLoseNoChange) {
  TempFolder folder;
  const std::string path = folder.file("both.ini");
  WriteWholeFile(path, "[A]\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  const char* who = child == 0 ? "child" : "parent";
  for (int i = 0; i < 50; ++i) {
    // Both processes run this loop. The key names differ by prefix, child0 to child49 and parent0
    // to parent49, so neither overwrites the other's keys.
    ProfileFile::Update(path, [&](ProfileFile& f) { f.Set("A", std::string(who) + std::to_string(i), "1"); });
  }
  // _exit ends the child without running destructors, so the folder stays in place for the parent,
  // and the remaining tests do not run twice.
  if (child == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ProfileFile f(path);
  ASSERT_EQ(f.Load(), ProfileReadStatus::Ok);
  // 50 keys from each process. A smaller count means one process saved contents it had read before
  // the other's change.
  EXPECT_EQ(f.Entries("A").size(), 100u);
}

}  // namespace
}  // namespace korvel::common
