// Healing: the pyramid's level rule, the clipping of the heal rectangle by
// where the source may come from, opacity, the transfer kernel, edges,
// the membranes' reproduction of linear fields, and the SSE2 kernels
// against the portable ones.
#include "fk/local/retouch/fk_heal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "fk/local/kernels/fk_heal_kernels.h"
#include "fk/local/retouch/fk_shape.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"

namespace retouch_heal_test {

// Reads a single sample of plane `p`, so the three steps have no effect on what is read and are
// simply 1.
float Get(const dng_image& image, int32_t r, int32_t c, uint32_t p = 0) {
  float value = 0;
  dng_pixel_buffer b;
  b.fArea = dng_rect_int32(r, c, r + 1, c + 1);
  b.fPlane = p;
  b.fPlanes = 1;
  b.fRowStep = b.fColStep = b.fPlaneStep = 1;
  b.fPixelType = kPixelType_real32;
  b.fPixelSize = 4;
  b.fData = &value;
  image.ReadPixels(b);
  return value;
}

// Fills a planar float image from `f`, which may be a lambda or a plain function such as Gradient.
// The image starts at (0, 0), so rows and columns index the array directly.
template <class F>
std::unique_ptr<dng_image> FloatImage(dng_host& host, int32_t rows,
                                      int32_t cols, uint32_t planes, F f) {
  auto image = host.MakeImage(dng_rect_int32(0, 0, rows, cols), planes,
                              kPixelType_real32);
  std::vector<float> data(size_t(rows) * cols * planes);
  for (uint32_t p = 0; p < planes; ++p)
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        data[(size_t(p) * rows + r) * cols + c] = f(r, c, p);
  dng_pixel_buffer b;
  b.fArea = image->Bounds();
  b.fPlanes = planes;
  b.fRowStep = cols;
  b.fColStep = 1;
  b.fPlaneStep = rows * cols;
  b.fPixelType = kPixelType_real32;
  b.fPixelSize = 4;
  b.fData = data.data();
  image->WritePixels(b);
  return image;
}

fk_ellipse Circle(double v, double h, double radius) {
  fk_ellipse e;
  e.center = dng_point_real64(v, h);
  e.radiusV = e.radiusH = radius;
  return e;
}

// Linear in row and column, which a membrane fitted to its surroundings can reproduce. In the 100
// x 120 image with three planes it peaks at about 0.97, below the upper clamp of 1.
float Gradient(int32_t r, int32_t c, uint32_t p) {
  return 0.2f + 0.004f * float(c) + 0.002f * float(r) + 0.05f * float(p);
}

TEST(HealPyramid, LevelCountsFollowTheHalvingRule) {
  dng_host host;
  auto image = FloatImage(host, 80, 80, 1, Gradient);
  // A single row cannot be halved, so 1 x 30 has one level. A 64 x 64 rectangle goes 64, 32, 16,
  // 8, 4, 2, which makes six.
  struct Case {
    dng_rect_int32 rect;
    uint32_t levels;
  } cases[] = {{dng_rect_int32(10, 10, 11, 40), 1},
               {dng_rect_int32(8, 8, 72, 72), 6},
               {dng_rect_int32(10, 20, 15, 29), 4}};
  for (const Case& c : cases) {
    dng_rect_int32 areas[kMaxHealLevels];
    std::unique_ptr<dng_image> levels[kMaxHealLevels];
    EXPECT_EQ(
        BuildHealPyramid(areas, host, *image, c.rect, dng_point_int32(0, 0),
                         true, kPixelType_real32, kMaxHealLevels, levels),
        c.levels);
  }
  dng_rect_int32 areas[kMaxHealLevels];
  std::unique_ptr<dng_image> levels[kMaxHealLevels];
  ASSERT_EQ(
      BuildHealPyramid(areas, host, *image, dng_rect_int32(10, 20, 15, 29),
                       dng_point_int32(0, 0), true, kPixelType_real32,
                       kMaxHealLevels, levels),
      4u);
  // Halving rounds up, so 5 x 9 becomes 3 x 5, then 2 x 3, then 1 x 2, and ends there because one
  // side is down to 1.
  const dng_point_int32 sizes[] = {{5, 9}, {3, 5}, {2, 3}, {1, 2}};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(areas[i].Size(), sizes[i]) << i;
  // Borders 6, 6, 2, 2 around the level areas.
  EXPECT_EQ(levels[0]->Bounds(), Grow(areas[0], 6));
  EXPECT_EQ(levels[2]->Bounds(), Grow(areas[2], 2));
}

TEST(HealSpot, ALinearFieldComesBackUnderTheSpot) {
  dng_host host;
  // A bright disc on a gradient; the source 30 columns right is clean.
  auto image =
      FloatImage(host, 100, 120, 3, [](int32_t r, int32_t c, uint32_t p) {
        const double d = std::hypot(r - 50.0, c - 40.0);
        return d < 6 ? 1.0f : Gradient(r, c, p);
      });
  const fk_ellipse spot = Circle(50, 40, 12);
  // The disc ends near column 46 and the source begins at column 58, so no bright pixel is copied.
  // The source is 30 * 0.004 = 0.12 brighter than the spot's surroundings, a difference the heal
  // has to remove.
  HealSpot(host, *image, image->Bounds(), spot, dng_point_int32(0, 30), 1.0);
  double worst = 0;
  for (int32_t r = 38; r < 63; ++r)
    for (int32_t c = 28; c < 53; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        worst = std::max(
            worst, double(std::fabs(Get(*image, r, c, p) - Gradient(r, c, p))));
  // The limit is little more than one column's step of 0.004. An unhealed disc would miss it by
  // far: at its centre in plane 0 it is 1.0 where the gradient gives 0.46.
  EXPECT_LT(worst, 0.005);
}

TEST(HealSpot, SourceOutsideTheAreaShrinksOrSkipsTheHeal) {
  dng_host host;
  auto make = [&] {
    return FloatImage(host, 60, 60, 1, [](int32_t r, int32_t c, uint32_t) {
      return std::hypot(r - 30.0, c - 30.0) < 4 ? 0.9f : 0.3f;
    });
  };
  const fk_ellipse spot = Circle(30, 30, 8);
  // The source lies wholly outside the allowed area: nothing changes.
  auto image = make();
  // Columns 22 to 38 would read from 122 to 138, but the area ends at 60.
  HealSpot(host, *image, dng_rect_int32(0, 0, 60, 60), spot,
           dng_point_int32(0, 100), 1.0);
  EXPECT_FLOAT_EQ(Get(*image, 30, 30), 0.9f);
  // Half of the source is outside: only columns 22 to 29, whose source
  // lies inside, heal.
  image = make();
  HealSpot(host, *image, dng_rect_int32(0, 0, 60, 60), spot,
           dng_point_int32(0, 30), 1.0);
  // Column 27 lies in the disc and started at 0.9. The healed part now ends inside the disc, next
  // to column 30, which is still bright, so only a clear drop is asked for and not a return to
  // 0.3.
  EXPECT_LT(Get(*image, 30, 27), 0.85f);
  EXPECT_FLOAT_EQ(Get(*image, 30, 30), 0.9f);
  // Opacity 0 does nothing.
  image = make();
  // This source, columns 4 to 20, lies inside the image and clear of the disc, so only the opacity
  // can keep the heal from happening.
  HealSpot(host, *image, image->Bounds(), spot, dng_point_int32(0, -18), 0.0);
  EXPECT_FLOAT_EQ(Get(*image, 30, 30), 0.9f);
}

TEST(HealSpot, HalfOpacityIsTheMeanOfBeforeAndHealed) {
  dng_host host;
  auto pattern = [](int32_t r, int32_t c, uint32_t) {
    return std::hypot(r - 30.0, c - 30.0) < 4 ? 0.9f
                                              : 0.3f + 0.001f * float(r + c);
  };
  // HealSpot works in place, so each opacity gets its own image. The values before healing come
  // from calling the pattern again, which saves a third copy.
  auto full = FloatImage(host, 60, 60, 1, pattern);
  auto half = FloatImage(host, 60, 60, 1, pattern);
  const fk_ellipse spot = Circle(30, 30, 8);
  HealSpot(host, *full, full->Bounds(), spot, dng_point_int32(-18, 0), 1.0);
  HealSpot(host, *half, half->Bounds(), spot, dng_point_int32(-18, 0), 0.5);
  for (int32_t r = 22; r < 39; ++r)
    for (int32_t c = 22; c < 39; ++c)
      ASSERT_NEAR(Get(*half, r, c),
                  0.5f * (pattern(r, c, 0) + Get(*full, r, c)), 1e-6f)
          << r << ' ' << c;
}

TEST(HealSpot, ASpotOnTheTopEdgeReadsNothingBeyondIt) {
  dng_host host;
  // Rows above the image would repeat row 0; the edge rule replicates the
  // rectangle's top row, which is the same row here.
  auto image = FloatImage(host, 50, 60, 1, [](int32_t r, int32_t c, uint32_t) {
    return r < 3 && c > 25 && c < 35 ? 0.95f : 0.4f + 0.002f * float(c);
  });
  // The spot covers rows -4 to 8, so its upper part hangs over the edge. The source, columns 9 to
  // 21, is clear of the bright patch.
  HealSpot(host, *image, image->Bounds(), Circle(2, 30, 6),
           dng_point_int32(0, -15), 1.0);
  // The source is 15 * 0.002 = 0.03 darker than the spot, so a plain copy would miss the tolerance
  // of 0.01; the level has to be adapted as well.
  for (int32_t c = 27; c < 34; ++c)
    EXPECT_NEAR(Get(*image, 0, c), 0.4f + 0.002f * float(c), 0.01f) << c;
}

TEST(HealKernels, TransferCarriesTheSourceDetailAsARatio) {
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    float orig[5] = {0.3f, 0.3f, 1.0f, 0.0f, 0.3f};
    float src[5] = {0.25f, 0.0f, 0.25f, 0.25f, 0.25f};
    float dst[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    // The results fit dst + (orig - src) * gain, held to 0..1, with a gain of dst / src up to 8.
    // The first is 0.5 + 0.05 * 2 = 0.6. Five samples make one group of four and a remainder, so
    // the last one checks the tail of a vector loop.
    k->HealTransfer32(orig, 5, src, 5, dst, 5, 1, 5);
    EXPECT_NEAR(dst[0], 0.6f, 1e-6f);
    // A source membrane of 0: the gain stops at 8.
    EXPECT_FLOAT_EQ(dst[1], 1.0f);
    EXPECT_FLOAT_EQ(dst[2], 1.0f);  // clamped above
    EXPECT_FLOAT_EQ(dst[3], 0.0f);  // clamped below
    EXPECT_NEAR(dst[4], 0.6f, 1e-6f);
    // The second sample above ends at the upper clamp, so it would look the same with a gain
    // larger than 8. Here the result stays at 0.081, where the limit itself shows.
    float small[1] = {0.01f}, zero[1] = {0.0f}, q[1] = {0.001f};
    k->HealTransfer32(small, 1, zero, 1, q, 1, 1, 1);
    EXPECT_NEAR(q[0], 0.001f + 8 * 0.01f, 1e-6f);
  }
}

TEST(HealKernels, SSE2FormsAgreeWithThePortableOnes) {
  const fk_kernel_suite& p = PortableKernelSuite();
  const fk_kernel_suite& s = SSE2KernelSuite();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  // Widths around the four-sample groups, and one past the masked limit.
  for (uint32_t cols : {1u, 3u, 4u, 7u, 33u, 4101u}) {
    const uint32_t rows = 5;
    const int32_t step = int32_t(cols) + 4;
    std::vector<float> src(size_t(rows + 4) * step);
    for (float& v : src) v = value(rng);
    std::vector<uint8_t> mask(size_t(rows) * cols);
    for (uint8_t& m : mask) m = rng() % 3 == 0 ? 0 : 255;
    // The stencils reach two samples out in each direction, so the source has a margin of two on
    // all sides and `in` points past it. The outputs have no margin, hence their different row
    // step.
    const float* in = src.data() + 2 * step + 2;
    using Masked = void (*)(const float*, int32_t, float*, int32_t,
                            const uint8_t*, int32_t, uint32_t, uint32_t);
    const std::pair<Masked, Masked> masked[] = {
        {p.HarmonicStep32, s.HarmonicStep32},
        {p.BiharmonicStep32, s.BiharmonicStep32}};
    for (const auto& [portable, sse2] : masked) {
      // No stencil can produce -1 from inputs in 0..1, so a sample that only one form leaves
      // unwritten shows up as a difference.
      std::vector<float> a(size_t(rows) * cols, -1), b = a;
      portable(in, step, a.data(), int32_t(cols), mask.data(), int32_t(cols),
               rows, cols);
      sse2(in, step, b.data(), int32_t(cols), mask.data(), int32_t(cols), rows,
           cols);
      for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-6f) << i;
      // Rows past the masked twins' limit take the portable path itself.
      if (cols > fk_heal_kernels::kMaskedRowLimit) {
        EXPECT_EQ(a, b);
      }
    }
    std::vector<float> a(size_t(rows) * cols, -1), b = a;
    p.BiharmonicSmooth32(in, step, a.data(), int32_t(cols), rows, cols);
    s.BiharmonicSmooth32(in, step, b.data(), int32_t(cols), rows, cols);
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-6f) << i;
  }
  // If both suites held the same function, the comparisons above would test it against itself. The
  // masked copy, in contrast, is shared on purpose.
  EXPECT_NE(s.HarmonicStep32, p.HarmonicStep32);
  EXPECT_EQ(s.RetouchMaskedCopy32, p.RetouchMaskedCopy32);
}

TEST(HealKernels, StencilsFollowTheirFormulas) {
  // A 5 x 5 neighbourhood around the centre sample.
  float src[25];
  // Sixteenths are exact in float, so rounding hardly enters the comparison.
  for (int i = 0; i < 25; ++i) src[i] = float(i * i % 17) / 16.0f;
  const float* c = src + 12;
  // With a row step of 5, c[-5] is the sample above, c[-6] and c[-4] the upper diagonals and
  // c[-10] two rows up. The weights sum to (12 + 32 - 8 - 4) / 32 = 1, so a flat area keeps its
  // value.
  const double expected =
      (12.0 * c[0] + 8.0 * (c[-5] + c[5] + c[-1] + c[1]) -
       2.0 * (c[-6] + c[-4] + c[4] + c[6]) - (c[-10] + c[10] + c[-2] + c[2])) /
      32.0;
  const uint8_t in = 255, out = 0;
  float d = 0;
  fk_heal_kernels::BiharmonicStep32(c, 5, &d, 1, &in, 1, 1, 1);
  EXPECT_NEAR(d, expected, 1e-7);
  fk_heal_kernels::HarmonicStep32(c, 5, &d, 1, &in, 1, 1, 1);
  EXPECT_NEAR(d, (c[-6] + c[-4] + c[4] + c[6]) / 4.0, 1e-7);
  // A mask of 0 passes the centre through. It is 0.5 and the diagonal mean left in `d` is
  // 0.265625, so a kernel that merely skipped the sample would fail.
  fk_heal_kernels::HarmonicStep32(c, 5, &d, 1, &out, 1, 1, 1);
  EXPECT_EQ(d, c[0]);
}

}  // namespace retouch_heal_test
