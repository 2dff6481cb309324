// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "common/admin_log.h"
#include "common/log_line_writer.h"
#include "platform/base/clock.h"
#include "tests/support/temp_folder.h"

namespace korvel::common {
namespace {

using platform::base::FixedClockScope;
using platform::base::MakeUtcTime;
using korvel::testing::ReadWholeFile;

// The fixture pins the process to UTC while the tests below check the log files: line prefix, file
// mode, behaviour under a foreign lock and the folders of the admin log. Together with a fixed
// clock this makes the expected lines exact texts. TZ belongs to the whole process, so TearDown
// unsets it, and tzset must follow each change for the C library to take it up.
class UtcZone : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }
};

using LogFiles = UtcZone;

TEST_F(LogFiles, LinesHaveTheFixedPrefixAndTextModeLineEnds) {
  korvel::testing::TempFolder folder;
  FixedClockScope clock(MakeUtcTime(2009, 3, 5, 14, 7, 33));
  LogLineWriter writer(folder.file("x.log"));
  ASSERT_TRUE(writer.Write("hello"));
  // The writer turns "\n" into "\r\n" without looking at what precedes it, so "\r\n" in the text
  // is stored as "\r\r\n". Its own line end comes after that.
  ASSERT_TRUE(writer.Write("\r\nThe Class:CDB::CreateDB\r\nThe Line:12"));
  EXPECT_EQ(ReadWholeFile(folder.file("x.log")),
            "2009-03-05:14:07:33 :hello\r\n"
            "2009-03-05:14:07:33 :\r\r\nThe Class:CDB::CreateDB\r\r\nThe Line:12\r\n");
}

TEST_F(LogFiles, ANewLogIsReadableByTheGroupOnlyAndAnOldOneKeepsItsMode) {
  korvel::testing::TempFolder folder;
  // This mask would strip the group bits from a newly created file, so finding 0640 below shows
  // that the writer's mode does not depend on it. The mask is process-wide and is put back at the
  // end.
  const mode_t previousMask = ::umask(077);
  auto mode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  };
  LogLineWriter fresh(folder.file("new.log"));
  ASSERT_TRUE(fresh.Write("one"));
  EXPECT_EQ(mode(folder.file("new.log")), 0640u);
  korvel::testing::WriteWholeFile(folder.file("old.log"), "");
  ASSERT_EQ(::chmod(folder.file("old.log").c_str(), 0600), 0);
  LogLineWriter old(folder.file("old.log"));
  ASSERT_TRUE(old.Write("two"));
  EXPECT_EQ(mode(folder.file("old.log")), 0600u);
  ::umask(previousMask);
}

TEST_F(LogFiles, PrefixIgnoresTheLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The text is copied because a later setlocale call may overwrite the string it returned.
  const std::string saved = old ? old : "C";
  std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(FormatLogTime(MakeUtcTime(2024, 12, 1, 9, 5, 7)), "2024-12-01:09:05:07 :");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(LogFiles, AWriterThatCannotOpenDropsTheLineAndRetriesLater) {
  korvel::testing::TempFolder folder;
  const std::string path = folder.file("held.log");
  // Another writer holds the file.
  const int other = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(other, 0);
  // An flock lock belongs to the open file description, so it also shuts out a second open of the
  // file in this same process.
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  LogLineWriter writer(path);
  EXPECT_FALSE(writer.Write("dropped"));
  ::close(other);
  // Closing the other descriptor released its lock. The same writer object now succeeds, so an
  // earlier failure does not disable it.
  EXPECT_TRUE(writer.Write("kept"));
  const std::string content = ReadWholeFile(path);
  EXPECT_EQ(content.find("dropped"), std::string::npos);
  EXPECT_NE(content.find("kept\r\n"), std::string::npos);
}

TEST_F(LogFiles, AdminLogCreatesBothFolderLevels) {
  korvel::testing::CommonAppDataScope appData;
  FixedClockScope clock(MakeUtcTime(2010, 1, 2, 3, 4, 5));
  AdminLog& log = AdminLog::Instance();
  log.Init();  // the accessor may have run under another folder in this process
  log.Write("first");
  EXPECT_EQ(log.GetFolder(), appData.path() + "/Korvel/Log");
  EXPECT_EQ(ReadWholeFile(appData.path() + "/Korvel/Log/KorvelAdmin.log"), "2010-01-02:03:04:05 :first\r\n");
  // The shared instance outlives this test, so its file is closed while the scoped folder is still
  // in place.
  log.Close();
}

}  // namespace
}  // namespace korvel::common
