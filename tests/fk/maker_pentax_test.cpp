/*
 * Checks the Pentax and Samsung tag parsers and the lens tables behind them. A lens tag is turned
 * into a key or number, looked up, and spread over lens ID, name, range and focal length, with the
 * camera index deciding some of the results. Other tags work in sequence through the shared
 * record: an area position before its size, or decoding keys before the levels they apply to. Each
 * independent case starts from a new MakerRecords, since values already present can block later
 * ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "dng/io/dng_tag_codes.h"
#include "fk/read/fk_maker_tables.h"
#include "tests/fk/maker_test_support.h"

namespace maker_pentax_test {

using fktest::Ascii;
using fktest::Bytes;
using fktest::Longs;
using fktest::MakerRecords;
using fktest::Words;

using Info = std::vector<dng_ratio_u32>;

// Copies the four ratios into a vector so that they compare and print as one value: shortest and
// longest focal length, then the f-number at each.
Info LensInfo(const fk_exif& exif) {
  return Info(exif.fLensInfo, exif.fLensInfo + 4);
}

dng_ratio_u32 U(uint32_t n, uint32_t d) { return dng_ratio_u32(n, d); }

// Camera indices. The first makes the lens tag also yield a 35 mm equivalent; the second stands
// for a camera whose lens is named although the lens number is 0.
constexpr uint32_t kPentaxK110D = 240;
constexpr uint32_t kSamsungEX1 = 263;

// Guards the lens tables against slips in editing: row counts, the first and last row, and
// agreement between the numbers of a row and its name.
TEST(PentaxTables, RowsAndNumbers) {
  EXPECT_EQ(PentaxLensTable().size(), 141u);
  EXPECT_EQ(Pentax645LensTable().size(), 16u);
  EXPECT_STREQ(PentaxLensTable()[0].fKey, "1 0");
  EXPECT_STREQ(PentaxLensTable()[140].fName,
               "Sigma 70-200mm F2.8 EX DG Macro HSM II");
  // Every row's numbers are those its name states.
  for (const fk_pentax_lens& lens : PentaxLensTable()) {
    // A shortest focal length of 0 marks a row without a range, such as "K or M Lens"; its longest
    // must then be 0 as well.
    if (lens.fShortest == 0) {
      EXPECT_EQ(lens.fLongest, 0.0) << lens.fName;
      continue;
    }
    char focal[32];
    // The %g format prints 55.0 as "55" and keeps a fraction where there is one, which is how the
    // names write focal lengths.
    std::snprintf(focal, sizeof(focal), "%g", lens.fLongest);
    EXPECT_NE(std::string(lens.fName).find(focal), std::string::npos)
        << lens.fName;
  }
  for (const fk_pentax_lens& lens : PentaxLensTable()) {
    if (std::string(lens.fKey) == "7 242") {
      EXPECT_EQ(lens.fShortest, 15.0);
    }
    if (std::string(lens.fKey) == "4 27") {
      EXPECT_EQ(lens.fFNumberShortest, 3.5);  // not the "AF28"
      EXPECT_EQ(lens.fFNumberLongest, 6.3);
    }
  }
}

// The two bytes form the key, series then number with a space between. Range values are stored in
// tenths, so 18 mm is 180/10. A lens of one focal length also sets the focal length, as 85 mm
// does, but the 645 lens of series 13 does not. With the K110D, 85 mm gives 128 in 35 mm terms,
// which agrees with 85 x 1.5 = 127.5 rounded. A key without a row, "9 9", is still kept as the
// lens ID.
TEST(PentaxMakerNote, LensType) {
  struct Case {
    uint32_t camera;
    uint8_t series, number;
    const char* lensID;
    const char* lens;
    Info info;
    dng_ratio_u32 focal;
    uint32_t focal35;
  } cases[] = {
      {kCameraNotIdentified,
       4,
       252,
       "4 252",
       "smc PENTAX-DA 18-55mm F3.5-5.6 AL",
       {U(180, 10), U(550, 10), U(35, 10), U(56, 10)},
       U(0, 0),
       0},
      {kPentaxK110D,
       3,
       17,
       "3 17",
       "smc PENTAX-FA SOFT 85mm F2.8",
       {U(850, 10), U(850, 10), U(28, 10), U(28, 10)},
       U(850, 10),
       128},
      {kCameraNotIdentified,
       3,
       17,
       "3 17",
       "smc PENTAX-FA SOFT 85mm F2.8",
       {U(850, 10), U(850, 10), U(28, 10), U(28, 10)},
       U(850, 10),
       0},
      {kPentaxK110D,
       13,
       7,
       "13 7",
       "smc PENTAX-FA645 MACRO 120mm F4",
       {U(1200, 10), U(1200, 10), U(40, 10), U(40, 10)},
       U(0, 0),
       0},
      {kPentaxK110D,
       1,
       0,
       "1 0",
       "K or M Lens",
       {U(0, 0), U(0, 0), U(0, 0), U(0, 0)},
       U(0, 0),
       0},
      {kPentaxK110D,
       9,
       9,
       "9 9",
       "",
       {U(0, 0), U(0, 0), U(0, 0), U(0, 0)},
       U(0, 0),
       0},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    r.shared.fCameraIndex = c.camera;
    EXPECT_TRUE(
        r.Feed(pcPentaxMakerNote, 63, ttByte, 2, Bytes{c.series, c.number}));
    EXPECT_STREQ(r.exif.fLensID.Text(), c.lensID);
    EXPECT_STREQ(r.exif.fLensName.Text(), c.lens);
    EXPECT_EQ(LensInfo(r.exif), c.info) << c.lensID;
    EXPECT_EQ(r.exif.fFocalLength, c.focal) << c.lensID;
    EXPECT_EQ(r.exif.fFocalLengthIn35mmFilm, c.focal35) << c.lensID;
  }
  // A known range and name stay.
  MakerRecords r;
  r.exif.fLensName.AssignText("mine");
  r.exif.SetLensInfo(10, 20, 0, 0);
  // Four bytes are accepted as well as two, with the key taken from the first two. The two calls
  // at the end show that a single byte or another type is refused.
  EXPECT_TRUE(r.Feed(pcPentaxMakerNote, 63, ttByte, 4, Bytes{4, 252, 0, 0}));
  EXPECT_STREQ(r.exif.fLensName.Text(), "mine");
  EXPECT_EQ(r.exif.fLensInfo[1], U(20, 1));
  EXPECT_FALSE(r.Feed(pcPentaxMakerNote, 63, ttByte, 1, Bytes{4}));
  EXPECT_FALSE(r.Feed(pcPentaxMakerNote, 63, ttShort, 2, Words({4, 252})));
}

// Byte 15 gives a coarse distance: 0x30 is 4 m and 0x70 is 2 to the power 3.5, about 11.31 m. With
// the 120 mm macro lens byte 27 can replace it, as 0x8B does with 0.65 m, while 0x01 falls back to
// byte 15. The lens name must therefore be known before this tag is read.
TEST(PentaxMakerNote, FocusDistanceOf645D) {
  struct Case {
    const char* lens;
    uint8_t byte15, byte27;
    double meters;
  } cases[] = {
      {"", 0x30, 0, 4.0},
      {"", 0x70, 0, std::pow(2.0, 3.5)},
      {"smc PENTAX-FA645 MACRO 120mm F4", 0x30, 0x8B, 0.65},
      {"smc PENTAX-FA645 MACRO 120mm F4", 0x30, 0x01, 4.0},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    r.exif.fModel.AssignText("PENTAX 645D");
    r.exif.fLensName.AssignText(c.lens);
    Bytes value(90, 0);
    value[15] = c.byte15;
    value[27] = c.byte27;
    EXPECT_TRUE(r.Feed(pcPentaxMakerNote, 519, ttUndefined, 90, value));
    dng_ratio_u32 expected;
    // The precision depends on the distance: below 10 m in hundredths, so 4 m is 400/100, and from
    // 10 m in tenths, so 11.31 m is 113/10.
    expected.AssignReal64(c.meters, c.meters >= 10 ? 10 : 100);
    EXPECT_EQ(r.exif.fApproximateFocusDistance, expected) << c.meters;
    EXPECT_EQ(r.exif.fSubjectDistance, U(0, 0));
  }
  MakerRecords other;
  other.exif.fModel.AssignText("PENTAX K-7");
  // The same bytes from another model are not consumed, because this layout is read for the 645D
  // alone.
  EXPECT_FALSE(other.Feed(pcPentaxMakerNote, 519, ttUndefined, 90, Bytes(90)));
}

TEST(PentaxMakerNote, AreaBlackWhiteAndPreview) {
  MakerRecords r;
  // The position comes as left, top and the size as width, height, whereas the rectangle is built
  // as top, left, bottom, right: 8 + 2000 = 2008 and 12 + 3000 = 3012. The size tag needs the
  // position to be there already.
  EXPECT_TRUE(r.Feed(pcPentaxMakerNote, 56, ttShort, 2, Words({12, 8})));
  EXPECT_TRUE(r.Feed(pcPentaxMakerNote, 57, ttShort, 2, Words({3000, 2000})));
  EXPECT_EQ(r.shared.fActiveArea, dng_rect_int32(8, 12, 2008, 3012));
  EXPECT_TRUE(r.Feed(pcPentaxMakerNote, 512, ttShort, 4, Words({1, 2, 3, 4})));
  EXPECT_EQ(r.shared.fBlackLevel[3], 4.0);
  // The neutral is green over level: 8192 / 4096 = 2, 1, 8192 / 16384 = 0.5.
  EXPECT_TRUE(r.Feed(pcPentaxMakerNote, 513, ttShort, 4,
                     Words({4096, 8192, 8192, 16384})));
  EXPECT_EQ(r.Neutral(), (std::vector<double>{2.0, 1.0, 0.5}));
  // Tag 3 holds the length of the preview and tag 4 its offset, in that order.
  EXPECT_TRUE(r.Feed(pcPentaxMakerNote, 3, ttLong, 1, Longs({5000})));
  EXPECT_TRUE(r.Feed(pcPentaxMakerNote, 4, ttLong, 1, Longs({1234})));
  EXPECT_EQ(r.shared.fPreviewLength, 5000u);
  EXPECT_EQ(r.shared.fPreviewOffset, 1234u);
}

TEST(SamsungMakerNote, WhiteBalanceAndBlackLevelsWithKeys) {
  MakerRecords r;
  EXPECT_TRUE(r.Feed(pcSamsungMakerNote, 0xA021, ttLong, 4,
                     Longs({512, 1024, 1024, 2048})));
  EXPECT_EQ(r.Neutral(), (std::vector<double>{2.0, 1.0, 0.5}));

  MakerRecords keyed;
  std::vector<uint32_t> keys = {100, 200, 300, 400, 0, 0, 0, 0, 0, 0, 0};
  // Once keys are present, they are subtracted from the levels, so this tag must come before the
  // two that follow: 612 - 100 = 512, 1224 - 200 = 1024, 1324 - 300 = 1024, 2448 - 400 = 2048. The
  // neutral is then the same as without keys.
  EXPECT_TRUE(keyed.Feed(pcSamsungMakerNote, 0xA020, ttLong, 11, Longs(keys)));
  EXPECT_TRUE(keyed.Feed(pcSamsungMakerNote, 0xA021, ttLong, 4,
                         Longs({612, 1224, 1324, 2448})));
  EXPECT_EQ(keyed.Neutral(), (std::vector<double>{2.0, 1.0, 0.5}));
  // The black levels use the same keys: 164 - 100 = 64 and 300 - 300 = 0. The last one leaves
  // 0x1000 + 50 and is stored as 50, which agrees with keeping the low twelve bits.
  EXPECT_TRUE(keyed.Feed(pcSamsungMakerNote, 0xA028, ttSLong, 4,
                         Longs({164, 264, 300, 0x1000 + 450})));
  EXPECT_EQ(keyed.shared.fBlackLevel[0], 64.0);
  EXPECT_EQ(keyed.shared.fBlackLevel[1], 64.0);
  EXPECT_EQ(keyed.shared.fBlackLevel[2], 0.0);
  EXPECT_EQ(keyed.shared.fBlackLevel[3], 50.0);

  // A zero red level is no balance.
  MakerRecords zero;
  EXPECT_TRUE(zero.Feed(pcSamsungMakerNote, 0xA021, ttLong, 4,
                        Longs({0, 1024, 1024, 2048})));
  EXPECT_TRUE(zero.Neutral().empty());
}

// Number 0 names a lens for the EX1 alone, and then without an ID; for a camera that was not
// identified it leaves everything empty. A number without a row, 7, is still stored as the ID.
TEST(SamsungMakerNote, LensType) {
  struct Case {
    uint32_t camera, w;
    const char* lensID;
    const char* lens;
    dng_ratio_u32 shortest;
  } cases[] = {
      {kSamsungEX1, 0, "",
       "Schneider KREUZNACH 3x ZOOM 5.2-15.6mm 1:1.8-2.4 DUAL IS", U(52, 10)},
      {kCameraNotIdentified, 0, "", "", U(0, 0)},
      {kCameraNotIdentified, 2, "2", "Samsung 18-55 f/3.5-5.6 OIS", U(18, 1)},
      {kCameraNotIdentified, 7, "7", "", U(0, 0)},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    r.shared.fCameraIndex = c.camera;
    EXPECT_TRUE(r.Feed(pcSamsungMakerNote, 0xA003, ttShort, 1, Words({c.w})));
    EXPECT_STREQ(r.exif.fLensID.Text(), c.lensID);
    EXPECT_STREQ(r.exif.fLensName.Text(), c.lens);
    EXPECT_EQ(r.exif.fLensInfo[0], c.shortest);
  }
}

TEST(SamsungMakerNote, TextsAreaAndFocal) {
  // These text tags are accepted with a count of exactly 30, so the text is padded with zeros to
  // that length.
  auto text30 = [](const std::string& s) {
    Bytes b = Ascii(s);
    b.resize(30, 0);
    return b;
  };
  MakerRecords r;
  EXPECT_TRUE(r.Feed(pcSamsungMakerNote, 0xA001, ttAscii, 30, text30("1.10")));
  EXPECT_TRUE(r.Feed(pcSamsungMakerNote, 0xA002, ttAscii, 30, text30("S123")));
  // A lens serial number of "0" means that there is none, so the field stays empty although the
  // tag is consumed.
  EXPECT_TRUE(r.Feed(pcSamsungMakerNote, 0xA005, ttAscii, 30, text30("0")));
  EXPECT_FALSE(r.Feed(pcSamsungMakerNote, 0xA002, ttAscii, 29, text30("x")));
  EXPECT_STREQ(r.exif.fFirmware.Text(), "1.10");
  EXPECT_STREQ(r.exif.fCameraSerialNumber.Text(), "S123");
  EXPECT_TRUE(r.exif.fLensSerialNumber.IsEmpty());
  // The area is in the last four of the eight values, as left, top, right, bottom, and is
  // reordered to top, left, bottom, right.
  EXPECT_TRUE(r.Feed(pcSamsungMakerNote, 0xA010, ttLong, 8,
                     Longs({0, 0, 0, 0, 10, 20, 4010, 3020})));
  EXPECT_EQ(r.shared.fActiveArea, dng_rect_int32(20, 10, 3020, 4010));
  // The focal length comes in tenths of a millimetre and is rounded: 276 is 27.6 mm, stored as 28.
  EXPECT_TRUE(r.Feed(pcSamsungMakerNote, 0xA01A, ttLong, 1, Longs({276})));
  EXPECT_EQ(r.exif.fFocalLengthIn35mmFilm, 28u);
}

}  // namespace maker_pentax_test
