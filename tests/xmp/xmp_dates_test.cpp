/*
 * Tests how XMPUtils reads, writes, shifts and compares date-time records. Small helpers build a
 * record from numbers, print its fields as one string and wrap the two conversions, so that the
 * cases can be given as tables of text against fields. Reading and writing treat out-of-range
 * values by different rules depending on whether a time is present, and the tables fix both. The
 * time zone tests run in a fixture that sets TZ to a known rule first, because their results
 * depend on the local zone of the process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "env_guard.h"
#include "platform/clock.h"
#include "xmp/XMPUtils.h"
#include "xmp/XMP_Error.h"

namespace xmp_dates_test {

// Turns the outcome into one comparable string: the id, a space and the message, with a null
// message shown as empty. Exceptions of other types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const XMP_Error& e) {
    return std::to_string(e.id) + " " + (e.message ? e.message : "");
  }
  return "no error";
}

// The defaults give midnight with no zone. The zone is held as a sign of -1, 0 or 1 with an hour
// and minute that are not negative, so -05:30 is passed as -1, 5, 30.
DateTimeRecord Date(XMP_Int32 y, XMP_Int32 mo, XMP_Int32 d, XMP_Int32 h = 0, XMP_Int32 mi = 0,
                    XMP_Int32 s = 0, XMP_Int32 ns = 0, XMP_Int32 sign = 0, XMP_Int32 zh = 0,
                    XMP_Int32 zm = 0) {
  DateTimeRecord r;
  r.year = y;
  r.month = mo;
  r.day = d;
  r.hour = h;
  r.minute = mi;
  r.second = s;
  r.nanosecond = ns;
  r.zoneSign = sign;
  r.zoneHour = zh;
  r.zoneMinute = zm;
  return r;
}

std::string Fields(const DateTimeRecord& r) {
  // Ten 32-bit fields take at most 11 characters each and the fixed characters add ten more, so
  // the extreme records used in these tests fit.
  char buffer[200];
  std::snprintf(buffer, sizeof(buffer), "%d-%d-%d %d:%d:%d.%d z%d %d:%d", r.year, r.month, r.day,
                r.hour, r.minute, r.second, r.nanosecond, r.zoneSign, r.zoneHour, r.zoneMinute);
  return buffer;
}

// Only for texts expected to parse: an error leaves through the exception, and no fields are
// returned.
std::string Read(const char* text) {
  DateTimeRecord r;
  XMPUtils::ConvertToDate(text, &r);
  return Fields(r);
}

std::string Write(const DateTimeRecord& r) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen len = 0;
  XMPUtils::ConvertFromDate(r, &text, &len);
  // The length must be passed along, since the result is delivered as a pointer and a size.
  return std::string(text, len);
}

TEST(XMPDates, ReadingText) {
  struct Case {
    const char* text;
    const char* fields;
  };
  // Parts that are absent stay zero, and a "Z" gives the same zero zone as no zone at all.
  // Fractions are scaled to nanoseconds, so .5 becomes 500000000, and digits after the ninth are
  // cut off. Once a time is present, fields are clamped one by one and not carried: 25:70 becomes
  // 23:59 on the same day.
  const Case cases[] = {
      {"2007", "2007-0-0 0:0:0.0 z0 0:0"},
      {"2007-09", "2007-9-0 0:0:0.0 z0 0:0"},
      {"2007-09-11", "2007-9-11 0:0:0.0 z0 0:0"},
      {"2007-09-11T23:21:40Z", "2007-9-11 23:21:40.0 z0 0:0"},
      {"2007-09-11T23:21:40.5+02:00", "2007-9-11 23:21:40.500000000 z1 2:0"},
      {"2007-09-11T23:21-05:30", "2007-9-11 23:21:0.0 z-1 5:30"},
      {"2007-09-11T23:21:40.1234567891234Z", "2007-9-11 23:21:40.123456789 z0 0:0"},
      {"-0005-01-02", "-5-1-2 0:0:0.0 z0 0:0"},
      {"T10:30", "0-0-0 10:30:0.0 z0 0:0"},
      {"10:30", "0-0-0 10:30:0.0 z0 0:0"},
      {"1:05:07", "0-0-0 1:5:7.0 z0 0:0"},
      // Stored as read without a time, clamped with one.
      {"2007-13-45", "2007-13-45 0:0:0.0 z0 0:0"},
      {"2007-13-45T00:00", "2007-12-31 0:0:0.0 z0 0:0"},
      {"2007-00-00T00:00", "2007-1-1 0:0:0.0 z0 0:0"},
      {"2007-09-11T25:70", "2007-9-11 23:59:0.0 z0 0:0"},
      {"2007-09-11T10:30:99", "2007-9-11 10:30:59.0 z0 0:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.text), c.fields) << c.text;
  // Ties the helper to the parser: if Date put an argument into the wrong field, the two strings
  // would differ.
  EXPECT_EQ(Fields(Date(2007, 9, 11, 23, 21, 40, 500000000, 1, 2, 0)),
            Read("2007-09-11T23:21:40.5+02:00"));
}

TEST(XMPDates, MalformedText) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The message names the field at which reading stopped. An hour must be followed by a minute, so
  // "T10" fails after the hour, and "+2" fails for want of a colon. Zone values out of range are
  // refused, whereas time fields out of range are clamped. Digit runs beyond 32 bits count as an
  // invalid field.
  const Case cases[] = {
      {"", "5 Empty convert-from string"},
      {"x", "4 Invalid year in date string"},
      {"2007/09", "4 Invalid date string, after year"},
      {"2007-x", "4 Invalid month in date string"},
      {"2007-09/", "4 Invalid date string, after month"},
      {"2007-09-", "4 Invalid day in date string"},
      {"2007-09-11 10:30", "4 Invalid date string, after day"},
      {"2007-09-11Tx", "4 Invalid hour in date string"},
      {"2007-09-11T10", "4 Invalid date string, after hour"},
      {"2007-09-11T10:", "4 Invalid minute in date string"},
      {"2007-09-11T10:30Q", "4 Invalid date string, after minute"},
      {"2007-09-11T10:30:", "4 Invalid whole seconds in date string"},
      {"2007-09-11T10:30:15:", "4 Invalid date string, after whole seconds"},
      {"2007-09-11T10:30:15.", "4 Invalid fractional seconds in date string"},
      {"2007-09-11T10:30:15.5.", "4 Invalid date string, after fractional second"},
      {"2007-09-11T10:30+2", "4 Invalid date string, after time zone hour"},
      {"2007-09-11T10:30+", "4 Invalid time zone hour in date string"},
      {"2007-09-11T10:30+24:00", "4 Time zone hour is out of range"},
      {"2007-09-11T10:30+02:", "4 Invalid time zone minute in date string"},
      {"2007-09-11T10:30+02:60", "4 Time zone minute is out of range"},
      {"2007-09-11T10:30+02:00x", "4 Invalid date string, extra chars at end"},
      {"2007-09-11T10:30Zx", "4 Invalid date string, extra chars at end"},
      // Digit runs too long for a field.
      {"99999999999", "4 Invalid year in date string"},
      {"2007-99999999999", "4 Invalid month in date string"},
      {"2007-01-01T99999999999:00", "4 Invalid hour in date string"},
      {"2007-01-01T00:00+99999999999:00", "4 Invalid time zone hour in date string"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Read(c.text); }), c.error) << c.text;
  EXPECT_EQ(ErrorOf([] {
              DateTimeRecord r;
              XMPUtils::ConvertToDate(nullptr, &r);
            }),
            "5 Empty convert-from string");

  // A failed read leaves the record alone.
  DateTimeRecord r = Date(1, 2, 3);
  // The date and 10:30 have been read by the time the stray letter is met, so the record may be
  // filled only after the whole text has been accepted.
  EXPECT_NE(ErrorOf([&] { XMPUtils::ConvertToDate("2007-09-11T10:30Q", &r); }), "no error");
  EXPECT_EQ(Fields(r), Fields(Date(1, 2, 3)));
}

TEST(XMPDates, WritingText) {
  struct Case {
    DateTimeRecord record;
    const char* text;
  };
  // A zero month or day ends the text there when there is no time. Without a time, out-of-range
  // values are clamped; with one they carry, so 23:59:60 on 31 December becomes midnight of the
  // new year. Seconds are left out when they and the fraction are both zero, and trailing zeros of
  // a fraction are dropped. For year 0 with hour 24, month and day are first raised to 1 and the
  // carry then gives 2 January.
  const Case cases[] = {
      {Date(2007, 0, 0), "2007"},
      {Date(2007, 9, 0), "2007-09"},
      {Date(2007, 9, 11), "2007-09-11"},
      {Date(-5, 0, 0), "-0005"},
      {Date(2007, 13, 45), "2007-12-31"},
      {Date(2007, 12, 31, 23, 59, 60), "2008-01-01T00:00Z"},
      {Date(2007, 0, 0, 10), "2007-01-01T10:00Z"},
      {Date(2007, 9, 11, 23, 21, 40), "2007-09-11T23:21:40Z"},
      {Date(2007, 9, 11, 23, 21, 40, 120000000, 1, 2, 0), "2007-09-11T23:21:40.12+02:00"},
      {Date(2007, 9, 11, 23, 21, 0, 5), "2007-09-11T23:21:00.000000005Z"},
      {Date(2007, 9, 11, 1, 2, 0, 0, -1, 5, 30), "2007-09-11T01:02-05:30"},
      {Date(2008, 2, 28, 24, 0), "2008-02-29T00:00Z"},
      {Date(2007, 2, 28, 24, 0), "2007-03-01T00:00Z"},
      {Date(2007, 1, 1, 0, 0, 0, -1), "2006-12-31T23:59:59.999999999Z"},
      {Date(0, 0, 0), "0000"},
      {Date(0, 0, 0, 24, 0), "0000-01-02T00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Write(c.record), c.text) << Fields(c.record);

  // Round trip of a full value.
  const char* full = "2007-09-11T23:21:40.5+02:00";
  DateTimeRecord r;
  XMPUtils::ConvertToDate(full, &r);
  // The result must match the input character for character, which also proves that the fraction
  // and the offset survive.
  EXPECT_EQ(Write(r), full);
}

TEST(XMPDates, InvalidZonesAreRefusedWhenWriting) {
  // The sign must be -1, 0 or 1 and agree with the offset: a sign with a zero offset is refused,
  // and so is an offset with no sign. Hours stop at 23 and minutes at 59, and neither may be
  // negative, since direction belongs to the sign.
  const DateTimeRecord bad[] = {
      Date(2007, 9, 11, 10, 0, 0, 0, 1, 0, 0),    Date(2007, 9, 11, 10, 0, 0, 0, 0, 2, 0),
      Date(2007, 9, 11, 10, 0, 0, 0, 1, 24, 0),   Date(2007, 9, 11, 10, 0, 0, 0, 1, 2, 60),
      Date(2007, 9, 11, 10, 0, 0, 0, 2, 2, 0),    Date(2007, 9, 11, 10, 0, 0, 0, 1, -1, 0),
      Date(2007, 9, 11, 10, 0, 0, 0, -1, 1, -30),
  };
  for (const DateTimeRecord& r : bad)
    EXPECT_EQ(ErrorOf([&] { Write(r); }), "4 Invalid time zone values") << Fields(r);
}

TEST(XMPDates, ExtremeFieldsNormaliseWithoutOverflow) {
  // Carries across the whole 32-bit range must neither overflow nor take long.
  const DateTimeRecord r = Date(2000, 1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
  // Only success is checked. The exact date after such carries is left open.
  EXPECT_NE(Write(r), "");
  const DateTimeRecord n = Date(2000, INT32_MIN, INT32_MIN, INT32_MIN, 0, 0, INT32_MIN);
  EXPECT_NE(Write(n), "");
  // Moving to UTC takes 23:59 away from an hour and minute already at the 32-bit minimum, so the
  // sum has to be done in a wider range.
  DateTimeRecord z = Date(2000, 1, 1, INT32_MIN, INT32_MIN, 0, 0, 1, 23, 59);
  XMPUtils::ConvertToUTCTime(&z);
  EXPECT_EQ(z.zoneSign, 0);
}

TEST(XMPDates, UtcAndComparison) {
  DateTimeRecord r = Date(2007, 1, 1, 0, 30, 0, 0, 1, 2, 0);
  XMPUtils::ConvertToUTCTime(&r);
  // 00:30 less two hours is 22:30 of the day before, which here also steps back a month and a
  // year.
  EXPECT_EQ(Fields(r), "2006-12-31 22:30:0.0 z0 0:0");
  r = Date(2007, 12, 31, 23, 30, 0, 0, -1, 1, 45);
  XMPUtils::ConvertToUTCTime(&r);
  // A negative offset is added: 23:30 plus 1:45 is 25:15, which is 1:15 on the first day of the
  // next year.
  EXPECT_EQ(Fields(r), "2008-1-1 1:15:0.0 z0 0:0");

  // A time without date whose hour moves into the day before normalises like
  // a date: month 0 becomes December of the year before.
  r = Date(0, 0, 0, 0, 30, 0, 0, 1, 2, 0);
  XMPUtils::ConvertToUTCTime(&r);
  // Month 0 is December of year -1, day 0 of that month is 30 November, and the step back from
  // 00:30 to 22:30 takes one more day, which gives 29 November. Writing a record, by contrast,
  // raises zero month and day to 1.
  EXPECT_EQ(Fields(r), "-1-11-29 22:30:0.0 z0 0:0");

  // 10:00+01:00 and 09:00Z are the same instant.
  EXPECT_EQ(XMPUtils::CompareDateTime(Date(2007, 9, 11, 10, 0, 0, 0, 1, 1, 0),
                                      Date(2007, 9, 11, 9, 0, 0, 0, 0, 0, 0)),
            0);
  // A single nanosecond is enough to order two records.
  EXPECT_EQ(XMPUtils::CompareDateTime(Date(2007, 9, 11, 10, 0, 0, 1), Date(2007, 9, 11, 10, 0)), 1);
  EXPECT_EQ(XMPUtils::CompareDateTime(Date(2006, 12, 31), Date(2007, 1, 1)), -1);
  // The offsets decide here: 10:00-01:00 is 11:00 in UTC and 10:00+01:00 is 09:00, so the first is
  // later although the clock readings match.
  EXPECT_EQ(XMPUtils::CompareDateTime(Date(2007, 9, 11, 10, 0, 0, 0, -1, 1, 0),
                                      Date(2007, 9, 11, 10, 0, 0, 0, 1, 1, 0)),
            1);
}

// The zone member is constructed before the constructor body runs, so the reload there already
// sees the new TZ value. In that notation the sign is reversed: CET-1 means one hour ahead of UTC.
class XMPTimeZones : public ::testing::Test {
 protected:
  // Central European time: +1:00 in winter, +2:00 from the last Sunday of
  // March to the last Sunday of October.
  XMPTimeZones() : tz_("TZ", "CET-1CEST,M3.5.0,M10.5.0/3") { platform::ReloadTimeZone(); }
  ~XMPTimeZones() override { platform::ReloadTimeZone(); }

 private:
  twtest::ScopedEnv tz_;
};

TEST_F(XMPTimeZones, SetTimeZoneGivesTheOffsetInForce) {
  DateTimeRecord winter = Date(2007, 1, 15, 12, 0);
  XMPUtils::SetTimeZone(&winter);
  // Only the zone is filled in; the clock reading stays at 12:00 and is not shifted.
  EXPECT_EQ(Fields(winter), "2007-1-15 12:0:0.0 z1 1:0");

  // Daylight saving counts.
  DateTimeRecord summer = Date(2007, 7, 15, 12, 0);
  XMPUtils::SetTimeZone(&summer);
  EXPECT_EQ(Fields(summer), "2007-7-15 12:0:0.0 z1 2:0");

  // Years before 1970 use a year of the same leap cycle from 1970 to 1973.
  DateTimeRecord old = Date(1900, 7, 15, 12, 0);
  XMPUtils::SetTimeZone(&old);
  // July lies in daylight saving time under the TZ rule, which carries no starting year, so the
  // offset is 2 and not 1.
  EXPECT_EQ(old.zoneHour, 2);

  // A zone hour counts as a zone even when the sign is 0, so this record is not zoneless.
  DateTimeRecord zoned = Date(2007, 1, 1, 0, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(ErrorOf([&] { XMPUtils::SetTimeZone(&zoned); }),
            "4 SetTimeZone can only be used on \"zoneless\" times");
}

TEST_F(XMPTimeZones, FarYearsStillGetAZone) {
  DateTimeRecord far = Date(INT32_MAX, 7, 15, 12, 0);
  XMPUtils::SetTimeZone(&far);
  EXPECT_EQ(far.zoneSign, 1);
  // Either offset is accepted for such a year; what matters is that a zone of this rule is found.
  EXPECT_TRUE(far.zoneHour == 1 || far.zoneHour == 2) << Fields(far);
  DateTimeRecord early = Date(INT32_MIN, 1, 15, 12, 0);
  XMPUtils::SetTimeZone(&early);
  EXPECT_EQ(early.zoneSign, 1);
  EXPECT_TRUE(early.zoneHour == 1 || early.zoneHour == 2) << Fields(early);
}

TEST_F(XMPTimeZones, LocalTimeAndNow) {
  DateTimeRecord r = Date(2007, 7, 15, 10, 0, 0, 0, 0, 0, 0);
  XMPUtils::ConvertToLocalTime(&r);
  // 10:00 in UTC becomes 12:00 under the summer offset of two hours.
  EXPECT_EQ(Fields(r), "2007-7-15 12:0:0.0 z1 2:0");
  r = Date(2007, 1, 15, 10, 0, 0, 0, -1, 5, 0);
  XMPUtils::ConvertToLocalTime(&r);
  // 10:00-05:00 is 15:00 in UTC, and the winter offset of one hour makes it 16:00.
  EXPECT_EQ(Fields(r), "2007-1-15 16:0:0.0 z1 1:0");

  DateTimeRecord now;
  XMPUtils::CurrentDateTime(&now);
  // The clock moves between runs, so the checks give a lower bound for the year and allow the
  // winter or the summer offset.
  EXPECT_GE(now.year, 2020);
  EXPECT_EQ(now.nanosecond, 0);
  EXPECT_EQ(now.zoneSign, 1);
  EXPECT_TRUE(now.zoneHour == 1 || now.zoneHour == 2);
}

}  // namespace xmp_dates_test
