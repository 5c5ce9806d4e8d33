// Running medians, the change limit and the median stage.
#include "fk/pipe/fk_stage_median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"
#include "fk/noise/fk_filter_kernels.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/render/fk_kernel_assembly.h"
#include "noise_filter_test_support.h"

namespace noise_median_test {

using fktest::ImageSample;
using fktest::Plane16;

// Gives the reference median that the kernels and the median stage are measured against. The
// kernel tests compare the portable and SSE2 forms with it or with each other, on padded planes
// whose margins stand in for neighbouring pixels. The stage tests run whole images through a get,
// median and put pipe and check radii, change limits and edge handling. Windows must not be empty;
// they hold 2 * radius + 1 samples, so the middle element is unique. The vector is taken by value
// because the partial sort reorders it.
int16_t SortedMedian(std::vector<int16_t> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

TEST(RunningMedian, BothDirectionsEqualASortOfEveryWindow) {
  std::mt19937 rng(3);
  // Radius 0 is a window of one sample, a plain copy. Radius 15 gives 31 samples, as many as the
  // sorted window in the test below holds.
  for (uint32_t radius = 0; radius <= 15; ++radius) {
    for (bool ties : {false, true}) {
      Plane16 src(9, 21), h(9, 21), v(9, 21);
      // Ties, and the largest value, must not disturb the window.
      src.Fill([&](int32_t, int32_t) {
        // The tied case draws from just four values, -12233, -2233, 7767 and 17767, so most
        // windows hold duplicates.
        return ties ? int16_t(int32_t(rng() % 4) * 10000 - 12233)
                    : int16_t(rng());
      });
      *src.at(2, 2) = 32767;
      *src.at(3, 5) = 32767;
      const fk_kernel_suite& k = PortableKernelSuite();
      k.MedianHorizontal16(src.at(0, 0), h.at(0, 0), 9, 21, src.Step(),
                           h.Step(), radius);
      k.MedianVertical16(src.at(0, 0), v.at(0, 0), 9, 21, src.Step(), v.Step(),
                         radius);
      const int32_t r = int32_t(radius);
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 21; ++x) {
          std::vector<int16_t> row, col;
          // Windows reach up to 15 samples outside the plane. The default margin of 32, filled
          // with the same kind of data, keeps these reads inside the buffer.
          for (int32_t d = -r; d <= r; ++d) {
            row.push_back(*src.at(y, x + d));
            col.push_back(*src.at(y + d, x));
          }
          ASSERT_EQ(*h.at(y, x), SortedMedian(row)) << "radius " << radius;
          ASSERT_EQ(*v.at(y, x), SortedMedian(col)) << "radius " << radius;
        }
    }
  }
}

TEST(RunningMedian, SSE2FormsEqualThePortableOnes) {
  std::mt19937 rng(11);
  for (uint32_t radius : {1u, 2u, 3u, 5u, 7u, 9u, 12u, 13u, 15u}) {
    // An SSE2 register holds eight samples. Widths 1 and 5 are less than one group, 8 is exactly
    // one, and 19 and 33 leave a remainder.
    for (uint32_t cols : {1u, 5u, 8u, 19u, 33u}) {
      Plane16 src(6, cols), a(6, cols), b(6, cols);
      src.Fill([&](int32_t, int32_t) { return int16_t(rng()); });
      const fk_kernel_suite& p = PortableKernelSuite();
      const fk_kernel_suite& s = SSE2KernelSuite();
      p.MedianHorizontal16(src.at(0, 0), a.at(0, 0), 6, cols, src.Step(),
                           a.Step(), radius);
      s.MedianHorizontal16(src.at(0, 0), b.at(0, 0), 6, cols, src.Step(),
                           b.Step(), radius);
      for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < int32_t(cols); ++x)
          ASSERT_EQ(*a.at(y, x), *b.at(y, x)) << "h radius " << radius;
      p.MedianVertical16(src.at(0, 0), a.at(0, 0), 6, cols, src.Step(),
                         a.Step(), radius);
      s.MedianVertical16(src.at(0, 0), b.at(0, 0), 6, cols, src.Step(),
                         b.Step(), radius);
      for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < int32_t(cols); ++x)
          ASSERT_EQ(*a.at(y, x), *b.at(y, x)) << "v radius " << radius;
    }
  }
}

TEST(RunningMedian, SortedWindow31KeepsOrderThroughInsertAndRemove) {
  int16_t w[31];
  // Free slots hold the largest value, so they sort behind the real samples and the held ones stay
  // at the front.
  std::fill(w, w + 31, int16_t(32767));
  std::vector<int16_t> held;
  std::mt19937 rng(2);
  for (int i = 0; i < 30; ++i) {
    const int16_t v = int16_t(int32_t(rng() % 50) - 25);
    fk_filter_kernels::SortedWindow31Insert(w, v);
    held.push_back(v);
  }
  // Each round takes one value out and puts one in, so the count moves between 30 and 29 and never
  // exceeds the 31 slots.
  for (int round = 0; round < 200; ++round) {
    std::vector<int16_t> sorted = held;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(w[i], sorted[i]);
    // The value is picked from those held, because only a value present in the window can be
    // removed. With 50 possible values duplicates are common, and just one copy may go.
    const size_t out = rng() % held.size();
    fk_filter_kernels::SortedWindow31Remove(w, held[out]);
    held.erase(held.begin() + ptrdiff_t(out));
    // Every seventh round inserts 32767, which equals the filler of the free slots and must still
    // leave the order intact.
    const int16_t v = round % 7 ? int16_t(int32_t(rng() % 50) - 25) : 32767;
    fk_filter_kernels::SortedWindow31Insert(w, v);
    held.push_back(v);
  }
}

TEST(LimitChange16, BothFormsClampTheMoveToTheLimit) {
  std::mt19937 rng(4);
  // Limit 0 must return the source itself, while 40000 is more than a signed 16-bit sample can
  // hold.
  for (uint32_t limit : {0u, 1u, 400u, 32767u, 40000u}) {
    Plane16 src(3, 29), a(3, 29), b(3, 29);
    src.Fill([&](int32_t, int32_t) { return int16_t(rng()); });
    a.Fill([&](int32_t, int32_t) { return int16_t(rng()); });
    // The kernel reads the filtered value from its destination and overwrites it there, so both
    // forms need the same start and m keeps the originals for the check.
    b.Fill([&](int32_t r, int32_t c) { return *a.at(r, c); });
    Plane16 m(3, 29);
    m.Fill([&](int32_t r, int32_t c) { return *a.at(r, c); });
    PortableKernelSuite().LimitChange16(src.at(0, 0), a.at(0, 0), 3, 29,
                                        src.Step(), a.Step(), limit);
    SSE2KernelSuite().LimitChange16(src.at(0, 0), b.at(0, 0), 3, 29, src.Step(),
                                    b.Step(), limit);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 29; ++x) {
        const int32_t s = *src.at(y, x), v = *m.at(y, x);
        const int32_t l = int32_t(limit);
        // With a source of 1000 and a limit of 400, a filtered 5000 becomes 1400 and a filtered
        // -500 becomes 600. The result lies between source and filtered value, so it always fits
        // 16 bits.
        const int32_t want = v < s ? std::max(v, s - l) : std::min(v, s + l);
        ASSERT_EQ(*a.at(y, x), want);
        ASSERT_EQ(*b.at(y, x), want) << "limit " << limit;
      }
  }
}

class MedianStageTest : public ::testing::Test {
 protected:
  MedianStageTest() : src(kBounds, 3, kPixelType_uint16, Alloc()) {}
  static dng_memory_allocator& Alloc() { return DefaultMemoryAllocator(); }

  std::unique_ptr<dng_simple_image> Run(const int32_t* radii,
                                        const double* amounts) {
    auto dst = std::make_unique<dng_simple_image>(kBounds, 3, kPixelType_uint16,
                                                  Alloc());
    // The get and put stages are locals declared before the pipe, so they outlive it. The median
    // stage has to be appended between them to see the samples on their way through.
    fk_stage_get_image get(src);
    fk_stage_put_image put(*dst, false);
    fk_pipe pipe;
    pipe.Append(&get, false);
    AppendMedianStage(host, pipe, 3, radii, amounts);
    pipe.Append(&put, false);
    pipe.Run(host, kBounds, 1, 0);
    return dst;
  }
  uint16_t& S(int32_t r, int32_t c, uint32_t p) {
    return ImageSample<uint16_t>(src, r, c, p);
  }

  static inline const dng_rect_int32 kBounds{0, 0, 24, 40};
  dng_host host;
  dng_simple_image src;
};

TEST_F(MedianStageTest, AmountsSetLimitsAndZeroCopies) {
  const int32_t radii[3] = {2, 5, 3};
  // 0.6 of the 16-bit range is about 39321 and is held at 32767, while 0.006103515625 is exactly
  // 400 / 65536.
  const double amounts[3] = {0.0, 0.6, 0.006103515625};
  fk_stage_median stage(3, radii, amounts);
  EXPECT_EQ(stage.Radius(0), 0u);
  EXPECT_EQ(stage.MaxRadius(), 5u);
  EXPECT_EQ(stage.Limit(1), 32767u);
  EXPECT_EQ(stage.Limit(2), 400u);
  // The area grows by the largest radius, 5, on all sides, even for planes with a smaller one.
  EXPECT_EQ(stage.SrcArea(dng_rect_int32(10, 10, 20, 20)),
            dng_rect_int32(5, 5, 25, 25));
  const double none[3] = {0.0, 0.0, 0.0};
  fk_stage_median copy(3, radii, none);
  EXPECT_EQ(copy.SrcArea(dng_rect_int32(10, 10, 20, 20)),
            dng_rect_int32(10, 10, 20, 20));
  const double negative[3] = {-1.0, -1.0, -1.0};
  // A negative amount must become limit 0 and not wrap round to a huge unsigned value.
  EXPECT_EQ(fk_stage_median(3, radii, negative).Limit(0), 0u);
}

TEST_F(MedianStageTest, RadiusAboveFifteenIsRefused) {
  const double amounts[1] = {0.5};
  for (int32_t bad : {16, 100, -1}) {
    const int32_t radii[1] = {bad};
    EXPECT_ANY_THROW(fk_stage_median(1, radii, amounts)) << bad;
  }
  const int32_t ok[1] = {15};
  EXPECT_NO_THROW(fk_stage_median(1, ok, amounts));
  // Amount 0 turns any radius off before the check.
  const int32_t big[1] = {99};
  const double zero[1] = {0.0};
  EXPECT_NO_THROW(fk_stage_median(1, big, zero));
}

TEST_F(MedianStageTest, SpikeGoesStepStaysZeroAmountCopiesNegativeKeeps) {
  std::mt19937 rng(6);
  for (int32_t r = 0; r < 24; ++r)
    for (int32_t c = 0; c < 40; ++c) {
      // The step survives a radius of 2: at column 16 the window holds three samples of 10000 and
      // two of 50000, and at column 17 it is the reverse.
      S(r, c, 0) = c < 17 ? 10000 : 50000;  // a step edge
      S(r, c, 1) = 30000;                   // flat, with a spike
      S(r, c, 2) = uint16_t(rng());         // random: amount 0
    }
  // With radius 1 the spike is one of three samples in its row window, so the row median already
  // drops it. The move of 30000 is below the limit.
  S(11, 23, 1) = 60000;
  const int32_t radii[3] = {2, 1, 7};
  const double amounts[3] = {0.5, 0.5, 0.0};
  auto dst = Run(radii, amounts);
  for (int32_t r = 0; r < 24; ++r)
    for (int32_t c = 0; c < 40; ++c) {
      ASSERT_EQ(ImageSample<uint16_t>(*dst, r, c, 0), S(r, c, 0));
      ASSERT_EQ(ImageSample<uint16_t>(*dst, r, c, 1), 30000);
      ASSERT_EQ(ImageSample<uint16_t>(*dst, r, c, 2), S(r, c, 2));
    }
  // A negative amount keeps every sample; the limit of 400 moves the spike
  // by 400 only.
  const double keep[3] = {-1.0, 0.006103515625, 0.0};
  dst = Run(radii, keep);
  EXPECT_EQ(ImageSample<uint16_t>(*dst, 11, 23, 1), 60000 - 400);
  for (int32_t r = 0; r < 24; ++r)
    for (int32_t c = 0; c < 40; ++c)
      ASSERT_EQ(ImageSample<uint16_t>(*dst, r, c, 0), S(r, c, 0));
}

TEST_F(MedianStageTest, SeparableMedianOfRowMediansInBothForms) {
  std::mt19937 rng(8);
  for (int32_t r = 0; r < 24; ++r)
    for (int32_t c = 0; c < 40; ++c)
      for (uint32_t p = 0; p < 3; ++p) S(r, c, p) = uint16_t(rng());
  const int32_t radii[3] = {1, 2, 3};
  const double amounts[3] = {0.5, 0.5, 0.5};
  // The stage takes its kernels from this global table. It is restored before the comparisons, as
  // a failing ASSERT returns from the test at once and would leave the replaced table to later
  // tests.
  const fk_kernel_suite saved = gFkKernels;
  gFkKernels = PortableKernelSuite();
  auto portable = Run(radii, amounts);
  gFkKernels = SSE2KernelSuite();
  auto vector = Run(radii, amounts);
  gFkKernels = saved;
  for (uint32_t p = 0; p < 3; ++p) {
    const int32_t rad = radii[p];
    for (int32_t r = 0; r < 24; ++r)
      for (int32_t c = 0; c < 40; ++c) {
        // Edges repeat; the median of the row medians.
        std::vector<int16_t> rowMedians;
        // Taking the median of row medians is not the same as the median of the whole square, so
        // the reference follows the same two passes. Flipping the top bit maps 0..65535 to
        // -32768..32767 without changing the order.
        for (int32_t dy = -rad; dy <= rad; ++dy) {
          std::vector<int16_t> row;
          for (int32_t dx = -rad; dx <= rad; ++dx)
            row.push_back(int16_t(
                S(std::clamp(r + dy, 0, 23), std::clamp(c + dx, 0, 39), p) ^
                0x8000));
          rowMedians.push_back(SortedMedian(row));
        }
        // Even the widest limit, 32767, holds a far move back.
        const int32_t m = SortedMedian(rowMedians);
        const int32_t sv = int16_t(S(r, c, p) ^ 0x8000);
        // A sample of 0 whose median is 65535 becomes -32768 and 32767 here. The limit stops it at
        // -1, which is 32767 once the bit is flipped back.
        const int32_t moved =
            m < sv ? std::max(m, sv - 32767) : std::min(m, sv + 32767);
        const uint16_t want = uint16_t(uint16_t(int16_t(moved)) ^ 0x8000);
        ASSERT_EQ(ImageSample<uint16_t>(*portable, r, c, p), want);
        ASSERT_EQ(ImageSample<uint16_t>(*vector, r, c, p), want);
      }
  }
}

}  // namespace noise_median_test
