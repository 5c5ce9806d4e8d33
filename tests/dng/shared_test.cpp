/*
 * Feeds small TIFF structures built in memory to dng_shared and dng_camera_profile_record and
 * checks what they keep. Parsing has two steps: ParseTag takes or refuses one entry at a time,
 * then FinishParse fills defaults and settles conflicts, after which IsValidDng can be asked.
 * Tests that use ParseBytes get both steps; others set fields by hand and finish the record
 * themselves, or call ParseTag directly. Large tables and maker notes are recorded as an offset
 * and a count into the stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"
#include "tiff_test_util.h"

using twtest::ErrorOf;
using twtest::TiffBuilder;
using twtest::TiffDir;

namespace shared_test {

// Numerator and denominator pairs, nine in all, making the 3 x 3 identity.
const std::vector<int32_t> kMatrix3x3 = {1, 1, 0, 1, 0, 1, 0, 1, 1,
                                         1, 0, 1, 0, 1, 0, 1, 1, 1};

// The directory goes to a dng_ifd, dropped on return, as well as to shared. Tests read finished
// values straight after this call, with no FinishParse of their own.
void ParseBytes(const std::vector<uint8_t>& bytes, dng_shared& shared) {
  dng_stream s(bytes.data(), uint32_t(bytes.size()));
  dng_ifd ifd;
  twtest::ParseFirstDirectory(s, ifd, shared);
}

// A camera-profile block: header ("II" or "MM", magic 0x4352) and one
// directory with a name, a matrix and a tone curve.
std::vector<uint8_t> ProfileBlock(bool big, const char* name,
                                  uint16_t magic = 0x4352) {
  // A caller can pass another magic to get a block that differs from a valid one in that field
  // alone.
  TiffBuilder b(big, magic);
  TiffDir d = b.NewDir();
  d.Ascii(tcProfileName, name)
      .SRationals(tcColorMatrix1, kMatrix3x3)
      .Shorts(tcCalibrationIlluminant1, {lsD65})
      .Floats(tcProfileToneCurve, {0, 0, 1, 1});
  b.AddDirectory(d);
  return b.Bytes();
}

class CancellingSniffer : public dng_abort_sniffer {
 public:
  // Throws at the first check, so a read that polls the sniffer ends with dng_error_cancelled.
  void CheckForAbort() override { ThrowCancelled(); }
};

TEST(DngShared, VersionsAndDefaults) {
  TiffBuilder b(false);
  TiffDir d = b.NewDir();
  // The version bytes are packed with the first one highest: 1, 2, 0, 0 gives 0x01020000. No other
  // tag is present, so the backward version, model name and plane count checked below are
  // defaults.
  d.Bytes(tcDNGVersion, {1, 2, 0, 0});
  b.AddDirectory(d);
  dng_shared shared;
  ParseBytes(b.Bytes(), shared);
  EXPECT_EQ(shared.fDNGVersion, 0x01020000u);
  EXPECT_EQ(shared.fDNGBackwardVersion, 0x01020000u);
  EXPECT_STREQ(shared.fUniqueCameraModel.Text(), "Digital Negative");
  EXPECT_EQ(shared.ColorPlanes(), 1u);
  EXPECT_TRUE(shared.IsValidDng());

  // Versions below 1.0 are lifted, with the classic illuminant pair.
  dng_shared old;
  // 0x00090000 is version 0.9. Nothing is parsed here, so FinishParse is called by hand.
  old.fDNGVersion = 0x00090000;
  old.FinishParse();
  EXPECT_EQ(old.fDNGVersion, dngVersion_1_0_0_0);
  EXPECT_EQ(old.fCameraProfile.fCalibrationIlluminant1, lsStandardLightA);
  EXPECT_EQ(old.fCameraProfile.fCalibrationIlluminant2, lsD65);

  // A backward version above the version is cut to it.
  dng_shared cut;
  cut.fDNGVersion = 0x01010000;
  cut.fDNGBackwardVersion = 0x01030000;
  cut.FinishParse();
  EXPECT_EQ(cut.fDNGBackwardVersion, 0x01010000u);
}

TEST(DngShared, TooNewBackwardVersionIsUnsupported) {
  TiffBuilder b(true);
  TiffDir d = b.NewDir();
  d.Bytes(tcDNGVersion, {1, 4, 0, 0}).Bytes(tcDNGBackwardVersion, {1, 4, 0, 0});
  b.AddDirectory(d);
  dng_shared shared;
  ParseBytes(b.Bytes(), shared);
  // A file that needs a newer reader raises an exception instead of giving false, so callers can
  // tell it from a file that is not a DNG.
  EXPECT_EQ(ErrorOf([&] { shared.IsValidDng(); }), dng_error_dng_too_new);
}

TEST(DngShared, ColorMatrixSetsThePlaneCount) {
  TiffBuilder b(false);
  TiffDir d = b.NewDir();
  d.Bytes(tcDNGVersion, {1, 3, 0, 0}).SRationals(tcColorMatrix1, kMatrix3x3);
  b.AddDirectory(d);
  dng_shared three;
  ParseBytes(b.Bytes(), three);
  // A colour matrix has three columns, so 9 values / 3 = 3 planes.
  EXPECT_EQ(three.ColorPlanes(), 3u);
  EXPECT_EQ(three.fCameraProfile.fColorMatrix1.Rows(), 3u);
  EXPECT_EQ(three.fCameraProfile.fColorMatrix1[0][1], 0.0);
  EXPECT_EQ(three.fCameraProfile.fColorMatrix1[1][0], 0.0);
  EXPECT_EQ(three.fCameraProfile.fColorMatrix1[2][2], 1.0);

  // Three values: one plane, a monochrome image, and the tag is not taken.
  dng_camera_profile_record record;
  const std::vector<int32_t> three_values = {1, 1, 1, 1, 1, 1};
  // Three rationals of two 32-bit numbers each: 3 * 8 = 24 bytes.
  std::vector<uint8_t> bytes(24);
  std::memcpy(bytes.data(), three_values.data(), 24);
  dng_stream s(bytes.data(), 24);
  // False means the matrix was not stored, yet the plane count is set to 3 / 3 = 1: a refused tag
  // can still change the record.
  EXPECT_FALSE(record.ParseTag(s, 0, tcColorMatrix1, ttSRational, 3, 0));
  EXPECT_EQ(record.fColorPlanes, 1u);
  EXPECT_TRUE(record.fColorMatrix1.IsEmpty());
}

TEST(DngShared, TableCountsMustMatchTheirDivisions) {
  struct Case {
    uint32_t count;
    bool taken;
  };
  // A table has three floats for each division: 90 * 30 * 1 * 3 = 8100. One saturation division
  // fewer is also taken, 90 * 29 * 1 * 3 = 7830, while 8000 fits neither.
  for (const Case& c :
       {Case{8100, true}, Case{7830, true}, Case{8000, false}}) {
    dng_camera_profile_record record;
    // The count is checked against these divisions, so they have to be known before the table's
    // tag is parsed.
    record.fProfileHues = 90;
    record.fProfileSats = 30;
    record.fProfileVals = 1;
    std::vector<uint8_t> data(size_t(c.count) * 4 + 16);
    dng_stream s(data.data(), uint32_t(data.size()));
    s.SeekForReading(16);
    EXPECT_EQ(
        record.ParseTag(s, 0, tcProfileHueSatMapData1, ttFloat, c.count, 16),
        c.taken)
        << c.count;
    if (c.taken) {
      EXPECT_EQ(record.fHueSatDeltas1Offset, 16u);
      EXPECT_EQ(record.fHueSatDeltas1Count, c.count);
    }
  }

  // The table's bytes must be in the stream before they are recorded: a
  // table that runs past the end is a truncated file, refused whole.
  dng_camera_profile_record record;
  record.fProfileHues = 90;
  record.fProfileSats = 30;
  record.fProfileVals = 1;
  // One byte short of the 32400 that the table needs.
  std::vector<uint8_t> shortData(8100 * 4 - 1);
  dng_stream s(shortData.data(), uint32_t(shortData.size()));
  EXPECT_EQ(ErrorOf([&] {
              (void)record.ParseTag(s, 0, tcProfileHueSatMapData2, ttFloat,
                                    8100, 0);
            }),
            dng_error_past_end);
  // The exception comes before anything is recorded, so no count is left pointing at absent data.
  EXPECT_EQ(record.fHueSatDeltas2Count, 0u);

  // Tone curves: at least two points, as FLOAT pairs.
  std::vector<uint8_t> curve(32);
  // Three floats are fewer than two points, and five leave half a point over.
  for (uint32_t count : {3u, 5u}) {
    dng_stream c(curve.data(), 32);
    EXPECT_FALSE(record.ParseTag(c, 0, tcProfileToneCurve, ttFloat, count, 0));
  }
  // Four doubles would fill the 32 bytes exactly, so the type alone causes the refusal. Eight
  // floats fill the same bytes, and the recorded count is in floats, not in points.
  dng_stream c(curve.data(), 32);
  EXPECT_FALSE(record.ParseTag(c, 0, tcProfileToneCurve, ttDouble, 4, 0));
  EXPECT_TRUE(record.ParseTag(c, 0, tcProfileToneCurve, ttFloat, 8, 0));
  EXPECT_EQ(record.fToneCurveCount, 8u);
}

TEST(DngShared, ProfileBlocks) {
  for (bool big : {false, true}) {
    const std::vector<uint8_t> block = ProfileBlock(big, "Neutral");
    // The stream starts out little-endian, so the big-endian block shows that the order is taken
    // from the block's own mark.
    dng_stream s(block.data(), uint32_t(block.size()));
    dng_camera_profile_record record;
    ASSERT_TRUE(record.ParseExtended(s));
    EXPECT_EQ(record.fBigEndian, big);
    EXPECT_FALSE(s.BigEndian());  // the stream's order is restored
    EXPECT_STREQ(record.fProfileName.Text(), "Neutral");
    EXPECT_EQ(record.fColorPlanes, 3u);
    EXPECT_EQ(record.fCalibrationIlluminant1, lsD65);
    EXPECT_EQ(record.fToneCurveCount, 4u);
  }

  // Rejected: a TIFF magic, no entries, a bad byte-order mark, truncation.
  std::vector<std::vector<uint8_t>> bad;
  bad.push_back(ProfileBlock(false, "x", 42));
  {
    // The header is correct, so the empty directory is the one fault.
    TiffBuilder b(false, 0x4352);
    b.AddDirectory(b.NewDir());
    bad.push_back(b.Bytes());
  }
  bad.push_back(ProfileBlock(false, "x"));
  bad.back()[0] = 'X';
  const std::vector<uint8_t> whole = ProfileBlock(true, "Truncated name");
  bad.emplace_back(whole.begin(), whole.begin() + 40);  // inside the entries
  for (const auto& bytes : bad) {
    dng_stream s(bytes.data(), uint32_t(bytes.size()));
    dng_camera_profile_record record;
    // A name planted beforehand shows that a failed parse leaves the record as it was, even when
    // the failure comes partway through the entries.
    record.fProfileName.AssignText("kept");
    EXPECT_FALSE(record.ParseExtended(s));
    EXPECT_STREQ(record.fProfileName.Text(), "kept");
    EXPECT_EQ(record.fColorPlanes, 0u);
  }

  // Cancelled is passed on, not swallowed.
  const std::vector<uint8_t> block = ProfileBlock(false, "Neutral");
  dng_memory_stream m(DefaultMemoryAllocator(), nullptr, 4096);
  m.WriteBytes(block.data(), uint32_t(block.size()));
  m.FlushWriteBuffer();
  CancellingSniffer sniffer;
  // Attached after the block is written and flushed, so the cancel comes while reading. It must
  // leave ParseExtended as an exception, because false would make a cancelled read look like a bad
  // profile.
  m.SetSniffer(&sniffer);
  m.SeekForReading(0);
  dng_camera_profile_record record;
  // Only the thrown error matters here, not what was parsed.
  EXPECT_EQ(ErrorOf([&] { (void)record.ParseExtended(m); }),
            dng_error_cancelled);
}

TEST(DngShared, ExtraCameraProfiles) {
  TiffBuilder b(false);
  // Each block carries its own header and byte order, so a big-endian one can sit inside a
  // little-endian file. Its inner offsets count from the start of the block.
  const uint32_t first = b.AddBlob(ProfileBlock(true, "One"));
  const uint32_t second = b.AddBlob(ProfileBlock(false, "Two"));
  TiffDir d = b.NewDir();
  d.Bytes(tcDNGVersion, {1, 3, 0, 0})
      .Longs(tcExtraCameraProfiles, {first, 3, second, 0xFFFFFF00u});
  b.AddDirectory(d);
  dng_shared shared;
  ParseBytes(b.Bytes(), shared);
  // Offset 3 falls inside the file header and 0xFFFFFF00 lies far past the end. Both are skipped
  // without failing the parse, and the good profiles keep their order.
  ASSERT_EQ(shared.fExtraCameraProfiles.size(), 2u);
  EXPECT_STREQ(shared.fExtraCameraProfiles[0].fProfileName.Text(), "One");
  EXPECT_TRUE(shared.fExtraCameraProfiles[0].fBigEndian);
  EXPECT_STREQ(shared.fExtraCameraProfiles[1].fProfileName.Text(), "Two");

  // Many offsets naming one block keep only what the file accounts for.
  TiffBuilder many(false);
  const uint32_t block = many.AddBlob(ProfileBlock(false, "Same"));
  TiffDir md = many.NewDir();
  // The offsets take 4 bytes each, but each could yield a whole profile record in memory. The list
  // must be cut below 20000 without being emptied.
  md.Longs(tcExtraCameraProfiles, std::vector<uint32_t>(100000, block));
  many.AddDirectory(md);
  dng_shared bounded;
  ParseBytes(many.Bytes(), bounded);
  EXPECT_GT(bounded.fExtraCameraProfiles.size(), 0u);
  EXPECT_LT(bounded.fExtraCameraProfiles.size(), 20000u);
}

TEST(DngShared, FinishParseOfColourData) {
  TiffBuilder b(false);
  TiffDir d = b.NewDir();
  d.Bytes(tcDNGVersion, {1, 3, 0, 0})
      .SRationals(tcColorMatrix1, kMatrix3x3)
      .SRationals(tcColorMatrix2, kMatrix3x3)
      .Shorts(tcCalibrationIlluminant1, {lsD65})
      .Shorts(tcCalibrationIlluminant2, {lsD65})
      .Rationals(tcAsShotNeutral, {1, 2, 1, 1, 1, 2})
      .Rationals(tcAsShotWhiteXY, {3457, 10000, 3585, 10000})
      .Rationals(tcBaselineNoise, {0, 1})
      .Rationals(tcLinearResponseLimit, {3, 10})
      .Doubles(tcNoiseProfile, {1e-5, 1e-7, 2e-5, 2e-7});
  b.AddDirectory(d);
  dng_shared shared;
  ParseBytes(b.Bytes(), shared);
  EXPECT_TRUE(shared.fCameraProfile.fColorMatrix1.HasEntries());
  // Two matrices for the same light leave nothing to interpolate between, so the second is
  // dropped.
  EXPECT_TRUE(shared.fCameraProfile.fColorMatrix2.IsEmpty());  // 21 and 21
  EXPECT_EQ(shared.fAsShotNeutral.Count(), 3u);
  EXPECT_FALSE(shared.fAsShotWhiteXY.IsValid());  // the neutral wins
  // The file's noise of 0 and limit of 0.3 are both replaced by 1 / 1.
  EXPECT_EQ(shared.fBaselineNoise, dng_ratio_u32(1, 1));
  EXPECT_EQ(shared.fLinearResponseLimit, dng_ratio_u32(1, 1));
  // Noise values come in pairs, so four doubles describe two functions.
  EXPECT_EQ(shared.fNoiseProfile.FunctionCount(), 2u);

  // Scene referred to the ICC PCS: D50 and no neutral.
  dng_shared pcs(shared);
  // This copy was finished once already and lost the file's white then, so the D50 checked below
  // must be set by the second FinishParse.
  pcs.fColorimetricReference = crICCProfilePCS;
  pcs.fAsShotNeutral = shared.fAsShotNeutral;
  pcs.FinishParse();
  EXPECT_TRUE(pcs.fAsShotNeutral.IsEmpty());
  EXPECT_EQ(pcs.fAsShotWhiteXY, dng_chroma_xy(0.3457, 0.3585));

  // Maker calibrations under A and D65 get the default signature.
  dng_shared calibrated(shared);
  // The parsed illuminants were both D65, so the first has to change to make the pair. Both
  // signatures then receive the same text, which lets the profile and the camera calibration
  // match.
  calibrated.fCameraProfile.fCalibrationIlluminant1 = lsStandardLightA;
  calibrated.fCameraProfile.fCalibrationIlluminant2 = lsD65;
  calibrated.fCameraCalibration1.SetIdentity(3);
  calibrated.fCameraCalibration2.SetIdentity(3);
  calibrated.FinishParse();
  EXPECT_STREQ(calibrated.fCameraCalibrationSignature.Text(),
               kDefaultCalibrationSignature);
  EXPECT_EQ(std::strlen(kDefaultCalibrationSignature), 9u);
  EXPECT_STREQ(calibrated.fCameraProfile.fProfileCalibrationSignature.Text(),
               kDefaultCalibrationSignature);
}

TEST(DngShared, ValidityOfCalibration) {
  dng_shared shared;
  shared.fDNGVersion = dngVersion_1_3_0_0;
  // Set by hand because no matrix is parsed. With the default of one plane, the 3 x 3 matrix below
  // would fail for its shape instead of its values.
  shared.fCameraProfile.fColorPlanes = 3;
  shared.FinishParse();
  EXPECT_TRUE(shared.IsValidDng());

  // Each case changes one field in a copy of the valid record, so that field alone explains the
  // result. A new 3 x 3 matrix is all zeros and has no inverse.
  dng_shared singular(shared);
  singular.fCameraCalibration1 = dng_matrix(3, 3);
  EXPECT_FALSE(singular.IsValidDng());

  dng_shared wrongShape(shared);
  wrongShape.fCameraCalibration2.SetIdentity(4);
  EXPECT_FALSE(wrongShape.IsValidDng());

  dng_shared zeroBalance(shared);
  // The length fits three planes; it is the zero values that fail.
  zeroBalance.fAnalogBalance = dng_vector(3);
  EXPECT_FALSE(zeroBalance.IsValidDng());

  // Without a version the answer is false, not an exception.
  dng_shared notDng;
  EXPECT_FALSE(notDng.IsValidDng());
}

TEST(DngShared, TagsOfTheExifDirectory) {
  TiffBuilder b(false);
  TiffDir d = b.NewDir();
  // 40 bytes do not fit the entry's four-byte value field, so the entry holds an offset to them.
  d.Bytes(tcMakerNote, std::vector<uint8_t>(40, 1), ttUndefined)
      .Longs(tcInteroperabilityIFD, {1234})
      .Longs(tcExifIFD, {77});
  b.AddDirectory(d);
  const std::vector<uint8_t>& bytes = b.Bytes();
  dng_stream s(bytes.data(), uint32_t(bytes.size()));
  dng_shared shared;
  // Under the EXIF parent only the two EXIF tags are taken.
  twtest::WalkDirectory(
      s, 8, [&](uint32_t tag, uint32_t type, uint32_t count, uint64_t pos) {
        // The parent decides which tags count: tcExifIFD is refused here and fExifIFD stays 0, so
        // an EXIF directory cannot name another one.
        const bool taken = shared.ParseTag(s, nullptr, pcExifIFD, false, tag,
                                           type, count, pos, 0);
        EXPECT_EQ(taken, tag != tcExifIFD) << tag;
      });
  EXPECT_EQ(shared.fMakerNoteCount, 40u);
  EXPECT_GT(shared.fMakerNoteOffset, 8u);
  EXPECT_EQ(shared.fInteroperabilityIFD, 1234u);
  EXPECT_EQ(shared.fExifIFD, 0u);
}

TEST(DngShared, HostMakesTheRecords) {
  dng_host host;
  std::unique_ptr<dng_shared> shared = host.MakeShared();
  std::unique_ptr<dng_ifd> ifd = host.MakeIfd();
  ASSERT_TRUE(shared && ifd);
  // Records from the host carry their defaults before any parsing.
  EXPECT_EQ(shared->fBaselineNoise, dng_ratio_u32(1, 1));
  EXPECT_EQ(ifd->fCompression, ccUncompressed);
}

}  // namespace shared_test
