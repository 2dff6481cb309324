// SPDX-License-Identifier: Apache-2.0
// The bound on item bytes held in memory across sessions: a request waits for room, and one
// that does not fit in time, or never could, is refused.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "server/session/item_data.h"

namespace korvel::server {
namespace {

using namespace std::chrono_literals;

TEST(ItemMemoryBudget, RequestsWaitForRoomAndAreRefusedBeyondTheBound) {
  ItemMemoryBudget budget(1000);
  auto first = budget.Take(600, 0ms);
  ASSERT_TRUE(first);
  EXPECT_EQ(budget.InUse(), 600u);
  EXPECT_FALSE(budget.Take(500, 10ms)) << "no room within the wait";
  EXPECT_FALSE(budget.Take(1001, 10s)) << "larger than the whole bound: refused at once";

  // Room that is given back lets a waiting request in.
  std::thread giver([&] {
    std::this_thread::sleep_for(20ms);
    first = {};
  });
  auto second = budget.Take(500, 30s);
  giver.join();
  ASSERT_TRUE(second);
  EXPECT_EQ(budget.InUse(), 500u);
  {
    auto moved = std::move(second);
    EXPECT_EQ(budget.InUse(), 500u);
  }
  EXPECT_EQ(budget.InUse(), 0u);
}

TEST(ItemDataSources, MemoryDataReadsInPiecesAndReadAllTakesTheRest) {
  MemoryItemData data(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  std::uint8_t piece[2];
  ASSERT_EQ(data.Read(piece, sizeof piece), 2u);
  EXPECT_EQ(piece[1], 2);
  EXPECT_EQ(data.Remaining(), 3u);
  std::vector<std::uint8_t> rest;
  ASSERT_TRUE(ReadAll(data, rest));
  EXPECT_EQ(rest, (std::vector<std::uint8_t>{3, 4, 5}));
  EXPECT_EQ(data.Read(piece, sizeof piece), 0u);
}

}  // namespace
}  // namespace korvel::server
