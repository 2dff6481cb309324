// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "common/database_lock.h"
#include "common/names.h"

namespace korvel::common {
namespace {

// These tests cover the name check, the conversion between access levels and their texts, and the
// database lock. AccessLevelText works both ways through the same two reference arguments: 0 fills
// the text from the level, 1 fills the level from the text, and an unknown value leaves the target
// as it was.
TEST(Names, RefusesAngleBracketsAndAmpersand) {
  EXPECT_FALSE(IsValidName("Tom & Jerry"));
  EXPECT_FALSE(IsValidName("<b>"));
  EXPECT_TRUE(IsValidName("Tom and Jerry"));
  EXPECT_TRUE(IsValidName(""));
}

TEST(Names, AccessLevelTextsBothWays) {
  const std::pair<int, const char*> table[] = {
      {0, "None"}, {1, "Read"}, {3, "Read/Create"}, {7, "Read/Create/Edit"}, {15, "Read/Create/Edit/Delete"}};
  for (const auto& [level, name] : table) {
    int l = level;
    std::string text = "unchanged";
    AccessLevelText(0, l, text);
    EXPECT_EQ(text, name);
    // -99 is in no row, so a call that failed to set it would show.
    int back = -99;
    AccessLevelText(1, back, text);
    EXPECT_EQ(back, level);
  }
  int level = 5;
  std::string text = "before";
  AccessLevelText(0, level, text);
  EXPECT_EQ(text, "before");
  text = "read";  // comparison is case-sensitive
  AccessLevelText(1, level, text);
  EXPECT_EQ(level, 5);
}

TEST(DatabaseLock, IsReentrantAndExcludesOtherThreads) {
  std::lock_guard outer(DatabaseLock());
  std::lock_guard inner(DatabaseLock());
  bool otherGotIt = true;
  // The attempt needs another thread, since the lock is reentrant for its holder.
  std::thread other([&] { otherGotIt = DatabaseLock().try_lock(); if (otherGotIt) DatabaseLock().unlock(); });
  other.join();
  EXPECT_FALSE(otherGotIt);
}

}  // namespace
}  // namespace korvel::common
