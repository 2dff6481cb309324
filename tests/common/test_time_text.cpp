// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/time_text.h"
#include "platform/base/clock.h"

namespace korvel::common {
namespace {

using platform::base::FixedClockScope;
using platform::base::MakeUtcTime;

// Sets TZ for the life of the object.
class TimeZoneScope {
 public:
  // The earlier TZ is saved before the new one is set, and tzset makes the C library read the
  // change.
  explicit TimeZoneScope(const char* zone) {
    // The value is copied because setenv may invalidate the pointer from getenv. The comma puts
    // both assignments under the if.
    if (const char* old = std::getenv("TZ")) previous_ = old, had_ = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZoneScope() {
    had_ ? ::setenv("TZ", previous_.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string previous_;
  // Tells an unset TZ from an empty one, so that the destructor restores the right state.
  bool had_ = false;
};

TEST(TimeText, FormatsAFixedInstant) {
  FixedClockScope clock(MakeUtcTime(2009, 3, 5, 7, 8, 9, 10));
  TimeZoneScope zone("UTC0");
  // The stamp has 17 digits, with 10 ms padded to "010". The UTC texts below are not padded, the
  // local ones are.
  EXPECT_EQ(MakeTimeStamp(), "20090305070809010");
  EXPECT_EQ(GetUtcDateText(), "2009-3-5");
  EXPECT_EQ(GetUtcDateTimeText(), "2009-3-5 7:8:9");
  EXPECT_EQ(GetLocalDateText(), "2009-03-05");
  EXPECT_EQ(GetLocalDateText(true), "2009-03-05-07-08-09");
}

TEST(TimeText, OffsetCarriesIntoSecondsAndDays) {
  FixedClockScope clock(MakeUtcTime(2009, 3, 5, 12, 0, 0, 700));
  // 700 + 500 ms is 1200 ms, which carries one second and leaves 200.
  EXPECT_EQ(MakeTimeStamp(500), "20090305120001200");
  // 700 - 701 is -1 ms, so the stamp falls back to 11:59:59.999. It is earlier than the one before
  // it: a call with an offset is not held to the increasing order tested further down.
  EXPECT_EQ(MakeTimeStamp(-701), "20090305115959999");
  EXPECT_EQ(MakeTimeStamp(12LL * 3600 * 1000), "20090306000000700");
}

TEST(TimeText, LocalDateFollowsTheTimeZoneEitherSideOfMidnight) {
  // 23:30 UTC on 31 December is already 1 January in UTC+1 and still 31 December in UTC-1.
  FixedClockScope clock(MakeUtcTime(2009, 12, 31, 23, 30, 0));
  {
    // POSIX zone texts count hours west of Greenwich as positive, so "XXX-1" means UTC+1.
    TimeZoneScope zone("XXX-1");
    EXPECT_EQ(GetLocalDateText(), "2010-01-01");
    EXPECT_EQ(GetUtcDateText(), "2009-12-31");
  }
  {
    TimeZoneScope zone("XXX+1");
    EXPECT_EQ(GetLocalDateText(true), "2009-12-31-22-30-00");
  }
}

TEST(TimeText, StampsStrictlyIncreaseUnderAFrozenOrSteppedBackClock) {
  // Starting at 998 ms makes the third stamp carry into the next second.
  FixedClockScope clock(MakeUtcTime(2020, 1, 1, 0, 0, 0, 998));
  EXPECT_EQ(MakeTimeStamp(), "20200101000000998");
  EXPECT_EQ(MakeTimeStamp(), "20200101000000999");
  EXPECT_EQ(MakeTimeStamp(), "20200101000001000");
  clock.Set(MakeUtcTime(2019, 12, 31, 23, 0, 0));  // the clock steps back an hour
  // The clock is behind the last stamp, so the result is that stamp plus one millisecond.
  EXPECT_EQ(MakeTimeStamp(), "20200101000001001");
  clock.Set(MakeUtcTime(2020, 1, 1, 0, 0, 5));      // and forward again past the last stamp
  EXPECT_EQ(MakeTimeStamp(), "20200101000005000");
}

TEST(TimeText, ConcurrentStampsAreDistinct) {
  // With the clock frozen, the calls can differ only by the step past the last stamp.
  FixedClockScope clock(MakeUtcTime(2020, 6, 1, 0, 0, 0));
  constexpr int kThreads = 8;
  constexpr int kPerThread = 200;
  // One list per thread, created before the threads start, so the threads need no lock to store
  // their stamps.
  std::vector<std::vector<std::string>> stamps(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) stamps[t].push_back(MakeTimeStamp());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& list : stamps) all.insert(list.begin(), list.end());
  // The set drops duplicates, so 8 * 200 = 1600 entries mean that no stamp was given out twice.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
  for (const auto& s : all) EXPECT_EQ(s.size(), 17u);
}

}  // namespace
}  // namespace korvel::common
