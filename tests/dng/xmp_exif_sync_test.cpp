/*
 * Checks SyncExif, which brings an EXIF record and an XMP packet into agreement, and the text
 * forms that GPS values take in XMP. Which side wins depends on the field: date-times and texts
 * such as the image description follow XMP, while values such as a known ISO speed go out from
 * EXIF. Several tests sync once to write the packet, then sync an empty dng_exif against it to
 * read the values back. SyncExif can change both of its sides, so the order of calls within a test
 * matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_xmp.h"
#include "dng/metadata/dng_xmp_exif_sync.h"

namespace xmp_exif_sync_test {

dng_utf8_string Text(const char* s) {
  dng_utf8_string t;
  t.AssignText(s);
  return t;
}

// The first character goes into the highest byte, so "0221" becomes 0x30323231.
uint32_t FourChars(const char* s) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Text forms ------------------------------------------------------------------

TEST(DngXmpExifText, TrimTrailingZeros) {
  // Zeros are dropped just after a decimal point, and the point goes too when nothing follows it:
  // "30.000000" gives "30", but "100" keeps its zeros.
  const char* const cases[][2] = {{"52.5200", "52.52"}, {"30.000000", "30"},
                                  {"0.0", "0"},         {"100", "100"},
                                  {"12.5", "12.5"},     {"", ""}};
  for (const auto& c : cases) {
    dng_utf8_string s = Text(c[0]);
    TrimTrailingZeros(s);
    EXPECT_STREQ(s.Text(), c[1]) << c[0];
  }
}

TEST(DngXmpExifText, GPSVersion) {
  EXPECT_STREQ(EncodeGPSVersion(0x02030000).Text(), "2.3.0.0");
  EXPECT_STREQ(EncodeGPSVersion(0x0A000000).Text(), "");
  EXPECT_STREQ(EncodeGPSVersion(0).Text(), "");
  EXPECT_EQ(DecodeGPSVersion(Text("2.3.0.0")), 0x02030000u);
  EXPECT_EQ(DecodeGPSVersion(Text("2.3.0")), 0u);
  EXPECT_EQ(DecodeGPSVersion(Text("2.3.0.10")), 0u);
  EXPECT_EQ(DecodeGPSVersion(Text("a.b.c.d")), 0u);
}

TEST(DngXmpExifText, EncodeGPSCoordinate) {
  struct Case {
    const char* ref;
    dng_ratio_u32 c[3];
    const char* text;
  };
  // Seconds of zero, or with a zero denominator, are left out, and the minutes carry any fraction:
  // 5252/100 is written 52.52. In the fourth case 3600/60 seconds is one minute, which makes 60
  // minutes and carries into the degrees, so 1,59 becomes 2,0. Degrees and minutes need a nonzero
  // denominator, and a reference such as "X" or "NN" gives no text.
  const Case cases[] = {
      {"N", {{33, 1}, {52, 1}, {31, 1}}, "33,52,31N"},
      {"N", {{33, 1}, {5252, 100}, {0, 1}}, "33,52.52N"},
      {"s", {{33, 1}, {30, 1}, {0, 0}}, "33,30S"},
      {"E", {{1, 1}, {59, 1}, {3600, 60}}, "2,0E"},
      {"W", {{10, 1}, {15, 1}, {30, 1}}, "10,15,30W"},
      {"X", {{33, 1}, {52, 1}, {31, 1}}, ""},
      {"NN", {{33, 1}, {52, 1}, {31, 1}}, ""},
      {"N", {{33, 0}, {52, 1}, {31, 1}}, ""},
      {"N", {{33, 1}, {52, 0}, {31, 1}}, ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(EncodeGPSCoordinate(Text(c.ref), c.c).Text(), c.text)
        << c.text;
}

TEST(DngXmpExifText, DecodeGPSCoordinate) {
  dng_utf8_string ref;
  dng_ratio_u32 c[3];
  DecodeGPSCoordinate(Text("33,52.52N"), ref, c);
  EXPECT_STREQ(ref.Text(), "N");
  EXPECT_EQ(c[0], dng_ratio_u32(33, 1));
  // Minutes with a fraction are stored over 10000, and the missing seconds are marked by a
  // denominator of 0. Seconds that are present are stored over 100.
  EXPECT_EQ(c[1], dng_ratio_u32(525200, 10000));
  EXPECT_EQ(c[2].d, 0u);

  DecodeGPSCoordinate(Text("33,52,31.5w"), ref, c);
  EXPECT_STREQ(ref.Text(), "W");
  EXPECT_EQ(c[1], dng_ratio_u32(52, 1));
  EXPECT_EQ(c[2], dng_ratio_u32(3150, 100));

  // ref and c still hold the previous result, so the empty values show that a failed parse clears
  // its outputs.
  for (const char* bad : {"33N", "N", "33,52.52X", "", "x,1N"}) {
    DecodeGPSCoordinate(Text(bad), ref, c);
    EXPECT_STREQ(ref.Text(), "") << bad;
    EXPECT_EQ(c[0].d, 0u) << bad;
    EXPECT_EQ(c[1].d, 0u) << bad;
  }
}

TEST(DngXmpExifText, GPSDateTime) {
  const dng_ratio_u32 time[3] = {{9, 1}, {5, 1}, {30, 1}};
  EXPECT_STREQ(EncodeGPSDateTime(Text("2010:10:14"), time).Text(),
               "2010-10-14T09:05:30Z");
  EXPECT_STREQ(EncodeGPSDateTime(Text(""), time).Text(), "09:05:30Z");
  // Month 13 makes the date unusable, so it is dropped and the time kept. A time with a zero
  // denominator, tested below, gives no text at all, even with a good date.
  EXPECT_STREQ(EncodeGPSDateTime(Text("2010:13:14"), time).Text(), "09:05:30Z");
  // Hours are rounded to a whole number, 9.5 to 10, while seconds keep their fraction, 305/10 as
  // 30.5.
  const dng_ratio_u32 half[3] = {{19, 2}, {5, 1}, {305, 10}};
  EXPECT_STREQ(EncodeGPSDateTime(Text(""), half).Text(), "10:05:30.5Z");
  const dng_ratio_u32 unset[3] = {{9, 1}, {5, 1}, {30, 0}};
  EXPECT_STREQ(EncodeGPSDateTime(Text("2010:10:14"), unset).Text(), "");

  dng_utf8_string date;
  dng_ratio_u32 t[3];
  DecodeGPSDateTime(Text("2010-10-14T09:05:30.5Z"), date, t);
  EXPECT_STREQ(date.Text(), "2010:10:14");
  EXPECT_EQ(t[0], dng_ratio_u32(9, 1));
  EXPECT_EQ(t[1], dng_ratio_u32(5, 1));
  EXPECT_EQ(t[2], dng_ratio_u32(30500, 1000));

  // Year 0 leaves the date empty, yet the time is still read.
  DecodeGPSDateTime(Text("0000-01-01T01:02:03Z"), date, t);
  EXPECT_STREQ(date.Text(), "");
  EXPECT_EQ(t[0], dng_ratio_u32(1, 1));

  DecodeGPSDateTime(Text("09:05:30Z"), date, t);
  EXPECT_STREQ(date.Text(), "");
  EXPECT_EQ(t[2], dng_ratio_u32(30000, 1000));

  DecodeGPSDateTime(Text("noon"), date, t);
  EXPECT_EQ(t[0].d, 0u);
  EXPECT_EQ(t[2].d, 0u);
}

// SyncExif --------------------------------------------------------------------

class DngXmpSyncExif : public ::testing::Test {
 protected:
  // "(none)" marks a missing property and keeps it apart from one that exists with an empty value,
  // a difference the remove flag tests depend on.
  std::string Value(const char* ns, const char* path) const {
    dng_utf8_string s;
    if (!xmp.GetStringValue(ns, path, s)) return "(none)";
    return s.Text();
  }
  std::string Struct(const char* field) const {
    dng_utf8_string s;
    if (!xmp.GetStructFieldValue(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, field, s))
      return "(none)";
    return s.Text();
  }
  std::string Lang(const char* ns, const char* path) const {
    dng_utf8_string s;
    if (!xmp.GetDefaultLangValue(ns, path, s)) return "(none)";
    return s.Text();
  }
  void SetList(const char* ns, const char* path, const char* item) {
    dng_utf8_string_list list;
    list.Append(Text(item));
    xmp.SetStringListValue(ns, path, list, false);
  }

  dng_xmp xmp{DefaultMemoryAllocator()};
  dng_exif exif;
};

TEST_F(DngXmpSyncExif, ExposureTimeGoesOutWithItsShutterSpeed) {
  exif.fExposureTime = dng_ratio_u32(1, 250);
  xmp.SyncExif(exif);
  EXPECT_EQ(Value(kXMP_NS_EXIF, "ExposureTime"), "1/250");
  // No shutter speed was set on either side; it is derived from the exposure time.
  EXPECT_NE(Value(kXMP_NS_EXIF, "ShutterSpeedValue"), "(none)");
  EXPECT_EQ(exif.fExposureTime, dng_ratio_u32(1, 250));
}

TEST_F(DngXmpSyncExif, ShutterSpeedFromXmpGivesASnappedExposureTime) {
  // The value is a base-2 logarithm: 8 means 2^-8 = 1/256 second, which is snapped to the
  // customary 1/250.
  xmp.SetStringValue(kXMP_NS_EXIF, "ShutterSpeedValue", "8/1");
  xmp.SyncExif(exif);
  EXPECT_EQ(exif.fExposureTime, dng_ratio_u32(1, 250));
  EXPECT_EQ(Value(kXMP_NS_EXIF, "ExposureTime"), "1/250");
}

TEST_F(DngXmpSyncExif, FNumberAndApertureFollowEachOther) {
  xmp.SetStringValue(kXMP_NS_EXIF, "FNumber", "28/10");
  xmp.SyncExif(exif);
  EXPECT_EQ(exif.fFNumber, dng_ratio_u32(28, 10));
  // The aperture value is derived from the f-number, as 2 * log2(2.8), about 2.97.
  EXPECT_NE(exif.fApertureValue.d, 0u);
  EXPECT_NE(Value(kXMP_NS_EXIF, "ApertureValue"), "(none)");
}

TEST_F(DngXmpSyncExif, UnknownISOSpeedTakesTheXmpValue) {
  // 65535 is treated as a speed that is not known, so an XMP value replaces it. Without one, as in
  // the next case, it stays.
  exif.fISOSpeedRatings[0] = 65535;
  SetList(kXMP_NS_EXIF, "ISOSpeedRatings", "1600");
  xmp.SyncExif(exif);
  EXPECT_EQ(exif.fISOSpeedRatings[0], 1600u);

  dng_xmp fresh(DefaultMemoryAllocator());
  dng_exif other;
  other.fISOSpeedRatings[0] = 65535;
  fresh.SyncExif(other);
  EXPECT_EQ(other.fISOSpeedRatings[0], 65535u);

  dng_exif known;
  known.fISOSpeedRatings[0] = 200;
  known.fISOSpeedRatings[1] = 400;
  // xmp still holds 1600 at this point. A known native speed outranks it, and the XMP list is
  // replaced by the two native entries.
  xmp.SyncExif(known);
  dng_utf8_string_list list;
  ASSERT_TRUE(xmp.GetStringListValue(kXMP_NS_EXIF, "ISOSpeedRatings", list));
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_STREQ(list[1].Text(), "400");
}

TEST_F(DngXmpSyncExif, ExifVersion) {
  // With no version on either side, both get "0221". A native version takes the place of this
  // default, and an XMP version fills a record that has none.
  xmp.SyncExif(exif);
  EXPECT_EQ(exif.fExifVersion, FourChars("0221"));
  EXPECT_EQ(Value(kXMP_NS_EXIF, "ExifVersion"), "0221");

  dng_xmp other(DefaultMemoryAllocator());
  dng_exif e230;
  e230.fExifVersion = FourChars("0230");
  other.SyncExif(e230);
  dng_utf8_string s;
  ASSERT_TRUE(other.GetStringValue(kXMP_NS_EXIF, "ExifVersion", s));
  EXPECT_STREQ(s.Text(), "0230");
  EXPECT_EQ(e230.fExifVersion, FourChars("0230"));

  dng_xmp fromXmp(DefaultMemoryAllocator());
  fromXmp.SetStringValue(kXMP_NS_EXIF, "ExifVersion", "0231");
  dng_exif none;
  fromXmp.SyncExif(none);
  EXPECT_EQ(none.fExifVersion, FourChars("0231"));
}

TEST_F(DngXmpSyncExif, XmpLedTextsMustBeAscii) {
  xmp.SetDefaultLangValue(kXMP_NS_DC, "description", Text("Caf\xC3\xA9"));
  exif.fImageDescription = Text("Old");
  SetList(kXMP_NS_DC, "creator", "Ann");
  xmp.SetStringValue(kXMP_NS_XMP, "CreatorTool", "Tool 1.0");
  exif.fCopyright = Text("(c) Bob");
  xmp.SyncExif(exif);

  EXPECT_STREQ(exif.fImageDescription.Text(), "");
  EXPECT_EQ(Lang(kXMP_NS_DC, "description"), "Caf\xC3\xA9");
  EXPECT_STREQ(exif.fArtist.Text(), "Ann");
  EXPECT_STREQ(exif.fSoftware.Text(), "Tool 1.0");
  EXPECT_EQ(Lang(kXMP_NS_DC, "rights"), "(c) Bob");
}

TEST_F(DngXmpSyncExif, NonAsciiMakeStaysOutOfExif) {
  // The k ends the \xA4 escape; a hex digit in its place would be read as part of the escape.
  xmp.SetStringValue(kXMP_NS_TIFF, "Make", "M\xC3\xA4ker");
  xmp.SyncExif(exif);
  EXPECT_STREQ(exif.fMake.Text(), "");
  EXPECT_EQ(Value(kXMP_NS_TIFF, "Make"), "M\xC3\xA4ker");

  // With the remove flag the native value alone counts: nothing, so the
  // property goes.
  dng_exif original;
  xmp.SyncExif(exif, &original, true);
  EXPECT_EQ(Value(kXMP_NS_TIFF, "Make"), "(none)");
}

TEST_F(DngXmpSyncExif, RemoveFlagWritesEmptyValuesForFieldsTheFileHad) {
  dng_exif original;
  original.fImageDescription = Text("In the file");
  original.fArtist = Text("Ann");
  exif.fImageDescription = Text("Still here");
  exif.fMake = Text("Maker");
  xmp.SyncExif(exif, &original, true);

  // The description is emptied although exif still held a text, as the original had one and the
  // packet has none. XMP gets an empty value rather than no property, and creator likewise has one
  // item. The original had no software text, so CreatorTool is not written, while the new Make
  // goes out as usual.
  EXPECT_STREQ(exif.fImageDescription.Text(), "");
  EXPECT_EQ(Lang(kXMP_NS_DC, "description"), "");
  EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_DC, "creator"), 1);
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_XMP, "CreatorTool"));
  EXPECT_EQ(Value(kXMP_NS_TIFF, "Make"), "Maker");
}

TEST_F(DngXmpSyncExif, NativeTextsGoToXmpWithoutRemoveFlag) {
  exif.fImageDescription = Text("Chart");
  exif.fArtist = Text("Ann");
  exif.fSoftware = Text("Firmware\r\n1.0");
  exif.fUserComment = Text("Comment");
  xmp.SyncExif(exif);
  EXPECT_EQ(Lang(kXMP_NS_DC, "description"), "Chart");
  EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_DC, "creator"), 1);
  // The \r\n pair becomes a single \n on its way into XMP.
  EXPECT_EQ(Value(kXMP_NS_XMP, "CreatorTool"), "Firmware\n1.0");
  EXPECT_EQ(Lang(kXMP_NS_EXIF, "UserComment"), "Comment");

  dng_exif back;
  xmp.SyncExif(back);
  EXPECT_STREQ(back.fUserComment.Text(), "Comment");
}

TEST_F(DngXmpSyncExif, LensNameIsBuiltFromLensInfo) {
  struct Case {
    dng_ratio_u32 info[4];
    const char* name;
    const char* expected;
  };
  // A name is built when the given one is empty or the placeholder "Lens F/0.0"; a real name is
  // kept. Equal focal lengths are written once, as are equal f-numbers, and f-numbers of 0/0 are
  // left out.
  const Case cases[] = {
      {{{24, 1}, {70, 1}, {28, 10}, {28, 10}}, "", "24.0-70.0 mm f/2.8"},
      {{{24, 1}, {105, 1}, {35, 10}, {56, 10}}, "", "24.0-105.0 mm f/3.5-5.6"},
      {{{50, 1}, {50, 1}, {0, 0}, {0, 0}}, "", "50.0 mm"},
      {{{50, 1}, {50, 1}, {14, 10}, {14, 10}}, "Lens F/0.0", "50.0 mm f/1.4"},
      {{{18, 1}, {55, 1}, {0, 0}, {0, 0}}, "", "18.0-55.0 mm"},
      {{{24, 1}, {70, 1}, {28, 10}, {28, 10}}, "Zoom 24-70", "Zoom 24-70"},
  };
  for (const Case& c : cases) {
    dng_xmp x(DefaultMemoryAllocator());
    dng_exif e;
    for (int i = 0; i < 4; ++i) e.fLensInfo[i] = c.info[i];
    e.fLensName = Text(c.name);
    x.SyncExif(e);
    EXPECT_STREQ(e.fLensName.Text(), c.expected);
    dng_utf8_string s;
    ASSERT_TRUE(x.GetStringValue(kXMP_NS_EXIF_Aux, "Lens", s));
    EXPECT_STREQ(s.Text(), c.expected);
  }

  // LensInfo read back from XMP.
  xmp.SetStringValue(kXMP_NS_EXIF_Aux, "LensInfo", "24/1 70/1 28/10 28/10");
  xmp.SyncExif(exif);
  EXPECT_EQ(exif.fLensInfo[3], dng_ratio_u32(28, 10));
  EXPECT_STREQ(exif.fLensName.Text(), "24.0-70.0 mm f/2.8");
}

TEST_F(DngXmpSyncExif, GPSRowsBothWays) {
  exif.fGPSVersionID = 0x02030000;
  exif.fGPSLatitudeRef = Text("N");
  exif.fGPSLatitude[0] = dng_ratio_u32(33, 1);
  exif.fGPSLatitude[1] = dng_ratio_u32(5252, 100);
  exif.fGPSLatitude[2] = dng_ratio_u32(0, 1);
  exif.fGPSDateStamp = Text("2010:10:14");
  exif.fGPSTimeStamp[0] = dng_ratio_u32(9, 1);
  exif.fGPSTimeStamp[1] = dng_ratio_u32(5, 1);
  exif.fGPSTimeStamp[2] = dng_ratio_u32(30, 1);
  exif.fGPSMapDatum = Text("WGS-84");
  xmp.SyncExif(exif);
  EXPECT_EQ(Value(kXMP_NS_EXIF, "GPSVersionID"), "2.3.0.0");
  EXPECT_EQ(Value(kXMP_NS_EXIF, "GPSLatitude"), "33,52.52N");
  EXPECT_EQ(Value(kXMP_NS_EXIF, "GPSLongitude"), "(none)");
  EXPECT_EQ(Value(kXMP_NS_EXIF, "GPSTimeStamp"), "2010-10-14T09:05:30Z");
  EXPECT_EQ(Value(kXMP_NS_EXIF, "GPSMapDatum"), "WGS-84");

  dng_exif back;
  xmp.SyncExif(back);
  EXPECT_EQ(back.fGPSVersionID, 0x02030000u);
  EXPECT_STREQ(back.fGPSLatitudeRef.Text(), "N");
  // The coordinate makes the round trip by value, not by ratio: 5252/100 goes out as 52.52 and
  // returns over 10000.
  EXPECT_EQ(back.fGPSLatitude[1], dng_ratio_u32(525200, 10000));
  EXPECT_STREQ(back.fGPSDateStamp.Text(), "2010:10:14");
  EXPECT_EQ(back.fGPSTimeStamp[2], dng_ratio_u32(30000, 1000));
}

TEST_F(DngXmpSyncExif, NegativeAltitudeGoesBelowSeaLevel) {
  exif.fGPSAltitudeRef = 0;
  // 4294967246 is 2^32 - 50, which read as signed is -50. XMP gets the magnitude and a reference
  // of 1 for below sea level, while the native fields keep what they held.
  exif.fGPSAltitude = dng_ratio_u32(4294967246u, 1);
  xmp.SyncExif(exif);
  EXPECT_EQ(Value(kXMP_NS_EXIF, "GPSAltitude"), "50/1");
  EXPECT_EQ(Value(kXMP_NS_EXIF, "GPSAltitudeRef"), "1");
  EXPECT_EQ(exif.fGPSAltitudeRef, 0u);
  EXPECT_EQ(exif.fGPSAltitude, dng_ratio_u32(4294967246u, 1));

  // Nothing taken from XMP is stored back.
  dng_exif back;
  xmp.SyncExif(back);
  EXPECT_EQ(back.fGPSAltitude.d, 0u);
  EXPECT_EQ(back.fGPSAltitudeRef, dng_exif::kUnset);
}

TEST_F(DngXmpSyncExif, Flash) {
  xmp.SetStructFieldValue(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Fired", "True");
  xmp.SetStructFieldValue(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Mode", "3");
  xmp.SyncExif(exif);
  // Fired is bit 0 and the mode sits in bits 3 and 4, so the value is 1 + (3 << 3) = 0x19. The
  // mask marks just the bits that the fields found in XMP supplied.
  EXPECT_EQ(exif.fFlash, 0x19u);
  EXPECT_EQ(exif.fFlashMask, 0x19u);

  dng_exif native;
  // The parts are 0x01 for fired, 0x06 for return 3, 0x08 for mode 1 and 0x40 for red-eye. Bit 5,
  // the function, is clear but covered by the mask, so it is written as False rather than left
  // out.
  native.fFlash = 0x4F;  // fired, return 3, mode 1, red-eye
  native.fFlashMask = 0x7F;
  dng_xmp out(DefaultMemoryAllocator());
  out.SetStructFieldValue(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Extra", "x");
  out.SyncExif(native);
  dng_utf8_string s;
  auto field = [&](const char* name) {
    return out.GetStructFieldValue(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, name, s)
               ? std::string(s.Text())
               : std::string("(none)");
  };
  EXPECT_EQ(field("Fired"), "True");
  EXPECT_EQ(field("Return"), "3");
  EXPECT_EQ(field("Mode"), "1");
  EXPECT_EQ(field("Function"), "False");
  EXPECT_EQ(field("RedEyeMode"), "True");
  // The struct is replaced as a whole, so a field it held before the sync is gone.
  EXPECT_EQ(field("Extra"), "(none)");

  // A mask without the return bits writes no Return field.
  dng_exif partial;
  partial.fFlash = 0;
  partial.fFlashMask = 0x01;
  dng_xmp third(DefaultMemoryAllocator());
  third.SyncExif(partial);
  EXPECT_TRUE(third.GetStructFieldValue(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF,
                                        "Fired", s));
  EXPECT_STREQ(s.Text(), "False");
  EXPECT_FALSE(third.GetStructFieldValue(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF,
                                         "Return", s));
}

TEST_F(DngXmpSyncExif, DateTimes) {
  dng_calendar_time t;
  t.Set(2010, 10, 14, 9, 5, 30);
  exif.fDateTimeOriginal.SetDateTime(t);
  dng_time_zone utc;
  utc.SetOffsetMinutes(0);
  exif.fDateTimeOriginal.SetZone(utc);
  exif.fDateTime.SetDateTime(t);
  exif.fDateTime.SetZone(utc);
  xmp.SetStringValue(kXMP_NS_TIFF, "DateTime", "2011-01-02T03:04:05Z");
  xmp.SyncExif(exif);

  EXPECT_EQ(Value(kXMP_NS_EXIF, "DateTimeOriginal"), "2010-10-14T09:05:30Z");
  // The packet had no creation date, so it gets the 2010 time, although no digitised time is set.
  EXPECT_EQ(Value(kXMP_NS_XMP, "CreateDate"), "2010-10-14T09:05:30Z");
  // XMP leads the date-times.
  EXPECT_EQ(exif.fDateTime.DateTime().fYear, 2011u);
  EXPECT_EQ(Value(kXMP_NS_EXIF, "DateTimeDigitized"), "(none)");

  // An existing creation date is kept.
  dng_xmp other(DefaultMemoryAllocator());
  other.SetStringValue(kXMP_NS_XMP, "CreateDate", "2000-01-01");
  other.SyncExif(exif);
  dng_utf8_string s;
  ASSERT_TRUE(other.GetStringValue(kXMP_NS_XMP, "CreateDate", s));
  EXPECT_STREQ(s.Text(), "2000-01-01");
}

TEST_F(DngXmpSyncExif, ImageUniqueIDAndNativeDigests) {
  for (int i = 0; i < 16; ++i) exif.fImageUniqueID.data[i] = uint8_t(i + 1);
  xmp.SetStringValue(kXMP_NS_EXIF, "NativeDigest", "abc");
  xmp.SetStringValue(kXMP_NS_TIFF, "NativeDigest", "def");
  xmp.SyncExif(exif);
  // The sixteen bytes become 32 upper-case hex digits. Text that does not have this form, like
  // "short" below, leaves the identifier null.
  EXPECT_EQ(Value(kXMP_NS_EXIF, "ImageUniqueID"),
            "0102030405060708090A0B0C0D0E0F10");
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_EXIF, "NativeDigest"));
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_TIFF, "NativeDigest"));

  dng_exif back;
  xmp.SyncExif(back);
  EXPECT_EQ(back.fImageUniqueID, exif.fImageUniqueID);

  dng_xmp bad(DefaultMemoryAllocator());
  bad.SetStringValue(kXMP_NS_EXIF, "ImageUniqueID", "short");
  dng_exif none;
  bad.SyncExif(none);
  EXPECT_TRUE(none.fImageUniqueID.IsNull());
}

TEST_F(DngXmpSyncExif, UnsetLimitsOfSmallValues) {
  exif.fLightSource = 70000;  // above 65535: unset
  exif.fFileSource = 3;       // set
  exif.fSceneType = 256;      // above 255: unset
  exif.fExposureProgram = 2;
  exif.fFocalLengthIn35mmFilm = 0;  // unset
  exif.fSubjectAreaCount = 2;
  exif.fSubjectArea[0] = 100;
  exif.fSubjectArea[1] = 200;
  xmp.SyncExif(exif);
  EXPECT_EQ(Value(kXMP_NS_EXIF, "LightSource"), "(none)");
  EXPECT_EQ(Value(kXMP_NS_EXIF, "FileSource"), "3");
  EXPECT_EQ(Value(kXMP_NS_EXIF, "SceneType"), "(none)");
  EXPECT_EQ(Value(kXMP_NS_EXIF, "ExposureProgram"), "2");
  EXPECT_EQ(Value(kXMP_NS_EXIF, "FocalLengthIn35mmFilm"), "(none)");
  // fSubjectAreaCount sets the length of the list, so the two entries filled above go out.
  EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_EXIF, "SubjectArea"), 2);
}

}  // namespace xmp_exif_sync_test
