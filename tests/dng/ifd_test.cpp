/*
 * Exercises the parsing of image file directories: how single tags fill a dng_ifd, how FinishParse
 * supplies defaults, when the result counts as a valid DNG image, and how strips and tiles are
 * laid out. Whole files come from TiffBuilder and go through ParseBytes, single tags go through
 * ParseOne, and other tests set fields directly before calling the method under test. Validity
 * needs both the directory and the shared data, which is why Parsed keeps them together. The last
 * tests cover the parsers for strings, encoded text and dates, and the string list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"
#include "tiff_test_util.h"

using twtest::ErrorOf;
using twtest::TiffBuilder;
using twtest::TiffDir;

namespace ifd_test {

// The tags of a 6000 x 4000 16-bit RGGB main image in one strip, plus the
// DNG version tags and a three-plane colour matrix.
TiffDir CfaMainImage(const TiffBuilder& b, uint32_t backwardMinor) {
  // The strip is merely declared: 6000 x 4000 samples of 2 bytes give its 48000000 bytes, but no
  // pixels are added here. The matrix is nine numerator and denominator pairs forming the
  // identity. backwardMinor becomes the second byte of the backward version, so 1 means version
  // 1.1.
  TiffDir d = b.NewDir();
  d.Longs(tcNewSubFileType, {0})
      .Longs(tcImageWidth, {6000})
      .Longs(tcImageLength, {4000})
      .Shorts(tcBitsPerSample, {16})
      .Shorts(tcCompression, {1})
      .Shorts(tcPhotometricInterpretation, {piCFA})
      .Longs(tcStripOffsets, {8})
      .Shorts(tcSamplesPerPixel, {1})
      .Longs(tcRowsPerStrip, {4000})
      .Longs(tcStripByteCounts, {48000000})
      .Shorts(tcCFARepeatPatternDim, {2, 2})
      .Bytes(tcCFAPattern, {0, 1, 1, 2})
      .Bytes(tcDNGVersion, {1, 3, 0, 0})
      .Bytes(tcDNGBackwardVersion, {1, uint8_t(backwardMinor), 0, 0})
      .SRationals(tcColorMatrix1,
                  {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1});
  return d;
}

struct Parsed {
  dng_ifd ifd;
  dng_shared shared;
};

void ParseBytes(const std::vector<uint8_t>& bytes, Parsed& p) {
  dng_stream s(bytes.data(), uint32_t(bytes.size()));
  twtest::ParseFirstDirectory(s, p.ifd, p.shared);
}

// Offers one tag, whose value bytes are `value`, to a fresh IFD.
bool ParseOne(dng_ifd& ifd, uint32_t tag, uint32_t type, uint32_t count,
              const std::vector<uint8_t>& value) {
  // The value sits at offset 0 of its own stream. The count is passed on separately from the
  // number of bytes, so a caller can claim more values than exist. The result tells whether the
  // tag was consumed.
  dng_stream s(value.data(), uint32_t(value.size()));
  return ifd.ParseTag(s, 0, tag, type, count, 0);
}

// Writes the low byte first, so 258 becomes the bytes 2 and 1. ParseOne sets no byte order on its
// stream, so callers depend on this matching the stream's default.
std::vector<uint8_t> Shorts(std::initializer_list<uint16_t> v) {
  std::vector<uint8_t> out;
  for (uint16_t x : v) {
    out.push_back(uint8_t(x));
    out.push_back(uint8_t(x >> 8));
  }
  return out;
}

TEST(DngIfd, TagTypeSizes) {
  // Indexed by the type code itself. Codes 0 and 16 lie outside the known types and have size 0.
  const uint32_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 2, 8, 0};
  for (uint32_t type = 0; type <= 16; ++type)
    EXPECT_EQ(TagTypeByteSize(type), sizes[type]) << type;
}

TEST(DngIfd, CompressionZeroMeansUncompressed) {
  dng_ifd ifd;
  EXPECT_TRUE(ParseOne(ifd, tcCompression, ttShort, 1, Shorts({0})));
  EXPECT_EQ(ifd.fCompression, ccUncompressed);
}

// A fifth or later value is accepted only if it equals the fourth, so entry 3 also speaks for the
// samples after it. Below, a sixth depth of 8 after 16 fails, and so does a fifth sample format of
// 3 after 1.
TEST(DngIfd, BitsPerSampleBeyondTheFourthMustRepeatIt) {
  dng_ifd same;
  EXPECT_TRUE(ParseOne(same, tcBitsPerSample, ttShort, 6,
                       Shorts({16, 16, 16, 16, 16, 16})));
  EXPECT_EQ(same.fBitsPerSample[3], 16u);

  dng_ifd differs;
  EXPECT_EQ(ErrorOf([&] {
              ParseOne(differs, tcBitsPerSample, ttShort, 6,
                       Shorts({16, 16, 16, 16, 16, 8}));
            }),
            dng_error_malformed);

  dng_ifd format;
  EXPECT_EQ(
      ErrorOf([&] {
        ParseOne(format, tcSampleFormat, ttShort, 5, Shorts({1, 1, 1, 1, 3}));
      }),
      dng_error_malformed);
}

TEST(DngIfd, EnforcedChecksLeaveTagsUnconsumed) {
  dng_ifd ifd;
  // The repeat size has to be parsed before the pattern, because 2 x 2 fixes the expected pattern
  // count at 4. This is why three bytes are refused further down.
  ASSERT_TRUE(ParseOne(ifd, tcCFARepeatPatternDim, ttShort, 2, Shorts({2, 2})));
  // The pattern stored as SHORT is not taken.
  EXPECT_FALSE(ParseOne(ifd, tcCFAPattern, ttShort, 4, Shorts({0, 1, 1, 2})));
  // 255 is the value the field had before parsing, so a refused tag has left the pattern
  // untouched.
  EXPECT_EQ(ifd.fCFAPattern[0][0], 255);
  EXPECT_FALSE(ParseOne(ifd, tcCFAPattern, ttByte, 3, {0, 1, 1}));
  EXPECT_TRUE(ParseOne(ifd, tcCFAPattern, ttByte, 4, {0, 1, 1, 2}));
  EXPECT_EQ(ifd.fCFAPattern[1][1], 2);

  // An active area needs four values, a default scale two, and masked areas a multiple of four. A
  // wrong count is not an error: the tag is left unconsumed and the field keeps its value.
  EXPECT_FALSE(ParseOne(ifd, tcActiveArea, ttShort, 3, Shorts({1, 2, 3})));
  EXPECT_FALSE(
      ParseOne(ifd, tcDefaultScale, ttRational, 1, std::vector<uint8_t>(8)));
  EXPECT_FALSE(
      ParseOne(ifd, tcMaskedAreas, ttShort, 5, Shorts({0, 0, 1, 1, 0})));
  EXPECT_EQ(ifd.fActiveArea, dng_rect_int32());
}

TEST(DngIfd, LongOffsetTablesStayInTheFile) {
  // With these bytes a loaded table would hold 0x01010101 in each entry, so the 0 found in
  // fTileOffset[0] shows that just the table's type, count and position were recorded.
  std::vector<uint8_t> value(40 * 4, 1);
  dng_ifd ifd;
  EXPECT_TRUE(ParseOne(ifd, tcStripOffsets, ttLong, 40, value));
  EXPECT_TRUE(ifd.fUsesStrips);
  EXPECT_EQ(ifd.fTileOffsetsType, ttLong);
  EXPECT_EQ(ifd.fTileOffsetsCount, 40u);
  EXPECT_EQ(ifd.fTileOffsetsOffset, 0u);
  EXPECT_EQ(ifd.fTileOffset[0], 0u);

  dng_ifd small;
  // A table of two entries is short enough to be loaded into the field at once.
  EXPECT_TRUE(ParseOne(small, tcTileByteCounts, ttShort, 2, Shorts({7, 9})));
  EXPECT_TRUE(small.fUsesTiles);
  EXPECT_EQ(small.fTileByteCount[1], 9u);
}

TEST(DngIfd, ValueCountsAreCheckedAgainstTheStream) {
  // A huge count of a type that reads nothing per value must not spin.
  dng_ifd ifd;
  EXPECT_EQ(
      ErrorOf([&] {
        ParseOne(ifd, tcBitsPerSample, ttUndefined, 0xFFFFFFF0u, {0, 0, 0, 0});
      }),
      dng_error_past_end);
  // Strings are not sized before their bytes are known to be there.
  EXPECT_EQ(ErrorOf([&] {
              ParseOne(ifd, tcPreviewApplicationName, ttAscii, 0x7FFFFFFFu,
                       {'a', 'b', 0, 0});
            }),
            dng_error_past_end);
  // The trailing blank is kept here, unlike in ParseTagStringPair, which trims it.
  EXPECT_TRUE(
      ParseOne(ifd, tcPreviewApplicationName, ttAscii, 4, {'a', 'b', ' ', 0}));
  EXPECT_STREQ(ifd.fPreviewInfo.fApplicationName.Text(), "ab ");
}

TEST(DngIfd, DefaultsAfterTheWalk) {
  struct Case {
    uint32_t bits;
    double white;
  };
  // 2^bits - 1, never shifted by a count outside 1..32.
  for (const Case& c :
       {Case{8, 255.0}, Case{16, 65535.0}, Case{32, 4294967295.0}, Case{0, 0.0},
        Case{40, 0.0}, Case{65535, 0.0}}) {
    dng_ifd ifd;
    ifd.fBitsPerSample[0] = c.bits;
    ifd.fImageWidth = 30;
    ifd.fImageLength = 20;
    ifd.fSamplesPerPixel = 1;
    // With a single sample, planar and interleaved storage are the same, so FinishParse settles on
    // interleaved.
    ifd.fPlanarConfiguration = pcPlanar;
    // A strength above 1 is brought down to 1, so 3/2 becomes 1/1.
    ifd.fAntiAliasStrength = dng_ratio_u32(3, 2);
    ifd.FinishParse();
    EXPECT_EQ(ifd.fWhiteLevel[0], c.white) << c.bits;
    // The default is written for the fourth sample too, although the image has just one.
    EXPECT_EQ(ifd.fWhiteLevel[3], c.white) << c.bits;
    EXPECT_EQ(ifd.fPlanarConfiguration, pcInterleaved);
    // Neither strips nor tiles were declared, so one tile covers the whole image. The active area
    // and the crop size fall back to the full 30 x 20 in the same way.
    EXPECT_EQ(ifd.fTileWidth, 30u);
    EXPECT_EQ(ifd.fTileLength, 20u);
    EXPECT_EQ(ifd.fActiveArea, dng_rect_int32(0, 0, 20, 30));
    EXPECT_EQ(ifd.fDefaultCropSizeH, dng_ratio_u32(30, 1));
    EXPECT_EQ(ifd.fDefaultCropSizeV, dng_ratio_u32(20, 1));
    EXPECT_EQ(ifd.fAntiAliasStrength, dng_ratio_u32(1, 1));
  }
}

TEST(DngIfd, MaskedAreasSurviveOnlyWhenAllAreSound) {
  struct Case {
    const char* name;
    std::vector<dng_rect_int32> areas;
    uint32_t kept;
  };
  // The image is 100 x 100 with columns 10 to 89 active. One unsound area discards the whole list:
  // in the second row the first area is fine, but the other reaches column 19, so none is kept. In
  // the last row the two areas share rows 40 to 49.
  const Case cases[] = {
      {"beside the active area", {{0, 0, 100, 8}, {0, 92, 100, 100}}, 2},
      {"overlapping the active area", {{0, 0, 100, 8}, {0, 0, 100, 20}}, 0},
      {"outside the image", {{0, 0, 101, 8}}, 0},
      {"empty", {{0, 0, 0, 8}}, 0},
      {"overlapping each other", {{0, 0, 50, 8}, {40, 0, 100, 8}}, 0},
  };
  for (const Case& c : cases) {
    dng_ifd ifd;
    ifd.fImageWidth = 100;
    ifd.fImageLength = 100;
    ifd.fActiveArea = dng_rect_int32(0, 10, 100, 90);
    ifd.fMaskedAreaCount = uint32_t(c.areas.size());
    for (size_t i = 0; i < c.areas.size(); ++i) ifd.fMaskedArea[i] = c.areas[i];
    ifd.FinishParse();
    EXPECT_EQ(ifd.fMaskedAreaCount, c.kept) << c.name;
  }
}

TEST(DngIfd, CfaMainImageValidity) {
  for (bool big : {false, true}) {
    TiffBuilder b(big);
    b.AddDirectory(CfaMainImage(b, 0));
    Parsed p;
    ParseBytes(b.Bytes(), p);
    // The plane count follows from the nine entries of the colour matrix: 9 / 3 = 3.
    EXPECT_EQ(p.shared.ColorPlanes(), 3u);
    EXPECT_EQ(p.shared.fDNGBackwardVersion, dngVersion_1_0_0_0);
    EXPECT_TRUE(p.shared.IsValidDng());
    EXPECT_TRUE(p.ifd.IsValidDng(p.shared, 0)) << big;
    // The file has no white level tag, so this is the default for 16 bits, 2^16 - 1.
    EXPECT_EQ(p.ifd.fWhiteLevel[0], 65535.0);
  }

  // An active area smaller than the image needs backward version 1.1.
  for (uint32_t minor : {0u, 1u}) {
    TiffBuilder b(false);
    TiffDir d = CfaMainImage(b, minor);
    d.Longs(tcActiveArea, {8, 8, 4000, 6000});
    b.AddDirectory(d);
    Parsed p;
    ParseBytes(b.Bytes(), p);
    EXPECT_EQ(p.ifd.fActiveArea, dng_rect_int32(8, 8, 4000, 6000));
    EXPECT_EQ(p.ifd.IsValidDng(p.shared, 0), minor == 1) << minor;
  }

  // No NewSubFileType: never valid.
  {
    Parsed p;
    TiffBuilder b(false);
    b.AddDirectory(CfaMainImage(b, 0));
    ParseBytes(b.Bytes(), p);
    // The tag's usual value is 0, so the value alone cannot tell a missing tag from a stored one.
    // The flag records its presence.
    p.ifd.fUsesNewSubFileType = false;
    EXPECT_FALSE(p.ifd.IsValidDng(p.shared, 0));
  }
}

TEST(DngIfd, ValidityChecksOneByOne) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*spoil)(dng_ifd&);
  };
  // Each row breaks the valid image in one respect, often by the smallest step: white 65536 is one
  // above the 16-bit maximum, and crop width 6001 is one above the image width. A pattern of 0, 1,
  // 1, 1 lacks colour 2, and two offsets do not fit an image stored in one strip.
  const Case cases[] = {
      {"preview photometric in main",
       [](dng_ifd& i) { i.fPhotometricInterpretation = piRGB; }},
      {"width 0", [](dng_ifd& i) { i.fImageWidth = 0; }},
      {"bits 7", [](dng_ifd& i) { i.fBitsPerSample[0] = 7; }},
      {"stray bits", [](dng_ifd& i) { i.fBitsPerSample[1] = 16; }},
      {"predictor", [](dng_ifd& i) { i.fPredictor = 2; }},
      {"strips and tiles", [](dng_ifd& i) { i.fUsesTiles = true; }},
      {"offset count", [](dng_ifd& i) { i.fTileOffsetsCount = 2; }},
      {"cfa colour missing", [](dng_ifd& i) { i.fCFAPattern[1][1] = 1; }},
      {"cfa layout", [](dng_ifd& i) { i.fCFALayout = 10; }},
      {"white above bits", [](dng_ifd& i) { i.fWhiteLevel[0] = 65536.0; }},
      {"black repeat", [](dng_ifd& i) { i.fBlackLevelRepeatRows = 9; }},
      {"delta h count", [](dng_ifd& i) { i.fBlackLevelDeltaHCount = 5; }},
      {"crop too large",
       [](dng_ifd& i) { i.fDefaultCropSizeH = dng_ratio_u32(6001, 1); }},
      {"crop origin",
       [](dng_ifd& i) { i.fDefaultCropOriginV = dng_ratio_u32(4000, 1); }},
      {"best quality",
       [](dng_ifd& i) { i.fBestQualityScale = dng_ratio_u32(1, 2); }},
      {"interleave needs 1.2", [](dng_ifd& i) { i.fRowInterleaveFactor = 2; }},
      {"sub-tile needs 1.2", [](dng_ifd& i) { i.fSubTileBlockRows = 2; }},
      {"linearization type",
       [](dng_ifd& i) {
         i.fLinearizationTableCount = 10;
         i.fLinearizationTableType = ttLong;
       }},
      {"orientation", [](dng_ifd& i) { i.fOrientation = 10; }},
  };
  TiffBuilder b(false);
  // Backward version 1.1 is below the 1.2 that interleaving and sub-tiles need, so those two rows
  // fail on the version.
  b.AddDirectory(CfaMainImage(b, 1));
  Parsed base;
  ParseBytes(b.Bytes(), base);
  // If the base were already invalid, the loop below would pass without testing anything.
  ASSERT_TRUE(base.ifd.IsValidDng(base.shared, 0));
  for (const Case& c : cases) {
    // Works on a fresh copy so that the damage from one row does not carry over to the next.
    dng_ifd ifd(base.ifd);
    c.spoil(ifd);
    EXPECT_FALSE(ifd.IsValidDng(base.shared, 0)) << c.name;
  }
}

TEST(DngIfd, TileGeometry) {
  dng_ifd ifd;
  ifd.fImageWidth = 1000;
  ifd.fImageLength = 10;
  ifd.fBitsPerSample[0] = 8;
  ifd.fSamplesPerPixel = 3;
  // A row takes 1000 * 3 = 3000 bytes, so 65536 bytes would hold 21 rows. The image has 10, and a
  // single strip covers it.
  ifd.ChooseStripSize(65536, 1);
  EXPECT_TRUE(ifd.fUsesStrips);
  EXPECT_EQ(ifd.fTileWidth, 1000u);
  EXPECT_EQ(ifd.fTileLength, 10u);
  EXPECT_EQ(ifd.TileCount(), 1u);

  ifd.fImageWidth = 1000;
  ifd.fImageLength = 700;
  ifd.fBitsPerSample[0] = 16;
  ifd.fSamplesPerPixel = 1;
  // The limit of 131072 bytes is 65536 two-byte samples, a tile of 256 x 256. Width 1000 then
  // needs four columns of 250. Height 700 needs three rows, and 700 / 3 is rounded up to the even
  // 234.
  ifd.ChooseTileSize(256 * 256 * 2, 2, 2);
  EXPECT_TRUE(ifd.fUsesTiles);
  EXPECT_EQ(ifd.fTileWidth, 250u);   // four even columns
  EXPECT_EQ(ifd.fTileLength, 234u);  // three rows of even height
  EXPECT_EQ(ifd.TileColumns(), 4u);
  EXPECT_EQ(ifd.TileRows(), 3u);
  // Tiles are not cut at the image's edge; strips are.
  EXPECT_EQ(ifd.TileBounds(2, 3), dng_rect_int32(468, 750, 702, 1000));
  ifd.fUsesTiles = false;
  ifd.fUsesStrips = true;
  EXPECT_EQ(ifd.TileBounds(2, 0), dng_rect_int32(468, 0, 700, 250));

  ifd.fPlanarConfiguration = pcPlanar;
  ifd.fSamplesPerPixel = 3;
  // Planar storage keeps separate tiles for each plane: 4 * 3 * 3 = 36.
  EXPECT_EQ(ifd.TileCount(), 36u);
}

TEST(DngIfd, UncompressedTileBytes) {
  struct Case {
    uint32_t bits, samples, planar, width, height, bytes;
  };
  // Each row of samples is padded to a multiple of 4 bytes, so 60 bits take 8. A planar tile holds
  // one plane whatever the sample count. Row interleaving stores three such rows per line, 3 * 8 =
  // 24. In the last case 4.9 billion bytes exceed 32 bits, and the expected 0 marks an error.
  const Case cases[] = {
      {10, 3, pcPlanar, 3, 1, 4},  // 30 bits padded to 4 bytes
      {10, 1, pcInterleaved, 3, 2, 8},
      {12, 1, pcInterleaved, 5, 1, 8},  // 60 bits
      {16, 3, pcInterleaved, 10, 2, 120},
      {12, 3, pcRowInterleaved, 5, 1, 24},     // each plane's row padded alone
      {8, 1, pcInterleaved, 70000, 70000, 0},  // does not fit: bad format
  };
  for (const Case& c : cases) {
    dng_ifd ifd;
    ifd.fBitsPerSample[0] = c.bits;
    ifd.fSamplesPerPixel = c.samples;
    ifd.fPlanarConfiguration = c.planar;
    const dng_rect_int32 area(0, 0, int32_t(c.height), int32_t(c.width));
    if (c.bytes) {
      EXPECT_EQ(ifd.UncompressedTileBytes(area), c.bytes) << c.bits;
    } else {
      EXPECT_EQ(ErrorOf([&] { ifd.UncompressedTileBytes(area); }),
                dng_error_malformed);
    }
  }
  dng_ifd jpeg;
  // The size of compressed data does not follow from the area, so the answer is 0 and not an
  // error.
  jpeg.fCompression = ccJPEG;
  EXPECT_EQ(jpeg.UncompressedTileBytes(dng_rect_int32(0, 0, 8, 8)), 0u);
}

TEST(DngParseUtils, StringsAndTexts) {
  // The first string ends at its NUL and the second starts right after it. The blank behind "Mod"
  // is trimmed.
  const uint8_t pair[] = {'C', 'a', 'n', 0, 'M', 'o', 'd', ' ', 0};
  dng_stream s(pair, sizeof(pair));
  dng_utf8_string first, second;
  ParseTagStringPair(s, 0, 0, sizeof(pair), first, second);
  EXPECT_STREQ(first.Text(), "Can");
  EXPECT_STREQ(second.Text(), "Mod");

  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  };
  // The first eight bytes name the character set, in upper or lower case, and the text follows.
  // With eight zero bytes the text is kept if it is plain, but the control byte 1 makes it empty.
  // Fewer than eight bytes also give an empty text.
  const Case texts[] = {
      {{'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i', ' '}, "hi"},
      {{'a', 's', 'c', 'i', 'i', 0, 0, 0, 'h', 'i'}, "hi"},
      {{'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 'h', 0, 'i', 0}, "hi"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 'o', 'k'}, "ok"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 'o', 1}, ""},
      {{'J', 'I', 'S', 0, 0, 0, 0, 0, 'j', 'p'}, "jp"},
      {{'A', 'S', 'C'}, ""},
  };
  for (const Case& c : texts) {
    dng_stream t(c.bytes.data(), uint32_t(c.bytes.size()));
    dng_utf8_string out;
    // The old text must be gone afterwards, even in the cases whose result is empty.
    out.AssignText("old");
    ParseTagEncodedText(t, 0, 0, uint32_t(c.bytes.size()), out);
    EXPECT_STREQ(out.Text(), c.text);
  }
}

TEST(DngParseUtils, DateTimes) {
  struct Case {
    const char* text;
    uint32_t type;
    bool ok;
    uint32_t year;
  };
  const Case cases[] = {
      {"2010:10:14 09:05:30", ttAscii, true, 2010},
      {"    :  :     :  :  ", ttAscii, true, 0},
      {"0000:00:00 00:00:00", ttAscii, true, 0},
      {"garbage text here!!", ttAscii, false, 0},
      {"2010:10:14 09:05:30", ttUndefined, false, 0},
  };
  for (const Case& c : cases) {
    // Twenty bytes are the 19 characters of a date plus the terminating NUL.
    std::vector<uint8_t> bytes(c.text, c.text + 20);
    dng_stream s(bytes.data(), 20);
    dng_calendar_time t;
    // Starting from 1999 shows that a blank or all-zero date really clears the year while still
    // counting as parsed.
    t.Set(1999, 1, 1, 0, 0, 0);
    EXPECT_EQ(ParseTagDateTime(s, 0, 0, c.type, 20, t), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(t.fYear, c.year) << c.text;
    }
  }
}

TEST(DngParseUtils, StringList) {
  dng_utf8_string_list list;
  dng_utf8_string a, b, c;
  a.AssignText("a");
  b.AssignText("b");
  c.AssignText("c");
  list.Append(a);
  list.Append(c);
  // Inserting at 1 moves "c" from index 1 to index 2.
  list.InsertAt(1, b);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_STREQ(list[1].Text(), "b");
  EXPECT_STREQ(list[2].Text(), "c");
  EXPECT_TRUE(list.Contains(c));
  list.Clear();
  EXPECT_FALSE(list.Contains(c));
}

}  // namespace ifd_test
