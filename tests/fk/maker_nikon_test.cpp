/*
 * Feeds single Nikon maker-note tags to the engine's parser and checks what ends up in the Exif
 * and shared records. A test makes a fresh MakerRecords, sets the camera index and sometimes the
 * cipher keys, then calls Feed, since the same tag can be read, skipped or refused depending on
 * the camera. Feed's result and the stored fields are checked separately: a tag can return true
 * and store nothing, or return false and still store a value. The cipher has a test of its own,
 * and the lens data tests then use it to encipher their input.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_values.h"
#include "fk/read/fk_maker_notes.h"
#include "fk/read/fk_maker_tables.h"
#include "tests/fk/maker_test_support.h"

namespace maker_nikon_test {

using fktest::Ascii;
using fktest::Bytes;
using fktest::Longs;
using fktest::MakerRecords;
using fktest::PutWord;
using fktest::Words;

// Values for fCameraIndex, by which the parser tells the bodies apart. They have to follow the
// engine's own numbering, or the tests would exercise another camera's branch.
constexpr uint32_t kE5000 = 145;
constexpr uint32_t kE5400 = 146;
constexpr uint32_t kP6000 = 151;
constexpr uint32_t kP7000 = 152;
constexpr uint32_t kD1 = 153;
constexpr uint32_t kD100 = 156;
constexpr uint32_t kD2H = 157;
constexpr uint32_t kD70 = 160;
constexpr uint32_t kD3 = 168;
constexpr uint32_t kD90 = 174;

TEST(NikonCipher, TablesAndKeys) {
  EXPECT_EQ(NikonCipherTable1()[0], 0xC1);
  EXPECT_EQ(NikonCipherTable1()[255], 0xC7);
  EXPECT_EQ(NikonCipherTable2()[0], 0xA7);
  EXPECT_EQ(NikonCipherTable2()[255], 0x2F);

  // Keys 0 and 0: ci 0xC1, cj 0x60, ck 0xA7; zeros decipher to the key
  // stream 0x07, 0x28, ...
  uint8_t zeros[6] = {};
  // Deciphering starts at byte 4, so byte 3 stays zero. The stream adds up products modulo 256:
  // 0xA7 + 0xC1 * 0x60 ends in 0x07, and adding 0xC1 * 0x61 to that ends in 0x28.
  DecryptNikonBlock(zeros, 6, 4, 0, 0);
  EXPECT_EQ(zeros[3], 0);
  EXPECT_EQ(zeros[4], 0x07);
  EXPECT_EQ(zeros[5], 0x28);

  // The cipher is its own inverse.
  uint8_t data[32];
  for (int i = 0; i < 32; ++i) data[i] = uint8_t(i * 7);
  uint8_t copy[32];
  std::memcpy(copy, data, 32);
  DecryptNikonBlock(data, 32, 4, 0x1234, 77);
  // Without this check a cipher that changed nothing would also pass the round trip.
  EXPECT_NE(std::memcmp(data, copy, 32), 0);
  DecryptNikonBlock(data, 32, 4, 0x1234, 77);
  EXPECT_EQ(std::memcmp(data, copy, 32), 0);

  // A missing key (-1) acts as 0xFF.
  uint8_t a[16] = {}, b[16] = {};
  DecryptNikonBlock(a, 16, 0, -1, -1);
  // The count key 0x1FF gives the same result as 0xFF, so only its low byte matters.
  DecryptNikonBlock(b, 16, 0, 0xFF, 0x1FF);
  EXPECT_EQ(std::memcmp(a, b, 16), 0);
}

TEST(NikonMakerNote, IsoTag) {
  // With a first word of 0 the second is the speed, and 40 is too low to be stored. The pair 1, 0
  // means 6400 on the P7000 but leaves the D90's speed at 0.
  struct Case {
    uint32_t camera, first, second, expected;
  } cases[] = {
      {kD90, 0, 1600, 1600},
      {kD90, 0, 40, 0},
      {kP7000, 1, 0, 6400},
      {kD90, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // Fresh records for each case, so an expected 0 means the tag left the speed alone.
    MakerRecords r;
    r.shared.fCameraIndex = c.camera;
    EXPECT_TRUE(
        r.Feed(pcNikonMakerNote, 2, ttShort, 2, Words({c.first, c.second})));
    EXPECT_EQ(r.exif.fISOSpeedRatings[0], c.expected) << c.second;
  }
  // A single word is refused, since the tag needs both.
  MakerRecords r;
  EXPECT_FALSE(r.Feed(pcNikonMakerNote, 2, ttShort, 1, Words({800})));
}

TEST(NikonMakerNote, WhiteBalanceLevels) {
  // R, B, G1, G2 as rationals.
  auto levels = [](uint32_t r, uint32_t b, uint32_t g1, uint32_t g2) {
    return Longs({r, 1, b, 1, g1, 1, g2, 1});
  };
  {
    MakerRecords r;
    r.shared.fCameraIndex = kD90;
    EXPECT_TRUE(
        r.Feed(pcNikonMakerNote, 12, ttRational, 4, levels(2, 4, 1, 1)));
    // The neutral is green divided by each level, in the order R, G, B although blue comes second
    // in the tag: 1/2, 1, 1/4.
    EXPECT_EQ(r.Neutral(), (std::vector<double>{0.5, 1.0, 0.25}));
  }
  {
    // A zero is consumed without effect.
    MakerRecords r;
    r.shared.fCameraIndex = kD90;
    EXPECT_TRUE(
        r.Feed(pcNikonMakerNote, 12, ttRational, 4, levels(2, 0, 1, 1)));
    EXPECT_TRUE(r.Neutral().empty());
  }
  {
    MakerRecords r;
    // On the E5000 the same levels are consumed but give no neutral.
    r.shared.fCameraIndex = kE5000;
    EXPECT_TRUE(
        r.Feed(pcNikonMakerNote, 12, ttRational, 4, levels(2, 4, 1, 1)));
    EXPECT_TRUE(r.Neutral().empty());
  }
  {
    // The D1's levels are an analog balance, in files that are not DNGs.
    MakerRecords r;
    r.shared.fCameraIndex = kD1;
    EXPECT_TRUE(
        r.Feed(pcNikonMakerNote, 12, ttRational, 4, levels(2, 4, 1, 3)));
    ASSERT_EQ(r.shared.fAnalogBalance.Count(), 3u);
    // The greens are 1 and 3 here, so neither of them alone would give the expected 2.0, which is
    // their mean.
    EXPECT_EQ(r.shared.fAnalogBalance[1], 2.0);
    EXPECT_EQ(r.shared.fAsShotNeutral[0], 1.0);
    EXPECT_TRUE(r.Neutral().empty());
  }
  {
    MakerRecords r;
    r.shared.fCameraIndex = kD1;
    // A DNG has analog balance and neutral tags of its own, so with a version set the levels are
    // consumed and both vectors stay empty.
    r.shared.fDNGVersion = dngVersion_1_3_0_0;
    EXPECT_TRUE(
        r.Feed(pcNikonMakerNote, 12, ttRational, 4, levels(2, 4, 1, 3)));
    EXPECT_TRUE(r.shared.fAnalogBalance.IsEmpty());
    EXPECT_TRUE(r.shared.fAsShotNeutral.IsEmpty());
  }
}

TEST(NikonMakerNote, SerialNumberText) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"NO= 3001234", "3001234"}, {"no=3001234", "3001234"},
      {"0000000", "kept"},        {"", "kept"},
      {"4012345", "4012345"},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    r.shared.fCameraIndex = kD90;
    // For these cases the field is filled beforehand, which shows that an empty or all-zero number
    // does not overwrite an earlier one. The other cases show "NO=" dropped in either letter case,
    // along with a space after it.
    const bool keep = std::strcmp(c.expected, "kept") == 0;
    if (keep) r.exif.fCameraSerialNumber.AssignText("kept");
    const Bytes text = Ascii(c.text);
    EXPECT_TRUE(
        r.Feed(pcNikonMakerNote, 29, ttAscii, uint32_t(text.size()), text));
    EXPECT_STREQ(r.exif.fCameraSerialNumber.Text(), c.expected) << c.text;
  }
  // The D1 is not among the bodies whose tag 29 is read, so Feed refuses it.
  MakerRecords notListed;
  notListed.shared.fCameraIndex = kD1;
  EXPECT_FALSE(
      notListed.Feed(pcNikonMakerNote, 29, ttAscii, 8, Ascii("1234567")));
}

// Twelve steps of the byte double the speed, with 60 standing for ISO 100: 72 gives 200, 96 gives
// 100 * 2^3 = 800, and 180 gives 100 * 2^10 = 102400. The byte 255 gives no speed.
TEST(NikonMakerNote, IsoInformationByte) {
  struct Case {
    uint32_t b, expected;
  } cases[] = {{72, 200}, {255, 0}, {60, 100}, {180, 102400}, {96, 800}};
  for (const Case& c : cases) {
    MakerRecords r;
    r.shared.fCameraIndex = kD3;
    Bytes value(14, 0);
    value[0] = uint8_t(c.b);
    // Feed returns false even where the speed is stored, so its result does not tell whether the
    // byte was used.
    EXPECT_FALSE(r.Feed(pcNikonMakerNote, 37, ttUndefined, 14, value));
    EXPECT_EQ(r.exif.fISOSpeedRatings[0], c.expected) << c.b;
  }
}

// Lens data of `version` with the ID, focus and key bytes at their places.
Bytes LensData(const char* version, size_t size, uint8_t id, uint8_t focus,
               uint8_t key, uint8_t byte8 = 20) {
  Bytes b(size, 0);
  std::memcpy(b.data(), version, 4);
  // Version 0204 holds these three bytes one place further back than the others: 12, 10 and 13
  // instead of 11, 9 and 12. Byte 8 does not move.
  const bool v204 = std::strcmp(version, "0204") == 0;
  b[8] = byte8;
  b[v204 ? 12 : 11] = id;
  b[v204 ? 10 : 9] = focus;
  b[v204 ? 13 : 12] = key;
  return b;
}

TEST(NikonMakerNote, LensData) {
  // Covers the limits of valid data. 0204 needs 20 bytes while 0201 gets by with 19, and 0100 is
  // not accepted. An ID of 0 leaves both the lens text and the distance unset, though the key is
  // still stored. A byte 8 of 15 turns the distance into 0xFFFFFFFF/1, the Exif form of infinity,
  // where 20 lets focus byte 80 give 100/100, or 1 m.
  struct Case {
    const char* what;
    Bytes data;
    bool valid;
    int32_t key;
    const char* lensID;
    dng_ratio_u32 distance;
  } cases[] = {
      {"0204 without ID",
       LensData("0204", 20, 0, 80, 84),
       true,
       84,
       "",
       {0, 0}},
      {"0204 focus 80",
       LensData("0204", 20, 7, 80, 84),
       true,
       84,
       "7",
       {100, 100}},
      {"0201 near infinity",
       LensData("0201", 19, 9, 80, 64, 15),
       true,
       64,
       "9",
       {0xFFFFFFFFu, 1}},
      {"0204 too short",
       LensData("0204", 19, 7, 80, 84),
       false,
       -1,
       "",
       {0, 0}},
      {"0100", LensData("0100", 20, 7, 80, 84), false, -1, "", {0, 0}},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    r.shared.fCameraIndex = kD1;  // not enciphered
    // Returns true for refused data too, so validity shows only in the fields below.
    EXPECT_TRUE(r.Feed(pcNikonMakerNote, 152, ttUndefined,
                       uint32_t(c.data.size()), c.data))
        << c.what;
    EXPECT_EQ(r.shared.fNikonLensDataValid, c.valid) << c.what;
    EXPECT_EQ(r.shared.fNikonLensID, c.key) << c.what;
    EXPECT_STREQ(r.exif.fLensID.Text(), c.lensID) << c.what;
    EXPECT_EQ(r.exif.fApproximateFocusDistance, c.distance) << c.what;
    EXPECT_EQ(r.exif.fSubjectDistance, c.distance) << c.what;
  }
}

TEST(NikonMakerNote, EncipheredLensDataOfNewerBodies) {
  Bytes data = LensData("0204", 20, 147, 80, 72);
  // Enciphers the plain block with the keys that the records receive below; any other pair would
  // make the D90 read a wrong ID.
  DecryptNikonBlock(data.data(), 20, 4, 0x5A, 0x33);
  MakerRecords r;
  r.shared.fCameraIndex = kD90;
  r.shared.fNikonSerialKey = 0x5A;
  r.shared.fNikonCountKey = 0x33;
  EXPECT_TRUE(r.Feed(pcNikonMakerNote, 152, ttUndefined, 20, data));
  EXPECT_STREQ(r.exif.fLensID.Text(), "147");
  EXPECT_EQ(r.shared.fNikonLensID, 72);

  // A huge count reads only the first 4096 bytes (here: what is there).
  MakerRecords big;
  big.shared.fCameraIndex = kD1;
  Bytes large = LensData("0204", 5000, 5, 80, 1);
  EXPECT_TRUE(big.Feed(pcNikonMakerNote, 152, ttUndefined, 5000, large));
  EXPECT_STREQ(big.exif.fLensID.Text(), "5");
}

TEST(NikonMakerNote, ColourBalanceTagsCheckTheirCounts) {
  {
    Bytes b;
    // PutWord counts in words, so word 5 is byte 10 and word 8 ends at byte 18, the least count
    // accepted. The neutral is 256/512 for red and 256/128 for blue.
    PutWord(b, 5, 512);
    PutWord(b, 6, 256);
    PutWord(b, 7, 256);
    PutWord(b, 8, 128);
    MakerRecords r;
    r.shared.fCameraIndex = kD2H;
    EXPECT_TRUE(r.Feed(pcNikonMakerNote, 151, ttUndefined, 18, b));
    EXPECT_EQ(r.Neutral(), (std::vector<double>{0.5, 1.0, 2.0}));
    MakerRecords cut;
    cut.shared.fCameraIndex = kD2H;
    EXPECT_FALSE(cut.Feed(pcNikonMakerNote, 151, ttUndefined, 17, b));
    EXPECT_TRUE(cut.Neutral().empty());
  }
  {
    Bytes b;
    // The D100 has no green words here: red and blue are measured against 256. Word 37 ends at
    // byte 76, hence the refusal at 75.
    PutWord(b, 36, 512);
    PutWord(b, 37, 128);
    MakerRecords r;
    r.shared.fCameraIndex = kD100;
    EXPECT_TRUE(r.Feed(pcNikonMakerNote, 151, ttUndefined, 76, b));
    EXPECT_EQ(r.Neutral(), (std::vector<double>{0.5, 1.0, 2.0}));
    MakerRecords cut;
    cut.shared.fCameraIndex = kD100;
    EXPECT_FALSE(cut.Feed(pcNikonMakerNote, 151, ttUndefined, 75, b));
  }
  {
    Bytes b;
    // Blue comes before the second green in this layout, and word 13 ends at byte 28.
    PutWord(b, 10, 512);  // a
    PutWord(b, 11, 256);  // b
    PutWord(b, 12, 128);  // d
    PutWord(b, 13, 256);  // c
    MakerRecords r;
    r.shared.fCameraIndex = kD70;
    EXPECT_TRUE(r.Feed(pcNikonMakerNote, 151, ttUndefined, 28, b));
    EXPECT_EQ(r.Neutral(), (std::vector<double>{0.5, 1.0, 2.0}));
  }
  {
    // Tag 20, big-endian words at 1248 and 1250 of a 2560-byte value.
    Bytes b(2560, 0);
    PutWord(b, 624, 512, true);
    PutWord(b, 625, 128, true);
    MakerRecords r;
    r.shared.fCameraIndex = kE5400;
    EXPECT_TRUE(r.Feed(pcNikonMakerNote, 20, ttUndefined, 2560, b));
    EXPECT_EQ(r.Neutral(), (std::vector<double>{0.5, 1.0, 2.0}));
  }
  {
    // The P6000 reads words at 1556 and 1568: a shorter value is refused.
    Bytes b(1570, 0);
    // Words 778 and 784 are the bytes 1556 and 1568, so the second ends exactly at 1570 and one
    // byte less cuts it.
    PutWord(b, 778, 512);
    PutWord(b, 784, 128);
    MakerRecords r;
    r.shared.fCameraIndex = kP6000;
    EXPECT_TRUE(r.Feed(pcNikonMakerNote, 20, ttUndefined, 1570, b));
    EXPECT_EQ(r.Neutral(), (std::vector<double>{0.5, 1.0, 2.0}));
    MakerRecords cut;
    cut.shared.fCameraIndex = kP6000;
    EXPECT_FALSE(cut.Feed(pcNikonMakerNote, 20, ttUndefined, 1569, b));
    EXPECT_TRUE(cut.Neutral().empty());
  }
  {
    Bytes b(70, 0);
    // The levels stand at every second word from 28 on. The last of them ends at byte 70, which
    // sets the least count. The black level is read from the same value.
    PutWord(b, 16, 600);  // black
    PutWord(b, 28, 256);  // a
    PutWord(b, 30, 512);  // b
    PutWord(b, 32, 512);  // c
    PutWord(b, 34, 128);  // d
    MakerRecords r;
    r.shared.fCameraIndex = kP7000;
    EXPECT_TRUE(r.Feed(pcNikonMakerNote, 20, ttUndefined, 70, b));
    EXPECT_EQ(r.Neutral(), (std::vector<double>{1.0, 1.0, 2.0}));
    EXPECT_EQ(r.shared.fBlackLevel[2], 600.0);
    MakerRecords cut;
    cut.shared.fCameraIndex = kP7000;
    EXPECT_FALSE(cut.Feed(pcNikonMakerNote, 20, ttUndefined, 69, b));
  }
}

TEST(NikonMakerNote, LensRangeAndShutterCount) {
  MakerRecords r;
  EXPECT_TRUE(r.Feed(pcNikonMakerNote, 132, ttRational, 4,
                     Longs({180, 10, 550, 10, 35, 10, 56, 10})));
  EXPECT_TRUE(r.shared.fNikonLensInfoSeen);
  // The ratio is kept as written, 550/10, and not reduced to 55/1.
  EXPECT_EQ(r.exif.fLensInfo[1], dng_ratio_u32(550, 10));
  EXPECT_TRUE(r.Feed(pcNikonMakerNote, 167, ttLong, 1, Longs({31337})));
  // The shutter count of tag 167 is stored as the image number.
  EXPECT_EQ(r.exif.fImageNumber, 31337u);
}

}  // namespace maker_nikon_test
