/*
 * Checks the Fuji interpolators and the row kernels beneath them against results worked out by
 * hand from synthetic input. Whole-image tests pass a staggered mosaic through the Run functions
 * into a three-plane destination at each function's own scale, then compare every plane. Kernel
 * tests call the portable suite directly on short rows, with pointers set a few samples into
 * padded buffers so that reads to either side stay in the allocation. The generic smoother is
 * driven by a four-plane image and a mosaic description instead. Each test builds its own images,
 * so the tests can run in any order.
 */
#include "fk/demosaic/fk_fuji_interpolators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/negative/dng_mosaic_info.h"
#include "fk/host/fk_host.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "mosaic_test_support.h"

namespace fuji_interpolators_test {

using mosaictest::Fill;
using mosaictest::Get;
using mosaictest::GuardedImage;
using mosaictest::MakeImage;
using mosaictest::Noise;
using mosaictest::RoundTrip;

// The canonical staggered mosaic with one constant per plane.
const uint16_t kPlaneValue[3] = {3000, 6000, 9000};
// Odd columns are plane 1. Even columns alternate between planes 0 and 2 along a row and swap on
// the next row: (0, 0) and (1, 2) give 0, (0, 2) and (1, 0) give 2. The pattern therefore repeats
// every 2 rows and 4 columns.
uint32_t StaggeredPlane(int32_t r, int32_t c) {
  if (c & 1) return 1;
  return ((r + (c >> 1)) & 1) ? 2 : 0;
}
uint16_t StaggeredValue(int32_t r, int32_t c) {
  return kPlaneValue[StaggeredPlane(r, c)];
}

// Four planes of colours 0..3 under a 2 x 2 pattern of the given colours.
void SetFourPlanes(dng_mosaic_info& info, uint8_t c00, uint8_t c01, uint8_t c10,
                   uint8_t c11) {
  // Each plane's colour is its own index, so a colour number written in the pattern is also the
  // number of the plane measured there.
  info.fColorPlanes = 4;
  for (uint32_t p = 0; p < 4; ++p) info.fCFAPlaneColor[p] = uint8_t(p);
  info.fCFAPatternSize = dng_point_int32(2, 2);
  info.fCFAPattern[0][0] = c00;
  info.fCFAPattern[0][1] = c01;
  info.fCFAPattern[1][0] = c10;
  info.fCFAPattern[1][1] = c11;
}

// A constant input must come back exactly, borders included. That holds only if each filter's
// weights sum to one, its rounding adds no bias and whatever is read past the image edge repeats
// the same level.
TEST(FujiInterpolators, FlatMosaicStaysFlatThroughAllFour) {
  dng_host host;
  auto src = MakeImage(12, 24, 1);
  Fill(*src, [](int32_t, int32_t, uint32_t) { return uint16_t(5000); });
  // The three destinations fix the scales: the first halves the columns, the second halves the
  // rows and quarters the columns, and the third keeps the columns and doubles the rows.
  auto half = MakeImage(12, 12, 3);
  RunFastFuji1by2(host, *src, *half, 0);
  auto period = MakeImage(6, 6, 3);
  RunFastFuji2by4(host, *src, *period, 0);
  auto full = MakeImage(24, 24, 3);
  RunFujiInterpolator(host, *src, *full, 0);
  for (const dng_simple_image* image : {half.get(), period.get(), full.get()}) {
    const dng_rect_int32 b = image->Bounds();
    for (uint32_t p = 0; p < 3; ++p)
      for (int32_t r = 0; r < b.b; ++r)
        for (int32_t c = 0; c < b.r; ++c)
          ASSERT_EQ(Get(*image, r, c, p), 5000) << p << " " << r << "," << c;
  }

  dng_mosaic_info info;
  SetFourPlanes(info, 0, 1, 3, 2);
  auto four = MakeImage(13, 11, 4);
  Fill(*four, [](int32_t, int32_t, uint32_t) { return uint16_t(5000); });
  auto smooth = MakeImage(13, 11, 4);
  RunSmoothGeneric(host, *four, *smooth, info);
  for (uint32_t p = 0; p < 4; ++p)
    for (int32_t r = 0; r < 13; ++r)
      for (int32_t c = 0; c < 11; ++c)
        ASSERT_EQ(Get(*smooth, r, c, p), 5000) << p << " " << r << "," << c;
}

// With a different constant in each plane, one sample of the wrong colour entering a mean shifts
// the result, which the flat test cannot show. The two fast reductions must return the constants
// exactly, while the full interpolator is compared with RoundTrip of them.
TEST(FujiInterpolators, PlaneConstantMosaicGivesEachPlaneItsColour) {
  dng_host host;
  auto src = MakeImage(14, 28, 1);
  Fill(*src,
       [](int32_t r, int32_t c, uint32_t) { return StaggeredValue(r, c); });
  auto half = MakeImage(14, 14, 3);
  RunFastFuji1by2(host, *src, *half, 0);
  auto period = MakeImage(7, 7, 3);
  RunFastFuji2by4(host, *src, *period, 0);
  auto full = MakeImage(28, 28, 3);
  RunFujiInterpolator(host, *src, *full, 0);
  for (uint32_t p = 0; p < 3; ++p) {
    for (int32_t r = 0; r < 14; ++r)
      for (int32_t c = 0; c < 14; ++c)
        ASSERT_EQ(Get(*half, r, c, p), kPlaneValue[p])
            << p << " " << r << "," << c;
    for (int32_t r = 0; r < 7; ++r)
      for (int32_t c = 0; c < 7; ++c)
        ASSERT_EQ(Get(*period, r, c, p), kPlaneValue[p]);
    for (int32_t r = 0; r < 28; ++r)
      for (int32_t c = 0; c < 28; ++c)
        ASSERT_EQ(Get(*full, r, c, p), RoundTrip(kPlaneValue[p]))
            << p << " " << r << "," << c;
  }
}

TEST(FastFuji, BlockMeansRoundHalfUp) {
  dng_host host;
  auto src = MakeImage(4, 8, 1);
  // The value encodes the position, so each term in the expectations below names its sample: 1012
  // is row 1, column 2.
  Fill(*src, [](int32_t r, int32_t c, uint32_t) {
    return uint16_t(1000 + 10 * r + c);
  });
  auto period = MakeImage(2, 2, 3);
  RunFastFuji2by4(host, *src, *period, 0);
  // Pixel (0, 0): plane 0 at (0, 0) and (1, 2), plane 2 at (0, 2), (1, 0).
  EXPECT_EQ(Get(*period, 0, 0, 0), (1000 + 1012 + 1) >> 1);
  EXPECT_EQ(Get(*period, 0, 0, 2), (1002 + 1010 + 1) >> 1);
  // Plane 1 averages all four odd-column samples of the 2 x 4 block: 4028 + 2 shifted by 2 is
  // 1007.
  EXPECT_EQ(Get(*period, 0, 0, 1), (1001 + 1003 + 1011 + 1013 + 2) >> 2);
  auto half = MakeImage(4, 4, 3);
  RunFastFuji1by2(host, *src, *half, 0);
  // Pixel (0, 1): columns 2, 3, 4; S(0, 2) is plane 2.
  EXPECT_EQ(Get(*half, 0, 1, 1), 1003);
  // Planes 0 and 2 each take one sample from this row and the diagonally opposite one from the
  // next row. Plane 2 uses (0, 2) and (1, 4), so 1002 and 1014 give 1008; plane 0 uses (0, 4) and
  // (1, 2).
  EXPECT_EQ(Get(*half, 0, 1, 2), (1002 + 1014 + 1) >> 1);
  EXPECT_EQ(Get(*half, 0, 1, 0), (1004 + 1012 + 1) >> 1);
  // Pixel (1, 0): row 1, where S(1, 0) is plane 2.
  EXPECT_EQ(Get(*half, 1, 0, 2), (1010 + 1022 + 1) >> 1);
  // The colours swap on odd rows, so plane 0 now comes from (1, 2) and (2, 0). Keeping row 0's
  // assignment here would exchange planes 0 and 2.
  EXPECT_EQ(Get(*half, 1, 0, 0), (1012 + 1020 + 1) >> 1);
}

// Destination rows are halved to find source rows and columns map one to one; then 11 rows and 22
// columns are added on each side. Rows 8 to 12 become 4 to 6, then -7 to 17. The area is not
// clipped to the source, so it may start below zero.
TEST(FujiInterpolator, SourceRowsForDestinationRows) {
  auto src = MakeImage(8, 16, 1);
  auto dst = MakeImage(16, 16, 3);
  fk_fuji_interpolator task(*src, *dst, 0);
  const dng_rect_int32 a = task.SourceAreaFor(dng_rect_int32(0, 0, 4, 8));
  EXPECT_EQ(a.H(), 2 + 22);
  EXPECT_EQ(a.W(), 8 + 44);
  EXPECT_EQ(a, dng_rect_int32(-11, -22, 13, 30));
  EXPECT_EQ(task.SourceAreaFor(dng_rect_int32(8, 4, 12, 8)),
            dng_rect_int32(4 - 11, 4 - 22, 6 + 11, 8 + 22));
}

// Runs the same mosaic once as source plane 0 and once as source plane 1. Only the plane 0 run is
// sharpened, so its output must equal the other output put through the sharpening formula written
// out here.
TEST(FujiInterpolator, OtherSourcePlaneSkipsSharpening) {
  dng_host host;
  const int32_t rows = 16, cols = 40;
  auto src = MakeImage(rows, cols, 2);
  Fill(*src, [](int32_t r, int32_t c, uint32_t) {
    return uint16_t(2000 + (Noise(r, c, 0) & 0x1FFF));
  });
  auto sharp = MakeImage(2 * rows, cols, 3);
  auto soft = MakeImage(2 * rows, cols, 3);
  RunFujiInterpolator(host, *src, *sharp, 0);
  // Plane 1 holds the same mosaic.
  auto copy = MakeImage(rows, cols, 2);
  // The lambda ignores the plane number and fills both planes from plane 0, leaving the plane
  // argument as the only difference between the two runs.
  Fill(*copy,
       [&](int32_t r, int32_t c, uint32_t) { return Get(*src, r, c, 0); });
  RunFujiInterpolator(host, *copy, *soft, 1);
  // The sharpened rows are the soft rows through the 5-point sharpening.
  int32_t differ = 0;
  for (uint32_t p = 0; p < 3; ++p)
    for (int32_t r = 1; r + 1 < 2 * rows; ++r)
      for (int32_t c = 1; c + 1 < cols; ++c) {
        // The weights are 12 and four times -1, a sum of 8, so the shift by 3 keeps flat areas: at
        // 5000, (60000 - 20000 + 4) >> 3 is 5000. The outermost rows and columns are left out
        // because they lack one of the four neighbours.
        const int32_t v = (12 * Get(*soft, r, c, p) - Get(*soft, r - 1, c, p) -
                           Get(*soft, r + 1, c, p) - Get(*soft, r, c - 1, p) -
                           Get(*soft, r, c + 1, p) + 4) >>
                          3;
        // The formula can leave the 16-bit range. A 2000 among four 10000s gives -2000 before the
        // clamp and 0 after it.
        const int32_t expect = std::clamp(v, 0, 65535);
        ASSERT_EQ(Get(*sharp, r, c, p), expect) << p << " " << r << "," << c;
        differ += Get(*soft, r, c, p) != expect;
      }
  // Without this check, a mosaic that sharpening does not alter would let the comparison pass
  // while proving nothing.
  EXPECT_GT(differ, 0);
}

// The result must not depend on how the host divides the work, so both hosts have to agree bit for
// bit. The row step of 5 is odd, so even and odd output rows are both visited.
TEST(FujiInterpolators, ThreadsAndTilesAgree) {
  auto src = MakeImage(200, 520, 1);
  Fill(*src, [](int32_t r, int32_t c, uint32_t) {
    return uint16_t(Noise(r, c, 0, 7) >> 1);
  });
  auto one = MakeImage(400, 520, 3);
  auto many = MakeImage(400, 520, 3);
  dng_host plain;
  fk_host threaded;
  RunFujiInterpolator(plain, *src, *one, 0);
  RunFujiInterpolator(threaded, *src, *many, 0);
  for (uint32_t p = 0; p < 3; ++p)
    for (int32_t r = 0; r < 400; r += 5)
      for (int32_t c = 0; c < 520; ++c)
        ASSERT_EQ(Get(*one, r, c, p), Get(*many, r, c, p));
}

// Only the write bounds are checked here; the values inside the destination are not. All three
// functions write to the same destination in turn, and any of them overrunning would damage the
// border.
TEST(FujiInterpolators, OddDestinationsWriteOnlyInside) {
  dng_host host;
  const dng_rect_int32 sizes[] = {dng_rect_int32(0, 0, 3, 3),
                                  dng_rect_int32(0, 0, 5, 5),
                                  dng_rect_int32(0, 0, 9, 7)};
  for (const dng_rect_int32& b : sizes) {
    // The 1 by 2 reduction reads columns 2c to 2c + 2, so its last pixel needs 2W + 1 columns: for
    // a width of 3 it reads columns 4, 5 and 6.
    auto src = MakeImage(b.H(), 2 * b.W() + 1, 1);
    Fill(*src, [](int32_t r, int32_t c, uint32_t) {
      return uint16_t(Noise(r, c, 0));
    });
    // The store is one row and one column larger than b. Since rectangles exclude their bottom and
    // right edges, row b.b and column b.r are the first ones past the destination and must keep
    // 4242.
    auto store = MakeImage(b.H() + 1, b.W() + 1, 3);
    Fill(*store, [](int32_t, int32_t, uint32_t) { return uint16_t(4242); });
    GuardedImage dst(*store, b);
    RunFujiInterpolator(host, *src, dst, 0);
    RunFastFuji1by2(host, *src, dst, 0);
    RunFastFuji2by4(host, *src, dst, 0);
    for (uint32_t p = 0; p < 3; ++p) {
      for (int32_t r = 0; r <= b.b; ++r)
        EXPECT_EQ(Get(*store, r, b.r, p), 4242);
      for (int32_t c = 0; c <= b.r; ++c)
        EXPECT_EQ(Get(*store, b.b, c, p), 4242);
    }
  }
}

// The homogeneity sum decides the mix: 80 and 128 give candidate A, 48 and 0 give B, and 64,
// halfway between, gives weight 16 of 32. With A at 9000 and B at 1000 that is 1000 + (128016 >>
// 5) = 5000.
TEST(FujiSelectAB16, HomogeneitySumPicksCandidate) {
  const fk_kernel_suite& k = PortableKernelSuite();
  struct Case {
    uint16_t h;  // every count equal: the sum is 16 h
    uint16_t expect;
  };
  const uint16_t a = 9000, b = 1000;
  const Case cases[] = {{5, a},                                         // 80
                        {3, b},                                         // 48
                        {4, uint16_t(b + (((a - b) * 16 + 16) >> 5))},  // 64
                        {8, a},
                        {0, b}};
  for (const Case& c : cases) {
    // Twelve samples with pointers four in leave four readable samples on each side of the four
    // that are written.
    std::vector<uint16_t> h(12, c.h), av(12, a), bv(12, b), out(12 * 3, 0);
    const uint16_t* hs[3] = {h.data() + 4, h.data() + 4, h.data() + 4};
    // The order matters: A's three planes come first, then B's three.
    const uint16_t* cand[6] = {av.data() + 4, av.data() + 4, av.data() + 4,
                               bv.data() + 4, bv.data() + 4, bv.data() + 4};
    uint16_t* d[3] = {out.data(), out.data() + 12, out.data() + 24};
    // Counts and candidates are flat, so the row parity must make no difference to the result.
    for (bool odd : {false, true}) {
      k.FujiSelectAB16(cand, hs, d, 4, odd);
      for (uint32_t p = 0; p < 3; ++p)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(d[p][x], c.expect) << c.h;
    }
  }
}

// Five rows of a green estimate around a red/blue centre at index 8.
struct GreenRows {
  GreenRows() : data(5, std::vector<uint16_t>(24, 10000)) {}
  // Takes dr from -2 to 2 and x from -4 to 19, the padding included. There is no range check, and
  // anything outside indexes past the vectors.
  uint16_t& at(int dr, int x) { return data[size_t(dr + 2)][size_t(x + 4)]; }
  uint16_t Cleanup(const fk_kernel_suite& k) {
    const uint16_t* rows[5];
    for (int i = 0; i < 5; ++i) rows[i] = data[size_t(i)].data() + 4;
    std::vector<uint16_t> out(16, 0);
    // 2000 is the threshold on the difference between vertical and horizontal variation. Index 8
    // is even, so with this parity it is a red/blue site, where the cleanup may replace the green
    // estimate.
    k.FujiGreenCleanup16(rows, out.data(), 16, 2000, false);
    return out[8];
  }
  std::vector<std::vector<uint16_t>> data;
};

TEST(FujiGreenCleanup16, ThresholdIsExclusive) {
  const fk_kernel_suite& k = PortableKernelSuite();
  // Horizontal variation 800 (the samples four away), vertical 2800 or
  // 2801: d = 2000 stays, 2001 interpolates along the row.
  for (int extra = 0; extra < 2; ++extra) {
    GreenRows g;
    // Along a row the filter uses samples two and four columns away: 6 times the centre, 2 times
    // each near one, -1 times each far one, over 8. Here (101604 - 20800) >> 3 is 10100.
    g.at(0, 6) = g.at(0, 10) = 10400;
    g.at(0, 4) = g.at(0, 12) = 10400;
    // Raising a single sample moves the vertical variation by one, which lands exactly on 2000 and
    // then on 2001.
    g.at(-1, 8) = uint16_t(10000 + 2800 + extra);
    const uint16_t v = g.Cleanup(k);
    if (extra == 0)
      EXPECT_EQ(v, 10000);
    else
      EXPECT_EQ(v, (2 * (10400 + 30000 + 10400) + 4 - 10400 - 10400) >> 3);
  }
  // Vertical 800, horizontal 2800 or 2802: d = -2000 stays, below it
  // interpolates along the column.
  for (int extra = 0; extra < 2; ++extra) {
    GreenRows g;
    // Along a column the near samples are one row away and the far ones two. Only the far ones are
    // raised, so the result falls below the centre: 79204 >> 3 is 9900.
    g.at(-2, 8) = g.at(2, 8) = 10400;
    // Both far samples carry the extra, so the variation grows by two and d goes from -2000
    // straight to -2002.
    g.at(0, 4) = g.at(0, 12) = uint16_t(10000 + 1400 + extra);
    const uint16_t v = g.Cleanup(k);
    if (extra == 0)
      EXPECT_EQ(v, 10000);
    else
      EXPECT_EQ(v, (2 * (10000 + 30000 + 10000) + 4 - 10400 - 10400) >> 3);
  }
}

TEST(FujiRedBlueAB16, CandidatesMixGreensAsWritten) {
  const fk_kernel_suite& k = PortableKernelSuite();
  std::vector<uint16_t> raw(16, 1000);
  std::vector<std::vector<uint16_t>> ga(3, std::vector<uint16_t>(16, 5000));
  std::vector<std::vector<uint16_t>> gb(3, std::vector<uint16_t>(16, 5000));
  const int x = 8;  // a plane-0 site on an even row
  ga[1][x - 2] = 5400;
  // The vertical greens of A now sum to 12000 against twice the centre, 10000, which is off by
  // 2000. The horizontal pair, 5400 and 5000, is off by only 400, so the horizontal estimate is
  // the one expected.
  ga[0][x] = ga[2][x] = 6000;
  // Pointers two samples in; column phase 2 puts index x - 2 on column 8,
  // a plane-0 site of an even row.
  const uint16_t* r[3] = {raw.data() + 2, raw.data() + 2, raw.data() + 2};
  const uint16_t* a[3] = {ga[0].data() + 2, ga[1].data() + 2, ga[2].data() + 2};
  const uint16_t* b[3] = {gb[0].data() + 2, gb[1].data() + 2, gb[2].data() + 2};
  std::vector<uint16_t> out(4 * 16, 0);
  // Four rows of 16 share one buffer, each pointer two samples in. Rows 0 and 1 receive candidate
  // A, rows 2 and 3 candidate B, with the site's own colour first in each pair for this row.
  uint16_t* d[4] = {out.data() + 2, out.data() + 18, out.data() + 34,
                    out.data() + 50};
  k.FujiRedBlueAB16(r, a, b, d, 12, 0, 2);
  EXPECT_EQ(d[0][x - 2], 1000);  // own colour, candidate A
  EXPECT_EQ(d[2][x - 2], 1000);  // own colour, candidate B
  // A: horizontal, (2000 + 1 + 10000 - 5400 - 5000) >> 1.
  EXPECT_EQ(d[1][x - 2], 800);
  // B: h = GA(x - 2) + GB(x + 2) and A's vertical greens in its test; its
  // own greens alone would give the vertical 1000.
  EXPECT_EQ(d[3][x - 2], 800);
}

TEST(FujiKernels, LumaChromaAndSplitRows) {
  const fk_kernel_suite& k = PortableKernelSuite();
  const uint16_t r[2] = {40000, 0}, g[2] = {20000, 65535}, b[2] = {10000, 0};
  uint16_t l[2], ca[2], cb[2];
  // Luma is (r + 2g + b) / 4. Each chroma is a difference from green, offset by 65536 and halved
  // so that it fits in 16 bits unsigned. The second pixel is the lowest case: 0 - 65535 + 65536 is
  // 1, and halving gives 0.
  k.BayerLumaChroma16(r, g, b, l, ca, cb, 2);
  EXPECT_EQ(l[0], (10000 + 40000 + 40000) >> 2);
  EXPECT_EQ(ca[0], (40000 - 20000 + 65536) >> 1);
  EXPECT_EQ(cb[0], (10000 - 20000 + 65536) >> 1);
  EXPECT_EQ(ca[1], 0);
  EXPECT_EQ(cb[1], 0);

  // A flat lattice row splits into two flat rows; values are kept to the
  // white level.
  std::vector<uint16_t> row(12, 7000);
  const uint16_t* rows[3] = {row.data() + 3, row.data() + 3, row.data() + 3};
  // Both outputs start at zero and have one sample more than the count of 5, so a write past the
  // count shows up.
  std::vector<uint16_t> up(6), low(6);
  k.FujiSplitRow16(rows, up.data(), low.data(), 5, 65535, false);
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(up[size_t(x)], 7000);
    EXPECT_EQ(low[size_t(x)], 7000);
  }
  EXPECT_EQ(up[5], 0);  // an odd count stops on its own last sample
  // A bright centre row: the interpolated samples stop at the white level,
  // the copied ones stay.
  std::vector<uint16_t> bright(12, 60000);
  const uint16_t* s3[3] = {row.data() + 3, bright.data() + 3, row.data() + 3};
  k.FujiSplitRow16(s3, up.data(), low.data(), 4, 5000, false);
  for (size_t x = 0; x < 4; ++x) {
    // With this parity, even columns are copied to the upper row and odd columns to the lower; the
    // other half is interpolated. The inputs are 7000 and 60000, so the interpolated samples are
    // cut to 5000 while the copies keep 60000.
    EXPECT_EQ(up[x], (x & 1) ? 5000 : 60000) << x;
    EXPECT_EQ(low[x], (x & 1) ? 60000 : 5000) << x;
  }
}

// Colour 1 belongs to planes 1 and 3, and the lower index must win. Colour 7 belongs to none and
// must become plane 0.
TEST(SmoothGeneric, PlaneTableFirstMatchAndUnmatchedColoursArePlaneZero) {
  dng_mosaic_info info;
  info.fColorPlanes = 4;
  const uint8_t colours[4] = {0, 1, 2, 1};  // two planes share colour 1
  for (uint32_t p = 0; p < 4; ++p) info.fCFAPlaneColor[p] = colours[p];
  info.fCFAPatternSize = dng_point_int32(2, 4);
  const uint8_t pattern[2][4] = {{0, 1, 2, 1}, {2, 1, 7, 1}};  // 7: no plane
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) info.fCFAPattern[r][c] = pattern[r][c];
  uint8_t table[8][8];
  // 0xEE is not a valid plane, so an entry left unwritten fails the comparison below.
  for (auto& row : table)
    for (auto& v : row) v = 0xEE;
  fk_smooth_generic::BuildPlaneTable(info, table);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      // The table is always 8 x 8, so the 2 x 4 pattern has to repeat four times down and twice
      // across.
      const uint8_t colour = pattern[i % 2][j % 4];
      const uint8_t expect = colour == 2 ? 2 : (colour == 1 ? 1 : 0);
      EXPECT_EQ(table[i][j], expect) << i << "," << j;
    }
}

TEST(SmoothGeneric, PlaneWithoutMeasuredNeighbourKeepsItsValue) {
  dng_host host;
  // A three-colour pattern in a four-plane image: nothing measures plane 3.
  dng_mosaic_info info;
  SetFourPlanes(info, 0, 1, 1, 2);
  auto src = MakeImage(12, 14, 4);
  Fill(*src, [](int32_t r, int32_t c, uint32_t p) {
    return p == 3 ? uint16_t(7000) : uint16_t(1000 + (Noise(r, c, p) & 0x3FFF));
  });
  auto dst = MakeImage(12, 14, 4);
  RunSmoothGeneric(host, *src, *dst, info, 3.0);
  // Plane 3 would also stay at 7000 if the smoother merely copied its input, so plane 0 must
  // change somewhere.
  bool othersChanged = false;
  for (int32_t r = 0; r < 12; ++r)
    for (int32_t c = 0; c < 14; ++c) {
      EXPECT_EQ(Get(*dst, r, c, 3), 7000) << r << "," << c;
      othersChanged |= Get(*dst, r, c, 0) != Get(*src, r, c, 0);
    }
  EXPECT_TRUE(othersChanged);
}

TEST(SmoothGeneric, ColourDifferencesFollowTheMeasuredPlane) {
  dng_host host;
  // An RGGB-like pattern over four planes whose values differ by constant
  // offsets everywhere: the differences are exact, so every plane comes
  // back as its own constant.
  dng_mosaic_info info;
  SetFourPlanes(info, 0, 1, 3, 2);
  // At a plane 0 site plane 3 lies 3000 above the measured value. Averaging that constant
  // difference leaves it at 3000, and adding it back to 2000 gives 5000. Mixing up the reference
  // planes would miss by a multiple of 1000.
  const uint16_t values[4] = {2000, 3000, 4000, 5000};
  auto src = MakeImage(10, 10, 4);
  Fill(*src, [&](int32_t, int32_t, uint32_t p) { return values[p]; });
  auto dst = MakeImage(10, 10, 4);
  RunSmoothGeneric(host, *src, *dst, info);
  for (uint32_t p = 0; p < 4; ++p)
    for (int32_t r = 0; r < 10; ++r)
      for (int32_t c = 0; c < 10; ++c)
        EXPECT_EQ(Get(*dst, r, c, p), RoundTrip(values[p]));
}

}  // namespace fuji_interpolators_test

namespace fuji_interpolators_test {

// Five lattice rows of 20 samples, pointers four in, all 20000.
struct LatticeRows {
  LatticeRows() : data(5, std::vector<uint16_t>(28, 20000)) {}
  // Takes dr from -2 to 2 and x from -4 to 23, unchecked; row 0 is the one being repaired.
  uint16_t& at(int dr, int x) { return data[size_t(dr + 2)][size_t(x + 4)]; }
  std::vector<uint16_t> Repair(const fk_kernel_suite& k) {
    const uint16_t* rows[5];
    for (int i = 0; i < 5; ++i) rows[i] = data[size_t(i)].data() + 4;
    std::vector<uint16_t> out(20, 0);
    k.FujiRepairHotPixels16(rows, out.data(), 20, false);
    return out;
  }
  std::vector<std::vector<uint16_t>> data;
};

TEST(FujiRepairHotPixels16, SpikesAtBothSiteKinds) {
  const fk_kernel_suite& k = PortableKernelSuite();
  {
    LatticeRows l;  // red/blue site: mean of the four one row away
    l.at(0, 8) = 40000;
    // Same-colour samples in the next rows lie two columns to the side, since planes 0 and 2 swap
    // between rows. Raising one of the four shows that it enters the mean: 80402 >> 2 is 20100.
    l.at(-1, 6) = 20400;
    const std::vector<uint16_t> out = l.Repair(k);
    EXPECT_EQ(out[8], (20400 + 3 * 20000 + 2) >> 2);
    EXPECT_EQ(out[7], 20000);
  }
  {
    LatticeRows l;  // green site: mean of its four nearest greens
    l.at(0, 9) = 40000;
    // The nearest greens include those two columns away in the same row, so this one lifts the
    // mean to 20200.
    l.at(0, 11) = 20800;
    EXPECT_EQ(l.Repair(k)[9], (20800 + 3 * 20000 + 2) >> 2);
  }
  {
    LatticeRows l;  // a bright green beside the red/blue spike vetoes
    // A spike is replaced only when it stands alone. Two adjacent bright samples block each
    // other's repair and both pass through unchanged.
    l.at(0, 8) = 40000;
    l.at(0, 9) = 40000;
    const std::vector<uint16_t> out = l.Repair(k);
    EXPECT_EQ(out[8], 40000);
    EXPECT_EQ(out[9], 40000);
  }
  {
    LatticeRows l;  // dark, and 60000 among 60000 never dark
    l.at(0, 8) = 5000;
    EXPECT_EQ(l.Repair(k)[8], 20000);
    LatticeRows high;
    // The fill covers the padding as well, so samples near the row ends see no level other than
    // 60000.
    for (auto& row : high.data) std::fill(row.begin(), row.end(), 60000);
    for (uint16_t v : high.Repair(k)) EXPECT_EQ(v, 60000);
  }
}

}  // namespace fuji_interpolators_test

namespace fuji_interpolators_test {

// A grey ramp sampled on the staggered lattice: odd columns sit half a
// row below the even ones, and output row R lies at lattice row R / 2.
TEST(FujiInterpolator, OutputRowsFollowTheLatticeGeometry) {
  dng_host host;
  const int32_t rows = 24, cols = 48;
  auto ramp = [](double row, double col) {
    return 2000.0 + 240.0 * row + 20.0 * col;
  };
  auto src = MakeImage(rows, cols, 1);
  Fill(*src, [&](int32_t r, int32_t c, uint32_t) {
    // Odd columns are sampled half a row lower, as the lattice places them. Rounding to nearest
    // keeps the input within half a unit of the ramp, where truncation would bias it downwards.
    return uint16_t(std::lround(ramp(r + ((c & 1) ? 0.5 : 0.0), c)));
  });
  auto dst = MakeImage(2 * rows, cols, 3);
  RunFujiInterpolator(host, *src, *dst, 0);
  // The sharpening of plane 0 leaves a linear ramp alone, because the four neighbours sum to four
  // times the centre. The error measured here therefore comes from placement, interpolation and
  // rounding. Eight pixels at each border are skipped, since the ramp does not continue past the
  // edge.
  double worst = 0;
  for (uint32_t p = 0; p < 3; ++p)
    for (int32_t r = 8; r < 2 * rows - 8; ++r)
      for (int32_t c = 8; c < cols - 8; ++c)
        worst =
            std::max(worst, std::abs(Get(*dst, r, c, p) - ramp(r / 2.0, c)));
  // Half a lattice row is 120; a swapped pair of rows would be that far off.
  EXPECT_LT(worst, 10.0);
}

}  // namespace fuji_interpolators_test

namespace fuji_interpolators_test {

// The repair has to come before the interpolation, or a spike would spread into its neighbours and
// other planes. Exact equality over the whole image catches any remainder.
TEST(FujiInterpolator, IsolatedHotSamplesLeaveNoTrace) {
  dng_host host;
  // One red/blue and one green site.
  for (int32_t col : {8, 9}) {
    // A new source for each column keeps the spikes apart; together at columns 8 and 9 they would
    // count as detail and stay.
    auto src = MakeImage(12, 24, 1);
    Fill(*src, [](int32_t, int32_t, uint32_t) { return uint16_t(5000); });
    mosaictest::Set(*src, 6, col, 0, 40000);
    auto dst = MakeImage(24, 24, 3);
    RunFujiInterpolator(host, *src, *dst, 0);
    for (uint32_t p = 0; p < 3; ++p)
      for (int32_t r = 0; r < 24; ++r)
        for (int32_t c = 0; c < 24; ++c)
          ASSERT_EQ(Get(*dst, r, c, p), 5000) << col << " " << r << "," << c;
  }
}

}  // namespace fuji_interpolators_test
