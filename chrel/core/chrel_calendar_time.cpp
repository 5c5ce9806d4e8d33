#include "chrel/core/chrel_calendar_time.h"

#include <ctime>

namespace chrel {

std::mutex& ChrelCalendarTimeLock() {
  static std::mutex lock;
  return lock;
}

bool ChrelCurrentCalendarTime(ChrelCalendarTime& time) {
  std::time_t now = std::time(nullptr);
  std::lock_guard<std::mutex> guard(ChrelCalendarTimeLock());
  const std::tm* fields = std::gmtime(&now);
  if (fields == nullptr) return false;
  time.year = uint16_t(fields->tm_year + 1900);
  time.month = uint16_t(fields->tm_mon + 1);
  time.day = uint16_t(fields->tm_mday);
  time.hours = uint16_t(fields->tm_hour);
  time.minutes = uint16_t(fields->tm_min);
  time.seconds = uint16_t(fields->tm_sec);
  return true;
}

}  // namespace chrel
