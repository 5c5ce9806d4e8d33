/*
 * Checks the geometry and number helpers: rectangles, rationals, rounding, colour conversion,
 * image orientations and the tile walker. The tests share no state, and many run a table of inputs
 * with worked-out results. Rectangles are written top, left, bottom, right, and points vertical
 * first. Walk drains a tile walker into a vector, so comparing vectors checks the order of the
 * tiles as well as their extents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_orientation.h"
#include "dng/base/dng_rational.h"
#include "dng/base/dng_rect.h"
#include "dng/base/dng_tile_iterator.h"
#include "dng/base/dng_utils.h"
#include "dng_test_util.h"

namespace geometry_test {

using twtest::ErrorOf;

// The walker is taken by value, so a temporary can be passed and a caller's own walker does not
// advance. NextTile fills the tile and returns false once none are left.
std::vector<dng_rect_int32> Walk(dng_tile_walker walker) {
  std::vector<dng_rect_int32> tiles;
  dng_rect_int32 tile;
  while (walker.NextTile(tile)) tiles.push_back(tile);
  return tiles;
}

TEST(DngRect, IntersectAndUnion) {
  const dng_rect_int32 a(0, 0, 10, 10);
  // Bottom and right are exclusive, so rectangles that share only the edge at 10 have no common
  // pixel, and the result is the all-zero rectangle.
  EXPECT_TRUE(
      IntersectRects(a, dng_rect_int32(10, 0, 20, 10)).IsZero());  // touch
  EXPECT_EQ(IntersectRects(a, dng_rect_int32(5, -5, 20, 5)),
            dng_rect_int32(5, 0, 10, 5));
  // An empty rectangle is ignored, on either side. Taking its zero corner into account would
  // stretch the result to (0, 0, 5, 6).
  EXPECT_EQ(UnionRects(dng_rect_int32(), dng_rect_int32(3, 4, 5, 6)),
            dng_rect_int32(3, 4, 5, 6));
  EXPECT_EQ(UnionRects(dng_rect_int32(3, 4, 5, 6), dng_rect_int32()),
            dng_rect_int32(3, 4, 5, 6));
  EXPECT_EQ(UnionRects(a, dng_rect_int32(-2, 5, 3, 12)),
            dng_rect_int32(-2, 0, 10, 12));

  EXPECT_TRUE(dng_rect_int32(5, 0, 5, 10).IsEmpty());
  // The height 2 - 5 is negative and is reported as 0; the width stays 20 - 8 = 12.
  EXPECT_EQ(dng_rect_int32(5, 8, 2, 20).Size(), dng_point_int32(0, 12));
  EXPECT_EQ(OffsetRectBy(a, dng_point_int32(2, -3)),
            dng_rect_int32(2, -3, 12, 7));
  EXPECT_EQ(OffsetRectByNegative(a, dng_point_int32(2, -3)),
            dng_rect_int32(-2, 3, 8, 13));

  EXPECT_TRUE(IntersectRealRects(dng_rect_real64(0, 0, 1, 1),
                                 dng_rect_real64(1, 0, 2, 1))
                  .IsZero());
  EXPECT_EQ(UnionRealRects(dng_rect_real64(), dng_rect_real64(0.5, 0, 1, 2)),
            dng_rect_real64(0.5, 0, 1, 2));
  EXPECT_DOUBLE_EQ(
      MaxCornerDistance(dng_point_real64(0, 0), dng_rect_real64(0, 0, 3, 4)),
      5.0);
  // The farthest corner from (1, 1) is 1 away vertically and 3 horizontally: 1 + 9 = 10.
  EXPECT_DOUBLE_EQ(MaxSquaredCornerDistance(dng_point_real64(1, 1),
                                            dng_rect_real64(0, 0, 2, 4)),
                   10.0);
}

TEST(DngRational, AssignReal64) {
  // A denominator of 0 lets the function choose one that suits the size of the value. 0.5 gets
  // 2^30, but 2.5 * 2^30 would exceed INT32_MAX, so 2.5 gets 2^15 and the numerator 81920; -40000
  // gets 1.
  const struct {
    double x;
    uint32_t denominator;
    int32_t n;
    int32_t d;
  } signedCases[] = {
      {0.5, 0, 536870912, 1073741824},
      {2.5, 0, 81920, 32768},
      {-40000, 0, -40000, 1},
      {0, 10000, 0, 10000},
      {0, 0, 0, 1073741824},
      {-0.25, 0, -268435456, 1073741824},
      {-1.00005, 10000, -10001, 10000},  // halves round away from zero
      {1e12, 0, INT32_MAX, 1},           // saturates instead of wrapping
  };
  for (const auto& c : signedCases) {
    dng_ratio_s32 r;
    r.AssignReal64(c.x, c.denominator);
    EXPECT_EQ(r, dng_ratio_s32(c.n, c.d)) << c.x;
  }

  dng_ratio_u32 u;
  // Unsigned ratios cannot hold -3, so it becomes 0, with the denominator that 0 gets.
  u.AssignReal64(-3, 0);
  EXPECT_EQ(u, dng_ratio_u32(0, 1073741824));
  u.AssignReal64(1.5, 0);
  EXPECT_EQ(u, dng_ratio_u32(49152, 32768));
  u.AssignReal64(0.123456, 1000000);
  EXPECT_EQ(u, dng_ratio_u32(123456, 1000000));
  // A zero denominator reads as 0 and not as infinity.
  EXPECT_DOUBLE_EQ(dng_ratio_u32(3, 0).AsReal64(), 0.0);
  EXPECT_DOUBLE_EQ(dng_ratio_s32(-3, 4).AsReal64(), -0.75);
}

TEST(DngRational, ReduceByFactor) {
  dng_ratio_u32 u(12000, 10000);
  // The factor is divided out as long as it divides both parts: 12000/10000, 1200/1000, 120/100,
  // 12/10. It stops there because 12 is not a multiple of 10.
  u.ReduceByFactor(10);
  EXPECT_EQ(u, dng_ratio_u32(12, 10));
  dng_ratio_s32 s(-500, 1000);
  s.ReduceByFactor(10);
  EXPECT_EQ(s, dng_ratio_s32(-5, 10));
  dng_ratio_u32 small(20, 5);
  small.ReduceByFactor(10);  // the denominator is below the factor
  EXPECT_EQ(small, dng_ratio_u32(20, 5));
  u.ReduceByFactor(1);  // must return, not loop forever
  u.ReduceByFactor(0);
  EXPECT_EQ(u, dng_ratio_u32(12, 10));
}

TEST(DngUtils, Rounding) {
  EXPECT_EQ(RoundHalfUp(2.5), 3u);
  EXPECT_EQ(RoundHalfUp(-7.0), 0u);
  EXPECT_EQ(TruncateRealToUInt32(3.99), 3u);
  // A plain cast of an out-of-range or NaN value to an integer is undefined in C++, so large
  // values saturate and NaN gives 0.
  EXPECT_EQ(TruncateRealToUInt32(1e20), UINT32_MAX);
  EXPECT_EQ(TruncateRealToUInt32(std::nan("")), 0u);
  // Halves round away from zero: adding 0.5 and rounding down would give -2.
  EXPECT_EQ(RoundToNearestInt(-2.5), -3);
  EXPECT_EQ(RoundToNearestInt(-1e20), INT32_MIN);
  // The value to pin is the middle argument, between its lower and upper limits.
  EXPECT_DOUBLE_EQ(PinReal64(0.0, 1.5, 1.0), 1.0);
}

TEST(DngUtils, HueSatValRoundTrip) {
  // Blue, red and green are each the largest in turn, followed by a red-green tie, a grey without
  // a hue of its own, and a fully saturated colour. Where red is largest and blue exceeds green,
  // as in the second, the raw hue (0.1 - 0.3) / 0.8 = -0.25 has to wrap to 5.75.
  const float colours[][3] = {{0.2f, 0.5f, 0.9f}, {0.9f, 0.1f, 0.3f},
                              {0.4f, 0.8f, 0.1f}, {0.7f, 0.7f, 0.2f},
                              {0.3f, 0.3f, 0.3f}, {1.0f, 0.0f, 0.5f}};
  for (const auto& c : colours) {
    float h, s, v, r, g, b;
    RGBToHueSatVal(c[0], c[1], c[2], h, s, v);
    EXPECT_GE(h, 0.0f);
    // One full turn of hue is 6, one unit for each 60 degrees.
    EXPECT_LT(h, 6.0f);
    HueSatValToRGB(h, s, v, r, g, b);
    EXPECT_NEAR(r, c[0], 1e-6f);
    EXPECT_NEAR(g, c[1], 1e-6f);
    EXPECT_NEAR(b, c[2], 1e-6f);
  }
}

// At 8.8e33 neighbouring floats are much more than 6 apart, so a loop that subtracts 6 would never
// change the value; the wrap needs a remainder. fmod keeps the sign of its first argument, which
// is why the expected hue for -1e30 adds a turn. Infinity has no remainder and counts as hue 0.
TEST(DngUtils, HueManyTurnsAwayWrapsIntoOneTurn) {
  // Hue shifts from a damaged table (found by fuzzing a DNG's profile).
  const struct {
    float hue;
    float expected;  // the hue of the same colour within one turn
  } cases[] = {
      {8.80628e33f, std::fmod(8.80628e33f, 6.0f)},
      {-1e30f, std::fmod(-1e30f, 6.0f) + 6.0f},
      {13.5f, 1.5f},
      {-7.0f, 5.0f},
      {std::numeric_limits<float>::infinity(), 0.0f},
      {-std::numeric_limits<float>::infinity(), 0.0f},
  };
  for (const auto& c : cases) {
    float r, g, b, er, eg, eb;
    HueSatValToRGB(c.hue, 0.5f, 0.8f, r, g, b);
    HueSatValToRGB(c.expected, 0.5f, 0.8f, er, eg, eb);
    EXPECT_FLOAT_EQ(r, er) << c.hue;
    EXPECT_FLOAT_EQ(g, eg) << c.hue;
    EXPECT_FLOAT_EQ(b, eb) << c.hue;
  }
}

TEST(DngUtils, Chromaticity) {
  // With a zero sum there is nothing to divide by, so black takes the chromaticity of D50 white.
  EXPECT_EQ(XYZToChromaticity(0, 0, 0), D50WhiteAsXY());
  dng_chroma_xy xy = XYZToChromaticity(2, 3, 5);
  EXPECT_DOUBLE_EQ(xy.x, 0.2);
  EXPECT_DOUBLE_EQ(xy.y, 0.3);
  dng_xyz_value d50 = D50WhiteAsXYZ();
  // With Y = 1, X is x / y, and Z below is (1 - x - y) / y.
  EXPECT_NEAR(d50.X, 0.3457 / 0.3585, 1e-12);
  EXPECT_DOUBLE_EQ(d50.Y, 1.0);
  EXPECT_NEAR(d50.Z, (1 - 0.3457 - 0.3585) / 0.3585, 1e-12);
  // Out-of-range input is pinned and scaled inside the spectrum locus box.
  dng_xyz_value v = ChromaticityToXYZ(dng_chroma_xy(0.8, 0.6));
  // Unscaled, 1 - 0.8 - 0.6 = -0.4 would make Z negative.
  EXPECT_GE(v.Z, 0.0);
}

TEST(DngOrientation, TiffValues) {
  // Codes 0 to 3 are clockwise quarter turns and 4 to 7 their mirrored forms. TIFF value 9 has its
  // own code 8, so it survives the round trip.
  const struct {
    uint32_t tiff;
    int32_t code;
  } cases[] = {{1, 0}, {6, 1}, {3, 2}, {8, 3}, {2, 4},
               {7, 5}, {4, 6}, {5, 7}, {9, 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(dng_image_orientation::FromTiffValue(c.tiff).Code(), c.code);
    EXPECT_EQ(dng_image_orientation(c.code).ToTiffValue(), c.tiff);
  }
  // TIFF values outside 1 to 9 read as code 0, and a code out of range is written as 1, the normal
  // orientation.
  EXPECT_EQ(dng_image_orientation::FromTiffValue(0).Code(), 0);
  EXPECT_EQ(dng_image_orientation::FromTiffValue(10).Code(), 0);
  EXPECT_EQ(dng_image_orientation(12).ToTiffValue(), 1u);
}

TEST(DngOrientation, FlipsComposeAndInverse) {
  // code: swaps axes, flips horizontally, flips vertically
  const bool flips[8][3] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 0},
                            {0, 1, 0}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}};
  for (int32_t c = 0; c < 8; ++c) {
    dng_image_orientation o(c);
    EXPECT_EQ(o.SwapsAxes(), flips[c][0]) << c;
    EXPECT_EQ(o.FlipsHorizontally(), flips[c][1]) << c;
    EXPECT_EQ(o.FlipsVertically(), flips[c][2]) << c;
    // Composition depends on the order, so the inverse is tried on both sides.
    EXPECT_EQ(o.Compose(o.Inverse()).Code(), 0) << c;
    EXPECT_EQ(o.Inverse().Compose(o).Code(), 0) << c;
  }
  const dng_image_orientation cw(1);
  EXPECT_EQ(cw.Compose(cw).Code(), 2);
  EXPECT_EQ(cw.Inverse().Code(), 3);
  // A mirrored orientation is a reflection, and applying it twice restores the image.
  EXPECT_EQ(dng_image_orientation(5).Inverse().Code(), 5);
  // Mirror then a quarter turn is the mirrored quarter turn; the other
  // way round it is the mirrored counter-clockwise turn.
  EXPECT_EQ(dng_image_orientation(4).Compose(cw).Code(), 5);
  // Compose applies the left operand first, so swapping the operands turns code 5 into code 7.
  EXPECT_EQ(cw.Compose(dng_image_orientation(4)).Code(), 7);
}

TEST(DngTileWalker, PatternGridClippedToTheArea) {
  // Tiles follow the pattern's grid, with lines at multiples of 256, and not the corner of the
  // area. The first is therefore cut to 100..256 and the last row to 512..600. The walk goes left
  // to right, then down.
  const std::vector<dng_rect_int32> expected = {
      {100, 100, 256, 256}, {100, 256, 256, 300}, {256, 100, 512, 256},
      {256, 256, 512, 300}, {512, 100, 600, 256}, {512, 256, 600, 300}};
  EXPECT_EQ(Walk(dng_tile_walker(dng_rect_int32(0, 0, 256, 256),
                                 dng_rect_int32(100, 100, 600, 300))),
            expected);
}

TEST(DngTileWalker, SizeAnchoredAtTheAreaCorner) {
  // Here the grid starts at the area's own corner (10, 20), so only the far tiles are cut: the
  // last is 150 - 110 = 40 high and 100 - 70 = 30 wide.
  const std::vector<dng_rect_int32> expected = {{10, 20, 110, 70},
                                                {10, 70, 110, 100},
                                                {110, 20, 150, 70},
                                                {110, 70, 150, 100}};
  EXPECT_EQ(Walk(dng_tile_walker(dng_point_int32(100, 50),
                                 dng_rect_int32(10, 20, 150, 100))),
            expected);
  // A tile larger than the area gives the area itself.
  EXPECT_EQ(Walk(dng_tile_walker(dng_point_int32(512, 512),
                                 dng_rect_int32(0, 0, 3, 4))),
            std::vector<dng_rect_int32>{dng_rect_int32(0, 0, 3, 4)});
}

TEST(DngTileWalker, EmptyAreaAndEmptyTiles) {
  EXPECT_TRUE(Walk(dng_tile_walker(dng_rect_int32(0, 0, 16, 16),
                                   dng_rect_int32(5, 5, 5, 9)))
                  .empty());
  // An empty area yields no tiles whatever the tile size, so even a zero size is accepted.
  EXPECT_TRUE(
      Walk(dng_tile_walker(dng_point_int32(0, 0), dng_rect_int32())).empty());
  // With a real area, a tile of height 0 could never advance down it, so the constructor throws.
  EXPECT_EQ(ErrorOf([] {
              dng_tile_walker w(dng_point_int32(0, 16),
                                dng_rect_int32(0, 0, 8, 8));
            }),
            dng_error_program);
}

}  // namespace geometry_test
