// The Bayer demosaic core: its derived strengths, the angle and blend
// rules, the refinement limits, flat fields, and both kernel forms through
// the stage.
#include "fk/demosaic/fk_bayer_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dng/image/dng_simple_image.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "pipe_test_stages.h"
#include "pipe_test_support.h"

namespace bayer_core_test {

// Checks the Bayer demosaic core on three levels: its small rules as plain functions, its kernels
// on hand-made planes, and the whole stage between a mosaic reader and an image writer. The noise
// scale sets the refinement strength, the blend contrast and the border, which together decide how
// green is chosen and how far refinement may move it. The portable kernels are the reference for
// the SSE2 ones, bit for bit in the green pass and within a tolerance through the stage. That last
// comparison switches the global gFkKernels before each run and puts it back afterwards.
TEST(BayerCore, StrengthAndBorderFollowTheNoiseScale) {
  struct Case {
    double noise;
    bool quick;
    float e;
    float k;
    int32_t border;
  };
  // The strength e climbs as (noise - 1) / 5 to 1 at noise 6, then falls as (12 - noise) / 6 to 0
  // at 12, so 3.5 and 9 both give 0.5. The contrast k drops in a straight line from 0.5 at noise 1
  // to 0.1 at 6.4 and stays there. Quick mode sets e to 0 but leaves k alone. The border is 12
  // when e is above 0 and 8 otherwise.
  const Case cases[] = {
      {1.0, false, 0.0f, 0.5f, 8},
      {0.5, false, 0.0f, 0.5f, 8},
      {12.0, false, 0.0f, 0.1f, 8},
      {20.0, false, 0.0f, 0.1f, 8},
      {6.0, true, 0.0f, 0.5f - 0.4f * (5.0f / 5.4f), 8},
      {6.0, false, 1.0f, 0.5f - 0.4f * (5.0f / 5.4f), 12},
      {3.5, false, 0.5f, 0.5f - 0.4f * (2.5f / 5.4f), 12},
      {9.0, false, 0.5f, 0.1f, 12},
      {6.4, false, 5.6f / 6.0f, 0.1f, 12},
  };
  for (const Case& c : cases) {
    const fk_stage_bayer_core3 stage(c.noise, c.quick);
    EXPECT_NEAR(stage.RefinementStrength(), c.e, 1e-6) << c.noise;
    EXPECT_NEAR(stage.BlendContrast(), c.k, 1e-6) << c.noise;
    EXPECT_EQ(stage.Border(), c.border) << c.noise;
    // The source area grows by the border on all four sides, or the outermost pixels would lack
    // neighbours: a border of 8 turns {20, 30, 40, 50} into {12, 22, 48, 58}.
    EXPECT_EQ(stage.SrcArea({20, 30, 40, 50}),
              dng_rect_int32(20 - c.border, 30 - c.border, 40 + c.border,
                             50 + c.border));
  }
}

TEST(BayerCore, AngleApproximation) {
  // Zero against zero is defined as 0 degrees, so a site without gradients still gets an angle and
  // ends up on the horizontal side.
  EXPECT_EQ(ApproxAngleDegrees(0, 0), 0.0f);
  EXPECT_EQ(ApproxAngleDegrees(0, 5), 0.0f);
  EXPECT_EQ(ApproxAngleDegrees(5, 0), 90.0f);
  EXPECT_NEAR(ApproxAngleDegrees(3, 3), 45.0f, 1e-5);
  // Within a degree of the true angle of (b, a).
  for (float a : {0.1f, 0.5f, 1.0f, 2.0f, 7.0f})
    EXPECT_NEAR(ApproxAngleDegrees(a, 1.0f), std::atan2(a, 1.0f) * 57.29578f,
                1.0f);
}

TEST(BayerCore, DecisionBandsAndBlendContrast) {
  // Starts at an impossible weight, so the check for 0 proves that the call wrote it.
  float w = -1;
  // All gradients 0: both angles 0, horizontal.
  EXPECT_EQ(BayerChooseGreen(0, 0, 0.2f, 0.6f, 22.5f, 1 / 45.0f, 1, 0.5f, w),
            0.2f);
  EXPECT_EQ(w, 0.0f);
  // Outside the band from 22.5 to 67.5 the first angle decides alone: 70 lies above it and takes
  // the second green, 0.6, although the other angle is 0.
  EXPECT_EQ(BayerChooseGreen(70, 0, 0.2f, 0.6f, 22.5f, 1 / 45.0f, 1, 0.5f, w),
            0.6f);
  // With the first angle inside the band the second one decides: 10 lies below and gives 0.2,
  // while 80 in the next check lies above and gives 0.6.
  EXPECT_EQ(BayerChooseGreen(40, 10, 0.2f, 0.6f, 22.5f, 1 / 45.0f, 1, 0.5f, w),
            0.2f);
  EXPECT_EQ(BayerChooseGreen(40, 80, 0.2f, 0.6f, 22.5f, 1 / 45.0f, 1, 0.5f, w),
            0.6f);
  // The band's edges belong to the blend: t = 0.5, the weight at its top.
  const float g = BayerChooseGreen(22.5f, 67.5f, 0.2f, 0.6f, 22.5f, 1 / 45.0f,
                                   0.75f, 0.5f, w);
  // 45, midway between the two angles, is (45 - 22.5) / 45 = 0.5 of the way through the band, so
  // the result is 0.2 + 0.5 * 0.4 = 0.4.
  EXPECT_FLOAT_EQ(g, 0.4f);
  EXPECT_FLOAT_EQ(w, 0.75f);

  // From k to 1 - k the curve is flat at one half.
  for (float t : {0.1f, 0.3f, 0.5f, 0.77f, 0.9f})
    EXPECT_NEAR(BayerBlendContrast(t, 0.1f), 0.5f, 1e-6) << t;
  // Outside the flat part it runs in a straight line to the ends: 0.05 is half of k and gives half
  // of 0.5, and 0.95 mirrors it.
  EXPECT_FLOAT_EQ(BayerBlendContrast(0.05f, 0.1f), 0.25f);
  EXPECT_FLOAT_EQ(BayerBlendContrast(0.95f, 0.1f), 0.75f);
  // At k = 0.5 the flat part shrinks to a point and t passes unchanged; at k = 0 it fills the
  // range and t no longer matters.
  EXPECT_EQ(BayerBlendContrast(0.3f, 0.5f), 0.3f);
  EXPECT_EQ(BayerBlendContrast(0.3f, 0.0f), 0.5f);
  EXPECT_EQ(BayerBlendPosition(10, 20, 22.5f, 1 / 45.0f), 0.0f);
  EXPECT_EQ(BayerBlendPosition(90, 90, 22.5f, 1 / 45.0f), 1.0f);
}

// The green pass straight on random planes: both forms give the same bits
// in every decision band, at both phases, for every count around the
// vector width, and write nothing outside the span. Most samples are 0 so
// that some gradient sums are 0 in both directions.
TEST(BayerCore, GreenPassFormsGiveTheSameBits) {
  // The span lies in row 4 of 9 and at least 8 columns in, which leaves room for reads on all
  // sides; start 3 with count 40 ends before column 51 of 64. The two row steps differ, so mixing
  // them up would fetch the wrong samples.
  constexpr int32_t kRows = 9, kW = 64, kS = 72, kRow = 4, kCol = 8;
  std::mt19937 rng(3);
  // The second argument counts in tenths: 7 makes about seven samples in ten exactly 0, and 0
  // forces none.
  auto plane = [&](int32_t step, int zeros) {
    std::vector<float> v(size_t(kRows) * size_t(step));
    for (float& x : v)
      x = int(rng() % 10) < zeros ? 0.0f : float(rng() % 65536) / 65535.0f;
    return v;
  };
  const std::vector<float> src = plane(kS, 0);
  std::vector<float> work[6];  // planes 0, 1, 2, 5, 7 and 8
  for (std::vector<float>& w : work) w = plane(kW, 7);
  struct Params {
    float threshold, scale, e, k;
  };
  // The scale has to be one over the band's width, 90 - 2 * threshold: 22.5 gives 45, 30 gives 30
  // and 10 gives 70.
  const Params params[] = {{22.5f, 1 / 45.0f, 0.75f, 0.5f},
                           {22.5f, 1 / 45.0f, 1.0f, 0.1f},
                           {30.0f, 1 / 30.0f, 0.5f, 0.0f},
                           {10.0f, 1 / 70.0f, 1.0f, 0.3f}};
  for (const Params& q : params)
    for (int32_t count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 40})
      for (int32_t start : {0, 1, 2, 3})
        for (bool phase : {false, true}) {
          std::vector<float> p4[2], p6[2];
          int n = 0;
          for (const fk_kernel_suite* k :
               {&PortableKernelSuite(), &SSE2KernelSuite()}) {
            // Filling both outputs with -7 makes a stray write by one form show up when the whole
            // planes are compared.
            p4[n].assign(size_t(kRows) * kW, -7.0f);
            p6[n].assign(size_t(kRows) * kW, -7.0f);
            const size_t sAt = size_t(kRow * kS + kCol + start);
            const size_t wAt = size_t(kRow * kW + kCol + start);
            k->BayerGreen32(src.data() + sAt, work[0].data() + wAt,
                            work[1].data() + wAt, work[2].data() + wAt,
                            work[3].data() + wAt, work[4].data() + wAt,
                            work[5].data() + wAt, kS, kW, p4[n].data() + wAt,
                            p6[n].data() + wAt, count, phase, q.threshold,
                            q.scale, q.e, q.k);
            ++n;
          }
          // Comparing bytes also tells 0 from -0, which a comparison of values would not.
          const bool same4 = std::memcmp(p4[0].data(), p4[1].data(),
                                         p4[0].size() * sizeof(float)) == 0;
          const bool same6 = std::memcmp(p6[0].data(), p6[1].data(),
                                         p6[0].size() * sizeof(float)) == 0;
          ASSERT_TRUE(same4 && same6)
              << "k " << q.k << " count " << count << " start " << start
              << " phase " << phase;
        }
}

TEST(BayerCore, RefinementMovesAtMostItsLimitsBeforeTheWeight) {
  // Planes of 5 rows by 8 samples; the site is (2, 4), a red/blue site.
  const int32_t w = 8;
  for (int form = 0; form < 2; ++form) {
    const fk_kernel_suite& k = form ? SSE2KernelSuite() : PortableKernelSuite();
    for (float jump : {0.5f, -0.5f}) {
      alignas(16) float own[5 * 8], green[5 * 8], other[5 * 8], p6[5 * 8];
      alignas(16) float outs[3][5 * 8 + 8];
      for (int i = 0; i < 40; ++i) {
        // The two other planes are flat and the weight is 1, so the movement comes from green
        // alone and shows the limit undiminished.
        own[i] = 0.4f;
        green[i] = 0.4f + jump;  // neighbours far above or below
        other[i] = 0.4f;
        p6[i] = 1.0f;
      }
      // The site's own green goes back to 0.4, the value its movement is measured from, so only
      // the neighbours pull.
      green[2 * w + 4] = 0.4f;
      const int32_t c = 2 * w + 4;
      k.BayerRefineRedBlueSites32(own + c, green + c, other + c, p6 + c, w,
                                  outs[0] + c, outs[1] + c, outs[2] + c, 1,
                                  false, 750.0f / 65535, 1500.0f / 65535);
      const float moved = outs[1][c] - 0.4f;
      // The limits are uneven: at most 1500 / 65535 up, about 0.0229, and 750 / 65535 down, about
      // 0.0114, although the neighbours are 0.5 away.
      if (jump > 0)
        EXPECT_NEAR(moved, 1500.0f / 65535, 1e-6) << form;
      else
        EXPECT_NEAR(moved, -750.0f / 65535, 1e-6) << form;
      EXPECT_EQ(outs[0][c], 0.4f);
    }
  }
}

// Runs a 16-bit mosaic through the core stage into a 3-plane image.
std::unique_ptr<dng_simple_image> Demosaic(const dng_image& mosaic,
                                           double noise, uint32_t threads) {
  fktest::ThreadedHost host;
  auto out = std::make_unique<dng_simple_image>(
      mosaic.Bounds(), 3, kPixelType_real32, host.Allocator());
  fktest::TestPipe pipe(threads);
  // Smaller than the images used here, so the core's border also has to reach across tile seams.
  pipe.fTileSize = 48;
  fk_stage_cfa_get_image get(mosaic, 0, 2, 2);
  fk_stage_bayer_core3 core(noise, false);
  fk_stage_put_image put(*out, false);
  // Pixels pass through the stages in the order they are appended. The pipe is given pointers to
  // locals, which have to live until Run returns.
  pipe.Append(&get, false);
  pipe.Append(&core, false);
  pipe.Append(&put, false);
  pipe.Run(host, mosaic.Bounds());
  return out;
}

TEST(BayerCore, AFlatMosaicGivesThreeEqualPlanes) {
  fktest::ThreadedHost host;
  const dng_rect_int32 bounds(0, 0, 50, 70);
  dng_simple_image mosaic(bounds, 1, kPixelType_uint16, host.Allocator());
  for (int32_t r = 0; r < 50; ++r)
    for (int32_t c = 0; c < 70; ++c)
      *fktest::Pixels(mosaic).DirtyPixel_uint16(r, c) = 21000;
  // Noise 1 runs without refinement and 6 at full strength; neither may bring a pattern into a
  // flat field.
  for (double noise : {1.0, 6.0}) {
    auto out = Demosaic(mosaic, noise, 2);
    for (int32_t r = 0; r < 50; ++r)
      for (int32_t c = 0; c < 70; ++c)
        for (uint32_t p = 0; p < 3; ++p)
          ASSERT_NEAR(*fktest::Pixels(*out).ConstPixel_real32(r, c, p),
                      21000.0f / 65535.0f, 1e-6)
              << r << " " << c << " " << p;
  }
}

// A noisy mosaic with edges in both directions and diagonal texture.
void FillScene(dng_simple_image& m, uint32_t seed) {
  std::mt19937 rng(seed);
  const dng_rect_int32 b = m.Bounds();
  for (int32_t r = b.t; r < b.b; ++r)
    for (int32_t c = b.l; c < b.r; ++c) {
      // A diagonal wave, a step after column 40 and bands 7 rows high, together between 0.1 and
      // 0.8.
      double v = 0.3 + 0.2 * std::sin(0.35 * r + 0.2 * c) +
                 (c > 40 ? 0.2 : 0.0) + ((r / 7) % 2 ? 0.1 : 0.0);
      // Green sites, where r + c is odd, keep the full value; the others are scaled by 0.7 on odd
      // rows and 0.5 on even ones, so the colours differ.
      v *= ((r + c) & 1) ? 1.0 : ((r & 1) ? 0.7 : 0.5);
      // Noise of about 0.0125 either way keeps the value between roughly 0.037 and 0.813, so the
      // clamp does not flatten the scene.
      v += (double(rng() % 1000) - 500.0) / 40000.0;
      *fktest::Pixels(m).DirtyPixel_uint16(r, c) =
          uint16_t(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5);
    }
}

TEST(BayerCore, VectorFormsMatchThePortableOnes) {
  fktest::ThreadedHost host;
  const dng_rect_int32 bounds(3, 5, 83, 104);
  dng_simple_image mosaic(bounds, 1, kPixelType_uint16, host.Allocator());
  FillScene(mosaic, 5);
  const fk_kernel_suite saved = gFkKernels;
  for (double noise : {1.0, 4.0, 6.0}) {
    SCOPED_TRACE(noise);
    gFkKernels = PortableKernelSuite();
    auto a = Demosaic(mosaic, noise, 1);
    gFkKernels = SSE2KernelSuite();
    auto b = Demosaic(mosaic, noise, 1);
    // Put back before the checks, since a failing ASSERT leaves the test at once and later tests
    // would run on the wrong kernels.
    gFkKernels = saved;
    double largest = 0;
    for (int32_t r = bounds.t; r < bounds.b; ++r)
      for (int32_t c = bounds.l; c < bounds.r; ++c)
        for (uint32_t p = 0; p < 3; ++p) {
          const float x = *fktest::Pixels(*a).ConstPixel_real32(r, c, p);
          const float y = *fktest::Pixels(*b).ConstPixel_real32(r, c, p);
          ASSERT_TRUE(x >= 0.0f && x <= 1.0f);
          // Without refinement the forms agree to rounding; the refinements
          // divide through reciprocal estimates: about 1/4000 of the
          // estimated correction, before its limits, of the full range.
          if (noise == 1.0) {
            ASSERT_NEAR(x, y, 1e-6) << r << " " << c << " " << p;
          } else {
            ASSERT_NEAR(x, y, 2.5e-4) << r << " " << c << " " << p;
          }
          largest = std::max(largest, std::fabs(double(x) - y));
        }
    // At noise 4 the refinement strength is 0.6, so the reciprocal estimates have to show. A
    // difference of exactly 0 would suggest that both runs used the same kernels.
    if (noise == 4.0) {
      EXPECT_GT(largest, 0.0);
    }
  }
}

}  // namespace bayer_core_test
