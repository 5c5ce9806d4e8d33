/*
 * Feeds single maker-note tags to the parsers and compares what lands in two records: r.exif,
 * which holds the metadata, and r.shared, which holds state that later tags depend on. Where a tag
 * is read only for certain cameras, the test sets the model or camera index before calling Feed
 * with parent, tag code, type, count and bytes. Feed's result says whether the tag was consumed,
 * which is separate from whether its value was used, so the tests check both. The last test gives
 * up exact results and sweeps parents, tags, types and counts over pseudo-random bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dng/io/dng_tag_codes.h"
#include "fk/read/fk_maker_tables.h"
#include "tests/fk/maker_test_support.h"

namespace maker_other_test {

using fktest::Ascii;
using fktest::Bytes;
using fktest::Floats;
using fktest::Longs;
using fktest::MakerRecords;
using fktest::PutLong;
using fktest::PutWord;
using fktest::Words;

using Neutral = std::vector<double>;

dng_ratio_u32 U(uint32_t n, uint32_t d) { return dng_ratio_u32(n, d); }

// Passed to Feed both under pcLeafRecord and under parent 0; the walk over the records must start
// in either case.
constexpr uint32_t kLeafPrivateData = 34310;
// Index into the camera table. It selects which tag carries the white balance for a given mode in
// the Kodak test.
constexpr uint32_t kKodakZ980 = 133;

// The lens number is the value without its two lowest bits: 116 / 4 = 29, 209 / 4 = 52 with 1 left
// over, and 45 / 4 = 11 with 1 left over. Feed returns false even in the rows that set a lens, so
// a false result must not be taken to mean that nothing was stored.
TEST(LeicaMakerNote, MLensType) {
  // Pins the number of rows, so that a row lost or added while editing the table is noticed.
  EXPECT_EQ(LeicaMLensTable().size(), 36u);
  struct Case {
    const char* model;
    uint32_t value;
    const char* lensID;
    const char* lens;
  } cases[] = {
      {"M8", 45, "", ""},  // number 11 is not in the table
      {"M8", 116, "29", "Leica Summilux-M 35mm f/1.4 ASPH."},
      {"LEICA M9 Digital Camera", 209, "52", "Super-Elmar-M 18mm f/3.8 ASPH."},
      {"m8", 116, "", ""},  // containment is case-sensitive
  };
  for (const Case& c : cases) {
    MakerRecords r;
    r.exif.fModel.AssignText(c.model);
    EXPECT_FALSE(r.Feed(pcLeicaMakerNote, 784, ttLong, 1, Longs({c.value})));
    EXPECT_STREQ(r.exif.fLensID.Text(), c.lensID) << c.value;
    EXPECT_STREQ(r.exif.fLensName.Text(), c.lens) << c.value;
  }
}

// Two tags carry a distance in millimetres, and they differ in what they fill. Tag 772 on an S2
// sets the approximate distance alone and is consumed; tag 1034 on an X1 sets both distances and
// is not consumed. Each block uses a new record so that a distance from an earlier block cannot
// satisfy a later check.
TEST(LeicaMakerNote, FocusDistances) {
  {
    MakerRecords r;
    r.exif.fModel.AssignText("S2");
    // The largest word stands for infinity, which the metadata expresses as 0xFFFFFFFF over 1 and
    // not as 65535 mm.
    EXPECT_TRUE(r.Feed(pcLeicaMakerNote, 772, ttShort, 1, Words({0xFFFF})));
    EXPECT_EQ(r.exif.fApproximateFocusDistance, U(0xFFFFFFFFu, 1));
    EXPECT_EQ(r.exif.fSubjectDistance, U(0, 0));
  }
  {
    MakerRecords r;
    r.exif.fModel.AssignText("S2");
    EXPECT_TRUE(r.Feed(pcLeicaMakerNote, 772, ttShort, 1, Words({2500})));
    // 2500 mm is stored in hundredths of a metre: 2500 / 10 = 250, over 100, which is 2.5 m.
    EXPECT_EQ(r.exif.fApproximateFocusDistance, U(250, 100));
    EXPECT_EQ(r.exif.fSubjectDistance, U(0, 0));
  }
  {
    MakerRecords r;
    // Unlike the M8 check above, this model comparison ignores case: the lower-case text here and
    // the upper-case one below are both accepted.
    r.exif.fModel.AssignText("leica x1");
    EXPECT_FALSE(
        r.Feed(pcLeicaMakerNote, 1034, ttShort, 4, Words({1500, 0, 0, 0})));
    EXPECT_EQ(r.exif.fApproximateFocusDistance, U(150, 100));
    EXPECT_EQ(r.exif.fSubjectDistance, U(150, 100));
  }
  {
    MakerRecords r;
    r.exif.fModel.AssignText("LEICA X1");
    // For this tag 0xFFFE already counts as infinity, one below the word used for tag 772.
    EXPECT_FALSE(
        r.Feed(pcLeicaMakerNote, 1034, ttShort, 4, Words({0xFFFE, 0, 0, 0})));
    EXPECT_EQ(r.exif.fSubjectDistance, U(0xFFFFFFFFu, 1));
  }
  {
    MakerRecords r;
    // Another X model must not be read through the X1 rule, so neither distance may appear.
    r.exif.fModel.AssignText("LEICA X2");
    EXPECT_FALSE(
        r.Feed(pcLeicaMakerNote, 1034, ttShort, 4, Words({1500, 0, 0, 0})));
    EXPECT_FALSE(r.exif.HasFocusDistance());
  }
}

TEST(LeicaMakerNote, ApertureAndLensName) {
  MakerRecords r;
  r.exif.fModel.AssignText("M9");
  // A zero denominator has no value as an f-number, so the field keeps its initial 0/0. The signed
  // rational that follows is accepted, which shows that both rational types are read.
  EXPECT_FALSE(r.Feed(pcLeicaMakerNote, 787, ttRational, 1, Longs({4, 0})));
  EXPECT_EQ(r.exif.fFNumber, U(0, 0));
  EXPECT_FALSE(r.Feed(pcLeicaMakerNote, 787, ttSRational, 1, Longs({4, 1})));
  EXPECT_EQ(r.exif.fFNumber, U(4, 1));

  MakerRecords s2;
  s2.exif.fModel.AssignText("S2");
  // The count of 20 covers 19 characters and the terminator. Blanks are trimmed at both ends
  // before the name is stored.
  EXPECT_TRUE(s2.Feed(pcLeicaMakerNote, 771, ttAscii, 20,
                      Ascii("  Summarit-S 70mm  ")));
  EXPECT_STREQ(s2.exif.fLensName.Text(), "Summarit-S 70mm");
}

// The balance needs three tags in order: 162 chooses the setting, 163 a fine shift, and 178 brings
// the table in which those two select an entry. If the table came first, it would be read with the
// initial setting and shift.
TEST(MamiyaMakerNote, WhiteBalanceTable) {
  MakerRecords r;
  EXPECT_TRUE(r.Feed(pcMamiyaMakerNote, 162, ttShort, 1, Words({5})));
  EXPECT_TRUE(r.Feed(pcMamiyaMakerNote, 163, ttShort, 1, Words({6})));
  EXPECT_EQ(r.shared.fMamiyaWBShift, -2);
  Bytes table(2176, 0);
  // Offset 576 is entry 36 of 16 bytes each. That agrees with seven entries per setting and the
  // unshifted one in the middle: 5 x 7 + 3 - 2 = 36. The four levels give the neutral as green
  // over level: 1024 / 512 = 2, 1, and 1024 / 2048 = 0.5.
  PutLong(table, 576, 512);
  PutLong(table, 580, 1024);
  PutLong(table, 584, 1024);
  PutLong(table, 588, 2048);
  EXPECT_TRUE(r.Feed(pcMamiyaMakerNote, 178, ttUndefined, 2176, table));
  EXPECT_EQ(r.Neutral(), (Neutral{2.0, 1.0, 0.5}));

  // A setting of 28..100 reads (index + 35) x 16: 100 reads the last
  // entry, at 2160.
  MakerRecords far;
  PutLong(table, 2160, 256);
  PutLong(table, 2164, 512);
  PutLong(table, 2168, 512);
  PutLong(table, 2172, 1024);
  EXPECT_TRUE(far.Feed(pcMamiyaMakerNote, 162, ttShort, 1, Words({100})));
  EXPECT_TRUE(far.Feed(pcMamiyaMakerNote, 178, ttUndefined, 2176, table));
  EXPECT_EQ(far.Neutral(), (Neutral{2.0, 1.0, 0.5}));
  // A zero first or last level is no balance.
  MakerRecords zero;
  // Setting 1 selects a part of the table that was left at zero. The tag still counts as consumed,
  // but no neutral is set, which avoids a division by zero.
  EXPECT_TRUE(zero.Feed(pcMamiyaMakerNote, 162, ttShort, 1, Words({1})));
  EXPECT_TRUE(zero.Feed(pcMamiyaMakerNote, 178, ttUndefined, 2176, table));
  EXPECT_TRUE(zero.Neutral().empty());

  MakerRecords bad;
  // A setting of 20 lies outside the accepted values, so the stored index stays 0.
  EXPECT_FALSE(bad.Feed(pcMamiyaMakerNote, 162, ttShort, 1, Words({20})));
  EXPECT_EQ(bad.shared.fMamiyaWBIndex, 0u);
  // One byte less than the full 2176 is refused as a whole, even though the selected entry might
  // lie inside the data.
  EXPECT_FALSE(bad.Feed(pcMamiyaMakerNote, 178, ttUndefined, 2175,
                        Bytes(table.begin(), table.end() - 1)));

  // Values 1 to 3 shift upwards by that amount, and 5 to 7 shift downwards by 4 minus the value: 4
  // - 5 = -1, 4 - 7 = -3.
  struct Shift {
    uint32_t v;
    int32_t d;
  } shifts[] = {{1, 1}, {3, 3}, {5, -1}, {7, -3}};
  for (const Shift& s : shifts) {
    MakerRecords m;
    EXPECT_TRUE(m.Feed(pcMamiyaMakerNote, 163, ttShort, 1, Words({s.v})));
    EXPECT_EQ(m.shared.fMamiyaWBShift, s.d) << s.v;
  }
  MakerRecords black;
  // A black level of 4096 is consumed but not stored, while 300 is, and that single word reaches
  // the fourth of the four levels.
  EXPECT_TRUE(black.Feed(pcMamiyaMakerNote, 155, ttShort, 1, Words({4096})));
  EXPECT_EQ(black.shared.fBlackLevel[0], 0.0);
  EXPECT_TRUE(black.Feed(pcMamiyaMakerNote, 155, ttShort, 1, Words({300})));
  EXPECT_EQ(black.shared.fBlackLevel[3], 300.0);
}

// The mode must arrive through 0xFA0D before the levels, since camera and mode together decide
// which tag may set the balance. The Z980 takes 0xFA27 in mode 2 and 0xFA28 in mode 1; a camera
// that was not identified takes 0xFA12 in mode 0. Levels 512, 256, 128 become 256 / 512 = 0.5, 1
// and 256 / 128 = 2.
TEST(KodakKDC, WhiteBalancePerMode) {
  struct Case {
    uint32_t camera, mode, tag;
    bool acts;
  } cases[] = {
      {kKodakZ980, 2, 0xFA28, false},
      {kKodakZ980, 2, 0xFA27, true},
      {kKodakZ980, 1, 0xFA28, true},
      {kKodakZ980, 0, 0xFA12, false},
      {kCameraNotIdentified, 0, 0xFA12, true},
      {kCameraNotIdentified, 2, 0xFA27, false},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    r.shared.fCameraIndex = c.camera;
    EXPECT_TRUE(r.Feed(tcKodakDCRPrivateIFD, 0xFA0D, ttByte, 1,
                       Bytes{uint8_t(c.mode)}));
    EXPECT_EQ(r.shared.fKodakWBMode, c.mode);
    (void)r.Feed(tcKodakDCRPrivateIFD, c.tag, ttLong, 3,  // never consumed
                 Longs({512, 256, 128}));
    // The directory is marked as seen in every row, including those whose levels are ignored.
    EXPECT_TRUE(r.shared.fKodakSeen);
    EXPECT_EQ(r.Neutral(), (c.acts ? Neutral{0.5, 1.0, 2.0} : Neutral{}))
        << c.tag << " mode " << c.mode;
  }
}

// One text value holds several settings, one per line. The letter M becomes exposure program 1,
// and a shutter of 2 is two seconds, not 1/2. The mode arrives here as a short under tag 1020 but
// lands in the same field that 0xFA0D fills from a byte.
TEST(KodakDirectory, ExposureTextAndMode) {
  MakerRecords r;
  const Bytes text = Ascii("ISO: 200\nShutter: 2\nExposure Mode: M\n");
  EXPECT_TRUE(
      r.Feed(tcKodakKDCPrivateIFD, 1009, ttAscii, uint32_t(text.size()), text));
  EXPECT_EQ(r.exif.fISOSpeedRatings[0], 200u);
  EXPECT_EQ(r.exif.fExposureTime, U(2, 1));
  EXPECT_EQ(r.exif.fExposureProgram, 1u);
  EXPECT_TRUE(r.Feed(tcKodakKDCPrivateIFD, 1020, ttShort, 1, Words({3})));
  EXPECT_EQ(r.shared.fKodakWBMode, 3u);
}

// A Leaf record: mark, name, size, data.
Bytes LeafRecord(const char* name, const Bytes& data, bool big = true,
                 int32_t sizeShift = 0) {
  // The header takes 52 bytes: the mark at 0, the name from 8 and the data size at 48. The zero
  // fill terminates the name, which must stay under 40 bytes because the size is written after it
  // and would overwrite its tail.
  Bytes b(52, 0);
  PutLong(b, 0, 0x504B5453, big);
  std::memcpy(b.data() + 8, name, std::strlen(name));
  PutLong(b, 48, uint32_t(int32_t(data.size()) + sizeShift), big);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Adds no terminator, so a record's size is exactly the length of its text.
Bytes LeafText(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Joins records back to back without padding, which is how the walk expects the next one: directly
// after the data of the last.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The first neutral number is the reference that divides the other three: 1000, 500, 1000, 800
// give 0.5, 1 and 0.8. A rectangle is given as top, left, bottom, right; the empty one has top and
// bottom both 10 and is dropped. The nested row shows that data made of records is walked in turn
// and that names match regardless of case.
TEST(LeafPrivateData, Records) {
  struct Case {
    const char* what;
    Bytes data;
    Neutral neutral;
    dng_rect_int32 area;
  } cases[] = {
      {"neutrals",
       LeafRecord("NeutObj_neutrals", LeafText("1000\n500\n1000\n800\n")),
       {0.5, 1.0, 0.8},
       {}},
      {"valid rect",
       LeafRecord("CaptProf_CCD_valid_rect", LeafText("10\n20\n4000\n5000\n")),
       {},
       {10, 20, 4000, 5000}},
      {"empty rect",
       LeafRecord("CaptProf_CCD_valid_rect", LeafText("10\n20\n10\n5000\n")),
       {},
       {}},
      {"nested",
       LeafRecord("Outer", Concat({LeafRecord("x", LeafText("1\n")),
                                   LeafRecord("NEUTOBJ_NEUTRALS",
                                              LeafText("2\n1\n2\n4\n"))})),
       {0.5, 1.0, 2.0},
       {}},
  };
  for (const Case& c : cases) {
    MakerRecords r;
    // LeafRecord writes big-endian unless told otherwise, and the mark and size are read in the
    // stream's order.
    r.bigEndian = true;
    // A trailing byte keeps the last record inside the walk's bound.
    Bytes value = c.data;
    value.push_back(0);
    EXPECT_TRUE(r.Feed(pcLeafRecord, kLeafPrivateData, ttUndefined,
                       uint32_t(value.size()), value))
        << c.what;
    EXPECT_TRUE(r.shared.fLeafSeen);
    EXPECT_EQ(r.Neutral(), c.neutral) << c.what;
    EXPECT_EQ(r.shared.fActiveArea, c.area) << c.what;
  }
}

TEST(LeafPrivateData, SerialAndPreview) {
  std::string serial(50, 'x');
  // The serial number is the 11 characters from position 17; the surrounding filler must not get
  // into the text.
  serial.replace(17, 11, "AB123456789");
  const Bytes records =
      Concat({LeafRecord("CaptProf_serial_number", LeafText(serial)),
              LeafRecord("JPEG_preview_data", Bytes(100, 0xFF)), Bytes(1)});
  MakerRecords r;
  r.bigEndian = true;
  // Puts the value at stream position 8, to show that the preview offset counts from the start of
  // the stream and not from the value. It is 8 + 52 + 50 for the first record, then 52 for the
  // preview's own header: 162.
  r.valueAt = 8;
  EXPECT_TRUE(r.Feed(0, kLeafPrivateData, ttUndefined, uint32_t(records.size()),
                     records));
  EXPECT_STREQ(r.exif.fCameraSerialNumber.Text(), "AB123456789");
  EXPECT_EQ(r.shared.fPreviewOffset, 8u + 52 + 50 + 52);
  EXPECT_EQ(r.shared.fPreviewLength, 100u);
}

TEST(LeafPrivateData, WalkStaysInsideItsBounds) {
  // A nested sequence claiming more than its parent holds: the walk stops
  // at the parent's end and reads nothing behind it.
  const Bytes inner = LeafRecord("NeutObj_neutrals", LeafText("1\n2\n2\n2\n"));
  Bytes outer = LeafRecord("Outer", LeafRecord("y", Bytes(4)), true, 0);
  // The nested record takes 56 bytes, so the outer size becomes 256 while the value holds 108. The
  // neutrals lie directly behind the value in the same stream, where a walk that trusted the
  // claimed size would find them.
  PutLong(outer, 48, 56 + 200, true);  // outer claims 200 more bytes
  const Bytes& value = outer;
  Bytes stream = Concat({value, inner});
  MakerRecords r;
  r.bigEndian = true;
  EXPECT_TRUE(r.Feed(pcLeafRecord, kLeafPrivateData, ttUndefined,
                     uint32_t(value.size()), stream));
  EXPECT_TRUE(r.Neutral().empty());

  // Eight levels of nesting are walked, a ninth is not.
  Bytes deep = LeafRecord("NeutObj_neutrals", LeafText("1\n2\n2\n2\n"));
  // The innermost record counts as a level too: eight wrappers put the neutrals on the ninth,
  // seven wrappers on the eighth. The byte added in each round plays the same part as the trailing
  // byte in the Records test.
  for (int i = 0; i < 8; ++i) deep = LeafRecord("n", Concat({deep, Bytes(1)}));
  deep.push_back(0);
  MakerRecords d;
  d.bigEndian = true;
  EXPECT_TRUE(d.Feed(pcLeafRecord, kLeafPrivateData, ttUndefined,
                     uint32_t(deep.size()), deep));
  EXPECT_TRUE(d.Neutral().empty());
  Bytes shallow = LeafRecord("NeutObj_neutrals", LeafText("1\n2\n2\n2\n"));
  for (int i = 0; i < 7; ++i)
    shallow = LeafRecord("n", Concat({shallow, Bytes(1)}));
  shallow.push_back(0);
  MakerRecords s;
  s.bigEndian = true;
  EXPECT_TRUE(s.Feed(pcLeafRecord, kLeafPrivateData, ttUndefined,
                     uint32_t(shallow.size()), shallow));
  EXPECT_EQ(s.Neutral(), (Neutral{2.0, 2.0, 2.0}));

  // A value running past the end of the data: the tag is not consumed and
  // nothing is thrown.
  const Bytes whole = LeafRecord("NeutObj_neutrals", LeafText("1\n2\n2\n2\n"));
  MakerRecords c;
  c.bigEndian = true;
  // The count claims 500 bytes, but the stream ends after 56: the header and half of the
  // eight-byte text.
  EXPECT_FALSE(c.Feed(pcLeafRecord, kLeafPrivateData, ttUndefined, 500,
                      Bytes(whole.begin(), whole.begin() + 56)));
  EXPECT_TRUE(c.Neutral().empty());
  // A little-endian stream marks records "STKP" on disk.
  MakerRecords le;
  const Bytes little =
      Concat({LeafRecord("NeutObj_neutrals", LeafText("1\n2\n2\n2\n"), false),
              Bytes(1)});
  EXPECT_TRUE(le.Feed(pcLeafRecord, kLeafPrivateData, ttUndefined,
                      uint32_t(little.size()), little));
  EXPECT_EQ(le.Neutral(), (Neutral{2.0, 2.0, 2.0}));
}

// The two levels are the words at index 24 and 25; PutWord counts in words, whereas PutLong takes
// a byte offset. A level of 256 gives the multipliers 550 / 256 = 2.1484375 and 418 / 256 =
// 1.6328125, and the neutral holds their reciprocals. If either level is zero, no balance is set.
TEST(EpsonMakerNote, ColourDataNeedsNonZeroLevels) {
  struct Case {
    uint32_t e, v;
    bool acts;
  } cases[] = {{256, 256, true}, {0, 256, false}, {256, 0, false}};
  for (const Case& c : cases) {
    Bytes value(100, 0);
    PutWord(value, 24, c.e);
    PutWord(value, 25, c.v);
    MakerRecords r;
    EXPECT_TRUE(r.Feed(pcEpsonMakerNote, 3712, ttUndefined, 100, value));
    if (c.acts) {
      // Stops the test if the neutral has another size, because the next lines index into it.
      ASSERT_EQ(r.Neutral().size(), 3u);
      EXPECT_DOUBLE_EQ(r.Neutral()[0], 1.0 / 2.1484375);
      EXPECT_DOUBLE_EQ(r.Neutral()[2], 1.0 / 1.6328125);
    } else {
      EXPECT_TRUE(r.Neutral().empty()) << c.e << " " << c.v;
    }
  }
  MakerRecords r;
  EXPECT_TRUE(
      r.Feed(pcEpsonMakerNote, 1025, ttShort, 4, Words({63, 64, 64, 65})));
  EXPECT_EQ(r.shared.fBlackLevel[3], 65.0);
}

// Fuji drops a zero focal length, and tag 5125 fills the second lens value. Casio gives
// millimetres, so 1500 becomes 1500/1000, and 65535000 means infinity. Phase One gives multipliers
// whose reciprocals form the neutral: 0.5, 1, 2 become 2, 1, 0.5, and a zero among them rejects
// the tag. A lens name of blanks alone is not consumed.
TEST(OtherMakerNotes, FujiCasioPhaseOne) {
  MakerRecords f;
  EXPECT_FALSE(f.Feed(pcFujiMakerNote, 5124, ttRational, 1, Longs({0, 1})));
  EXPECT_TRUE(f.Feed(pcFujiMakerNote, 5125, ttRational, 1, Longs({55, 1})));
  EXPECT_EQ(f.exif.fLensInfo[1], U(55, 1));

  MakerRecords c;
  EXPECT_TRUE(c.Feed(pcCasioMakerNote, 8226, ttLong, 1, Longs({1500})));
  EXPECT_EQ(c.exif.fApproximateFocusDistance, U(1500, 1000));
  MakerRecords far;
  EXPECT_TRUE(far.Feed(pcCasioMakerNote, 8226, ttLong, 1, Longs({65535000})));
  EXPECT_EQ(far.exif.fSubjectDistance, U(0xFFFFFFFFu, 1));

  MakerRecords p;
  EXPECT_TRUE(p.Feed(pcPhaseOneMakerNote, 258, ttAscii, 8, Ascii("HA12345")));
  EXPECT_STREQ(p.exif.fCameraSerialNumber.Text(), "HA12345");
  EXPECT_TRUE(p.Feed(pcPhaseOneMakerNote, 261, ttLong, 1, Longs({400})));
  EXPECT_EQ(p.exif.fISOSpeedRatings[0], 400u);
  EXPECT_FALSE(
      p.Feed(pcPhaseOneMakerNote, 263, ttFloat, 3, Floats({0.5f, 0.0f, 2.0f})));
  EXPECT_TRUE(
      p.Feed(pcPhaseOneMakerNote, 263, ttFloat, 3, Floats({0.5f, 1.0f, 2.0f})));
  EXPECT_EQ(p.Neutral(), (Neutral{2.0, 1.0, 0.5}));
  EXPECT_FALSE(p.Feed(pcPhaseOneMakerNote, 1042, ttUndefined, 3, Ascii("  ")));
  EXPECT_TRUE(
      p.Feed(pcPhaseOneMakerNote, 1042, ttUndefined, 9, Ascii(" 80mm LS ")));
  EXPECT_STREQ(p.exif.fLensName.Text(), "80mm LS");
}

// The header is one block with values at fixed offsets, so a single Feed fills many fields. ISO
// and exposure time are stored as codes, 13 and 112 here, and the balance follows the usual rule:
// 256 / 512 = 0.5, 1, 256 / 128 = 2. The focal length is a pair of longs, 80 over 1.
TEST(ContaxHeader, Values) {
  const char* date = "2004:05:06 07:08:09";
  Bytes header(120, 0);
  // Stored reversed: the 52nd byte first.
  for (size_t i = 0; i < std::strlen(date); ++i)
    header[51 - i] = uint8_t(date[i]);
  PutLong(header, 52, 13);   // ISO 100
  PutLong(header, 56, 112);  // 1 s
  PutLong(header, 60, 512);
  PutLong(header, 64, 256);
  PutLong(header, 68, 256);
  PutLong(header, 72, 128);
  PutLong(header, 80, 3);
  PutLong(header, 84, 1);
  PutLong(header, 112, 80);
  PutLong(header, 116, 1);
  MakerRecords r;
  EXPECT_TRUE(r.Feed(pcContaxRecord, pcContaxHeader, ttUndefined, 120, header));
  EXPECT_TRUE(r.exif.fDateTimeOriginal.IsValid());
  EXPECT_EQ(r.exif.fISOSpeedRatings[0], 100u);
  EXPECT_EQ(r.exif.fExposureTime, U(1, 1));
  EXPECT_EQ(r.Neutral(), (Neutral{0.5, 1.0, 2.0}));
  EXPECT_EQ(r.exif.fExposureProgram, 3u);
  EXPECT_EQ(r.exif.fFlash, 1u);
  EXPECT_EQ(r.exif.fFocalLength, U(80, 1));

  MakerRecords shortHeader;
  // The last value ends at byte 120, so a header of 119 bytes is refused entirely.
  EXPECT_FALSE(shortHeader.Feed(pcContaxRecord, pcContaxHeader, ttUndefined,
                                119, Bytes(header.begin(), header.end() - 1)));
}

}  // namespace maker_other_test

namespace maker_other_test {

// Every parser, fed every tag it knows with wrong types, counts that lie
// about the bytes behind them and arbitrary bytes, loses at most the tag:
// nothing is thrown and nothing is read outside the data.
TEST(MakerParsers, SurviveLyingCountsAndArbitraryBytes) {
  const uint32_t parents[] = {
      pcCanonMakerNote,         pcCRWRecord,          pcNikonMakerNote,
      pcOlympusMakerNote,       pcOlympusEquipment,   pcOlympusCameraSettings,
      pcOlympusImageProcessing, pcOlympusFocusInfo,   pcPanasonicMakerNote,
      pcPanasonicRawRecord,     pcPentaxMakerNote,    pcSamsungMakerNote,
      pcSonyMakerNote,          pcSonyPrivateIFD1,    pcSonyPrivateIFD2,
      pcMinoltaMakerNote,       pcFujiMakerNote,      pcCasioMakerNote,
      pcEpsonMakerNote,         pcLeicaMakerNote,     pcMamiyaMakerNote,
      pcPhaseOneMakerNote,      tcKodakKDCPrivateIFD, tcKodakDCRPrivateIFD,
      pcContaxRecord,           pcLeafRecord,         0};
  const uint32_t tags[] = {1,      2,      3,      4,      7,
                           9,      12,     13,     16,     20,
                           29,     37,     38,     41,     46,
                           56,     57,     63,     67,     81,
                           132,    136,    147,    149,    151,
                           152,    153,    155,    162,    163,
                           164,    167,    178,    256,    258,
                           259,    261,    263,    276,    512,
                           513,    517,    518,    519,    520,
                           640,    771,    772,    773,    784,
                           787,    1009,   1020,   1025,   1028,
                           1034,   1042,   1536,   2058,   3712,
                           4114,   4119,   4120,   4138,   4140,
                           4141,   4265,   4371,   5124,   6158,
                           6168,   8199,   8201,   8226,   16385,
                           20508,  20521,  22535,  22539,  22547,
                           22580,  34310,  45057,  45095,  45098,
                           0x7200, 0x7221, 0x7303, 0x7313, 0x74A0,
                           0x74C3, 0xA003, 0xA010, 0xA020, 0xA021,
                           0xA028, 0xFA0D, 0xFA12, 0xFA27, pcContaxHeader};
  const uint32_t types[] = {ttByte,      ttAscii,     ttShort,  ttLong,
                            ttRational,  ttUndefined, ttSShort, ttSLong,
                            ttSRational, ttFloat};
  // The small counts include sizes that some tags require. The last two, multiplied by the size of
  // a type, no longer fit in 32 bits, which would defeat a bounds check done in that width.
  const uint32_t counts[] = {0,  1,   2,    4,    8,          14,        20,
                             90, 280, 2048, 2560, 0x7FFFFFFF, 0xFFFFFFFF};
  // A fixed seed makes each run feed the same bytes, so a failure can be repeated. The sequence
  // runs on across the loops, so changing any list above changes the bytes of the combinations
  // that follow.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // Unsigned arithmetic wraps by definition. The byte is taken from bit 16 upwards because the
    // low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  for (uint32_t parent : parents) {
    for (uint32_t tag : tags) {
      for (uint32_t type : types) {
        for (uint32_t count : counts) {
          MakerRecords r;
          // Byte order and model follow from bits of the tag, so both orders and both models occur
          // in the sweep while each tag keeps its own pair.
          r.bigEndian = (tag & 1) != 0;
          r.shared.fCameraIndex = next() % 291;
          r.exif.fModel.AssignText((tag & 2) ? "S2 M8" : "PENTAX 645D");
          // The data is 64 bytes whatever the count says, so the larger counts promise more than
          // can be read.
          Bytes value(64);
          for (uint8_t& b : value) b = next();
          // Leaf record marks now and then, so the walk gets going.
          if (tag == 34310) std::memcpy(value.data(), "PKTS", 4);
          // The result is discarded because a tag may or may not be consumed here; the message
          // names the combination that threw.
          EXPECT_NO_THROW((void)r.Feed(parent, tag, type, count, value))
              << parent << " " << tag << " " << type << " " << count;
        }
      }
    }
  }
}

}  // namespace maker_other_test
