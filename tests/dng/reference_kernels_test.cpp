#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_1d_table.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_reference.h"

namespace reference_kernels_test {

const dng_pixel_kernel_table& K() { return DngReferenceKernels(); }

class SquareFunction : public dng_1d_function {
 public:
  double Evaluate(double x) const override { return x * x; }
};

TEST(DngKernels, LiveTableStartsWithTheReferenceKernels) {
  EXPECT_EQ(std::memcmp(&gDngKernels, &DngReferenceKernels(),
                        sizeof(dng_pixel_kernel_table)),
            0);
}

TEST(DngKernels, ByteSwaps) {
  uint16_t a[2] = {0x1234, 0xABCD};
  K().SwapBytes16(a, 2);
  EXPECT_EQ(a[0], 0x3412);
  EXPECT_EQ(a[1], 0xCDAB);
  uint32_t b[1] = {0x12345678};
  K().SwapBytes32(b, 1);
  EXPECT_EQ(b[0], 0x78563412u);
}

TEST(DngKernels, EightBitToOffsetSixteen) {
  const uint8_t src[3] = {0, 1, 255};
  int16_t dst[3] = {};
  K().CopyArea8ToOffset16(src, dst, 1, 1, 3, 0, 0, 1, 0, 0, 1);
  EXPECT_EQ(uint16_t(dst[0]), 0x8000);
  EXPECT_EQ(uint16_t(dst[1]), 0x8001);
  EXPECT_EQ(uint16_t(dst[2]), 0x80FF);
}

TEST(DngKernels, OffsetSixteenToFloat) {
  const int16_t src[3] = {int16_t(0x8000), int16_t(0x7FFF), 0};
  float dst[3] = {};
  K().CopyAreaOffset16ToFloat(src, dst, 1, 1, 3, 0, 0, 1, 0, 0, 1, 65535);
  EXPECT_EQ(dst[0], 0.0f);
  EXPECT_EQ(dst[1], 1.0f);
  EXPECT_EQ(dst[2], 32768.0f * float(1.0 / 65535.0));
}

// Float to integer conversions do not clamp: the result keeps the low bits.
// Values far outside (and NaN) still convert without undefined behaviour.
TEST(DngKernels, FloatToSixteenRoundsWithoutClamping) {
  struct Case {
    float in;
    uint16_t out;
  };
  const Case cases[] = {
      {1.0f, 65535},
      {0.5f, 32768},
      {0.0f, 0},
      {1.5f, uint16_t(98303 & 0xFFFF)},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    uint16_t dst = 0xAAAA;
    K().CopyAreaFloatTo16(&c.in, &dst, 1, 1, 1, 0, 0, 0, 0, 0, 0, 65535);
    EXPECT_EQ(dst, c.out) << c.in;
  }
  // Far values only have to convert; their bits are not meaningful.
  const float far[4] = {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()};
  uint16_t d16[4];
  uint8_t d8[4];
  int16_t ds[4];
  K().CopyAreaFloatTo16(far, d16, 1, 1, 4, 0, 0, 1, 0, 0, 1, 65535);
  K().CopyAreaFloatTo8(far, d8, 1, 1, 4, 0, 0, 1, 0, 0, 1, 255);
  K().CopyAreaFloatToOffset16(far, ds, 1, 1, 4, 0, 0, 1, 0, 0, 1, 65535);
}

TEST(DngKernels, FloatToEightAndOffsetSixteen) {
  const float src[3] = {0.0f, 0.5f, 1.0f};
  uint8_t d8[3];
  K().CopyAreaFloatTo8(src, d8, 1, 1, 3, 0, 0, 1, 0, 0, 1, 255);
  EXPECT_EQ(d8[0], 0);
  EXPECT_EQ(d8[1], 128);
  EXPECT_EQ(d8[2], 255);
  int16_t ds[3];
  K().CopyAreaFloatToOffset16(src, ds, 1, 1, 3, 0, 0, 1, 0, 0, 1, 65535);
  EXPECT_EQ(ds[0], -32768);
  EXPECT_EQ(ds[1], 0);
  EXPECT_EQ(ds[2], 32767);
}

TEST(DngKernels, AreaLoopsFollowTheirOwnSteps) {
  // A 2 x 3 transpose: source rows are destination columns.
  const uint16_t src[6] = {1, 2, 3, 4, 5, 6};
  uint16_t dst[6] = {};
  K().CopyArea16(src, dst, 2, 3, 1, 3, 1, 0, 1, 2, 0);
  const uint16_t expected[6] = {1, 4, 2, 5, 3, 6};
  EXPECT_EQ(std::memcmp(dst, expected, sizeof(dst)), 0);

  // Negative steps walk backwards from the pointer.
  uint8_t out[4] = {};
  const uint8_t in[4] = {10, 20, 30, 40};
  K().CopyArea8(in + 3, out, 1, 1, 4, 0, 0, -1, 0, 0, 1);
  EXPECT_EQ(out[0], 40);
  EXPECT_EQ(out[3], 10);
}

TEST(DngKernels, ShiftRightUsesTheShiftModuloThirtyTwo) {
  uint16_t v[2] = {0xFFFF, 0x0100};
  K().ShiftRight16(v, 1, 1, 2, 0, 0, 1, 36);  // 36 mod 32 = 4
  EXPECT_EQ(v[0], 0x0FFF);
  EXPECT_EQ(v[1], 0x0010);
}

TEST(DngKernels, BilinearRowSixteenRoundsAndWrapsThePhase) {
  // Two pattern phases: phase 0 averages the sample and its right
  // neighbour, phase 1 takes the sample alone.
  const uint16_t src[6] = {100, 201, 300, 401, 500, 601};
  const int32_t off0[2] = {0, 1};
  const int32_t off1[1] = {0};
  const int16_t w0[2] = {128, 128};
  const int16_t w1[1] = {256};
  const uint32_t counts[2] = {2, 1};
  const int32_t* offsets[2] = {off0, off1};
  const int16_t* weights[2] = {w0, w1};
  uint16_t dst[4] = {};
  K().BilinearRow16(src, dst, 4, 1, 2, counts, offsets, weights, 0);
  EXPECT_EQ(dst[0], 100);                                 // phase 1
  EXPECT_EQ(dst[1], (201 * 128 + 300 * 128 + 128) >> 8);  // phase 0
  EXPECT_EQ(dst[2], 300);
  EXPECT_EQ(dst[3], (401 * 128 + 500 * 128 + 128) >> 8);

  // A source shift of 1 advances the source every second column.
  K().BilinearRow16(src, dst, 4, 1, 2, counts, offsets, weights, 1);
  EXPECT_EQ(dst[2], 201);
}

TEST(DngKernels, ABCToRGBLimitsToTheWhiteAndPins) {
  const float a[2] = {0.8f, 0.1f};
  const float b[2] = {0.2f, 0.9f};
  const float c[2] = {0.3f, 0.3f};
  float r[2], g[2], bl[2];
  const dng_vector_3 white(0.5, 1.0, 1.0);
  const dng_matrix_3by3 m(1, 0, 0, 0, 2, 0, 0, 0, -1);
  K().ABCToRGB(a, b, c, r, g, bl, 2, white, m);
  EXPECT_EQ(r[0], 0.5f);  // lowered to the white
  EXPECT_EQ(g[0], 0.4f);
  EXPECT_EQ(bl[0], 0.0f);  // pinned
  EXPECT_EQ(g[1], 1.0f);   // 1.8 pinned
}

TEST(DngKernels, HueSatMapShiftsHue) {
  // Every entry turns the hue by 120 degrees: red becomes green.
  std::vector<float> entries;
  for (int i = 0; i < 6 * 2; ++i)
    entries.insert(entries.end(), {120.f, 1.f, 1.f});
  const dng_hue_sat_table map{6, 2, 1, entries.data()};
  const float r[2] = {1.0f, 0.5f};
  const float g[2] = {0.0f, 0.5f};
  const float b[2] = {0.0f, 0.5f};
  float dr[2], dg[2], db[2];
  K().HueSatMap(r, g, b, dr, dg, db, 2, map);
  EXPECT_NEAR(dr[0], 0.0f, 1e-6);
  EXPECT_NEAR(dg[0], 1.0f, 1e-6);
  EXPECT_NEAR(db[0], 0.0f, 1e-6);
  EXPECT_NEAR(dr[1], 0.5f, 1e-6);  // grey has no hue to turn
  EXPECT_NEAR(dg[1], 0.5f, 1e-6);

  // Three value divisions: trilinear path, and out-of-range inputs keep
  // the table indexes inside the table.
  std::vector<float> identity;
  for (int i = 0; i < 6 * 3 * 3; ++i)
    identity.insert(identity.end(), {0.f, 1.f, 1.f});
  const dng_hue_sat_table map3{6, 3, 3, identity.data()};
  const float rr[3] = {0.9f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
  const float gg[3] = {0.3f, -1.0f, 0.2f};
  const float bb[3] = {0.1f, -3.0f, 0.3f};
  K().HueSatMap(rr, gg, bb, dr, dg, db, 1, map3);
  EXPECT_NEAR(dr[0], 0.9f, 1e-6);
  EXPECT_NEAR(dg[0], 0.3f, 1e-6);
  EXPECT_NEAR(db[0], 0.1f, 1e-6);
  float sr[3], sg[3], sb[3];
  K().HueSatMap(rr, gg, bb, sr, sg, sb, 3, map3);
}

class ToneKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    square.BuildFromFunction(DefaultMemoryAllocator(), SquareFunction());
    identity.BuildFromFunction(DefaultMemoryAllocator(),
                               dng_1d_identity::Get());
  }
  dng_1d_table square;
  dng_1d_table identity;
};

TEST_F(ToneKernels, RGBToneKeepsTheMiddleInItsPlace) {
  const float r0[1] = {0.2f}, g0[1] = {0.5f}, b0[1] = {0.8f};
  float r[1], g[1], b[1];
  gDngKernels.RGBTone(r0, g0, b0, r, g, b, 1, identity);
  EXPECT_NEAR(r[0], 0.2f, 1e-6);
  EXPECT_NEAR(g[0], 0.5f, 1e-6);
  EXPECT_NEAR(b[0], 0.8f, 1e-6);

  // Every ordering of (0.2, 0.5, 0.8) through x^2: the extremes go through
  // the table, the middle stays halfway between them.
  const float lo = square.InterpolateAt(0.2f);
  const float hi = square.InterpolateAt(0.8f);
  const float mid = lo + (hi - lo) * (0.5f - 0.2f) / (0.8f - 0.2f);
  const float values[3] = {0.2f, 0.5f, 0.8f};
  const float mapped[3] = {lo, mid, hi};
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                           {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& p : perms) {
    const float in[3] = {values[p[0]], values[p[1]], values[p[2]]};
    float out[3];
    gDngKernels.RGBTone(&in[0], &in[1], &in[2], &out[0], &out[1], &out[2], 1,
                        square);
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(out[i], mapped[p[i]]) << p[0] << p[1] << p[2];
  }

  // Equal inputs all get T of the value; two equal, one apart.
  const float e[1] = {0.6f};
  gDngKernels.RGBTone(e, e, e, r, g, b, 1, square);
  EXPECT_EQ(r[0], square.InterpolateAt(0.6f));
  EXPECT_EQ(g[0], r[0]);
  EXPECT_EQ(b[0], r[0]);
  const float x[1] = {0.9f}, y[1] = {0.3f};
  gDngKernels.RGBTone(x, y, y, r, g, b, 1, square);
  EXPECT_EQ(r[0], square.InterpolateAt(0.9f));
  EXPECT_EQ(g[0], square.InterpolateAt(0.3f));
  EXPECT_EQ(b[0], g[0]);
}

// The table kernels pin their input to [0, 1] (NaN as 0) before indexing.
TEST_F(ToneKernels, TableKernelsPinTheirInput) {
  const float in[4] = {-5.0f, 7.0f, std::numeric_limits<float>::quiet_NaN(),
                       0.5f};
  float out[4];
  gDngKernels.Table1D(in, out, 4, square);
  EXPECT_EQ(out[0], square.InterpolateAt(0.0f));
  EXPECT_EQ(out[1], square.InterpolateAt(1.0f));
  EXPECT_EQ(out[2], square.InterpolateAt(0.0f));
  EXPECT_NEAR(out[3], 0.25f, 1e-6);

  float r[4], g[4], b[4];
  gDngKernels.RGBTone(in, in + 1, in + 2, r, g, b, 1, square);
  EXPECT_EQ(r[0], square.InterpolateAt(0.0f));
  EXPECT_EQ(g[0], square.InterpolateAt(1.0f));
  EXPECT_EQ(b[0], square.InterpolateAt(0.0f));
}

TEST(DngKernels, ResampleDownRoundsAndPins) {
  // Two rows of three samples, row step 3.
  const uint16_t src[6] = {100, 0, 65535, 201, 0, 65535};
  const int16_t half[2] = {8192, 8192};
  uint16_t dst[3];
  K().ResampleDown16(src, dst, 3, 3, half, 2, 65535);
  EXPECT_EQ(dst[0], (100 * 8192 + 201 * 8192 + 8192) >> 14);
  EXPECT_EQ(dst[2], 65535);
  K().ResampleDown16(src, dst, 3, 3, half, 2, 1000);
  EXPECT_EQ(dst[2], 1000);  // pinned to the largest value
  const int16_t negative[2] = {-16384, 0};
  K().ResampleDown16(src, dst, 3, 3, negative, 2, 65535);
  EXPECT_EQ(dst[0], 0);

  const float fsrc[4] = {0.25f, 0.9f, 0.75f, 0.9f};
  const float fw[2] = {0.5f, 0.5f};
  float fdst[2];
  K().ResampleDownFloat(fsrc, fdst, 2, 2, fw, 2);
  EXPECT_EQ(fdst[0], 0.5f);
  const float fw2[2] = {1.0f, 1.0f};
  K().ResampleDownFloat(fsrc, fdst, 2, 2, fw2, 2);
  EXPECT_EQ(fdst[1], 1.0f);  // pinned
}

TEST(DngKernels, ResampleAcrossSplitsTheCoordinate) {
  uint16_t src[16];
  for (int i = 0; i < 16; ++i) src[i] = uint16_t(1000 + i);
  // Weight rows of step 8; only row 5 and row 96 pick a sample.
  std::vector<int16_t> weights(128 * 8, 0);
  weights[5 * 8 + 0] = 16384;
  weights[96 * 8 + 1] = 16384;
  const int32_t coords[2] = {0x185, -32};
  uint16_t dst[2];
  // 0x185: source offset 3, weight row 5. -32: offset -1, weight row 96.
  K().ResampleAcross16(src + 4, dst, 2, coords, weights.data(), 2, 8, 65535);
  EXPECT_EQ(dst[0], 1000 + 4 + 3);
  EXPECT_EQ(dst[1], 1000 + 4 - 1 + 1);

  float fsrc[16];
  for (int i = 0; i < 16; ++i) fsrc[i] = float(i) / 16.0f;
  std::vector<float> fweights(128 * 8, 0.0f);
  fweights[5 * 8 + 0] = 1.0f;
  float fdst[1];
  K().ResampleAcrossFloat(fsrc, fdst, 1, coords, fweights.data(), 2, 8);
  EXPECT_EQ(fdst[0], 3.0f / 16.0f);
}

TEST(DngKernels, EqualAreaStopsAtADifference) {
  const uint32_t a[4] = {1, 2, 3, 4};
  uint32_t b[4] = {1, 2, 3, 4};
  EXPECT_TRUE(K().EqualArea32(a, b, 1, 2, 2, 0, 2, 1, 0, 2, 1));
  b[3] = 5;
  EXPECT_FALSE(K().EqualArea32(a, b, 1, 2, 2, 0, 2, 1, 0, 2, 1));
  EXPECT_TRUE(K().EqualArea32(a, b, 1, 1, 3, 0, 0, 1, 0, 0, 1));
  EXPECT_TRUE(K().EqualBytes(a, b, 12));
  EXPECT_FALSE(K().EqualBytes(a, b, 16));
}

TEST(DngKernels, VignetteMask) {
  std::vector<uint16_t> table(65537);
  for (uint32_t i = 0; i < table.size(); ++i) table[i] = uint16_t(i & 0xFFFF);
  table[65536] = 7;

  // Zero steps at the origin: every mask entry is table[0].
  uint16_t mask[6] = {9, 9, 9, 9, 9, 9};
  table[0] = 1234;
  K().VignetteMask16(mask, 2, 3, 3, 0, 0, 0, 0, 16, table.data());
  for (uint16_t m : mask) EXPECT_EQ(m, 1234);
  table[0] = 0;

  // Half the normalised radius horizontally: index (0.5^2) x 2^16.
  const int64_t half = int64_t(1) << 31;  // 0.5 in 32.32
  K().VignetteMask16(mask, 1, 1, 1, half, 0, 0, 0, 16, table.data());
  EXPECT_EQ(mask[0], 16384);

  // Far outside the radius the index stops at the table's last entry,
  // also where the squares would no longer fit 64 bits.
  K().VignetteMask16(mask, 1, 2, 2, int64_t(3) << 32, 0, INT64_MAX / 2, 0, 16,
                     table.data());
  EXPECT_EQ(mask[0], 7);
  EXPECT_EQ(mask[1], 7);
}

TEST(DngKernels, VignetteApplyScalesAndClamps) {
  // Two planes of one row of two columns; gain 1.0 and 2.0 in 15 bits.
  int16_t samples[4] = {int16_t(1000 ^ 0x8000), int16_t(40000 ^ 0x8000),
                        int16_t(20000 ^ 0x8000), int16_t(50000 ^ 0x8000)};
  const uint16_t mask[2] = {1 << 15, 1 << 15};  // 1.0 in 15 bits
  K().VignetteApply16(samples, mask, 1, 2, 2, 4, 2, 2, 15);
  EXPECT_EQ(uint16_t(samples[0]) ^ 0x8000, 1000);
  EXPECT_EQ(uint16_t(samples[1]) ^ 0x8000, 40000);
  const uint16_t twice[2] = {uint16_t(2 << 14), uint16_t(2 << 14)};
  K().VignetteApply16(samples, twice, 1, 2, 2, 4, 2, 2, 14);
  EXPECT_EQ(uint16_t(samples[0]) ^ 0x8000, 2000);
  EXPECT_EQ(uint16_t(samples[1]) ^ 0x8000, 65535);  // clamped
  EXPECT_EQ(uint16_t(samples[2]) ^ 0x8000, 40000);
  EXPECT_EQ(uint16_t(samples[3]) ^ 0x8000, 65535);
}

TEST(DngKernels, MapArea) {
  std::vector<uint16_t> table(65536);
  for (uint32_t i = 0; i < 65536; ++i) table[i] = uint16_t(65535 - i);
  uint16_t v[4] = {0, 1, 2, 65535};
  K().MapArea16(v, 2, 1, 2, 2, 0, 1, table.data());
  EXPECT_EQ(v[0], 65535);
  EXPECT_EQ(v[2], 65533);
  EXPECT_EQ(v[3], 0);
}

}  // namespace reference_kernels_test
