/*
 * Reads the system clocks and converts between Unix seconds and calendar fields. Tick counts and
 * tick sleeps go through one atomic source pointer; while it is null they use the coarse monotonic
 * clock and a real sleep. The monotonic functions bypass that pointer. The calendar conversions
 * pass through the C library's tm, whose year and month bases FromTm and ToTm shift.
 */
#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>
#include <atomic>
#include <chrono>

#include "platform/threads.h"

namespace platform {

namespace {

CalendarTime FromTm(const std::tm& tm, int millisecond) {
  CalendarTime c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.millisecond = millisecond;
  c.dayOfWeek = tm.tm_wday;
  return c;
}

std::tm ToTm(const CalendarTime& c) {
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  // -1 lets mktime work out whether daylight saving applies; UnixTimeFromUtc overrides it with 0.
  tm.tm_isdst = -1;
  return tm;
}

}  // namespace

uint64_t MonotonicMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

uint64_t MonotonicMilliseconds() { return MonotonicMicroseconds() / 1000u; }

namespace {
std::atomic<TickSource*> gTickSource{nullptr};
}  // namespace

// The exchange gives back the source it displaced, so a caller can reinstall that one afterwards.
TickSource* SetTickSource(TickSource* source) { return gTickSource.exchange(source); }

TickSource* GetTickSource() { return gTickSource.load(); }

// Like the system's tick counter, the real tick count is coarse (a few
// milliseconds) and cheap to read: messages stamp every post with it.
static uint64_t CoarseMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

uint64_t TickCount64() {
  TickSource* source = gTickSource.load(std::memory_order_acquire);
  return source ? source->Milliseconds() : CoarseMilliseconds();
}

// Keeps the low 32 bits, so the count returns to 0 after 4294967295, about 49.7 days. Take
// differences in unsigned arithmetic to get across the wrap.
uint32_t TickCount() { return uint32_t(TickCount64()); }

void TickSource::Sleep(uint32_t milliseconds) { SleepMilliseconds(milliseconds); }

void SleepTicks(uint32_t milliseconds) {
  if (TickSource* source = gTickSource.load(std::memory_order_acquire))
    source->Sleep(milliseconds);
  else
    SleepMilliseconds(milliseconds);
}

int64_t CurrentUnixTime() { return int64_t(::time(nullptr)); }

CalendarTime UtcCalendarTime(int64_t unixTime) {
  time_t t = time_t(unixTime);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return FromTm(tm, 0);
}

CalendarTime LocalCalendarTime(int64_t unixTime) {
  time_t t = time_t(unixTime);
  std::tm tm{};
  localtime_r(&t, &tm);
  return FromTm(tm, 0);
}

CalendarTime CurrentUtcTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  gmtime_r(&ts.tv_sec, &tm);
  // The division truncates, so 999999999 ns gives 999 and the field never reaches 1000.
  return FromTm(tm, int(ts.tv_nsec / 1000000));
}

CalendarTime CurrentLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return FromTm(tm, int(ts.tv_nsec / 1000000));
}

int64_t UnixTimeFromUtc(const CalendarTime& utc) {
  std::tm tm = ToTm(utc);
  tm.tm_isdst = 0;
  // timegm normalizes fields out of range: month 13 becomes January of the next year. The
  // millisecond and dayOfWeek fields play no part.
  return int64_t(timegm(&tm));
}

int64_t UnixTimeFromLocal(const CalendarTime& local) {
  std::tm tm = ToTm(local);
  return int64_t(mktime(&tm));
}

int32_t LocalZoneOffsetSeconds(int64_t unixTime) {
  time_t t = time_t(unixTime);
  std::tm tm{};
  localtime_r(&t, &tm);
  return int32_t(tm.tm_gmtoff);
}

// localtime_r need not look at TZ again by itself, so a changed variable needs this call before
// local conversions.
void ReloadTimeZone() { tzset(); }

}  // namespace platform
