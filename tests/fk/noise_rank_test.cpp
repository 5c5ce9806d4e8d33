// The 3 by 3 rank clamp kernel in both forms and the rank stage.
#include "fk/noise/fk_stage_rank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/render/fk_kernel_assembly.h"
#include "noise_filter_test_support.h"

namespace noise_rank_test {

using fktest::Plane16;

// The clamp from first principles: sort the window, form the bounds.
int16_t ReferenceClamp(const Plane16& p, int32_t r, int32_t c, uint32_t code) {
  int32_t s[9];
  int n = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) s[n++] = *p.at(r + dy, c + dx);
  std::sort(s, s + 9);
  // The high bits of the code give the rank k, the low eight the weight w toward the next rank
  // inward. Code 300 is k = 1, w = 44, so lo is (212 * s[1] + 44 * s[2] + 128) / 256. Code 1024
  // puts both bounds on the median s[4]; a higher code could make lo exceed hi, which std::clamp
  // does not allow.
  const uint32_t k = code >> 8;
  const int32_t w = int32_t(code & 255);
  int32_t lo, hi;
  if (w == 0) {
    lo = s[k];
    hi = s[8 - k];
  } else {
    // With 128 added, floor rounds halves up for either sign; integer division cuts toward zero
    // and would differ on negative samples.
    lo = int32_t(std::floor((s[k] * (256.0 - w) + s[k + 1] * w + 128) / 256.0));
    hi = int32_t(
        std::floor((s[8 - k] * (256.0 - w) + s[7 - k] * w + 128) / 256.0));
  }
  return int16_t(std::clamp<int32_t>(*p.at(r, c), lo, hi));
}

void RunKernel(const fk_kernel_suite& k, const Plane16& src, Plane16& dst,
               uint32_t code) {
  // The kernel reads the rows above and below, so src needs a border, and dst must be a separate
  // plane because later rows still need this one unclamped.
  for (int32_t r = 0; r < int32_t(src.Rows()); ++r)
    k.RankClamp3x3(src.at(r - 1, 0), src.at(r, 0), src.at(r + 1, 0),
                   dst.at(r, 0), src.Cols(), code);
}

TEST(RankClamp3x3, LoneOutliersArePulledToTheirNeighboursRange) {
  Plane16 src(5, 5), dst(5, 5);
  src.Fill([](int32_t r, int32_t c) { return int16_t(100 + r * 3 + c); });
  *src.at(1, 1) = 30000;   // bright
  *src.at(3, 3) = -30000;  // dark
  // Code 256 is rank 1 without blending: the bounds are the second smallest and second largest of
  // the nine. When the centre is itself the extreme, those are the extremes of its neighbours.
  RunKernel(PortableKernelSuite(), src, dst, 256);
  // Largest and smallest of the eight neighbours.
  EXPECT_EQ(*dst.at(1, 1), 100 + 2 * 3 + 2);
  // Both outliers end at 108, the sample at (2, 2): the largest neighbour of the bright one and
  // the smallest of the dark one.
  EXPECT_EQ(*dst.at(3, 3), 100 + 2 * 3 + 2);
  // Samples inside their neighbours' range stay.
  EXPECT_EQ(*dst.at(2, 2), *src.at(2, 2));
  EXPECT_EQ(*dst.at(0, 4), *src.at(0, 4));
}

TEST(RankClamp3x3, EveryCodeMatchesTheSortedWindowInBothForms) {
  const uint32_t codes[] = {1,   64,  128, 255, 256, 300,  384,  511,
                            512, 600, 700, 768, 900, 1000, 1023, 1024};
  std::mt19937 rng(5);
  // Up to rows longer than the vector form's passes over sorted columns.
  for (uint32_t cols : {1u, 3u, 7u, 9u, 13u, 31u, 255u, 257u, 600u}) {
    Plane16 src(4, cols), dst(4, cols), vec(4, cols);
    // The low 16 bits give samples over the whole signed range, so sums that do not fit their type
    // show up.
    src.Fill([&](int32_t, int32_t) { return int16_t(rng()); });
    for (uint32_t code : codes) {
      RunKernel(PortableKernelSuite(), src, dst, code);
      RunKernel(SSE2KernelSuite(), src, vec, code);
      for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < int32_t(cols); ++c) {
          ASSERT_EQ(*dst.at(r, c), ReferenceClamp(src, r, c, code))
              << "code " << code << " at " << r << "," << c;
          ASSERT_EQ(*vec.at(r, c), *dst.at(r, c))
              << "SSE2 code " << code << " cols " << cols;
        }
    }
  }
}

TEST(RankClamp3x3, HalfCodeRoundsTowardMinusInfinityOnNegativeSamples) {
  Plane16 src(1, 1), dst(1, 1);
  // Window: min -1001, second -1000, others 0; the centre is the minimum.
  src.Fill([](int32_t, int32_t) { return int16_t(0); });
  *src.at(0, 0) = -1001;
  *src.at(-1, -1) = -1000;
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    RunKernel(*k, src, dst, 128);
    // (-1001 - 1000) * 128 + 128 = -256000 -> -1000 exactly.
    EXPECT_EQ(*dst.at(0, 0), -1000);
  }
  *src.at(-1, -1) = -999;
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    // Cutting toward zero would give -999 here, which tells the two ways of rounding apart.
    RunKernel(*k, src, dst, 128);
    // (-1001 - 999) * 128 + 128 = -255872; / 256 = -999.5 -> -1000.
    EXPECT_EQ(*dst.at(0, 0), -1000);
  }
}

TEST(RankClamp3x3, FlatPlaneStaysForEveryCode) {
  Plane16 src(3, 11), dst(3, 11);
  // The fill has to reach the border too, as five of the nine samples in a corner window lie
  // outside the plane.
  src.Fill([](int32_t, int32_t) { return int16_t(-1234); });
  // Steps of 37 give blended codes up to 1000. Each bound is then (-1234 * 256 + 128) / 256 =
  // -1233.5, which must floor back to -1234.
  for (uint32_t code = 1; code <= 1024; code += 37) {
    for (const fk_kernel_suite* k :
         {&PortableKernelSuite(), &SSE2KernelSuite()}) {
      RunKernel(*k, src, dst, code);
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 11; ++c) ASSERT_EQ(*dst.at(r, c), -1234);
    }
  }
}

// A 16-bit image source and sink through the stage.
class RankStageTest : public ::testing::Test {
 protected:
  std::unique_ptr<dng_simple_image> Run(const dng_simple_image& src,
                                        uint32_t planes, const double* values) {
    auto dst = std::make_unique<dng_simple_image>(
        src.Bounds(), planes, kPixelType_uint16, DefaultMemoryAllocator());
    fk_stage_get_image get(src);
    fk_stage_put_image put(*dst, false);
    // Declared after the two stages, so it is destroyed before the objects it points to.
    fk_pipe pipe;
    pipe.Append(&get, false);
    AppendRankStage(host, pipe, planes, values);
    pipe.Append(&put, false);
    pipe.Run(host, src.Bounds(), 1, 0);
    return dst;
  }
  dng_host host;
};

TEST_F(RankStageTest, ValuesMapToCodesAndZeroCopiesThePlane) {
  const double values[4] = {0.0, 1.0, 0.5, 7.0};
  fk_stage_rank stage(4, values);
  // A value maps to 256 codes per rank, limited to 0 to 1024: 7.0 becomes 1024 and -2.0 becomes 0.
  EXPECT_EQ(stage.RankCode(0), 0u);
  EXPECT_EQ(stage.RankCode(1), 256u);
  EXPECT_EQ(stage.RankCode(2), 128u);
  EXPECT_EQ(stage.RankCode(3), 1024u);
  const double negative = -2.0;
  EXPECT_EQ(fk_stage_rank(1, &negative).RankCode(0), 0u);
  EXPECT_EQ(stage.SrcArea(dng_rect_int32(5, 6, 10, 12)),
            dng_rect_int32(4, 5, 11, 13));
  // Four planes are the limit. The array holds four values, so the count has to be refused before
  // a fifth is read.
  EXPECT_ANY_THROW(fk_stage_rank(5, values));

  const dng_rect_int32 bounds(0, 0, 20, 37);
  dng_simple_image src(bounds, 2, kPixelType_uint16, DefaultMemoryAllocator());
  std::mt19937 rng(9);
  for (int32_t r = 0; r < 20; ++r)
    for (int32_t c = 0; c < 37; ++c)
      for (uint32_t p = 0; p < 2; ++p)
        fktest::ImageSample<uint16_t>(src, r, c, p) = uint16_t(rng());
  // Plane 1 gets code 1024, where both bounds meet at the median. The samples use all 16 bits
  // while the kernel takes signed ones, so the result matches only if the conversion keeps their
  // order.
  const double two[2] = {0.0, 4.0};
  auto dst = Run(src, 2, two);
  for (int32_t r = 0; r < 20; ++r)
    for (int32_t c = 0; c < 37; ++c) {
      ASSERT_EQ(fktest::ImageSample<uint16_t>(*dst, r, c, 0),
                fktest::ImageSample<uint16_t>(src, r, c, 0));
      // Plane 1: the 3 by 3 median with edges repeated.
      uint16_t s[9];
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          s[n++] = fktest::ImageSample<uint16_t>(src, std::clamp(r + dy, 0, 19),
                                                 std::clamp(c + dx, 0, 36), 1);
      std::sort(s, s + 9);
      ASSERT_EQ(fktest::ImageSample<uint16_t>(*dst, r, c, 1), s[4]);
    }
}

}  // namespace noise_rank_test
