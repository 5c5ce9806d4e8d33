/*
 * Tests dng_exif, the record that collects EXIF and GPS values, mostly one tag at a time. A test
 * builds a TiffDir with a single entry, and Offer hands it to ParseTag along with a parent
 * directory code; the result tells whether the record consumed the tag, and the fields show what
 * it stored. Other tests call the setters and conversion helpers directly, or fill fields and run
 * PostParse, which repairs the record once the tags are in. Repeated offers to one record
 * accumulate, and some tests depend on that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ios>
#include <string>
#include <vector>

#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/metadata/dng_exif.h"
#include "tiff_test_util.h"

using twtest::TiffDir;

namespace exif_test {

// Offers the single entry of `dir` to the record as the walker would, with
// the stream standing at the value.
bool Offer(dng_exif& exif, uint32_t parentCode, const TiffDir& dir,
           bool bigEndian = false) {
  // Only the first entry is offered, and an empty directory makes at() throw.
  const twtest::TiffEntry& e = dir.Entries().at(0);
  // Short values are padded to 4 bytes, the size of the inline value field in a TIFF entry. The
  // count passed on stays that of the entry, so padding is not taken for data.
  std::vector<uint8_t> bytes = e.value;
  while (bytes.size() < 4) bytes.push_back(0);
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  stream.SetBigEndian(bigEndian);
  // A fresh dng_shared for each call: only the exif record carries state from one offer to the
  // next.
  dng_shared shared;
  return exif.ParseTag(stream, &shared, parentCode, false, e.tag, e.type,
                       e.count, 0);
}

TiffDir Dir() { return TiffDir(false); }

dng_ratio_u32 U(uint32_t n, uint32_t d) { return dng_ratio_u32(n, d); }

TEST(DngExif, Defaults) {
  dng_exif exif;
  // Fields mark "not set" differently: 0/0 for a rational, 0xFFFFFFFF for the exposure program, 0
  // for the 35 mm focal length. Code that tests for presence has to use the marker of that field.
  EXPECT_EQ(exif.fExposureTime, U(0, 0));
  EXPECT_EQ(exif.fExposureProgram, 0xFFFFFFFFu);
  EXPECT_EQ(exif.fFlashMask, 0xFFFFu);
  EXPECT_EQ(exif.fFocalLengthIn35mmFilm, 0u);
  EXPECT_EQ(exif.fGPSAltitudeRef, 0xFFFFFFFFu);
  EXPECT_EQ(exif.fCFAPattern[7][7], 255);
  EXPECT_FALSE(exif.fImageUniqueID.IsValid());
  EXPECT_FALSE(exif.fDateTime.IsValid());
}

TEST(DngExif, SnapExposureTimeTable) {
  struct Case {
    double in;
    double out;
  };
  const Case cases[] = {
      {1.0 / 64, 1.0 / 60},      // second pass, factor 1.0666...
      {10.0 / 1280, 1.0 / 125},  // second pass, factor 1.024
      {0.35, 1.0 / 3},           // no table value within 2 %, then k = 1
      {1.0 / 250, 1.0 / 250},    // exact table value
      {0.0329, 1.0 / 30},        // within 2 %
      {0.0305, 0.2 / 7},         // no match: k = 0.2
      {42.3, 42.0},              // above 10: whole seconds
      {0.77, 0.8},               // tenths (0.8 is also a table value)
      {0.0, 0.0},
      {-1.0, 0.0},
  };
  // The tolerance is far smaller than a snapping step: returning 1/64 unchanged would miss 1/60 by
  // about 0.001.
  for (const Case& c : cases)
    EXPECT_NEAR(SnapExposureTime(c.in), c.out, 1e-12) << c.in;
}

TEST(DngExif, ExposureTimeFromFile) {
  struct Case {
    uint32_t n, d;
    dng_ratio_u32 expected;
  };
  // Values from a file are snapped: 10/1280 is 1/128 and becomes 1/125. 1/40000 ends up as unknown
  // (0/0), yet the tag still counts as consumed.
  const Case cases[] = {
      {1, 64, U(1, 60)},   {10, 1280, U(1, 125)}, {35, 100, U(1, 3)},
      {25, 10, U(25, 10)}, {120, 1, U(120, 1)},   {1, 40000, U(0, 0)},
  };
  for (const Case& c : cases) {
    dng_exif exif;
    TiffDir d = Dir();
    d.Rationals(33434, {c.n, c.d});
    EXPECT_TRUE(Offer(exif, pcExifIFD, d));
    EXPECT_EQ(exif.fExposureTime, c.expected) << c.n << "/" << c.d;
    // An unknown exposure time must not leave a shutter speed behind, as the two are kept in step.
    if (c.expected.d == 0) {
      EXPECT_EQ(exif.fShutterSpeedValue.d, 0);
    }
  }
}

TEST(DngExif, ExposureTimeWithoutSnapping) {
  dng_exif exif;
  exif.SetExposureTime(0.35, false);
  // 35/100 (= 7/20): only common factors of 10 are taken out.
  EXPECT_EQ(exif.fExposureTime, U(35, 100));
  EXPECT_DOUBLE_EQ(exif.fExposureTime.AsReal64(), 0.35);

  exif.SetExposureTime(1.0 / 60, false);
  EXPECT_EQ(exif.fExposureTime, U(1, 60));
  // -log2(1/60) = 5.906891 over 1000000.
  EXPECT_EQ(exif.fShutterSpeedValue, dng_ratio_s32(5906891, 1000000));

  exif.SetExposureTime(0.5, false);
  EXPECT_EQ(exif.fExposureTime, U(1, 2));
  // -log2(0.5) is exactly 1, stored as 1/1 and not as 1000000/1000000.
  EXPECT_EQ(exif.fShutterSpeedValue, dng_ratio_s32(1, 1));
}

TEST(DngExif, ShutterSpeedOnlyWhenNoExposureTime) {
  dng_exif exif;
  TiffDir d = Dir();
  // A shutter speed value of 8 means 2^-8 = 1/256 s, which snaps to 1/250.
  d.SRationals(37377, {8, 1});
  EXPECT_TRUE(Offer(exif, pcExifIFD, d));
  EXPECT_EQ(exif.fExposureTime, U(1, 250));

  dng_exif other;
  // An exposure time already present wins. The shutter speed tag is still consumed but changes
  // nothing.
  other.SetExposureTime(1.0 / 30, true);
  EXPECT_TRUE(Offer(other, pcExifIFD, d));
  EXPECT_EQ(other.fExposureTime, U(1, 30));
}

TEST(DngExif, FNumberAndAperture) {
  dng_exif exif;
  TiffDir d = Dir();
  d.Rationals(33437, {28, 10});
  EXPECT_TRUE(Offer(exif, pcExifIFD, d));
  EXPECT_EQ(exif.fFNumber, U(28, 10));
  // The aperture value is 2 * log2(2.8) = 2.970854, held in millionths.
  EXPECT_EQ(exif.fApertureValue, U(2970854, 1000000));

  // 0.95 is not accepted as an f-number, and the earlier 2.8 does not survive: both fields go back
  // to 0/0.
  exif.SetFNumber(0.95);
  EXPECT_EQ(exif.fFNumber, U(0, 0));
  EXPECT_EQ(exif.fApertureValue, U(0, 0));

  exif.SetFNumber(16.0);  // above 10: over 1
  EXPECT_EQ(exif.fFNumber, U(16, 1));
  EXPECT_EQ(exif.fApertureValue, U(8, 1));

  // ApertureValue only fills a missing FNumber.
  dng_exif other;
  // An aperture value of 4 means 2^(4/2) = f/4. The later 6 would be f/8, but the f-number is
  // already set and stays.
  other.SetApertureValue(4.0);
  EXPECT_EQ(other.fFNumber, U(4, 1));
  other.SetApertureValue(6.0);
  EXPECT_EQ(other.fFNumber, U(4, 1));

  // log2(4 * 4) = 4. The next line goes the other way: 2^(8/2) = 16.
  EXPECT_DOUBLE_EQ(Log2OfSquare(4.0), 4.0);
  EXPECT_DOUBLE_EQ(ApertureRatioToFNumber(U(8, 1)), 16.0);
  EXPECT_EQ(EncodeFNumber(5.6), U(56, 10));
}

TEST(DngExif, DateTimesZonesAndSubseconds) {
  dng_exif exif;
  {
    TiffDir d = Dir();
    d.Ascii(tcDateTime, "2011:02:03 04:05:06");
    EXPECT_TRUE(Offer(exif, pcMainIFD, d));
  }
  {
    TiffDir d = Dir();
    d.Ascii(36867, "2011:02:03 01:02:03");
    EXPECT_TRUE(Offer(exif, pcExifIFD, d));
  }
  {
    TiffDir d = Dir();
    // Subseconds arrive in a tag of their own and join the original time parsed just before.
    d.Ascii(37521, "25");
    EXPECT_TRUE(Offer(exif, pcExifIFD, d));
  }
  {
    TiffDir d = Dir();
    // FB FF is -5 in little-endian two's complement, and -5 hours is -300 minutes. A single value
    // sets the zone of the original and digitized times but not that of DateTime.
    d.Add(34858, ttSShort, 1, {0xFB, 0xFF});  // -5
    EXPECT_TRUE(Offer(exif, pcExifIFD, d));
  }
  EXPECT_TRUE(exif.fDateTime.IsValid());
  EXPECT_EQ(exif.fDateTime.DateTime().fHour, 4u);
  EXPECT_FALSE(exif.fDateTime.IsDateOnly());
  EXPECT_EQ(exif.fDateTimeOriginal.DateTime().fSecond, 3u);
  EXPECT_STREQ(exif.fDateTimeOriginal.Subseconds().Text(), "25");
  EXPECT_EQ(exif.fDateTimeOriginal.Zone().OffsetMinutes(), -300);
  EXPECT_EQ(exif.fDateTimeDigitized.Zone().OffsetMinutes(), -300);
  EXPECT_FALSE(exif.fDateTime.Zone().IsValid());

  // A two-value offset also sets DateTime's zone.
  TiffDir d = Dir();
  // This replaces the -5 set earlier on the same record: 2 hours is 120 minutes and 9 hours is
  // 540.
  d.Add(34858, ttSShort, 2, {0x02, 0x00, 0x09, 0x00});
  EXPECT_TRUE(Offer(exif, pcExifIFD, d));
  EXPECT_EQ(exif.fDateTimeOriginal.Zone().OffsetMinutes(), 120);
  EXPECT_EQ(exif.fDateTime.Zone().OffsetMinutes(), 540);

  // A text that is not a date is left to other parsers.
  dng_exif bad;
  TiffDir t = Dir();
  // The text has the 19 characters of a real date, so its content and not its length must cause
  // the refusal.
  t.Ascii(tcDateTime, "yesterday at noon  ");
  EXPECT_FALSE(Offer(bad, pcMainIFD, t));
}

TEST(DngExif, DateTimeSourceIsTheValuesFilePosition) {
  // Eight leading bytes put the text at stream position 8. The stream itself begins at file offset
  // 1000, so the recorded position has to be 1000 + 8 = 1008.
  std::vector<uint8_t> bytes(8, 0);
  const char* text = "2011:02:03 04:05:06";
  // 20 bytes take in the terminating NUL, matching the count passed to ParseTag.
  bytes.insert(bytes.end(), text, text + 20);
  dng_stream stream(bytes.data(), uint32_t(bytes.size()), 1000);
  stream.SeekForReading(8);
  dng_exif exif;
  dng_shared shared;
  EXPECT_TRUE(exif.ParseTag(stream, &shared, pcMainIFD, false, tcDateTime,
                            ttAscii, 20, 8));
  ASSERT_TRUE(exif.fDateTimeStorageInfo.IsValid());
  EXPECT_EQ(exif.fDateTimeStorageInfo.Offset(), 1008u);
  EXPECT_EQ(exif.fDateTimeStorageInfo.Format(),
            dng_calendar_time_source::kFormatExif);
}

TEST(DngExif, ImageUniqueID) {
  dng_exif exif;
  TiffDir d = Dir();
  // 32 hex digits make 16 bytes, and letters of either case are accepted: digits 14 and 15, "ef",
  // give byte 7 = 0xEF.
  d.Ascii(42016, "0123456789abcdef0123456789ABCDEF");
  EXPECT_TRUE(Offer(exif, pcExifIFD, d));
  EXPECT_EQ(exif.fImageUniqueID.data[0], 0x01);
  EXPECT_EQ(exif.fImageUniqueID.data[7], 0xEF);
  EXPECT_EQ(exif.fImageUniqueID.data[15], 0xEF);

  dng_exif other;
  TiffDir bad = Dir();
  // Still 32 characters, but the last is a space; one bad digit refuses the tag and leaves the ID
  // unset.
  bad.Ascii(42016, "0123456789abcdef0123456789ABCDE ");
  EXPECT_FALSE(Offer(other, pcExifIFD, bad));
  EXPECT_FALSE(other.fImageUniqueID.IsValid());
}

TEST(DngExif, CfaPatternColumnByColumn) {
  dng_exif exif;
  TiffDir d = Dir();
  // Columns 2, rows 3, then the bytes of column 0 and of column 1.
  d.Add(41730, ttUndefined, 10, {2, 0, 3, 0, 0, 1, 2, 3, 4, 5});
  EXPECT_TRUE(Offer(exif, pcExifIFD, d));
  EXPECT_EQ(exif.fCFARepeatPatternCols, 2u);
  EXPECT_EQ(exif.fCFARepeatPatternRows, 3u);
  // Indexes are [row][column]. After the 4 bytes of dimensions, a cell is at 4 + column * rows +
  // row, so [2][1] is byte 4 + 3 + 2 = 9, which holds 5.
  EXPECT_EQ(exif.fCFAPattern[0][0], 0);
  EXPECT_EQ(exif.fCFAPattern[1][0], 1);
  EXPECT_EQ(exif.fCFAPattern[2][0], 2);
  EXPECT_EQ(exif.fCFAPattern[0][1], 3);
  EXPECT_EQ(exif.fCFAPattern[2][1], 5);

  // This pattern is symmetric and reads the same by rows or by columns, so only the 2 x 3 case
  // above fixes the order.
  dng_exif square;
  TiffDir s = Dir();
  s.Add(41730, ttUndefined, 8, {2, 0, 2, 0, 0, 1, 1, 2});
  EXPECT_TRUE(Offer(square, pcExifIFD, s));
  EXPECT_EQ(square.fCFAPattern[0][0], 0);
  EXPECT_EQ(square.fCFAPattern[0][1], 1);
  EXPECT_EQ(square.fCFAPattern[1][0], 1);
  EXPECT_EQ(square.fCFAPattern[1][1], 2);

  // Counts that do not match the dimensions, or dimensions above 8.
  const std::vector<std::vector<uint8_t>> bad = {
      {2, 0, 2, 0, 0, 1, 1},  // count 7 for 2 x 2
      {9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 2, 0, 0},
  };
  // In the second row the count does fit, 4 + 9 * 1 = 13, so the dimension of 9 alone must cause
  // the refusal. The row count staying 0 shows that nothing is half stored.
  for (const auto& v : bad) {
    dng_exif e;
    TiffDir b = Dir();
    b.Add(41730, ttUndefined, uint32_t(v.size()), v);
    EXPECT_FALSE(Offer(e, pcExifIFD, b));
    EXPECT_EQ(e.fCFARepeatPatternRows, 0u);
  }
}

TEST(DngExif, EnforcedCounts) {
  dng_exif exif;
  TiffDir lens = Dir();
  lens.Rationals(tcLensInfo, {24, 1, 70, 1, 28, 10});  // 3 values
  EXPECT_FALSE(Offer(exif, pcMainIFD, lens));

  TiffDir lens4 = Dir();
  // Lens info needs exactly four rationals: shortest and longest focal length, then the smallest
  // f-number at each. An entry of 0/1 is stored as 0/0.
  lens4.Rationals(tcLensInfo, {24, 1, 70, 1, 0, 1, 28, 10});
  EXPECT_TRUE(Offer(exif, pcMainIFD, lens4));
  EXPECT_EQ(exif.fLensInfo[1], U(70, 1));
  EXPECT_EQ(exif.fLensInfo[2], U(0, 0));  // zero means unknown
  EXPECT_EQ(exif.fLensInfo[3], U(28, 10));

  TiffDir area = Dir();
  // Five values are refused and three are accepted below; the number present is kept in
  // fSubjectAreaCount.
  area.Shorts(37396, {1, 2, 3, 4, 5});
  EXPECT_FALSE(Offer(exif, pcExifIFD, area));
  TiffDir area3 = Dir();
  area3.Shorts(37396, {10, 20, 30});
  EXPECT_TRUE(Offer(exif, pcExifIFD, area3));
  EXPECT_EQ(exif.fSubjectAreaCount, 3u);
  EXPECT_EQ(exif.fSubjectArea[2], 30u);
}

TEST(DngExif, DirectoryDispatch) {
  struct Case {
    uint32_t parent;
    uint16_t tag;
    bool consumed;
  };
  // Make: main directory only. FNumber: main or EXIF directory. GPS 2:
  // GPS directory only; GPS codes above 31 are not GPS tags.
  const Case cases[] = {
      {pcMainIFD, tcMake, true},        {pcExifIFD, tcMake, false},
      {pcGPSInfo, tcMake, false},       {0x20000, tcMake, false},
      {pcInteroperabilityIFD, 1, true}, {0x30000, 1, false},
  };
  for (const Case& c : cases) {
    dng_exif exif;
    TiffDir d = Dir();
    // Each case is offered as text, so within one tag code only the parent directory decides the
    // outcome.
    d.Ascii(c.tag, "ABC");
    EXPECT_EQ(Offer(exif, c.parent, d), c.consumed) << c.parent << " " << c.tag;
  }

  dng_exif exif;
  TiffDir lat = Dir();
  lat.Rationals(2, {35, 1, 30, 1, 0, 1});
  EXPECT_TRUE(Offer(exif, pcGPSInfo, lat));
  EXPECT_EQ(exif.fGPSLatitude[1], U(30, 1));
  // Tag 2 means latitude only under the GPS parent; the entry accepted above is refused here.
  EXPECT_FALSE(Offer(exif, pcExifIFD, lat));

  TiffDir latShort = Dir();
  latShort.Shorts(2, {35, 30, 0});  // RATIONAL is enforced
  EXPECT_FALSE(Offer(exif, pcGPSInfo, latShort));

  TiffDir gps32 = Dir();
  gps32.Rationals(32, {1, 1});
  EXPECT_FALSE(Offer(exif, pcGPSInfo, gps32));

  // Focal-plane resolution is also accepted from a main image sub-IFD.
  TiffDir fp = Dir();
  fp.Rationals(37390, {3000, 1});
  // Calls ParseTag directly because Offer passes false for the main-image flag, and this case
  // needs true. A rational already has 8 bytes, so no padding is needed.
  std::vector<uint8_t> bytes = fp.Entries()[0].value;
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  dng_shared shared;
  dng_exif sub;
  EXPECT_TRUE(
      sub.ParseTag(stream, &shared, 0x10000, true, 37390, ttRational, 1, 0));
  EXPECT_EQ(sub.fFocalPlaneXResolution, U(3000, 1));
}

TEST(DngExif, TextsAndVersions) {
  dng_exif exif;
  TiffDir make = Dir();
  // Trailing spaces are trimmed from the stored text.
  make.Ascii(tcMake, "Canon   ");
  EXPECT_TRUE(Offer(exif, pcMainIFD, make));
  EXPECT_STREQ(exif.fMake.Text(), "Canon");

  TiffDir copyright = Dir();
  std::vector<uint8_t> pair = {'A', ' ', 0, 'B', 0};
  copyright.Add(tcCopyright, ttAscii, uint32_t(pair.size()), pair);
  EXPECT_TRUE(Offer(exif, pcMainIFD, copyright));
  EXPECT_STREQ(exif.fCopyright.Text(), "A");
  EXPECT_STREQ(exif.fCopyright2.Text(), "B");

  TiffDir version = Dir();
  version.Add(36864, ttUndefined, 4, {'0', '2', '2', '1'});
  EXPECT_TRUE(Offer(exif, pcExifIFD, version));
  // The four characters are packed first byte highest, even though the stream is little-endian:
  // "0221" becomes 0x30323231.
  EXPECT_EQ(exif.fExifVersion, 0x30323231u);

  TiffDir comment = Dir();
  // The first 8 bytes name the character code and are not part of the comment.
  std::vector<uint8_t> text = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i'};
  comment.Add(37510, ttUndefined, uint32_t(text.size()), text);
  EXPECT_TRUE(Offer(exif, pcExifIFD, comment));
  EXPECT_STREQ(exif.fUserComment.Text(), "hi");

  TiffDir serial = Dir();
  // The EXIF serial number tag fills the same field that is written as the DNG camera serial
  // number.
  serial.Ascii(42033, "12345");
  EXPECT_TRUE(Offer(exif, pcExifIFD, serial));
  EXPECT_STREQ(exif.fCameraSerialNumber.Text(), "12345");

  // Values of the wrong type are still read when the check is advisory.
  TiffDir iso = Dir();
  iso.Longs(34855, {200, 400, 800, 1600});
  EXPECT_TRUE(Offer(exif, pcExifIFD, iso));
  EXPECT_EQ(exif.fISOSpeedRatings[0], 200u);
  EXPECT_EQ(exif.fISOSpeedRatings[2], 800u);
}

TEST(DngExif, VersionTest) {
  struct Case {
    uint32_t version;
    bool later;
  };
  const Case cases[] = {
      {0, false},         {0x30323231, true},  // "0221"
      {0x30323330, true},                      // "0230"
      {0x00020300, true}, {0x00020200, false}, {0x00010400, false},
  };
  for (const Case& c : cases) {
    dng_exif exif;
    exif.fExifVersion = c.version;
    EXPECT_EQ(exif.IsVersion230OrLater(), c.later) << std::hex << c.version;
  }
}

TEST(DngExif, PostParseFixUps) {
  dng_exif exif;
  dng_calendar_time t;
  t.Set(2012, 5, 6, 7, 8, 9);
  exif.fDateTimeOriginal.SetDateTime(t);
  // 65535 is what a SHORT holds when the real speed is higher, so PostParse replaces it;
  // sensitivity type 2 selects the recommended index 400 over the 100. The missing DateTime is
  // taken from the original time. An altitude reference without an altitude is cleared, and the
  // GPS version goes too, as no other GPS value remains.
  exif.fISOSpeedRatings[0] = 65535;
  exif.fSensitivityType = 2;
  exif.fRecommendedExposureIndex = 400;
  exif.fStandardOutputSensitivity = 100;
  exif.fGPSAltitudeRef = 0;
  exif.fGPSVersionID = 0x02020000;
  exif.PostParse(nullptr, nullptr);
  EXPECT_TRUE(exif.fDateTime.IsValid());
  EXPECT_EQ(exif.fDateTime.DateTime().fYear, 2012u);
  EXPECT_EQ(exif.fISOSpeedRatings[0], 400u);
  EXPECT_EQ(exif.fGPSAltitudeRef, 0xFFFFFFFFu);
  EXPECT_EQ(exif.fGPSVersionID, 0u);

  dng_exif other;
  // With no ISO speed set, the exposure index stands in, rounded: 3205/10 = 320.5 becomes 321. The
  // GPS date is a real GPS value, so here the version is kept.
  other.fExposureIndex = U(3205, 10);
  other.fGPSDateStamp.AssignText("2012:05:06");
  other.fGPSVersionID = 0x02020000;
  other.PostParse(nullptr, nullptr);
  EXPECT_EQ(other.fISOSpeedRatings[0], 321u);
  EXPECT_EQ(other.fGPSVersionID, 0x02020000u);

  // The sensitivity kind decides which value stands in.
  dng_exif sos;
  // Type 1 selects the standard output sensitivity, 250, although the recommended index is also
  // set.
  sos.fSensitivityType = 1;
  sos.fRecommendedExposureIndex = 400;
  sos.fStandardOutputSensitivity = 250;
  sos.PostParse(nullptr, nullptr);
  EXPECT_EQ(sos.fISOSpeedRatings[0], 250u);
}

TEST(DngExif, CloneAndCopyAreDeep) {
  dng_exif exif;
  exif.fModel.AssignText("Model A");
  exif.SetFNumber(2.8);
  exif.fCFAPattern[1][1] = 2;
  std::unique_ptr<dng_exif> copy = exif.Clone();
  // Changing the source after cloning would show in the copy if the two shared their text.
  exif.fModel.AssignText("Changed");
  EXPECT_STREQ(copy->fModel.Text(), "Model A");
  EXPECT_EQ(copy->fFNumber, U(28, 10));
  EXPECT_EQ(copy->fCFAPattern[1][1], 2);

  dng_exif assigned;
  assigned = *copy;
  EXPECT_STREQ(assigned.fModel.Text(), "Model A");
}

TEST(DngExif, TruncatedValuesThrowEndOfFile) {
  // A rational needs 8 bytes; the stream holds 4.
  std::vector<uint8_t> bytes = {1, 0, 0, 0};
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  dng_shared shared;
  dng_exif exif;
  // ErrorOf returns 0 when nothing is thrown, so a short read that was silently accepted would
  // fail the comparison.
  EXPECT_EQ(twtest::ErrorOf([&] {
              exif.ParseTag(stream, &shared, pcExifIFD, false, 33434,
                            ttRational, 1, 0);
            }),
            dng_error_past_end);
}

}  // namespace exif_test
