// Regions: construction and copies, setting, combining, moving and scaling,
// outlines, grids, tests and bounds, and that no handle is left behind.
#include "ormund/drawing/regions/CRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "ormund/core/CException.h"
#include "platform/ui/ui_test_support.h"

namespace region_test {

using namespace Ormund;

// Builds small regions, applies one operation after another and checks the outcome by bounds, by
// counting covered pixels or by probing single points. Rectangles are half-open: right and bottom
// edges lie outside, which explains the touching cases and the areas. Combining calls answer
// whether anything is left, so false means an empty result, while real failures raise
// CSystemError. Regions own their handles, and a raw handle from CopyOut belongs to the caller.
class RegionTest : public twtest::UiTest {};

// Pixels covered within a window, for shapes too small to need more.
int32_t Area(const CRegion& r, const CRect& window = CRect(-50, -50, 250, 250)) {
  // Tests every point of the window, 300 by 300 by default, and counts nothing outside it.
  int32_t n = 0;
  for (int32_t y = window.top; y < window.bottom; ++y)
    for (int32_t x = window.left; x < window.right; ++x) n += r.ContainsPoint(CPoint(x, y));
  return n;
}

// std::round is overloaded, so this wrapper gives the mapping calls one function to point at.
// Halves round away from zero.
double Round(double v) { return std::round(v); }

TEST_F(RegionTest, ConstructorsAndBounds) {
  EXPECT_TRUE(CRegion().IsEmpty());
  EXPECT_TRUE(CRegion(10, 10, 10, 20).IsEmpty());
  CRegion r(CRect(1, 2, 11, 22));
  EXPECT_TRUE(r.IsNotEmpty());
  EXPECT_TRUE(r.IsRectangular());
  EXPECT_EQ(r.GetBoundsRect(), CRect(1, 2, 11, 22));
  EXPECT_EQ(Area(r), 200);
  EXPECT_TRUE(CRegion(1, 2, 11, 22).Equals(r));

  CRegion copy(r);
  EXPECT_NE(copy.GetHandle(), r.GetHandle());
  EXPECT_TRUE(copy.Equals(r));
  copy.Offset(5, 0);
  EXPECT_EQ(r.GetBoundsRect(), CRect(1, 2, 11, 22)) << "copies are deep";

  // The handle's contents are copied and r keeps its own handle.
  CRegion fromHandle(r.GetHandle());
  EXPECT_TRUE(fromHandle.Equals(r));
  // The copy was moved to (6, 2, 16, 22), so the overlap with r starts at x 6 and ends at r's
  // right edge, 11.
  CRegion both(r, copy, platform::CombineMode::kAnd);
  EXPECT_EQ(both.GetBoundsRect(), CRect(6, 2, 11, 22));
}

TEST_F(RegionTest, AssignmentCopiesAndSelfAssignmentKeeps) {
  CRegion a(0, 0, 5, 5);
  CRegion b;
  b = a;
  EXPECT_TRUE(b.Equals(a));
  const platform::RegionHandle h = a.GetHandle();
  CRegion& alias = a;
  a = alias;
  // Self-assignment must keep the very same handle, not just equal contents.
  EXPECT_EQ(a.GetHandle(), h);
  EXPECT_EQ(a.GetBoundsRect(), CRect(0, 0, 5, 5));

  platform::RegionHandle out = a.CopyOut();
  ASSERT_TRUE(out);
  CRegion back(out);
  EXPECT_TRUE(back.Equals(a));
  CRegion other(3, 3, 4, 4);
  // Given an existing handle, CopyOut overwrites that one and returns it, so there is still a
  // single handle to delete at the end.
  EXPECT_EQ(other.CopyOut(out), out);
  back.Assign(out);
  EXPECT_TRUE(back.Equals(other));
  EXPECT_TRUE(platform::DeleteObject(out));
}

TEST_F(RegionTest, CombinationsAnswerWhetherAnythingIsLeft) {
  CRegion a(0, 0, 10, 10);
  EXPECT_TRUE(a.Unite(CRegion(10, 0, 20, 10)));
  EXPECT_EQ(a.GetBoundsRect(), CRect(0, 0, 20, 10));
  EXPECT_TRUE(a.IsRectangular());
  // Cutting x 5 to 15 out of a 20 by 10 strip leaves two 5 by 10 pieces, 100 pixels. The next
  // intersection falls wholly into the gap, hence false.
  EXPECT_TRUE(a.Subtract(CRegion(5, 0, 15, 10)));
  EXPECT_TRUE(a.IsComplex());
  EXPECT_EQ(Area(a), 100);
  EXPECT_FALSE(a.Intersect(CRegion(6, 0, 14, 10)));
  EXPECT_TRUE(a.IsEmpty());

  CRegion x(0, 0, 10, 10);
  EXPECT_TRUE(x.ExclusiveOr(CRegion(5, 5, 15, 15)));
  // 100 + 100 minus twice the 25 shared pixels.
  EXPECT_EQ(Area(x), 150);
  (x |= CRegion(5, 5, 10, 10)) -= CRegion(0, 0, 15, 5);
  // Filling the overlap gives 175; removing the top five rows takes 50 of them.
  EXPECT_EQ(Area(x), 125);
  // Rows 5 to 9 remain: 50 pixels of the first square and 25 of the second beyond x 10.
  EXPECT_EQ(Area(x.IntersectWith(CRegion(0, 0, 15, 10))), 75);

  CRegion result;
  EXPECT_TRUE(UniteRegions(CRegion(0, 0, 2, 2), CRegion(2, 0, 4, 2), result));
  EXPECT_EQ(Area(result), 8);
  // The squares touch at x 2 but share no pixel, because the right edge is exclusive.
  EXPECT_FALSE(IntersectRegions(CRegion(0, 0, 2, 2), CRegion(2, 0, 4, 2), result));
  EXPECT_TRUE(SubtractRegions(CRegion(0, 0, 4, 2), CRegion(2, 0, 4, 2), result));
  EXPECT_EQ(result.GetBoundsRect(), CRect(0, 0, 2, 2));
  EXPECT_TRUE(ExclusiveOrRegions(CRegion(0, 0, 4, 2), CRegion(2, 0, 6, 2), result));
  EXPECT_EQ(Area(result), 8);
  result.AssignDifference(CRegion(0, 0, 4, 4), CRegion(1, 1, 3, 3));
  EXPECT_EQ(Area(result), 12);
}

TEST_F(RegionTest, SettersReplaceTheContents) {
  CRegion r(0, 0, 100, 100);
  r.SetRectCoords(1, 1, 3, 3);
  EXPECT_EQ(Area(r), 4);
  r.AssignRect(CRect(0, 0, 1, 1));
  EXPECT_EQ(Area(r), 1);
  r.SetFrame(CRect(0, 0, 10, 10), CRect(2, 2, 8, 8));
  // 10 by 10 minus the 6 by 6 hole.
  EXPECT_EQ(Area(r), 64);
  EXPECT_FALSE(r.ContainsPoint(CPoint(5, 5)));
  EXPECT_TRUE(r.IntersectsRect(CRect(0, 0, 3, 3)));
  // This rectangle lies inside the hole: the test looks at the region itself, not its bounds.
  EXPECT_FALSE(r.IntersectsRect(CRect(3, 3, 7, 7)));
  r.SetEmpty();
  EXPECT_TRUE(r.IsEmpty());
}

TEST_F(RegionTest, GridCellsSitAtTheirStepsRowsOuterColumnsInner) {
  CRegion r;
  // The last two points are cell size and gap, so the steps are 12 across and 14 down. The bounds
  // are 3 * 10 + 2 * 2 = 34 wide and 2 * 10 + 4 = 24 high.
  r.SetGrid(CPoint(0, 0), 3, 2, CPoint(10, 10), CPoint(2, 4));
  EXPECT_EQ(Area(r), 600);
  EXPECT_EQ(r.GetBoundsRect(), CRect(0, 0, 34, 24));
  for (int32_t left : {0, 12, 24})
    for (int32_t top : {0, 14}) {
      EXPECT_TRUE(r.ContainsPoint(CPoint(left, top))) << left << "," << top;
      EXPECT_TRUE(r.ContainsPoint(CPoint(left + 9, top + 9)));
      EXPECT_FALSE(r.ContainsPoint(CPoint(left + 10, top + 10)));
    }
  r.SetGrid(CPoint(100, 50), 2, 1, CPoint(3, 3), CPoint(0, 0));
  EXPECT_EQ(r.GetBoundsRect(), CRect(100, 50, 106, 53));
  EXPECT_TRUE(r.IsRectangular()) << "touching cells merge";
  // A zero or negative count is no error; it empties whatever the region held before.
  for (auto [columns, rows] : {std::pair{0, 2}, {3, 0}, {-1, 5}}) {
    r.SetGrid(CPoint(0, 0), columns, rows, CPoint(10, 10), CPoint(2, 4));
    EXPECT_TRUE(r.IsEmpty());
  }
}

TEST_F(RegionTest, OutlineInsideIsTheBorderRingOutsideTheRingWithoutCorners) {
  CRegion inside(0, 0, 10, 10);
  inside.MakeOutline(true);
  // The ring is what a one-pixel inset leaves over: 100 - 64 = 36.
  EXPECT_EQ(Area(inside), 36);
  EXPECT_TRUE(inside.ContainsPoint(CPoint(0, 0)));
  EXPECT_TRUE(inside.ContainsPoint(CPoint(9, 9)));
  EXPECT_FALSE(inside.ContainsPoint(CPoint(1, 1)));

  CRegion outside(0, 0, 10, 10);
  outside.MakeOutline(false);
  // Four sides of 10 pixels. A full ring around the square would have 144 - 100 = 44, and the four
  // corners are left out.
  EXPECT_EQ(Area(outside), 40);
  EXPECT_TRUE(outside.ContainsPoint(CPoint(-1, 0)));
  EXPECT_TRUE(outside.ContainsPoint(CPoint(10, 9)));
  EXPECT_FALSE(outside.ContainsPoint(CPoint(-1, -1)));
  EXPECT_FALSE(outside.ContainsPoint(CPoint(10, 10)));
  EXPECT_FALSE(outside.ContainsPoint(CPoint(0, 0)));

  CRegion thin(0, 0, 1, 5);
  thin.MakeOutline(true);
  EXPECT_EQ(Area(thin), 5) << "a one-pixel line is all edge";
}

TEST_F(RegionTest, MovesAndAnchors) {
  CRegion r(0, 0, 10, 20);
  r.Offset(5, -5);
  EXPECT_EQ(r.GetBoundsRect(), CRect(5, -5, 15, 15));
  r.OffsetByPoint(CPoint(1, 1));
  // Subtracts the point, undoing the total move of (6, -4).
  r.OffsetByNegatedPoint(CPoint(6, -4));
  EXPECT_EQ(r.GetBoundsRect(), CRect(0, 0, 10, 20));
  // The fractions choose which spot of the bounds lands on the point: 0.5 and 0.5 is the middle,
  // so the left is 100 - 5 and the top 100 - 10. With 1.0 and 0.0 it is the top right corner.
  r.MoveToAnchor(CPoint(100, 100), 0.5, 0.5, &Round);
  EXPECT_EQ(r.GetBoundsRect(), CRect(95, 90, 105, 110));
  r.MoveToAnchor(CPoint(0, 0), 1.0, 0.0, &Round);
  EXPECT_EQ(r.GetBoundsRect(), CRect(-10, 0, 0, 20));
}

TEST_F(RegionTest, MapToRectScalesTheBoundsOntoTheRect) {
  CRegion r(0, 0, 10, 10);
  r.MapToRect(CRect(100, 100, 120, 110));
  EXPECT_EQ(r.GetBoundsRect(), CRect(100, 100, 120, 110));
  EXPECT_EQ(Area(r), 200);

  // Shapes scale with their box: an L keeps its proportions.
  CRegion l(0, 0, 2, 4);
  l.Unite(CRegion(0, 2, 4, 4));
  // The 4 by 4 box becomes 8 by 4, so x doubles and y stays, turning 12 pixels into 24. Point (14,
  // 10) comes from (2, 0), the L's open corner.
  l.MapToRect(CRect(10, 10, 18, 14));
  EXPECT_EQ(Area(l), 24);
  EXPECT_FALSE(l.ContainsPoint(CPoint(14, 10)));
  EXPECT_TRUE(l.ContainsPoint(CPoint(17, 13)));

  l.MapToRect(CRect(5, 5, 5, 10));
  EXPECT_TRUE(l.IsEmpty()) << "a rect without area empties the region";
  CRegion empty;
  empty.MapToRect(CRect(0, 0, 10, 10));
  EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(RegionTest, MapRectMapsTheBoundsBetweenFrames) {
  CRegion r(10, 10, 20, 20);
  // The scale is 50 / 100 across and 200 / 100 down, so x 10 to 20 becomes 5 to 10 and y becomes
  // 20 to 40.
  r.MapRect(CRect(0, 0, 100, 100), CRect(0, 0, 50, 200), &Round);
  EXPECT_EQ(r.GetBoundsRect(), CRect(5, 20, 10, 40));
  r.MapRect(CRect(0, 0, 0, 100), CRect(30, 30, 60, 60), &Round);
  EXPECT_TRUE(r.IsEmpty()) << "a zero-width frame collapses the box";

  CRegion inset(0, 0, 20, 10);
  inset.InsetBounds(2, 1);
  EXPECT_EQ(inset.GetBoundsRect(), CRect(2, 1, 18, 9));
  // Negative insets grow the bounds, undoing the step before.
  inset.InsetBounds(-2, -1);
  EXPECT_EQ(inset.GetBoundsRect(), CRect(0, 0, 20, 10));
}

TEST_F(RegionTest, RefusedOperationsRaiseTheirSystemErrors) {
  // A move past the coordinate range is refused: code 0, region unchanged.
  CRegion r(INT32_MAX - 10, 0, INT32_MAX - 1, 5);
  try {
    // The right edge INT32_MAX - 1 plus 100 does not fit, so the move must throw.
    r.Offset(100, 0);
    FAIL() << "no error";
  } catch (const CSystemError& e) {
    EXPECT_EQ(e.GetCode(), 0u);
  }
  EXPECT_EQ(r.GetBoundsRect(), CRect(INT32_MAX - 10, 0, INT32_MAX - 1, 5));

  // Scaling past the range fails and leaves the region empty.
  CRegion big(0, 0, 2, 2);
  big.Unite(CRegion(4, 4, 6, 6));
  // The target's width is 2^32 - 1, more than an int32_t holds. Unlike the refused move above,
  // this failure loses the old contents.
  EXPECT_THROW(big.MapToRect(CRect(INT32_MIN, 0, INT32_MAX, 10)), CSystemError);
  EXPECT_TRUE(big.IsEmpty());

  // A region whose handle is gone refuses combinations with code 14.
  CRegion gone;
  // Without a handle, setting and combining throw, but IsEmpty still answers and says true.
  gone.Destroy();
  try {
    gone.SetRectCoords(0, 0, 1, 1);
    FAIL() << "no error";
  } catch (const CSystemError& e) {
    EXPECT_EQ(e.GetCode(), 14u);
  }
  EXPECT_THROW(gone.Unite(r), CSystemError);
  EXPECT_TRUE(gone.IsEmpty());
}

}  // namespace region_test
