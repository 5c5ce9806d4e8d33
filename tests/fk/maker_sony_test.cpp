/*
 * Checks how Sony and Minolta tags fill the metadata and the shared record. The Sony lens name is
 * settled in a second stage: tags only store the raw lens bytes and lens number, and FinishParse
 * turns them into name, ID and range. Its test therefore sets those fields directly, while the
 * other parser tests go through Feed. Feed may return false although the value was stored, so its
 * result and the stored value are checked apart from each other.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "dng/io/dng_tag_codes.h"
#include "fk/read/fk_maker_tables.h"
#include "tests/fk/maker_test_support.h"

namespace maker_sony_test {

using fktest::Bytes;
using fktest::Longs;
using fktest::MakerRecords;
using fktest::Words;

using Info = std::vector<dng_ratio_u32>;

dng_ratio_u32 U(uint32_t n, uint32_t d) { return dng_ratio_u32(n, d); }

Info LensInfo(const fk_exif& exif) {
  return Info(exif.fLensInfo, exif.fLensInfo + 4);
}

// Pins the row count, both ends of the table and two rows whose numbers must stay as they are.
TEST(SonyTables, Rows) {
  ASSERT_EQ(SonyLensTable().size(), 87u);
  EXPECT_EQ(SonyLensTable()[0].fNumber, 0u);
  EXPECT_EQ(SonyLensTable()[86].fNumber, 26241u);
  for (const fk_numbered_lens& lens : SonyLensTable()) {
    if (lens.fNumber == 25941) {
      EXPECT_EQ(lens.fShortest, 3.0);
      EXPECT_EQ(lens.fLongest, 1.0);
    }
    if (lens.fNumber == 20) {
      EXPECT_EQ(lens.fFNumberShortest, 2.8);
    }
  }
}

// One lens case: the raw bytes, the lens number with -1 for none, and the range known beforehand,
// followed by the name, ID and range expected after FinishParse.
struct SonyLensCase {
  const char* what;
  uint8_t spec[8];
  int32_t lensType;
  Info before;
  const char* lens;
  const char* lensID;
  Info after;
};

// The raw bytes hold decimal digits, one in each half byte: 0x00 0x18 is 18 mm, 0x55 is 55 mm,
// 0x35 is f/3.5. The first and last byte add the name parts, such as DT and SAM. For a prime the
// longest focal length and its f-number are 0 and are copied from the shortest. Lens number 0 is
// ambiguous, so it gives a name only if the known range equals that of its row; an unknown number
// still becomes the ID.
TEST(SonyLensName, FromRangeOrType) {
  const Info none = {U(0, 0), U(0, 0), U(0, 0), U(0, 0)};
  const SonyLensCase cases[] = {
      {"spec",
       {1, 0x00, 0x18, 0x00, 0x55, 0x35, 0x56, 0x02},
       -1,
       none,
       "DT 18-55mm F3.5-5.6 SAM",
       "",
       {U(18, 1), U(55, 1), U(35, 10), U(56, 10)}},
      {"prime spec",
       {0, 0x00, 0x50, 0, 0, 0x14, 0, 0x04},
       -1,
       none,
       "50mm F1.4 ZA",
       "",
       {U(50, 1), U(50, 1), U(14, 10), U(14, 10)}},
      {"type",
       {},
       25781,
       none,
       "16mm F2.8 Fisheye",
       "25781",
       {U(16, 1), U(16, 1), U(28, 10), U(28, 10)}},
      {"type 0 other range",
       {},
       0,
       {U(24, 1), U(70, 1), U(28, 10), U(28, 10)},
       "",
       "",
       {U(24, 1), U(70, 1), U(28, 10), U(28, 10)}},
      {"type 0 its range",
       {},
       0,
       {U(28, 1), U(85, 1), U(35, 10), U(45, 10)},
       "28-85mm F3.5-4.5",
       "0",
       {U(28, 1), U(85, 1), U(35, 10), U(45, 10)}},
      {"unknown type", {}, 12345, none, "", "12345", none},
  };
  for (const SonyLensCase& c : cases) {
    fk_shared shared;
    fk_exif exif;
    std::copy(c.spec, c.spec + 8, shared.fSonyLensSpec);
    shared.fSonyLensType = c.lensType;
    shared.fSonyModelID = 280;
    for (int i = 0; i < 4; ++i) exif.fLensInfo[i] = c.before[i];
    // Runs after all inputs are in place, since the result depends on the raw bytes, the number
    // and the earlier range together.
    shared.FinishParse(nullptr, &exif);
    EXPECT_STREQ(exif.fLensName.Text(), c.lens) << c.what;
    EXPECT_STREQ(exif.fLensID.Text(), c.lensID) << c.what;
    EXPECT_EQ(LensInfo(exif), c.after) << c.what;
  }
}

// All calls share one record, so the order matters where two tags write the same field, as with
// noise reduction.
TEST(SonyMakerNote, Tags) {
  MakerRecords r;
  EXPECT_TRUE(r.Feed(pcSonyMakerNote, 69, ttRational, 1, Longs({18, 1})));
  EXPECT_TRUE(r.Feed(pcSonyMakerNote, 67, ttRational, 1, Longs({56, 10})));
  EXPECT_EQ(r.exif.fLensInfo[0], U(18, 1));
  EXPECT_EQ(r.exif.fLensInfo[3], U(56, 10));
  // The word is taken as signed, so 0xFFFF becomes -1.
  EXPECT_TRUE(r.Feed(pcSonyMakerNote, 8201, ttShort, 1, Words({0xFFFF})));
  EXPECT_EQ(r.shared.fSonyNoiseReduction, -1);
  Bytes settings(280, 0);
  settings[89] = 2;
  // Byte 89 of the settings block replaces the earlier -1 with 2, yet the tag is reported as not
  // consumed.
  EXPECT_FALSE(r.Feed(pcSonyMakerNote, 276, ttUndefined, 280, settings));
  EXPECT_EQ(r.shared.fSonyNoiseReduction, 2);
  EXPECT_TRUE(r.Feed(pcSonyMakerNote, 45095, ttLong, 1, Longs({25781})));
  EXPECT_EQ(r.shared.fSonyLensType, 25781);
  EXPECT_TRUE(r.Feed(pcSonyMakerNote, 45098, ttByte, 8,
                     Bytes{1, 0, 0x18, 0, 0x55, 0x35, 0x56, 2}));
  EXPECT_EQ(r.shared.fSonyLensSpec[2], 0x18);
  // Make and model are set before the model number arrives, because that tag also identifies the
  // camera and updates the camera index.
  r.exif.fMake.AssignText("SONY");
  r.exif.fModel.AssignText("NEX-5");
  EXPECT_TRUE(r.Feed(pcSonyMakerNote, 45057, ttShort, 1, Words({278})));
  EXPECT_EQ(r.shared.fSonyModelID, 278u);
  EXPECT_EQ(r.shared.fCameraIndex, 287u);
}

TEST(SonyPrivateDirectories, Tags) {
  MakerRecords r;
  r.bigEndian = true;
  EXPECT_TRUE(
      r.Feed(pcSonyPrivateIFD1, 0x7200, ttLong, 1, Longs({1000}, true)));
  EXPECT_TRUE(r.Feed(pcSonyPrivateIFD1, 0x7201, ttLong, 1, Longs({64}, true)));
  // Four plain bytes are joined into one number with the first byte highest.
  EXPECT_TRUE(r.Feed(pcSonyPrivateIFD1, 0x7221, ttUndefined, 4,
                     Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(r.shared.fSonySR2SubOffset, 1000u);
  EXPECT_EQ(r.shared.fSonySR2SubLength, 64u);
  EXPECT_EQ(r.shared.fSonySR2Key, 0x12345678u);

  MakerRecords p;
  EXPECT_TRUE(p.Feed(pcSonyPrivateIFD2, 0x7310, ttShort, 4,
                     Words({128, 129, 130, 131})));
  EXPECT_EQ(p.shared.fBlackLevel[3], 131.0);
  // The two level tags differ in order. Here green comes first and last with red and blue between,
  // so 256 / 512 = 0.5 and 256 / 128 = 2. Tag 0x7313 runs red, green, green, blue: 1024 / 2048 =
  // 0.5 and 1024 / 512 = 2.
  EXPECT_FALSE(p.Feed(pcSonyPrivateIFD2, 0x7303, ttShort, 4,
                      Words({256, 512, 128, 256})));
  EXPECT_EQ(p.Neutral(), (std::vector<double>{0.5, 1.0, 2.0}));
  EXPECT_FALSE(p.Feed(pcSonyPrivateIFD2, 0x7313, ttSShort, 4,
                      Words({2048, 1024, 1024, 512})));
  EXPECT_EQ(p.Neutral(), (std::vector<double>{0.5, 1.0, 2.0}));
  // 0/0 is no focal length and leaves the field unset.
  EXPECT_FALSE(p.Feed(pcSonyPrivateIFD2, 0x74A3, ttRational, 1, Longs({0, 0})));
  EXPECT_EQ(p.exif.fLensInfo[0], U(0, 0));
  EXPECT_FALSE(
      p.Feed(pcSonyPrivateIFD2, 0x74A3, ttRational, 1, Longs({18, 1})));
  EXPECT_EQ(p.exif.fLensInfo[0], U(18, 1));
  // The area is refused until the camera index is one that uses it, here 288. The values then run
  // left, top, right, bottom.
  EXPECT_FALSE(
      p.Feed(pcSonyPrivateIFD2, 0x74C3, ttShort, 4, Words({10, 20, 30, 40})));
  p.shared.fCameraIndex = 288;
  EXPECT_TRUE(
      p.Feed(pcSonyPrivateIFD2, 0x74C3, ttShort, 4, Words({10, 20, 30, 40})));
  EXPECT_EQ(p.shared.fActiveArea, dng_rect_int32(20, 10, 40, 30));
}

// The distance sits in bytes 76 to 79 and is read high byte first whatever the stream's order:
// 0x09C4 is 2500 mm. A stored 0 means infinity. A block of 79 bytes is too short to hold the
// value, so it is consumed without setting a distance.
TEST(MinoltaMakerNote, CameraSettingsAreBigEndian) {
  for (bool big : {false, true}) {
    MakerRecords r;
    r.bigEndian = big;
    Bytes settings(80, 0);
    settings[76] = 0;
    settings[77] = 0;
    settings[78] = 0x09;
    settings[79] = 0xC4;  // 2500 mm, big-endian
    EXPECT_TRUE(r.Feed(pcMinoltaMakerNote, 3, ttUndefined, 80, settings));
    EXPECT_EQ(r.exif.fApproximateFocusDistance, U(2500, 1000));
    EXPECT_EQ(r.exif.fSubjectDistance, U(2500, 1000));
  }
  MakerRecords zero;
  EXPECT_TRUE(zero.Feed(pcMinoltaMakerNote, 3, ttUndefined, 80, Bytes(80)));
  EXPECT_EQ(zero.exif.fApproximateFocusDistance, U(0xFFFFFFFFu, 1));
  MakerRecords shortSettings;
  EXPECT_TRUE(
      shortSettings.Feed(pcMinoltaMakerNote, 3, ttUndefined, 79, Bytes(79)));
  EXPECT_FALSE(shortSettings.exif.HasFocusDistance());
}

TEST(MinoltaMakerNote, ThumbnailAndFlash) {
  MakerRecords r;
  // The last argument is a base of 1000 that is added to the stored offset: 1000 + 500 = 1500.
  EXPECT_TRUE(r.Feed(pcMinoltaMakerNote, 136, ttLong, 1, Longs({500}), 1000));
  EXPECT_EQ(r.shared.fPreviewOffset, 1500u);
  EXPECT_TRUE(r.Feed(pcMinoltaMakerNote, 137, ttLong, 1, Longs({7000})));
  EXPECT_EQ(r.shared.fPreviewLength, 7000u);
  // The numerator is passed as an unsigned bit pattern and must come back as a negative one, -1/3.
  EXPECT_TRUE(r.Feed(pcMinoltaMakerNote, 260, ttSRational, 1,
                     Longs({uint32_t(-1), 3})));
  EXPECT_EQ(r.exif.fFlashCompensation, dng_ratio_s32(-1, 3));
}

}  // namespace maker_sony_test
