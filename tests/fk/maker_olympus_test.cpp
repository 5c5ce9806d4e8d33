/*
 * Feeds single Olympus and Panasonic tags to the engine's parser and checks the Exif and shared
 * records they leave behind. Each tag is handed over with the code of its parent directory,
 * because the same number can mean different things: 256 is a thumbnail in the main Olympus note
 * but white balance in image processing. Records keep their state between Feed calls, and several
 * tests rely on this to build one result from separate tags. Others use fresh records to show what
 * a tag does alone. Feed can return false although the value was stored, so its result and the
 * fields are checked apart.
 */
#include <gtest/gtest.h>

#include "dng/io/dng_tag_codes.h"
#include "tests/fk/maker_test_support.h"

namespace maker_olympus_test {

using fktest::Ascii;
using fktest::Bytes;
using fktest::Longs;
using fktest::MakerRecords;
using fktest::Words;

using Neutral = std::vector<double>;

TEST(OlympusMakerNote, WhiteBalanceParts) {
  {
    MakerRecords r;
    EXPECT_FALSE(r.Feed(pcOlympusMakerNote, 4119, ttShort, 1, Words({512})));
    EXPECT_TRUE(r.Neutral().empty());  // red alone: nothing yet
    EXPECT_FALSE(r.Feed(pcOlympusMakerNote, 4120, ttShort, 1, Words({256})));
    // Levels are measured against 256, so red 512 gives 256/512 = 0.5 and blue 256 gives 1.0.
    EXPECT_EQ(r.Neutral(), (Neutral{0.5, 1.0, 1.0}));
  }
  {
    MakerRecords r;
    EXPECT_FALSE(r.Feed(pcOlympusMakerNote, 4120, ttShort, 1, Words({256})));
    EXPECT_TRUE(r.Neutral().empty());  // blue alone
  }
  {
    // Out of range values are ignored; any integer type is read.
    MakerRecords r;
    EXPECT_FALSE(r.Feed(pcOlympusMakerNote, 4119, ttLong, 1, Longs({40000})));
    EXPECT_FALSE(r.Feed(pcOlympusMakerNote, 4119, ttLong, 1, Longs({128})));
    // A rational is not an integer type, so blue is still missing and the neutral stays empty
    // until the next tag brings 128.
    EXPECT_FALSE(
        r.Feed(pcOlympusMakerNote, 4120, ttRational, 1, Longs({1, 1})));
    EXPECT_TRUE(r.Neutral().empty());
    EXPECT_FALSE(r.Feed(pcOlympusMakerNote, 4120, ttLong, 1, Longs({128})));
    EXPECT_EQ(r.Neutral(), (Neutral{2.0, 1.0, 2.0}));
  }
}

TEST(OlympusMakerNote, SerialBlackLevelAndThumbnail) {
  MakerRecords r;
  // Stands for the value's position in the file, which returns below as the preview offset.
  r.valueAt = 40;
  // An all-zero serial number is consumed but not stored.
  EXPECT_TRUE(r.Feed(pcOlympusMakerNote, 1028, ttAscii, 8, Ascii("0000000")));
  EXPECT_TRUE(r.exif.fCameraSerialNumber.IsEmpty());
  EXPECT_TRUE(r.Feed(pcOlympusMakerNote, 1028, ttAscii, 8, Ascii("B12345X")));
  EXPECT_STREQ(r.exif.fCameraSerialNumber.Text(), "B12345X");
  EXPECT_TRUE(
      r.Feed(pcOlympusMakerNote, 4114, ttShort, 4, Words({64, 65, 66, 67})));
  EXPECT_EQ(r.shared.fBlackLevel[3], 67.0);
  // Only the thumbnail's position and length are recorded, so the content of the bytes does not
  // matter.
  EXPECT_TRUE(r.Feed(pcOlympusMakerNote, 256, ttUndefined, 900, Bytes(900)));
  EXPECT_EQ(r.shared.fPreviewOffset, 40u);
  EXPECT_EQ(r.shared.fPreviewLength, 900u);
}

TEST(OlympusImageProcessing, WhiteBalanceBlackAndArea) {
  // Red and blue come first, again measured against 256: 256/500 = 0.512 and 256/400 = 0.64. Two
  // words are enough, and a zero level gives no neutral at all.
  struct Case {
    std::vector<uint32_t> words;
    Neutral expected;
  } cases[] = {
      {{500, 400, 256, 256}, {0.512, 1.0, 0.64}},
      {{512, 128}, {0.5, 1.0, 2.0}},
      {{500, 0, 256, 256}, {}},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    EXPECT_FALSE(r.Feed(pcOlympusImageProcessing, 256, ttShort,
                        uint32_t(c.words.size()), Words(c.words)));
    EXPECT_EQ(r.Neutral(), c.expected);
  }
  MakerRecords r;
  EXPECT_TRUE(r.Feed(pcOlympusRawInfo, 1536, ttShort, 4, Words({1, 2, 3, 4})));
  EXPECT_EQ(r.shared.fBlackLevel[1], 2.0);
  EXPECT_TRUE(r.Feed(pcOlympusImageProcessing, 4371, ttShort, 4,
                     Words({8, 16, 4040, 3040})));
  // The words run left, top, right, bottom, while the rectangle takes top, left, bottom, right.
  EXPECT_EQ(r.shared.fActiveArea, dng_rect_int32(16, 8, 3040, 4040));
}

TEST(OlympusEquipment, ApertureAndFocalRange) {
  MakerRecords r;
  // The aperture is a power of two in steps of 1/512: 2^(256/512) is about 1.4, stored as 14/10.
  // In the same way 512 gives 2.0 further down.
  EXPECT_TRUE(r.Feed(pcOlympusEquipment, 517, ttShort, 1, Words({256})));
  EXPECT_EQ(r.exif.fLensInfo[2], dng_ratio_u32(14, 10));
  EXPECT_FALSE(r.Feed(pcOlympusEquipment, 518, ttShort, 1, Words({0})));
  EXPECT_TRUE(r.Feed(pcOlympusEquipment, 519, ttShort, 1, Words({14})));
  // 65535 is not taken as a focal length, so both ends of the range come out as 14.
  EXPECT_TRUE(r.Feed(pcOlympusEquipment, 520, ttShort, 1, Words({65535})));
  EXPECT_EQ(r.exif.fLensInfo[0], dng_ratio_u32(14, 1));
  EXPECT_EQ(r.exif.fLensInfo[1], dng_ratio_u32(14, 1));

  // 518 alone fills entry 3 from entry 4.
  MakerRecords only;
  EXPECT_TRUE(only.Feed(pcOlympusEquipment, 518, ttShort, 1, Words({512})));
  EXPECT_EQ(only.exif.fLensInfo[3], dng_ratio_u32(20, 10));
  EXPECT_EQ(only.exif.fLensInfo[2], dng_ratio_u32(20, 10));
}

TEST(OlympusEquipment, FocalPlaneDiagonal) {
  struct Case {
    uint32_t n, d;
    uint32_t expected;
  } cases[] = {
      {216, 10, 50},  // 25 mm on a 21.6 mm diagonal: 50 mm
      {0, 1, 0},      // a zero diagonal says nothing
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    // Has to be set before the tag is fed, because the 35 mm value is worked out from it: the
    // full-frame diagonal is about 43.3 mm, and 25 * 43.3 / 21.6 rounds to 50.
    r.exif.SetFocalLength(25);
    EXPECT_TRUE(
        r.Feed(pcOlympusEquipment, 259, ttRational, 1, Longs({c.n, c.d})));
    EXPECT_EQ(r.exif.fFocalLengthIn35mmFilm, c.expected) << c.n;
  }
}

TEST(OlympusEquipment, LensTexts) {
  MakerRecords r;
  EXPECT_TRUE(r.Feed(pcOlympusEquipment, 515, ttAscii, 22,
                     Ascii("OLYMPUS M.14-42mm F3.5")));
  EXPECT_STREQ(r.exif.fLensName.Text(), "OLYMPUS M.14-42mm F3.5");
  // Unlike the body's serial number in tag 1028, an all-zero lens number is kept.
  EXPECT_TRUE(r.Feed(pcOlympusEquipment, 514, ttAscii, 8, Ascii("0000000")));
  EXPECT_STREQ(r.exif.fLensSerialNumber.Text(), "0000000");
}

TEST(OlympusFocusInfo, ReplacesAnEarlierDistanceOnListedModels) {
  MakerRecords r;
  r.exif.fModel.AssignText("E-P2");
  // An earlier distance of 3 m, which the tag has to replace in both distance fields.
  r.exif.SetFocusDistanceMeters(3.0, true);
  EXPECT_TRUE(r.Feed(pcOlympusFocusInfo, 773, ttRational, 1, Longs({150, 1})));
  // The value is divided by 100, so 150/1 becomes 1.5 m. The infinity mark 0xFFFFFFFF below is
  // passed on undivided.
  EXPECT_EQ(r.exif.fApproximateFocusDistance, dng_ratio_u32(150, 100));
  EXPECT_EQ(r.exif.fSubjectDistance, dng_ratio_u32(150, 100));
  EXPECT_TRUE(
      r.Feed(pcOlympusFocusInfo, 773, ttRational, 1, Longs({0xFFFFFFFFu, 1})));
  EXPECT_EQ(r.exif.fApproximateFocusDistance, dng_ratio_u32(0xFFFFFFFFu, 1));

  // The E-30 is not a listed model, so the same tag is refused.
  MakerRecords other;
  other.exif.fModel.AssignText("E-30");
  EXPECT_FALSE(
      other.Feed(pcOlympusFocusInfo, 773, ttRational, 1, Longs({150, 1})));
}

TEST(OlympusCameraSettings, FlashCompensation) {
  MakerRecords r;
  // A zero denominator is refused. Below, -2 travels as its unsigned bit pattern and has to come
  // back signed.
  EXPECT_FALSE(
      r.Feed(pcOlympusCameraSettings, 1025, ttSRational, 1, Longs({1, 0})));
  EXPECT_TRUE(r.Feed(pcOlympusCameraSettings, 1025, ttSRational, 1,
                     Longs({uint32_t(-2), 3})));
  EXPECT_EQ(r.exif.fFlashCompensation, dng_ratio_s32(-2, 3));
}

TEST(PanasonicRaw, WhiteBalanceLevelsAndOtherTags) {
  MakerRecords r;
  r.valueAt = 12;
  // Red, green and blue arrive as three tags, and the neutral appears only with the last: 256/512
  // = 0.5 and 256/400 = 0.64.
  EXPECT_TRUE(r.Feed(pcPanasonicRawRecord, 36, ttShort, 1, Words({512})));
  EXPECT_TRUE(r.Feed(pcPanasonicRawRecord, 37, ttShort, 1, Words({256})));
  EXPECT_TRUE(r.Neutral().empty());
  EXPECT_TRUE(r.Feed(pcPanasonicRawRecord, 38, ttShort, 1, Words({400})));
  EXPECT_EQ(r.Neutral(), (Neutral{0.5, 1.0, 0.64}));

  // Each tag sets a single edge of the active area, here the top and the right.
  EXPECT_TRUE(r.Feed(pcPanasonicRawRecord, 4, ttShort, 1, Words({8})));
  EXPECT_TRUE(r.Feed(pcPanasonicRawRecord, 7, ttShort, 1, Words({4000})));
  EXPECT_EQ(r.shared.fActiveArea.t, 8);
  EXPECT_EQ(r.shared.fActiveArea.r, 4000);
  // A speed of 10 is consumed but not stored, while 400 is.
  EXPECT_TRUE(r.Feed(pcPanasonicRawRecord, 23, ttShort, 1, Words({10})));
  EXPECT_EQ(r.exif.fISOSpeedRatings[0], 0u);
  EXPECT_TRUE(r.Feed(pcPanasonicRawRecord, 23, ttShort, 1, Words({400})));
  EXPECT_EQ(r.exif.fISOSpeedRatings[0], 400u);
  EXPECT_TRUE(r.Feed(pcPanasonicRawRecord, 30, ttShort, 1, Words({15})));
  EXPECT_EQ(r.shared.fBlackLevel[2], 15.0);
  // Tag 30 sets one black level only, so its neighbour keeps 0.
  EXPECT_EQ(r.shared.fBlackLevel[3], 0.0);
  EXPECT_TRUE(r.Feed(pcPanasonicRawRecord, 46, ttUndefined, 64, Bytes(64)));
  EXPECT_EQ(r.shared.fPreviewOffset, 12u);
  EXPECT_EQ(r.shared.fPreviewLength, 64u);
  EXPECT_FALSE(r.Feed(pcPanasonicRawRecord, 47, ttShort, 1, Words({1})));
}

TEST(PanasonicMakerNote, LensNameAndSerial) {
  MakerRecords r;
  // The spaces around the text are dropped, and a lens name of "NO-LENS" counts as none.
  EXPECT_FALSE(
      r.Feed(pcPanasonicMakerNote, 81, ttAscii, 10, Ascii(" NO-LENS ")));
  EXPECT_TRUE(r.exif.fLensName.IsEmpty());
  EXPECT_TRUE(r.Feed(pcPanasonicMakerNote, 81, ttAscii, 18,
                     Ascii(" LUMIX G 20/F1.7 ")));
  EXPECT_STREQ(r.exif.fLensName.Text(), "LUMIX G 20/F1.7");
  // A lens number of zeros is refused here and leaves the field empty.
  EXPECT_FALSE(r.Feed(pcPanasonicMakerNote, 82, ttAscii, 5, Ascii("0000")));
  EXPECT_TRUE(r.exif.fLensSerialNumber.IsEmpty());
}

}  // namespace maker_olympus_test
