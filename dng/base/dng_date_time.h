// Date-time values of camera metadata (EXIF text, ISO 8601, IPTC) with
// their zone, and the computer's clock and time zone.
#pragma once

#include <cstdint>

#include "dng/base/dng_string.h"

class dng_calendar_time {
 public:
  uint32_t fYear = 0;
  uint32_t fMonth = 0;
  uint32_t fDay = 0;
  uint32_t fHour = 0;
  uint32_t fMinute = 0;
  uint32_t fSecond = 0;

  void Clear() { Set(0, 0, 0, 0, 0, 0); }
  void Set(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
           uint32_t minute, uint32_t second);

  // The day is not compared with the length of the month.
  bool IsValid() const;
  bool NotValid() const { return !IsValid(); }

  // Six numbers in the EXIF form "2010:10:14 09:05:30"; true when valid.
  [[nodiscard]] bool ParseText(const char* text);

  bool operator==(const dng_calendar_time& other) const;
  bool operator!=(const dng_calendar_time& other) const {
    return !(*this == other);
  }
};

// Offset from UTC in minutes, east positive; -901 means unknown.
class dng_time_zone {
 public:
  static constexpr int32_t kUnknown = -901;

  void Clear() { fOffsetMinutes = kUnknown; }

  void SetOffsetHours(int32_t hours) { fOffsetMinutes = hours * 60; }
  void SetOffsetMinutes(int32_t minutes) { fOffsetMinutes = minutes; }
  // Rounded to the nearest minute, halves away from zero.
  void SetOffsetSeconds(int32_t seconds);

  bool IsValid() const {
    return fOffsetMinutes >= -15 * 60 && fOffsetMinutes <= 15 * 60;
  }
  bool NotValid() const { return !IsValid(); }

  int32_t OffsetMinutes() const { return fOffsetMinutes; }

  // "Z", "+05:30", "-08:00", or empty when unknown.
  dng_utf8_string EncodeISO8601() const;

  bool operator==(const dng_time_zone& other) const {
    return fOffsetMinutes == other.fOffsetMinutes;
  }

 private:
  int32_t fOffsetMinutes = kUnknown;
};

class dng_calendar_time_info {
 public:
  dng_calendar_time_info() = default;
  dng_calendar_time_info(const dng_calendar_time_info&) = default;
  dng_calendar_time_info& operator=(const dng_calendar_time_info&) = default;

  void Clear();

  bool IsValid() const { return fDateTime.IsValid(); }
  bool NotValid() const { return !IsValid(); }

  bool IsDateOnly() const { return fDateOnly; }
  const dng_calendar_time& DateTime() const { return fDateTime; }
  const dng_utf8_string& Subseconds() const { return fSubseconds; }
  const dng_time_zone& Zone() const { return fZone; }

  void SetDateTime(const dng_calendar_time& dateTime) {
    fDateOnly = false;
    fDateTime = dateTime;
  }
  void SetDate(uint32_t year, uint32_t month, uint32_t day);
  // Also clears the date-only flag.
  void SetTime(uint32_t hour, uint32_t minute, uint32_t second);
  void SetSubseconds(const dng_utf8_string& subseconds) {
    fSubseconds = subseconds;
  }
  void SetZone(const dng_time_zone& zone) { fZone = zone; }

  // Empty when not valid. A timed value always carries a zone: its own, or
  // the computer's zone for that date.
  dng_utf8_string EncodeISO8601() const;
  void DecodeISO8601(const char* text);

  dng_utf8_string EncodeIPTCDate() const;
  void DecodeIPTCDate(const char* text);
  dng_utf8_string EncodeIPTCTime() const;
  void DecodeIPTCTime(const char* text);

 private:
  bool fDateOnly = true;
  dng_calendar_time fDateTime;
  dng_utf8_string fSubseconds;
  dng_time_zone fZone;
};

// Where a date-time text was read in its file.
class dng_calendar_time_source {
 public:
  static constexpr uint64_t kNoOffset = ~uint64_t(0);
  static constexpr uint32_t kFormatNone = 0;
  static constexpr uint32_t kFormatExif = 1;

  dng_calendar_time_source() = default;
  dng_calendar_time_source(uint64_t offset, uint32_t format)
      : fOffset(offset), fFormat(format) {}

  bool IsValid() const { return fOffset != kNoOffset; }

  // Program error when not valid.
  uint64_t Offset() const;
  uint32_t Format() const;

 private:
  uint64_t fOffset = kNoOffset;
  uint32_t fFormat = kFormatNone;
};

// The present local date-time with the computer's current zone.
void CurrentDateTimeAndZone(dng_calendar_time_info& info);

// UTC breakdown of seconds since 1970-01-01 00:00 UTC.
void CalendarTimeFromUTC(uint32_t secondsSince1970,
                         dng_calendar_time& dateTime);

// The computer's zone in force at a local date-time; the current zone when
// the date-time is not valid.
dng_time_zone LocalTimeZone(const dng_calendar_time& dateTime);
