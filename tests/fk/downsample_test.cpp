// The pyramid stage and shrinking an image into another through it.
#include "fk/pipe/fk_downsample.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_simple_image.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_stage_pyramid.h"
#include "pipe_test_stages.h"

namespace downsample_test {

using fktest::ThreadedHost;

std::unique_ptr<dng_simple_image> MakeImage(const dng_rect_int32& bounds,
                                            uint32_t planes,
                                            uint32_t type = kPixelType_uint16) {
  return std::make_unique<dng_simple_image>(bounds, planes, type,
                                            DefaultMemoryAllocator());
}

// Reads one sample by pointing a one-pixel buffer at a local variable. The buffer is typed as 16
// bit, so it suits only images of that type, which is what MakeImage gives by default.
uint16_t Get(const dng_image& image, int32_t r, int32_t c, uint32_t p = 0) {
  dng_pixel_buffer b;
  uint16_t v = 0;
  // Rectangles are half open: bottom and right lie one past the last row and column.
  b.fArea = dng_rect_int32(r, c, r + 1, c + 1);
  b.fPlane = p;
  b.fPlanes = 1;
  b.fPixelType = kPixelType_uint16;
  b.fPixelSize = 2;
  b.fData = &v;
  image.FetchPixels(b);
  return v;
}

// The counterpart of Get. The plane comes before the value, and both are plain integers, so
// swapping them would still compile.
void Set(dng_image& image, int32_t r, int32_t c, uint32_t p, uint16_t v) {
  dng_pixel_buffer b;
  b.fArea = dng_rect_int32(r, c, r + 1, c + 1);
  b.fPlane = p;
  b.fPlanes = 1;
  b.fPixelType = kPixelType_uint16;
  b.fPixelSize = 2;
  b.fData = &v;
  image.StorePixels(b);
}

// The same seed gives the same image on every run, because the generator's sequence is fixed by
// the C++ standard. The cast keeps the low 16 bits of each draw, so samples cover the whole
// unsigned range.
void FillRandom(dng_image& image, uint32_t seed) {
  std::mt19937 rng(seed);
  const dng_rect_int32 a = image.Bounds();
  for (uint32_t p = 0; p < image.Planes(); ++p)
    for (int32_t r = a.t; r < a.b; ++r)
      for (int32_t c = a.l; c < a.r; ++c) Set(image, r, c, p, uint16_t(rng()));
}

// The mean of the block on unsigned values, exact halves rounded up.
uint16_t BlockMean(const dng_image& src, int32_t r, int32_t c, uint32_t p,
                   int32_t fv, int32_t fh) {
  // Sixteen-bit samples would overflow a 16 bit sum after two large values, so the sum is kept in
  // 64 bits.
  uint64_t sum = 0;
  // Block (r, c) starts at source row r * fv and column c * fh, which assumes both images start at
  // the origin. The whole block has to lie inside the source, as nothing here repeats edges.
  for (int32_t i = 0; i < fv; ++i)
    for (int32_t j = 0; j < fh; ++j) sum += Get(src, r * fv + i, c * fh + j, p);
  // Adding half the count before dividing rounds to nearest. For a 2 by 2 block with sum 3 it is
  // (3 + 2) / 4 = 1, with sum 1 it is (1 + 2) / 4 = 0. An odd count such as 9 has no exact halves.
  const uint64_t n = uint64_t(fv) * fh;
  return uint16_t((sum + n / 2) / n);
}

// Every destination sample, in every destination plane, is the mean of
// its source block.
void ExpectBlockMeans(const dng_image& src, const dng_image& dst,
                      const dng_point_int32& f) {
  // The loops follow the destination's planes, so a source with more planes is fine. A failing
  // ASSERT_EQ leaves only this helper; the calling test goes on.
  const dng_rect_int32 b = dst.Bounds();
  for (uint32_t p = 0; p < dst.Planes(); ++p)
    for (int32_t r = b.t; r < b.b; ++r)
      for (int32_t c = b.l; c < b.r; ++c)
        ASSERT_EQ(Get(dst, r, c, p), BlockMean(src, r, c, p, f.v, f.h))
            << f.v << "x" << f.h << " at " << r << "," << c << " plane " << p;
}

// The first factor scales rows and the second columns. With factors 3 and 2, rows 1 to 4 come from
// source rows 3 to 12 and columns 1 to 5 from source columns 2 to 10.
TEST(PyramidStage, AreasScaleByTheFactors) {
  fk_stage_pyramid pyramid(dng_point_int32(2, 2), 3);
  EXPECT_EQ(pyramid.SrcArea(dng_rect_int32(10, 20, 20, 40)),
            dng_rect_int32(20, 40, 40, 80));
  fk_stage_pyramid wide(dng_point_int32(3, 2), 1);
  EXPECT_EQ(wide.SrcArea(dng_rect_int32(1, 1, 4, 5)),
            dng_rect_int32(3, 2, 12, 10));
  // Going from source to destination, a partial block at the end is dropped: 13 / 3 gives 4 and 11
  // / 2 gives 5.
  EXPECT_EQ(wide.MapArea(dng_rect_int32(3, 2, 13, 11)),
            dng_rect_int32(1, 1, 4, 5));
  EXPECT_EQ(wide.SrcTileSize(dng_point_int32(8, 8), dng_rect_int32(0, 0, 8, 8)),
            dng_point_int32(24, 16));
  // The stage takes signed 16 bit samples while the images in these tests hold unsigned ones,
  // which is why the rounding cases further down include values on both sides of 32768.
  EXPECT_TRUE(pyramid.fAcceptsSigned16);
  EXPECT_FALSE(pyramid.fAcceptsUnsigned16);
  EXPECT_FALSE(pyramid.fInPlace);
  EXPECT_EQ(pyramid.fDstPlanes, 3u);
}

TEST(PyramidStage, ChangedAreasShrinkWithTheImage) {
  fk_stage_pyramid pyramid(dng_point_int32(2, 4), 1);
  fk_area_list list = {dng_rect_int32(4, 8, 10, 24),
                       dng_rect_int32(0, 0, 2, 4)};
  fk_local_change_lists changes;
  // The list is rewritten in place, one entry for each input and in the same order. Rows are
  // divided by 2 and columns by 4, so (4, 8, 10, 24) becomes (2, 2, 5, 6).
  pyramid.ForwardAreaList(list, changes);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], dng_rect_int32(2, 2, 5, 6));
  EXPECT_EQ(list[1], dng_rect_int32(0, 0, 1, 1));
}

// Both zero and a negative factor are raised to 1, so the factors can be used as divisors.
TEST(PyramidStage, FactorsBelowOneCountAsOne) {
  fk_stage_pyramid pyramid(dng_point_int32(0, -3), 1);
  EXPECT_EQ(pyramid.RowFactor(), 1u);
  EXPECT_EQ(pyramid.ColFactor(), 1u);
}

TEST(DownsampleImage, FactorsOneCopyEveryPlane) {
  ThreadedHost host;
  const dng_rect_int32 bounds(0, 0, 37, 53);
  auto src = MakeImage(bounds, 3);
  FillRandom(*src, 1);
  auto dst = MakeImage(bounds, 3);
  DownsampleImage(host, *src, *dst, dng_point_int32(1, 1));
  // With blocks of one sample the mean is the sample itself, so random data in all three planes
  // has to come back bit for bit.
  EXPECT_TRUE(dst->AreasEqual(*src, bounds, 0, 3));
}

TEST(DownsampleImage, TwoByTwoRoundsTheMeanHalfUp) {
  ThreadedHost host;
  struct Case {
    uint16_t s[4];
    uint16_t expected;
  };
  // The four samples are given row by row. The fourth case sums to 262139, and (262139 + 2) / 4 is
  // 65535, so rounding up must not wrap past the top of the range. The last sums to 131070, and
  // 131072 / 4 is 32768.
  const Case cases[] = {
      {{0, 1, 1, 1}, 1},  // 3/4 rounds up
      {{0, 0, 0, 1}, 0},  // 1/4 rounds down
      {{0, 0, 1, 1}, 1},  // an exact half goes up
      {{65535, 65535, 65535, 65534}, 65535},
      {{32767, 32768, 32767, 32768}, 32768},
  };
  for (const Case& k : cases) {
    auto src = MakeImage(dng_rect_int32(0, 0, 2, 2), 1);
    Set(*src, 0, 0, 0, k.s[0]);
    Set(*src, 0, 1, 0, k.s[1]);
    Set(*src, 1, 0, 0, k.s[2]);
    Set(*src, 1, 1, 0, k.s[3]);
    auto dst = MakeImage(dng_rect_int32(0, 0, 1, 1), 1);
    DownsampleImage(host, *src, *dst, dng_point_int32(2, 2));
    EXPECT_EQ(Get(*dst, 0, 0), k.expected) << k.s[0] << " " << k.s[3];
  }
}

TEST(DownsampleImage, UnevenFactorsGiveThePlainRoundedMean) {
  ThreadedHost host;
  auto src = MakeImage(dng_rect_int32(0, 0, 60, 44), 2);
  FillRandom(*src, 2);
  for (const dng_point_int32 f :
       {dng_point_int32(3, 2), dng_point_int32(2, 3), dng_point_int32(1, 4),
        dng_point_int32(5, 1), dng_point_int32(7, 7), dng_point_int32(3, 3)}) {
    // Integer division keeps each block inside the source, as ExpectBlockMeans needs. For 7 by 7
    // this gives 8 rows and 6 columns, leaving source rows 56 to 59 and columns 42 and 43 unused.
    const int32_t rows = 60 / f.v, cols = 44 / f.h;
    auto dst = MakeImage(dng_rect_int32(0, 0, rows, cols), 2);
    DownsampleImage(host, *src, *dst, f);
    ExpectBlockMeans(*src, *dst, f);
  }
}

TEST(DownsampleImage, HalvesAHundredBySixtyImage) {
  ThreadedHost host;
  auto src = MakeImage(dng_rect_int32(0, 0, 100, 60), 3);
  FillRandom(*src, 3);
  auto dst = MakeImage(dng_rect_int32(0, 0, 50, 30), 3);
  DownsampleImage(host, *src, *dst, dng_point_int32(2, 2));
  ExpectBlockMeans(*src, *dst, dng_point_int32(2, 2));
}

TEST(DownsampleImage, LargeImagesSplitIntoTilesOnThreads) {
  // Larger than one pipe tile in both directions, odd sizes.
  ThreadedHost host;
  auto src = MakeImage(dng_rect_int32(0, 0, 1203, 1441), 1);
  FillRandom(*src, 4);
  auto dst = MakeImage(dng_rect_int32(0, 0, 601, 720), 1);
  DownsampleImage(host, *src, *dst, dng_point_int32(2, 2));
  // Each Get is a separate one-pixel fetch, so only every seventh row and fifth column is
  // compared.
  for (int32_t r = 0; r < 601; r += 7)
    for (int32_t c = 0; c < 720; c += 5)
      ASSERT_EQ(Get(*dst, r, c), BlockMean(*src, r, c, 0, 2, 2))
          << r << "," << c;
  // The steps above end at row 595 and column 715, so the last corner is checked on its own.
  EXPECT_EQ(Get(*dst, 600, 719), BlockMean(*src, 600, 719, 0, 2, 2));
}

TEST(DownsampleImageArea, LeavesTheRestOfTheDestination) {
  ThreadedHost host;
  auto src = MakeImage(dng_rect_int32(0, 0, 40, 40), 1);
  FillRandom(*src, 5);
  auto dst = MakeImage(dng_rect_int32(0, 0, 20, 20), 1);
  dst->FillConstant(1234, dst->Bounds());
  // The area is in destination coordinates. Rows 5 to 11 and columns 3 to 16 are written, from
  // source rows 10 to 23 and columns 6 to 33.
  const dng_rect_int32 area(5, 3, 12, 17);
  DownsampleImageArea(host, *src, *dst, dng_point_int32(2, 2), area);
  for (int32_t r = 0; r < 20; ++r)
    for (int32_t c = 0; c < 20; ++c) {
      // The bottom and right edges are excluded, so row 12 and column 17 must still hold 1234.
      const bool inside =
          r >= area.t && r < area.b && c >= area.l && c < area.r;
      ASSERT_EQ(Get(*dst, r, c),
                inside ? BlockMean(*src, r, c, 0, 2, 2) : uint16_t(1234))
          << r << "," << c;
    }
  // An empty area writes nothing.
  auto untouched = MakeImage(dng_rect_int32(0, 0, 20, 20), 1);
  untouched->FillConstant(7, untouched->Bounds());
  DownsampleImageArea(host, *src, *untouched, dng_point_int32(2, 2),
                      dng_rect_int32());
  EXPECT_EQ(Get(*untouched, 0, 0), 7);
}

TEST(DownsampleImage, FewerDestinationPlanesTakeTheFirstSourcePlanes) {
  ThreadedHost host;
  auto src = MakeImage(dng_rect_int32(0, 0, 16, 16), 3);
  FillRandom(*src, 6);
  auto dst = MakeImage(dng_rect_int32(0, 0, 8, 8), 2);
  DownsampleImage(host, *src, *dst, dng_point_int32(2, 2));
  // Destination plane p is compared with source plane p, so taking any but the first two source
  // planes would fail.
  ExpectBlockMeans(*src, *dst, dng_point_int32(2, 2));
}

TEST(DownsampleImage, MorePlanesThanTheSourceIsRefused) {
  ThreadedHost host;
  auto src = MakeImage(dng_rect_int32(0, 0, 16, 16), 1);
  auto dst = MakeImage(dng_rect_int32(0, 0, 8, 8), 3);
  try {
    DownsampleImage(host, *src, *dst, dng_point_int32(2, 2));
    // Reached only if nothing was thrown; without it a call that succeeds would pass the test.
    FAIL() << "no error";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
}

TEST(DownsampleImage, SamplesPastTheSourceRepeatItsEdge) {
  // A 5 by 5 source into 3 by 3: the last block reaches one row and column
  // past the source, which repeat its last row and column.
  ThreadedHost host;
  auto src = MakeImage(dng_rect_int32(0, 0, 5, 5), 1);
  FillRandom(*src, 7);
  auto dst = MakeImage(dng_rect_int32(0, 0, 3, 3), 1);
  DownsampleImage(host, *src, *dst, dng_point_int32(2, 2));
  // Block (2, 2) starts at the source's last sample, so all four of its samples are that one value
  // and the mean equals it.
  const uint32_t corner = Get(*src, 4, 4);
  EXPECT_EQ(Get(*dst, 2, 2), corner);
  // Block (2, 0) covers rows 4 and 5. Row 5 repeats row 4, so each of the two samples counts
  // twice, and adding 2 before dividing by 4 rounds halves up.
  const uint32_t sum = 2u * Get(*src, 4, 0) + 2u * Get(*src, 4, 1);
  EXPECT_EQ(Get(*dst, 2, 0), uint16_t((sum + 2) / 4));
}

// Cancels at the first poll, so the call under test cannot finish if it polls at all.
class CancelAll : public dng_abort_sniffer {
 public:
  void CheckForAbort() override { ThrowCancelled(); }
};

TEST(DownsampleImage, CancellationPassesToTheCaller) {
  // Declared before the host, which is given its address, so that it is destroyed after the host.
  CancelAll sniffer;
  ThreadedHost host(nullptr, &sniffer);
  auto src = MakeImage(dng_rect_int32(0, 0, 64, 64), 1);
  auto dst = MakeImage(dng_rect_int32(0, 0, 32, 32), 1);
  try {
    DownsampleImage(host, *src, *dst, dng_point_int32(2, 2));
    FAIL() << "no error";
  } catch (const dng_exception& e) {
    // The code is compared, so a cancellation turned into some other error on its way to the
    // caller would fail.
    EXPECT_EQ(e.ErrorCode(), dng_error_cancelled);
  }
}

}  // namespace downsample_test
