/*
 * Checks the platform clock: the monotonic counters, the conversions between Unix seconds and
 * calendar fields in UTC and in local time, and the tick counts with a source of the test's own.
 * The zone and the tick source are shared by the whole process, so the tests that change them set
 * them back before they end.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "env_guard.h"

namespace clock_test {

TEST(Clock, MonotonicNeverGoesBack) {
  uint64_t prevUs = platform::MonotonicMicroseconds();
  uint64_t prevMs = platform::MonotonicMilliseconds();
  for (int i = 0; i < 1000; ++i) {
    uint64_t us = platform::MonotonicMicroseconds();
    uint64_t ms = platform::MonotonicMilliseconds();
    EXPECT_GE(us, prevUs);
    EXPECT_GE(ms, prevMs);
    prevUs = us;
    prevMs = ms;
  }
  // The two readings may be taken in either order, so the milliseconds can be the later one. The 1
  // allows for a millisecond passing between them.
  EXPECT_LE(platform::MonotonicMilliseconds(), platform::MonotonicMicroseconds() / 1000 + 1);
}

TEST(Clock, UtcRoundTrip) {
  // 2010-10-14T03:35:30Z
  const int64_t t = 1287027330;
  platform::CalendarTime c = platform::UtcCalendarTime(t);
  EXPECT_EQ(c.year, 2010);
  EXPECT_EQ(c.month, 10);
  EXPECT_EQ(c.day, 14);
  EXPECT_EQ(c.hour, 3);
  EXPECT_EQ(c.minute, 35);
  EXPECT_EQ(c.second, 30);
  EXPECT_EQ(c.dayOfWeek, 4);  // Thursday
  EXPECT_EQ(platform::UnixTimeFromUtc(c), t);
}

// `offset` is in seconds and positive east of UTC, the opposite sign to the POSIX string in `tz`:
// "IST-5:30" gives +19800.
struct ZoneCase {
  const char* tz;
  int64_t when;
  int32_t offset;
};

TEST(Clock, LocalZoneOffsetFollowsTz) {
  const ZoneCase cases[] = {
      {"UTC0", 1287027330, 0},
      {"IST-5:30", 1287027330, 5 * 3600 + 1800},
      // Central Europe: winter +1h, summer +2h.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1263254400 /* 2010-01-12 */, 3600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1279497600 /* 2010-07-19 */, 7200},
      {"EST5EDT,M3.2.0,M11.1.0", 1263254400, -5 * 3600},
  };
  for (const ZoneCase& c : cases) {
    twtest::ScopedEnv env("TZ", c.tz);
    // The reload has to follow the change of TZ, and both come before any local conversion.
    platform::ReloadTimeZone();
    EXPECT_EQ(platform::LocalZoneOffsetSeconds(c.when), c.offset) << c.tz;
    platform::CalendarTime local = platform::LocalCalendarTime(c.when);
    EXPECT_EQ(platform::UnixTimeFromLocal(local), c.when) << c.tz;
  }
  // The last ScopedEnv is gone by now, so this drops the loop's last zone for the tests that
  // follow.
  platform::ReloadTimeZone();
}

TEST(Clock, TickCountsFollowAnInstalledSource) {
  struct Fixed : platform::TickSource {
    uint64_t Milliseconds() override { return 0x100000005ull; }
  } fixed;
  // Installing returns the source that was there before, null at first. The value served is 2^32 +
  // 5, so its low 32 bits are 5.
  ASSERT_EQ(platform::SetTickSource(&fixed), nullptr);
  EXPECT_EQ(platform::TickCount64(), 0x100000005ull);
  EXPECT_EQ(platform::TickCount(), 5u) << "the 32-bit count wraps";
  // `fixed` is a local, so it must be taken out before the test returns.
  EXPECT_EQ(platform::SetTickSource(nullptr), &fixed);
  const uint64_t real = platform::TickCount64();
  EXPECT_LE(real, platform::MonotonicMilliseconds());
}

}  // namespace clock_test
