/*
 * Checks how Canon maker note tags and CRW records fill the Exif and shared camera state. The
 * tests build a value in a byte buffer, set the camera model, camera index or white balance index
 * the parser depends on, and pass the bytes to `MakerRecords::Feed` with a group, tag, type and
 * count; that state has to be in place before the call. Feed's result says whether the tag was
 * consumed, which is separate from whether it stored anything: some tags set fields and still
 * return false, others return true and set nothing. Counts are in units of the type, so 16-bit
 * words for `ttShort` but bytes for the `ttUndefined` CRW records. Many cases repeat a value one
 * unit short to pin the exact length a field needs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dng/io/dng_tag_codes.h"
#include "fk/camera/fk_camera_id.h"
#include "fk/read/fk_maker_notes.h"
#include "tests/fk/maker_test_support.h"

namespace maker_canon_test {

using fktest::Ascii;
using fktest::Bytes;
using fktest::Floats;
using fktest::Longs;
using fktest::MakerRecords;
using fktest::PutLong;
using fktest::PutWord;
using fktest::Words;

// These indices are compared with the parser's own camera numbering through `fCameraIndex`. They
// are plain numbers here, so if that numbering changes they must change with it, or a test would
// exercise another body's layout.
constexpr uint32_t kEOS1Ds = 5;
constexpr uint32_t kEOS5DMarkII = 9;
constexpr uint32_t kEOS10D = 11;
constexpr uint32_t kEOS20D = 12;
constexpr uint32_t kEOSD30 = 25;
constexpr uint32_t kG1 = 30;
constexpr uint32_t kG2 = 31;
constexpr uint32_t kG9 = 35;
constexpr uint32_t kG10 = 36;

// The 1D form prints the upper 16 bits in hex and the lower 16 as five decimal digits: 18 is 0x12,
// so 18 and 345 give "12" + "00345". The 5D row feeds the same long but expects it as one decimal
// number, 18 * 65536 + 345 = 1179993. The lower-case model name shows that the match ignores case,
// and a zero value is neither stored nor consumed.
TEST(CanonMakerNote, SerialNumberByModel) {
  struct Case {
    const char* model;
    uint32_t value;
    const char* expected;
  } cases[] = {
      {"Canon EOS-1D", (18u << 16) | 345, "1200345"},
      {"canon eos-1d", (0xABu << 16) | 7, "AB00007"},
      {"Canon EOS 5D", (18u << 16) | 345, "1179993"},
      {"Canon EOS-1D", 0, ""},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    r.exif.fModel.AssignText(c.model);
    const bool consumed =
        r.Feed(pcCanonMakerNote, 12, ttLong, 1, Longs({c.value}));
    EXPECT_EQ(consumed, c.value != 0) << c.model;
    EXPECT_STREQ(r.exif.fCameraSerialNumber.Text(), c.expected) << c.model;
  }
  // A serial already known stays.
  MakerRecords r;
  r.exif.fCameraSerialNumber.AssignText("X1");
  // The tag still counts as consumed although its value 42 is dropped in favour of the serial
  // already present.
  EXPECT_TRUE(r.Feed(pcCanonMakerNote, 12, ttLong, 1, Longs({42})));
  EXPECT_STREQ(r.exif.fCameraSerialNumber.Text(), "X1");
}

TEST(CanonMakerNote, WhiteBalanceTableOfTheFirstBodies) {
  // Entry e sits at word 24e.
  auto table = [](uint32_t e, uint32_t p, uint32_t q, uint32_t r) {
    Bytes b;
    PutWord(b, 24 * e, p);
    PutWord(b, 24 * e + 1, q);
    PutWord(b, 24 * e + 2, r);
    PutWord(b, 24 * 9 + 2, 0);  // room for every entry
    return b;
  };
  // The 1Ds rows expect the middle word divided by each of the three: 256, 512, 1024 gives 512/256
  // = 2.0, 512/512 = 1.0 and 512/1024 = 0.5. An empty `expected` means that no neutral may be set.
  struct Case {
    uint32_t camera, wb, p, q, r;
    std::vector<double> expected;
  } cases[] = {
      {kCameraCanonEOS1D, 6, 1500, 512, 2048, {1.5, 1.0, 2.0}},
      {kCameraCanonEOS1D, 6, 1500, 500, 2048, {}},  // entry 6, Q != 512
      {kEOS1Ds, 2, 256, 512, 1024, {2.0, 1.0, 0.5}},
      {kEOS1Ds, 7, 256, 512, 1024, {2.0, 1.0, 0.5}},  // 7 reads entry 0
      {kEOS1Ds, 9, 256, 512, 1024, {}},               // 9: nothing
      {kEOS1Ds, 3, 0, 512, 1024, {}},                 // a zero
      {kG10, 0, 256, 512, 1024, {}},                  // other bodies
  };
  for (const Case& c : cases) {
    MakerRecords r;
    r.shared.fCameraIndex = c.camera;
    r.shared.fWhiteBalanceIndex = c.wb;
    const uint32_t e = c.wb == 7 ? 0 : c.wb;
    const Bytes value = table(e, c.p, c.q, c.r);
    // The result is false for every row, including those that set a neutral: this tag is read
    // without being reported as consumed.
    EXPECT_FALSE(r.Feed(pcCanonMakerNote, 164, ttShort,
                        uint32_t(value.size() / 2), value));
    EXPECT_EQ(r.Neutral(), c.expected) << c.camera << " " << c.wb;
  }
}

// All three cameras consume the tag at its full size, but the neutral is set for the G9 alone, so
// the return value says nothing about whether the data was used.
TEST(CanonMakerNote, ColourBalanceTagActsOnlyOnTheG9) {
  Bytes value(2048, 0);
  // White balance 5 reads entry 7 at byte 8 + 32 * 7.
  const size_t at = 8 + 32 * 7;
  // The outer two longs are the greens, 400 + 624 = 1024 with a mean of 512. The expected neutral
  // is then 1024/512 = 2.0 for red, 1024/512 = 2.0 for green and 1024/256 = 4.0 for blue. Unequal
  // greens make sure that both of them are read.
  PutLong(value, at, 400);
  PutLong(value, at + 4, 512);
  PutLong(value, at + 8, 256);
  PutLong(value, at + 12, 624);
  for (uint32_t camera : {kG9, kG10, kCameraNotIdentified}) {
    MakerRecords r;
    r.shared.fCameraIndex = camera;
    r.shared.fWhiteBalanceIndex = 5;
    EXPECT_TRUE(r.Feed(pcCanonMakerNote, 41, ttByte, 2048, value));
    if (camera == kG9) {
      EXPECT_EQ(r.Neutral(), (std::vector<double>{2.0, 2.0, 4.0}));
    } else {
      EXPECT_TRUE(r.Neutral().empty()) << camera;
    }
  }
  // Short of 2048 bytes it is not this tag.
  MakerRecords r;
  r.shared.fCameraIndex = kG9;
  EXPECT_FALSE(r.Feed(pcCanonMakerNote, 41, ttByte, 2047,
                      Bytes(value.begin(), value.end() - 1)));
}

// The AF information of tag 38: V points on a W x H image.
Bytes AFInfo(uint32_t n, uint32_t v, uint32_t w, uint32_t h,
             uint32_t words = 0) {
  // The in-focus and selected flags hold one bit per point, packed in 16-bit words and rounded up:
  // 9 points need (9 + 15) / 16 = 1 word for each mask.
  const uint32_t m = (v + 15) / 16;
  Bytes b;
  PutWord(b, 2, n);
  PutWord(b, 3, v);
  PutWord(b, 6, w);
  PutWord(b, 7, h);
  // Eight header words, four arrays of v words (width, height, x, y) and two masks: for v = 9 that
  // is 8 + 36 + 2 = 46 words. A nonzero `words` overrides the length to build a block too short
  // for its own point count.
  const uint32_t total = words ? words : 8 + 4 * v + 2 * m;
  // Writing the last word stretches the buffer to its full length, with the arrays and masks left
  // for the test to fill in.
  PutWord(b, total - 1, 0);
  return b;
}

// Offsets are measured from the image centre, with y pointing up. On the 100 x 100 image, x = 10
// gives (50 + 10) / 100 = 0.6 across, and y = -20 gives (50 + 20) / 100 = 0.7 down. Sizes are
// plain fractions: 6 / 100 high and 8 / 100 wide.
TEST(CanonMakerNote, AFPointsAsFractionsOfTheAFImage) {
  Bytes b = AFInfo(9, 9, 100, 100);
  const uint32_t v = 9;
  // Point 4: width 8, height 6, at (10, -20); in focus and selected.
  PutWord(b, 8 + 4, 8);
  PutWord(b, 8 + v + 4, 6);
  PutWord(b, 8 + 2 * v + 4, 10);
  PutWord(b, 8 + 3 * v + 4, uint16_t(-20));
  PutWord(b, 8 + 4 * v, 1u << 4);     // in focus
  PutWord(b, 8 + 4 * v + 1, 0x0011);  // selected: points 0 and 4
  MakerRecords r;
  r.shared.fCameraIndex = kEOS5DMarkII;
  EXPECT_FALSE(
      r.Feed(pcCanonMakerNote, 38, ttShort, uint32_t(b.size() / 2), b));
  ASSERT_EQ(r.shared.fAFPoints.size(), 9u);
  const fk_af_point& p = r.shared.fAFPoints[4];
  EXPECT_DOUBLE_EQ(p.fCenterV, 0.7);
  EXPECT_DOUBLE_EQ(p.fCenterH, 0.6);
  EXPECT_DOUBLE_EQ(p.fHeight, 0.06);
  EXPECT_DOUBLE_EQ(p.fWidth, 0.08);
  EXPECT_TRUE(p.fInFocus);
  EXPECT_TRUE(p.fSelected);
  EXPECT_TRUE(r.shared.fAFPoints[0].fSelected);
  EXPECT_FALSE(r.shared.fAFPoints[0].fInFocus);
  EXPECT_FALSE(r.shared.fAFPoints[1].fSelected);
}

TEST(CanonMakerNote, BadAFInformationClearsThePoints) {
  // Each row breaks one condition: word 2 below word 3 (4 against 9), no points at all, an image
  // side of zero that the fractions would divide by, or 40 words where 9 points need 46.
  struct Case {
    const char* what;
    Bytes value;
    uint32_t camera;
  } cases[] = {
      {"more described than present", AFInfo(4, 9, 100, 100), kEOS5DMarkII},
      {"no points", AFInfo(0, 0, 100, 100, 8), kEOS5DMarkII},
      {"zero width", AFInfo(9, 9, 0, 100), kEOS5DMarkII},
      {"zero height", AFInfo(9, 9, 100, 0), kEOS5DMarkII},
      {"arrays cut short", AFInfo(9, 9, 100, 100, 40), kEOS5DMarkII},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    r.shared.fCameraIndex = c.camera;
    // The list starts with three points, so finding it empty afterwards proves that it was cleared
    // and not merely left unfilled.
    r.shared.fAFPoints.resize(3);
    EXPECT_FALSE(r.Feed(pcCanonMakerNote, 38, ttShort,
                        uint32_t(c.value.size() / 2), c.value))
        << c.what;
    EXPECT_TRUE(r.shared.fAFPoints.empty()) << c.what;
  }
  // A value cut off by the end of the data: the read fails, the list is
  // cleared and nothing leaves the parser.
  MakerRecords r;
  r.shared.fCameraIndex = kEOS5DMarkII;
  r.shared.fAFPoints.resize(2);
  const Bytes b = AFInfo(9, 9, 100, 100);
  // The count of 46 words asks for 92 bytes, but the stream ends after 80.
  EXPECT_FALSE(r.Feed(pcCanonMakerNote, 38, ttShort, 46,
                      Bytes(b.begin(), b.begin() + 80)));
  EXPECT_TRUE(r.shared.fAFPoints.empty());
  // Other bodies leave the list alone.
  MakerRecords other;
  other.shared.fCameraIndex = kG10;
  other.shared.fAFPoints.resize(2);
  // The count of 4000 words is far beyond the 92 bytes in `b`, yet for this body the existing two
  // points must survive.
  EXPECT_FALSE(other.Feed(pcCanonMakerNote, 38, ttShort, 4000, b));
  EXPECT_EQ(other.shared.fAFPoints.size(), 2u);
}

// 0xFFFF in either word means infinity, written as 0xFFFFFFFF/1; other results are metres over
// 100. A lower word of 0 is left out of the mean: 1000 and 0 give 9.83 m, not half of it, while
// 200 and 100 are averaged to about 1.47 m. An upper word below the lower one gives no distance.
TEST(CanonMakerNote, FocusDistanceFromTwoWords) {
  struct Case {
    uint32_t upper, lower;
    dng_ratio_u32 expected;
  } cases[] = {
      {0xFFFF, 10, {0xFFFFFFFFu, 1}},
      {10, 0xFFFF, {0xFFFFFFFFu, 1}},
      {1000, 0, {983, 100}},   // 9.83 m
      {200, 100, {147, 100}},  // (1.967 + 0.983) / 2
      {100, 200, {0, 0}},      // upper below lower
      {0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    fk_exif exif;
    ParseCanonFocusDistance(exif, c.upper, c.lower);
    EXPECT_EQ(exif.fApproximateFocusDistance, c.expected) << c.upper;
    EXPECT_EQ(exif.fSubjectDistance, c.expected) << c.upper;
  }
  fk_exif exif;
  // A subject distance that is already known blocks the whole update: even the infinity word
  // leaves the approximate distance at 0/0.
  exif.fSubjectDistance = dng_ratio_u32(3, 1);
  ParseCanonFocusDistance(exif, 0xFFFF, 0);
  EXPECT_EQ(exif.fApproximateFocusDistance, dng_ratio_u32(0, 0));
}

// Word 7 is the white balance index and word 15 the flash compensation in 1/32 EV, so -16 becomes
// -1/2. Both are stored even when the record ends before the second focus word, so a short record
// loses only the fields it cannot hold.
TEST(CanonMakerNote, ShotInformationNeedsBothFocusWords) {
  Bytes b;
  PutWord(b, 7, 3);
  PutWord(b, 15, uint16_t(-16));  // -0.5 EV
  PutWord(b, 19, 0xFFFF);
  // Count 20 holds word 19 but not word 20: no focus distance.
  MakerRecords shortRecord;
  EXPECT_FALSE(shortRecord.Feed(pcCanonMakerNote, 4, ttShort, 20, b));
  EXPECT_EQ(shortRecord.shared.fWhiteBalanceIndex, 3u);
  EXPECT_EQ(shortRecord.exif.fFlashCompensation, dng_ratio_s32(-1, 2));
  EXPECT_FALSE(shortRecord.exif.HasFocusDistance());

  PutWord(b, 20, 0);
  MakerRecords full;
  EXPECT_FALSE(full.Feed(pcCanonMakerNote, 4, ttShort, 21, b));
  EXPECT_EQ(full.exif.fApproximateFocusDistance, dng_ratio_u32(0xFFFFFFFFu, 1));
}

// The tag gives the longest focal length first, while `fLensInfo` wants the shortest first, so the
// two words swap places. Each keeps the units word as its denominator: 544/32 is 17 mm and 1760/32
// is 55 mm. The aperture is in 1/32 APEX steps, 128 / 32 = 4. Count 27 is the smallest that
// includes word 26.
TEST(CanonMakerNote, CameraSettingsLensAndAperture) {
  Bytes b;
  PutWord(b, 22, 137);   // lens type
  PutWord(b, 23, 1760);  // longest
  PutWord(b, 24, 544);   // shortest
  PutWord(b, 25, 32);    // units
  PutWord(b, 26, 128);   // APEX 4
  MakerRecords r;
  EXPECT_FALSE(r.Feed(pcCanonMakerNote, 1, ttShort, 27, b));
  EXPECT_STREQ(r.exif.fLensID.Text(), "137");
  EXPECT_EQ(r.exif.fLensInfo[0], dng_ratio_u32(544, 32));
  EXPECT_EQ(r.exif.fLensInfo[1], dng_ratio_u32(1760, 32));
  EXPECT_EQ(r.exif.fMaxApertureValue, dng_ratio_u32(4, 1));
}

// The text "Firmware Version " is stripped and only the number is kept. The counts include the
// terminating zero: 22 characters + 1 and 4 + 1. The model ID also selects the camera index, and
// is refused when its type is short instead of long.
TEST(CanonMakerNote, FirmwareOwnerAndModelID) {
  MakerRecords r;
  EXPECT_TRUE(r.Feed(pcCanonMakerNote, 7, ttAscii, 23,
                     Ascii("Firmware Version 1.0.7")));
  EXPECT_STREQ(r.exif.fFirmware.Text(), "1.0.7");
  EXPECT_TRUE(r.Feed(pcCanonMakerNote, 9, ttAscii, 5, Ascii("Anna")));
  EXPECT_STREQ(r.exif.fOwnerName.Text(), "Anna");
  EXPECT_TRUE(r.Feed(pcCanonMakerNote, 16, ttLong, 1, Longs({0x80000270})));
  EXPECT_EQ(r.shared.fCanonModelID, 0x80000270u);
  EXPECT_EQ(r.shared.fCameraIndex, 23u);  // EOS 550D
  EXPECT_FALSE(r.Feed(pcCanonMakerNote, 16, ttShort, 1, Words({1})));
}

// The position of the white balance and black words depends on the body. For the 5D Mark II the
// neutral is green over each channel: 1024/512 = 2.0, 1.0 and 1024/256 = 4.0. The four black
// levels are taken together or not at all, and losing them neither undoes the neutral nor stops
// the tag from being consumed.
TEST(CanonMakerNote, ColourDataNeutralAndBlackLevels) {
  Bytes b;
  PutWord(b, 63, 512);   // R
  PutWord(b, 64, 1024);  // G1
  PutWord(b, 65, 1024);  // G2
  PutWord(b, 66, 256);   // B
  for (uint32_t i = 0; i < 4; ++i) PutWord(b, 231 + i, 2040 + i);
  MakerRecords r;
  r.shared.fCameraIndex = kEOS5DMarkII;
  EXPECT_TRUE(r.Feed(pcCanonMakerNote, 16385, ttShort, 235, b));
  EXPECT_EQ(r.Neutral(), (std::vector<double>{2.0, 1.0, 4.0}));
  EXPECT_EQ(r.shared.fBlackLevel[3], 2043.0);

  // 234 words do not hold word 234: the neutral only.
  MakerRecords cut;
  cut.shared.fCameraIndex = kEOS5DMarkII;
  EXPECT_TRUE(cut.Feed(pcCanonMakerNote, 16385, ttShort, 234, b));
  EXPECT_EQ(cut.Neutral(), (std::vector<double>{2.0, 1.0, 4.0}));
  // Word 231 is present and holds 2040, yet level 0 stays 0 because the last of the four words is
  // missing.
  EXPECT_EQ(cut.shared.fBlackLevel[0], 0.0);

  // The compacts' black levels start at word 264.
  Bytes g;
  PutWord(g, 71, 1024);
  PutWord(g, 72, 2048);
  PutWord(g, 73, 2048);
  PutWord(g, 74, 1024);
  PutWord(g, 264, 128);
  PutWord(g, 267, 131);
  MakerRecords compact;
  compact.shared.fCameraIndex = kG10;
  EXPECT_TRUE(compact.Feed(pcCanonMakerNote, 16385, ttShort, 268, g));
  EXPECT_EQ(compact.shared.fBlackLevel[3], 131.0);
  MakerRecords compactCut;
  compactCut.shared.fCameraIndex = kG10;
  // Count 267 ends at word 266, so the level at word 267 is missing and the 128 at word 264 is not
  // stored either.
  EXPECT_TRUE(compactCut.Feed(pcCanonMakerNote, 16385, ttShort, 267, g));
  EXPECT_EQ(compactCut.shared.fBlackLevel[0], 0.0);

  // A zero in the white balance leaves the tag unconsumed.
  Bytes z;
  PutWord(z, 25, 512);
  PutWord(z, 140, 0);
  MakerRecords zero;
  zero.shared.fCameraIndex = kEOS20D;
  EXPECT_FALSE(zero.Feed(pcCanonMakerNote, 16385, ttShort, 141, z));
  EXPECT_TRUE(zero.Neutral().empty());
}

// The custom functions block: size, then groups of functions.
// `claimed` functions are announced (0: as many as given).
Bytes CustomFunctions(std::vector<std::vector<uint32_t>> functions,
                      uint32_t claimed = 0) {
  // Five longs come before the functions: the block size in bytes, three longs, and the number of
  // functions. The size is filled in last, once the total is known: one function of three longs
  // gives 8 longs, or 32 bytes.
  std::vector<uint32_t> longs = {
      0, 1, 1, 0, claimed ? claimed : uint32_t(functions.size())};
  for (const auto& f : functions) longs.insert(longs.end(), f.begin(), f.end());
  longs[0] = uint32_t(longs.size() * 4);
  return Longs(longs);
}

// A function is an id, a count of values and the values themselves; id 515 with value 1 turns the
// priority on. To find it the walk must step over other functions by their value count, so a count
// such as 500 must not carry it past the block.
TEST(CanonMakerNote, CustomFunctionsHighlightTonePriority) {
  struct Case {
    const char* what;
    Bytes block;
    uint32_t camera;
    bool expected;
  } cases[] = {
      {"on", CustomFunctions({{0x101, 1, 0}, {515, 1, 1}}), kEOS5DMarkII, true},
      {"off", CustomFunctions({{515, 1, 0}}), kEOS5DMarkII, false},
      {"other body", CustomFunctions({{515, 1, 1}}), kG10, false},
      // The block announces a second function it does not hold: the walk
      // ends at the block's end instead of reading what lies behind it.
      {"past the end", CustomFunctions({{0x101, 1, 0}}, 2), kEOS5DMarkII,
       false},
      {"value count past the end", CustomFunctions({{0x101, 500, 0}}, 2),
       kEOS5DMarkII, false},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    r.shared.fCameraIndex = c.camera;
    // What lies after the block: a function 515 with value 1.
    Bytes stream = c.block;
    const Bytes after = Longs({515, 1, 1, 515, 1, 1});
    stream.insert(stream.end(), after.begin(), after.end());
    // The count covers the block alone, so the 24 bytes appended after it are readable in the
    // stream but do not belong to the tag. A walk that overran the block would meet the 515 there
    // and set the flag.
    EXPECT_FALSE(r.Feed(pcCanonMakerNote, 153, ttLong,
                        uint32_t(c.block.size() / 4), stream))
        << c.what;
    EXPECT_EQ(r.shared.fHighlightTonePriority, c.expected) << c.what;
  }
  // The block size must match the count.
  MakerRecords r;
  r.shared.fCameraIndex = kEOS5DMarkII;
  Bytes block = CustomFunctions({{515, 1, 1}});
  // The block is really 32 bytes and the count says so too; a stated size of 8 contradicts it, so
  // even a valid function 515 is ignored.
  PutLong(block, 0, 8);
  EXPECT_FALSE(
      r.Feed(pcCanonMakerNote, 153, ttLong, uint32_t(block.size() / 4), block));
  EXPECT_FALSE(r.shared.fHighlightTonePriority);
}

// Words 20 and 21 are the upper and lower focus words, so 1000 and 0 give the same 9.83 m as in
// the direct focus distance test.
TEST(CanonMakerNote, FileInformationImageNumberAndFocus) {
  Bytes b;
  PutWord(b, 2, 4711);
  PutWord(b, 20, 1000);
  PutWord(b, 21, 0);
  MakerRecords r;
  EXPECT_FALSE(r.Feed(pcCanonMakerNote, 147, ttShort, 22, b));
  EXPECT_EQ(r.exif.fImageNumber, 4711u);
  EXPECT_EQ(r.exif.fApproximateFocusDistance, dng_ratio_u32(983, 100));
}

// ------------------------------------------------------------------- CRW

TEST(CanonCRW, ShotInformationIsoOverwrites) {
  struct Case {
    int16_t v;
    uint32_t expected;
  } cases[] = {{64, 13}, {256, 800}, {160, 100}, {224, 400}, {-400, 0}};
  for (const Case& c : cases) {
    MakerRecords r;
    r.exif.SetISO(50);
    Bytes b;
    PutWord(b, 2, uint16_t(c.v));
    EXPECT_TRUE(r.Feed(pcCRWRecord, 4138, ttUndefined, 6, b));
    EXPECT_EQ(r.exif.fISOSpeedRatings[0], c.expected ? c.expected : 50u) << c.v;
  }
}

// Values are in 1/32 steps. Aperture 128 is APEX 4, and 2^(4/2) gives f/4; bias -48 is -1.5 EV,
// stored as -3/2. With the shutter word at -32768, the exposure time comes from word 24 in tenths
// of a second, 25/10. That is the last word of the 50-byte record.
TEST(CanonCRW, ShotInformationExposureValues) {
  Bytes b;
  PutWord(b, 2, 160);
  PutWord(b, 4, 128);               // aperture APEX 4: f/4
  PutWord(b, 5, uint16_t(-32768));  // no shutter value...
  PutWord(b, 24, 25);               // ...but 2.5 s
  PutWord(b, 6, uint16_t(-48));     // -1.5 EV
  PutWord(b, 7, 4);
  MakerRecords r;
  EXPECT_TRUE(r.Feed(pcCRWRecord, 4138, ttUndefined, 50, b));
  EXPECT_EQ(r.exif.fFNumber, dng_ratio_u32(4, 1));
  EXPECT_EQ(r.exif.fExposureTime, dng_ratio_u32(25, 10));
  EXPECT_EQ(r.exif.fExposureBiasValue, dng_ratio_s32(-3, 2));
  EXPECT_EQ(r.shared.fWhiteBalanceIndex, 4u);
}

// The record is a float in millimetres, stored as metres over 100: 1500 mm becomes 150/100. Very
// large values become infinity, and 0 leaves both distances at 0/0 while the record is still
// consumed.
TEST(CanonCRW, FocusDistanceRecord) {
  struct Case {
    float mm;
    dng_ratio_u32 expected;
  } cases[] = {
      {2000000.0f, {0xFFFFFFFFu, 1}}, {1500.0f, {150, 100}}, {0.0f, {0, 0}}};
  for (const Case& c : cases) {
    MakerRecords r;
    EXPECT_TRUE(r.Feed(pcCRWRecord, 22535, ttUndefined, 4, Floats({c.mm})));
    EXPECT_EQ(r.exif.fApproximateFocusDistance, c.expected) << c.mm;
    EXPECT_EQ(r.exif.fSubjectDistance, c.expected) << c.mm;
  }
}

TEST(CanonCRW, ColourRecordsNeedTheirWordsInsideTheRecord) {
  // G2 reads four words at byte 100: the record must hold 108 bytes.
  Bytes b(108, 0);
  // The outer words are the greens, 512 + 512 = 1024, giving 1024/256 = 4.0, 1024/512 = 2.0 and
  // 1024/1024 = 1.0. A record that is too short is still consumed, but sets no neutral.
  PutWord(b, 50, 512);
  PutWord(b, 51, 256);
  PutWord(b, 52, 1024);
  PutWord(b, 53, 512);
  for (uint32_t length : {108u, 107u, 4u}) {
    MakerRecords r;
    r.shared.fCameraIndex = kG2;
    EXPECT_TRUE(r.Feed(pcCRWRecord, 4140, ttUndefined, length,
                       Bytes(b.begin(), b.begin() + length)));
    if (length == 108) {
      EXPECT_EQ(r.Neutral(), (std::vector<double>{4.0, 2.0, 1.0}));
    } else {
      EXPECT_TRUE(r.Neutral().empty()) << length;
    }
  }
  // The G1 gives four entries.
  Bytes g(128, 0);
  // Each entry is 1024 over its word, with the two pairs swapped: words 62 and 63 give 1.0 and
  // 0.5, then words 60 and 61 give 4.0 and 2.0.
  PutWord(g, 60, 256);
  PutWord(g, 61, 512);
  PutWord(g, 62, 1024);
  PutWord(g, 63, 2048);
  MakerRecords g1;
  g1.shared.fCameraIndex = kG1;
  EXPECT_TRUE(g1.Feed(pcCRWRecord, 4140, ttUndefined, 128, g));
  EXPECT_EQ(g1.Neutral(), (std::vector<double>{1.0, 0.5, 4.0, 2.0}));

  // 10D colour balance, white balance 8 at byte 18.
  Bytes c(26, 0);
  // Here the greens are the middle two words, both 256, so the neutral is 256/128 = 2.0, 1.0 and
  // 256/512 = 0.5. Word 12 ends at byte 26, which makes 25 bytes one too few.
  PutWord(c, 9, 128);
  PutWord(c, 10, 256);
  PutWord(c, 11, 256);
  PutWord(c, 12, 512);
  for (uint32_t length : {26u, 25u, 6u}) {
    MakerRecords r;
    r.shared.fCameraIndex = kEOS10D;
    r.shared.fWhiteBalanceIndex = 8;
    EXPECT_TRUE(r.Feed(pcCRWRecord, 4265, ttUndefined, length,
                       Bytes(c.begin(), c.begin() + length)));
    if (length == 26) {
      EXPECT_EQ(r.Neutral(), (std::vector<double>{2.0, 1.0, 0.5}));
    } else {
      EXPECT_TRUE(r.Neutral().empty()) << length;
    }
  }
}

// Some words only redirect: flash word 4 = 5 sends the reader to words 28 and 29, and program word
// 11 = 1 sends it to word 20. Metering 5 is translated to Exif's 2, centre-weighted. The focal
// words are kept as raw units in the shared state instead of being turned into lens info here.
TEST(CanonCRW, CameraSettings) {
  Bytes b(60, 0);
  PutWord(b, 4, 5);    // flash: look at words 28 and 29
  PutWord(b, 29, 8);   // fired
  PutWord(b, 11, 1);   // program from word 20
  PutWord(b, 20, 3);   // aperture priority
  PutWord(b, 17, 5);   // centre-weighted
  PutWord(b, 22, 41);  // lens (D30 only)
  PutWord(b, 23, 1760);
  PutWord(b, 24, 544);
  PutWord(b, 25, 32);
  PutWord(b, 26, 96);  // APEX 3
  MakerRecords r;
  r.shared.fCameraIndex = kEOSD30;
  EXPECT_TRUE(r.Feed(pcCRWRecord, 4141, ttUndefined, 60, b));
  EXPECT_EQ(r.exif.fFlash, 1u);
  EXPECT_EQ(r.exif.fExposureProgram, 3u);
  EXPECT_EQ(r.exif.fMeteringMode, 2u);
  EXPECT_STREQ(r.exif.fLensID.Text(), "41");
  EXPECT_EQ(r.shared.fMaxFocalUnits, 1760u);
  EXPECT_EQ(r.shared.fMinFocalUnits, 544u);
  EXPECT_EQ(r.shared.fFocalUnits, 32u);
  EXPECT_EQ(r.exif.fMaxApertureValue, dng_ratio_u32(3, 1));

  // A short record with an unusual flash word sets no flash.
  MakerRecords shortRecord;
  // Ten bytes hold words 0 to 4, so the flash word 5 is seen but the words it points to are not
  // there.
  EXPECT_TRUE(shortRecord.Feed(pcCRWRecord, 4141, ttUndefined, 10,
                               Bytes(b.begin(), b.begin() + 10)));
  EXPECT_EQ(shortRecord.exif.fFlash, dng_exif::kUnset);
}

// The serial format depends on the body: the 10D prints ten decimal digits, the D30 four hex
// digits and then five decimal ones, so 0x1A and 5 give "001A" + "00005". `r` is reused for
// several records, which works because each one fills a different field.
TEST(CanonCRW, SmallRecords) {
  MakerRecords r;
  r.shared.fCameraIndex = kEOS10D;
  EXPECT_TRUE(r.Feed(pcCRWRecord, 22539, ttUndefined, 4, Longs({12345})));
  EXPECT_STREQ(r.exif.fCameraSerialNumber.Text(), "0000012345");

  MakerRecords d30;
  d30.shared.fCameraIndex = kEOSD30;
  EXPECT_TRUE(
      d30.Feed(pcCRWRecord, 22539, ttUndefined, 4, Longs({(0x1Au << 16) | 5})));
  EXPECT_STREQ(d30.exif.fCameraSerialNumber.Text(), "001A00005");

  EXPECT_TRUE(r.Feed(pcCRWRecord, 20508, ttUndefined, 2, Words({200})));
  EXPECT_EQ(r.exif.fISOSpeedRatings[0], 200u);
  // The focal length is the second word; the first is 0 here, so reading the wrong one would show.
  EXPECT_TRUE(r.Feed(pcCRWRecord, 20521, ttUndefined, 4, Words({0, 1600})));
  EXPECT_EQ(r.shared.fFocalLengthUnits, 1600u);
  EXPECT_TRUE(r.Feed(pcCRWRecord, 22547, ttUndefined, 4, Floats({0.0f})));
  EXPECT_EQ(r.exif.fFlash, 0u);
  EXPECT_TRUE(r.Feed(pcCRWRecord, 6158, ttUndefined, 4, Longs({1000000000})));
  EXPECT_EQ(r.shared.fCanonTime, 1000000000u);

  MakerRecords names;
  // Make and model are two zero-terminated strings back to back in one record, so the model starts
  // right after the first terminator.
  Bytes pair = Ascii("Canon");
  const Bytes model = Ascii("Canon EOS D30");
  pair.insert(pair.end(), model.begin(), model.end());
  EXPECT_TRUE(
      names.Feed(pcCRWRecord, 2058, ttUndefined, uint32_t(pair.size()), pair));
  EXPECT_STREQ(names.exif.fMake.Text(), "Canon");
  EXPECT_STREQ(names.exif.fModel.Text(), "Canon EOS D30");

  // Records too short for their value are left alone.
  MakerRecords tiny;
  // Two bytes cannot hold the four-byte model ID. Unlike the colour records, this one is then
  // reported as not consumed.
  EXPECT_FALSE(tiny.Feed(pcCRWRecord, 22580, ttUndefined, 2, Words({1})));
  EXPECT_EQ(tiny.shared.fCanonModelID, 0u);
}

}  // namespace maker_canon_test
