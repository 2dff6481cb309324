// SPDX-License-Identifier: Apache-2.0
#include "server/session/user_connection_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/session/log_text.h"

namespace korvel::server {
namespace {

TEST(UserConnectionTable, SimultaneousClaimsAdmitExactlyOne) {
  UserConnectionTable table;
  std::atomic<int> admitted{0};
  std::vector<std::thread> threads;
  for (ConnectionNumber n = 1; n <= 64; ++n) {
    threads.emplace_back([&, n] {
      if (table.ClaimUser(3, n)) ++admitted;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(admitted.load(), 1);
  EXPECT_EQ(table.Size(), 1u);
}

TEST(UserConnectionTable, ReleaseRemovesOnlyItsOwnEntry) {
  UserConnectionTable table;
  ASSERT_TRUE(table.ClaimUser(3, 10));
  EXPECT_FALSE(table.ClaimUser(3, 11));
  EXPECT_FALSE(table.ClaimUser(4, 10));  // a connection holds one user
  EXPECT_FALSE(table.ReleaseConnection(11).has_value());
  EXPECT_EQ(table.ConnectionOfUser(3), ConnectionNumber{10});
  EXPECT_EQ(table.ReleaseConnection(10), 3);
  EXPECT_FALSE(table.ConnectionOfUser(3).has_value());
  EXPECT_TRUE(table.ClaimUser(3, 11));
  EXPECT_EQ(table.UserOfConnection(11), 3);
  table.Clear();
  EXPECT_EQ(table.Size(), 0u);
}

// A login of a user whose connection its peer has closed, but whose session has not ended yet,
// takes the user over; a live holder keeps it.
TEST(UserConnectionTable, AClaimTakesTheUserOverOnlyFromAConnectionThatIsGone) {
  UserConnectionTable table;
  ASSERT_TRUE(table.ClaimUser(3, 10));
  std::vector<ConnectionNumber> asked;
  const auto alive = [&](ConnectionNumber holder) {
    asked.push_back(holder);
    return false;
  };
  const auto gone = [](ConnectionNumber) { return true; };
  EXPECT_FALSE(table.ClaimUser(3, 11, alive));
  EXPECT_EQ(asked, std::vector<ConnectionNumber>{10});
  EXPECT_TRUE(table.ClaimUser(3, 11, gone));
  EXPECT_EQ(table.ConnectionOfUser(3), ConnectionNumber{11});
  EXPECT_FALSE(table.UserOfConnection(10).has_value());
  // The old session's end takes nothing from the new one.
  EXPECT_FALSE(table.ReleaseConnection(10).has_value());
  EXPECT_EQ(table.ConnectionOfUser(3), ConnectionNumber{11});
  // A connection with a user takes no other, gone holder or not.
  ASSERT_TRUE(table.ClaimUser(4, 12));
  EXPECT_FALSE(table.ClaimUser(4, 11, gone));
  EXPECT_EQ(table.ConnectionOfUser(4), ConnectionNumber{12});
}

TEST(LogText, EscapesControlCharacters) {
  EXPECT_EQ(EscapeLogText("plain J\xC3\xBCrgen"), "plain J\xC3\xBCrgen");
  EXPECT_EQ(EscapeLogText("a\r\nb\x01\x7F"), "a\\x0D\\x0Ab\\x01\\x7F");
  EXPECT_EQ(EscapeLogText("back\\slash"), "back\\\\slash");
}

}  // namespace
}  // namespace korvel::server
