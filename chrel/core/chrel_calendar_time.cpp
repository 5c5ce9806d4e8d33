#include "chrel/core/chrel_calendar_time.h"

#include "platform/clock.h"

namespace chrel {

std::mutex& ChrelCalendarTimeLock() {
  static std::mutex lock;
  return lock;
}

bool ChrelCurrentCalendarTime(ChrelCalendarTime& time) {
  std::lock_guard<std::mutex> guard(ChrelCalendarTimeLock());
  platform::CalendarTime now = platform::CurrentUtcTime();
  if (now.year < 1900 || now.year > 65535) return false;
  time.year = uint16_t(now.year);
  time.month = uint16_t(now.month);
  time.day = uint16_t(now.day);
  time.hours = uint16_t(now.hour);
  time.minutes = uint16_t(now.minute);
  time.seconds = uint16_t(now.second);
  return true;
}

}  // namespace chrel
