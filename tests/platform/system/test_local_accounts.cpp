// SPDX-License-Identifier: Apache-2.0
#include "platform/system/local_accounts.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace korvel::platform::system {
namespace {

// Reads a uid range from a login.defs file written for the test, then lists the accounts of the
// machine the test runs on. Both ends of a range belong to it, and 1000 to 60000 stands in for
// what the file does not give.
TEST(LocalAccounts, ReadsTheUidRangeOfLoginDefs) {
  korvel::testing::TempFolder folder;
  const std::string path = folder.file("login.defs");
  std::ofstream(path) << "# UID_MIN 5\nMAIL_DIR /var/mail\nUID_MIN\t\t 2000\nUID_MAX  3000x\nGID_MIN 10\n";
  const UidRange range = ReadUidRange(path);
  EXPECT_EQ(range.first, 2000u);
  EXPECT_EQ(range.last, 60000u);  // an unreadable number keeps the default
  const UidRange missing = ReadUidRange(folder.file("none"));
  EXPECT_EQ(missing.first, 1000u);
  EXPECT_EQ(missing.last, 60000u);
}

TEST(LocalAccounts, ListsTheAccountsInTheRange) {
  const std::string self = ::getpwuid(::getuid())->pw_name;
  std::vector<std::string> names;
  // First and last are the same uid, so this range holds just the current user's uid.
  ASSERT_TRUE(ListLocalAccounts({::getuid(), ::getuid()}, names));
  EXPECT_NE(std::find(names.begin(), names.end(), self), names.end());
  std::vector<std::string> none;
  ASSERT_TRUE(ListLocalAccounts({4000000000u, 4000000001u}, none));
  EXPECT_TRUE(std::find(none.begin(), none.end(), self) == none.end());
}

}  // namespace
}  // namespace korvel::platform::system
