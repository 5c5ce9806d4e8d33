/*
 * Reads and writes date-times as EXIF text, ISO 8601 and IPTC, and works out the zone that goes
 * with them. EXIF text has a number reader of its own, while the ISO and IPTC decoders share
 * ScanUnsigned. The encoders give an empty string for a value that fails IsValid. A timed ISO
 * value without a usable zone gets one from LocalTimeZone, which falls back on
 * CurrentDateTimeAndZone. IPTC date and time are decoded by separate calls that each fill their
 * own half of the object and leave the other half alone.
 */
#include "dng/base/dng_date_time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_global_mutexes.h"
#include "platform/clock.h"

namespace {

// One number of an EXIF-style date-time: blanks and colons before it are
// skipped; a character below '0' gives 0 without moving; a character above
// '9' ends the number.
uint32_t ReadDateTimeNumber(const char*& p) {
  while (*p == ' ' || *p == ':') p++;
  uint32_t value = 0;
  while (static_cast<unsigned char>(*p) >= '0') {
    if (static_cast<unsigned char>(*p) > '9') break;
    const uint32_t digit = uint32_t(*p - '0');
    // Saturate rather than wrap, so an overlong number can never come out
    // as a valid one.
    value = (value > (UINT32_MAX - 9) / 10) ? UINT32_MAX : value * 10 + digit;
    p++;
  }
  return value;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// One unsigned number as the C library's "%u" reads it: leading white space
// skipped, an optional sign, at least one digit. A width above 0 limits the
// characters read after the white space. Too large values saturate.
bool ScanUnsigned(const char*& p, uint32_t& value, int width = 0) {
  const char* s = p;
  while (IsBlank(*s)) s++;
  // -1 stands for no limit: the tests below stop at 0 and count down only from above 0. A sign
  // uses up one character of the width.
  int left = width > 0 ? width : -1;

  bool negative = false;
  if (left != 0 && (*s == '+' || *s == '-')) {
    negative = (*s == '-');
    s++;
    if (left > 0) left--;
  }

  uint64_t v = 0;
  int digits = 0;
  while (left != 0 && *s >= '0' && *s <= '9') {
    v = v * 10 + uint64_t(*s - '0');
    // Holds an overlong number at 2^32, one past the range. The next digit then makes at most 2^32
    // * 10 + 9, which fits 64 bits, so the excess is never lost by wrapping.
    if (v > UINT32_MAX) v = UINT32_MAX + uint64_t(1);
    s++;
    digits++;
    if (left > 0) left--;
  }
  // Failure leaves both `p` and `value` as they were, so callers keep the zeros they put in their
  // arrays.
  if (digits == 0) return false;

  uint32_t result = v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
  // Wraps as "%u" does: "-5" gives 4294967291, which the later range checks on dates refuse.
  if (negative) result = uint32_t(0) - result;
  value = result;
  p = s;
  return true;
}

// "%u<sep>%u<sep>..." for count numbers; returns how many were read.
int ScanSeparated(const char* p, char separator, uint32_t* values, int count) {
  for (int i = 0; i < count; i++) {
    if (i > 0) {
      if (*p != separator) return i;
      p++;
    }
    if (!ScanUnsigned(p, values[i])) return i;
  }
  return count;
}

// "%2u%2u..." with the given widths; returns how many were read.
int ScanFixedWidths(const char* p, const int* widths, uint32_t* values,
                    int count) {
  // The widths alone separate the numbers: "20101014" with 4, 2, 2 gives 2010, 10, 14.
  for (int i = 0; i < count; i++)
    if (!ScanUnsigned(p, values[i], widths[i])) return i;
  return count;
}

// Keeps an absurd offset out of range instead of letting the narrowing turn it into a plausible
// one.
int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

dng_utf8_string MakeString(const std::string& text) {
  dng_utf8_string s;
  s.AssignText(text.c_str());
  return s;
}

// Counts from 0 and expects a month of at least 1. 1 March is 59 + 1 - 1 = 59 in 2023 and, with
// the leap day added, 60 in 2024.
uint32_t DayOfYear(int year, int month, int day) {
  static const int kDaysBefore[12] = {0,   31,  59,  90,  120, 151,
                                      181, 212, 243, 273, 304, 334};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int d = kDaysBefore[(month - 1) % 12] + day - 1;
  if (leap && month > 2) d++;
  return uint32_t(d);
}

dng_mutex& DateTimeMutex() { return gDateTimeMutex; }

}  // namespace

// ------------------------------------------------------- dng_calendar_time

void dng_calendar_time::Set(uint32_t year, uint32_t month, uint32_t day,
                            uint32_t hour, uint32_t minute, uint32_t second) {
  fYear = year;
  fMonth = month;
  fDay = day;
  fHour = hour;
  fMinute = minute;
  fSecond = second;
}

// A cleared value fails here because its year and month are 0. A leap second, written as 60, is
// refused too.
bool dng_calendar_time::IsValid() const {
  return fYear >= 1 && fYear <= 9999 && fMonth >= 1 && fMonth <= 12 &&
         fDay >= 1 && fDay <= 31 && fHour <= 23 && fMinute <= 59 &&
         fSecond <= 59;
}

// The fields are overwritten even when the result is false. A text that ends early gives 0 for the
// numbers it lacks, so "2010:10:14" is valid and means midnight. "2010-10-14" fails: the reader
// stops at the first '-' and the month comes out as 0.
bool dng_calendar_time::ParseText(const char* text) {
  if (!text) return false;
  const char* p = text;
  fYear = ReadDateTimeNumber(p);
  fMonth = ReadDateTimeNumber(p);
  fDay = ReadDateTimeNumber(p);
  fHour = ReadDateTimeNumber(p);
  fMinute = ReadDateTimeNumber(p);
  fSecond = ReadDateTimeNumber(p);
  return IsValid();
}

bool dng_calendar_time::operator==(const dng_calendar_time& other) const {
  return fYear == other.fYear && fMonth == other.fMonth && fDay == other.fDay &&
         fHour == other.fHour && fMinute == other.fMinute &&
         fSecond == other.fSecond;
}

// ----------------------------------------------------------- dng_time_zone

void dng_time_zone::SetOffsetSeconds(int32_t seconds) {
  // Widened to 64 bits so that adding or subtracting 30 cannot overflow. 19830 seconds, 330.5
  // minutes, becomes 19860 / 60 = 331, and -19830 becomes -331.
  const int64_t s = seconds;
  fOffsetMinutes = int32_t(s > 0 ? (s + 30) / 60 : (s - 30) / 60);
}

dng_utf8_string dng_time_zone::EncodeISO8601() const {
  if (!IsValid()) return dng_utf8_string();
  if (fOffsetMinutes == 0) return MakeString("Z");
  // Split from the absolute value, since / and % would each carry the minus sign: -570 gives 9 and
  // 30, printed as "-09:30".
  const int32_t a = fOffsetMinutes < 0 ? -fOffsetMinutes : fOffsetMinutes;
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer),
                fOffsetMinutes > 0 ? "+%02d:%02d" : "-%02d:%02d", int(a / 60),
                int(a % 60));
  return MakeString(buffer);
}

// -------------------------------------------------- dng_calendar_time_info

void dng_calendar_time_info::Clear() {
  fDateOnly = true;
  fDateTime.Clear();
  fSubseconds.Clear();
  fZone.Clear();
}

// Leaves the date-only flag and the time fields as they are, so an IPTC date may be decoded before
// or after its time.
void dng_calendar_time_info::SetDate(uint32_t year, uint32_t month,
                                     uint32_t day) {
  fDateTime.fYear = year;
  fDateTime.fMonth = month;
  fDateTime.fDay = day;
}

void dng_calendar_time_info::SetTime(uint32_t hour, uint32_t minute,
                                     uint32_t second) {
  fDateOnly = false;
  fDateTime.fHour = hour;
  fDateTime.fMinute = minute;
  fDateTime.fSecond = second;
}

dng_utf8_string dng_calendar_time_info::EncodeISO8601() const {
  if (!IsValid()) return dng_utf8_string();

  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%04u-%02u-%02u",
                unsigned(fDateTime.fYear), unsigned(fDateTime.fMonth),
                unsigned(fDateTime.fDay));
  std::string text = buffer;

  if (!fDateOnly) {
    std::snprintf(buffer, sizeof(buffer), "T%02u:%02u:%02u",
                  unsigned(fDateTime.fHour), unsigned(fDateTime.fMinute),
                  unsigned(fDateTime.fSecond));
    text += buffer;

    const char* sub = fSubseconds.Text();
    // Starts false for an empty text. Subseconds with anything but digits are left out, and the
    // rest of the value is still written.
    bool digitsOnly = *sub != 0;
    for (const char* p = sub; *p; p++)
      if (*p < '0' || *p > '9') digitsOnly = false;
    if (digitsOnly) {
      text += '.';
      text += sub;
    }

    const dng_time_zone zone =
        fZone.IsValid() ? fZone : LocalTimeZone(fDateTime);
    text += zone.EncodeISO8601().Text();
  }

  return MakeString(text);
}

// Starts from a cleared value, so nothing of an earlier date survives a failed decode. A bad date,
// or a time out of range, leaves the object invalid; a missing or incomplete time such as "T09:05"
// leaves a valid date only.
void dng_calendar_time_info::DecodeISO8601(const char* text) {
  Clear();
  if (!text || !*text) return;

  uint32_t v[3] = {0, 0, 0};
  if (ScanSeparated(text, '-', v, 3) < 3) return;
  // The time is set to midnight so that IsValid judges the date alone.
  fDateTime.Set(v[0], v[1], v[2], 0, 0, 0);
  if (!fDateTime.IsValid()) {
    Clear();
    return;
  }

  const char* t = std::strchr(text, 'T');
  if (!t) return;
  const char* afterT = t + 1;

  if (ScanSeparated(afterT, ':', v, 3) < 3) return;
  fDateOnly = false;
  fDateTime.fHour = v[0];
  fDateTime.fMinute = v[1];
  fDateTime.fSecond = v[2];
  if (!fDateTime.IsValid()) {
    Clear();
    return;
  }

  if (const char* dot = std::strchr(afterT, '.')) {
    std::string digits;
    for (const char* p = dot + 1; *p >= '0' && *p <= '9'; p++) digits += *p;
    fSubseconds.AssignText(digits.c_str());
  }

  // The first sign or 'Z' after the 'T' decides the zone. The search starts behind the date, whose
  // own hyphens would otherwise be taken for a minus sign. With none found the zone stays unknown.
  for (const char* p = afterT; *p; p++) {
    if (*p == '+' || *p == '-') {
      uint32_t hm[2] = {0, 0};
      // Hours alone are enough: "+05" leaves the minutes at 0 and gives 300.
      if (ScanSeparated(p + 1, ':', hm, 2) >= 1) {
        int64_t minutes = int64_t(hm[0]) * 60 + int64_t(hm[1]);
        // The sign applies to the whole sum, so "-03:30" is -210 and not -180 + 30.
        if (*p == '-') minutes = -minutes;
        fZone.SetOffsetMinutes(ClampToInt32(minutes));
      }
      break;
    }
    if (*p == 'Z') {
      fZone.SetOffsetMinutes(0);
      break;
    }
  }
}

dng_utf8_string dng_calendar_time_info::EncodeIPTCDate() const {
  if (!IsValid()) return dng_utf8_string();
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%04u%02u%02u",
                unsigned(fDateTime.fYear), unsigned(fDateTime.fMonth),
                unsigned(fDateTime.fDay));
  return MakeString(buffer);
}

// A text of the wrong length or form changes nothing. Numbers that scan are stored without a range
// check, so the caller has to ask IsValid.
void dng_calendar_time_info::DecodeIPTCDate(const char* text) {
  if (!text || std::strlen(text) != 8) return;
  static const int kWidths[3] = {4, 2, 2};
  uint32_t v[3] = {0, 0, 0};
  if (ScanFixedWidths(text, kWidths, v, 3) != 3) return;
  SetDate(v[0], v[1], v[2]);
}

dng_utf8_string dng_calendar_time_info::EncodeIPTCTime() const {
  // Unlike the ISO form, this one does not borrow the computer's zone: without a zone of its own
  // the value gives an empty string.
  if (!IsValid() || fDateOnly || !fZone.IsValid()) return dng_utf8_string();
  const int32_t zone = fZone.OffsetMinutes();
  const int32_t a = zone < 0 ? -zone : zone;
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%02u%02u%02u%c%02u%02u",
                unsigned(fDateTime.fHour), unsigned(fDateTime.fMinute),
                unsigned(fDateTime.fSecond), zone >= 0 ? '+' : '-',
                unsigned(a / 60), unsigned(a % 60));
  return MakeString(buffer);
}

void dng_calendar_time_info::DecodeIPTCTime(const char* text) {
  if (!text || std::strlen(text) != 11) return;
  if (text[6] != '+' && text[6] != '-') return;

  // The two parts are copied out so that each scan ends at its own NUL. "090530-0330" splits into
  // "090530" and "0330", and the zone becomes -(3 * 60 + 30) = -210.
  char timePart[7];
  std::memcpy(timePart, text, 6);
  timePart[6] = 0;
  char zonePart[5];
  std::memcpy(zonePart, text + 7, 4);
  zonePart[4] = 0;

  static const int kTimeWidths[3] = {2, 2, 2};
  static const int kZoneWidths[2] = {2, 2};
  uint32_t t[3] = {0, 0, 0};
  uint32_t z[2] = {0, 0};
  if (ScanFixedWidths(timePart, kTimeWidths, t, 3) != 3) return;
  if (ScanFixedWidths(zonePart, kZoneWidths, z, 2) != 2) return;

  int64_t minutes = int64_t(z[0]) * 60 + int64_t(z[1]);
  if (text[6] == '-') minutes = -minutes;
  dng_time_zone zone;
  zone.SetOffsetMinutes(ClampToInt32(minutes));
  // Checked before anything is stored, so a bad zone leaves the old time and zone in place.
  if (!zone.IsValid()) return;

  SetTime(t[0], t[1], t[2]);
  fZone = zone;
}

// ------------------------------------------------ dng_calendar_time_source

uint64_t dng_calendar_time_source::Offset() const {
  if (!IsValid()) ThrowProgramError();
  return fOffset;
}

uint32_t dng_calendar_time_source::Format() const {
  if (!IsValid()) ThrowProgramError();
  return fFormat;
}

// ------------------------------------------------------- clock and zones

void CurrentDateTimeAndZone(dng_calendar_time_info& info) {
  // Read once, so that both breakdowns describe the same instant and differ only by the zone.
  const int64_t now = platform::CurrentUnixTime();

  platform::CalendarTime local;
  platform::CalendarTime utc;
  {
    dng_mutex_guard lock(&DateTimeMutex());
    local = platform::LocalCalendarTime(now);
    utc = platform::UtcCalendarTime(now);
  }

  info.Clear();
  dng_calendar_time dt;
  dt.Set(uint32_t(local.year), uint32_t(local.month), uint32_t(local.day),
         uint32_t(local.hour), uint32_t(local.minute), uint32_t(local.second));
  info.SetDateTime(dt);

  // Local minus UTC in minutes, with the wrap at midnight settled by which
  // side is ahead.
  int32_t m = (local.hour - utc.hour) * 60 + local.minute - utc.minute;

  // The year is compared before the day, because at New Year 1 January counts as day 0 and 31
  // December as 364 or 365.
  const uint32_t localDay = DayOfYear(local.year, local.month, local.day);
  const uint32_t utcDay = DayOfYear(utc.year, utc.month, utc.day);
  bool localAhead;
  if (local.year != utc.year)
    localAhead = local.year > utc.year;
  else if (localDay != utcDay)
    localAhead = localDay > utcDay;
  else if (local.hour != utc.hour)
    localAhead = local.hour > utc.hour;
  else
    localAhead = local.minute >= utc.minute;

  // Moves the difference by one day when its sign contradicts the side that is ahead. Local 01:00
  // against 20:00 UTC the day before gives -1140, then 1439 - 1139 = 300, five hours east. The
  // mirrored case gives 1140, then 1139 - 1439 = -300.
  if (localAhead && m < 0)
    m = 1439 - ((-m - 1) % 1440);
  else if (!localAhead && m > 0)
    m = ((m - 1) % 1440) - 1439;

  dng_time_zone zone;
  zone.SetOffsetMinutes(m);
  info.SetZone(zone);
}

void CalendarTimeFromUTC(uint32_t secondsSince1970,
                         dng_calendar_time& dateTime) {
  platform::CalendarTime utc;
  {
    dng_mutex_guard lock(&DateTimeMutex());
    utc = platform::UtcCalendarTime(int64_t(secondsSince1970));
  }
  dateTime.Set(uint32_t(utc.year), uint32_t(utc.month), uint32_t(utc.day),
               uint32_t(utc.hour), uint32_t(utc.minute), uint32_t(utc.second));
}

dng_time_zone LocalTimeZone(const dng_calendar_time& dateTime) {
  if (dateTime.IsValid()) {
    platform::CalendarTime c;
    c.year = int(dateTime.fYear);
    c.month = int(dateTime.fMonth);
    c.day = int(dateTime.fDay);
    c.hour = int(dateTime.fHour);
    c.minute = int(dateTime.fMinute);
    c.second = int(dateTime.fSecond);

    // The same wall-clock reading taken as UTC and as local time: their
    // difference is the zone in force at that date.
    const int64_t wallAsUtc = platform::UnixTimeFromUtc(c);
    const int64_t utc = platform::UnixTimeFromLocal(c);

    dng_time_zone zone;
    // In a zone two hours east, noon taken as UTC is 7200 seconds later than noon taken as local
    // time, which gives +120 minutes.
    zone.SetOffsetSeconds(ClampToInt32(wallAsUtc - utc));
    // An offset beyond 15 hours either way is not believed, and the current zone is used instead.
    if (zone.IsValid()) return zone;
  }

  dng_calendar_time_info now;
  CurrentDateTimeAndZone(now);
  return now.Zone();
}
