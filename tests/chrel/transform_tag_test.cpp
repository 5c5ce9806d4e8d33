/*
 * Builds lut8 and lut16 transform tags from ranges, callbacks, ink and device models or stored
 * samples, then checks the bytes they write. The tests set the source on a tag first, adjust grid
 * or table sizes if needed, and call TagBytes last. Offsets are worked out from the layout: a
 * header, the input tables, the grid with the first input varying slowest, then the output tables.
 * Expected sizes are the sums of these parts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_transform_tag.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"

namespace transform_tag_test {

using namespace chrel;
using chreltest::Big16;
using chreltest::Big32;
using chreltest::CodeOf;
using chreltest::TagBytes;

// Offsets in a lut16 element.
constexpr size_t kLut16Tables = 52;
// Four bytes less than for lut16, which stores its input and output entry counts as 16-bit words
// at 48 and 50.
constexpr size_t kLut8Tables = 48;

TEST(TransformTag, DefaultIsASmallIdentity) {
  CTransformTag tag(ChrelFourCC("A2B0"));
  auto b = TagBytes(tag);
  // 52 header bytes, 12 for three input tables of two words, 48 for 8 points of three words, and
  // 12 for the output tables.
  ASSERT_EQ(b.size(), 124u);
  EXPECT_EQ(Big32(b, 0), ChrelFourCC("mft2"));
  EXPECT_EQ(b[8], 3);
  EXPECT_EQ(b[9], 3);
  EXPECT_EQ(b[10], 2);
  EXPECT_EQ(Big32(b, 12), 0x10000u);  // matrix identity
  EXPECT_EQ(Big32(b, 16), 0u);
  EXPECT_EQ(Big16(b, 48), 2);
  EXPECT_EQ(Big16(b, 50), 2);
  // Input tables 0, 65535 per channel.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Big16(b, kLut16Tables + 4 * i), 0);
    EXPECT_EQ(Big16(b, kLut16Tables + 4 * i + 2), 65535);
  }
  // Grid: 8 points, 3 outputs; corner (1, 0, 1) is point 5.
  size_t grid = kLut16Tables + 12;
  EXPECT_EQ(Big16(b, grid), 0);
  // Inputs (1, 0, 1) give 1 x 4 + 0 x 2 + 1 = 5, and a point takes three words, or 6 bytes.
  EXPECT_EQ(Big16(b, grid + 5 * 6), 65535);
  EXPECT_EQ(Big16(b, grid + 5 * 6 + 2), 0);
  EXPECT_EQ(Big16(b, grid + 5 * 6 + 4), 65535);
  EXPECT_EQ(Big16(b, grid + 7 * 6 + 2), 65535);
}

TEST(TransformTag, Lut8AndClampingRanges) {
  CTransformTag tag(ChrelFourCC("A2B0"), ChrelFourCC("B2A0"));
  tag.SetPrecision(1);
  tag.SetInputRange(1, 0.2, 0.8);
  auto b = TagBytes(tag);
  // 48 + 3 x 256 for the input tables + 8 x 3 for the grid + 3 x 256 for the output tables.
  ASSERT_EQ(b.size(), 1608u);
  EXPECT_EQ(Big32(b, 0), ChrelFourCC("mft1"));
  EXPECT_EQ(b[kLut8Tables + 0], 0);
  EXPECT_EQ(b[kLut8Tables + 255], 255);
  EXPECT_EQ(b[kLut8Tables + 100], 100);
  size_t one = kLut8Tables + 256;
  EXPECT_EQ(b[one + 0], 51);  // 0.2 x 255
  EXPECT_EQ(b[one + 51], 51);
  // The range clamps and does not rescale: values inside it stay as they are, and only those below
  // 51 or above 204 move.
  EXPECT_EQ(b[one + 100], 100);
  EXPECT_EQ(b[one + 255], 204);  // 0.8 x 255
}

TEST(TransformTag, CurveTables) {
  uint8_t ends[2] = {0, 255};
  ChrelCurveTable two{1, 2, ends};
  // Inputs outside 0 to 1 are not clamped by this table, so the value carries on along the line.
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveTable(&two, 1.5), 1.5);
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveTable(&two, -0.5), -0.5);
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveTable(nullptr, 0.3), 0.3);
  uint16_t words[3] = {0, 65535, 0};
  ChrelCurveTable tent{2, 3, words};
  // 0.25 x (3 - 1) = 0.5, halfway between the first two entries, 0 and 65535.
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveTable(&tent, 0.25), 0.5);
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveTable(&tent, 1.0), 0.0);
  ChrelCurveTable single{2, 1, words};
  // One entry leaves nothing to interpolate, so the input is returned unchanged, as it is without
  // a table; the stored 0 is not used.
  EXPECT_DOUBLE_EQ(ChrelEvaluateCurveTable(&single, 0.7), 0.7);
}

void OutOfGamutAboveHalf(const double lab[3], double device[4],
                         uint8_t* inGamut) {
  device[0] = lab[0] / 100;
  // Only ever clears the flag, so the caller must set it before each call. L* of exactly 50 stays
  // in gamut.
  if (lab[0] > 50) *inGamut = 0;
}

TEST(TransformTag, GamutFlag) {
  CTransformTag tag(ChrelFourCC("gamt"));
  tag.SetLabToDevice(OutOfGamutAboveHalf, true);
  tag.SetGridPoints(3);
  tag.SetOutputEntries(101);
  auto b = TagBytes(tag);
  EXPECT_EQ(Big32(b, 0), ChrelFourCC("mft1"));
  EXPECT_EQ(b[9], 1);
  size_t grid = kLut8Tables + 3 * 256;
  EXPECT_EQ(b[grid + 0], 0);     // L* 0: in gamut
  // Three points per axis and one output byte make a step in L* 9 bytes, so offsets 0, 9 and 18
  // are L* 0, 50 and 100.
  EXPECT_EQ(b[grid + 9], 0);     // L* 50
  EXPECT_EQ(b[grid + 18], 255);  // L* 100: out
  size_t out = grid + 27;
  EXPECT_EQ(b[out + 49], 0);    // 0.49
  EXPECT_EQ(b[out + 50], 255);  // 0.5 is out of gamut
  EXPECT_EQ(b.size(), 48u + 3u * 256u + 27u + 101u);
}

void LabOfDevice(const double device[4], double lab[3]) {
  // Only the fourth channel matters; a* and b* sit at the ends of their range, so the test sees
  // both limits of the encoding.
  lab[0] = 100 * (1 - device[3]);
  lab[1] = -128;
  lab[2] = 127;
}

TEST(TransformTag, DeviceToLabEncodesLut16Lab) {
  CTransformTag tag(ChrelFourCC("A2B0"));
  tag.SetDeviceToLab(LabOfDevice);
  tag.SetGridPoints(2);  // the fourth channel had 1 point until now
  auto b = TagBytes(tag);
  EXPECT_EQ(b[8], 4);
  size_t grid = kLut16Tables + 4 * 2 * 2;
  EXPECT_EQ(b.size(), 52u + (16u + 2u) * 3u * 2u + 4u * 2u * 2u);
  // This encoding uses 65280 (0xFF00), not 65535, for L* 100, and 256 steps per unit of a* and b*:
  // (127 + 128) x 256 = 65280, while -128 gives 0.
  EXPECT_EQ(Big16(b, grid), 65280);  // L* 100
  EXPECT_EQ(Big16(b, grid + 2), 0);
  EXPECT_EQ(Big16(b, grid + 4), 65280);  // b* 127
  EXPECT_EQ(Big16(b, grid + 6), 0);      // K = 1: L* 0
}

TEST(TransformTag, CMYKModelBlendsTheCorners) {
  ChrelCMYKModel model;
  for (int c = 0; c < 16; ++c) {
    for (int r = 0; r < 3; ++r) model.corners[c][r] = 0.2;
  }
  model.corners[0][0] = model.corners[0][1] = model.corners[0][2] = 1.0;
  CTransformTag tag(ChrelFourCC("A2B0"));
  tag.SetCMYKModel(&model);
  auto b = TagBytes(tag);
  EXPECT_EQ(b[8], 4);
  EXPECT_EQ(b[10], 6);
  // Six points for each of four inks make 1296 grid points. The 2 beside them counts the output
  // table entries.
  EXPECT_EQ(b.size(), 52u + (1296u + 2u) * 3u * 2u + 2u * 4u * 2u);
  size_t grid = kLut16Tables + 4 * 2 * 2;
  // XYZ is stored with 1.0 as 32768, so 0.2 becomes 6553.6, rounded to 6554.
  EXPECT_EQ(Big16(b, grid), 32768);            // no ink: 1.0 in XYZ16
  EXPECT_EQ(Big16(b, grid + 1295 * 6), 6554);  // all ink: 0.2
  // 0.6 of the white: C at 0.5 (grid index 2.5 is not a point; use 0.4).
  size_t cAt04 = size_t(2) * 216;  // c index 2 (0.4), the rest 0
  // The blend is 0.6 + 0.08 = 0.68, stored as 22282.
  EXPECT_EQ(Big16(b, grid + cAt04 * 6),
            uint16_t(std::lround((0.6 * 1.0 + 0.4 * 0.2) * 32768)));

  // A gamma other than 1 asks for 256-entry output tables.
  model.gamma = 2;
  CTransformTag curved(ChrelFourCC("A2B0"));
  curved.SetCMYKModel(&model);
  EXPECT_EQ(Big16(TagBytes(curved), 50), 256);
}

// Kept at namespace scope because the returned model holds pointers to it; a local array would be
// gone by the time the curves are read.
double gSrgb[256];

ChrelDeviceModel SRGBModel() {
  for (int i = 0; i < 256; ++i) gSrgb[i] = std::pow(i / 255.0, 2.2);
  static const double colorants[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152,
                                      0.1192, 0.1805, 0.0722, 0.9505};
  ChrelDeviceModel m;
  m.kind = kChrelModelCurves;
  for (auto& c : m.inputCurves) c = {kChrelCurveTable256, gSrgb};
  // The triples are the XYZ of red, green and blue. They add up to the white set below (X: 0.4124
  // + 0.3576 + 0.1805 = 0.9505), so full device values give exactly that white.
  std::copy(colorants, colorants + 9, m.first);
  m.white[0] = 0.9505, m.white[1] = 1, m.white[2] = 1.089;
  m.outputRanges[2] = {0, 2};  // Z of the white is above 1
  return m;
}

TEST(TransformTag, DeviceModelGivesAdaptedLab) {
  ChrelDeviceModel model = SRGBModel();
  model.gridPoints = 3;
  CTransformTag tag(ChrelFourCC("A2B0"));
  tag.SetDeviceModel(&model, ChrelFourCC("RGB "));
  auto b = TagBytes(tag);
  EXPECT_EQ(Big32(b, 0), ChrelFourCC("mft1"));
  EXPECT_EQ(b[10], 3);
  size_t grid = kLut8Tables + 3 * 256;
  // The last of the 27 points, all channels full. Measured against the model's own white it must
  // be neutral: L* 100 and a*, b* 0, which lut8 stores as 128.
  size_t white = grid + 26 * 3;
  EXPECT_EQ(b[white], 255);      // L* 100
  EXPECT_EQ(b[white + 1], 128);  // a* 0
  EXPECT_EQ(b[white + 2], 128);
  EXPECT_EQ(b[grid], 0);

  ChrelDeviceModel black = model;
  // A white of zero cannot serve as a reference, so the model is refused when it is set, before
  // anything is written.
  black.white[0] = black.white[1] = black.white[2] = 0;
  CTransformTag bad(ChrelFourCC("A2B0"));
  EXPECT_EQ(CodeOf([&] { bad.SetDeviceModel(&black, ChrelFourCC("RGB ")); }),
            kChrelBadParameter);
}

class LutDescriptionTest : public chreltest::ChrelContextTest {};

TEST_F(LutDescriptionTest, CompareAndWriteStoredSamples) {
  ChrelLutDescription a(context_), b(context_);
  a.inputs = b.inputs = 3;
  a.outputs = b.outputs = 3;
  a.gridPoints = b.gridPoints = 2;
  EXPECT_TRUE(a.Equals(b));
  b.matrix[1] = 0.5;
  EXPECT_FALSE(a.Equals(b));
  // Restores the matrix, so the table added below is the only difference when the two are compared
  // again.
  b.matrix[1] = 0;

  auto* table = static_cast<uint16_t*>(context_->Allocate(3 * 2));
  table[0] = 0, table[1] = 1000, table[2] = 65535;
  a.inputTables[0] = {2, 3, table};
  EXPECT_FALSE(a.Equals(b));
  auto* samples = static_cast<uint16_t*>(context_->Allocate(24 * 2));
  for (int i = 0; i < 24; ++i) samples[i] = uint16_t(i * 100);
  a.samples = samples;
  a.inputSpace = ChrelFourCC("RGB ");
  a.outputSpace = ChrelFourCC("Lab ");

  CTransformTag tag(ChrelFourCC("A2B0"));
  tag.SetFromLutDescription(a);
  auto bytes = TagBytes(tag);
  // The other two inputs have no table but are written with 3 entries as well, which is why the
  // grid starts after 3 x 3 words.
  EXPECT_EQ(Big16(bytes, 48), 3);  // input entries rose to the table's
  EXPECT_EQ(Big16(bytes, kLut16Tables + 2), 1000);
  size_t grid = kLut16Tables + 3 * 3 * 2;
  // The last of 8 x 3 samples arrives unchanged: stored samples are copied, not computed again.
  EXPECT_EQ(Big16(bytes, grid + 2 * 23), 2300);
}

}  // namespace transform_tag_test
