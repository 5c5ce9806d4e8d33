// The outline rasteriser: exact area coverage, non-zero winding, one-bit
// glyphs, curves, shear, and outlines too large or not finite.
#include "platform/ui/glyph_raster.h"

#include <gtest/gtest.h>

#include <cmath>

namespace glyph_raster_test {

using platform::truetype::GlyphBitmap;
using platform::truetype::GlyphOutline;
using platform::truetype::OutlinePoint;
using platform::truetype::Rasterize;
using platform::truetype::RasterOptions;

// A rectangle contour in font units, clockwise (y up) unless reversed.
void AddRect(GlyphOutline& o, float x0, float y0, float x1, float y1, bool reversed = false) {
  std::vector<OutlinePoint> p = {{x0, y0, true}, {x0, y1, true}, {x1, y1, true}, {x1, y0, true}};
  if (reversed) std::reverse(p.begin(), p.end());
  o.points.insert(o.points.end(), p.begin(), p.end());
  o.contourEnds.push_back(uint32_t(o.points.size()));
}

int Cov(const GlyphBitmap& b, int x, int y) { return b.coverage[size_t(y * b.width + x)]; }

double Sum(const GlyphBitmap& b) {
  double s = 0;
  for (uint8_t c : b.coverage) s += c;
  return s / 255.0;
}

TEST(GlyphRaster, PixelAlignedSquareIsFullyCovered) {
  GlyphOutline o;
  AddRect(o, 0, 0, 1000, 1000);
  const GlyphBitmap b = Rasterize(o, RasterOptions{0.01f, 0, false});
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, -10);  // ten rows above the baseline
  ASSERT_EQ(b.width, 10);
  ASSERT_EQ(b.height, 10);
  for (uint8_t c : b.coverage) EXPECT_EQ(c, 255);
}

TEST(GlyphRaster, CoverageIsTheExactArea) {
  // Half-pixel edges: the edge pixels are half covered, corners a quarter.
  GlyphOutline o;
  AddRect(o, 50, 50, 450, 450);
  GlyphBitmap b = Rasterize(o, RasterOptions{0.01f, 0, false});
  ASSERT_EQ(b.width, 5);
  ASSERT_EQ(b.height, 5);
  EXPECT_NEAR(Cov(b, 0, 0), 64, 1);
  EXPECT_NEAR(Cov(b, 2, 0), 128, 1);
  EXPECT_NEAR(Cov(b, 2, 2), 255, 0);
  EXPECT_NEAR(Sum(b), 16.0, 0.06);  // each pixel rounds to 1/255
  // A right triangle of area 50 pixels; its diagonal pixels are half full.
  GlyphOutline t;
  t.points = {{0, 0, true}, {0, 1000, true}, {1000, 0, true}};
  t.contourEnds = {3};
  b = Rasterize(t, RasterOptions{0.01f, 0, false});
  EXPECT_NEAR(Sum(b), 50.0, 0.05);
  EXPECT_NEAR(Cov(b, 3, 10 - 1 - 6), 128, 1);  // on the diagonal x + y = 10
}

TEST(GlyphRaster, NonZeroWinding) {
  // Two squares wound alike overlap to full coverage, not double.
  GlyphOutline same;
  AddRect(same, 0, 0, 600, 600);
  AddRect(same, 400, 400, 1000, 1000);
  GlyphBitmap b = Rasterize(same, RasterOptions{0.01f, 0, false});
  for (uint8_t c : b.coverage) EXPECT_TRUE(c == 0 || c == 255);
  EXPECT_NEAR(Sum(b), 36 + 36 - 4, 0.01);
  // A square wound the other way inside another is a hole.
  GlyphOutline ring;
  AddRect(ring, 0, 0, 1000, 1000);
  AddRect(ring, 300, 300, 700, 700, true);
  b = Rasterize(ring, RasterOptions{0.01f, 0, false});
  EXPECT_EQ(Cov(b, 5, 5), 0);
  EXPECT_EQ(Cov(b, 1, 1), 255);
  EXPECT_NEAR(Sum(b), 100 - 16, 0.01);
}

TEST(GlyphRaster, OneBitSetsPixelsHalfCoveredOrMore) {
  GlyphOutline o;
  AddRect(o, 50, 30, 460, 470);
  const GlyphBitmap grey = Rasterize(o, RasterOptions{0.01f, 0, false});
  const GlyphBitmap bits = Rasterize(o, RasterOptions{0.01f, 0, true});
  ASSERT_EQ(grey.coverage.size(), bits.coverage.size());
  for (size_t i = 0; i < bits.coverage.size(); ++i) {
    EXPECT_TRUE(bits.coverage[i] == 0 || bits.coverage[i] == 255);
    EXPECT_EQ(bits.coverage[i] == 255, grey.coverage[i] >= 128) << i;
  }
}

TEST(GlyphRaster, QuadraticCurvesAreFlattenedClosely) {
  // A circle of radius 10 pixels from eight quadratic arcs (off-curve
  // points only, so every on-curve point is implied).
  GlyphOutline o;
  const double r = 1000 / std::cos(M_PI / 8);
  for (int i = 0; i < 8; ++i) {
    const double a = -M_PI / 4 * i;  // clockwise
    o.points.push_back({float(1000 + r * std::cos(a)), float(1000 + r * std::sin(a)), false});
  }
  o.contourEnds = {8};
  const GlyphBitmap b = Rasterize(o, RasterOptions{0.01f, 0, false});
  // The arcs' own area: the octagon of implied points and eight parabolic
  // segments, each two thirds of its control triangle.
  const double R = 10, half = M_PI / 8;
  const double triangle = 0.5 * (2 * R * std::sin(half)) * (r / 100 - R * std::cos(half));
  EXPECT_NEAR(Sum(b), 2 * std::sqrt(2.0) * R * R + 8 * triangle * 2 / 3, 0.6);
  EXPECT_EQ(Cov(b, b.width / 2, b.height / 2), 255);
}

TEST(GlyphRaster, ShearSlantsTowardsTheTop) {
  GlyphOutline o;
  AddRect(o, 0, 0, 200, 1000);
  const GlyphBitmap b = Rasterize(o, RasterOptions{0.01f, 0.25f, false});
  EXPECT_EQ(b.left, 0);
  EXPECT_GE(b.width, 4);
  // The bottom row starts at x 0, the top row about 2.5 pixels right.
  EXPECT_GT(Cov(b, 0, b.height - 1), 128);
  EXPECT_LT(Cov(b, 0, 0), 10);
  EXPECT_GT(Cov(b, 3, 0), 100);
  EXPECT_NEAR(Sum(b), 20.0, 0.05);  // a shear keeps the area
}

TEST(GlyphRaster, EmptyHugeAndNonFiniteOutlinesGiveNothing) {
  GlyphOutline o;
  EXPECT_EQ(Rasterize(o, RasterOptions{1, 0, false}).width, 0);
  AddRect(o, 0, 0, 1000, 1000);
  EXPECT_TRUE(Rasterize(o, RasterOptions{100, 0, false}).coverage.empty());  // 100000 px square
  EXPECT_TRUE(Rasterize(o, RasterOptions{NAN, 0, false}).coverage.empty());
  EXPECT_TRUE(Rasterize(o, RasterOptions{1e30f, 0, false}).coverage.empty());
  // Contour ends that lie are cut short, not followed.
  o.contourEnds = {2, 1, 99};
  const GlyphBitmap b = Rasterize(o, RasterOptions{0.01f, 0, false});
  EXPECT_EQ(b.width, 10);
}

}  // namespace glyph_raster_test
