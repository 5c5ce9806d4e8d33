/*
 * Converts the platform's UTC time, either now or a given Unix second, into 16-bit fields, holding
 * the shared mutex until the fields are copied.
 */
#include "chrel/core/chrel_calendar_time.h"

#include "platform/clock.h"

namespace chrel {

std::mutex& ChrelCalendarTimeLock() {
  static std::mutex lock;
  return lock;
}

namespace {

bool FromPlatform(const platform::CalendarTime& t, ChrelCalendarTime& time) {
  // Checked before the first assignment, so a refused year changes nothing; 65535 is the largest
  // that uint16_t holds.
  if (t.year < 1900 || t.year > 65535) return false;
  time.year = uint16_t(t.year);
  time.month = uint16_t(t.month);
  time.day = uint16_t(t.day);
  time.hours = uint16_t(t.hour);
  time.minutes = uint16_t(t.minute);
  time.seconds = uint16_t(t.second);
  return true;
}

}  // namespace

bool ChrelCurrentCalendarTime(ChrelCalendarTime& time) {
  std::lock_guard<std::mutex> guard(ChrelCalendarTimeLock());
  return FromPlatform(platform::CurrentUtcTime(), time);
}

bool ChrelCalendarTimeOfUnix(int64_t seconds, ChrelCalendarTime& time) {
  std::lock_guard<std::mutex> guard(ChrelCalendarTimeLock());
  return FromPlatform(platform::UtcCalendarTime(seconds), time);
}

}  // namespace chrel
