// Gaussian weight tables, the separable blur and min/max kernels in both
// forms, the plane operations and the blur stage in a pipe.
#include "fk/pipe/fk_blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "dng/image/dng_simple_image.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/render/fk_kernel_assembly.h"
#include "pipe_test_stages.h"
#include "pipe_test_support.h"

namespace blur_test {

using fktest::ExactBlock;

// The table holds one half of a symmetric kernel, so the centre weight counts once and each other
// weight twice. For width 1.0 that is 8516 + 2 * (3654 + 277 + 3) = 16384, which is 1.0 in the
// 14-bit fixed point used here. w must hold at least r + 1 entries.
int32_t TableSum(const std::vector<int16_t>& w, uint32_t r) {
  int32_t s = w[0];
  for (uint32_t d = 1; d <= r; ++d) s += 2 * w[d];
  return s;
}

TEST(GaussianWeights, KnownTablesAndRadii) {
  struct Case {
    double width;
    uint32_t capacity;
    uint32_t radius;
    std::vector<int16_t> head;
  };
  // head lists just the leading weights to compare and may be shorter than the table, but never
  // longer: the capacity 0 case has a single entry to read. The radii show that widths of 0.0,
  // 0.05 and 0.1 all collapse to the identity kernel.
  const Case cases[] = {
      {0.0, 256, 0, {16384, 0, 0}}, {0.05, 256, 0, {16384, 0}},
      {0.1, 8, 0, {16384, 0}},      {1.0, 256, 3, {8516, 3654, 277, 3, 0}},
      {5.12, 256, 14, {1800}},      {0.0, 0, 0, {16384}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // The filler 77 is neither zero nor a plausible tail weight, so the zero check below proves
    // that the function clears the table up to its capacity instead of stopping at the returned
    // radius.
    std::vector<int16_t> w(c.capacity + 1, 77);
    EXPECT_EQ(MakeGaussianWeights(w.data(), c.capacity, c.width), c.radius);
    for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(w[i], c.head[i]) << i;
    // Summing to the capacity rather than to the radius also catches a stray weight beyond the
    // radius.
    EXPECT_EQ(TableSum(w, c.capacity), 16384);
    for (uint32_t d = c.radius + 1; d <= c.capacity; ++d) EXPECT_EQ(w[d], 0);
  }
}

TEST(GaussianWeights, EveryWidthSumsExactlyAndAWideTableIsCut) {
  for (double width : {0.3, 0.7, 1.5, 2.0, 3.3, 10.0, 40.0, 120.0, 1000.0}) {
    std::vector<int16_t> w(257);
    const uint32_t r = MakeGaussianWeights(w.data(), 256, width);
    EXPECT_EQ(TableSum(w, 256), 16384) << width;
    for (uint32_t d = 1; d <= r; ++d) EXPECT_GE(w[d], 0);
    // At this width the weights have not died out by distance 256, so the radius is held at the
    // capacity and the last weight is still positive. The sum must nevertheless be exactly 16384,
    // so the cut table is still normalised.
    if (width >= 1000.0) {
      EXPECT_EQ(r, 256u);
      EXPECT_GT(w[256], 0);
    }
  }
  std::vector<float> f(4);
  std::vector<int16_t> w(4);
  // The float table is expected to be the 16-bit table divided by 16384, including its rounding,
  // which is why exact equality is right. Capacity 3 needs four entries, distances 0 to 3.
  EXPECT_EQ(MakeGaussianWeights32(f.data(), 3, 1.5), 3u);
  MakeGaussianWeights(w.data(), 3, 1.5);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(f[d], float(w[d]) / 16384.0f);
}

// A source plane over `area` grown by `grow` and a destination over
// `area`, both phase-aligned, filled with random samples.
struct KernelFixture {
  KernelFixture(const dng_rect_int32& a, int32_t growV, int32_t growH,
                uint32_t seed)
      : area(a),
        srcArea(a.t - growV, a.l - growH, a.b + growV, a.r + growH),
        srcBlock(fk_pipe_buffer_16::SpaceNeeded(srcArea.Size(), 1)),
        dstBlock(fk_pipe_buffer_16::SpaceNeeded(a.Size(), 1)) {
    // Rectangles are given as top, left, bottom, right. Both buffers must be initialised before
    // the phase call, which relates one to the other.
    src.Initialize(srcArea, 1, srcBlock, true);
    dst.Initialize(area, 1, dstBlock, true);
    dst.AlignPhaseTo(src);
    // The generator's sequence is fixed by its seed. Two fixtures with the same area, growth and
    // seed therefore hold identical samples, and the tests rely on this to compare results from
    // separately built fixtures. The cast keeps 16 bits, so samples span the full signed range.
    std::mt19937 rng(seed);
    for (int32_t r = srcArea.t; r < srcArea.b; ++r)
      for (int32_t c = srcArea.l; c < srcArea.r; ++c)
        *src.Signed(r, c) = int16_t(rng());
  }
  // Collects only the destination area, row by row, in the same order in which the reference loops
  // push their values.
  std::vector<int16_t> Dst() {
    std::vector<int16_t> out;
    for (int32_t r = area.t; r < area.b; ++r)
      for (int32_t c = area.l; c < area.r; ++c)
        out.push_back(*dst.Signed(r, c));
    return out;
  }
  // Declaration order matters here: members are initialised in this order, and srcBlock takes its
  // size from srcArea. The blocks in turn have to exist before the constructor body hands them to
  // the buffers.
  dng_rect_int32 area;
  dng_rect_int32 srcArea;
  ExactBlock srcBlock;
  ExactBlock dstBlock;
  fk_pipe_buffer_16 src;
  fk_pipe_buffer_16 dst;
};

using BlurKernel = decltype(fk_kernel_suite::BlurHorizontal16);

// Runs one kernel from the given suite on a fresh fixture. The source is grown along the filter
// axis only, so a vertical pass gets r extra rows above and below and a horizontal pass gets r
// extra columns on each side.
std::vector<int16_t> RunBlur(const fk_kernel_suite& suite, bool vertical,
                             uint32_t r, const std::vector<int16_t>& w,
                             const dng_rect_int32& area, uint32_t seed) {
  const int32_t g = int32_t(r);
  KernelFixture f(area, vertical ? g : 0, vertical ? 0 : g, seed);
  const BlurKernel k = vertical ? suite.BlurVertical16 : suite.BlurHorizontal16;
  // The pointers address the first sample of the area, not of the grown source. The kernel reaches
  // back and forward r samples from there into the margin.
  k(f.src.Signed(area.t, area.l), f.dst.Signed(area.t, area.l), area.H(),
    area.W(), f.src.RowStep(), f.dst.RowStep(), r, w.data());
  return f.Dst();
}

// Direct sums, independent of either kernel.
std::vector<int16_t> ReferenceBlur(bool vertical, uint32_t r,
                                   const std::vector<int16_t>& w,
                                   const dng_rect_int32& area, uint32_t seed) {
  const int32_t g = int32_t(r);
  KernelFixture f(area, vertical ? g : 0, vertical ? 0 : g, seed);
  std::vector<int16_t> out;
  for (int32_t y = area.t; y < area.b; ++y)
    for (int32_t x = area.l; x < area.r; ++x) {
      // The centre weight applies once; the loop below adds each further weight to the sum of its
      // two mirrored neighbours.
      int64_t sum = int64_t(w[0]) * *f.src.Signed(y, x);
      for (int32_t d = 1; d <= g; ++d) {
        const int32_t a =
            vertical ? *f.src.Signed(y - d, x) : *f.src.Signed(y, x - d);
        const int32_t b =
            vertical ? *f.src.Signed(y + d, x) : *f.src.Signed(y, x + d);
        sum += int64_t(w[d]) * (a + b);
      }
      // Adding 8192, half of 16384, before the shift rounds to nearest with halves going up: a sum
      // worth 1.5 is 24576, and (24576 + 8192) >> 14 gives 2, while -1.5 gives -1.
      out.push_back(int16_t((sum + 8192) >> 14));
    }
  return out;
}

TEST(BlurKernels, BothFormsMatchTheDirectSumAtEveryRadiusAndPhase) {
  const uint32_t radii[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 20, 256, 300};
  for (uint32_t r : radii) {
    std::vector<int16_t> w(r + 1);
    // The width is chosen so large that the table fills its whole capacity. Without this assertion
    // a smaller radius could slip through and the kernels would not be exercised at r.
    ASSERT_EQ(MakeGaussianWeights(w.data(), r, r == 0 ? 0.0 : double(r)), r);
    for (bool vertical : {false, true})
      for (int32_t left : {0, 3, 5}) {
        SCOPED_TRACE(testing::Message()
                     << "r " << r << " v " << vertical << " left " << left);
        // The area is 13 to 17 samples wide depending on r, so the row length leaves differing
        // remainders after groups of eight, the number of 16-bit lanes in an SSE2 register. The
        // left edge shifts the starting column as well.
        const dng_rect_int32 area(2, left, 7, left + 13 + int32_t(r % 5));
        const auto ref = ReferenceBlur(vertical, r, w, area, r + 1);
        // The seed r + 1 must be the same in all three calls, since each builds its own source.
        EXPECT_EQ(RunBlur(PortableKernelSuite(), vertical, r, w, area, r + 1),
                  ref);
        EXPECT_EQ(RunBlur(SSE2KernelSuite(), vertical, r, w, area, r + 1), ref);
      }
  }
}

using ExtremeKernel = decltype(fk_kernel_suite::MinHorizontal16);

TEST(MinMaxKernels, BothFormsGiveTheExactExtremes) {
  for (uint32_t r : {0u, 1u, 2u, 5u, 9u}) {
    for (int which = 0; which < 4; ++which) {
      // which encodes two choices: 0 is the horizontal minimum, 1 the horizontal maximum, 2 the
      // vertical minimum and 3 the vertical maximum.
      const bool vertical = which >= 2;
      const bool isMax = which % 2 == 1;
      const int32_t g = int32_t(r);
      // Nineteen columns make two groups of eight plus three left over, so both full vectors and a
      // row tail occur.
      const dng_rect_int32 area(0, 1, 6, 20);
      std::vector<int16_t> results[2];
      std::vector<int16_t> expected;
      for (int form = 0; form < 2; ++form) {
        const fk_kernel_suite& s =
            form == 0 ? PortableKernelSuite() : SSE2KernelSuite();
        const ExtremeKernel k =
            vertical ? (isMax ? s.MaxVertical16 : s.MinVertical16)
                     : (isMax ? s.MaxHorizontal16 : s.MinHorizontal16);
        KernelFixture f(area, vertical ? g : 0, vertical ? 0 : g, 9 + r);
        k(f.src.Signed(area.t, area.l), f.dst.Signed(area.t, area.l), area.H(),
          area.W(), f.src.RowStep(), f.dst.RowStep(), r);
        results[form] = f.Dst();
        // The direct answer is computed once, from the first fixture. It holds for the second form
        // too because both fixtures share the seed 9 + r.
        if (form == 0) {
          for (int32_t y = area.t; y < area.b; ++y)
            for (int32_t x = area.l; x < area.r; ++x) {
              int16_t m = *f.src.Signed(y, x);
              for (int32_t d = -g; d <= g; ++d) {
                const int16_t v = vertical ? *f.src.Signed(y + d, x)
                                           : *f.src.Signed(y, x + d);
                m = isMax ? std::max(m, v) : std::min(m, v);
              }
              expected.push_back(m);
            }
        }
      }
      EXPECT_EQ(results[0], expected) << r << " " << which;
      EXPECT_EQ(results[1], expected) << r << " " << which;
    }
  }
}

// Only three of the four columns are processed, with a row step of 4. The fourth is a guard: if
// the maximum ran one sample too far, 32767 would replace the 0 in hi[0][3]. The second buffer is
// both operand and result, hence the separate copy for the maximum.
TEST(MinMaxKernels, ElementwiseMinAndMax) {
  int16_t s[2][4] = {{-5, 7, 0, 32767}, {1, 1, 1, 1}};
  int16_t lo[2][4] = {{0, 0, 0, 0}, {-32768, 2, 1, 0}};
  int16_t hi[2][4];
  std::memcpy(hi, lo, sizeof(lo));
  PortableKernelSuite().ElementMin16(&s[0][0], &lo[0][0], 2, 3, 4, 4);
  PortableKernelSuite().ElementMax16(&s[0][0], &hi[0][0], 2, 3, 4, 4);
  const int16_t wantLo[2][4] = {{-5, 0, 0, 0}, {-32768, 1, 1, 0}};
  const int16_t wantHi[2][4] = {{0, 7, 0, 0}, {1, 2, 1, 0}};
  EXPECT_EQ(std::memcmp(lo, wantLo, sizeof(lo)), 0);
  EXPECT_EQ(std::memcmp(hi, wantHi, sizeof(hi)), 0);
}

// Plane operations dispatch through the global kernel table, so the fixture swaps in the suite
// chosen by the parameter, false for portable and true for SSE2. It restores the saved table
// afterwards so that other tests are not affected.
class PlaneOps : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    saved_ = gFkKernels;
    gFkKernels = GetParam() ? SSE2KernelSuite() : PortableKernelSuite();
  }
  void TearDown() override { gFkKernels = saved_; }
  fk_kernel_suite saved_{};
};

TEST_P(PlaneOps, MinMaxPlaneOfRadiusZeroCopiesAndRadiusTwoTakesTheSquare) {
  for (uint32_t r : {0u, 2u}) {
    const int32_t g = int32_t(r);
    const dng_rect_int32 area(4, 4, 12, 21);
    const dng_rect_int32 srcArea(area.t - g, area.l - g, area.b + g,
                                 area.r + g);
    ExactBlock sb(fk_pipe_buffer_16::SpaceNeeded(srcArea.Size(), 2));
    // The scratch plane has the area's columns but r extra rows at top and bottom, the shape
    // needed to filter rows first and columns second. For radius 2 the source is 12 by 21, the
    // scratch 12 by 17 and the result 8 by 17.
    ExactBlock tb(fk_pipe_buffer_16::SpaceNeeded(
        {int32_t(area.H()) + 2 * g, int32_t(area.W())}, 1));
    ExactBlock db(fk_pipe_buffer_16::SpaceNeeded(area.Size(), 3));
    fk_pipe_buffer_16 src, temp, dst;
    src.Initialize(srcArea, 2, sb, true);
    temp.Initialize({area.t - g, area.l, area.b + g, area.r}, 1, tb, true);
    temp.AlignPhaseTo(src);
    dst.Initialize(area, 3, db, true);
    dst.AlignPhaseTo(src);
    std::mt19937 rng(r);
    for (int32_t y = srcArea.t; y < srcArea.b; ++y)
      for (int32_t x = srcArea.l; x < srcArea.r; ++x)
        *src.Signed(y, x, 1) = int16_t(rng());
    // Source plane 1, minimum to plane 2 and maximum to plane 0 are all different indices, so a
    // mixed-up plane argument shows as a mismatch.
    MinMaxPlane16(src, 1, temp, 0, dst, 2, 0, area, r);
    for (int32_t y = area.t; y < area.b; ++y)
      for (int32_t x = area.l; x < area.r; ++x) {
        // Each starts at the opposite end of the range, so the first sample replaces both. With
        // radius 0 the square is one sample and both results equal it.
        int16_t lo = 32767, hi = -32768;
        for (int32_t dy = -g; dy <= g; ++dy)
          for (int32_t dx = -g; dx <= g; ++dx) {
            lo = std::min(lo, *src.Signed(y + dy, x + dx, 1));
            hi = std::max(hi, *src.Signed(y + dy, x + dx, 1));
          }
        ASSERT_EQ(*dst.Signed(y, x, 2), lo);
        ASSERT_EQ(*dst.Signed(y, x, 0), hi);
      }
  }
}

INSTANTIATE_TEST_SUITE_P(BothForms, PlaneOps, testing::Bool());

// Runs image -> blur stage -> image on `threads` workers.
std::unique_ptr<dng_simple_image> BlurImage(const dng_image& in,
                                            uint32_t planes,
                                            const double* widths,
                                            uint32_t threads) {
  fktest::ThreadedHost host;
  auto out = std::make_unique<dng_simple_image>(
      in.Bounds(), planes, kPixelType_uint16, host.Allocator());
  fktest::TestPipe pipe(threads);
  // Smaller than the 90 by 130 image tested below.
  pipe.fTileSize = 64;
  // The pipe receives the addresses of get and put, so both must stay alive until Run returns. The
  // order of the Append calls is the order of processing.
  fk_stage_get_image get(in);
  fk_stage_put_image put(*out, false);
  pipe.Append(&get, false);
  AppendBlurStage(host, pipe, planes, widths);
  pipe.Append(&put, false);
  pipe.Run(host, in.Bounds());
  return out;
}

TEST(BlurStage, GrowsByTheLargestRadiusAndBlursEachPlaneByItsOwn) {
  const double widths[3] = {1.0, 5.12, 0.0};
  fk_stage_blur stage(3, widths);
  EXPECT_EQ(stage.Radius(0), 3u);
  EXPECT_EQ(stage.Radius(1), 14u);
  EXPECT_EQ(stage.Radius(2), 0u);
  EXPECT_EQ(stage.MaxRadius(), 14u);
  // Every side moves out by the largest radius, 14, even for planes with a smaller one: 10 - 14 =
  // -4, 20 - 14 = 6, 30 + 14 = 44 and 40 + 14 = 54.
  EXPECT_EQ(stage.SrcArea({10, 20, 30, 40}), dng_rect_int32(-4, 6, 44, 54));
  EXPECT_EQ(stage.MapArea({10, 20, 30, 40}), dng_rect_int32(-4, 6, 44, 54));
  fk_area_list list{{0, 0, 1, 1}};
  fk_local_change_lists changes;
  stage.ForwardAreaList(list, changes);
  EXPECT_EQ(list[0], dng_rect_int32(-14, -14, 15, 15));
  EXPECT_TRUE(stage.fAcceptsSigned16);
  EXPECT_FALSE(stage.fAcceptsUnsigned16);
  EXPECT_TRUE(stage.fInPlace);
  EXPECT_EQ(stage.fDstPlanes, 3u);
}

TEST(BlurStage, ConstantPlanesStayAndAnUnblurredPlaneIsUntouched) {
  fktest::ThreadedHost host;
  const dng_rect_int32 bounds(0, 0, 90, 130);
  dng_simple_image in(bounds, 3, kPixelType_uint16, host.Allocator());
  std::mt19937 rng(4);
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t x = 0; x < 130; ++x) {
      *fktest::Pixels(in).DirtyPixel_uint16(y, x, 0) = 41234;
      *fktest::Pixels(in).DirtyPixel_uint16(y, x, 1) = uint16_t(rng());
      *fktest::Pixels(in).DirtyPixel_uint16(y, x, 2) = uint16_t(rng());
    }
  const double widths[3] = {5.12, 1.0, 0.0};
  // The expected values do not depend on the thread count, so one worker and four must give
  // identical pixels.
  for (uint32_t threads : {1u, 4u}) {
    auto out = BlurImage(in, 3, widths, threads);
    // Plane 1 against the separable sums with edge repeats, computed here.
    std::vector<int16_t> w(257);
    MakeGaussianWeights(w.data(), 256, 1.0);
    // Clamping the coordinates repeats the edge pixels, and subtracting 32768 maps unsigned image
    // values to the signed range the kernels work in: 41234 becomes 8466.
    auto at = [&](int32_t y, int32_t x) {
      y = std::clamp(y, 0, 89);
      x = std::clamp(x, 0, 129);
      return int32_t(*fktest::Pixels(in).ConstPixel_uint16(y, x, 1)) - 32768;
    };
    for (int32_t y = 0; y < 90; ++y)
      for (int32_t x = 0; x < 130; ++x) {
        ASSERT_EQ(*fktest::Pixels(*out).ConstPixel_uint16(y, x, 0), 41234);
        ASSERT_EQ(*fktest::Pixels(*out).ConstPixel_uint16(y, x, 2),
                  *fktest::Pixels(in).ConstPixel_uint16(y, x, 2));
        // The inner result is rounded to 16 bits before the vertical sum, just as two separate
        // passes would do. A single two-dimensional sum rounded once could differ by a step. The
        // loops stop at 3 because that is the radius for width 1.0.
        int32_t v = 8192 + w[0] * [&] {
          int32_t h = 8192 + w[0] * at(y, x);
          for (int d = 1; d <= 3; ++d)
            h += w[d] * (at(y, x - d) + at(y, x + d));
          return int32_t(int16_t(h >> 14));
        }();
        for (int d = 1; d <= 3; ++d) {
          // Horizontal result for any row. A row outside the image is fine, because at() clamps it
          // to the nearest edge row.
          auto row = [&](int32_t yy) {
            int32_t h = 8192 + w[0] * at(yy, x);
            for (int e = 1; e <= 3; ++e)
              h += w[e] * (at(yy, x - e) + at(yy, x + e));
            return int32_t(int16_t(h >> 14));
          };
          v += w[d] * (row(y - d) + row(y + d));
        }
        ASSERT_EQ(
            int32_t(*fktest::Pixels(*out).ConstPixel_uint16(y, x, 1)) - 32768,
            int32_t(int16_t(v >> 14)))
            << y << " " << x;
      }
  }
}

}  // namespace blur_test
