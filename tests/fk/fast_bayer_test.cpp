// The fast Bayer interpolators against a plain block-mean reference, their
// sample counts per block, tile shapes and odd-sized destinations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "fast_bayer_test_support.h"
#include "fk/demosaic/fk_fast_bayer.h"
#include "fk/host/fk_host.h"

namespace fast_bayer_test {

using fktest::BayerReference;
using fktest::MakeMosaic;
using fktest::Sample;

using Runner = std::function<void(dng_host&, const dng_image&, dng_image&)>;

// Runs the fast Bayer interpolators over synthetic mosaics and compares each destination sample
// with a block mean or a value worked out by hand. The shared tests walk the AllFactors table,
// whose rows and cols say how many mosaic samples one destination pixel covers. A test builds a
// mosaic, takes a destination from MakeDst, calls the runner and then checks the result. Later
// tests construct the filter tasks directly, or record what a runner asks of its host, to pin down
// tile shapes and behaviour at odd widths.
struct Factor {
  const char* name;
  int32_t rows;
  int32_t cols;
  Runner run;
};

// Adapts a fixed-factor runner to the common signature by binding its last argument to 0.
Runner Fixed(void (*fn)(dng_host&, const dng_image&, dng_image&, uint32_t)) {
  return
      [fn](dng_host& h, const dng_image& s, dng_image& d) { fn(h, s, d, 0); };
}

// Captures the factor by value, so the returned function stays valid after this call ends.
Runner ByN(uint32_t n) {
  return [n](dng_host& h, const dng_image& s, dng_image& d) {
    RunFastBayerNbyN(h, s, d, 0, n);
  };
}

// Factors 2, 3 and 5 appear twice, so the dedicated and the general interpolators must both meet
// the same reference. 2by4 is the one entry whose rows and columns differ, which exposes a swap of
// the two.
std::vector<Factor> AllFactors() {
  return {{"2by2", 2, 2, Fixed(RunFastBayer2by2)},
          {"2by4", 2, 4, Fixed(RunFastBayer2by4)},
          {"3by3", 3, 3, Fixed(RunFastBayer3by3)},
          {"4by4", 4, 4, Fixed(RunFastBayer4by4)},
          {"5by5", 5, 5, Fixed(RunFastBayer5by5)},
          {"NbyN 2", 2, 2, ByN(2)},
          {"NbyN 3", 3, 3, ByN(3)},
          {"NbyN 5", 5, 5, ByN(5)},
          {"NbyN 6", 6, 6, ByN(6)},
          {"NbyN 7", 7, 7, ByN(7)},
          {"NbyN 8", 8, 8, ByN(8)},
          {"NbyN 9", 9, 9, ByN(9)}};
}

std::unique_ptr<dng_simple_image> MakeDst(int32_t rows, int32_t cols,
                                          dng_host& host) {
  auto dst = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, rows, cols), 3, kPixelType_uint16, host.Allocator());
  // Fills the image with a marker, so a sample the interpolator fails to write shows up as a
  // mismatch instead of passing as a plausible zero.
  dst->FillConstant(0xDEAD, dst->Bounds());
  return dst;
}

// Both images must start at (0, 0), because the loops use the bottom and right bounds as counts. A
// failed bounds assertion leaves only this helper, and the calling test goes on.
void ExpectEqualImages(const dng_simple_image& got,
                       const dng_simple_image& want, const std::string& what) {
  ASSERT_EQ(got.Bounds(), want.Bounds()) << what;
  dng_pixel_buffer g, w;
  got.GetPixelBuffer(g);
  want.GetPixelBuffer(w);
  uint32_t bad = 0;
  for (int32_t r = 0; r < got.Bounds().b; ++r) {
    // Row pointers: a buffer call per sample is slow in this unoptimised file.
    const uint16_t* gRow = g.ConstPixel_uint16(r, 0, 0);
    const uint16_t* wRow = w.ConstPixel_uint16(r, 0, 0);
    for (int32_t c = 0; c < got.Bounds().r; ++c)
      for (uint32_t p = 0; p < 3; ++p) {
        // Each image is indexed with its own steps, so the two buffers need not share a layout.
        const uint32_t a =
            gRow[ptrdiff_t(c) * g.fColStep + ptrdiff_t(p) * g.fPlaneStep];
        const uint32_t b =
            wRow[ptrdiff_t(c) * w.fColStep + ptrdiff_t(p) * w.fPlaneStep];
        // The counter rises on each mismatch but only the first five are printed, which keeps a
        // badly wrong image from flooding the log. The final check still reports the total.
        if (a != b && ++bad <= 5)
          ADD_FAILURE() << what << " at (" << r << ", " << c << ") plane " << p
                        << ": " << a << " vs " << b;
      }
  }
  EXPECT_EQ(bad, 0u) << what;
}

TEST(FastBayer, ConstantMosaicGivesConstantPlanes) {
  fk_host host;
  for (const Factor& f : AllFactors()) {
    // The mosaic is one row and three columns larger than the 9 x 7 blocks need, so no edge repeat
    // takes part here. A wrong divisor or weight would move the mean away from 12345.
    auto src = MakeMosaic(f.rows * 9 + 1, f.cols * 7 + 3,
                          [](int32_t, int32_t) { return 12345; });
    auto dst = MakeDst(9, 7, host);
    f.run(host, *src, *dst);
    for (int32_t r = 0; r < 9; ++r)
      for (int32_t c = 0; c < 7; ++c)
        for (uint32_t p = 0; p < 3; ++p)
          ASSERT_EQ(Sample(*dst, r, c, p), 12345u)
              << f.name << " (" << r << ", " << c << ") plane " << p;
  }
}

// Random mosaics, odd and even destination sizes, sources both larger and
// smaller than the destination's blocks (so the period-2 repeat is used).
TEST(FastBayer, MatchesBlockMeansForEveryFactorAndSize) {
  fk_host host;
  // The fixed seed repeats the same mosaics on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  const int32_t sizes[][2] = {{1, 1},   {3, 5},   {5, 3},
                              {17, 11}, {40, 37}, {131, 129}};
  for (const Factor& f : AllFactors()) {
    for (const auto& size : sizes) {
      for (int32_t shrink : {0, 1, 3}) {
        // A shrink of 1 or 3 leaves the last blocks incomplete: 17 rows at factor 3 with shrink 1
        // give 50 source rows, so the last block's row 50 is read from row 48. At least two rows
        // are kept because the repeat steps back by 2 and needs one whole period to land in. For
        // size 1, factor 2 and shrink 3 the sum is -1, raised to 2.
        const int32_t srcRows = std::max(2, size[0] * f.rows - shrink);
        const int32_t srcCols = std::max(2, size[1] * f.cols - shrink);
        auto src = MakeMosaic(srcRows, srcCols, [&](int32_t, int32_t) {
          return int32_t(rng() & 0xFFFF);
        });
        auto dst = MakeDst(size[0], size[1], host);
        f.run(host, *src, *dst);
        auto want = BayerReference(*src, size[0], size[1], f.rows, f.cols,
                                   host.Allocator());
        ExpectEqualImages(*dst, *want,
                          std::string(f.name) + " " + std::to_string(size[0]) +
                              "x" + std::to_string(size[1]) + " shrink " +
                              std::to_string(shrink));
      }
    }
  }
}

TEST(FastBayer, TwoByTwoCopiesRedAndBlueAndAveragesGreensHalvesUp) {
  fk_host host;
  // Red 100 + r, blue 200 + c, greens 1 and 2 (mean 1.5 rounds to 2).
  auto src = MakeMosaic(8, 8, [](int32_t r, int32_t c) {
    // Red and blue vary with position, so reading them from the wrong cell of the 2 x 2 block
    // gives a different number.
    if ((r & 1) == 0 && (c & 1) == 0) return 100 + r + c;
    if ((r & 1) && (c & 1)) return 200 + r * c;
    return (r & 1) ? 2 : 1;
  });
  auto dst = MakeDst(4, 4, host);
  RunFastBayer2by2(host, *src, *dst, 0);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) {
      // Destination (1, 2) takes red from source (2, 4), which is 106, and blue from source (3,
      // 5), which is 215.
      EXPECT_EQ(Sample(*dst, r, c, 0), uint32_t(100 + 2 * r + 2 * c));
      EXPECT_EQ(Sample(*dst, r, c, 1), 2u);
      EXPECT_EQ(Sample(*dst, r, c, 2),
                uint32_t(200 + (2 * r + 1) * (2 * c + 1)));
    }
}

// One non-zero sample per colour, worth count x 100, shows each count as
// a mean of exactly 100.
struct CountCase {
  uint32_t factor;
  // Picks one block of the 2 x 2 destination. For an odd factor, blocks at odd positions start on
  // an odd row or column, which changes their colour counts.
  int32_t blockRow;
  int32_t blockCol;
  // Samples of each colour in the block; the three add up to factor x factor.
  uint32_t red, green, blue;
};

TEST(FastBayer, BlocksAverageTheirCountsOfEachColour) {
  // For factor 3, block (0, 1) covers rows 0 to 2 and columns 3 to 5. Its even rows 0 and 2 meet
  // the single even column 4 in 2 reds, its odd row 1 meets columns 3 and 5 in 2 blues, and the
  // other 5 samples are green.
  const CountCase cases[] = {
      {6, 0, 0, 9, 18, 9},   {6, 1, 1, 9, 18, 9},   {7, 0, 0, 16, 24, 9},
      {7, 0, 1, 12, 25, 12}, {7, 1, 0, 12, 25, 12}, {7, 1, 1, 9, 24, 16},
      {3, 0, 0, 4, 4, 1},    {3, 0, 1, 2, 5, 2},    {3, 1, 1, 1, 4, 4},
      {5, 0, 0, 9, 12, 4},   {5, 1, 0, 6, 13, 6},   {5, 1, 1, 4, 12, 9},
      {4, 0, 0, 4, 8, 4}};
  fk_host host;
  for (const CountCase& k : cases) {
    const int32_t n = int32_t(k.factor);
    const int32_t top = k.blockRow * n;
    const int32_t left = k.blockCol * n;
    // Marks colours that already have their non-zero sample. This relies on MakeMosaic asking for
    // each position exactly once.
    bool placed[3] = {};
    auto src = MakeMosaic(2 * n, 2 * n, [&](int32_t r, int32_t c) {
      if (r < top || c < left || r >= top + n || c >= left + n) return 0;
      // The colour follows from the position in the whole mosaic, not within the block, because an
      // odd factor shifts the pattern from one block to the next.
      const uint32_t colour = ((r & 1) == 0 && (c & 1) == 0) ? 0
                              : ((r & 1) && (c & 1))         ? 2
                                                             : 1;
      if (placed[colour]) return 0;
      placed[colour] = true;
      const uint32_t count[3] = {k.red, k.green, k.blue};
      // The largest value is 25 x 100 = 2500, well within 16 bits. Dividing it by 24 instead of 25
      // would give 104, so a count that is off by one is visible.
      return int32_t(count[colour] * 100);
    });
    auto dst = MakeDst(2, 2, host);
    RunFastBayerNbyN(host, *src, *dst, 0, k.factor);
    for (uint32_t p = 0; p < 3; ++p)
      EXPECT_EQ(Sample(*dst, k.blockRow, k.blockCol, p), 100u)
          << "factor " << k.factor << " block (" << k.blockRow << ", "
          << k.blockCol << ") plane " << p;
  }
}

TEST(FastBayer, TileLimitsAndUnitCells) {
  // These images only serve to construct the tasks; no pixels are interpolated in this test.
  dng_simple_image src(dng_rect_int32(0, 0, 4, 4), 1, kPixelType_uint16,
                       DefaultMemoryAllocator());
  dng_simple_image dst(dng_rect_int32(0, 0, 4, 4), 3, kPixelType_uint16,
                       DefaultMemoryAllocator());
  struct Case {
    std::unique_ptr<dng_filter_task> task;
    dng_point_int32 tile;
    dng_point_int32 cell;
  };
  // Limits are in destination pixels: 128 x 64 for 2by4 covers 256 x 256 source samples, and 42 x
  // 42 for factor 6 covers 252 x 252. Odd factors need cells two columns wide, since two odd
  // blocks together span a whole number of pattern periods. The general task uses that cell for
  // even factors too, and at factor 300 its limit stops at one cell instead of reaching zero.
  Case cases[] = {
      {std::make_unique<fk_fast_bayer_2by2>(src, dst, 0), {128, 128}, {1, 1}},
      {std::make_unique<fk_fast_bayer_2by4>(src, dst, 0), {128, 64}, {1, 1}},
      {std::make_unique<fk_fast_bayer_3by3>(src, dst, 0), {100, 100}, {1, 2}},
      {std::make_unique<fk_fast_bayer_4by4>(src, dst, 0), {64, 64}, {1, 1}},
      {std::make_unique<fk_fast_bayer_5by5>(src, dst, 0), {50, 50}, {1, 2}},
      {std::make_unique<fk_fast_bayer_NbyN>(src, dst, 0, 6), {42, 42}, {1, 2}},
      {std::make_unique<fk_fast_bayer_NbyN>(src, dst, 0, 300), {1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.task->TileSizeLimit(), c.tile);
    EXPECT_EQ(c.task->UnitCell(), c.cell);
  }
  // The source area is the destination area with its rows and columns multiplied by the factors:
  // rows 1 to 3 become 3 to 9 and columns 2 to 6 become 6 to 18.
  EXPECT_EQ(
      fk_fast_bayer_3by3(src, dst, 0).SourceAreaFor(dng_rect_int32(1, 2, 3, 6)),
      dng_rect_int32(3, 6, 9, 18));
  EXPECT_EQ(
      fk_fast_bayer_2by4(src, dst, 0).SourceAreaFor(dng_rect_int32(1, 2, 3, 6)),
      dng_rect_int32(2, 8, 6, 24));
  // The constructors themselves refuse a factor of 0, and a last argument of 1 for this one-plane
  // source.
  EXPECT_THROW(fk_fast_bayer_NbyN(src, dst, 0, 0), dng_exception);
  EXPECT_THROW(fk_fast_bayer_2by2(src, dst, 1), dng_exception);
}

// Records the run area and every tile of the tasks it performs.
class RecordingHost : public fk_host {
 public:
  // Records first and then forwards to the base class, so the interpolation still takes place and
  // its output can be checked too.
  void RunAreaTask(dng_area_task& task, const dng_rect_int32& area) override {
    fAreas.push_back(area);
    fTileSize = task.ChooseTileSize(area);
    fk_host::RunAreaTask(task, area);
  }
  // Gains one entry per call, whereas the tile size keeps only the latest, so the size read later
  // is unambiguous only when a single task ran.
  std::vector<dng_rect_int32> fAreas;
  dng_point_int32 fTileSize;
};

TEST(FastBayer, OddFactorRunnersWidenOddDestinationsToEvenTiles) {
  const struct {
    uint32_t n;
    void (*run)(dng_host&, const dng_image&, dng_image&, uint32_t);
  } cases[] = {{3, RunFastBayer3by3}, {5, RunFastBayer5by5}};
  for (const auto& k : cases) {
    // Widths 5 and 7 fit in one tile, while 201 and 203 exceed the limits of 100 and 50 columns
    // and must be split.
    for (int32_t width : {5, 7, 201, 203}) {
      RecordingHost host;
      // The source ends exactly with the real destination. At factor 3 and width 5 it has 15
      // columns, so the extra column's block, 15 to 17, lies wholly past the edge.
      auto src = MakeMosaic(3 * int32_t(k.n), width * int32_t(k.n),
                            [](int32_t r, int32_t c) { return r * 7 + c; });
      auto dst = MakeDst(3, width, host);
      k.run(host, *src, *dst, 0);
      // Must stop the test on failure, because the next line indexes the first entry.
      ASSERT_EQ(host.fAreas.size(), 1u);
      // The area reaches one column past the destination, 202 columns for a width of 201, so the
      // last column also has a partner.
      EXPECT_EQ(host.fAreas[0], dng_rect_int32(0, 0, 3, width + 1));
      // Every tile starts on an even column: tile widths are even.
      EXPECT_EQ(host.fTileSize.h % 2, 0) << width;
      auto want = BayerReference(*src, 3, width, int32_t(k.n), int32_t(k.n),
                                 host.Allocator());
      ExpectEqualImages(*dst, *want, "odd width " + std::to_string(width));
    }
  }
}

// A caller other than the runners may hand the pair loop an odd-width
// area: a destination buffer with no spare samples at all must take it
// (the sanitizer sees any write past the block).
TEST(FastBayer, OddWidthAreaWritesNothingPastItsBuffer) {
  const uint32_t factors[] = {3, 5, 7};
  for (uint32_t n : factors) {
    // Width 1 has a lone column and no pair, while 3 and 5 end with a single column after one or
    // two full pairs.
    for (int32_t width : {1, 3, 5}) {
      const dng_rect_int32 area(0, 0, 3, width);
      auto src = MakeMosaic(3 * int32_t(n), width * int32_t(n),
                            [](int32_t r, int32_t c) { return r * 31 + c; });
      // Needed only to construct the task; the samples go to the hand-made buffer below.
      dng_simple_image dstImage(area, 3, kPixelType_uint16,
                                DefaultMemoryAllocator());
      std::unique_ptr<dng_filter_task> task;
      if (n == 3)
        task = std::make_unique<fk_fast_bayer_3by3>(*src, dstImage, 0);
      else if (n == 5)
        task = std::make_unique<fk_fast_bayer_5by5>(*src, dstImage, 0);
      else
        task = std::make_unique<fk_fast_bayer_NbyN>(*src, dstImage, 0, n);

      dng_pixel_buffer srcBuffer;
      src->GetPixelBuffer(srcBuffer);
      // Exactly rows x planes x width samples, planes side by side.
      std::vector<uint16_t> block(size_t(3 * 3 * width));
      dng_pixel_buffer dst;
      // The area starts at (0, 0), so the data pointer addresses the first sample of plane 0.
      dst.fArea = area;
      dst.fPlane = 0;
      dst.fPlanes = 3;
      // Sample (r, c, p) lies at r x 3 x width + p x width + c. For width 3 the last one, (2, 2,
      // 2), is at 18 + 6 + 2 = 26, the final element of 27.
      dst.fColStep = 1;
      dst.fPlaneStep = width;
      dst.fRowStep = 3 * width;
      dst.fPixelType = kPixelType_uint16;
      dst.fPixelSize = 2;
      dst.fData = block.data();
      // Called directly, with no host to widen the area or supply padded buffers, so the task sees
      // exactly this odd width.
      task->ProcessArea(0, srcBuffer, dst);

      auto want = BayerReference(*src, 3, width, int32_t(n), int32_t(n),
                                 DefaultMemoryAllocator());
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < width; ++c)
          for (uint32_t p = 0; p < 3; ++p)
            EXPECT_EQ(*dst.ConstPixel_uint16(r, c, p), Sample(*want, r, c, p))
                << n << " width " << width << " (" << r << ", " << c << ")";
    }
  }
}

// Edge blocks read the repeated edge, which keeps each colour in place:
// a mosaic of one value per colour stays exact at every edge.
TEST(FastBayer, EdgeBlocksKeepTheirColourLayout) {
  fk_host host;
  for (const Factor& f : AllFactors()) {
    // Three whole blocks and one extra row and column feed a 5 x 5 destination, so block 3 is
    // mostly repeated and block 4 entirely. At factor 2 the mosaic has 7 rows, and rows 7, 8 and 9
    // are read from 5, 6 and 5. Repeating the last row instead would put even row 6 where an odd
    // row belongs and mix the colours.
    auto src =
        MakeMosaic(f.rows * 3 + 1, f.cols * 3 + 1, [](int32_t r, int32_t c) {
          // One value per colour, in steps of 1000, so plane p must hold exactly 1000 x (p + 1)
          // and a stray sample of another colour shifts the mean.
          if ((r & 1) == 0 && (c & 1) == 0) return 1000;
          if ((r & 1) && (c & 1)) return 3000;
          return 2000;
        });
    auto dst = MakeDst(5, 5, host);
    f.run(host, *src, *dst);
    for (int32_t r = 0; r < 5; ++r)
      for (int32_t c = 0; c < 5; ++c)
        for (uint32_t p = 0; p < 3; ++p)
          ASSERT_EQ(Sample(*dst, r, c, p), 1000u * (p + 1))
              << f.name << " (" << r << ", " << c << ")";
  }
}

}  // namespace fast_bayer_test
