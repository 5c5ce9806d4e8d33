/*
 * Draws with pens, brushes, regions and paths on small in-memory surfaces and compares the result
 * pixel by pixel with coordinates worked out by hand. A typical test fills a surface with a
 * background, selects its tools, makes the drawing call and reads the pixels back as a list, a
 * mask or single values. Small scope classes own the drawing objects and undo their selection, so
 * an object is deselected before it is deleted. The groups run from line mixes through lines,
 * shapes, brushes and paths to single pixels and bad handles.
 */
#include "platform/ui/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/syserror.h"
#include "platform/ui/blit.h"
#include "platform/ui/brushes_pens.h"
#include "platform/ui/paths.h"
#include "ui_test_support.h"

namespace shapes_test {

using namespace platform;
using twtest::DibDC;
using twtest::ScopedBrush;

// Surface pixels hold red in the high colour byte and blue in the low one.
constexpr uint32_t kWhitePixel = 0x00FFFFFF;
constexpr uint32_t kRedPixel = 0x00FF0000;
constexpr uint32_t kBluePixel = 0x000000FF;
// ColorRef has the opposite order, so kRed here and kRedPixel above are the same colour in two
// layouts.
constexpr ColorRef kRed = 0x0000FF;
constexpr ColorRef kBlue = 0xFF0000;

// Any drawing object, deleted when the scope ends.
template <class H>
class Scoped {
 public:
  // Takes over the handle: the caller must not delete it as well.
  explicit Scoped(H h) : h_(h) {}
  ~Scoped() { DeleteObject(h_); }
  // A copy would delete the same object a second time.
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  H get() const { return h_; }

 private:
  H h_;
};

// Selects an object for a scope and puts the previous one back.
template <class H>
class Selected {
 public:
  // Has to be declared after the surface and the Scoped object it uses. Locals are destroyed in
  // reverse order, so the old object is put back before the new one is deleted.
  Selected(DcHandle dc, H h) : dc_(dc), old_(SelectObject(dc, h)) {}
  ~Selected() { SelectObject(dc_, old_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  DcHandle dc_;
  H old_;
};

// A pen and a brush made and selected for a scope, then deleted.
class PenAndBrush {
 public:
  // Takes over both handles, so callers can create them right in the argument list.
  PenAndBrush(DcHandle dc, PenHandle pen, BrushHandle brush)
      : pen_(pen), brush_(brush), selectedPen_(dc, pen), selectedBrush_(dc, brush) {}

 private:
  // The order of these members matters: the selections are declared last and destroyed first,
  // which frees the pen and the brush from the surface before they are deleted.
  Scoped<PenHandle> pen_;
  Scoped<BrushHandle> brush_;
  Selected<PenHandle> selectedPen_;
  Selected<BrushHandle> selectedBrush_;
};

// The pixels equal to v as (x, y) pairs, row by row.
std::vector<std::pair<int, int>> PixelsOf(const DibDC& d, int w, int h, uint32_t v) {
  // Tests compare this list directly with one they build, so their loops must also go row by row
  // with x innermost.
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (d.Pixel(x, y) == v) out.emplace_back(x, y);
  return out;
}

class Shapes : public twtest::UiTest {};

// ---- Line mixes ----

struct MixCase {
  int32_t mix;
  // The result for one pixel from the pen value p and the destination value d, applied to each bit
  // on its own.
  uint32_t (*formula)(uint32_t p, uint32_t d);
};

// Two input bits have four combinations and so sixteen possible result tables; each appears here
// once. The other mix tests loop over this list too.
const MixCase kMixes[] = {
    {kR2Black, [](uint32_t, uint32_t) { return 0u; }},
    {kR2NotMergePen, [](uint32_t p, uint32_t d) { return ~(p | d); }},
    {kR2MaskNotPen, [](uint32_t p, uint32_t d) { return ~p & d; }},
    {kR2NotCopyPen, [](uint32_t p, uint32_t) { return ~p; }},
    {kR2MaskPenNot, [](uint32_t p, uint32_t d) { return p & ~d; }},
    {kR2Not, [](uint32_t, uint32_t d) { return ~d; }},
    {kR2XorPen, [](uint32_t p, uint32_t d) { return p ^ d; }},
    {kR2NotMaskPen, [](uint32_t p, uint32_t d) { return ~(p & d); }},
    {kR2MaskPen, [](uint32_t p, uint32_t d) { return p & d; }},
    {kR2NotXorPen, [](uint32_t p, uint32_t d) { return ~(p ^ d); }},
    {kR2Nop, [](uint32_t, uint32_t d) { return d; }},
    {kR2MergeNotPen, [](uint32_t p, uint32_t d) { return ~p | d; }},
    {kR2CopyPen, [](uint32_t p, uint32_t) { return p; }},
    {kR2MergePenNot, [](uint32_t p, uint32_t d) { return p | ~d; }},
    {kR2MergePen, [](uint32_t p, uint32_t d) { return p | d; }},
    {kR2White, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }},
};

TEST_F(Shapes, EveryMixEqualsItsFormulaOnEveryBit) {
  std::mt19937 rng(7);
  for (const MixCase& c : kMixes) {
    for (int i = 0; i < 64; ++i) {
      // Full 32-bit random values test many bit pairs at once, including the top byte that holds
      // no colour.
      const uint32_t p = rng(), d = rng();
      EXPECT_EQ(MixRop2(c.mix, p, d), c.formula(p, d)) << "mix " << c.mix;
    }
  }
}

TEST_F(Shapes, PaintRgnCombinesEveryMixWithTheDestination) {
  // A 16 x 1 strip holding 16 different destination pixels, one per mix.
  const ColorRef pen = Rgb(0x5A, 0xC3, 0x0F);
  const uint32_t p = ColorRefToPixel(pen);
  for (const MixCase& c : kMixes) {
    DibDC d(4, 1);
    // Black, white, a mixed colour and a value with its top byte set, which shows that the mix
    // reaches that byte as well.
    const uint32_t dest[4] = {0x00000000, 0x00FFFFFF, 0x0012A5F0, 0x80336699};
    for (int x = 0; x < 4; ++x) d.SetPixel(x, 0, dest[x]);
    Scoped<BrushHandle> brush(CreateSolidBrush(pen));
    Selected<BrushHandle> sel(d.dc(), brush.get());
    // The call returns the mix it replaces, so this also checks that a new surface starts with
    // kR2CopyPen.
    ASSERT_EQ(SetROP2(d.dc(), c.mix), kR2CopyPen);
    Scoped<RegionHandle> rgn(CreateRectRgn(0, 0, 4, 1));
    ASSERT_TRUE(PaintRgn(d.dc(), rgn.get()));
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(d.Pixel(x, 0), c.formula(p, dest[x])) << "mix " << c.mix << " x " << x;
  }
}

TEST_F(Shapes, FillRectPaintsThreeByTwoUnderAnyMix) {
  for (const MixCase& c : kMixes) {
    DibDC d(6, 5);
    d.Fill(kWhitePixel);
    // The mix is set only to show that it has no effect: FillRect must leave plain red even under
    // kR2Nop or kR2Black.
    SetROP2(d.dc(), c.mix);
    Scoped<BrushHandle> brush(CreateSolidBrush(kRed));
    ASSERT_TRUE(FillRect(d.dc(), Rect{1, 1, 4, 3}, brush.get()));
    std::vector<std::pair<int, int>> expected;
    // The right and bottom edges are outside, so {1, 1, 4, 3} covers columns 1 to 3 and rows 1 to
    // 2.
    for (int y = 1; y < 3; ++y)
      for (int x = 1; x < 4; ++x) expected.emplace_back(x, y);
    EXPECT_EQ(PixelsOf(d, 6, 5, kRedPixel), expected) << "mix " << c.mix;
  }
}

TEST_F(Shapes, PaintRgnHonoursNotAndClipsToTheRegion) {
  DibDC d(8, 8);
  d.Fill(0x00102030);
  SetROP2(d.dc(), kR2Not);
  Scoped<RegionHandle> a(CreateRectRgn(1, 1, 4, 4));
  Scoped<RegionHandle> b(CreateRectRgn(3, 3, 6, 6));
  // The squares share pixel (3, 3). Inverting that pixel once per square would restore it, so the
  // union must be painted as a whole.
  CombineRgn(a.get(), a.get(), b.get(), CombineMode::kOr);
  ASSERT_TRUE(PaintRgn(d.dc(), a.get()));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = (x >= 1 && x < 4 && y >= 1 && y < 4) || (x >= 3 && x < 6 && y >= 3 && y < 6);
      // Each pixel once: the overlap is inverted a single time.
      EXPECT_EQ(d.Pixel(x, y), in ? ~0x00102030u : 0x00102030u) << x << "," << y;
    }
}

TEST_F(Shapes, FillRgnUsesTheGivenBrushAndFrameRgnTheBand) {
  DibDC d(10, 8);
  d.Fill(kWhitePixel);
  Scoped<BrushHandle> red(CreateSolidBrush(kRed));
  Scoped<RegionHandle> rgn(CreateRectRgn(1, 1, 9, 7));
  // The band is 2 pixels wide at the left and right sides and 1 pixel high at the top and bottom.
  ASSERT_TRUE(FrameRgn(d.dc(), rgn.get(), red.get(), 2, 1));
  const std::vector<std::string> expected = {
      "..........", ".########.", ".##....##.", ".##....##.",
      ".##....##.", ".##....##.", ".########.", "..........",
  };
  EXPECT_EQ(d.Mask(kRedPixel), expected);
  Scoped<BrushHandle> blue(CreateSolidBrush(kBlue));
  ASSERT_TRUE(FillRgn(d.dc(), rgn.get(), blue.get()));
  // The fill covers the whole region of 8 x 6 = 48 pixels, including the red band drawn before.
  EXPECT_EQ(PixelsOf(d, 10, 8, kBluePixel).size(), 48u);
  // A band with no width is refused as a bad parameter.
  EXPECT_FALSE(FrameRgn(d.dc(), rgn.get(), red.get(), 0, 1));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST_F(Shapes, FrameRgnFollowsAnLShapedRegionAndAHugeFrameFillsIt) {
  DibDC d(8, 8);
  d.Fill(kWhitePixel);
  Scoped<RegionHandle> a(CreateRectRgn(0, 0, 6, 3));
  Scoped<RegionHandle> b(CreateRectRgn(0, 0, 3, 7));
  // The L is a bar of 6 x 3 at the top with a leg 3 wide that runs down to row 7.
  CombineRgn(a.get(), a.get(), b.get(), CombineMode::kOr);
  Scoped<BrushHandle> red(CreateSolidBrush(kRed));
  // Pixel (2, 2) belongs to the frame although its four direct neighbours are inside: the diagonal
  // one at (3, 3) is outside the L.
  ASSERT_TRUE(FrameRgn(d.dc(), a.get(), red.get(), 1, 1));
  const std::vector<std::string> expected = {
      "######..", "#....#..", "#.####..", "#.#.....",
      "#.#.....", "#.#.....", "###.....", "........",
  };
  EXPECT_EQ(d.Mask(kRedPixel), expected);
  d.Fill(kWhitePixel);
  // A band thicker than the region covers all of it, and the sums made with INT32_MAX must not
  // wrap. The count is the bar, 6 x 3 = 18, plus the leg below it, 3 x 4 = 12.
  ASSERT_TRUE(FrameRgn(d.dc(), a.get(), red.get(), INT32_MAX, INT32_MAX));
  EXPECT_EQ(PixelsOf(d, 8, 8, kRedPixel).size(), 18u + 12u);
}

// ---- Lines ----

TEST_F(Shapes, ThinLinesLeaveOutTheirLastPixel) {
  DibDC d(20, 20);
  d.Fill(kWhitePixel);
  SetWindowOrgEx(d.dc(), -10, -10, nullptr);  // logical (0, 0) is pixel (10, 10)
  Scoped<PenHandle> pen(CreatePen(0, 1, kRed));
  Selected<PenHandle> sel(d.dc(), pen.get());
  ASSERT_TRUE(MoveToEx(d.dc(), 0, 0, nullptr));
  ASSERT_TRUE(LineTo(d.dc(), 5, 0));
  std::vector<std::pair<int, int>> expected;
  for (int x = 0; x <= 4; ++x) expected.emplace_back(10 + x, 10);
  EXPECT_EQ(PixelsOf(d, 20, 20, kRedPixel), expected);
  Point p;
  // The current position is the end point even though that pixel was not drawn, so a following
  // line starts there and no joint is painted twice.
  GetCurrentPositionEx(d.dc(), &p);
  EXPECT_EQ(p, (Point{5, 0}));

  d.Fill(kWhitePixel);
  MoveToEx(d.dc(), 0, 0, nullptr);
  ASSERT_TRUE(LineTo(d.dc(), 0, -5));
  expected.clear();
  // Drawn upwards, the line sets rows 0 down to -4 and leaves out -5. The list runs from the top
  // because PixelsOf scans that way.
  for (int y = -4; y <= 0; ++y) expected.emplace_back(10, 10 + y);
  EXPECT_EQ(PixelsOf(d, 20, 20, kRedPixel), expected);
}

TEST_F(Shapes, EverySlopeSetsTheLongerExtentInPixels) {
  // Flat and steep slopes in the four quadrants, exact diagonals and both axes.
  const Point ends[] = {{7, 3}, {3, 7},   {-7, 3}, {-3, -7}, {6, 6},  {-6, 6}, {9, -1},
                        {1, 9}, {-9, -9}, {4, 2},  {2, 4},   {8, -5}, {0, 9},  {-9, 0}};
  for (const Point e : ends) {
    // With the origin in the middle there is room for 10 pixels in each direction.
    DibDC d(21, 21);
    d.Fill(kWhitePixel);
    SetWindowOrgEx(d.dc(), -10, -10, nullptr);
    Scoped<PenHandle> pen(CreatePen(0, 0, kRed));
    Selected<PenHandle> sel(d.dc(), pen.get());
    MoveToEx(d.dc(), 0, 0, nullptr);
    ASSERT_TRUE(LineTo(d.dc(), e.x, e.y));
    const auto pixels = PixelsOf(d, 21, 21, kRedPixel);
    // One pixel for each step along the longer axis: (7, 3) gives 7, counting the start but not
    // the end.
    EXPECT_EQ(int(pixels.size()), std::max(std::abs(e.x), std::abs(e.y))) << e.x << "," << e.y;
    EXPECT_EQ(d.Pixel(10, 10), kRedPixel);              // the start is drawn
    EXPECT_NE(d.Pixel(10 + e.x, 10 + e.y), kRedPixel);  // the end is not
    // Connected: each pixel touches the next along the major axis.
    std::set<std::pair<int, int>> set(pixels.begin(), pixels.end());
    for (auto [x, y] : pixels) {
      // A line of one pixel has no neighbour to find; longer ones must not have a pixel standing
      // alone.
      bool neighbour = pixels.size() == 1;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && set.count({x + dx, y + dy})) neighbour = true;
      EXPECT_TRUE(neighbour) << e.x << "," << e.y;
    }
  }
}

TEST_F(Shapes, ThinLineEndingOnTheRoundedPointOfThePushedEnd) {
  // (0, 0)-(5, 3) leaves out (5, 3) and ends on (4, 2).
  DibDC d(8, 8);
  d.Fill(kWhitePixel);
  // No pen is selected, so the surface's default black pen draws, and the check looks for pixels
  // of value 0.
  MoveToEx(d.dc(), 0, 0, nullptr);
  LineTo(d.dc(), 5, 3);
  // Each step right goes 3/5 of a pixel down: 0, 0.6, 1.2, 1.8 and 2.4 round to rows 0, 1, 1, 2
  // and 2.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  EXPECT_EQ(PixelsOf(d, 8, 8, 0), expected);
}

TEST_F(Shapes, AHugeLineCostsOnlyItsVisiblePart) {
  DibDC d(10, 10);
  d.Fill(kWhitePixel);
  // The length, 2^32 - 1, overflows a signed 32-bit difference, and stepping through it pixel by
  // pixel would take billions of steps. Only the 10 pixels on the surface should cost anything.
  MoveToEx(d.dc(), INT32_MIN, 5, nullptr);
  ASSERT_TRUE(LineTo(d.dc(), INT32_MAX, 5));
  EXPECT_EQ(PixelsOf(d, 10, 10, 0).size(), 10u);
}

TEST_F(Shapes, XorLinesUndoThemselves) {
  DibDC d(12, 12);
  d.Fill(0x00336699);
  SetROP2(d.dc(), kR2XorPen);
  Scoped<PenHandle> pen(CreatePen(0, 1, kRed));
  Selected<PenHandle> sel(d.dc(), pen.get());
  // The second pass must hit exactly the same pixels as the first, which brings the whole 12 x 12
  // surface back to its background.
  for (int pass = 0; pass < 2; ++pass) {
    MoveToEx(d.dc(), 1, 1, nullptr);
    LineTo(d.dc(), 10, 7);
  }
  EXPECT_EQ(PixelsOf(d, 12, 12, 0x00336699).size(), 144u);
}

TEST_F(Shapes, AWidePenStrokesALineWithSquareCaps) {
  DibDC d(20, 12);
  d.Fill(kWhitePixel);
  SetWindowOrgEx(d.dc(), -4, 0, nullptr);
  LogBrush lb{BrushStyle::kSolid, kRed, {}};
  // A width of 3 reaches 1.5 to each side of the line, and square caps reach the same distance
  // past its ends. That gives rows 4 to 6 and columns -1 to 11, so the end pixel that a thin line
  // omits is covered.
  Scoped<PenHandle> pen(ExtCreatePen(kPsGeometric | kPsEndcapSquare | kPsJoinMiter, 3, lb));
  ASSERT_TRUE(pen.get());
  Selected<PenHandle> sel(d.dc(), pen.get());
  MoveToEx(d.dc(), 0, 5, nullptr);
  LineTo(d.dc(), 10, 5);
  std::vector<std::pair<int, int>> expected;
  for (int y = 4; y <= 6; ++y)
    for (int x = -1; x <= 11; ++x) expected.emplace_back(x + 4, y);
  EXPECT_EQ(PixelsOf(d, 20, 12, kRedPixel), expected);
}

// ---- Shapes ----

TEST_F(Shapes, RectangleOutlinesItsOuterPixelsAndFillsTheInside) {
  DibDC d(12, 12);
  d.Fill(0x00777777);
  PenAndBrush tools(d.dc(), CreatePen(0, 1, kRed), CreateSolidBrush(kBlue));
  // The right and bottom edges are outside the box, so the outline runs along row and column 9,
  // not 10.
  ASSERT_TRUE(Rectangle(d.dc(), 0, 0, 10, 10));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool box = x < 10 && y < 10;
      const bool edge = box && (x == 0 || x == 9 || y == 0 || y == 9);
      const uint32_t want = !box ? 0x00777777 : edge ? kRedPixel : kBluePixel;
      ASSERT_EQ(d.Pixel(x, y), want) << x << "," << y;
    }
}

TEST_F(Shapes, ANullPenLeavesTheBrushShortOfTheLastColumnAndRow) {
  DibDC d(12, 12);
  d.Fill(kWhitePixel);
  Scoped<BrushHandle> brush(CreateSolidBrush(kBlue));
  Selected<BrushHandle> sb(d.dc(), brush.get());
  // The null pen is a stock object that the test does not own, so it is selected without a Scoped
  // around it.
  Selected<AnyHandle> sp(d.dc(), GetStockObject(StockObject::kNullPen));
  ASSERT_TRUE(Rectangle(d.dc(), 1, 1, 11, 11));
  // With a pen the box would cover 1 to 10. Without one the fill stops at 9, which leaves 9 x 9 =
  // 81 pixels.
  EXPECT_EQ(PixelsOf(d, 12, 12, kBluePixel).size(), 81u);
  EXPECT_EQ(d.Pixel(10, 5), kWhitePixel);
}

TEST_F(Shapes, AnInsideFramePenKeepsItsBandInsideTheBox) {
  DibDC d(14, 14);
  d.Fill(0x00777777);
  LogBrush lb{BrushStyle::kSolid, kRed, {}};
  Scoped<PenHandle> pen(
      ExtCreatePen(kPsGeometric | kPsInsideFrame | kPsEndcapSquare | kPsJoinMiter, 3, lb));
  Scoped<BrushHandle> brush(CreateSolidBrush(kBlue));
  Selected<PenHandle> sp(d.dc(), pen.get());
  Selected<BrushHandle> sb(d.dc(), brush.get());
  ASSERT_TRUE(Rectangle(d.dc(), 2, 2, 12, 12));
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x) {
      const bool box = x >= 2 && x < 12 && y >= 2 && y < 12;
      // The box holds pixels 2 to 11; a band 3 wide on each side leaves 5 to 8 for the brush.
      const bool inner = x >= 5 && x < 9 && y >= 5 && y < 9;
      const uint32_t want = !box ? 0x00777777 : inner ? kBluePixel : kRedPixel;
      ASSERT_EQ(d.Pixel(x, y), want) << x << "," << y;
    }
  // Ellipses too keep the band inside.
  d.Fill(0x00777777);
  ASSERT_TRUE(Ellipse(d.dc(), 2, 2, 12, 12));
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x)
      if (x < 2 || x >= 12 || y < 2 || y >= 12) {
        ASSERT_EQ(d.Pixel(x, y), 0x00777777u);
      }
  // The band touches the box at the middle of its top row, so keeping it inside must not make the
  // ellipse smaller.
  EXPECT_EQ(d.Pixel(7, 2), kRedPixel);
  EXPECT_EQ(d.Pixel(7, 7), kBluePixel);
}

TEST_F(Shapes, EllipsesAreSymmetricFourWaysAndTouchTheirBox) {
  // Even and odd sizes, flat and narrow ones, and boxes so small that hardly any inside is left.
  const Rect boxes[] = {{0, 0, 10, 10}, {0, 0, 11, 7},  {0, 0, 16, 5},
                        {0, 0, 3, 3},   {0, 0, 24, 17}, {0, 0, 2, 9}};
  for (const Rect& b : boxes) {
    const int w = b.right, h = b.bottom;
    // Two spare columns and rows catch anything drawn past the right or bottom edge.
    DibDC d(w + 2, h + 2);
    d.Fill(kWhitePixel);
    PenAndBrush tools(d.dc(), CreatePen(0, 1, kRed), CreateSolidBrush(kBlue));
    ASSERT_TRUE(Ellipse(d.dc(), 0, 0, w, h));
    bool touches[4] = {};
    for (int y = 0; y < h + 2; ++y)
      for (int x = 0; x < w + 2; ++x) {
        const uint32_t v = d.Pixel(x, y);
        if (x >= w || y >= h) {
          ASSERT_EQ(v, kWhitePixel) << "outside the box at " << x << "," << y;
          continue;
        }
        // The mirror of x is w - 1 - x, which stays on the surface only for pixels in the box;
        // that is why the outside is dealt with first.
        ASSERT_EQ(v, d.Pixel(w - 1 - x, y)) << w << "x" << h << " at " << x << "," << y;
        ASSERT_EQ(v, d.Pixel(x, h - 1 - y)) << w << "x" << h << " at " << x << "," << y;
        if (v == kRedPixel) {
          // The outline must reach the first and last column and the first and last row of the box
          // somewhere.
          touches[0] |= x == 0;
          touches[1] |= y == 0;
          touches[2] |= x == w - 1;
          touches[3] |= y == h - 1;
        }
      }
    for (bool t : touches) EXPECT_TRUE(t) << w << "x" << h;
  }
}

TEST_F(Shapes, TheEllipseOutlineIsClosedAroundTheBrush) {
  DibDC d(20, 14);
  d.Fill(kWhitePixel);
  PenAndBrush tools(d.dc(), CreatePen(0, 1, kRed), CreateSolidBrush(kBlue));
  Ellipse(d.dc(), 1, 1, 19, 13);
  // No brush pixel touches the white outside (4-neighbours).
  for (int y = 1; y < 13; ++y)
    for (int x = 1; x < 19; ++x) {
      // Diagonal contact with the outside is allowed, since a thin outline may itself step
      // diagonally. The one pixel margin around the ellipse keeps the neighbours on the surface.
      if (d.Pixel(x, y) != kBluePixel) continue;
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        EXPECT_NE(d.Pixel(x + dx, y + dy), kWhitePixel) << x << "," << y;
    }
}

TEST_F(Shapes, RoundRectCutsItsCornersAndSmallCornersGiveARectangle) {
  DibDC d(12, 10);
  d.Fill(kWhitePixel);
  Scoped<BrushHandle> brush(CreateSolidBrush(kBlue));
  Selected<BrushHandle> sb(d.dc(), brush.get());
  // The corners are quarters of a 6 x 6 ellipse, so the straight parts of the sides remain between
  // them.
  ASSERT_TRUE(RoundRect(d.dc(), 0, 0, 12, 10, 6, 6));
  EXPECT_EQ(d.Pixel(0, 0), kWhitePixel);
  EXPECT_EQ(d.Pixel(11, 9), kWhitePixel);
  EXPECT_EQ(d.Pixel(0, 5), 0u);  // the outline, black pen
  EXPECT_EQ(d.Pixel(6, 0), 0u);
  EXPECT_EQ(d.Pixel(6, 5), kBluePixel);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      // The outline has to mirror exactly across both middles, columns 0 and 11 and rows 0 and 9
      // being partners.
      ASSERT_EQ(d.Pixel(x, y), d.Pixel(11 - x, y));
      ASSERT_EQ(d.Pixel(x, y), d.Pixel(x, 9 - y));
    }
  // Corner sizes of 0 and 1 leave nothing to round, so the outline must match that of Rectangle.
  for (int corner : {0, 1}) {
    DibDC r(12, 10), e(12, 10);
    r.Fill(kWhitePixel);
    e.Fill(kWhitePixel);
    RoundRect(r.dc(), 0, 0, 12, 10, corner, corner);
    Rectangle(e.dc(), 0, 0, 12, 10);
    EXPECT_EQ(r.Mask(0), e.Mask(0)) << corner;
  }
}

TEST_F(Shapes, ABoxGivenInAnyCornerOrderIsTheSameBox) {
  DibDC a(12, 10), b(12, 10);
  a.Fill(kWhitePixel);
  b.Fill(kWhitePixel);
  Ellipse(a.dc(), 1, 1, 11, 9);
  // Both axes are swapped here; the rectangle below swaps only the vertical one.
  Ellipse(b.dc(), 11, 9, 1, 1);
  EXPECT_EQ(a.Mask(0), b.Mask(0));
  Rectangle(a.dc(), 1, 1, 11, 9);
  Rectangle(b.dc(), 1, 9, 11, 1);
  EXPECT_EQ(a.Mask(0), b.Mask(0));
}

TEST_F(Shapes, ShapesFarOffTheSurfaceCostNothing) {
  DibDC d(8, 8);
  d.Fill(kWhitePixel);
  // Widths and heights here do not fit a signed 32-bit value. The test asks only that the calls
  // succeed, without work for the parts that cannot be seen.
  ASSERT_TRUE(Ellipse(d.dc(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
  ASSERT_TRUE(Rectangle(d.dc(), -2000000000, 3, 2000000000, 5));
  ASSERT_TRUE(RoundRect(d.dc(), INT32_MIN, 0, INT32_MAX, 8, INT32_MAX, INT32_MAX));
}

// ---- Brushes ----

BitmapHandle Checkerboard() {
  // Rows 0xAA, 0x55 repeated; 1-bit rows are padded to 2 bytes.
  uint8_t bits[16];
  // The highest bit is the leftmost pixel, so 0xAA starts with a set bit and 0x55 with a clear
  // one. The second byte of each row is padding.
  for (int r = 0; r < 8; ++r) {
    bits[2 * r] = r % 2 ? 0x55 : 0xAA;
    bits[2 * r + 1] = 0;
  }
  return CreateBitmap(8, 8, 1, 1, bits);
}

TEST_F(Shapes, AMonochromePatternPaintsClearBitsInTextColourAndSetBitsInBackground) {
  DibDC d(8, 4);
  // A one-bit pattern has no colours of its own; it takes these two from the surface when it
  // paints.
  SetTextColor(d.dc(), kRed);
  SetBkColor(d.dc(), kBlue);
  Scoped<BitmapHandle> bitmap(Checkerboard());
  Scoped<BrushHandle> brush(CreateBrushIndirect(LogBrush{BrushStyle::kPattern, 0, bitmap.get()}));
  ASSERT_TRUE(brush.get());
  ASSERT_TRUE(FillRect(d.dc(), Rect{0, 0, 8, 4}, brush.get()));
  // Row 0 is 0xAA: the first bit is set, so background.
  EXPECT_EQ(d.Pixel(0, 0), kBluePixel);
  EXPECT_EQ(d.Pixel(1, 0), kRedPixel);
  EXPECT_EQ(d.Pixel(0, 1), kRedPixel);
  EXPECT_EQ(d.Pixel(1, 1), kBluePixel);
  // The brush origin (1, 0) moves the pattern one pixel right.
  SetBrushOrgEx(d.dc(), 1, 0, nullptr);
  ASSERT_TRUE(FillRect(d.dc(), Rect{0, 0, 8, 4}, brush.get()));
  // The pattern repeats every 8 pixels, so after the shift column 0 shows pattern column 7, which
  // is clear in 0xAA and therefore takes the text colour.
  EXPECT_EQ(d.Pixel(0, 0), kRedPixel);
  EXPECT_EQ(d.Pixel(1, 0), kBluePixel);
  EXPECT_EQ(d.Pixel(0, 1), kBluePixel);
}

TEST_F(Shapes, BrushesFromARecord) {
  // A pattern brush without a bitmap is refused, while a null brush is a real object that can be
  // queried, selected and deleted.
  EXPECT_FALSE(CreateBrushIndirect(LogBrush{BrushStyle::kPattern, 0, {}}));
  Scoped<BrushHandle> null(CreateBrushIndirect(LogBrush{BrushStyle::kNull, 0, {}}));
  BrushDesc desc;
  ASSERT_TRUE(GetObject(null.get(), desc));
  EXPECT_EQ(desc.style, BrushStyle::kNull);
  Scoped<BrushHandle> solid(CreateBrushIndirect(LogBrush{BrushStyle::kSolid, kRed, {}}));
  ASSERT_TRUE(GetObject(solid.get(), desc));
  EXPECT_EQ(desc.color, kRed);
  // A null brush paints nothing.
  DibDC d(4, 4);
  d.Fill(kWhitePixel);
  Selected<BrushHandle> sb(d.dc(), null.get());
  Scoped<RegionHandle> rgn(CreateRectRgn(0, 0, 4, 4));
  // Painting with the null brush still reports success; only the pixels stay as they were.
  ASSERT_TRUE(PaintRgn(d.dc(), rgn.get()));
  EXPECT_EQ(PixelsOf(d, 4, 4, kWhitePixel).size(), 16u);
}

TEST_F(Shapes, PenKinds) {
  struct Case {
    PenHandle pen;
    bool null, cosmetic, insideFrame;
    int32_t width;
  };
  const LogBrush red{BrushStyle::kSolid, kRed, {}};
  // The table below holds plain handles, so these scopes own the pens and must outlive it.
  Scoped<PenHandle> p0(CreatePen(0, 0, kRed)), p1(CreatePen(0, 1, kRed)), p2(CreatePen(0, 2, kRed)),
      pn(CreatePen(5, 1, kRed)), g3(ExtCreatePen(kPsGeometric | kPsInsideFrame, 3, red)),
      gn(ExtCreatePen(kPsGeometric, 3, LogBrush{BrushStyle::kNull, 0, {}})),
      c1(ExtCreatePen(kPsCosmetic, 1, red));
  // A plain pen of width 0 reports width 1. CreatePen gives a cosmetic pen up to width 1 and a
  // geometric one from width 2. Style 5 and a null brush both yield a null pen, and the latter
  // keeps its width of 3.
  const Case cases[] = {
      {p0.get(), false, true, false, 1},  {p1.get(), false, true, false, 1},
      {p2.get(), false, false, false, 2}, {pn.get(), true, true, false, 1},
      {g3.get(), false, false, true, 3},  {gn.get(), true, false, false, 3},
      {c1.get(), false, true, false, 1},
  };
  for (const Case& c : cases) {
    PenInfo info;
    ASSERT_TRUE(GetPenInfo(c.pen, info));
    EXPECT_EQ(info.null, c.null);
    EXPECT_EQ(info.cosmetic, c.cosmetic);
    EXPECT_EQ(info.insideFrame, c.insideFrame);
    EXPECT_EQ(info.width, c.width);
  }
  EXPECT_FALSE(ExtCreatePen(kPsCosmetic, 3, red));  // cosmetic pens are one pixel
  // A pattern without a bitmap is refused for pens just as it is for brushes.
  EXPECT_FALSE(ExtCreatePen(kPsGeometric, 3, LogBrush{BrushStyle::kPattern, 0, {}}));
}

TEST_F(Shapes, AGeometricPenPaintsItsOwnPatternCopy) {
  DibDC d(16, 8);
  d.Fill(kWhitePixel);
  SetTextColor(d.dc(), kRed);
  SetBkColor(d.dc(), kBlue);
  PenHandle pen;
  {
    // The bitmap is deleted at the end of this block, before the pen is used, so the pen has to
    // carry its own copy of the pattern.
    Scoped<BitmapHandle> bitmap(Checkerboard());
    pen = ExtCreatePen(kPsGeometric | kPsEndcapFlat, 4,
                       LogBrush{BrushStyle::kPattern, 0, bitmap.get()});
  }
  ASSERT_TRUE(pen);
  {
    // The block ends the selection before the pen is deleted below.
    Selected<PenHandle> sp(d.dc(), pen);
    MoveToEx(d.dc(), 0, 4, nullptr);
    LineTo(d.dc(), 16, 4);
  }
  DeleteObject(pen);
  // A width of 4 around y = 4 covers rows 2 to 5. Row 2 of the pattern is 0xAA, which starts with
  // a set bit and so with the background colour; row 3 starts with a clear one. Rows 1 and 6 lie
  // just outside the band.
  EXPECT_EQ(d.Pixel(0, 2), kBluePixel);
  EXPECT_EQ(d.Pixel(1, 2), kRedPixel);
  EXPECT_EQ(d.Pixel(0, 3), kRedPixel);
  EXPECT_EQ(d.Pixel(0, 1), kWhitePixel);
  EXPECT_EQ(d.Pixel(0, 6), kWhitePixel);
}

TEST_F(Shapes, AColourPatternTilesFromTheBrushOriginThroughTheMix) {
  // A 2 x 2 colour tile: red, blue over blue, red.
  const uint32_t tile[4] = {kRedPixel, kBluePixel, kBluePixel, kRedPixel};
  Scoped<BitmapHandle> bitmap(CreateBitmap(2, 2, 1, 32, tile));
  Scoped<BrushHandle> brush(CreatePatternBrush(bitmap.get()));
  DibDC d(6, 4);
  d.Fill(0);
  Selected<BrushHandle> sb(d.dc(), brush.get());
  // OR onto a black surface gives the pattern itself, so the tile colours can be compared directly
  // while the mix is still in use.
  SetROP2(d.dc(), kR2MergePen);
  Scoped<RegionHandle> rgn(CreateRectRgn(0, 0, 6, 4));
  ASSERT_TRUE(FillRgn(d.dc(), rgn.get(), brush.get()));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(d.Pixel(x, y), (x + y) % 2 ? kBluePixel : kRedPixel);
  // A shift of one pixel swaps the two columns of the tile, so the corner turns from red to blue.
  SetBrushOrgEx(d.dc(), 1, 0, nullptr);
  d.Fill(0);
  ASSERT_TRUE(PaintRgn(d.dc(), rgn.get()));
  EXPECT_EQ(d.Pixel(0, 0), kBluePixel);
  EXPECT_EQ(d.Pixel(1, 0), kRedPixel);
}

TEST_F(Shapes, AWidePlainPenCentresItsBandOnTheOutline) {
  DibDC d(14, 14);
  d.Fill(0x00777777);
  // The outline runs through pixels 2 and 11. A width of 3 adds one pixel on either side, so the
  // band covers 1 to 3 and 10 to 12 and leaves 4 to 9 for the brush, whereas an inside-frame pen
  // would not leave the box.
  PenAndBrush tools(d.dc(), CreatePen(0, 3, kRed), CreateSolidBrush(kBlue));
  ASSERT_TRUE(Rectangle(d.dc(), 2, 2, 12, 12));
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x) {
      const bool outer = x >= 1 && x < 13 && y >= 1 && y < 13;
      const bool inner = x >= 4 && x < 10 && y >= 4 && y < 10;
      const uint32_t want = !outer ? 0x00777777 : inner ? kBluePixel : kRedPixel;
      ASSERT_EQ(d.Pixel(x, y), want) << x << "," << y;
    }
}

TEST_F(Shapes, MixesOnAOneBitSurfaceWorkOnItsBit) {
  DibDC d(8, 2, 1, {0x000000, 0xFFFFFF});
  ASSERT_TRUE(Rectangle(d.dc(), 0, 0, 8, 2));  // black pen, white brush: all outline
  for (int x = 0; x < 8; ++x) EXPECT_FALSE(d.Bit(x, 0));
  SetROP2(d.dc(), kR2Not);
  Scoped<RegionHandle> rgn(CreateRectRgn(0, 0, 4, 1));
  // The bits were 0 after the black outline; inverting the first four turns just those to 1, in
  // the same byte as the four that must stay.
  ASSERT_TRUE(PaintRgn(d.dc(), rgn.get()));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(d.Bit(x, 0), x < 4) << x;
  EXPECT_EQ(d.Byte(1, 0), 0u);  // the padding byte is untouched
}

// ---- Paths ----

TEST_F(Shapes, WidenPathOfALineCoversItsSquareCappedBand) {
  DibDC d(20, 12);
  d.Fill(kWhitePixel);
  SetWindowOrgEx(d.dc(), -4, 0, nullptr);
  // The pen supplies only the width of the band. The colour comes from the brush, so the result
  // must be red and never blue.
  PenAndBrush tools(d.dc(), CreatePen(0, 3, kBlue), CreateSolidBrush(kRed));
  ASSERT_TRUE(BeginPath(d.dc()));
  MoveToEx(d.dc(), 0, 5, nullptr);
  LineTo(d.dc(), 10, 5);
  EXPECT_EQ(PixelsOf(d, 20, 12, kWhitePixel).size(), 240u);  // recorded, not drawn
  ASSERT_TRUE(EndPath(d.dc()));
  // Replaces the recorded line by the outline of its stroke, and must come after EndPath. The band
  // is the same one that the wide geometric pen paints in the earlier test.
  ASSERT_TRUE(WidenPath(d.dc()));
  ASSERT_TRUE(FillPath(d.dc()));
  std::vector<std::pair<int, int>> expected;
  for (int y = 4; y <= 6; ++y)
    for (int x = -1; x <= 11; ++x) expected.emplace_back(x + 4, y);
  EXPECT_EQ(PixelsOf(d, 20, 12, kRedPixel), expected);
  // The path is gone once filled.
  EXPECT_FALSE(FillPath(d.dc()));
  EXPECT_EQ(GetLastError(), kErrorCanNotComplete);
}

TEST_F(Shapes, AWidenedClosedOutlineHasMitredCorners) {
  DibDC d(16, 16);
  d.Fill(kWhitePixel);
  PenAndBrush tools(d.dc(), CreatePen(0, 3, kBlue), CreateSolidBrush(kRed));
  BeginPath(d.dc());
  MoveToEx(d.dc(), 3, 3, nullptr);
  LineTo(d.dc(), 12, 3);
  LineTo(d.dc(), 12, 12);
  LineTo(d.dc(), 3, 12);
  // Going back to the starting point closes the outline, so its first corner is covered like the
  // others.
  LineTo(d.dc(), 3, 3);
  EndPath(d.dc());
  WidenPath(d.dc());
  SetROP2(d.dc(), kR2XorPen);  // overlapping pieces still paint each pixel once
  FillPath(d.dc());
  // A pixel painted twice would turn white again and so show up as a gap.
  const uint32_t xored = kWhitePixel ^ kRedPixel;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The outline lies on 3 and 12, and a width of 3 adds one pixel on each side: the band fills
      // 2 to 4 and 11 to 13.
      const bool outer = x >= 2 && x <= 13 && y >= 2 && y <= 13;
      const bool inner = x >= 5 && x <= 10 && y >= 5 && y <= 10;
      ASSERT_EQ(d.Pixel(x, y), outer && !inner ? xored : kWhitePixel) << x << "," << y;
    }
}

TEST_F(Shapes, JoinsAreMitredUpToTheLimitThenBevelled) {
  struct Case {
    Point a, b, c;
    Point tipPixel;  // inside the mitre, outside a bevel
    bool mitred;
  };
  // The length of a mitre relative to the pen width is 1 / sin(half the angle). The right angle
  // gives about 1.4, within the limit; the sharp one, 1 across for 18 down, gives about 18 and is
  // cut off.
  const Case cases[] = {
      {{2, 12}, {10, 4}, {18, 12}, {10, 3}, true},   // right angle
      {{9, 22}, {10, 4}, {11, 22}, {10, 2}, false},  // sharper than the limit of 10
  };
  for (const Case& c : cases) {
    DibDC d(24, 24);
    d.Fill(kWhitePixel);
    PenAndBrush tools(d.dc(), CreatePen(0, 2, kBlue), CreateSolidBrush(kRed));
    BeginPath(d.dc());
    MoveToEx(d.dc(), c.a.x, c.a.y, nullptr);
    LineTo(d.dc(), c.b.x, c.b.y);
    LineTo(d.dc(), c.c.x, c.c.y);
    EndPath(d.dc());
    ASSERT_TRUE(WidenPath(d.dc()));
    ASSERT_TRUE(FillPath(d.dc()));
    // Checked both ways: the tip must be painted when mitred and must stay white when bevelled.
    // The corner point itself is painted in either case.
    EXPECT_EQ(d.Pixel(c.tipPixel.x, c.tipPixel.y) == kRedPixel, c.mitred) << c.b.y;
    EXPECT_EQ(d.Pixel(c.b.x, c.b.y), kRedPixel);
    int topRow = 24;
    for (auto [x, y] : PixelsOf(d, 24, 24, kRedPixel)) topRow = std::min(topRow, y);
    EXPECT_GE(topRow, c.mitred ? 2 : 3);
  }
}

TEST_F(Shapes, PathCallsOutOfOrderFail) {
  DibDC d(4, 4);
  // The order has to be BeginPath, the drawing calls, EndPath, and only then WidenPath or
  // FillPath.
  EXPECT_FALSE(EndPath(d.dc()));
  EXPECT_EQ(GetLastError(), kErrorCanNotComplete);
  EXPECT_FALSE(WidenPath(d.dc()));
  ASSERT_TRUE(BeginPath(d.dc()));
  EXPECT_FALSE(FillPath(d.dc()));  // still open
  // Aborting discards the open path, so the EndPath after it has nothing to end.
  EXPECT_TRUE(AbortPath(d.dc()));
  EXPECT_FALSE(EndPath(d.dc()));
}

TEST_F(Shapes, APlainPathFillsItsClosedFigure) {
  DibDC d(10, 10);
  d.Fill(kWhitePixel);
  Scoped<BrushHandle> brush(CreateSolidBrush(kRed));
  Selected<BrushHandle> sb(d.dc(), brush.get());
  BeginPath(d.dc());
  MoveToEx(d.dc(), 1, 1, nullptr);
  LineTo(d.dc(), 8, 1);
  LineTo(d.dc(), 8, 6);
  // Only three sides are recorded; filling joins the last point to the first.
  LineTo(d.dc(), 1, 6);
  EndPath(d.dc());
  ASSERT_TRUE(FillPath(d.dc()));
  std::vector<std::pair<int, int>> expected;
  // The right and bottom edges, 8 and 6, are left out, as with rectangles and regions.
  for (int y = 1; y < 6; ++y)
    for (int x = 1; x < 8; ++x) expected.emplace_back(x, y);
  EXPECT_EQ(PixelsOf(d, 10, 10, kRedPixel), expected);
}

// ---- Pixels ----

TEST_F(Shapes, SetPixelAndGetPixelWithinTheClipOnly) {
  DibDC d(4, 4);
  d.Fill(kWhitePixel);
  SetROP2(d.dc(), kR2Not);  // pixels ignore the mix
  // The return value is the colour set, in ColorRef order, while the surface holds it in pixel
  // order.
  EXPECT_EQ(SetPixel(d.dc(), 1, 2, kRed), kRed);
  EXPECT_EQ(d.Pixel(1, 2), kRedPixel);
  EXPECT_EQ(GetPixel(d.dc(), 1, 2), kRed);
  // Column 4 is just off the surface. Reading and writing outside both give kInvalidColor instead
  // of a colour.
  EXPECT_EQ(GetPixel(d.dc(), 4, 0), kInvalidColor);
  EXPECT_EQ(SetPixel(d.dc(), -1, 0, kRed), kInvalidColor);
  Scoped<RegionHandle> clip(CreateRectRgn(0, 0, 1, 1));
  SelectClipRgn(d.dc(), clip.get());
  // The pixel that could be read a moment ago is now outside the 1 x 1 clip, so clipping applies
  // to reads too.
  EXPECT_EQ(GetPixel(d.dc(), 1, 2), kInvalidColor);
  EXPECT_EQ(SetPixel(d.dc(), 0, 0, kBlue), kBlue);
  // A 1-bit surface gives the nearest of its two colours.
  DibDC mono(8, 1, 1, {0x000000, 0xFFFFFF});
  // The value returned is the colour actually stored, white, not the light grey that was asked
  // for.
  EXPECT_EQ(SetPixel(mono.dc(), 0, 0, Rgb(200, 200, 200)), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(mono.dc(), 0, 0), 0xFFFFFFu);
}

TEST_F(Shapes, BadHandlesDrawNothing) {
  DibDC d(4, 4);
  // The first two calls lack a surface; the third has one but no region, and its error code is the
  // one checked.
  EXPECT_FALSE(Rectangle(DcHandle{}, 0, 0, 4, 4));
  EXPECT_FALSE(LineTo(DcHandle{}, 1, 1));
  EXPECT_FALSE(PaintRgn(d.dc(), RegionHandle{}));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

}  // namespace shapes_test
