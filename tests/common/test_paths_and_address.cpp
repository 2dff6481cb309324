// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/paths.h"
#include "common/server_running.h"
#include "platform/system/named_object.h"
#include "tests/support/file_locks.h"
#include "tests/support/temp_folder.h"

namespace korvel::common {
namespace {

namespace sys = korvel::platform::sys;

TEST(Paths, FoldersFollowTheCommonDataFolder) {
  korvel::testing::CommonAppDataScope appData;
  EXPECT_EQ(GetCommonDataPath(), appData.path());
  EXPECT_EQ(GetCommonDataPath("Korvel/x.ini"), appData.path() + "/Korvel/x.ini");
  EXPECT_EQ(GetDataFolder(), appData.path() + "/Korvel/Data/");
  EXPECT_EQ(JoinPath("a/", "/b"), "a/b");
  EXPECT_EQ(JoinPath("a", "b"), "a/b");
}

TEST(Paths, PathExistsIsTrueForReadableFilesOnly) {
  korvel::testing::TempFolder folder;
  korvel::testing::WriteWholeFile(folder.file("f"), "x");
  EXPECT_TRUE(PathExists(folder.file("f")));
  EXPECT_FALSE(PathExists(folder.path()));
  ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
  EXPECT_FALSE(PathExists(folder.file("pipe")));  // and does not block
  EXPECT_FALSE(PathExists(folder.file("missing")));
  EXPECT_FALSE(PathExists(""));
}

// Closing any descriptor of a file drops every POSIX lock the process holds on it (a SQLite
// connection's among them): asking whether a file exists must not open it.
TEST(Paths, PathExistsKeepsTheLocksThisProcessHoldsOnTheFile) {
  korvel::testing::TempFolder folder;
  const std::string path = folder.file("locked");
  korvel::testing::WriteWholeFile(path, "x");
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
  ASSERT_TRUE(korvel::testing::OtherProcessSeesLock(path, 0, 1));
  EXPECT_TRUE(PathExists(path));
  EXPECT_TRUE(korvel::testing::OtherProcessSeesLock(path, 0, 1));
  ::close(fd);
}

TEST(Paths, ProgramFolderIsTheFolderOfThisTestProgram) {
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(GetProgramFolder(), std::filesystem::path(self).parent_path().string());
}

// A child process that holds the server's named object until it is killed.
pid_t StartHolder() {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    auto held = sys::NamedObject::Create(sys::kServerNameObject);
    const char state = held ? '1' : '0';
    (void)::write(ready[1], &state, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char state = 0;
  const bool ok = ::read(ready[0], &state, 1) == 1 && state == '1';
  ::close(ready[0]);
  return ok ? child : -1;
}

TEST(ServerRunning, FollowsTheHolderAndNeverCreatesTheObject) {
  korvel::testing::CommonAppDataScope appData;
  const std::string lockFile = sys::NamedObjectPath(sys::kServerNameObject);
  EXPECT_FALSE(IsServerRunning());
  EXPECT_FALSE(std::filesystem::exists(lockFile));

  const pid_t holder = StartHolder();
  ASSERT_GT(holder, 0);
  EXPECT_TRUE(IsServerRunning());
  // A second holder is refused while the first lives, in this process too.
  bool exists = false;
  EXPECT_FALSE(sys::NamedObject::Create(sys::kServerNameObject, &exists).has_value());
  EXPECT_TRUE(exists);

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_FALSE(IsServerRunning());

  // The object can be taken again after its holder died, and probing in the holder's own
  // process neither sees it as free nor releases it.
  auto mine = sys::NamedObject::Create(sys::kServerNameObject);
  ASSERT_TRUE(mine.has_value());
  EXPECT_TRUE(IsServerRunning());
  EXPECT_TRUE(IsServerRunning());
  mine->Release();
  EXPECT_FALSE(IsServerRunning());
}

}  // namespace
}  // namespace korvel::common
