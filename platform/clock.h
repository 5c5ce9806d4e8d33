// Clocks and calendar time.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Where the tick counts come from. The real source is the monotonic clock;
// a test desk or a recorder installs its own so that timers and message
// times follow a clock it moves. The monotonic clocks below stay real.
class TickSource {
 public:
  virtual ~TickSource() = default;
  // Milliseconds since an arbitrary start; never goes back.
  virtual uint64_t Milliseconds() = 0;
  // Waits while this clock moves on by the given milliseconds; a clock a
  // test moves by hand moves itself.
  virtual void Sleep(uint32_t milliseconds);
};

// Installs a source (null: the real clock again); the previous one. The
// source must outlive its installation. UI thread only.
TickSource* SetTickSource(TickSource* source);
[[nodiscard]] TickSource* GetTickSource();

// Milliseconds of the tick source; the 32-bit form wraps like the system's
// tick counter.
uint32_t TickCount();
uint64_t TickCount64();
// Sleeps on the tick source's clock: real time on the real clock.
void SleepTicks(uint32_t milliseconds);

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
