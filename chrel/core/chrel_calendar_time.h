// The current time as UTC calendar fields. The conversion runs under one
// process-wide lock so that it is safe whatever the C library's calendar
// functions share between threads.
#pragma once

#include <cstdint>
#include <mutex>

namespace chrel {

struct ChrelCalendarTime {
  uint16_t year = 0;
  uint16_t month = 0;  // 1..12
  uint16_t day = 0;
  uint16_t hours = 0;
  uint16_t minutes = 0;
  uint16_t seconds = 0;
};

std::mutex& ChrelCalendarTimeLock();

// False, and the fields untouched, when the time cannot be converted.
[[nodiscard]] bool ChrelCurrentCalendarTime(ChrelCalendarTime& time);

}  // namespace chrel
