/*
 * Checks the code that turns a mosaic plane, whose 2 by 2 cell holds four colours, into four
 * separate planes, at full size or shrunk by two or three. The tests work upwards: first the log
 * tables and the smoothing threshold, then the portable row kernels called directly through arrays
 * of row pointers, then the three Run functions on whole images. Plane p belongs to the sample at
 * row p >> 1 and column p & 1 of the cell. Destinations surrounded by marker values show whether
 * anything is written outside them.
 */
#include "fk/demosaic/fk_square_interpolators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "fk/host/fk_host.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "mosaic_test_support.h"

namespace square_interpolators_test {

using mosaictest::Fill;
using mosaictest::Get;
using mosaictest::MakeImage;
using mosaictest::Noise;
using mosaictest::RoundTrip;

TEST(LogTables16, EndsAndRoundTripOfLowValues) {
  fk_log_tables16 t;
  t.Build(DefaultMemoryAllocator());
  EXPECT_EQ(t.Encode()[0], 0);
  EXPECT_EQ(t.Encode()[65535], 65535);
  EXPECT_EQ(t.Decode()[0], 0);
  EXPECT_EQ(t.Decode()[65535], 65535);
  // The log curve is steeper than 1 in the shadows, so they come back
  // exactly; highlights share codes.
  for (uint16_t v : {1, 100, 1000, 5000, 10000})
    EXPECT_EQ(t.Decode()[t.Encode()[v]], v) << v;
  // Neighbouring values may share a code, but a brighter one never gets a lower code.
  for (uint32_t i = 1; i < 65536; ++i)
    ASSERT_LE(t.Encode()[i - 1], t.Encode()[i]) << i;
}

// The cases fit 2048 times the scale, held between 2048 and 16383: 7.9 gives 16179.2 and so 16179,
// 8.0 gives 16384 and is cut to 16383, and a scale of 1 or less, negative included, gives 2048.
TEST(SquareInterpolator, SmoothingThreshold) {
  struct Case {
    double scale;
    uint32_t threshold;
  };
  const Case cases[] = {{0.0, 2048},  {0.5, 2048},  {1.0, 2048},
                        {2.0, 4096},  {8.0, 16383}, {20.0, 16383},
                        {-3.0, 2048}, {4.0, 8192},  {7.9, 16179}};
  for (const Case& c : cases)
    EXPECT_EQ(fk_square_interpolator::SmoothingThreshold(c.scale), c.threshold)
        << c.scale;
}

// Five rows of `n` samples around a centre row, each with four samples of
// margin on either side, all `flat`.
struct FiveRows {
  explicit FiveRows(uint16_t flat, int32_t n = 16)
      : cols(n), data(5, std::vector<uint16_t>(size_t(n) + 8, flat)) {}
  // dr runs from -2 to 2 and x from -4 to cols + 3; at(-2, 8) is data[0][12].
  uint16_t& at(int32_t dr, int32_t x) { return data[size_t(dr + 2)][x + 4]; }
  std::vector<uint16_t> Repair(const fk_kernel_suite& k) {
    const uint16_t* rows[5];
    // Each pointer skips the left margin, so the kernel can read four samples before x = 0 and
    // four past the end without leaving the row.
    for (int i = 0; i < 5; ++i) rows[i] = data[i].data() + 4;
    std::vector<uint16_t> out(size_t(cols), 0);
    k.SquareRepairHotPixels16(rows, out.data(), uint32_t(cols));
    return out;
  }
  int32_t cols;
  std::vector<std::vector<uint16_t>> data;
};

TEST(SquareRepairHotPixels16, SpikeTakesMeanOfDistanceTwoNeighbours) {
  const fk_kernel_suite& k = PortableKernelSuite();
  FiveRows rows(20000);
  rows.at(0, 8) = 30000;  // 10000 above its flat surroundings
  // Make the four distance-2 neighbours differ so their mean shows.
  rows.at(-2, 8) = 20100;
  rows.at(2, 8) = 19900;
  rows.at(0, 6) = 20200;
  rows.at(0, 10) = 20200;
  const std::vector<uint16_t> out = rows.Repair(k);
  // The sum is 80402 and the result 20100. The spike is replaced because it stands more than 6000
  // above each of the four, the highest being 20200.
  EXPECT_EQ(out[8], (20100 + 19900 + 20200 + 20200 + 2) >> 2);
  // Everything else is copied.
  EXPECT_EQ(out[7], 20000);
  EXPECT_EQ(out[6], 20200);
}

// A direct neighbour has another colour than the centre, so it is measured against samples of its
// own colour two steps away. If it stands out as well, the centre is kept.
TEST(SquareRepairHotPixels16, BrightDirectNeighbourVetoes) {
  const fk_kernel_suite& k = PortableKernelSuite();
  struct Case {
    int32_t dr, dx;
  };
  // Each of the four direct neighbours, bright against its own colour.
  const Case cases[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const Case& c : cases) {
    FiveRows rows(20000);
    rows.at(0, 8) = 30000;
    rows.at(c.dr, 8 + c.dx) = 36001;  // > 16000 above its own colour
    EXPECT_EQ(rows.Repair(k)[8], 30000) << c.dr << "," << c.dx;
    FiveRows mild(20000);
    mild.at(0, 8) = 30000;
    mild.at(c.dr, 8 + c.dx) = 36000;  // exactly 16000 above: no veto
    EXPECT_EQ(mild.Repair(k)[8], 20000) << c.dr << "," << c.dx;
  }
}

TEST(SquareRepairHotPixels16, DarkSamplesAndNoWrapAround) {
  const fk_kernel_suite& k = PortableKernelSuite();
  FiveRows dark(20000);
  dark.at(0, 8) = 10000;
  EXPECT_EQ(dark.Repair(k)[8], 20000);
  // Not darker than 6000 below every neighbour: kept.
  FiveRows close(20000);
  close.at(0, 8) = 14000;
  EXPECT_EQ(close.Repair(k)[8], 14000);
  // A direct neighbour more than 12000 below its own colour vetoes.
  FiveRows veto(20000);
  veto.at(0, 8) = 10000;
  // 12001 below the 20000 around it, one past the limit.
  veto.at(0, 9) = 7999;
  EXPECT_EQ(veto.Repair(k)[8], 10000);
  // 60000 among 60000: 60000 + 6000 must not wrap below its neighbours.
  FiveRows high(60000);
  high.at(0, 8) = 60000;
  // In 16 bits 60000 + 6000 would come out as 464, and every sample would look like a spike.
  for (uint16_t v : high.Repair(k)) EXPECT_EQ(v, 60000);
  FiveRows top(65535);
  // The dark test has the same trap: 64000 + 6000 would wrap to 4464, below 65535, and this
  // sample, only 1535 darker than the rest, would be replaced.
  top.at(0, 8) = 64000;
  EXPECT_EQ(top.Repair(k)[8], 64000);
}

TEST(SquareKernels, FlatRowsStayFlat) {
  const fk_kernel_suite& k = PortableKernelSuite();
  const int32_t n = 12;
  std::vector<uint16_t> row(size_t(n) + 8, 4321);
  const uint16_t* r5[5];
  // All the row pointers can share one buffer because the kernels take their inputs as const.
  for (auto& r : r5) r = row.data() + 4;
  const uint16_t* q3[3] = {row.data() + 4, row.data() + 4, row.data() + 4};
  std::vector<uint16_t> out(size_t(n) * 4, 0);
  k.SquareDiagonal16(r5, out.data(), uint32_t(n));
  for (int32_t x = 0; x < n; ++x) EXPECT_EQ(out[size_t(x)], 4321);
  // Four output rows of n samples laid end to end in out, one for each plane.
  uint16_t* o4[4] = {out.data(), out.data() + n, out.data() + 2 * n,
                     out.data() + 3 * n};
  for (bool odd : {false, true}) {
    k.SquareFourColors16(r5, q3, o4, uint32_t(n), odd);
    for (uint16_t v : out) EXPECT_EQ(v, 4321);
  }
  const uint16_t* planes[4][3];
  for (auto& p : planes)
    for (auto& r : p) r = row.data() + 4;
  k.DirectionalSmooth16(planes, o4, uint32_t(n), 2048);
  for (uint16_t v : out) EXPECT_EQ(v, 4321);
}

TEST(DirectionalSmooth16, PicksAxisByCurvature) {
  const fk_kernel_suite& k = PortableKernelSuite();
  // A vertical stripe (columns differ, rows alike): smooth along columns.
  const int32_t n = 3;
  std::vector<uint16_t> r(size_t(n) + 2);
  // The row pointers start at the second sample, so x = 0 is a 9000 with a 1000 on either side and
  // the same 9000 above and below. The second difference is 1000 + 1000 - 2 * 9000 = -16000 across
  // and 0 down, so the column wins.
  r = {1000, 9000, 1000, 9000, 1000};
  const uint16_t* planes[4][3];
  for (auto& p : planes)
    for (auto& row : p) row = r.data() + 1;
  std::vector<uint16_t> out(size_t(n) * 4);
  uint16_t* o4[4] = {out.data(), out.data() + n, out.data() + 2 * n,
                     out.data() + 3 * n};
  k.DirectionalSmooth16(planes, o4, uint32_t(n), 2048);
  EXPECT_EQ(out[0], 9000);  // vertical mean of three 9000s
  // With a threshold above the curvature, all five samples mix.
  k.DirectionalSmooth16(planes, o4, uint32_t(n), 1u << 20);
  // The centre weighs four and its neighbours one each: 56004 >> 3 is 7000.
  EXPECT_EQ(out[0], (1000 + 1000 + 9000 + 9000 + 4 * 9000 + 4) >> 3);
}

// A mosaic whose four cells hold four constants.
uint16_t CellValue(int32_t r, int32_t c) {
  static const uint16_t kCells[4] = {3000, 6000, 9000, 12000};
  // Row parity gives the high bit and column parity the low one, so an odd row and an even column
  // give index 2, which is 9000.
  return kCells[((r & 1) << 1) | (c & 1)];
}

TEST(SquareInterpolator, FlatAndCellConstantMosaics) {
  dng_host host;
  struct Case {
    int32_t rows, cols;
  };
  // Even both ways, odd both ways, and odd in rows alone, so that cells cut off at the bottom and
  // right edges are covered.
  const Case sizes[] = {{20, 24}, {17, 13}, {9, 30}};
  for (const Case& s : sizes) {
    auto src = MakeImage(s.rows, s.cols, 1);
    Fill(*src, [](int32_t, int32_t, uint32_t) { return uint16_t(5000); });
    auto dst = MakeImage(s.rows, s.cols, 4);
    RunSquareInterpolator(host, *src, *dst, 0, 1.0);
    for (uint32_t p = 0; p < 4; ++p)
      for (int32_t r = 0; r < s.rows; ++r)
        for (int32_t c = 0; c < s.cols; ++c)
          ASSERT_EQ(Get(*dst, r, c, p), 5000) << p << " " << r << "," << c;

    Fill(*src, [](int32_t r, int32_t c, uint32_t) { return CellValue(r, c); });
    RunSquareInterpolator(host, *src, *dst, 0, 1.0);
    // Each plane must hold its own colour everywhere, also where the mosaic held another: plane 2
    // is CellValue(1, 0) = 9000. Bright values need not survive the log tables exactly, hence
    // RoundTrip; 5000 above does survive.
    for (uint32_t p = 0; p < 4; ++p)
      for (int32_t r = 0; r < s.rows; ++r)
        for (int32_t c = 0; c < s.cols; ++c)
          ASSERT_EQ(Get(*dst, r, c, p), RoundTrip(CellValue(p >> 1, p & 1)))
              << p << " " << r << "," << c;
  }
}

TEST(SquareInterpolator, ThreadsAndTilesAgree) {
  // An image large enough for several bands and tiles, run on worker
  // threads and on the calling thread.
  auto src = MakeImage(300, 530, 1);
  Fill(*src, [](int32_t r, int32_t c, uint32_t) {
    return uint16_t(Noise(r, c, 0) >> 2);
  });
  auto one = MakeImage(300, 530, 4);
  auto many = MakeImage(300, 530, 4);
  dng_host plain;
  RunSquareInterpolator(plain, *src, *one, 0, 1.5);
  fk_host threaded;
  RunSquareInterpolator(threaded, *src, *many, 0, 1.5);
  // A step of 7 shortens the check yet, being odd, still reaches both even and odd rows. The match
  // must be exact, so no sample may depend on where a tile or band ends.
  for (uint32_t p = 0; p < 4; ++p)
    for (int32_t r = 0; r < 300; r += 7)
      for (int32_t c = 0; c < 530; ++c)
        ASSERT_EQ(Get(*one, r, c, p), Get(*many, r, c, p));
}

TEST(FastSquare2by2, CopiesEachCell) {
  dng_host host;
  auto src = MakeImage(10, 14, 2);
  // Plane 1 lies 5000 above plane 0, so reading the wrong plane shows. Destination (2, 3), plane
  // 2, comes from row 5, column 6: 500 + 6 + 5000 = 5506.
  Fill(*src, [](int32_t r, int32_t c, uint32_t p) {
    return uint16_t(r * 100 + c + p * 5000);
  });
  auto dst = MakeImage(5, 7, 4);
  RunFastSquare2by2(host, *src, *dst, 1);
  for (int32_t i = 0; i < 5; ++i)
    for (int32_t j = 0; j < 7; ++j)
      for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(Get(*dst, i, j, k), Get(*src, 2 * i + int32_t(k >> 1),
                                          2 * j + int32_t(k & 1), 1));
}

// The rounded block mean of one cell colour, straight from the definition.
uint16_t BlockMean3(const dng_simple_image& src, int32_t i, int32_t j,
                    uint32_t cell) {
  // Three consecutive rows or columns hold both parities, so n is never 0. For cells 0 to 3 it is
  // 4, 2, 2, 1 in block (0, 0) and 2, 4, 1, 2 in block (0, 1), which starts at odd column 3.
  uint32_t sum = 0, n = 0;
  for (int32_t r = 3 * i; r < 3 * i + 3; ++r)
    for (int32_t c = 3 * j; c < 3 * j + 3; ++c) {
      const dng_rect_int32 b = src.Bounds();
      // Past the image the mosaic repeats with its period.
      int32_t rr = r, cc = c;
      while (rr >= b.b) rr -= 2;
      while (cc >= b.r) cc -= 2;
      if ((uint32_t((r & 1) << 1) | uint32_t(c & 1)) != cell) continue;
      sum += Get(src, rr, cc);
      ++n;
    }
  // Adding n / 2 first rounds to the nearest value, with halves going up.
  return uint16_t((sum + n / 2) / n);
}

TEST(SquareSquare3by3, CellCountsByParityAndOddWidth) {
  dng_host host;
  // 5 destination columns: the run covers 6, the sixth never stored.
  auto src = MakeImage(15, 15, 1);
  Fill(*src,
       [](int32_t r, int32_t c, uint32_t) { return uint16_t(Noise(r, c, 0)); });
  auto store = MakeImage(5, 6, 4);
  Fill(*store, [](int32_t, int32_t, uint32_t) { return uint16_t(777); });
  // dst covers only the first five of the six columns in store, so column 5 must still hold 777
  // after the run.
  mosaictest::GuardedImage dst(*store, dng_rect_int32(0, 0, 5, 5));
  RunSquare3by3(host, *src, dst, 0);
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t j = 0; j < 5; ++j)
      for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(Get(*store, i, j, k), BlockMean3(*src, i, j, k))
            << i << "," << j << " cell " << k;
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Get(*store, i, 5, k), 777);
  }
}

TEST(SquareInterpolator, OddDestinationsWriteOnlyInside) {
  dng_host host;
  const dng_rect_int32 sizes[] = {dng_rect_int32(0, 0, 3, 3),
                                  dng_rect_int32(0, 0, 5, 5),
                                  dng_rect_int32(0, 0, 11, 7)};
  for (const dng_rect_int32& b : sizes) {
    auto src = MakeImage(b.H(), b.W(), 1);
    Fill(*src, [](int32_t r, int32_t c, uint32_t) {
      return uint16_t(Noise(r, c, 0) >> 1);
    });
    // One row and one column more than dst covers, to catch a write that rounds an odd size up to
    // even.
    auto store = MakeImage(b.H() + 1, b.W() + 1, 4);
    Fill(*store, [](int32_t, int32_t, uint32_t) { return uint16_t(4242); });
    mosaictest::GuardedImage dst(*store, b);
    // The three runs can share one destination because only the border is checked. The source is
    // no larger than dst, so the two shrinking runs also meet blocks beyond its edge.
    RunSquareInterpolator(host, *src, dst, 0, 1.0);
    RunSquare3by3(host, *src, dst, 0);
    RunFastSquare2by2(host, *src, dst, 0);
    for (uint32_t p = 0; p < 4; ++p) {
      for (int32_t r = 0; r <= b.b; ++r)
        EXPECT_EQ(Get(*store, r, b.r, p), 4242);
      for (int32_t c = 0; c <= b.r; ++c)
        EXPECT_EQ(Get(*store, b.b, c, p), 4242);
    }
  }
}

}  // namespace square_interpolators_test

namespace square_interpolators_test {

// Four colours that follow one smooth ramp with their own offsets: every
// plane comes back as its colour's ramp at every sample.
TEST(SquareInterpolator, RampsComeBackPerCell) {
  dng_host host;
  const int32_t rows = 30, cols = 34;
  auto value = [](int32_t r, int32_t c, uint32_t cell) {
    return 2000.0 + 150.0 * r + 90.0 * c + 700.0 * cell;
  };
  auto src = MakeImage(rows, cols, 1);
  // Each sample carries only its own cell's ramp, while all four are expected at each position:
  // plane 3 at (8, 8) must be near 2000 + 1200 + 720 + 2100 = 6020, though the mosaic holds 3920
  // there.
  Fill(*src, [&](int32_t r, int32_t c, uint32_t) {
    return uint16_t(
        std::lround(value(r, c, uint32_t(((r & 1) << 1) | (c & 1)))));
  });
  auto dst = MakeImage(rows, cols, 4);
  RunSquareInterpolator(host, *src, *dst, 0, 1.0);
  // Eight samples along each edge are left out, as the ramp does not carry on past the image.
  double worst = 0;
  for (uint32_t p = 0; p < 4; ++p)
    for (int32_t r = 8; r < rows - 8; ++r)
      for (int32_t c = 8; c < cols - 8; ++c)
        worst = std::max(worst, std::abs(Get(*dst, r, c, p) - value(r, c, p)));
  // A wrong cell order would be 700 off, a row or column out of step 90.
  EXPECT_LT(worst, 10.0);
}

}  // namespace square_interpolators_test

namespace square_interpolators_test {

TEST(SquareInterpolator, IsolatedHotAndDarkSamplesLeaveNoTrace) {
  dng_host host;
  // 40000 stands far above 5000. In plain values 300 is just 4700 below it, less than the kernel's
  // margin of 6000, so that case depends on the log curve spreading the shadows.
  for (uint16_t odd : {uint16_t(40000), uint16_t(300)}) {
    auto src = MakeImage(16, 16, 1);
    Fill(*src, [](int32_t, int32_t, uint32_t) { return uint16_t(5000); });
    // Sample (7, 8) belongs to plane 2, but every plane is checked, since an odd sample could leak
    // into the other colours' estimates too.
    mosaictest::Set(*src, 7, 8, 0, odd);
    auto dst = MakeImage(16, 16, 4);
    RunSquareInterpolator(host, *src, *dst, 0, 1.0);
    for (uint32_t p = 0; p < 4; ++p)
      for (int32_t r = 0; r < 16; ++r)
        for (int32_t c = 0; c < 16; ++c)
          ASSERT_EQ(Get(*dst, r, c, p), 5000) << odd << " " << r << "," << c;
  }
}

}  // namespace square_interpolators_test
