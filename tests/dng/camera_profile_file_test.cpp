/*
 * Checks reading and writing of camera profiles as stand-alone blocks: an order mark, a magic
 * number, the offset of a tag directory, then the directory and its data. Profiles go through
 * WriteProfile to bytes and through ReadProfile back, and are compared field by field, by
 * EqualsData and by fingerprint. Other tests build blocks from chosen tags, or patch bytes of a
 * good block, to see which faults refuse the whole profile and which drop a single table. Shared
 * profile files, where present, go through the same round trips. The byte helpers U16, U32,
 * EntryOf and PutU32 understand little-endian blocks, so tests that inspect or patch bytes start
 * from those.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_camera_profile_file.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng_test_util.h"
#include "tests/outside_data.h"

namespace camera_profile_file_test {

using Bytes = std::vector<uint8_t>;
using HSB = dng_hue_sat_map::HSBModify;

using twtest::ErrorOf;

Bytes Contents(dng_stream& stream) {
  // Writes may still sit in the stream's buffer, so they are flushed before the stream is read
  // back. The bytes are then copied into the vector, because the block is released on return.
  stream.FlushWriteBuffer();
  auto block = stream.ReadWholeIntoBlock(DefaultMemoryAllocator());
  return Bytes(block->Buffer_uint8(),
               block->Buffer_uint8() + block->ByteCount());
}

Bytes WriteProfile(const dng_camera_profile& profile, bool bigEndian = false,
                   bool includeRestriction = true) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  // The byte order has to be set before Put, which writes every number in the stream's order.
  stream.SetBigEndian(bigEndian);
  tiff_dng_extended_color_profile writer(profile);
  writer.Put(stream, includeRestriction);
  return Contents(stream);
}

// There is no byte-order argument because the block's own order mark decides it. A refused block
// gives false.
bool ReadProfile(const Bytes& bytes, dng_camera_profile& profile) {
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  return profile.ReadFromStream(stream);
}

// Assembles the value byte by byte, so the result does not depend on the host's byte order.
// Neither this nor U32 checks the range, so a test checks the size first or knows the layout.
uint16_t U16(const Bytes& b, size_t at) {
  return uint16_t(b[at] | (b[at + 1] << 8));
}
uint32_t U32(const Bytes& b, size_t at) {
  // The top byte is widened to unsigned before the shift, since shifting it as an int could run
  // into the sign bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (uint32_t(b[at + 3]) << 24);
}

// Points as (input, output).
dng_curve_point_list Curve(
    std::initializer_list<std::pair<double, double>> points) {
  dng_curve_point_list curve;
  // Cleared first, so that the list holds exactly the given points whatever it starts with.
  curve.Clear();
  // dng_point_real64 takes the vertical value first, so output comes before input, the reverse of
  // the pairs passed in.
  for (const auto& p : points) curve.Add(dng_point_real64(p.second, p.first));
  return curve;
}

dng_hue_sat_map Map(uint32_t hues, uint32_t sats, uint32_t vals, float seed) {
  dng_hue_sat_map map;
  map.SetDivisions(hues, sats, vals);
  for (uint32_t v = 0; v < vals; v++)
    for (uint32_t h = 0; h < hues; h++)
      for (uint32_t s = 0; s < sats; s++)
        map.SetDelta(
            h, s, v,
            HSB{seed + h - 0.5f * s, 1.0f + 0.01f * s, 1.0f - 0.02f * v});
  return map;
}

// Fills every part of the profile that ExpectSameProfile compares. The name contains a two-byte
// UTF-8 character, and the two hue/sat maps use different seeds, so exchanging them would be
// noticed.
dng_camera_profile FullProfile() {
  dng_camera_profile p;
  p.SetProfileName("Camera Standard \xC3\xA9");
  p.SetProfileCopyright("Public domain");
  p.SetEmbedPolicy(3);
  p.SetProfileCalibrationSignature("org.tintw");
  p.SetUniqueCameraModelRestriction("Test Camera");
  p.SetCalibrationIlluminant1(17);
  p.SetCalibrationIlluminant2(21);
  p.SetColorMatrix1(
      dng_matrix_3by3(1.1, -0.3, -0.1, -0.4, 1.2, 0.2, -0.05, 0.12, 0.6));
  p.SetColorMatrix2(
      dng_matrix_3by3(0.9, -0.2, -0.1, -0.5, 1.3, 0.2, -0.1, 0.2, 0.7));
  p.SetForwardMatrix1(
      dng_matrix_3by3(0.7, 0.2, 0.0643, 0.3, 0.8, -0.1, 0.0, -0.1, 0.9251));
  p.SetForwardMatrix2(
      dng_matrix_3by3(0.6, 0.3, 0.0643, 0.25, 0.85, -0.1, 0.0, -0.2, 1.0251));
  p.SetHueSatDeltas1(Map(6, 4, 1, 1));
  p.SetHueSatDeltas2(Map(6, 4, 1, -2));
  p.SetLookTable(Map(4, 3, 2, 0.5f));
  // Stored as 32-bit floats, so the points are chosen to be exact in them.
  p.SetToneCurve(Curve({{0, 0}, {0.25, 0.3125}, {0.5, 0.625}, {1, 1}}));
  return p;
}

void ExpectSameProfile(const dng_camera_profile& a,
                       const dng_camera_profile& b) {
  // The separate checks that follow name the field that differs, which this single answer cannot.
  EXPECT_TRUE(a.EqualsData(b));
  EXPECT_EQ(a.ColorMatrix1(), b.ColorMatrix1());
  EXPECT_EQ(a.ColorMatrix2(), b.ColorMatrix2());
  EXPECT_EQ(a.ForwardMatrix1(), b.ForwardMatrix1());
  EXPECT_EQ(a.ForwardMatrix2(), b.ForwardMatrix2());
  EXPECT_TRUE(a.HueSatDeltas1() == b.HueSatDeltas1());
  EXPECT_TRUE(a.HueSatDeltas2() == b.HueSatDeltas2());
  EXPECT_TRUE(a.LookTable() == b.LookTable());
  EXPECT_TRUE(a.ToneCurve() == b.ToneCurve());
  EXPECT_EQ(a.ProfileName(), b.ProfileName());
  EXPECT_EQ(a.Copyright(), b.Copyright());
  EXPECT_EQ(a.EmbedPolicy(), b.EmbedPolicy());
  EXPECT_EQ(a.ProfileCalibrationSignature(), b.ProfileCalibrationSignature());
  EXPECT_EQ(a.UniqueCameraModelRestriction(), b.UniqueCameraModelRestriction());
  EXPECT_EQ(a.CalibrationIlluminant1(), b.CalibrationIlluminant1());
  EXPECT_EQ(a.CalibrationIlluminant2(), b.CalibrationIlluminant2());
  EXPECT_EQ(a.GetFingerprint(), b.GetFingerprint());
}

// A hand-made block: header, then `dir` with offsets from byte 0.
Bytes Block(const dng_tiff_directory& dir, bool bigEndian = false,
            uint16_t magic = 0x4352) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  stream.SetBigEndian(bigEndian);
  // Both bytes of the mark are equal, so it reads the same in either order. The magic number is
  // written in the stream's order and comes out as 52 43 or 43 52.
  stream.WriteU16(bigEndian ? 0x4D4D : 0x4949);
  stream.WriteU16(magic);
  // The header is 2 + 2 + 4 bytes, so the directory starts at byte 8. Put is given the same number
  // and must be changed along with it.
  stream.WriteU32(8);
  dir.Put(stream, dng_tiff_directory::offsetsRelativeToExplicitBase, 8);
  return Contents(stream);
}

TEST(DngCameraProfileFile, MinimalBlockBytes) {
  dng_camera_profile p;
  // Peak D50 response within [0.99, 1.01]: stored as given.
  p.SetColorMatrix1(
      dng_matrix_3by3(0.9, 0.1, -0.05, -0.2, 1.11, 0.1, 0.0, -0.1, 0.8));
  p.SetCalibrationIlluminant1(21);

  const Bytes b = WriteProfile(p);
  // 8 bytes of header, 2 for the entry count, 3 * 12 for the entries and 4 for the next-directory
  // offset make 50. Nine signed rationals of 8 bytes add 72.
  ASSERT_EQ(b.size(), 50u + 72);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 8),
            (Bytes{'I', 'I', 0x52, 0x43, 8, 0, 0, 0}));
  EXPECT_EQ(U16(b, 8), 3);
  // The nine rationals do not fit in the four value bytes of an entry, so that entry holds their
  // offset, 50. The 16-bit 21 and the 32-bit 0 are stored in the entry itself, and the unused
  // bytes of the 16-bit value are zero.
  const struct {
    uint16_t code, type;
    uint32_t count, value;
  } entries[] = {{50721, 10, 9, 50}, {50778, 3, 1, 21}, {50941, 4, 1, 0}};
  for (int i = 0; i < 3; i++) {
    const size_t at = 10 + 12 * i;
    EXPECT_EQ(U16(b, at), entries[i].code);
    EXPECT_EQ(U16(b, at + 2), entries[i].type);
    EXPECT_EQ(U32(b, at + 4), entries[i].count);
    EXPECT_EQ(U32(b, at + 8), entries[i].value);
  }
  EXPECT_EQ(U32(b, 46), 0u);  // no next directory
  // Matrix entries are stored over a denominator of 10000, numerator first: 0.9 is 9000 / 10000 at
  // byte 50, 0.1 starts at 58 and -0.05 at 66.
  EXPECT_EQ(int32_t(U32(b, 50)), 9000);
  EXPECT_EQ(U32(b, 54), 10000u);
  EXPECT_EQ(int32_t(U32(b, 58)), 1000);
  EXPECT_EQ(int32_t(U32(b, 66)), -500);

  const Bytes big = WriteProfile(p, true);
  EXPECT_EQ(Bytes(big.begin(), big.begin() + 8),
            (Bytes{'M', 'M', 0x43, 0x52, 0, 0, 0, 8}));
  EXPECT_EQ(big.size(), b.size());
}

TEST(DngCameraProfileFile, ModelRestrictionEntry) {
  dng_camera_profile p;
  p.SetColorMatrix1(dng_matrix_3by3(0.9, 0, 0, 0, 1, 0, 0, 0, 0.8));
  EXPECT_EQ(U16(WriteProfile(p, false, true), 8), 3);  // empty: no entry

  p.SetUniqueCameraModelRestriction("Camera \xC3\xA9");
  const Bytes with = WriteProfile(p, false, true);
  EXPECT_EQ(U16(with, 8), 4);
  // Entries are in ascending order of tag code, so 50708 comes before the colour matrix, 50721,
  // and takes the first place at byte 10.
  EXPECT_EQ(U16(with, 10), 50708);
  EXPECT_EQ(U16(with, 12), 2);  // forced to ASCII
  EXPECT_EQ(U16(WriteProfile(p, false, false), 8), 3);

  dng_camera_profile back;
  ASSERT_TRUE(ReadProfile(with, back));
  // The accented letter does not survive the ASCII entry, so the text is checked by its prefix and
  // not for equality.
  EXPECT_TRUE(IsAsciiText(back.UniqueCameraModelRestriction().Text()));
  EXPECT_TRUE(back.UniqueCameraModelRestriction().HasPrefix("Camera "));
}

TEST(DngCameraProfileFile, ProfileWithoutMatrixIsRefused) {
  dng_camera_profile p;
  p.SetProfileName("No Matrix");
  p.SetUniqueCameraModelRestriction("Test Camera");

  dng_memory_stream stream(DefaultMemoryAllocator());
  tiff_dng_extended_color_profile writer(p);
  EXPECT_EQ(ErrorOf([&] { writer.Put(stream, true); }), dng_error_program);
  // The refusal comes before the first byte, so a failed Put leaves no half-written block in the
  // stream.
  EXPECT_EQ(stream.TotalLength(), 0u);

  // A block holding only a name (no colour matrix) reads as no profile.
  tag_string name(50936, p.ProfileName(), false);
  dng_tiff_directory dir;
  dir.Add(&name);
  dng_camera_profile back;
  // Reading treats a missing matrix as an ordinary refusal and returns false, whereas writing such
  // a profile throws.
  EXPECT_FALSE(ReadProfile(Block(dir), back));
}

TEST(DngCameraProfileFile, WriteThenReadBothByteOrders) {
  const dng_camera_profile original = FullProfile();
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    dng_camera_profile back;
    ASSERT_TRUE(ReadProfile(WriteProfile(original, bigEndian), back));
    ExpectSameProfile(back, original);
  }

  // Without the restriction the profile reads back unrestricted.
  dng_camera_profile unrestricted;
  ASSERT_TRUE(ReadProfile(WriteProfile(original, false, false), unrestricted));
  EXPECT_TRUE(unrestricted.UniqueCameraModelRestriction().IsEmpty());
  // The fingerprint leaves the model restriction out, so both forms count as the same profile.
  EXPECT_EQ(unrestricted.GetFingerprint(), original.GetFingerprint());
}

TEST(DngCameraProfileFile, ReadKeepsTheStreamPositionRules) {
  // A block that starts inside a larger stream: offsets count from the
  // block's first byte.
  const Bytes block = WriteProfile(FullProfile());
  Bytes padded(13, 0xEE);
  // An odd start of 13 makes any offset taken from the beginning of the stream land on the wrong
  // bytes.
  padded.insert(padded.end(), block.begin(), block.end());
  dng_stream stream(padded.data(), uint32_t(padded.size()));
  stream.SeekForReading(13);
  dng_camera_profile back;
  ASSERT_TRUE(back.ReadFromStream(stream));
  EXPECT_EQ(back.GetFingerprint(), FullProfile().GetFingerprint());
}

TEST(DngCameraProfileFile, MapWithoutSaturationZeroColumn) {
  // Divisions (3, 4, 1) stored as 3 x 3 x 1 entries: columns 1 .. 3.
  const tag_matrix cm(50721, dng_matrix_3by3(0.9, 0, 0, 0, 1, 0, 0, 0, 0.8));
  // The dimensions state the full size of 3 x 4 x 1 entries, or 36 floats. The data holds 3 x 3 x
  // 1 x 3 = 27, and this count is how the reader recognises that the zero-saturation column was
  // left out.
  const uint32_t dims[3] = {3, 4, 1};
  const tag_uint32_ptr dimTag(50937, dims, 3);
  std::vector<float> values;
  for (uint32_t h = 0; h < 3; h++)
    for (uint32_t s = 1; s < 4; s++) {
      values.push_back(float(10 * h + s));
      values.push_back(1.5f);
      values.push_back(0.5f);
    }
  const tag_data_ptr data(50938, ttFloat, uint32_t(values.size()),
                          values.data());
  const tag_uint16 illum(50778, 21);
  dng_tiff_directory dir;
  // A braced list needs a single element type, so the pointers to different tag classes are cast
  // to their common base.
  for (const tiff_tag* t : {static_cast<const tiff_tag*>(&cm),
                            static_cast<const tiff_tag*>(&dimTag),
                            static_cast<const tiff_tag*>(&data),
                            static_cast<const tiff_tag*>(&illum)})
    dir.Add(t);

  for (bool bigEndian : {false, true}) {
    dng_camera_profile p;
    ASSERT_TRUE(ReadProfile(Block(dir, bigEndian), p));
    const dng_hue_sat_map& map = p.HueSatDeltas1();
    ASSERT_TRUE(map.HasValidTable());
    EXPECT_EQ(map.SatDivisions(), 4u);
    for (uint32_t h = 0; h < 3; h++) {
      // The missing column takes its hue shift and saturation scale from column 1 of the same hue,
      // 21 for hue 2, but its value scale is 1.0 and not the stored 0.5.
      const HSB zero = map.GetDelta(h, 0, 0);
      EXPECT_FLOAT_EQ(zero.fHueShift, float(10 * h + 1));
      EXPECT_FLOAT_EQ(zero.fSatScale, 1.5f);
      EXPECT_FLOAT_EQ(zero.fValScale, 1.0f);
      EXPECT_FLOAT_EQ(map.GetDelta(h, 3, 0).fHueShift, float(10 * h + 3));
      EXPECT_FLOAT_EQ(map.GetDelta(h, 3, 0).fValScale, 0.5f);
    }
  }
}

TEST(DngCameraProfileFile, RejectedBlocks) {
  const Bytes good = WriteProfile(FullProfile());
  dng_camera_profile p;
  // The undamaged block must be readable, or the refusals below would prove nothing about the
  // damage.
  ASSERT_TRUE(ReadProfile(good, p));

  // Each function alters one thing in a little-endian block: bytes 2 and 3 are the magic number, 4
  // to 7 the directory offset, and 8 and 9 the entry count. The changed offset becomes 65520, far
  // beyond the end.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"TIFF magic",
       [](Bytes& b) {
         b[2] = 42;
         b[3] = 0;
       }},
      {"bad order mark", [](Bytes& b) { b[0] = 'X'; }},
      {"no entries",
       [](Bytes& b) {
         b[8] = 0;
         b[9] = 0;
       }},
      {"directory past the end",
       [](Bytes& b) {
         b[4] = 0xF0;
         b[5] = 0xFF;
       }},
      {"truncated", [](Bytes& b) { b.resize(b.size() / 2); }},
      {"empty", [](Bytes& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    // Works on a fresh copy, so that the damage of one case does not carry over to the next.
    Bytes damaged = good;
    c.damage(damaged);
    dng_camera_profile q;
    EXPECT_FALSE(ReadProfile(damaged, q)) << c.what;
  }
}

TEST(DngCameraProfileFile, TableSizesAreCheckedBeforeAllocation) {
  // The records below skip the directory parser and go straight to FillFromRecord, with just these
  // 64 bytes behind them. A size taken on trust would lead to a huge allocation or a read past the
  // end.
  const Bytes tiny(64, 0);
  // In the second and third cases the count agrees with the dimensions, so that check alone would
  // let them pass. 90 x 30 x 1 x 3 is 8100 floats, or 32400 bytes against 64. With zero
  // saturations, subtracting one for the omitted column would wrap around.
  const struct {
    const char* what;
    uint32_t hues, sats, vals, count;
  } cases[] = {
      // 65537 x 65536 x 1 x 3 wraps to 196608 in 32 bits.
      {"count that only matches in 32 bits", 65537, 65536, 1, 196608},
      {"far more entries than any profile", 2048, 2048, 2,
       2048u * 2048 * 2 * 3},
      {"values beyond the data", 90, 30, 1, 8100},
      {"skip form without columns", 5, 0, 1, 15},
  };
  for (const auto& c : cases) {
    dng_camera_profile_record record;
    record.fColorPlanes = 3;
    record.fColorMatrix1 = dng_matrix_3by3(0.9, 0, 0, 0, 1, 0, 0, 0, 0.8);
    record.fProfileHues = c.hues;
    record.fProfileSats = c.sats;
    record.fProfileVals = c.vals;
    record.fHueSatDeltas1Offset = 8;
    record.fHueSatDeltas1Count = c.count;
    dng_stream stream(tiny.data(), uint32_t(tiny.size()));
    dng_camera_profile p;
    // FillFromRecord reports bad sizes by throwing, unlike ReadFromStream, which returns false for
    // a block cut inside a table.
    EXPECT_EQ(ErrorOf([&] { p.FillFromRecord(stream, record); }),
              dng_error_malformed)
        << c.what;
    EXPECT_FALSE(p.HueSatDeltas1().HasValidTable());
  }

  // A tone curve whose values lie beyond the data.
  dng_camera_profile_record record;
  record.fColorMatrix1 = dng_matrix_3by3(0.9, 0, 0, 0, 1, 0, 0, 0, 0.8);
  // Byte 32 lies inside the data, but 100 floats need 400 bytes from there, so the end of the
  // range must be checked as well as its start.
  record.fToneCurveOffset = 32;
  record.fToneCurveCount = 100;
  dng_stream stream(tiny.data(), uint32_t(tiny.size()));
  dng_camera_profile p;
  EXPECT_EQ(ErrorOf([&] { p.FillFromRecord(stream, record); }),
            dng_error_malformed);
}

TEST(DngCameraProfileFile, ToneCurveCounts) {
  dng_camera_profile_record record;
  record.fColorMatrix1 = dng_matrix_3by3(0.9, 0, 0, 0, 1, 0, 0, 0, 0.8);
  const float values[4] = {0, 0, 1, 1};
  dng_stream stream(values, sizeof(values));

  dng_camera_profile p;
  // The three steps share this profile, and each relies on what the one before left. The output of
  // 0.5 at the end makes this curve differ from the straight line loaded last.
  p.SetToneCurve(Curve({{0, 0}, {1, 0.5}}));
  record.fToneCurveCount = 3;  // odd: left alone
  p.FillFromRecord(stream, record);
  EXPECT_EQ(p.ToneCurve().Count(), 2u);

  record.fToneCurveCount = 0;  // none: emptied
  p.FillFromRecord(stream, record);
  EXPECT_TRUE(p.ToneCurve().IsNull());

  // Four floats are two points, (0, 0) and (1, 1), which form the identity curve.
  record.fToneCurveCount = 4;
  p.FillFromRecord(stream, record);
  EXPECT_TRUE(p.ToneCurve().IsLinear());
}

TEST(DngCameraProfileFile, RealFilesRoundTrip) {
  const std::filesystem::path dir =
      std::filesystem::path(TW_SHARED_DATA_DIR) / "dcp";
  const char* names[] = {"NIKON D850.dcp", "FUJIFILM X-T4.dcp",
                         "Canon EOS 5D Mark IV.dcp", "Canon EOS RP.dcp"};
  int found = 0;
  for (const char* name : names) {
    const std::filesystem::path path = dir / name;
    // A missing file is passed over on a developer's machine but counts as a failure under CI.
    if (!twtest::HaveFileOrFailInCI(path.string())) continue;
    found++;
    SCOPED_TRACE(name);

    dng_camera_profile original;
    {
      dng_file_stream file(path.string().c_str());
      ASSERT_TRUE(original.ReadFromStream(file));
    }
    EXPECT_TRUE(original.IsValidForChannels(3));
    EXPECT_TRUE(original.ProfileName().NotEmpty());
    EXPECT_TRUE(original.HueSatDeltas1().HasValidTable());

    for (bool bigEndian : {false, true}) {
      dng_camera_profile back;
      ASSERT_TRUE(ReadProfile(WriteProfile(original, bigEndian), back));
      ExpectSameProfile(back, original);
    }

    // What follows pins facts particular to single files, such as illuminants, table divisions and
    // the absence of a second matrix. Replacing a file under the same name means revising them.
    const std::string n = name;
    if (n == "NIKON D850.dcp") {
      EXPECT_EQ(original.CalibrationIlluminant1(), 17u);
      EXPECT_EQ(original.CalibrationIlluminant2(), 21u);
      EXPECT_EQ(original.HueSatDeltas1().HueDivisions(), 90u);
      EXPECT_EQ(original.HueSatDeltas1().SatDivisions(), 30u);
      EXPECT_TRUE(original.HasColorMatrix2());
      EXPECT_TRUE(original.ForwardMatrix1().HasEntries());
      EXPECT_TRUE(original.ToneCurve().IsValid());
    } else if (n == "FUJIFILM X-T4.dcp") {
      EXPECT_EQ(original.CalibrationIlluminant1(), 17u);
      EXPECT_EQ(original.CalibrationIlluminant2(), 23u);
    } else if (n == "Canon EOS 5D Mark IV.dcp") {
      EXPECT_FALSE(original.HasColorMatrix2());
    } else if (n == "Canon EOS RP.dcp") {
      EXPECT_TRUE(original.LookTable().HasValidTable());
      EXPECT_EQ(original.LookTable().ValDivisions(), 30u);
      EXPECT_GT(original.ToneCurve().Count(), 100u);
    }
  }
  // Skips when none of the files was there, since the test would otherwise pass without having
  // checked a profile.
  if (found == 0) TW_SKIP_OR_FAIL_IN_CI("no DCP files under " + dir.string());
}

Bytes FileBytes(const std::filesystem::path& path) {
  dng_file_stream file(path.string().c_str());
  return Contents(file);
}

// The shared profiles that are there, by name (under CI, all of them).
std::vector<std::pair<std::string, Bytes>> SharedProfiles() {
  const std::filesystem::path dir =
      std::filesystem::path(TW_SHARED_DATA_DIR) / "dcp";
  std::vector<std::pair<std::string, Bytes>> out;
  for (const char* name : {"NIKON D850.dcp", "FUJIFILM X-T4.dcp",
                           "Canon EOS 5D Mark IV.dcp", "Canon EOS RP.dcp"}) {
    if (twtest::HaveFileOrFailInCI((dir / name).string()))
      out.emplace_back(name, FileBytes(dir / name));
  }
  return out;
}

// Offset of the directory entry with this tag code in a little-endian
// block, or 0.
size_t EntryOf(const Bytes& b, uint16_t code) {
  // A directory is a 2-byte entry count followed by 12-byte entries. Within an entry the code is
  // at +0, the type at +2, the count at +4 and the value or its offset at +8. Byte 0 belongs to
  // the header, so 0 can stand for "not found".
  const size_t dir = U32(b, 4);
  for (uint32_t i = 0; i < U16(b, dir); ++i) {
    const size_t e = dir + 2 + 12 * i;
    if (U16(b, e) == code) return e;
  }
  return 0;
}

void PutU32(Bytes& b, size_t at, uint32_t x) {
  // Overwrites four existing bytes, lowest first. The block keeps its size, so offsets stored
  // elsewhere in it remain right.
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(x >> (8 * i));
}

TEST(DngCameraProfileFile, FileCutInsideATableIsRefused) {
  std::vector<std::pair<std::string, Bytes>> files = SharedProfiles();
  files.emplace_back("ours", WriteProfile(FullProfile()));
  for (const auto& [name, bytes] : files) {
    // Parsed from the whole file, to learn where each table lies before any cutting.
    dng_camera_profile_record record;
    {
      dng_stream stream(bytes.data(), uint32_t(bytes.size()));
      ASSERT_TRUE(record.ParseExtended(stream)) << name;
    }
    const struct {
      const char* table;
      uint64_t offset;
      uint32_t count;
    } tables[] = {
        {"hue/sat map 1", record.fHueSatDeltas1Offset,
         record.fHueSatDeltas1Count},
        {"hue/sat map 2", record.fHueSatDeltas2Offset,
         record.fHueSatDeltas2Count},
        {"look table", record.fLookTableOffset, record.fLookTableCount},
        {"tone curve", record.fToneCurveOffset, record.fToneCurveCount},
    };
    for (const auto& t : tables) {
      if (t.count == 0) continue;
      // Table values are 4-byte floats, so count * 2 bytes is half of the table: one of 72 floats
      // takes 288 bytes and is cut after 144. Every byte after that point is lost as well.
      const Bytes cut(bytes.begin(),
                      bytes.begin() + ptrdiff_t(t.offset + t.count * 2));
      dng_camera_profile profile;
      EXPECT_FALSE(ReadProfile(cut, profile)) << name << ", " << t.table;
      dng_camera_profile_record again;
      dng_stream stream(cut.data(), uint32_t(cut.size()));
      // The directory parser notices the cut on its own, before any table values are loaded into a
      // profile.
      EXPECT_FALSE(again.ParseExtended(stream)) << name << ", " << t.table;
    }
  }
}

TEST(DngCameraProfileFile, TableCountAgainstItsDimensionsIsLeftOut) {
  // A count that disagrees with the stated dimensions, inside the file:
  // only that table goes.
  Bytes bytes = WriteProfile(FullProfile());
  const size_t look = EntryOf(bytes, tcProfileLookTableData);
  ASSERT_NE(look, 0u);
  // Three floats are one map entry. The 4 x 3 x 2 table has 72 floats, or 48 without its
  // zero-saturation column, and a count three lower matches neither form.
  PutU32(bytes, look + 4, U32(bytes, look + 4) - 3);
  dng_camera_profile profile;
  ASSERT_TRUE(ReadProfile(bytes, profile));
  EXPECT_FALSE(profile.LookTable().HasValidTable());
  EXPECT_TRUE(profile.HueSatDeltas1().HasValidTable());
}

// A block of the given tags.
Bytes BlockOf(std::initializer_list<const tiff_tag*> tags) {
  dng_tiff_directory dir;
  for (const tiff_tag* tag : tags) dir.Add(tag);
  return Block(dir);
}

// Read, write, read: the profile every later round trip must give again.
void ExpectStableRoundTrip(const Bytes& bytes, const std::string& what) {
  dng_camera_profile first;
  if (!ReadProfile(bytes, first)) return;  // refused is stable too
  // The second write uses the opposite byte order, so each profile passes through both orders in
  // both sequences. An ASSERT failure here ends this helper, not the calling test.
  for (bool bigEndian : {false, true}) {
    dng_camera_profile second, third;
    ASSERT_TRUE(ReadProfile(WriteProfile(first, bigEndian), second)) << what;
    ASSERT_TRUE(ReadProfile(WriteProfile(second, !bigEndian), third)) << what;
    EXPECT_TRUE(second.EqualsData(third)) << what;
    // The first reading must already equal the later ones, so whatever the writer would drop or
    // round has to be dropped or rounded on reading.
    EXPECT_TRUE(first.EqualsData(second)) << what;
    EXPECT_EQ(second.GetFingerprint(), third.GetFingerprint()) << what;
  }
}

TEST(DngCameraProfileFile, ReadWriteReadIsStable) {
  // Collects the inputs first and runs them all through ExpectStableRoundTrip at the end. Blocks
  // where the reader has to drop something are also checked on the spot, to show that the right
  // part went.
  std::vector<std::pair<std::string, Bytes>> cases = SharedProfiles();

  const Bytes full = WriteProfile(FullProfile());
  cases.emplace_back("ours", full);
  {
    // A NaN tone-curve point: the writer drops such a curve, so does the
    // reader.
    Bytes b = full;
    const size_t e = EntryOf(b, tcProfileToneCurve);
    ASSERT_NE(e, 0u);
    // The entry's value at +8 is the curve's offset. Eight bytes further on, past the first
    // point's two floats, is the input of the second point.
    PutU32(b, U32(b, e + 8) + 8, 0x7FC00000u);
    cases.emplace_back("NaN curve", b);
    dng_camera_profile p;
    ASSERT_TRUE(ReadProfile(b, p));
    EXPECT_TRUE(p.ToneCurve().IsNull());
  }
  {
    // Map 2 without matrix 2: the writer keeps map 2 only with matrix 2.
    Bytes b = full;
    const size_t e = EntryOf(b, tcColorMatrix2);
    ASSERT_NE(e, 0u);
    // Renaming the entry hides the matrix from the reader without moving any other entry or
    // offset.
    b[e] = 0x01;  // an unknown code
    b[e + 1] = 0x00;
    cases.emplace_back("map 2 without matrix 2", b);
    dng_camera_profile p;
    ASSERT_TRUE(ReadProfile(b, p));
    EXPECT_FALSE(p.HasColorMatrix2());
    EXPECT_FALSE(p.HueSatDeltas2().HasValidTable());
  }
  // Colour matrices that rounding pushes about: near the edges of the band
  // that is left alone, tiny ones, and ones whose scaled entries saturate.
  const dng_matrix_3by3 matrices[] = {
      dng_matrix_3by3(0.99, 0.0, 0.0, 0.0, 0.9901, 0.0, 0.0, 0.0, 0.5),
      dng_matrix_3by3(1.0101, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.5),
      dng_matrix_3by3(0.0003, -0.0002, 0.0, 0.0001, 0.0001, 0.0, 0.0, 0.0,
                      0.0001),
      dng_matrix_3by3(1.0, -0.9641, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0),
      dng_matrix_3by3(21474.0, -20705.0, 0.0, 0.0, 0.0001, 0.0, 0.0, 0.0,
                      0.0001),
  };
  const tag_uint16 light(tcCalibrationIlluminant1, 21);
  // Each matrix goes in as a raw tag, so the reader meets it as given and not as a profile's
  // setter would have left it.
  for (const dng_matrix_3by3& m : matrices) {
    const tag_matrix cm1(tcColorMatrix1, m);
    cases.emplace_back("matrix", BlockOf({&cm1, &light}));
  }
  const tag_matrix plain(tcColorMatrix1,
                         dng_matrix_3by3(0.9, 0, 0, 0, 1, 0, 0, 0, 0.8));
  {
    // A reduction matrix is written only for more than three channels.
    const tag_matrix rm1(tcReductionMatrix1,
                         dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    cases.emplace_back("reduction with three channels",
                       BlockOf({&plain, &rm1}));
  }
  {
    // A light source is a 16-bit code; a LONG beyond it cannot be written.
    const tag_matrix cm2(tcColorMatrix2,
                         dng_matrix_3by3(0.8, 0, 0, 0, 1, 0, 0, 0, 0.7));
    // Also stored as a LONG, but 17 fits in 16 bits and is kept. It is the size of the value that
    // matters, not the type of the tag.
    const tag_uint32 light1(tcCalibrationIlluminant1, 17);
    const tag_uint32 light2(tcCalibrationIlluminant2, 655360000);
    const Bytes b = BlockOf({&plain, &cm2, &light1, &light2});
    cases.emplace_back("light source beyond 16 bits", b);
    dng_camera_profile p;
    ASSERT_TRUE(ReadProfile(b, p));
    EXPECT_EQ(p.CalibrationIlluminant1(), 17u);
    EXPECT_EQ(p.CalibrationIlluminant2(), 0u);
  }
  for (const auto& [what, bytes] : cases) ExpectStableRoundTrip(bytes, what);
}

TEST(DngCameraProfileFile, NormalisingTwiceChangesNothing) {
  const dng_matrix_3by3 matrices[] = {
      dng_matrix_3by3(0.98995, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.5),
      dng_matrix_3by3(1.01004, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.5),
      dng_matrix_3by3(3e-9, -2e-9, 0.0, 1e-9, 1e-9, 0.0, 0.0, 0.0, 1e-9),
      dng_matrix_3by3(1.0, -0.9641, 0.0, 0.2, 0.1, 0.0, 0.0, 0.0, 0.3),
  };
  for (const dng_matrix_3by3& m : matrices) {
    // NormalizeColorMatrix changes its argument, so each stage works on a copy. The comparison is
    // exact because a profile is normalised again on every reading, and even a tiny drift would
    // make the rewritten profile differ.
    dng_matrix once = m;
    NormalizeColorMatrix(once);
    dng_matrix twice = once;
    NormalizeColorMatrix(twice);
    EXPECT_EQ(once, twice) << m[0][0];
  }
}

// A peak just inside the band (0.990037) that rounding moves out of it
// (0.9899): scaled once more, the stored matrix and a profile read back
// from its file normalise to themselves.
TEST(DngCameraProfileFile,
     AMatrixThatRoundingMovesOutOfTheBandNormalisesToItself) {
  // Rounding to four decimals turns the first row into 0, 0.9899, 0, which falls below 0.99.
  // Dividing by 0.9899 then gives 1.0 in that row, and 0.5 / 0.9899 = 0.5051 in the second.
  const dng_matrix_3by3 edge(0.000049, 0.989949, 0.000049, 0.0, 0.5, 0.0, 0.0,
                             0.0, 0.5);
  dng_camera_profile p;
  p.SetColorMatrix1(edge);
  p.SetCalibrationIlluminant1(21);
  const dng_matrix& stored = p.ColorMatrix1();
  EXPECT_EQ(stored[0][0], 0.0);
  EXPECT_DOUBLE_EQ(stored[0][1], 1.0);
  EXPECT_DOUBLE_EQ(stored[1][1], 0.5051);
  dng_matrix again = stored;
  NormalizeColorMatrix(again);
  EXPECT_EQ(again, stored);
  for (bool bigEndian : {false, true}) {
    dng_camera_profile back;
    ASSERT_TRUE(ReadProfile(WriteProfile(p, bigEndian), back));
    EXPECT_TRUE(back.EqualsData(p));
    EXPECT_EQ(back.GetFingerprint(), p.GetFingerprint());
  }
}

TEST(DngCameraProfileFile, LaterProfileTagsSurvive) {
  dng_camera_profile p = FullProfile();
  dng_profile_extra_tags extra;
  extra.fHueSatMapEncoding = kProfileEncodingSRGB;
  // These fields are optional values. One that is set to 0 must still be written, so presence
  // cannot be judged by testing for a nonzero value.
  extra.fLookTableEncoding = kProfileEncodingLinear;  // present though 0
  extra.fBaselineExposureOffset = dng_ratio_s32(-35, 100);
  extra.fDefaultBlackRender = 1;
  p.SetExtraTags(extra);
  for (bool bigEndian : {false, true}) {
    const Bytes bytes = WriteProfile(p, bigEndian);
    dng_camera_profile back;
    ASSERT_TRUE(ReadProfile(bytes, back));
    EXPECT_TRUE(back.ExtraTags() == extra);
    EXPECT_TRUE(back.EqualsData(p));
  }
  // Absent stays absent.
  dng_camera_profile plain;
  ASSERT_TRUE(ReadProfile(WriteProfile(FullProfile()), plain));
  EXPECT_TRUE(plain.ExtraTags() == dng_profile_extra_tags());
  // Comparing the profiles would not show a default written out needlessly, so the block itself is
  // searched for the entry.
  EXPECT_EQ(EntryOf(WriteProfile(FullProfile()), tcDefaultBlackRender), 0u);

  for (const auto& [name, bytes] : SharedProfiles()) {
    // This profile is checked because it carries a look-table encoding, which shows that the tag
    // is read from a real file and not just from our own writer's output.
    if (name != "Canon EOS RP.dcp") continue;
    dng_camera_profile rp;
    ASSERT_TRUE(ReadProfile(bytes, rp));
    ASSERT_TRUE(rp.ExtraTags().fLookTableEncoding.has_value());
    EXPECT_EQ(*rp.ExtraTags().fLookTableEncoding, kProfileEncodingSRGB);
    dng_camera_profile back;
    ASSERT_TRUE(ReadProfile(WriteProfile(rp), back));
    EXPECT_TRUE(back.ExtraTags() == rp.ExtraTags());
  }
}

}  // namespace camera_profile_file_test
