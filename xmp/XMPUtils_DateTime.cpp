// ISO 8601 date-time text, time zones and date arithmetic.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "xmp/XMPUtils.h"
#include "xmp/XMPUtils_Impl.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Notify.h"

namespace {

// Date errors share the id kXMPError_BadArgument; just the message tells which part of the text or
// record was refused.
[[noreturn]] void ThrowBadDate(XMP_StringPtr message) { XMP_Throw(kXMPError_BadArgument, message); }

bool IsLeapYear(XMP_Int64 year) {
  if (year < 0) year = 1 - year;
  return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

// The table has an unused entry 0 so that month indexes it directly; month must already be 1 to
// 12, which NormaliseDate ensures before it calls here.
int DaysInMonth(XMP_Int64 year, XMP_Int64 month) {
  static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDays[month];
  if (month == 2 && IsLeapYear(year)) ++days;
  return days;
}

// Days from the first of (year, month) to the first of the same month a year later.
int DaysInYearFrom(XMP_Int64 year, XMP_Int64 month) {
  // The span holds 29 February of this year when it starts in January or February, otherwise that
  // of the next year. From March 2023 to March 2024 is 366 days, because 2024 is a leap year.
  return IsLeapYear(month <= 2 ? year : year + 1) ? 366 : 365;
}

// The record's fields in 64 bits, so carrying never overflows.
struct WideDateTime {
  XMP_Int64 year, month, day, hour, minute, second, nanosecond;

  // The zone fields are not taken over. Normalise and StoreIn therefore leave them as they are in
  // the record, and ShiftByZone can read them again afterwards.
  explicit WideDateTime(const DateTimeRecord& r)
      : year(r.year),
        month(r.month),
        day(r.day),
        hour(r.hour),
        minute(r.minute),
        second(r.second),
        nanosecond(r.nanosecond) {}

  // Meant to follow Normalise, which makes the clock fields small enough for the 32-bit casts.
  void StoreIn(DateTimeRecord* r) const {
    r->year = XMP_Int32(year);
    r->month = XMP_Int32(month);
    r->day = XMP_Int32(day);
    r->hour = XMP_Int32(hour);
    r->minute = XMP_Int32(minute);
    r->second = XMP_Int32(second);
    r->nanosecond = XMP_Int32(nanosecond);
  }
};

// Moves whole units of *low into *high so that *low lies in 0 .. unit - 1.
void Carry(XMP_Int64* low, XMP_Int64* high, XMP_Int64 unit) {
  XMP_Int64 q = *low / unit;
  XMP_Int64 r = *low % unit;
  // Division in C++ truncates toward zero, so a negative *low leaves a negative remainder. With
  // *low = -30 and unit 60, q is 0 and r is -30; the correction gives 30 and takes one more unit
  // from *high.
  if (r < 0) {
    r += unit;
    --q;
  }
  *low = r;
  *high += q;
}

// Turns a date with month or day out of range into a real calendar date. Month goes first, because
// the day loops look up month lengths and need it in 1 to 12.
void NormaliseDate(WideDateTime* t) {
  // Month into 1..12 by whole years.
  XMP_Int64 m0 = t->month - 1;
  // Counted from zero, since Carry yields 0 to 11. Month 14 of 2023 becomes 13, then 1 with a year
  // carried, which is February 2024; month 0 becomes December of the year before.
  Carry(&m0, &t->year, 12);
  t->month = m0 + 1;
  // Day into the month, a year at a time while far out, then a month at a
  // time with the length of the month concerned.
  while (t->day > 366) {
    // The length is taken before the year moves on, as it belongs to the year being left. The
    // backward loop steps the year first for the same reason.
    t->day -= DaysInYearFrom(t->year, t->month);
    ++t->year;
  }
  while (t->day < -366) {
    --t->year;
    t->day += DaysInYearFrom(t->year, t->month);
  }
  // Day 0 is the last day of the month before: 2024-03-00 steps back to February and adds 29,
  // giving 2024-02-29.
  while (t->day < 1) {
    if (--t->month < 1) {
      --t->year;
      t->month = 12;
    }
    t->day += DaysInMonth(t->year, t->month);
  }
  // The length is looked up again on each round because the month changes: 2023-02-30 loses 28
  // days and becomes 2023-03-02.
  while (t->day > DaysInMonth(t->year, t->month)) {
    t->day -= DaysInMonth(t->year, t->month);
    if (++t->month > 12) {
      ++t->year;
      t->month = 1;
    }
  }
}

bool HasDate(const WideDateTime& t) { return t.year != 0 || t.month != 0 || t.day != 0; }

// Brings every field into its range, carrying overflow into the next larger
// field. Hour overflow moves the day even in a record without date.
void Normalise(WideDateTime* time) {
  WideDateTime& t = *time;
  if (HasDate(t)) NormaliseDate(&t);
  // The first pass, from hour down to nanosecond, brings each field into range before the smaller
  // one carries into it. That carry can push it out again, so the second pass runs upward from
  // second to hour. 23:59:60 turns into minute 60, then hour 24, then hour 0 of the next day.
  Carry(&t.hour, &t.day, 24);
  Carry(&t.minute, &t.hour, 60);
  Carry(&t.second, &t.minute, 60);
  Carry(&t.nanosecond, &t.second, 1000000000);
  Carry(&t.second, &t.minute, 60);
  Carry(&t.minute, &t.hour, 60);
  Carry(&t.hour, &t.day, 24);
  // Repeated because the hour carry may have moved the day past either end of the month.
  if (HasDate(t)) NormaliseDate(&t);
}

void Normalise(DateTimeRecord* record) {
  WideDateTime t(*record);
  Normalise(&t);
  t.StoreIn(record);
}

// Adds (direction +1) or subtracts (-1) the record's zone offset.
void ShiftByZone(DateTimeRecord* record, int direction) {
  // Works on the wide copy and writes back after normalising. A record at 01:15 with zone +02:00
  // and direction -1 gets hour -1, which becomes 23:15 of the day before. With zoneSign 0 the step
  // is 0 and the offset has no effect.
  WideDateTime t(*record);
  const int sign = record->zoneSign > 0 ? 1 : (record->zoneSign < 0 ? -1 : 0);
  const XMP_Int64 step = XMP_Int64(direction) * sign;
  t.hour += step * record->zoneHour;
  t.minute += step * record->zoneMinute;
  Normalise(&t);
  t.StoreIn(record);
}

// ---------------------------------------------------------------------------
// Reading date text.

class DateReader {
 public:
  // Keeps a pointer to the caller's text, which must outlive the reader.
  explicit DateReader(XMP_StringPtr text) : text_(text), pos_(0), len_(std::strlen(text)) {}

  bool AtEnd() const { return pos_ >= len_; }
  // Gives 0 at the end, so digit tests and comparisons with a separator fail there without a
  // separate end check.
  char Peek() const { return AtEnd() ? 0 : text_[pos_]; }
  // Does not test for the end; call it after Peek has shown a character.
  void Skip() { ++pos_; }

  // A decimal run of at least one digit; a run that does not fit in a 32-bit
  // field fails with the field's message.
  XMP_Int32 Digits(XMP_StringPtr message) {
    if (!IsDigit(Peek())) ThrowBadDate(message);
    XMP_Int64 value = 0;
    while (IsDigit(Peek())) {
      value = value * 10 + (Peek() - '0');
      // Tested after every digit, so a long run of digits stops here well before the 64-bit value
      // could overflow.
      if (value > INT32_MAX) ThrowBadDate(message);
      Skip();
    }
    return XMP_Int32(value);
  }

  // Fraction digits scaled to nanoseconds: nine digits kept, more dropped.
  XMP_Int32 FractionDigits(XMP_StringPtr message) {
    if (!IsDigit(Peek())) ThrowBadDate(message);
    XMP_Int64 value = 0;
    int kept = 0;
    while (IsDigit(Peek())) {
      // Digits after the ninth are still consumed, so the zone that follows is found. The text "5"
      // gives 500000000 through the padding loop below, and "1234567891" gives 123456789.
      if (kept < 9) {
        value = value * 10 + (Peek() - '0');
        ++kept;
      }
      Skip();
    }
    for (; kept < 9; ++kept) value *= 10;
    if (value >= 1000000000) ThrowBadDate("Fractional second is out of range");
    return XMP_Int32(value);
  }

  // The character at the current position is one of `allowed`, or the end.
  void Expect(const char* allowed, bool endAllowed, XMP_StringPtr message) const {
    // The end has to be handled first: strchr also finds the terminating zero, so the 0 from Peek
    // would count as an allowed character. The character is checked but not consumed.
    if (AtEnd()) {
      if (!endAllowed) ThrowBadDate(message);
      return;
    }
    if (std::strchr(allowed, Peek()) == nullptr) ThrowBadDate(message);
  }

  size_t Position() const { return pos_; }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  XMP_StringPtr text_;
  size_t pos_;
  size_t len_;
};

// Reads into a local record and assigns it to *out on success, so a text that is refused leaves
// the caller's record unchanged. Date parts missing from the end of the text stay 0.
void ParseDate(XMP_StringPtr strValue, DateTimeRecord* out) {
  DateTimeRecord r;
  DateReader in(strValue);
  const size_t len = std::strlen(strValue);
  // A leading 'T' or a colon at index 1 or 2 marks a time without date, as in "T09:30", "9:30" and
  // "09:30".
  const bool timeOnly =
      strValue[0] == 'T' || (len >= 2 && strValue[1] == ':') || (len >= 3 && strValue[2] == ':');

  if (!timeOnly) {
    bool negative = false;
    if (in.Peek() == '-') {
      negative = true;
      in.Skip();
    }
    r.year = in.Digits("Invalid year in date string");
    // Digits gives at most INT32_MAX, so the negation fits.
    if (negative) r.year = -r.year;
    if (in.AtEnd()) {
      *out = r;
      return;
    }
    if (in.Peek() != '-') ThrowBadDate("Invalid date string, after year");
    in.Skip();

    r.month = in.Digits("Invalid month in date string");
    if (in.AtEnd()) {
      *out = r;
      return;
    }
    if (in.Peek() != '-') ThrowBadDate("Invalid date string, after month");
    in.Skip();

    r.day = in.Digits("Invalid day in date string");
    if (in.AtEnd()) {
      *out = r;
      return;
    }
    if (in.Peek() != 'T') ThrowBadDate("Invalid date string, after day");

    // Clamping applies when a time follows the date. A date of all zeros is left alone, since it
    // marks a time without date; "2024-00-00T10:00" becomes January 1.
    if (r.year != 0 || r.month != 0 || r.day != 0) {
      if (r.month < 1) r.month = 1;
      if (r.month > 12) r.month = 12;
      if (r.day < 1) r.day = 1;
      if (r.day > 31) r.day = 31;
    }
  }

  if (in.Peek() == 'T') {
    in.Skip();
  } else if (!timeOnly) {
    ThrowBadDate("Invalid date string, missing 'T' after date");
  }

  r.hour = in.Digits("Invalid hour in date string");
  if (in.Peek() != ':') ThrowBadDate("Invalid date string, after hour");
  // Clock fields that are too large are clamped, while zone fields further down are refused.
  if (r.hour > 23) r.hour = 23;
  in.Skip();

  r.minute = in.Digits("Invalid minute in date string");
  in.Expect("+-:Z", true, "Invalid date string, after minute");
  if (r.minute > 59) r.minute = 59;

  if (in.Peek() == ':') {
    in.Skip();
    r.second = in.Digits("Invalid whole seconds in date string");
    in.Expect("+-.Z", true, "Invalid date string, after whole seconds");
    if (r.second > 59) r.second = 59;
    if (in.Peek() == '.') {
      in.Skip();
      r.nanosecond = in.FractionDigits("Invalid fractional seconds in date string");
      in.Expect("+-Z", true, "Invalid date string, after fractional second");
    }
  }

  if (!in.AtEnd()) {
    const char c = in.Peek();
    // 'Z' leaves the zone fields at 0, so "10:00Z" and "10:00" give the same record.
    if (c == 'Z') {
      in.Skip();
    } else if (c == '+' || c == '-') {
      r.zoneSign = (c == '+') ? kXMP_TimeEastOfUTC : kXMP_TimeWestOfUTC;
      in.Skip();
      r.zoneHour = in.Digits("Invalid time zone hour in date string");
      if (in.Peek() != ':') ThrowBadDate("Invalid date string, after time zone hour");
      if (r.zoneHour > 23) ThrowBadDate("Time zone hour is out of range");
      in.Skip();
      r.zoneMinute = in.Digits("Invalid time zone minute in date string");
      if (r.zoneMinute > 59) ThrowBadDate("Time zone minute is out of range");
    } else {
      ThrowBadDate("Time zone must begin with 'Z', '+', or '-'");
    }
  }

  // Catches text left over after 'Z' or a zone offset.
  if (!in.AtEnd()) ThrowBadDate("Invalid date string, extra chars at end");
  *out = r;
}

// ---------------------------------------------------------------------------
// Writing date text.

void FormatDate(const DateTimeRecord& value, std::string* out) {
  DateTimeRecord t = value;
  // A midnight with all zone fields 0 counts as no time, so such a record is written as a date
  // alone.
  const bool haveTime = t.hour != 0 || t.minute != 0 || t.second != 0 || t.nanosecond != 0 ||
                        t.zoneSign != 0 || t.zoneHour != 0 || t.zoneMinute != 0;

  // Month and day 0 mean that the part is absent, so they escape the clamping.
  if (t.month != 0) {
    if (t.month < 1) t.month = 1;
    if (t.month > 12) t.month = 12;
  }
  if (t.day != 0) {
    if (t.day < 1) t.day = 1;
    if (t.day > 31) t.day = 31;
  }
  // A time needs a full date before it in the text, and a day needs a month. A record with just
  // the hour 10 is written as "0000-01-01T10:00Z".
  if (t.month == 0 && (t.day != 0 || haveTime)) t.month = 1;
  if (t.day == 0 && haveTime) t.day = 1;

  char buffer[100];
  if (t.month == 0) {
    // The precision in "%.4d" counts digits without the sign, so year -33 is written as "-0033".
    std::snprintf(buffer, sizeof(buffer), "%.4d", t.year);
    out->assign(buffer);
    return;
  }
  if (t.day == 0) {
    std::snprintf(buffer, sizeof(buffer), "%.4d-%02d", t.year, t.month);
    out->assign(buffer);
    return;
  }
  if (!haveTime) {
    std::snprintf(buffer, sizeof(buffer), "%.4d-%02d-%02d", t.year, t.month, t.day);
    out->assign(buffer);
    return;
  }

  // Zone fields that could not be read back are refused before anything is
  // written; negative fields would give text like "+-1:00".
  if (t.zoneHour < 0 || t.zoneHour > 23 || t.zoneMinute < 0 || t.zoneMinute > 59 ||
      t.zoneSign < -1 || t.zoneSign > 1)
    ThrowBadDate("Invalid time zone values");
  // Sign and offset have to agree: sign 0 goes with a zero offset, a nonzero sign with a nonzero
  // one.
  if (t.zoneSign == 0 ? (t.zoneHour != 0 || t.zoneMinute != 0)
                      : (t.zoneHour == 0 && t.zoneMinute == 0))
    ThrowBadDate("Invalid time zone values");

  // Out-of-range clock fields are carried rather than refused, so hour 24 becomes hour 0 of the
  // next day.
  Normalise(&t);
  if (t.second == 0 && t.nanosecond == 0) {
    std::snprintf(buffer, sizeof(buffer), "%.4d-%02d-%02dT%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute);
  } else if (t.nanosecond == 0) {
    std::snprintf(buffer, sizeof(buffer), "%.4d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
  } else {
    std::snprintf(buffer, sizeof(buffer), "%.4d-%02d-%02dT%02d:%02d:%02d.%09d", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.nanosecond);
    // Trailing zeros of the fraction are cut, so 500000000 is written as ".5". The loop stops
    // before the point because the nanoseconds are not 0 in this branch.
    size_t end = std::strlen(buffer);
    while (buffer[end - 1] == '0') buffer[--end] = 0;
  }
  out->assign(buffer);

  // Sign 0 stands for UTC and for no zone alike, so "2024-05-01T10:00" read and written back ends
  // in 'Z'.
  if (t.zoneSign == 0) {
    out->push_back('Z');
  } else {
    std::snprintf(buffer, sizeof(buffer), "+%02d:%02d", t.zoneHour, t.zoneMinute);
    if (t.zoneSign < 0) buffer[0] = '-';
    out->append(buffer);
  }
}

// ---------------------------------------------------------------------------
// Time zones.

// Positive remainder of year modulo 4 mapped into 1970..1973, for a local
// time conversion that cannot go before 1970.
XMP_Int32 SubstituteYear(XMP_Int32 year) {
  // Adding 4 makes the remainder of a negative year positive: -1 gives 3 and so 1971. Year 1904
  // gives 0 and so 1972, a leap year in which 29 February exists.
  const int remainder = ((year % 4) + 4) % 4;
  for (XMP_Int32 y = 1970; y <= 1973; ++y)
    if (y % 4 == remainder) return y;
  return 1970;
}

constexpr XMP_Int64 kTimeFailure = -1;

// Takes the clock fields as local time. The substitute year affects just this stamp; the record
// keeps its own.
XMP_Int64 LocalStampOf(const DateTimeRecord& r) {
  platform::CalendarTime c;
  if (r.year != 0 || r.month != 0 || r.day != 0) {
    c.year = r.year < 1970 ? SubstituteYear(r.year) : r.year;
    c.month = r.month;
    c.day = r.day;
  } else {
    // A time without date is placed on today's date, so it gets the offset in force today.
    const platform::CalendarTime today = platform::CurrentLocalTime();
    c.year = today.year;
    c.month = today.month;
    c.day = today.day;
  }
  c.hour = r.hour;
  c.minute = r.minute;
  c.second = r.second;
  return platform::UnixTimeFromLocal(c);
}

}  // namespace

// ---------------------------------------------------------------------------

void XMPUtils::ConvertFromDate(const DateTimeRecord& binValue, XMP_StringPtr* strValue,
                               XMP_StringLen* strSize) {
  // Formatted into a local string first, so a refused record leaves the shared result string as it
  // was.
  std::string text;
  FormatDate(binValue, &text);
  std::string& result = XMPUtils_ConvertedValue();
  result.swap(text);
  *strValue = result.c_str();
  *strSize = result.size();
}

// Null or empty text fails with kXMPError_BadValueText, malformed text with kXMPError_BadArgument.
void XMPUtils::ConvertToDate(XMP_StringPtr strValue, DateTimeRecord* binValue) {
  if (strValue == nullptr || *strValue == 0)
    XMP_Throw(kXMPError_BadValueText, "Empty convert-from string");
  ParseDate(strValue, binValue);
}

// Attaches the local zone without moving the clock fields. Times that already have a zone are
// refused.
void XMPUtils::SetTimeZone(DateTimeRecord* time) {
  if (time->zoneSign != 0 || time->zoneHour != 0 || time->zoneMinute != 0)
    XMP_Throw(kXMPError_BadArgument, "SetTimeZone can only be used on \"zoneless\" times");

  XMP_Int64 stamp = LocalStampOf(*time);
  if (stamp == kTimeFailure) {
    SendNotification("XMPUtils::SetTimeZone - ANSI mktime failure");
    // If the record's own moment cannot be converted, the present offset is used after a
    // notification; the call fails when the present time is unavailable too.
    stamp = platform::CurrentUnixTime();
    if (stamp == kTimeFailure) XMP_Throw(kXMPError_External, "Failure from ANSI C time function");
  }

  // The offset in force at that moment, daylight saving included.
  const XMP_Int32 offset = platform::LocalZoneOffsetSeconds(stamp);
  if (offset > 0) {
    time->zoneSign = kXMP_TimeEastOfUTC;
  } else if (offset < 0) {
    time->zoneSign = kXMP_TimeWestOfUTC;
  } else {
    time->zoneSign = kXMP_TimeIsUTC;
  }
  const XMP_Int32 seconds = offset < 0 ? -offset : offset;
  time->zoneHour = seconds / 3600;
  // Hours and minutes are magnitudes, the direction being in zoneSign. An offset of -12600 seconds
  // gives sign -1, hour 3 and minute 210 - 180 = 30.
  time->zoneMinute = seconds / 60 - 60 * time->zoneHour;
}

// The time has whole seconds. Fields are gathered in a fresh record, whose zero zone fields
// SetTimeZone requires.
void XMPUtils::CurrentDateTime(DateTimeRecord* time) {
  const platform::CalendarTime now = platform::CurrentLocalTime();
  DateTimeRecord r;
  r.year = now.year;
  r.month = now.month;
  r.day = now.day;
  r.hour = now.hour;
  r.minute = now.minute;
  r.second = now.second;
  r.nanosecond = 0;
  SetTimeZone(&r);
  *time = r;
}

void XMPUtils::ConvertToUTCTime(DateTimeRecord* time) {
  // East of UTC (+1) the zone is subtracted, west of it (-1) added.
  ShiftByZone(time, -1);
  // Cleared after the shift, which still reads them. 2024-03-01T00:30+01:00 ends as
  // 2024-02-29T23:30 with no offset.
  time->zoneSign = 0;
  time->zoneHour = 0;
  time->zoneMinute = 0;
}

void XMPUtils::ConvertToLocalTime(DateTimeRecord* time) {
  // The order matters: conversion to UTC clears the zone, as SetTimeZone demands, and the zone it
  // sets is what ShiftByZone then adds.
  ConvertToUTCTime(time);
  SetTimeZone(time);
  ShiftByZone(time, +1);
}

int XMPUtils::CompareDateTime(const DateTimeRecord& left, const DateTimeRecord& right) {
  // Copies, because the conversion to UTC works in place. Zoneless values are compared as UTC, and
  // 10:00+02:00 equals 08:00Z on the same day.
  DateTimeRecord a = left;
  DateTimeRecord b = right;
  ConvertToUTCTime(&a);
  ConvertToUTCTime(&b);
  // Ordered from the largest unit to the smallest, so the first field that differs decides.
  const XMP_Int32 av[] = {a.year, a.month, a.day, a.hour, a.minute, a.second, a.nanosecond};
  const XMP_Int32 bv[] = {b.year, b.month, b.day, b.hour, b.minute, b.second, b.nanosecond};
  for (size_t i = 0; i < sizeof(av) / sizeof(av[0]); ++i) {
    if (av[i] < bv[i]) return -1;
    if (av[i] > bv[i]) return +1;
  }
  return 0;
}
