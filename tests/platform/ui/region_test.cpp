/*
 * Exercises regions on two levels: through handle calls such as CombineRgn and ExtCreateRegion,
 * and directly on Region values. The handle tests build small rectangles, combine them, read back
 * the kind, the box or the rectangle list, and delete their handles at the end. The value tests
 * draw random regions from a fixed seed and compare them pixel by pixel with a plain boolean of
 * the operands. Both rest on one rule: a region has a single canonical rectangle list, so equal
 * shapes can be checked by comparing lists.
 */
#include "platform/ui/region.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/syserror.h"
#include "platform/ui/gdi.h"
#include "ui_test_support.h"

namespace region_test {

using namespace platform;

class Regions : public twtest::UiTest {};

TEST_F(Regions, ZeroWidthRectangleIsNull) {
  // Left and right are both 10, so the rectangle holds no column of pixels although it is 10 rows
  // high. It is still a real object that has to be deleted.
  const RegionHandle r = CreateRectRgn(10, 10, 10, 20);
  Rect box{1, 1, 1, 1};
  EXPECT_EQ(GetRgnBox(r, &box), RegionKind::kNull);
  EXPECT_TRUE(box.IsEmpty());
  EXPECT_FALSE(PtInRegion(r, 10, 10));
  DeleteObject(r);
}

TEST_F(Regions, EdgesGivenInEitherOrder) {
  // The corners arrive as (10, 20) and (0, 5); creation sorts each axis, which gives 0..10 across
  // and 5..20 down.
  const RegionHandle a = CreateRectRgn(10, 20, 0, 5);
  Rect box;
  EXPECT_EQ(GetRgnBox(a, &box), RegionKind::kSimple);
  EXPECT_EQ(box, (Rect{0, 5, 10, 20}));
  DeleteObject(a);
}

TEST_F(Regions, OverlappingRectanglesMakeAComplexRegion) {
  const RegionHandle a = CreateRectRgn(0, 0, 10, 10);
  const RegionHandle b = CreateRectRgn(5, 5, 20, 15);
  // CombineRgn writes into a region that already exists, so an empty one is made to receive the
  // result.
  const RegionHandle u = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(u, a, b, CombineMode::kOr), RegionKind::kComplex);
  Rect box;
  // The box spans both rectangles, including corners that the region itself does not cover.
  GetRgnBox(u, &box);
  EXPECT_EQ(box, (Rect{0, 0, 20, 15}));
  RegionData data;
  ASSERT_TRUE(GetRegionData(u, data));
  // One rectangle per band of rows: rows 0..5 hold only a, rows 5..10 hold both, joined into
  // 0..20, and rows 10..15 hold only b.
  EXPECT_EQ(data.rects, (std::vector<Rect>{{0, 0, 10, 5}, {0, 5, 20, 10}, {5, 10, 20, 15}}));
  // Right and bottom edges are outside.
  EXPECT_TRUE(PtInRegion(u, 0, 0));
  // (19, 14) is the last pixel inside the right and bottom edges 20 and 15; the next two checks
  // step over one edge each.
  EXPECT_TRUE(PtInRegion(u, 19, 14));
  EXPECT_FALSE(PtInRegion(u, 20, 14));
  EXPECT_FALSE(PtInRegion(u, 19, 15));
  // This point is inside the bounding box but right of the top band, which ends at 10, so a test
  // against the box alone would get it wrong.
  EXPECT_FALSE(PtInRegion(u, 12, 2));
  // The two share the single pixel (19, 14), and that is enough.
  EXPECT_TRUE(RectInRegion(u, Rect{19, 14, 30, 30}));
  EXPECT_FALSE(RectInRegion(u, Rect{20, 0, 30, 30}));
  // This rectangle fills the notch at the top right. It touches the region along x = 10 and y = 5
  // but shares no pixel with it.
  EXPECT_FALSE(RectInRegion(u, Rect{10, 0, 20, 5}));
  for (RegionHandle h : {a, b, u}) DeleteObject(h);
}

TEST_F(Regions, CombineModesAsATable) {
  struct Case {
    CombineMode mode;
    RegionKind kind;
    std::vector<Rect> rects;
  };
  // Expected results for a = 0..10 and b = 5..15 on both axes. XOR, for example, leaves row band
  // 5..10 with two spans, 0..5 and 10..15, because the shared middle drops out. One rectangle
  // makes a simple region, several a complex one, and copy ignores b.
  const Case cases[] = {
      {CombineMode::kAnd, RegionKind::kSimple, {{5, 5, 10, 10}}},
      {CombineMode::kDiff, RegionKind::kComplex, {{0, 0, 10, 5}, {0, 5, 5, 10}}},
      {CombineMode::kXor,
       RegionKind::kComplex,
       {{0, 0, 10, 5}, {0, 5, 5, 10}, {10, 5, 15, 10}, {5, 10, 15, 15}}},
      {CombineMode::kCopy, RegionKind::kSimple, {{0, 0, 10, 10}}},
  };
  const RegionHandle a = CreateRectRgn(0, 0, 10, 10);
  const RegionHandle b = CreateRectRgn(5, 5, 15, 15);
  // The same destination serves each mode in turn, so a combination must replace whatever the
  // previous one left.
  const RegionHandle out = CreateRectRgn(0, 0, 0, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind) << int(c.mode);
    RegionData data;
    GetRegionData(out, data);
    EXPECT_EQ(data.rects, c.rects) << int(c.mode);
  }
  // Apart: AND is null.
  const RegionHandle far = CreateRectRgn(100, 100, 101, 101);
  EXPECT_EQ(CombineRgn(out, a, far, CombineMode::kAnd), RegionKind::kNull);
  // The destination may be a source.
  EXPECT_EQ(CombineRgn(a, a, b, CombineMode::kOr), RegionKind::kComplex);
  // Touching rectangles merge into one.
  const RegionHandle left = CreateRectRgn(0, 0, 5, 5);
  const RegionHandle right = CreateRectRgn(5, 0, 9, 5);
  // The spans 0..5 and 5..9 cover the same rows and meet at 5, so they must come back as the one
  // span 0..9.
  EXPECT_EQ(CombineRgn(out, left, right, CombineMode::kOr), RegionKind::kSimple);
  const RegionHandle below = CreateRectRgn(0, 5, 9, 7);
  // Here the merge is vertical: rows 0..5 and 5..7 both hold the span 0..9 and become one
  // rectangle 7 high. The destination is also the first source.
  EXPECT_EQ(CombineRgn(out, out, below, CombineMode::kOr), RegionKind::kSimple);
  for (RegionHandle h : {a, b, out, far, left, right, below}) DeleteObject(h);
}

TEST_F(Regions, DataOutAndBackIsEqual) {
  const RegionHandle a = CreateRectRgn(0, 0, 10, 10);
  const RegionHandle b = CreateRectRgn(3, 3, 6, 20);
  // XOR removes columns 3..6 from rows 3..10 of a and adds them below it in rows 10..20, so the
  // data has a split band as well as plain ones.
  CombineRgn(a, a, b, CombineMode::kXor);
  RegionData data;
  ASSERT_TRUE(GetRegionData(a, data));
  const RegionHandle back = ExtCreateRegion(nullptr, data);
  EXPECT_TRUE(EqualRgn(a, back));
  // Equality covers position as well as shape: one pixel to the right is already a different
  // region.
  OffsetRgn(back, 1, 0);
  EXPECT_FALSE(EqualRgn(a, back));
  for (RegionHandle h : {a, b, back}) DeleteObject(h);
}

TEST_F(Regions, ScaledDataDoublesWidths) {
  // The framework's MapToRect: (0, 0, 10, 10) onto (100, 100, 120, 110).
  const RegionHandle a = CreateRectRgn(0, 0, 10, 10);
  const RegionHandle hole = CreateRectRgn(2, 2, 4, 4);
  CombineRgn(a, a, hole, CombineMode::kDiff);
  RegionData data;
  GetRegionData(a, data);
  // Only the two scale factors are set: x doubles and y stays as it is.
  XForm scale;
  scale.m11 = 2;
  scale.m22 = 1;
  const RegionHandle scaled = ExtCreateRegion(&scale, data);
  // Scaling turns 0..10 into 0..20 across; the move then gives 100..120 by 100..110.
  OffsetRgn(scaled, 100, 100);
  Rect box;
  EXPECT_EQ(GetRgnBox(scaled, &box), RegionKind::kComplex);
  EXPECT_EQ(box, (Rect{100, 100, 120, 110}));
  // The hole 2..4 becomes 4..8 across and keeps 2..4 down, so after the move it covers 104..108 by
  // 102..104. The points tested are its first pixel, its last pixel and the one just right of it.
  EXPECT_FALSE(PtInRegion(scaled, 104, 102));
  EXPECT_FALSE(PtInRegion(scaled, 107, 103));
  EXPECT_TRUE(PtInRegion(scaled, 108, 103));
  // Rotation or shear is refused.
  XForm shear;
  shear.m12 = 0.5f;
  // The last error is cleared first, so the code checked below must come from the refused call.
  SetLastError(0);
  EXPECT_FALSE(ExtCreateRegion(&shear, data));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  for (RegionHandle h : {a, hole, scaled}) DeleteObject(h);
}

TEST_F(Regions, ExtCreateRegionUnitesAnyRectangles) {
  RegionData data;
  // The list is out of order and holds an overlap, a rectangle of zero width and a repeat. None of
  // these may show in the result, which must equal the plain OR of the two real rectangles.
  data.rects = {{5, 5, 15, 15}, {0, 0, 10, 10}, {3, 3, 3, 9}, {0, 0, 10, 10}};
  const RegionHandle a = ExtCreateRegion(nullptr, data);
  const RegionHandle b = CreateRectRgn(0, 0, 10, 10);
  const RegionHandle c = CreateRectRgn(5, 5, 15, 15);
  CombineRgn(b, b, c, CombineMode::kOr);
  EXPECT_TRUE(EqualRgn(a, b));
  // Edges beyond the coordinate range fail.
  XForm huge;
  // An edge at 15 would land at 1.5e11, far outside a 32-bit coordinate.
  huge.m11 = 1e10f;
  EXPECT_FALSE(ExtCreateRegion(&huge, data));
  ResetUiDiagnosticCounters();
  for (RegionHandle h : {a, b, c}) DeleteObject(h);
}

TEST_F(Regions, SetRectAndOffset) {
  const RegionHandle r = CreateRectRgn(0, 0, 1, 1);
  // Setting replaces the old 1 x 1 shape rather than adding to it; moving 2..4 by 3..5 back by (2,
  // 3) then gives 0..2 on both axes.
  ASSERT_TRUE(SetRectRgn(r, 2, 3, 4, 5));
  EXPECT_EQ(OffsetRgn(r, -2, -3), RegionKind::kSimple);
  Rect box;
  GetRgnBox(r, &box);
  EXPECT_EQ(box, (Rect{0, 0, 2, 2}));
  // A move past the coordinate range fails and changes nothing.
  EXPECT_EQ(OffsetRgn(r, INT32_MAX, 0), RegionKind::kError);
  // The right edge 2 plus INT32_MAX does not fit, so the box read back must be the one from before
  // the call.
  GetRgnBox(r, &box);
  EXPECT_EQ(box, (Rect{0, 0, 2, 2}));
  DeleteObject(r);
}

TEST(RegionValues, OffsetSaturatesAndStaysCanonical) {
  Region r = Region::FromRects({{0, 0, 2, 2}, {5, 0, 6, 2}});
  // Unlike OffsetRgn, which refuses such a move, the value class clamps each edge. The first
  // rectangle still fits, ending at INT32_MAX - 1; the second has both edges, 5 and 6, clamped to
  // INT32_MAX.
  r.Offset(INT32_MAX - 3, 0);
  // The second rectangle is squeezed to nothing at the limit.
  EXPECT_EQ(r.Rects(), (std::vector<Rect>{{INT32_MAX - 3, 0, INT32_MAX - 1, 2}}));
  EXPECT_EQ(r.Kind(), RegionKind::kSimple);
}

// Regions against a pixel grid: every combination of random rectangle sets
// covers exactly the pixels the boolean of the two covers says.
TEST(RegionValues, CombinationsMatchPixelSets) {
  // A fixed seed repeats the same rectangles on each run, so a failing round can be reproduced
  // from its number.
  std::mt19937 rng(7);
  // Edges reach 24 at most, so the last covered pixel is 23, and the 25 x 25 scan includes a row
  // and a column that must stay empty.
  std::uniform_int_distribution<int> coord(0, 24);
  for (int round = 0; round < 200; ++round) {
    std::vector<Rect> ra, rb;
    for (int i = 0; i < 4; ++i) {
      // Left may exceed right here. The expected value is taken from a and b after they are built,
      // so the comparison does not depend on how such edges are read.
      ra.push_back({coord(rng), coord(rng), coord(rng), coord(rng)});
      rb.push_back({coord(rng), coord(rng), coord(rng), coord(rng)});
    }
    const Region a = Region::FromRects(ra), b = Region::FromRects(rb);
    for (CombineMode m :
         {CombineMode::kAnd, CombineMode::kOr, CombineMode::kXor, CombineMode::kDiff}) {
      const Region c = Region::Combine(a, b, m);
      for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) {
          // This tests the combination given its operands; FromRectsCoversTheUnionCanonically
          // tests the operands themselves against raw rectangles.
          const bool ia = a.Contains(x, y), ib = b.Contains(x, y);
          const bool want = m == CombineMode::kAnd   ? ia && ib
                            : m == CombineMode::kOr  ? ia || ib
                            : m == CombineMode::kXor ? ia != ib
                                                     : ia && !ib;
          ASSERT_EQ(c.Contains(x, y), want) << round << " " << int(m) << " " << x << "," << y;
        }
      // Canonical: the same pixels always give the same rectangles.
      EXPECT_EQ(Region::FromRects(c.Rects()), c);
    }
  }
}

// Canonical by construction: bands top to bottom and apart, spans within a
// band sorted and apart, touching bands different. Two canonical lists
// covering the same pixels are the same list.
bool IsCanonical(const std::vector<Rect>& rects) {
  // Bands are noted while scanning and compared in a second pass, since two bands can only be
  // compared once the spans of both are known. An empty list yields no bands and counts as
  // canonical.
  std::vector<std::pair<size_t, size_t>> bands;  // first rectangle, count
  for (size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    if (r.IsEmpty()) return false;
    // An equal top means the same band, so the bottoms must agree too. The strict gap refuses
    // spans that merely touch: 0..5 followed by 5..9 should have been stored as 0..9.
    if (i > 0 && r.top == rects[i - 1].top) {
      const Rect& p = rects[i - 1];
      if (r.bottom != p.bottom || r.left <= p.right) return false;
      ++bands.back().second;
      continue;
    }
    // A new band may start exactly where the last one ended, but not above that row.
    if (i > 0 && r.top < rects[i - 1].bottom) return false;
    bands.emplace_back(i, 1);
  }
  for (size_t k = 1; k < bands.size(); ++k) {
    const auto [p, np] = bands[k - 1];
    const auto [c, nc] = bands[k];
    // Bands with a gap between them, or with different span counts, could not be merged, so they
    // are fine as they are.
    if (rects[p].bottom != rects[c].top || np != nc) continue;
    bool same = true;
    for (size_t j = 0; j < nc; ++j)
      same &= rects[p + j].left == rects[c + j].left && rects[p + j].right == rects[c + j].right;
    // Touching bands with identical spans should be one taller band: {0, 0, 9, 5} above {0, 5, 9,
    // 7} has to be {0, 0, 9, 7}.
    if (same) return false;
  }
  return true;
}

// Combinations of nothing, single rectangles (touching, nested, equal,
// apart: the cases with shortcuts) and small unions, in every mode and with
// the result written over either operand: the pixels the boolean says, in
// canonical form, so the same rectangles as the band sweep gives.
TEST(RegionValues, ShortcutCasesMatchPixelSetsAndStayCanonical) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coord(0, 12);
  std::uniform_int_distribution<int> shape(0, 9);
  auto randomRect = [&] {
    // Sizes run from 0 to 6, so empty rectangles turn up as well.
    const int l = coord(rng), t = coord(rng);
    return Rect{l, t, l + coord(rng) / 2, t + coord(rng) / 2};
  };
  // Empty, a rectangle sharing edges with or nested in the other operand's,
  // any rectangle, or a union of three.
  auto randomRegion = [&](const Region& other) {
    // One draw in ten is empty. Draws 1 to 3 derive from the other operand when that is a single
    // rectangle; otherwise they fall through to a random one.
    const int k = shape(rng);
    if (k == 0) return Region();
    if (k <= 3 && other.Rects().size() == 1) {
      const Rect r = other.Rects()[0];
      // d runs from 0 to 4. For the first two shapes 0 means exactly touching and more means
      // overlapping; for the third 0 means equal and more means nested, while the rectangle is
      // large enough.
      const int d = coord(rng) / 3;
      if (k == 1) return Region(Rect{r.right - d, r.top, r.right + 4, r.bottom});
      if (k == 2) return Region(Rect{r.left, r.bottom - d, r.right, r.bottom + 3});
      return Region(Rect{r.left + d, r.top + d, r.right - d, r.bottom - d});
    }
    if (k <= 6) return Region(randomRect());
    return Region::FromRects({randomRect(), randomRect(), randomRect()});
  };
  const CombineMode modes[] = {CombineMode::kAnd, CombineMode::kOr, CombineMode::kXor,
                               CombineMode::kDiff, CombineMode::kCopy};
  for (int round = 0; round < 1500; ++round) {
    const Region first = randomRegion(Region());
    // Half the rounds keep the first region as it is and the others derive a from it; b is then
    // built from a, so touching, nested and equal pairs come up often.
    const Region a = shape(rng) < 5 ? first : randomRegion(first);
    const Region b = randomRegion(a);
    for (CombineMode m : modes) {
      const Region c = Region::Combine(a, b, m);
      ASSERT_TRUE(IsCanonical(c.Rects())) << round << " " << int(m);
      for (int y = -1; y < 20; ++y)
        for (int x = -1; x < 20; ++x) {
          const bool ia = a.Contains(x, y), ib = b.Contains(x, y);
          const bool want = m == CombineMode::kAnd    ? ia && ib
                            : m == CombineMode::kOr   ? ia || ib
                            : m == CombineMode::kXor  ? ia != ib
                            : m == CombineMode::kDiff ? ia && !ib
                                                      : ia;
          ASSERT_EQ(c.Contains(x, y), want) << round << " " << int(m) << " " << x << "," << y;
        }
      // Copies are overwritten, because a and b are needed unchanged for the remaining modes.
      Region overA = a, overB = b;
      // Writing over an operand must not disturb it before it has been read, so both results must
      // equal the one made in a fresh region.
      overA.SetCombination(overA, b, m);
      overB.SetCombination(a, overB, m);
      EXPECT_EQ(overA, c) << round << " " << int(m);
      EXPECT_EQ(overB, c) << round << " " << int(m);
    }
    // A rectangle cut, against the general combination.
    const Rect q = randomRect();
    Region cut = a;
    cut.IntersectWith(q);
    ASSERT_TRUE(IsCanonical(cut.Rects())) << round;
    for (int y = -1; y < 20; ++y)
      for (int x = -1; x < 20; ++x)
        ASSERT_EQ(cut.Contains(x, y), a.Contains(x, y) && q.Contains(x, y)) << round;
  }
}

// Any rectangles, overlapping, touching, repeated or empty: the union of
// their pixels, canonical.
TEST(RegionValues, FromRectsCoversTheUnionCanonically) {
  std::mt19937 rng(5);
  // Counts start at 0, so the empty list is covered. Edges reach at most 16 + 5 = 21, well inside
  // the scanned grid.
  std::uniform_int_distribution<int> coord(0, 16), count(0, 9);
  for (int round = 0; round < 1000; ++round) {
    std::vector<Rect> rects;
    for (int i = count(rng); i > 0; --i) {
      const int l = coord(rng), t = coord(rng);
      rects.push_back({l, t, l + coord(rng) / 3, t + coord(rng) / 3});
      // The repeat happens when the countdown passes 8 and 4, which puts exact duplicates into the
      // longer lists.
      if (i % 4 == 0) rects.push_back(rects.back());
    }
    // A column and a row of single pixels, as lines make.
    if (round % 5 == 0)
      for (int i = 0; i < 6; ++i) rects.push_back({3, 2 + i, 4, 3 + i});
    if (round % 5 == 1)
      for (int i = 0; i < 6; ++i) rects.push_back({2 + i, 3, 3 + i, 4});
    const Region r = Region::FromRects(rects);
    ASSERT_TRUE(IsCanonical(r.Rects())) << round;
    for (int y = -1; y < 26; ++y)
      for (int x = -1; x < 26; ++x) {
        bool want = false;
        // The expected value comes straight from the input rectangles, without going through
        // Region.
        for (const Rect& q : rects) want |= q.Contains(x, y);
        ASSERT_EQ(r.Contains(x, y), want) << round << " " << x << "," << y;
      }
  }
}

TEST(RegionValues, IntersectWithRectStaysCanonical) {
  Region r = Region::FromRects({{0, 0, 10, 5}, {0, 5, 20, 10}});
  // Cutting at x = 10 leaves both bands with the span 0..10. They differed before the cut, so the
  // merge has to be done again afterwards, and the kind changes from complex to simple.
  r.IntersectWith(Rect{0, 0, 10, 10});
  EXPECT_EQ(r.Rects(), (std::vector<Rect>{{0, 0, 10, 10}}));
  EXPECT_EQ(r.Kind(), RegionKind::kSimple);
}

}  // namespace region_test
