// The bilateral grid: its blur stage, the splat and slice kernels, the
// grid geometry and the whole filter.
#include "fk/noise/fk_bilateral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"
#include "fk/noise/fk_stage_bilateral_blur.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/render/fk_kernel_assembly.h"
#include "noise_filter_test_support.h"
#include "pipe_test_stages.h"
#include "pipe_test_support.h"

namespace noise_bilateral_test {

using fktest::ImageSample;
using fktest::Plane32;

// The blur formula, straight.
float Blur1D(const float* s, ptrdiff_t step, uint32_t r, const float* w) {
  // Reference for the kernels. `step` chooses the direction: 1 along a row, the row step down a
  // column. Each side weight applies to the two samples at distance k, so r samples on both sides
  // of `s` must be readable.
  double sum = w[0] * s[0];
  for (uint32_t k = 1; k <= r; ++k)
    sum += double(w[k]) * (s[ptrdiff_t(k) * step] + s[-ptrdiff_t(k) * step]);
  return float(sum);
}

TEST(BilateralBlur, WidthsGiveRadiiAndWeightsSummingToOne) {
  fk_stage_bilateral_blur none(32, 0.0, 0.0);
  EXPECT_EQ(none.SpatialRadius(), 0u);
  EXPECT_EQ(none.RangeRadius(), 0u);
  EXPECT_EQ(none.SpatialWeights()[0], 1.0f);
  EXPECT_EQ(none.SrcArea(dng_rect_int32(3, 4, 9, 10)),
            dng_rect_int32(3, 4, 9, 10));
  fk_stage_bilateral_blur some(32, 1.0, 3.0);
  // Width 1 gives the 14-bit weights 8516, 3654, 277, 3.
  EXPECT_EQ(some.SpatialRadius(), 3u);
  // 16384 is 2 to the 14th and also the total: 8516 + 2 * (3654 + 277 + 3).
  EXPECT_FLOAT_EQ(some.SpatialWeights()[1], 3654.0f / 16384.0f);
  // Grown by the spatial radius 3 on each side, from 3 - 3 = 0 to 10 + 3 = 13. The range radius
  // adds nothing, since that blur runs across the planes.
  EXPECT_EQ(some.SrcArea(dng_rect_int32(3, 4, 9, 10)),
            dng_rect_int32(0, 1, 12, 13));
  double sum = some.RangeWeights()[0];
  for (uint32_t k = 1; k <= some.RangeRadius(); ++k)
    sum += 2.0 * some.RangeWeights()[k];
  EXPECT_NEAR(sum, 1.0, 1e-6);
}

TEST(BilateralBlur, KernelsFollowTheFormulaForEveryRadius) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (uint32_t r : {1u, 2u, 3u, 4u, 5u, 6u, 8u}) {
    float w[33] = {};
    for (uint32_t k = 0; k <= r; ++k) w[k] = u(rng);
    // At radius 8 the reads reach 8 samples past the 5 x 13 area on each side, so `src` needs a
    // filled border of at least that width.
    Plane32 src(5, 13), h(5, 13), v(5, 13);
    src.Fill([&](int32_t, int32_t) { return u(rng); });
    const fk_kernel_suite& k = gFkKernels;
    k.BlurHorizontal32(src.at(0, 0), h.at(0, 0), 5, 13, src.Step(), h.Step(), r,
                       w);
    k.BlurVertical32(src.at(0, 0), v.at(0, 0), 5, 13, src.Step(), v.Step(), r,
                     w);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 13; ++x) {
        EXPECT_NEAR(*h.at(y, x), Blur1D(src.at(y, x), 1, r, w), 1e-5);
        EXPECT_NEAR(*v.at(y, x), Blur1D(src.at(y, x), src.Step(), r, w), 1e-5);
      }
    // Across 16 planes of one sample each, ends held.
    float planes[16], out[16];
    for (float& p : planes) p = u(rng);
    k.BlurAcrossPlanes32(planes, out, 1, 1, 16, 1, 1, 1, 1, r, w);
    for (int32_t p = 0; p < 16; ++p) {
      double want = w[0] * planes[p];
      // The plane index is clamped to 0..15, so for p = 15 the upper neighbour is plane 15 itself
      // at any distance.
      for (int32_t d = 1; d <= int32_t(r); ++d)
        want += double(w[d]) *
                (planes[std::min(p + d, 15)] + planes[std::max(p - d, 0)]);
      EXPECT_NEAR(out[p], want, 1e-5) << "radius " << r;
    }
  }
}

TEST(BilateralBlur, AcrossPlanesHoldsTheEndBin) {
  const float w[2] = {0.5f, 0.25f};
  float planes[16] = {1.0f}, out[16];
  gFkKernels.BlurAcrossPlanes32(planes, out, 1, 1, 16, 1, 1, 1, 1, 1, w);
  EXPECT_FLOAT_EQ(out[0], 0.75f);  // w[0] + w[1]: bin -1 reads bin 0
  EXPECT_FLOAT_EQ(out[1], 0.25f);
  for (int p = 2; p < 16; ++p) EXPECT_EQ(out[p], 0.0f);
}

// Runs the grid blur stage on one tile of 32 planes, each constant.
TEST(BilateralBlur, ConstantTileStaysAndZeroRangeCopies) {
  const dng_rect_int32 area(4, 5, 13, 16);
  for (double range : {0.0, 2.5}) {
    fk_stage_bilateral_blur stage(32, 1.5, range);
    const dng_rect_int32 srcArea = stage.SrcArea(area);
    dng_malloc_block srcBlock(fk_pipe_buffer_32::SpaceNeeded(
        {int32_t(srcArea.H()), int32_t(srcArea.W())}, 32));
    dng_malloc_block dstBlock(fk_pipe_buffer_32::SpaceNeeded(
        {int32_t(area.H()), int32_t(area.W())}, 32));
    fk_pipe_buffer_32 src, dst;
    src.Initialize(srcArea, 32, srcBlock);
    dst.Initialize(area, 32, dstBlock);
    // Planes 0 to 15 and 16 to 31 hold different values. With a range width of 2.5 a blur across
    // all 32 would mix 0.25 and 0.75 near planes 15 and 16; the expected result therefore requires
    // that each half is blurred by itself with its end bins held.
    for (uint32_t p = 0; p < 32; ++p)
      for (int32_t r = srcArea.t; r < srcArea.b; ++r)
        for (int32_t c = srcArea.l; c < srcArea.r; ++c)
          *src.Pixel(r, c, p) = p < 16 ? 0.25f : 0.75f;
    fk_pipe pipe;
    fktest::ExactAllocator allocator;
    stage.Prepare(pipe, 1, kPipeBufferKind32,
                  {int32_t(area.H()), int32_t(area.W())}, area, allocator,
                  nullptr);
    stage.Process32Into(pipe, 0, src, dst);
    for (uint32_t p = 0; p < 32; ++p)
      for (int32_t r = area.t; r < area.b; ++r)
        for (int32_t c = area.l; c < area.r; ++c)
          ASSERT_NEAR(*dst.Pixel(r, c, p), p < 16 ? 0.25f : 0.75f, 1e-6)
              << "range " << range << " plane " << p;
  }
}

TEST(BilateralGrid, LevelsAndAreas) {
  EXPECT_EQ(BilateralGridLevel(0.0), 2u);
  EXPECT_EQ(BilateralGridLevel(23.9), 2u);
  EXPECT_EQ(BilateralGridLevel(24.0), 3u);
  EXPECT_EQ(BilateralGridLevel(48.0), 4u);
  EXPECT_EQ(BilateralGridLevel(60.0), 4u);
  // The level is capped, so an infinite width gives 30, and a cell side of 2 to the 30th still
  // fits in int32_t.
  EXPECT_EQ(BilateralGridLevel(std::numeric_limits<double>::infinity()), 30u);
  // A one-pixel change: whole cells grown by the blur radius plus one.
  dng_simple_image image(dng_rect_int32(0, 0, 400, 600), 1, kPixelType_real32,
                         DefaultMemoryAllocator());
  const double s = 20.0;  // L 2, F 4, width 5 cells
  float w[33];
  const int32_t grow = int32_t(BilateralGaussianWeights32(w, s / 4.0)) + 1;
  const dng_rect_int32 got =
      BilateralAffectedArea(image, dng_rect_int32(101, 202, 102, 203), s);
  // Pixel 101, 202 lies in cell 25, 50, as 101 / 4 = 25 and 202 / 4 = 50. The cell range is grown
  // on both sides and multiplied by 4 to get back to pixels. The next check starts at the corner,
  // where the image bounds cut off the growth to the top and left.
  EXPECT_EQ(got, dng_rect_int32(4 * (25 - grow), 4 * (50 - grow),
                                4 * (26 + grow), 4 * (51 + grow)));
  EXPECT_EQ(BilateralAffectedArea(image, dng_rect_int32(0, 0, 1, 1), s),
            dng_rect_int32(0, 0, 4 * (1 + grow), 4 * (1 + grow)));
}

// Splats one cell of a single value, then checks the nodes.
TEST(BilateralGrid, OneFallsIntoBinFourteenNearlyWhole) {
  Plane32 src(4, 4), sums(3, 3), weights(3, 3);
  src.Fill([](int32_t, int32_t) { return 1.0f; });
  // 40 rows per plane, and 34 planes: 16 bins of sums, 16 of weights, one spare plane before and
  // one after. `s0` starts one plane, two rows and two columns in, so that the nodes up and left
  // of it stay inside the vector.
  const int32_t planeStep = int32_t(sums.Step()) * 40;
  std::vector<float> grid(size_t(planeStep) * 34, 0.0f);
  float* s0 = grid.data() + planeStep + 2 * sums.Step() + 2;
  float* w0 = s0 + 16 * planeStep;
  PortableKernelSuite().BilateralSplat3D(src.at(0, 0), 4, 4, src.Step(), 2, 16,
                                         s0, w0, sums.Step(), planeStep);
  // The cell's upper-left node is one row and column up.
  const float* node = w0 - sums.Step() - 1;
  float bin14 = 0.0f, bin15 = 0.0f, others = 0.0f;
  for (int32_t b = 0; b < 16; ++b)
    for (int32_t q : {0, 1}) {
      const float v = node[ptrdiff_t(b) * planeStep + q];
      if (b == 14)
        bin14 += v;
      else if (b == 15)
        bin15 += v;
      else
        others += v;
    }
  EXPECT_EQ(others, 0.0f);
  // The value 1 belongs to the top bin, 15; bin 14 may get less than a thousandth of that weight.
  EXPECT_GT(bin15, 1000.0f * bin14);
}

std::unique_ptr<dng_simple_image> FloatImage(const dng_rect_int32& bounds) {
  return std::make_unique<dng_simple_image>(bounds, 1, kPixelType_real32,
                                            DefaultMemoryAllocator());
}

TEST(BilateralFilter, FlatSourceComesBackEverywhere) {
  // At width 14 a cell is 4 pixels. 70 and 93 are no multiples of 4, so the last row and column of
  // cells are partly filled and are checked as well.
  const dng_rect_int32 bounds(0, 0, 70, 93);
  auto src = FloatImage(bounds), dst = FloatImage(bounds);
  for (int32_t r = 0; r < 70; ++r)
    for (int32_t c = 0; c < 93; ++c) ImageSample<float>(*src, r, c) = 0.37f;
  dng_host host;
  BilateralFilterImage(host, *src, *dst, 14.0, 0.2);
  for (int32_t r = 0; r < 70; ++r)
    for (int32_t c = 0; c < 93; ++c)
      ASSERT_NEAR(ImageSample<float>(*dst, r, c), 0.37f, 1e-5) << r << "," << c;
}

TEST(BilateralFilter, LargeStepStaysSmallStepIsSmoothed) {
  const dng_rect_int32 bounds(0, 0, 64, 96);
  auto src = FloatImage(bounds), dst = FloatImage(bounds);
  // Against a range width of 0.1 the step of 0.6 is an edge to keep, and 0.01 is a small
  // difference to smooth away.
  for (float step : {0.6f, 0.01f}) {
    for (int32_t r = 0; r < 64; ++r)
      for (int32_t c = 0; c < 96; ++c)
        ImageSample<float>(*src, r, c) = c < 48 ? 0.2f : 0.2f + step;
    dng_host host;
    BilateralFilterImage(host, *src, *dst, 16.0, 0.1);
    // Columns 46 and 49 lie on the two sides of the step, which is between 47 and 48. The
    // difference must stay above 0.48 for the large step and fall below 0.005 for the small one.
    const float left = ImageSample<float>(*dst, 32, 46);
    const float right = ImageSample<float>(*dst, 32, 49);
    if (step > 0.1f) {
      EXPECT_GT(right - left, 0.8f * step);
      EXPECT_NEAR(ImageSample<float>(*dst, 32, 10), 0.2f, 1e-3);
      EXPECT_NEAR(ImageSample<float>(*dst, 32, 90), 0.8f, 1e-3);
    } else {
      EXPECT_LT(right - left, 0.5f * step);
    }
  }
}

TEST(BilateralFilter, SSE2KernelsAndThreadCountsAgree) {
  const dng_rect_int32 bounds(0, 0, 150, 211);
  auto src = FloatImage(bounds);
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int32_t r = 0; r < 150; ++r)
    for (int32_t c = 0; c < 211; ++c)
      ImageSample<float>(*src, r, c) =
          (c / 30 % 2 ? 0.7f : 0.2f) + 0.1f * u(rng);
  const fk_kernel_suite saved = gFkKernels;
  std::unique_ptr<dng_simple_image> out[3];
  // Run 0 uses the portable kernels, run 1 SSE2, and run 2 SSE2 with a threaded host. Comparing 1
  // with 0 tests the kernels, 2 with 1 the threads.
  for (int i = 0; i < 3; ++i) {
    out[i] = FloatImage(bounds);
    gFkKernels = i == 0 ? PortableKernelSuite() : SSE2KernelSuite();
    dng_host plain;
    fktest::ThreadedHost threaded;
    BilateralFilterImage(i == 2 ? static_cast<dng_host&>(threaded) : plain,
                         *src, *out[i], 20.0, 0.15);
  }
  // gFkKernels is global, so it is put back before the comparisons: a failing ASSERT leaves the
  // test at once and would skip a later restore.
  gFkKernels = saved;
  for (int32_t r = 0; r < 150; ++r)
    for (int32_t c = 0; c < 211; ++c) {
      ASSERT_NEAR(ImageSample<float>(*out[1], r, c),
                  ImageSample<float>(*out[0], r, c), 1e-5);
      ASSERT_NEAR(ImageSample<float>(*out[2], r, c),
                  ImageSample<float>(*out[1], r, c), 1e-5);
    }
}

TEST(BilateralFilter, OutOfRangeAndNaNSamplesStayInsideTheGrid) {
  const dng_rect_int32 bounds(0, 0, 40, 52);
  auto src = FloatImage(bounds), dst = FloatImage(bounds);
  // NaN fails every ordered comparison, so whether a clamp by min and max removes it depends on
  // the order of its operands; a bin index made from an uncaught NaN could point outside the grid.
  // Both kernel suites are tried.
  const float odd[3] = {-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN()};
  for (int32_t r = 0; r < 40; ++r)
    for (int32_t c = 0; c < 52; ++c)
      ImageSample<float>(*src, r, c) = odd[(r + c) % 3];
  const fk_kernel_suite saved = gFkKernels;
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    gFkKernels = *k;
    dng_host host;
    BilateralFilterImage(host, *src, *dst, 10.0, 0.2);
    for (int32_t r = 0; r < 40; ++r)
      for (int32_t c = 0; c < 52; ++c) {
        const float v = ImageSample<float>(*dst, r, c);
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
      }
  }
  gFkKernels = saved;
}

}  // namespace noise_bilateral_test
