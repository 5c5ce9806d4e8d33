/*
 * Checks the arithmetic of points, rectangles and flag words: rounding, wrap-around, containment
 * and conversions between int, short, float and double edges. Rectangles are given as left, top,
 * right, bottom, and the same four slots carry amounts per edge when one is passed as margins.
 * Many inputs are chosen so that a slightly different way of calculating would give another
 * result.
 */
#include "ormund/core/CFlags.h"
#include "ormund/core/CGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace geometry_test {

using namespace Ormund;

TEST(Geometry, CenterYTruncatesTowardZero) {
  // The middle is -1.5, which becomes -1. An arithmetic right shift would round down to -2.
  EXPECT_EQ(CRect(0, 0, 10, -3).CenterY(), -1);
  EXPECT_EQ(CRect(0, 0, 10, 3).CenterY(), 1);
  EXPECT_EQ(CRect(0, 10, 10, 20).CenterY(), 15);
}

TEST(Geometry, SizeAndAreaOfHugeRectsWrapInsteadOfTrapping) {
  const CRect r(-10, 0, LargestInt32(), 5);
  // 2147483647 + 10 is 0x80000009, a negative width. HasArea still says yes below, so it must not
  // rely on the sign of Width.
  EXPECT_EQ(r.Width(), static_cast<int32_t>(0x80000009u));
  EXPECT_EQ(r.GetSize(), CPoint(r.Width(), 5));
  EXPECT_TRUE(r.HasArea());
  EXPECT_FALSE(CRect(5, 0, 5, 10).HasArea());
}

TEST(Geometry, MoveInside) {
  struct Case {
    CRect rect;
    CRect expected;
  };
  // MoveInside slides the rectangle and keeps its size: 90..110 is 10 too far right and becomes
  // 80..100. If it is larger than the container, the left or top edge wins: -10..200 becomes
  // 0..210 and still sticks out on the right.
  const CRect container(0, 0, 100, 100);
  const Case cases[] = {
      {{90, 10, 110, 30}, {80, 10, 100, 30}},  // sticks out on the right
      {{-5, -7, 15, 13}, {0, 0, 20, 20}},      // sticks out on the left and top
      {{10, 95, 20, 105}, {10, 90, 20, 100}},  // sticks out at the bottom
      {{-10, 0, 200, 50}, {0, 0, 210, 50}},    // wider: lines up on the left
      {{0, -20, 10, 130}, {0, 0, 10, 150}},    // taller: lines up at the top
      {{20, 20, 30, 30}, {20, 20, 30, 30}},    // already inside
  };
  for (const Case& c : cases) {
    CRect r = c.rect;
    r.MoveInside(container);
    EXPECT_EQ(r, c.expected) << c.rect.left << "," << c.rect.top;
  }
}

TEST(Geometry, OffsetsEdgesAndMargins) {
  CRect r(1, 2, 3, 4);
  r += CPoint(10, 20);
  EXPECT_EQ(r, CRect(11, 22, 13, 24));
  r -= CPoint(1, 2);
  EXPECT_EQ(r, CRect(10, 20, 12, 22));
  // Each edge is added to its counterpart, so the size can change: the right edge goes from 12 to
  // 14, the left only from 10 to 11.
  r.AddEdges(CRect(1, 1, 2, 2));
  EXPECT_EQ(r, CRect(11, 21, 14, 24));
  r.SubtractEdges(CRect(1, 1, 2, 2));
  EXPECT_EQ(r, CRect(10, 20, 12, 22));

  CRect box(0, 0, 100, 50);
  // Margins count inward, so right and bottom are subtracted: 100 - 3 = 97 and 50 - 4 = 46.
  box.InsetByMargins(CRect(1, 2, 3, 4));
  EXPECT_EQ(box, CRect(1, 2, 97, 46));
  EXPECT_TRUE(box.NotEquals(CRect(1, 2, 97, 47)));

  CPoint p(3, 4);
  p += CPoint(1, 1);
  p -= CPoint(0, 2);
  EXPECT_EQ(p, CPoint(4, 3));
  EXPECT_EQ(p.Map([](double v) { return v; }), p);
}

TEST(Geometry, IntersectAndContain) {
  CRect a(0, 0, 10, 10);
  EXPECT_TRUE(a.IntersectWith(CRect(5, -5, 20, 8)));
  EXPECT_EQ(a, CRect(5, 0, 10, 8));
  CRect b(0, 0, 10, 10);
  EXPECT_FALSE(b.IntersectWith(CRect(10, 0, 20, 10)));  // touching edges: no area
  // Without a common area the rectangle is set to zeros and does not keep the touching edge at 10.
  EXPECT_EQ(b, CRect(0, 0, 0, 0));

  const CRect c(0, 0, 10, 10);
  // Left and top edges belong to the rectangle, right and bottom edges do not.
  EXPECT_TRUE(c.ContainsPoint(CPoint(0, 0)));
  EXPECT_TRUE(c.ContainsPoint(CPoint(9, 9)));
  EXPECT_FALSE(c.ContainsPoint(CPoint(10, 5)));
  EXPECT_FALSE(c.ContainsPoint(CPoint(5, 10)));
}

TEST(Geometry, ConversionsBetweenRectangleKinds) {
  // Truncation toward zero from the real kinds.
  EXPECT_EQ(CRect(CFloatRect(-1.7f, 1.7f, -0.5f, 2.99f)), CRect(-1, 1, 0, 2));
  // A value too large for an int and a NaN both give INT32_MIN.
  EXPECT_EQ(CRect(CRealRect(-1.7, 1.7, 1e300, std::nan(""))), CRect(-1, 1, INT32_MIN, INT32_MIN));
  // Only the low 16 bits survive the way down to short edges.
  EXPECT_EQ(CShortRect(CRect(40000, -40000, 32767, -32768)),
            CShortRect(-25536, 25536, 32767, -32768));
  // Truncation comes first, then the cut to 16 bits: 40000.9 becomes 40000, and 40000 - 65536 =
  // -25536.
  EXPECT_EQ(CShortRect(CRealRect(40000.9, -1.5, 0, 0)), CShortRect(-25536, -1, 0, 0));
  // Widening conversions are exact.
  EXPECT_EQ(CRect(CShortRect(-1, 2, -32768, 32767)), CRect(-1, 2, -32768, 32767));
  EXPECT_EQ(CRealRect(CRect(INT32_MIN, 0, LargestInt32(), 1)),
            CRealRect(-2147483648.0, 0, 2147483647.0, 1));
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold.
  EXPECT_EQ(CFloatRect(CRect(16777217, 0, 0, 0)).left, 16777216.0f);
  // A double beyond the float range becomes the largest float, not infinity.
  EXPECT_EQ(CFloatRect(CRealRect(1e300, 0.1, 0, 0)),
            CFloatRect(std::numeric_limits<float>::max(), 0.1f, 0, 0));
  // The forms with a function apply it before truncating.
  EXPECT_EQ(CRect(CRealRect(1.2, -1.2, 0, 0), [](double v) { return std::ceil(v); }),
            CRect(2, -1, 0, 0));
  // Floor gives -3. Truncating first would give -2, which floor leaves alone.
  EXPECT_EQ(ApplyThenTruncateToInt(-2.5, [](double v) { return std::floor(v); }), -3);
}

TEST(Geometry, Constants) {
  // All four edges hold the maximum, so this rectangle has neither width nor height.
  EXPECT_EQ(kLargestRect, CRect(LargestInt32(), LargestInt32(), LargestInt32(), LargestInt32()));
  EXPECT_EQ(kLargestShortRect.bottom, LargestInt16());
  EXPECT_EQ(kZeroRealRect, CRealRect());
  EXPECT_EQ(MinInt32(-3, 2), -3);
}

TEST(Flags, TestAddRemoveSetOrClear) {
  FlagWord w = 0;
  EXPECT_EQ(AddFlags(w, 0x5), 0x5u);
  // One common bit is enough; 0x100 is not set.
  EXPECT_TRUE(TestAnyFlags(w, 0x4 | 0x100));
  EXPECT_FALSE(TestAnyFlags(w, 0x2));
  EXPECT_EQ(SetOrClearFlags(w, 0x30, true), 0x35u);
  // 0x35 without 0x11 is 0x24. Bit 0x1 was never the only one asked for, and 0x10 goes with it.
  EXPECT_EQ(SetOrClearFlags(w, 0x11, false), 0x24u);  // only the given bits go
  RemoveFlags(w, 0x4);
  EXPECT_EQ(w, 0x20u);
  ClearAllFlags(w);
  EXPECT_EQ(w, 0u);
}

}  // namespace geometry_test
