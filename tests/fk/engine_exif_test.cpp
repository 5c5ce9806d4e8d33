/*
 * Checks how the engine's EXIF record takes in values: numeric setters that round to rationals and
 * ignore what is out of range, helpers that read lens names and serials from tag bytes, and a
 * parser for lines of exposure text. Most tests run a table of cases, with a fresh record for each
 * row so that nothing carries over. Others call several setters on one record on purpose, to show
 * that a refused value leaves the earlier one and that some fields keep the first value they get.
 * The last tests cover cloning and finding the camera from the model tag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "fk/camera/fk_camera_id.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_shared.h"

namespace engine_exif_test {

// Short form for the expected rationals. They are written with the denominator the setter picks,
// so 0.5 appears as 5/10 and not as 1/2.
dng_ratio_u32 U(uint32_t n, uint32_t d) { return dng_ratio_u32(n, d); }

// Rounding comes before the choice of denominator: 35.26 becomes 353/10, while 49.96 rounds to
// 50.0 and is stored as 50/1. The upper limit is 32768 itself, since 32768.5 is refused. Refused
// values leave the field at 0/0.
TEST(EngineExif, FocalLengthRoundsToTenthsBelowFiftyAndWholeAbove) {
  struct Case {
    double mm;
    dng_ratio_u32 expected;
  } cases[] = {
      {35.26, U(353, 10)}, {50.0, U(50, 1)},     {18.0, U(18, 1)},
      {0.99, U(1, 1)},     {32768, U(32768, 1)}, {49.96, U(50, 1)},
      {0.5, U(0, 0)},      {32768.5, U(0, 0)},   {-3.0, U(0, 0)},
  };
  for (const Case& c : cases) {
    fk_exif exif;
    exif.SetFocalLength(c.mm);
    EXPECT_EQ(exif.fFocalLength, c.expected) << c.mm;
  }
}

TEST(EngineExif, BiasAndMaxApertureKeepTheirRanges) {
  fk_exif exif;
  exif.SetExposureBias(-0.33);
  EXPECT_EQ(exif.fExposureBiasValue, dng_ratio_s32(-33, 100));
  exif.SetExposureBias(0.5);
  EXPECT_EQ(exif.fExposureBiasValue, dng_ratio_s32(5, 10));
  exif.SetExposureBias(100.0);  // out of range: unchanged
  EXPECT_EQ(exif.fExposureBiasValue, dng_ratio_s32(5, 10));

  exif.SetMaxApertureValue(1.0);
  EXPECT_EQ(exif.fMaxApertureValue, U(1, 1));
  exif.SetMaxApertureValue(3.6);
  EXPECT_EQ(exif.fMaxApertureValue, U(36, 10));
  // Both of these are out of range, one on each side, so the 36/10 set before them must survive.
  exif.SetMaxApertureValue(-0.1);
  exif.SetMaxApertureValue(100.0);
  EXPECT_EQ(exif.fMaxApertureValue, U(36, 10));
}

TEST(EngineExif, FocusDistanceInMetres) {
  // Infinity is stored as the largest 32 bit numerator over 1.
  const dng_ratio_u32 kInfinity = U(4294967295u, 1);
  // The farther the distance, the coarser the fraction: 5.0 is kept in hundredths, 12.34 in tenths
  // as 123/10, and 150.4 in whole metres. 2147483647 already counts as infinity, and zero sets
  // nothing.
  struct Case {
    double meters;
    bool alsoSubject;
    dng_ratio_u32 approximate;
    dng_ratio_u32 subject;
  } cases[] = {
      {12.34, true, U(123, 10), U(123, 10)},
      {3e9, false, kInfinity, kInfinity},  // infinity sets both anyway
      {2147483647.0, false, kInfinity, kInfinity},
      {150.4, false, U(150, 1), U(0, 0)},
      {5.0, true, U(500, 100), U(500, 100)},
      {0.0, false, U(0, 0), U(0, 0)},
  };
  for (const Case& c : cases) {
    fk_exif exif;
    exif.SetFocusDistanceMeters(c.meters, c.alsoSubject);
    EXPECT_EQ(exif.fApproximateFocusDistance, c.approximate) << c.meters;
    EXPECT_EQ(exif.fSubjectDistance, c.subject) << c.meters;
  }

  fk_exif exif;
  EXPECT_FALSE(exif.HasFocusDistance());
  // With the flag false only the approximate distance is set, and that alone is enough for
  // HasFocusDistance.
  exif.SetFocusDistance(U(7, 2), false);
  EXPECT_TRUE(exif.HasFocusDistance());
  EXPECT_EQ(exif.fSubjectDistance, U(0, 0));
  // A distance that is not positive leaves the approximate one; the flag
  // still copies it to the subject distance.
  exif.SetFocusDistanceMeters(-1.0, true);
  EXPECT_EQ(exif.fSubjectDistance, U(7, 2));
  // Unlike an infinite distance given in metres, this call obeys its flag, so the subject distance
  // stays at 7/2.
  exif.SetFocusDistanceInfinity(false);
  EXPECT_EQ(exif.fApproximateFocusDistance, kInfinity);
  EXPECT_EQ(exif.fSubjectDistance, U(7, 2));
}

TEST(EngineExif, IntegerSettersIgnoreValuesOutOfRange) {
  fk_exif exif;
  exif.SetISO(70000);
  EXPECT_EQ(exif.fISOSpeedRatings[0], 0u);
  // A leftover in a later slot must be cleared by the next accepted ISO, or the record would list
  // two speeds.
  exif.fISOSpeedRatings[1] = 9;
  exif.SetISO(400);
  EXPECT_EQ(exif.fISOSpeedRatings[0], 400u);
  EXPECT_EQ(exif.fISOSpeedRatings[1], 0u);
  EXPECT_EQ(exif.fISOSpeedRatings[2], 0u);
  // Zero is ignored and does not clear the field, so 400 stays.
  exif.SetISO(0);
  EXPECT_EQ(exif.fISOSpeedRatings[0], 400u);

  // 0x10000 is the first value that does not fit 16 bits; the flash field must stay unset.
  exif.SetFlash(0x10000, 1);
  EXPECT_EQ(exif.fFlash, dng_exif::kUnset);
  exif.SetFlash(0x19, 1);
  EXPECT_EQ(exif.fFlash, 0x19u);
  EXPECT_EQ(exif.fFlashMask, 1u);

  using Setter = void (fk_exif::*)(int64_t);
  // Each row pairs a setter with the field it writes, so one loop covers all three. The unset
  // value is part of the row because the 35 mm focal length uses 0 where the other two use kUnset.
  struct Field {
    Setter set;
    uint32_t dng_exif::*field;
    uint32_t unset;
  } fields[] = {
      {&fk_exif::SetExposureProgram, &dng_exif::fExposureProgram,
       dng_exif::kUnset},
      {&fk_exif::SetMeteringMode, &dng_exif::fMeteringMode, dng_exif::kUnset},
      {&fk_exif::SetFocalLengthIn35mm, &dng_exif::fFocalLengthIn35mmFilm, 0},
  };
  for (const Field& f : fields) {
    fk_exif e;
    (e.*f.set)(0);
    (e.*f.set)(65536);
    (e.*f.set)(-2);
    // None of 0, 65536 and -2 may have been stored. The next call shows that 65535 is still inside
    // the range.
    EXPECT_EQ(e.*f.field, f.unset);
    (e.*f.set)(65535);
    EXPECT_EQ(e.*f.field, 65535u);
  }
}

TEST(EngineExif, LensInfoStoresFNumbersOnlyWhenBothArePositive) {
  fk_exif exif;
  // The zero f-number makes both f-number entries stay at 0/0, even though 5.6 is valid by itself;
  // the focal range is stored all the same.
  exif.SetLensInfo(18, 55, 0, 5.6);
  EXPECT_EQ(exif.fLensInfo[0], U(18, 1));
  EXPECT_EQ(exif.fLensInfo[1], U(55, 1));
  EXPECT_EQ(exif.fLensInfo[2], U(0, 0));
  EXPECT_EQ(exif.fLensInfo[3], U(0, 0));
  EXPECT_TRUE(exif.HasLensFocalRange());

  exif.SetLensInfo(17.5, 85, 3.5, 5.6);
  EXPECT_EQ(exif.fLensInfo[0], U(175, 10));
  EXPECT_EQ(exif.fLensInfo[2], U(35, 10));
  EXPECT_EQ(exif.fLensInfo[3], U(56, 10));

  fk_exif none;
  // A zero focal length refuses the whole call, so the valid f-numbers are not stored either.
  none.SetLensInfo(0, 55, 4, 4);
  EXPECT_FALSE(none.HasLensFocalRange());
  EXPECT_EQ(none.fLensInfo[2], U(0, 0));

  // Rationals are stored as they are given, with no rounding to tenths.
  none.SetLensInfoRationals(U(1, 2), U(3, 4), U(5, 6), U(7, 8));
  EXPECT_EQ(none.fLensInfo[3], U(7, 8));
}

TEST(EngineExif, SerialNumberAndLensIDNumber) {
  fk_exif exif;
  EXPECT_FALSE(exif.HasSerialNumber());
  // Trailing blanks go, but leading zeros are part of the serial number.
  exif.SetSerialNumber("0123  ");
  EXPECT_STREQ(exif.fCameraSerialNumber.Text(), "0123");
  EXPECT_TRUE(exif.HasSerialNumber());

  // Zero and 65535 are not accepted as lens IDs, so the field is still empty when 142 arrives.
  SetLensIDNumber(exif, 0);
  SetLensIDNumber(exif, 65535);
  EXPECT_TRUE(exif.fLensID.IsEmpty());
  SetLensIDNumber(exif, 142);
  SetLensIDNumber(exif, 7);  // an ID already there stays
  EXPECT_STREQ(exif.fLensID.Text(), "142");
}

// A stream over one tag value's bytes.
struct TagValue {
  // The text is copied with any zero bytes in it, so Count includes the terminator when the case
  // supplies one.
  explicit TagValue(const std::string& text)
      : bytes(text.begin(), text.end()),
        stream(bytes.data(), uint32_t(bytes.size())) {}
  // The stream reads from this vector's memory. It has to stay declared before the stream, because
  // members are built in declaration order, and must not be resized afterwards.
  std::vector<char> bytes;
  dng_stream stream;
  uint32_t Count() const { return uint32_t(bytes.size()); }
};

TEST(EngineExif, LensNameFromATextTag) {
  // Each value is built with an explicit length so that its terminating zero is kept. The noLens
  // text matches whatever its case, and a match counts as no name, as does a value of blanks only.
  // In the last row the result is true although the name already there is kept.
  struct Case {
    std::string value;
    uint32_t type;
    bool trim;
    const char* noLens;
    const char* lensBefore;
    bool result;
    const char* lensAfter;
  } cases[] = {
      {std::string("  EF50mm f/1.8  \0", 17), ttAscii, true, "", "", true,
       "EF50mm f/1.8"},
      {std::string("  EF50mm\0", 9), ttAscii, false, "", "", true, "  EF50mm"},
      {std::string("no-lens\0", 8), ttAscii, true, "NO-LENS", "", false, ""},
      {std::string("Lumix\0", 6), ttAscii, true, "NO-LENS", "", true, "Lumix"},
      {std::string("   \0", 4), ttAscii, true, "", "", false, ""},
      {std::string("Lumix\0", 6), ttUndefined, true, "", "", false, ""},
      {std::string("Lumix\0", 6), ttAscii, true, "", "Kept", true, "Kept"},
  };
  for (const Case& c : cases) {
    TagValue tag(c.value);
    fk_exif exif;
    exif.fLensName.AssignText(c.lensBefore);
    EXPECT_EQ(SetLensNameFromTag(tag.stream, exif, 0x30012, 81, c.type,
                                 tag.Count(), c.trim, c.noLens),
              c.result)
        << c.value;
    EXPECT_STREQ(exif.fLensName.Text(), c.lensAfter) << c.value;
  }
}

TEST(EngineExif, LensSerialFromATextTag) {
  // With rejectZeros a serial made only of zeros is refused, but 00701 passes and keeps its
  // leading zeros. An empty value and a tag that is not ASCII are refused too.
  struct Case {
    std::string value;
    uint32_t type;
    bool rejectZeros;
    bool result;
    const char* serial;
  } cases[] = {
      {std::string("0000\0", 5), ttAscii, true, false, ""},
      {std::string("\0", 1), ttAscii, true, false, ""},
      {std::string("0000\0", 5), ttAscii, false, true, "0000"},
      {std::string("00701\0", 6), ttAscii, true, true, "00701"},
      {std::string("00701\0", 6), ttByte, false, false, ""},
  };
  for (const Case& c : cases) {
    TagValue tag(c.value);
    fk_exif exif;
    EXPECT_EQ(SetLensSerialFromTag(tag.stream, exif, 0x30012, 82, c.type,
                                   tag.Count(), c.rejectZeros),
              c.result)
        << c.value;
    EXPECT_STREQ(exif.fLensSerialNumber.Text(), c.serial) << c.value;
  }

  TagValue tag(std::string("123\0", 4));
  fk_exif exif;
  // A serial already present is kept, yet the call still returns true, so the result does not tell
  // whether the field changed.
  exif.fLensSerialNumber.AssignText("999");
  EXPECT_TRUE(SetLensSerialFromTag(tag.stream, exif, 0, 82, ttAscii,
                                   tag.Count(), true));
  EXPECT_STREQ(exif.fLensSerialNumber.Text(), "999");
}

TEST(EngineExif, ExposureTextSetsWhatItReads) {
  struct Case {
    const char* text;
    // Decides how a bare shutter number is read: 250 means 1/250 when false and 250 seconds when
    // true. A fraction such as 1/125 or a trailing second mark settles it without the flag.
    bool seconds;
    // Each row tests only the field its text should affect, so the fields can have different
    // types.
    std::function<bool(const fk_exif&)> check;
  } cases[] = {
      {"Shutter: 250\n", false,
       [](const fk_exif& e) { return e.fExposureTime == U(1, 250); }},
      {"Shutter: 250\n", true,
       [](const fk_exif& e) { return e.fExposureTime == U(250, 1); }},
      {"Shutter: 2\"\n", false,
       [](const fk_exif& e) { return e.fExposureTime == U(2, 1); }},
      {"shutter: 1/125\r\n", true,
       [](const fk_exif& e) { return e.fExposureTime == U(1, 125); }},
      {"Shutter: 0\n", false,
       [](const fk_exif& e) { return e.fExposureTime.d == 0; }},
      {"ISO: 200", false,  // no line end: the line is not read
       [](const fk_exif& e) { return e.fISOSpeedRatings[0] == 0; }},
      {"ISO: 200\n", false,
       [](const fk_exif& e) { return e.fISOSpeedRatings[0] == 200; }},
      {"ISO Speed: 100\r", false,
       [](const fk_exif& e) { return e.fISOSpeedRatings[0] == 100; }},
      {"ISO: 64000\n", false,
       [](const fk_exif& e) { return e.fISOSpeedRatings[0] == 0; }},
      {"Aperture: F5.6\n", false,
       [](const fk_exif& e) { return e.fFNumber == U(56, 10); }},
      {"Aperture: 5.6\n", false,
       [](const fk_exif& e) { return e.fFNumber.d == 0; }},
      {"Focal Length (mm): 35\n", false,
       [](const fk_exif& e) { return e.fFocalLength == U(35, 1); }},
      {"Lens (mm): 105.0\n", false,
       [](const fk_exif& e) { return e.fFocalLength == U(105, 1); }},
      {"Exposure Mode: aperture\n", false,
       [](const fk_exif& e) { return e.fExposureProgram == 3; }},
      {"Exposure: Manual\n", false,
       [](const fk_exif& e) { return e.fExposureProgram == 1; }},
      {"Exposure: Bulb\n", false,
       [](const fk_exif& e) { return e.fExposureProgram == dng_exif::kUnset; }},
      {"Compensation: -0.7\n", false,
       [](const fk_exif& e) {
         // The sign goes into the numerator, which is why this ratio is a signed one.
         return e.fExposureBiasValue == dng_ratio_s32(-7, 10);
       }},
      {"Exp Comp: none\n", false,
       [](const fk_exif& e) { return e.fExposureBiasValue.d == 0; }},
      {"Flash Fired: No\n", false,
       [](const fk_exif& e) { return e.fFlash == 0 && e.fFlashMask == 1; }},
      {"Flash Fired: Yes\n", false,
       [](const fk_exif& e) { return e.fFlash == 1; }},
      {"Flash Fired:   \n", false,
       [](const fk_exif& e) { return e.fFlash == dng_exif::kUnset; }},
      {"ISO: 100\nISO: 400\n", false,  // the first value stays
       [](const fk_exif& e) { return e.fISOSpeedRatings[0] == 100; }},
  };
  for (const Case& c : cases) {
    fk_exif exif;
    exif.ParseExposureText(c.text, c.seconds);
    EXPECT_TRUE(c.check(exif)) << c.text;
  }
}

TEST(EngineExif, ExposureTextKeepsTheFirstCharactersOfLongLines) {
  // The value behind 246 blanks lies beyond what a line keeps.
  std::string text = "Shutter:" + std::string(246, ' ') + "60\n";
  // The 300 characters overflow a line as well. The rest of such a line has to be skipped up to
  // its end, or the ISO line after it would be missed.
  text += std::string(300, 'x') + "\nISO: 50\n";
  fk_exif exif;
  exif.ParseExposureText(text.c_str(), false);
  // The label and the blanks take 254 characters, so the digits start at the 255th and are cut
  // off, leaving the exposure time unset.
  EXPECT_EQ(exif.fExposureTime.d, 0u);
  EXPECT_EQ(exif.fISOSpeedRatings[0], 50u);
}

TEST(EngineExif, CloneCopiesAnEngineRecord) {
  fk_exif exif;
  exif.fModel.AssignText("E-30");
  exif.SetFocalLength(14);
  std::unique_ptr<dng_exif> copy = exif.Clone();
  // Clone returns a pointer to the base class. The cast shows that the copy is a full engine
  // record and not just its base part.
  auto* engine = dynamic_cast<fk_exif*>(copy.get());
  ASSERT_NE(engine, nullptr);
  EXPECT_STREQ(engine->fModel.Text(), "E-30");
  EXPECT_EQ(engine->fFocalLength, U(14, 1));
}

TEST(EngineExif, ModelIdentifiesTheCameraOnlyWhileItIsUnknown) {
  const char model[] = "NIKON D70s";
  // The two starting states are a camera still unknown and one already identified as index 5.
  for (uint32_t before : {kCameraNotIdentified, 5u}) {
    fk_exif exif;
    exif.fMake.AssignText("NIKON CORPORATION");
    fk_shared shared;
    shared.fCameraIndex = before;
    // The size of the array includes its terminating zero, so the tag's count does too.
    dng_stream stream(model, sizeof(model));
    ASSERT_TRUE(exif.ParseTag(stream, &shared, pcMainIFD, false, tcModel,
                              ttAscii, sizeof(model), 0));
    EXPECT_STREQ(exif.fModel.Text(), model);
    // The make and the model together give index 161, but only when no camera was set; index 5
    // must not be replaced.
    EXPECT_EQ(shared.fCameraIndex, before == 5u ? 5u : 161u);
  }
}

}  // namespace engine_exif_test
