// Clocks and calendar time.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Milliseconds since an arbitrary start; wraps like a 32-bit tick counter.
uint32_t TickCount();

// Monotonic time since an arbitrary start.
uint64_t MonotonicMilliseconds();
uint64_t MonotonicMicroseconds();

// A broken-down calendar time. Month 1-12, day 1-31, dayOfWeek 0 = Sunday.
struct CalendarTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int dayOfWeek = 4;
};

// Seconds since 1970-01-01T00:00:00Z.
int64_t CurrentUnixTime();

// Current time with milliseconds.
CalendarTime CurrentUtcTime();
CalendarTime CurrentLocalTime();

CalendarTime UtcCalendarTime(int64_t unixTime);
CalendarTime LocalCalendarTime(int64_t unixTime);

// Inverse conversions; the local one follows the zone rules in force at that
// date (daylight saving resolved by the C library).
int64_t UnixTimeFromUtc(const CalendarTime& utc);
int64_t UnixTimeFromLocal(const CalendarTime& local);

// Offset of local time from UTC, in seconds east of Greenwich, at the given
// instant (includes daylight saving when in force).
int32_t LocalZoneOffsetSeconds(int64_t unixTime);

// Re-reads the TZ environment variable (for tests that change it).
void ReloadTimeZone();

}  // namespace platform
