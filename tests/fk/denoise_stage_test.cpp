// The pyramid denoise stage: its borders, source areas and plane layout,
// the pyramid operations and colour-pyramid kernels, and whole tiles run
// through a pipe.
#include "fk/noise/fk_stage_denoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"
#include "fk/noise/fk_denoise_kernels.h"
#include "fk/noise/fk_denoise_luma.h"
#include "fk/noise/fk_denoise_pyramid.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/render/fk_kernel_assembly.h"
#include "noise_filter_test_support.h"
#include "pipe_test_support.h"

namespace denoise_stage_test {

using fktest::Plane16;
using fktest::Plane32;

// Builds luminance settings whose thresholds shrink with each coarser level. At level 0, r is 600,
// so the weak threshold is 2400, the strong one about 3394 and the range weight -1/3000². At level
// 3, r is 72 and the weak threshold only 288. A strength of 1 takes the coarser level's result in
// full; FlatTileBlendsTheCoarserResultByStrength relies on that.
fk_denoise_stage_values LumaValues(bool fast) {
  fk_denoise_stage_values v;
  v.doLuminance = true;
  v.fastLuminance = fast;
  const float t[4] = {1.0f, 0.43f, 0.21f, 0.12f};
  for (int i = 0; i < 4; ++i) {
    const float r = 600.0f * t[i];
    v.lumStrongThreshold[i] = 1.414f * 4 * r;
    v.lumWeakThreshold[i] = 4 * r;
    v.lumRangeWeight[i] = -1.0f / (25 * r * r);
    v.lumStrength[i] = 1.0f;
  }
  return v;
}

// Builds colour settings for one radius. Radius 12 gives w = 3 and a spatial weight of -1/36. The
// range weights are negative too, so a larger difference lowers a neighbour's weight.
fk_denoise_stage_values ColorValues(int32_t radius, bool detail) {
  fk_denoise_stage_values v;
  v.doColor = true;
  v.colorRadius = radius;
  const double w = radius / 4.0;
  v.colorSpatialWeight = -1.0 / (4 * w * w);
  const double e = 0.02;
  v.colorRangeWeightY = v.colorRangeWeightR = v.colorRangeWeightB =
      -1.0 / (e * e);
  v.colorDetail = 0.2;
  // Detail needs both flags as well as the rank code and the coring weight; without them the stage
  // allocates no detail planes and builds no coring table.
  if (detail) {
    v.colorDetailEnabled = 1;
    v.rankCode = 640;
    v.coringWeight = -1.0 / (300.0 * 300.0);
    v.hasColorDetail = true;
  }
  return v;
}

// Starts from the colour settings and copies the luminance fields over them one by one. A
// luminance field added to LumaValues must be copied here too, or the combined tests would run
// with its default.
fk_denoise_stage_values BothValues(bool fast, int32_t radius, bool detail) {
  fk_denoise_stage_values v = ColorValues(radius, detail);
  const fk_denoise_stage_values l = LumaValues(fast);
  v.doLuminance = true;
  v.fastLuminance = fast;
  std::copy(l.lumStrongThreshold, l.lumStrongThreshold + 4,
            v.lumStrongThreshold);
  std::copy(l.lumWeakThreshold, l.lumWeakThreshold + 4, v.lumWeakThreshold);
  std::copy(l.lumRangeWeight, l.lumRangeWeight + 4, v.lumRangeWeight);
  std::copy(l.lumStrength, l.lumStrength + 4, v.lumStrength);
  return v;
}

// ------------------------------------------------------ layout and areas

TEST(DenoiseStage, LevelsPlanesAndBordersFollowWhatRuns) {
  // The expected numbers follow from each other. The base border is the larger of the luminance
  // border and the colour radius at the coarsest level, rounded up to even: radius 60 is quartered
  // to 15 with four levels and becomes 16, while with two levels radius 12 stays 12. The full
  // border is 8 * base + 30 for four levels and 2 * base + 6 for two, so base 6 gives 78. Planes
  // are eight fixed ones, plus those of the coarser levels, plus two detail planes for each level
  // but the coarsest.
  struct Case {
    const char* what;
    fk_denoise_stage_values values;
    int32_t levels, lumBorder, baseBorder, fullBorder;
    uint32_t planes;
  } cases[] = {
      {"luminance", LumaValues(false), 4, 16, 16, 158, 11},
      {"fast luminance", LumaValues(true), 4, 4, 4, 62, 11},
      {"colour radius 12", ColorValues(12, false), 2, 0, 12, 30, 11},
      {"colour with detail", ColorValues(12, true), 2, 0, 12, 30, 13},
      {"odd colour radius rounds up", ColorValues(7, false), 2, 0, 8, 22, 11},
      {"both, small radius", BothValues(false, 20, true), 4, 16, 16, 158, 23},
      {"fast, radius 24", BothValues(true, 24, false), 4, 4, 6, 78, 17},
      {"fast, radius 60", BothValues(true, 60, false), 4, 4, 16, 158, 17},
  };
  for (const Case& c : cases) {
    fk_stage_denoise s(c.values);
    EXPECT_EQ(s.Levels(), c.levels) << c.what;
    EXPECT_EQ(s.LumBorder(), c.lumBorder) << c.what;
    EXPECT_EQ(s.BaseBorder(), c.baseBorder) << c.what;
    EXPECT_EQ(s.FullBorder(), c.fullBorder) << c.what;
    EXPECT_EQ(s.PlaneCount16(), c.planes) << c.what;
    // The stage works on signed 16-bit samples in place, so a change to these flags changes what
    // the neighbouring stages must hand over.
    EXPECT_TRUE(s.fSupports16 && s.fAcceptsSigned16 && s.fInPlace) << c.what;
    EXPECT_FALSE(s.fSupports32 || s.fAcceptsUnsigned16) << c.what;
    EXPECT_EQ(s.fDstPlanes, 3u);
  }
}

TEST(DenoiseStage, PlaneNumbersRunLevelByLevelThenDetail) {
  fk_stage_denoise s(BothValues(false, 12, true));
  // Level 0 uses planes 0 to 2, and the coarser levels start at 8, after the eight fixed planes.
  // With both kinds of denoising on, each coarser level takes three planes.
  const int32_t want[4][3] = {
      {0, 1, 2}, {8, 9, 10}, {11, 12, 13}, {14, 15, 16}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.LevelPlane(i, k), want[i][k]);
  // Only the two colour planes have detail, so the numbers rise by two per level, from 17 to 22,
  // the last of the 23 planes. The coarsest level has no lower level to differ from and answers
  // -1.
  EXPECT_EQ(s.DetailPlane(0, 1), 17);
  EXPECT_EQ(s.DetailPlane(0, 2), 18);
  EXPECT_EQ(s.DetailPlane(2, 2), 22);
  EXPECT_EQ(s.DetailPlane(3, 1), -1);

  fk_stage_denoise l(LumaValues(false));
  // With luminance alone a coarser level needs a single plane, so levels 1 to 3 pack into planes
  // 8, 9 and 10 and the colour planes answer -1.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(l.LevelPlane(i, 0), 7 + i);
    EXPECT_EQ(l.LevelPlane(i, 1), -1);
  }
}

TEST(DenoiseStage, SourceAreasAreFourMoreThanAMultipleOfEight) {
  std::mt19937 rng(8);
  for (const fk_denoise_stage_values& v :
       {LumaValues(false), LumaValues(true), ColorValues(12, true),
        ColorValues(5, false), BothValues(true, 33, true)}) {
    fk_stage_denoise s(v);
    for (int n = 0; n < 200; ++n) {
      // Origins run from -500 to 499, so rounding to the alignment is also tried on negative
      // coordinates, where plain division would round the wrong way. The added 1 below keeps each
      // tile from being empty.
      const int32_t t = int32_t(rng() % 1000) - 500;
      const int32_t l = int32_t(rng() % 1000) - 500;
      const dng_rect_int32 d(t, l, t + 1 + int32_t(rng() % 300),
                             l + 1 + int32_t(rng() % 300));
      const dng_rect_int32 a = s.SrcArea(d);
      ASSERT_EQ(a.H() % 8, 4u);
      ASSERT_EQ(a.W() % 8, 4u);
      // It holds the destination and the full border around it.
      ASSERT_LE(a.t, d.t - s.FullBorder());
      ASSERT_LE(a.l, d.l - s.FullBorder());
      ASSERT_GE(a.b, d.b + s.FullBorder());
      ASSERT_GE(a.r, d.r + s.FullBorder());
      // No tile needs more than the source tile size.
      const dng_point_int32 tile = s.SrcTileSize(d.Size(), d);
      ASSERT_LE(a.H(), uint32_t(tile.v));
      ASSERT_LE(a.W(), uint32_t(tile.h));
    }
  }
}

TEST(DenoiseStage, SourceAreaOfAnAlignedTile) {
  fk_stage_denoise s(LumaValues(false));
  // Aligned height 64: H = 64 + 158 -> 226; halved three times 30, plus
  // 16 is 46; doubled three times 382, rounded to 384 from -158, grown
  // by 2.
  const dng_rect_int32 a = s.SrcArea(dng_rect_int32(0, 0, 64, 64));
  // The side is 388, which is 48 * 8 + 4, the form that the random tiles above are checked for.
  EXPECT_EQ(a, dng_rect_int32(-160, -160, 228, 228));
  // A tile off the alignment grows as the aligned one does.
  EXPECT_EQ(s.SrcArea(dng_rect_int32(3, 5, 60, 61)), a);
}

TEST(DenoiseStage, CoringKeepsZeroAndIsOddSymmetric) {
  fk_stage_denoise s(ColorValues(12, true));
  // The table is indexed by a signed difference plus 32768, so entry 32768 stands for no
  // difference and must map to itself.
  const std::vector<uint16_t>& t = s.CoringTable();
  ASSERT_EQ(t.size(), 65536u);
  EXPECT_EQ(t[32768], 32768);
  // Each positive difference is compared with its negative partner. Entry 0 stands for -32768,
  // which has no positive partner in 16 bits, so the loop stops at 32767.
  for (int32_t d = 1; d < 32768; ++d) {
    ASSERT_EQ(int32_t(t[size_t(32768 + d)]) - 32768,
              32768 - int32_t(t[size_t(32768 - d)]))
        << d;
    // Shrinks, never grows or flips.
    ASSERT_LE(int32_t(t[size_t(32768 + d)]) - 32768, d);
    ASSERT_GE(int32_t(t[size_t(32768 + d)]) - 32768, 0);
  }
  // Small differences nearly vanish, large ones pass.
  EXPECT_EQ(t[32768 + 10], 32768);
  // The coring weight is built from 300: a difference of 10 lies far below that scale and is
  // removed, while 3000 is ten times it and comes through unchanged.
  EXPECT_EQ(t[32768 + 3000], 32768 + 3000);
  EXPECT_TRUE(fk_stage_denoise(ColorValues(12, false)).CoringTable().empty());
}

TEST(DenoiseStage, NothingToDoKeepsTheColourLayout) {
  // Default settings switch on neither kind of denoising. The stage must still give a valid
  // layout, with two levels and no base border, instead of zero levels.
  fk_denoise_stage_values none;
  fk_stage_denoise s(none);
  EXPECT_EQ(s.Levels(), 2);
  EXPECT_EQ(s.BaseBorder(), 0);
}

// --------------------------------------------------- pyramid operations

// A scratch buffer of `planes` planes over `area`, in exact memory.
struct Scratch {
  // The block is sized for the area and plane count before the buffer is laid over it. It is
  // declared ahead of the buffer, so it is also destroyed after it.
  Scratch(const dng_rect_int32& area, uint32_t planes)
      : block(fk_pipe_buffer_16::SpaceNeeded(area.Size(), planes)) {
    buffer.Initialize(area, planes, block, true);
  }
  // Takes coordinates of the area, not offsets into the block, so negative rows and columns are
  // valid when the area starts below zero.
  int16_t& at(int32_t r, int32_t c, uint32_t p) {
    return *buffer.Signed(r, c, p);
  }
  fktest::ExactBlock block;
  fk_pipe_buffer_16 buffer;
};

TEST(DenoisePyramid, ConstantsSurviveTheRoundTrip) {
  // The margin of 2 around the origin is what the five-tap filter reads beyond the first sample.
  // At the far side, sample 19 reads up to 2 * 19 + 2 = 40, still inside 42.
  const dng_rect_int32 area(-2, -2, 42, 42);
  const dng_point_int32 v(0, 0);
  Scratch s(area, 12);
  for (int32_t r = area.t; r < area.b; ++r)
    for (int32_t c = area.l; c < area.r; ++c) s.at(r, c, 0) = -1234;
  // The weights 819, 4096, 6554, 4096 and 819 add up to exactly 16384, so after the shift by 14 a
  // constant comes back unchanged, negative ones included.
  DownsamplePlane(s.buffer, 0, s.buffer, 8, dng_rect_int32(0, 0, 20, 20), v);
  for (int32_t r = 0; r < 20; ++r)
    for (int32_t c = 0; c < 20; ++c) ASSERT_EQ(s.at(r, c, 8), -1234);
  // Starting at 2 keeps the lower-level neighbours in the part just written: row 2 reads from
  // lower row 0, and row 35 reads up to row 18 of the 20.
  UpsamplePlane(s.buffer, 8, 9, dng_rect_int32(2, 2, 36, 36), v);
  for (int32_t r = 2; r < 36; ++r)
    for (int32_t c = 2; c < 36; ++c) ASSERT_EQ(s.at(r, c, 9), -1234);
}

TEST(DenoisePyramid, DownsampleIsTheFiveTapFilterAtEvenSamples) {
  const dng_rect_int32 area(-2, -2, 30, 30);
  const dng_point_int32 v(0, 0);
  Scratch s(area, 12);
  std::mt19937 rng(1);
  for (int32_t r = area.t; r < area.b; ++r)
    for (int32_t c = area.l; c < area.r; ++c) s.at(r, c, 0) = int16_t(rng());
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    // DownsamplePlane calls its kernels through the global suite, so each form is tested by
    // swapping that global. It is put back before the checks, because a failing ASSERT returns
    // from the test at once and would otherwise leave the swapped suite in place for later tests.
    const fk_kernel_suite saved = gFkKernels;
    gFkKernels = *k;
    DownsamplePlane(s.buffer, 0, s.buffer, 8, dng_rect_int32(0, 0, 13, 13), v);
    gFkKernels = saved;
    const int32_t w[5] = {819, 4096, 6554, 4096, 819};
    for (int32_t y = 0; y < 13; ++y)
      for (int32_t x = 0; x < 13; ++x) {
        // The starting 8192 is half of 1 << 14 and rounds the shift. Each row is rounded to a
        // whole sample before the rows are combined; summing all 25 products first would give
        // slightly different values and break the exact comparison.
        int32_t sum = 8192;
        for (int i = 0; i < 5; ++i) {
          int32_t h = 8192;
          for (int j = 0; j < 5; ++j)
            h += w[j] * s.at(2 * y + i - 2, 2 * x + j - 2, 0);
          sum += w[i] * (h >> 14);
        }
        ASSERT_EQ(s.at(y, x, 8), sum >> 14) << y << ", " << x;
      }
  }
}

TEST(DenoisePyramid, UpsampleFollowsTheClosedForm) {
  const dng_rect_int32 area(0, 0, 24, 24);
  // v is the origin both levels share: lower sample (0, 0) lies at (2, 2), and upper position r
  // maps to lower row (r - 2) / 2. A nonzero origin shows up code that assumes zero.
  const dng_point_int32 v(2, 2);
  Scratch s(area, 12);
  std::mt19937 rng(2);
  for (int32_t r = area.t; r < area.b; ++r)
    for (int32_t c = area.l; c < area.r; ++c)
      s.at(r, c, 8) = int16_t(int32_t(rng() % 20001) - 10000);
  UpsamplePlane(s.buffer, 8, 9, dng_rect_int32(6, 6, 16, 16), v);
  auto L = [&](int32_t y, int32_t x) { return int32_t(s.at(2 + y, 2 + x, 8)); };
  for (int32_t r = 6; r < 16; ++r)
    for (int32_t c = 6; c < 16; ++c) {
      // Rows and columns start at 6, so y and x are at least 2 and the neighbours one below them
      // exist. The four cases are products of one-dimensional weights: 0.1, 0.8, 0.1 on an even
      // position and 0.5, 0.5 on an odd one. Scaled by 16384, 0.8 * 0.8 gives 10484, 0.8 * 0.1
      // gives 1311, 0.1 * 0.1 gives 164, 0.8 * 0.5 gives 6554 and 0.1 * 0.5 gives 819.
      const int32_t y = (r - 2) / 2, x = (c - 2) / 2;
      int32_t want;
      if ((r - 2) % 2 == 0 && (c - 2) % 2 == 0)
        want = (10484 * L(y, x) +
                1311 * (L(y - 1, x) + L(y + 1, x) + L(y, x - 1) + L(y, x + 1)) +
                164 * (L(y - 1, x - 1) + L(y - 1, x + 1) + L(y + 1, x - 1) +
                       L(y + 1, x + 1)) +
                8192) >>
               14;
      else if ((r - 2) % 2 == 0)
        want = (6554 * (L(y, x) + L(y, x + 1)) +
                819 * (L(y - 1, x) + L(y - 1, x + 1) + L(y + 1, x) +
                       L(y + 1, x + 1)) +
                8192) >>
               14;
      else if ((c - 2) % 2 == 0)
        want = (6554 * (L(y, x) + L(y + 1, x)) +
                819 * (L(y, x - 1) + L(y + 1, x - 1) + L(y, x + 1) +
                       L(y + 1, x + 1)) +
                8192) >>
               14;
      else
        want = (L(y, x) + L(y, x + 1) + L(y + 1, x) + L(y + 1, x + 1) + 2) >> 2;
      ASSERT_EQ(s.at(r, c, 9), want) << r << ", " << c;
    }
}

TEST(DenoisePyramid, DetailPutsBackWhatTheRoundTripLoses) {
  const dng_rect_int32 area(-2, -2, 46, 46);
  const dng_point_int32 v(0, 0);
  Scratch s(area, 12);
  std::mt19937 rng(3);
  // Noise of 2000 on a ramp of 40 per row stays below 4000 in size, far from the 16-bit limits, so
  // no clamping hides a rounding error.
  for (int32_t r = area.t; r < area.b; ++r)
    for (int32_t c = area.l; c < area.r; ++c)
      s.at(r, c, 0) = int16_t(int32_t(rng() % 4001) - 2000 + 40 * r);
  DownsamplePlane(s.buffer, 0, s.buffer, 8, dng_rect_int32(0, 0, 22, 22), v);
  const dng_rect_int32 inner(6, 6, 34, 34);
  // The order matters: detail is the difference between plane 0 and the interpolated plane 8, so
  // plane 8 must be filled first. Detail is taken over two more samples on each side than the area
  // rebuilt from it.
  ExtractDetailPlane(s.buffer, 0, s.buffer, 8, 10, dng_rect_int32(4, 4, 36, 36),
                     v);
  UpsampleWithDetail(s.buffer, 8, 10, 9, inner, v);
  UpsamplePlane(s.buffer, 8, 11, inner, v);
  for (int32_t r = inner.t; r < inner.b; ++r)
    for (int32_t c = inner.l; c < inner.r; ++c) {
      // The two interpolations round differently by a few units.
      ASSERT_NEAR(s.at(r, c, 9), s.at(r, c, 0), 8) << r << ", " << c;
      // Detail is stored halved so that a full-range difference fits in 16 bits. The lost low bit
      // costs at most 1: a difference of 7 is stored as (7 + 1) >> 1 = 4 and comes back as 8.
      ASSERT_NEAR(s.at(r, c, 11) + 2 * s.at(r, c, 10), s.at(r, c, 0), 1);
    }
}

TEST(DenoiseColorKernels, AddAndExtractDetailAreInverseInBothForms) {
  // 21 columns leave a remainder after the last group of eight, so the SSE2 form must also get its
  // leftover samples right.
  const uint32_t rows = 3, cols = 21;
  Plane16 src(rows, cols), blur(rows, cols), det(rows, cols), a(rows, cols),
      b(rows, cols);
  std::mt19937 rng(4);
  src.Fill([&](int32_t, int32_t) { return int16_t(rng()); });
  // 4 b + 98304 stays within 16 bits for b near -24576.
  blur.Fill([&](int32_t, int32_t) {
    return int16_t(-24576 + int32_t(rng() % 16001) - 8000);
  });
  det.Fill([&](int32_t, int32_t) { return int16_t(rng()); });
  const fk_kernel_suite& p = PortableKernelSuite();
  const fk_kernel_suite& s = SSE2KernelSuite();
  p.AddDetail16(blur.at(0, 0), det.at(0, 0), a.at(0, 0), rows, cols,
                blur.Step(), det.Step(), a.Step());
  s.AddDetail16(blur.at(0, 0), det.at(0, 0), b.at(0, 0), rows, cols,
                blur.Step(), det.Step(), b.Step());
  for (int32_t y = 0; y < int32_t(rows); ++y)
    for (int32_t x = 0; x < int32_t(cols); ++x) {
      // The constant 98304 is 3 * 32768 and undoes zero stuffing. Three of four cells hold -32768
      // there, so blurring a flat value s gives (s - 98304) / 4; four times that plus 98304 is s
      // again. For s = 0 the blurred value is -24576, the centre of the fill above.
      const int32_t want = std::clamp(
          4 * *blur.at(y, x) + 2 * *det.at(y, x) + 98304, -32768, 32767);
      ASSERT_EQ(*a.at(y, x), want);
      ASSERT_EQ(*b.at(y, x), want);
    }
  // From here a and b hold extracted detail; the sums checked above are overwritten.
  p.ExtractDetail16(src.at(0, 0), blur.at(0, 0), a.at(0, 0), rows, cols,
                    src.Step(), blur.Step(), a.Step());
  s.ExtractDetail16(src.at(0, 0), blur.at(0, 0), b.at(0, 0), rows, cols,
                    src.Step(), blur.Step(), b.Step());
  for (int32_t y = 0; y < int32_t(rows); ++y)
    for (int32_t x = 0; x < int32_t(cols); ++x) {
      ASSERT_EQ(*a.at(y, x), *b.at(y, x));
      // Adding the extracted detail back restores the sample to within
      // the halving's unit, where nothing clamps.
      const int32_t back = 4 * *blur.at(y, x) + 2 * *a.at(y, x) + 98304;
      if (std::abs(*a.at(y, x)) < 32767) {
        ASSERT_NEAR(back, *src.at(y, x), 1);
      }
    }
}

// A pyramid level's rows from the blurred rows above: the SSE2 form gives
// the portable samples at widths around its eight-sample step, with
// samples at the range ends; the portable form is the direct sum.
TEST(DenoiseColorKernels, DownsampledColumnsAreTheSameInBothForms) {
  const uint32_t cols = 40;
  // Five rows are the filter's full height, and the source is twice as wide as the output because
  // the kernel takes every second column. The pointer passed in is the middle row, with two rows
  // read on either side.
  Plane16 h(5, 2 * cols), a(1, cols), b(1, cols);
  std::mt19937 rng(21);
  const int16_t ends[] = {-32768, 32767};
  const fk_kernel_suite& p = PortableKernelSuite();
  const fk_kernel_suite& s = SSE2KernelSuite();
  for (int trial = 0; trial < 40; ++trial) {
    h.Fill([&](int32_t, int32_t) {
      // About a quarter of the samples are range ends, so sums near the 16-bit limits come up
      // often and an overflow in the wide arithmetic would show.
      return rng() % 4 ? int16_t(rng()) : ends[rng() % 2];
    });
    for (uint32_t n : {1u, 7u, 8u, 9u, 16u, 17u, 33u, 40u}) {
      p.DownsampleColumns16(h.at(2, 0), a.at(0, 0), n, h.Step());
      s.DownsampleColumns16(h.at(2, 0), b.at(0, 0), n, h.Step());
      for (uint32_t x = 0; x < n; ++x)
        ASSERT_EQ(*b.at(0, int32_t(x)), *a.at(0, int32_t(x))) << n << " " << x;
    }
  }
  // Output 1 comes from source column 2, whose rows hold 2, 1002, 2002, 3002 and 4002. The filter
  // is symmetric, so the result is the middle value, 2002.
  h.Fill([](int32_t r, int32_t c) { return int16_t(1000 * r + c); });
  p.DownsampleColumns16(h.at(2, 0), a.at(0, 0), 2, h.Step());
  EXPECT_EQ(
      *a.at(0, 1),
      (819 * (2 + 4002) + 4096 * (1002 + 3002) + 6554 * 2002 + 8192) >> 14);
}

// Detail against the interpolated lower level: the SSE2 form gives the
// portable samples for every row and column parity, widths around its
// sixteen-column step, and samples at both ends of the range (clamped).
TEST(DenoiseColorKernels, InterpolatedDetailIsTheSameInBothForms) {
  const uint32_t cols = 40;
  // The lower level needs three rows, since an even row blends the rows above and below the one
  // pointed at. The source and the result are single rows.
  Plane16 src(1, cols), low(3, cols), a(1, cols), b(1, cols);
  std::mt19937 rng(9);
  const int16_t ends[] = {-32768, 32767};
  auto sample = [&](int32_t, int32_t) {
    return rng() % 4 ? int16_t(rng()) : ends[rng() % 2];
  };
  const fk_kernel_suite& p = PortableKernelSuite();
  const fk_kernel_suite& s = SSE2KernelSuite();
  for (int trial = 0; trial < 40; ++trial) {
    src.Fill(sample);
    low.Fill(sample);
    // Parity picks which of the four interpolation cases a cell falls in, so every pairing is run
    // at every width.
    for (uint32_t rowParity : {0u, 1u})
      for (uint32_t columnParity : {0u, 1u})
        for (uint32_t n : {1u, 2u, 15u, 16u, 17u, 31u, 33u, 40u}) {
          p.ExtractInterpolatedDetail16(src.at(0, 0), low.at(1, 0), a.at(0, 0),
                                        n, low.Step(), rowParity, columnParity);
          s.ExtractInterpolatedDetail16(src.at(0, 0), low.at(1, 0), b.at(0, 0),
                                        n, low.Step(), rowParity, columnParity);
          for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(*b.at(0, int32_t(i)), *a.at(0, int32_t(i)))
                << rowParity << columnParity << " " << n << " " << i;
        }
  }
  // The portable form is the direct sum: one even cell of an even row.
  Plane16 flat(3, 4);
  flat.Fill([](int32_t r, int32_t c) { return int16_t(100 * r + c); });
  int16_t one = 0;
  const int16_t at = 500;
  p.ExtractInterpolatedDetail16(&at, flat.at(1, 1), &one, 1, flat.Step(), 0, 0);
  // The neighbours of 101 are symmetric around it, so the interpolated value is 101 and the detail
  // is (500 - 101 + 1) >> 1 = 200.
  const int32_t up = (10484 * 101 + 1311 * (1 + 201 + 100 + 102) +
                      164 * (0 + 2 + 200 + 202) + 8192) >>
                     14;
  EXPECT_EQ(one, (500 - up + 1) >> 1);
}

TEST(DenoiseColorKernels, ZeroStuffPutsSamplesOnEvenPositions) {
  Plane16 src(3, 3), dst(5, 6);
  src.Fill([](int32_t r, int32_t c) { return int16_t(10 * r + c); });
  // Five by six cells take their samples from three by three, with an odd height to check the last
  // row. The filler is -32768, the signed form of zero, and AddDetail16 depends on that value
  // through its constant 98304.
  fk_denoise_kernels::ZeroStuff16(src.at(0, 0), dst.at(0, 0), 5, 6, src.Step(),
                                  dst.Step());
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 6; ++c)
      EXPECT_EQ(*dst.at(r, c),
                (r % 2 || c % 2) ? -32768 : 10 * (r / 2) + c / 2);
}

// The float passes: a reference in double, both forms against it.
void ReferencePass(const Plane32& y, const Plane32& r, const Plane32& b,
                   std::vector<float>& outR, std::vector<float>& outB,
                   uint32_t rows, uint32_t cols, bool alongRows, int rad,
                   double wY, double wR, double wB, double S, double detail) {
  for (int32_t i = 0; i < int32_t(rows); ++i)
    for (int32_t j = 0; j < int32_t(cols); ++j) {
      // The centre sample counts with weight 1 and is skipped in the loop, so the divisor is at
      // least 1 even when all neighbours are rejected.
      double sr = *r.at(i, j), sb = *b.at(i, j), sw = 1;
      for (int k = -rad; k <= rad; ++k) {
        if (!k) continue;
        // Neighbours reach up to rad samples outside the rows by cols area, so the planes must
        // have a readable margin at least that wide.
        const int32_t ni = alongRows ? i : i + k, nj = alongRows ? j + k : j;
        const double dy = *y.at(ni, nj) - *y.at(i, j);
        const double dr = *r.at(ni, nj) - *r.at(i, j);
        const double db = *b.at(ni, nj) - *b.at(i, j);
        const double q = wY * dy * dy + wR * dr * dr + wB * db * db;
        // Distance and detail scale the range term, not the weight itself: near neighbours are
        // judged more leniently than far ones. With rad 4, detail 0.3 and k = 2, s is 0.25 and f
        // is 0.25 + 0.3 * 0.75 = 0.475. If q is -1, base is 0.905 and the weight about 0.74.
        const double s = k * k * S, f = s + detail * (1 - s);
        const double base = 1 + 0.2 * f * q;
        // For very different neighbours base falls below zero and so does its cube, so the clamp
        // rejects them rather than letting them subtract from the sum.
        const double w = std::clamp(base * base * base, 0.0, 1.0);
        sr += w * *r.at(ni, nj);
        sb += w * *b.at(ni, nj);
        sw += w;
      }
      outR.push_back(float(sr / sw));
      outB.push_back(float(sb / sw));
    }
}

TEST(DenoiseColorKernels, ChromaPassesAgreeWithTheReferenceInBothForms) {
  const uint32_t rows = 7;
  std::mt19937 rng(5);
  for (uint32_t cols : {1u, 6u, 13u}) {
    for (int rad : {1, 4, 9}) {
      Plane32 y(rows, cols), r(rows, cols), b(rows, cols), outR(rows, cols),
          outB(rows, cols);
      std::uniform_real_distribution<float> u(0.0f, 1.0f);
      // The spreads are on the order of the range scales below, 0.05 against 0.03 for y, so
      // weights fall across the range from 0 to 1 instead of sitting at one end.
      y.Fill([&](int32_t, int32_t) { return 0.4f + 0.05f * u(rng); });
      r.Fill([&](int32_t, int32_t) { return 0.5f + 0.04f * (u(rng) - 0.5f); });
      b.Fill([&](int32_t, int32_t) { return 0.5f + 0.04f * (u(rng) - 0.5f); });
      const double wY = -1.0 / (0.03 * 0.03), wR = -1.0 / (0.02 * 0.02),
                   wB = -1.0 / (0.025 * 0.025);
      // With this S, the spatial term k * k * S reaches exactly 1 at the farthest neighbour.
      const double S = 1.0 / (rad * rad), detail = 0.3;
      for (bool alongRows : {true, false}) {
        std::vector<float> wantR, wantB;
        ReferencePass(y, r, b, wantR, wantB, rows, cols, alongRows, rad, wY, wR,
                      wB, S, detail);
        for (const fk_kernel_suite* k :
             {&PortableKernelSuite(), &SSE2KernelSuite()}) {
          auto pass = alongRows ? k->ChromaBilateralRows32
                                : k->ChromaBilateralColumns32;
          // One step serves all three inputs and one serves both outputs, so the planes in each
          // group must share a layout, as these do by having the same size.
          pass(y.at(0, 0), r.at(0, 0), b.at(0, 0), outR.at(0, 0), outB.at(0, 0),
               rows, cols, y.Step(), outR.Step(), uint32_t(rad), float(wY),
               float(wR), float(wB), float(S), float(detail));
          // The reference appended its results row by row, so n must run in that same order.
          size_t n = 0;
          for (int32_t i = 0; i < int32_t(rows); ++i)
            for (int32_t j = 0; j < int32_t(cols); ++j, ++n) {
              ASSERT_NEAR(*outR.at(i, j), wantR[n], 1e-5)
                  << "rows " << alongRows << " radius " << rad;
              ASSERT_NEAR(*outB.at(i, j), wantB[n], 1e-5);
            }
        }
      }
    }
  }
}

// ------------------------------------------------------------ whole tiles

// A YCC-like image through get, denoise and put stages.
class DenoiseStagePipeTest : public ::testing::Test {
 protected:
  // The sides are not multiples of 64, so small tiles leave partial ones at the right and bottom.
  static constexpr int32_t kRows = 150, kCols = 170;

  DenoiseStagePipeTest()
      : fBounds(0, 0, kRows, kCols),
        fSrc(fBounds, 3, kPixelType_uint16, DefaultMemoryAllocator()) {}

  // Luminance with edges, colour differences with blotches, all noisy.
  void FillImage(int32_t noise, uint32_t seed = 7) {
    std::mt19937 rng(seed);
    // Gives whole numbers from -noise to noise. With noise 0 the modulus is 1 and the result is 0,
    // which makes the clean image.
    auto n = [&] { return int32_t(rng() % uint32_t(2 * noise + 1)) - noise; };
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t c = 0; c < kCols; ++c) {
        int32_t y = 20000 + 40 * c + (r > 70 ? 9000 : 0) +
                    ((r - c) > 30 ? -7000 : 0) + n();
        Sample(r, c, 0) = uint16_t(std::clamp(y, 0, 65535));
        for (uint32_t p = 1; p <= 2; ++p) {
          // Blocks of 80 by 85 samples take -3000, 0 or 3000. Adding p shifts the pattern, so the
          // two colour planes differ in the same block.
          const int32_t d = (((r / 80 + c / 85 + int32_t(p)) % 3) - 1) * 3000;
          Sample(r, c, p) = uint16_t(32768 + d + n());
        }
      }
  }

  uint16_t& Sample(int32_t r, int32_t c, uint32_t p) {
    return fktest::ImageSample<uint16_t>(fSrc, r, c, p);
  }

  std::unique_ptr<dng_simple_image> Run(const fk_denoise_stage_values& v,
                                        int32_t tileSize) {
    auto dst = std::make_unique<dng_simple_image>(fBounds, 3, kPixelType_uint16,
                                                  DefaultMemoryAllocator());
    fk_stage_get_image get(fSrc);
    fk_stage_put_image put(*dst, false);
    // The pipe is declared after get and put, so it is destroyed before the stages whose pointers
    // it holds. The denoise stage is handed over by unique_ptr instead.
    fk_pipe pipe;
    pipe.fTileSize = tileSize;
    pipe.Append(&get, false);
    pipe.Append(std::make_unique<fk_stage_denoise>(v));
    pipe.Append(&put, false);
    pipe.Run(fHost, fBounds, 1, 0);
    return dst;
  }

  static uint16_t At(const dng_simple_image& im, int32_t r, int32_t c,
                     uint32_t p) {
    return fktest::ImageSample<uint16_t>(im, r, c, p);
  }

  dng_host fHost;
  dng_rect_int32 fBounds;
  dng_simple_image fSrc;
};

TEST_F(DenoiseStagePipeTest, TileSizeDoesNotChangeTheResult) {
  FillImage(900);
  struct Case {
    const char* what;
    fk_denoise_stage_values v;
  } cases[] = {
      {"luminance", LumaValues(false)},
      {"fast luminance", LumaValues(true)},
      {"colour with detail", ColorValues(10, true)},
      {"both", BothValues(false, 14, true)},
      {"fast both", BothValues(true, 9, false)},
  };
  for (const Case& c : cases) {
    // 64 splits the image into many tiles and 512 covers it with one. Exact equality holds only if
    // each tile's pyramid samples the same grid: level 3 keeps every eighth row and column, so a
    // source area starting off that grid would filter different samples.
    auto small = Run(c.v, 64);
    auto large = Run(c.v, 512);
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t col = 0; col < kCols; ++col)
        for (uint32_t p = 0; p < 3; ++p)
          ASSERT_EQ(At(*small, r, col, p), At(*large, r, col, p))
              << c.what << " at " << r << ", " << col << " plane " << p;
  }
}

TEST_F(DenoiseStagePipeTest, ColourOnlyLeavesLuminanceAndLuminanceOnlyColour) {
  FillImage(900);
  auto color = Run(ColorValues(12, true), 0);
  auto luma = Run(LumaValues(false), 0);
  int changedColor = 0, changedLuma = 0;
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t c = 0; c < kCols; ++c) {
      // Planes outside the chosen kind must come through bit for bit, including the trip through
      // the signed format.
      ASSERT_EQ(At(*color, r, c, 0), Sample(r, c, 0));
      ASSERT_EQ(At(*luma, r, c, 1), Sample(r, c, 1));
      ASSERT_EQ(At(*luma, r, c, 2), Sample(r, c, 2));
      changedColor += At(*color, r, c, 1) != Sample(r, c, 1);
      changedLuma += At(*luma, r, c, 0) != Sample(r, c, 0);
    }
  // Requiring more than half the samples to change keeps a stage that does nothing from passing.
  EXPECT_GT(changedColor, kRows * kCols / 2);
  EXPECT_GT(changedLuma, kRows * kCols / 2);
}

// Mean squared deviation of a plane from the noise-free image over an
// area away from the edges.
double NoiseLeft(const dng_simple_image& im, const dng_simple_image& clean,
                 uint32_t p) {
  double sum = 0;
  int n = 0;
  // This patch avoids the luminance edges at row 70 and r - c = 30 and the colour block edges at
  // row 80 and column 85, so what it measures is noise and not blurred edges.
  for (int32_t r = 10; r < 60; ++r)
    for (int32_t c = 95; c < 160; ++c) {
      const double d = double(fktest::ImageSample<uint16_t>(im, r, c, p)) -
                       fktest::ImageSample<uint16_t>(clean, r, c, p);
      sum += d * d;
      ++n;
    }
  return sum / n;
}

TEST_F(DenoiseStagePipeTest, NoiseGoesDownInEveryPlane) {
  // The noise-free image must be copied out before the second FillImage writes over fSrc.
  FillImage(0);
  dng_simple_image clean(fBounds, 3, kPixelType_uint16,
                         DefaultMemoryAllocator());
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t c = 0; c < kCols; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        fktest::ImageSample<uint16_t>(clean, r, c, p) = Sample(r, c, p);
  FillImage(700);
  auto out = Run(BothValues(false, 12, true), 0);
  // The limit is on the mean square, so halving it means the typical deviation falls to about 0.71
  // of what it was or lower.
  for (uint32_t p = 0; p < 3; ++p)
    EXPECT_LT(NoiseLeft(*out, clean, p), 0.5 * NoiseLeft(fSrc, clean, p))
        << "plane " << p;
}

TEST_F(DenoiseStagePipeTest, FlatTileBlendsTheCoarserResultByStrength) {
  // Noise far below every weak threshold: every level is class 0, so
  // level 0 is the upsampled coarser result mixed in by lumStrength[0].
  std::mt19937 rng(3);
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t c = 0; c < kCols; ++c) {
      Sample(r, c, 0) = uint16_t(30000 + int32_t(rng() % 61) - 30);
      Sample(r, c, 1) = Sample(r, c, 2) = 32768;
    }
  fk_denoise_stage_values full = LumaValues(false);
  fk_denoise_stage_values half = full;
  // Only level 0 differs between the two runs, so both compute the same coarser result, and the
  // full-strength output shows it directly.
  half.lumStrength[0] = 0.5f;
  for (bool fast : {false, true}) {
    full.fastLuminance = half.fastLuminance = fast;
    auto a = Run(full, 0);
    auto b = Run(half, 0);
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t c = 0; c < kCols; ++c) {
        // The blend is done on signed samples, so both values are shifted by 32768 before the
        // expected value is formed. A strength of 0.5 is 8192 in 14-bit fixed point: 30030 blended
        // with 30000 gives 30015, and 30001 with 30000 rounds up to 30001.
        const int32_t s = int32_t(Sample(r, c, 0)) - 32768;
        const int32_t g = int32_t(At(*a, r, c, 0)) - 32768;
        ASSERT_EQ(int32_t(At(*b, r, c, 0)) - 32768,
                  (s * 8192 + g * 8192 + 8192) >> 14)
            << r << ", " << c;
        // The coarser result is smooth: well inside the noise.
        ASSERT_NEAR(At(*a, r, c, 0), 30000, 8);
      }
  }
}

}  // namespace denoise_stage_test
