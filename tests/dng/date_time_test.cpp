/*
 * Checks how dates, times and zones are read from and written to EXIF, ISO 8601 and IPTC text, how
 * an unknown zone is filled in from the system, and how seconds since 1970 become a calendar date.
 * A typical case decodes a text into an info object, then looks at its fields and at the text it
 * encodes to. Tests that depend on the local zone set TZ through a scope object first, since that
 * zone belongs to the whole process. Several tests reuse one object, so the order of their calls
 * matters: an ISO decode replaces the old value, while an ignored IPTC text leaves it alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dng/base/dng_date_time.h"
#include "dng/base/dng_exceptions.h"
#include "env_guard.h"
#include "platform/clock.h"

namespace date_time_test {

// Central European rules without relying on installed zone files.
constexpr const char* kEuropeTZ = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sets TZ for a test; the old zone is reloaded after TZ is restored.
class ZoneScope {
 public:
  explicit ZoneScope(const char* tz) {
    fEnv.emplace("TZ", tz);
    platform::ReloadTimeZone();
  }
  ~ZoneScope() {
    fEnv.reset();
    platform::ReloadTimeZone();
  }

 private:
  // Optional so that the destructor can end the guard by hand before it reloads the zone. A plain
  // member would be destroyed only after the destructor body, and the reload would pick up the
  // test's zone again.
  std::optional<twtest::ScopedEnv> fEnv;
};

std::string Encode(const dng_calendar_time_info& info) {
  // Going through std::string makes EXPECT_EQ compare characters instead of pointers.
  return info.EncodeISO8601().Text();
}

TEST(DngCalendarTime, ValidityAndExifText) {
  dng_calendar_time t;
  EXPECT_FALSE(t.IsValid());
  t.Set(2010, 2, 31, 23, 59, 59);  // days are not checked against the month
  EXPECT_TRUE(t.IsValid());

  struct Case {
    const char* text;
    bool valid;
    uint32_t second;
  };
  // The expected second is looked at only for valid texts. Leading blanks are skipped, hour 24 and
  // month 13 are out of range, and a number of seconds far too long is refused.
  const Case cases[] = {
      {"2010:10:14 09:05:30", true, 30},
      {"  2010:10:14 09:05:30", true, 30},
      {"2010:10:14 09:05:3a", true, 3},   // stops at the letter
      {"2010-10-14 09:05:30", false, 0},  // a '-' reads as 0
      {"2010:10:14 24:00:00", false, 0},
      {"2010:13:14 00:00:00", false, 0},
      {"    :  :     :  :  ", false, 0},  // a blank EXIF date
      {"2010:10:14 09:05:99999999999999", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    dng_calendar_time ct;
    EXPECT_EQ(ct.ParseText(c.text), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(ct.fSecond, c.second) << c.text;
    }
  }

  dng_calendar_time parsed;
  ASSERT_TRUE(parsed.ParseText("2010:10:14 09:05:30"));
  dng_calendar_time expected;
  expected.Set(2010, 10, 14, 9, 5, 30);
  EXPECT_EQ(parsed, expected);

  dng_calendar_time dashed;
  // What the fields hold afterwards is the point, not the answer.
  (void)dashed.ParseText("2010-10-14 09:05:30");
  // ParseText fills the fields even when it returns false: the year was read before the first '-',
  // and the month then came out as 0, which makes the date invalid.
  EXPECT_EQ(dashed.fYear, 2010u);
  EXPECT_EQ(dashed.fMonth, 0u);
}

TEST(DngTimeZone, OffsetsAndText) {
  struct Seconds {
    int32_t seconds;
    int32_t minutes;
  };
  // Seconds are rounded to the nearest minute, not cut off: 89 gives 1, 90 gives 2, and -31 gives
  // -1 where plain division would give 0.
  for (const Seconds& s :
       {Seconds{19800, 330}, Seconds{-29, 0}, Seconds{-31, -1}, Seconds{89, 1},
        Seconds{90, 2}, Seconds{-19800, -330}, Seconds{0, 0}}) {
    dng_time_zone z;
    z.SetOffsetSeconds(s.seconds);
    EXPECT_EQ(z.OffsetMinutes(), s.minutes) << s.seconds;
  }

  struct Text {
    int32_t minutes;
    const char* text;
  };
  // Offsets up to 900 minutes are written and zero becomes "Z"; 1000 and -901 are out of range and
  // give an empty text. For -330 the sign covers hours and minutes alike, so the text is "-05:30".
  for (const Text& t : {Text{0, "Z"}, Text{330, "+05:30"}, Text{-330, "-05:30"},
                        Text{-480, "-08:00"}, Text{900, "+15:00"},
                        Text{1000, ""}, Text{-901, ""}}) {
    dng_time_zone z;
    z.SetOffsetMinutes(t.minutes);
    EXPECT_STREQ(z.EncodeISO8601().Text(), t.text) << t.minutes;
  }
  // A new zone is unknown, which is not the same as an offset of zero.
  EXPECT_FALSE(dng_time_zone().IsValid());
}

TEST(DngCalendarTimeInfo, DecodeISO8601) {
  dng_calendar_time_info info;
  info.DecodeISO8601("2010-10-14T09:05:30.25+05:30");
  ASSERT_TRUE(info.IsValid());
  EXPECT_FALSE(info.IsDateOnly());
  EXPECT_EQ(info.DateTime().fHour, 9u);
  EXPECT_EQ(info.DateTime().fMinute, 5u);
  EXPECT_EQ(info.DateTime().fSecond, 30u);
  // The fraction is kept as text, so it is written back digit for digit.
  EXPECT_STREQ(info.Subseconds().Text(), "25");
  EXPECT_EQ(info.Zone().OffsetMinutes(), 330);
  EXPECT_EQ(Encode(info), "2010-10-14T09:05:30.25+05:30");

  // The same object held a time and a zone before, so this also shows that decoding a bare date
  // drops both.
  info.DecodeISO8601("2010-10-14");
  EXPECT_TRUE(info.IsValid());
  EXPECT_TRUE(info.IsDateOnly());
  EXPECT_EQ(Encode(info), "2010-10-14");

  // A zone may give hours only; it is written back in the long form.
  info.DecodeISO8601("2010-10-14T09:05:30-08");
  EXPECT_EQ(info.Zone().OffsetMinutes(), -480);
  EXPECT_EQ(Encode(info), "2010-10-14T09:05:30-08:00");

  info.DecodeISO8601("2010-10-14T09:05:30Z");
  EXPECT_EQ(info.Zone().OffsetMinutes(), 0);
  EXPECT_EQ(Encode(info), "2010-10-14T09:05:30Z");

  info.DecodeISO8601("2010-02-31T10:20:30Z");
  EXPECT_TRUE(info.IsValid());

  // A bad time clears the whole value, date included.
  info.DecodeISO8601("2010-10-14T25:00:00");
  EXPECT_FALSE(info.IsValid());
  EXPECT_EQ(info.DateTime().fYear, 0u);
  EXPECT_TRUE(info.IsDateOnly());

  // An incomplete time keeps the date only.
  info.DecodeISO8601("2010-10-14T09:05");
  EXPECT_TRUE(info.IsValid());
  EXPECT_TRUE(info.IsDateOnly());

  // The object still holds a valid date when the loop starts, so the empty text shows that a
  // failed decode does not keep the old value.
  for (const char* bad :
       {"", "2010-10", "2010-13-01", "0000-01-01", "garbage"}) {
    info.DecodeISO8601(bad);
    EXPECT_FALSE(info.IsValid()) << bad;
  }
  info.DecodeISO8601(nullptr);
  EXPECT_FALSE(info.IsValid());

  // A zone out of range is stored as read and then counts as unknown.
  info.DecodeISO8601("2010-10-14T09:05:30+99:00");
  EXPECT_EQ(info.Zone().OffsetMinutes(), 99 * 60);
  EXPECT_FALSE(info.Zone().IsValid());
}

TEST(DngCalendarTimeInfo, SubsecondsAreWrittenOnlyWhenAllDigits) {
  dng_calendar_time_info info;
  info.SetDate(2021, 6, 1);
  info.SetTime(12, 0, 0);
  // An explicit zone keeps the expected text independent of the machine's local zone.
  dng_time_zone utc;
  utc.SetOffsetMinutes(0);
  info.SetZone(utc);

  dng_utf8_string sub;
  sub.AssignText("5x");
  info.SetSubseconds(sub);
  // One character that is not a digit drops the whole fraction; the leading 5 is not saved.
  EXPECT_EQ(Encode(info), "2021-06-01T12:00:00Z");
  sub.AssignText("123");
  info.SetSubseconds(sub);
  EXPECT_EQ(Encode(info), "2021-06-01T12:00:00.123Z");

  EXPECT_EQ(Encode(dng_calendar_time_info()), "");
}

TEST(DngCalendarTimeInfo, UnknownZoneUsesTheZoneOfThatDate) {
  // POSIX zone strings count hours west of Greenwich, so CET-1 lies one hour east. Summer time
  // runs from the last Sunday in March to the last Sunday in October, which gives +02:00 in July
  // and +01:00 in January.
  ZoneScope zone(kEuropeTZ);

  dng_calendar_time_info summer;
  summer.DecodeISO8601("2010-07-14T09:05:30");
  EXPECT_FALSE(summer.Zone().IsValid());
  EXPECT_EQ(Encode(summer), "2010-07-14T09:05:30+02:00");

  dng_calendar_time_info winter;
  winter.DecodeISO8601("2010-01-14T09:05:30");
  EXPECT_EQ(Encode(winter), "2010-01-14T09:05:30+01:00");

  dng_calendar_time d;
  d.Set(2010, 7, 14, 9, 5, 30);
  EXPECT_EQ(LocalTimeZone(d).OffsetMinutes(), 120);
}

TEST(DngCalendarTimeInfo, LocalZoneFallsBackToTheCurrentOne) {
  ZoneScope zone("IST-5:30");
  // An invalid date has no zone of its own, so the current offset is used. This zone has no summer
  // time, so the answer does not depend on the day the test runs.
  EXPECT_EQ(LocalTimeZone(dng_calendar_time()).OffsetMinutes(), 330);

  dng_calendar_time_info now;
  CurrentDateTimeAndZone(now);
  EXPECT_TRUE(now.IsValid());
  EXPECT_FALSE(now.IsDateOnly());
  EXPECT_EQ(now.Zone().OffsetMinutes(), 330);
}

TEST(DngCalendarTimeInfo, CurrentZoneWestOfGreenwich) {
  ZoneScope zone("NST3:30");
  dng_calendar_time_info now;
  CurrentDateTimeAndZone(now);
  // Three and a half hours west is -(3 * 60 + 30) = -210; hours and minutes must both take the
  // sign.
  EXPECT_EQ(now.Zone().OffsetMinutes(), -210);
}

TEST(DngCalendarTimeInfo, IPTC) {
  dng_calendar_time_info info;
  info.DecodeIPTCDate("20101014");
  EXPECT_EQ(info.DateTime().fYear, 2010u);
  EXPECT_EQ(info.DateTime().fDay, 14u);
  EXPECT_TRUE(info.IsDateOnly());
  EXPECT_STREQ(info.EncodeIPTCDate().Text(), "20101014");
  EXPECT_STREQ(info.EncodeIPTCTime().Text(), "");  // date only

  info.DecodeIPTCDate("2010101");  // 7 characters: ignored
  EXPECT_EQ(info.DateTime().fDay, 14u);

  info.DecodeIPTCTime("091500 0100");  // no sign: ignored
  EXPECT_TRUE(info.IsDateOnly());
  info.DecodeIPTCTime("091500+1600");  // zone out of range: ignored
  EXPECT_TRUE(info.IsDateOnly());
  info.DecodeIPTCTime("0915+0100");
  EXPECT_TRUE(info.IsDateOnly());

  // The accepted form is six digits, a sign and four digits. The time joins the date decoded
  // earlier, which the ISO text below still shows.
  info.DecodeIPTCTime("091500+0100");
  EXPECT_FALSE(info.IsDateOnly());
  EXPECT_EQ(info.DateTime().fHour, 9u);
  EXPECT_EQ(info.DateTime().fMinute, 15u);
  EXPECT_EQ(info.DateTime().fSecond, 0u);
  EXPECT_EQ(info.Zone().OffsetMinutes(), 60);
  EXPECT_STREQ(info.EncodeIPTCTime().Text(), "091500+0100");

  info.DecodeIPTCTime("235959-0530");
  EXPECT_EQ(info.Zone().OffsetMinutes(), -330);
  EXPECT_STREQ(info.EncodeIPTCTime().Text(), "235959-0530");
  EXPECT_EQ(Encode(info), "2010-10-14T23:59:59-05:30");

  EXPECT_STREQ(dng_calendar_time_info().EncodeIPTCDate().Text(), "");
}

TEST(DngCalendarTime, FromUTC) {
  dng_calendar_time t;
  CalendarTimeFromUTC(1287047130u, t);  // 2010-10-14 09:05:30 UTC
  dng_calendar_time expected;
  expected.Set(2010, 10, 14, 9, 5, 30);
  EXPECT_EQ(t, expected);
  // The largest 32-bit count falls in 2106, so the conversion must not pass through a signed
  // 32-bit number, which ends in 2038.
  CalendarTimeFromUTC(0xFFFFFFFFu, t);
  expected.Set(2106, 2, 7, 6, 28, 15);
  EXPECT_EQ(t, expected);
}

TEST(DngCalendarTimeSource, Validity) {
  const dng_calendar_time_source none;
  EXPECT_FALSE(none.IsValid());
  // Asking a source that was never set for its values throws instead of returning a made-up
  // number.
  EXPECT_THROW(none.Offset(), dng_exception);
  EXPECT_THROW(none.Format(), dng_exception);

  const dng_calendar_time_source exif(1234,
                                      dng_calendar_time_source::kFormatExif);
  EXPECT_TRUE(exif.IsValid());
  EXPECT_EQ(exif.Offset(), 1234u);
  EXPECT_EQ(exif.Format(), 1u);
}

}  // namespace date_time_test
