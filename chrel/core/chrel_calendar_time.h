// The current time as UTC calendar fields for profile headers. The
// conversion runs under one process-wide lock, so it stays safe whatever
// the calendar functions underneath share between threads.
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
// The UTC fields of a time in seconds since 1970; false, and the fields
// untouched, when it cannot be converted.
[[nodiscard]] bool ChrelCalendarTimeOfUnix(int64_t seconds,
                                           ChrelCalendarTime& time);

}  // namespace chrel
