// The pixel-process engine: operands cutting areas by tile grids, their
// stepping orders, and operations walking several operands together.
#include "ormund/pixmaps/process/CPixOperation.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "tiled_test_pixmap.h"

namespace pix_operation_test {

using namespace Ormund;
using twtest::TiledTestPixmap;

// What one callback saw: each operand's described rectangle.
using Pieces = std::vector<std::vector<CRect>>;

// Runs the operation and returns, for each callback, the bounds of its operands in operand order.
// The rectangles are copied out, so they stay valid after the walk has moved on. With the default
// of -1 the callback keeps returning true. Otherwise it returns false on call number stopAfter,
// because the piece is stored before the count is compared: with 1, the first call already stops
// the walk.
Pieces Walk(CPixOperation& operation, int stopAfter = -1) {
  Pieces pieces;
  auto record = [&](CPixOperation& op) {
    std::vector<CRect> seen;
    for (int32_t i = 0; i < op.GetOperandCount(); ++i)
      seen.push_back(op.GetOperand(i)->GetBuffer().GetBounds());
    pieces.push_back(seen);
    return stopAfter < 0 || int(pieces.size()) < stopAfter;
  };
  operation.RunFunctor(record);
  return pieces;
}

// Compares the tiles of two opposite corner pixels. Right and bottom are exclusive, hence the - 1.
// The rectangle must not be empty, or right - 1 would name a pixel left of it.
bool InsideOneTile(const CPixmap& pixmap, const CRect& r) {
  return pixmap.GetTileColumn(r.left) == pixmap.GetTileColumn(r.right - 1) &&
         pixmap.GetTileRow(r.top) == pixmap.GetTileRow(r.bottom - 1);
}

// Neither pixmap is tiled, so nothing cuts the area and one callback receives both rectangles
// whole.
TEST(PixOperation, TwoOneBlockPixmapsTakeOneCall) {
  CMemoryPixmap a(8, 20, 10, 2, 4, 0);
  CMemoryPixmap b(8, 5, 5, 40, 30, 3, 1, 0);
  // The plane arguments come in pairs after the two areas: 0, -1 takes the first pixmap's planes
  // from 0 to the last, and 1, 2 takes planes 1 and 2 of the second.
  CPixOperation op(a, b, CRect(2, 3, 12, 8), CRect(10, 10, 20, 15), 0, -1, 1, 2);
  ASSERT_EQ(op.GetOperandCount(), 2);
  int calls = 0;
  auto check = [&](CPixOperation& o) {
    ++calls;
    const CPixelBuffer& d = o.GetOperand(0)->GetBuffer();
    const CPixelBuffer& s = o.GetOperand(1)->GetBuffer();
    EXPECT_EQ(d.GetBounds(), CRect(2, 3, 12, 8));
    EXPECT_EQ(s.GetBounds(), CRect(10, 10, 20, 15));
    EXPECT_EQ(d.GetPlaneCount(), 2);
    EXPECT_EQ(s.GetFirstPlane(), 1);
    EXPECT_EQ(s.GetPlaneCount(), 2);
    // Rows are 20 bytes and planes 20 x 10 = 200, so pixel (2, 3) of plane 1 lies at 200 + 60 + 2
    // = 262.
    EXPECT_EQ(d.PlaneAddress(1), a.GetBaseAddress() + 20 * 10 + 3 * 20 + 2);
    // The descriptor numbers its planes from the first one taken, so its plane 0 is plane 1 of b,
    // 1200 bytes in. The origin of b is (5, 5), which makes pixel (10, 10) local column 5 of row
    // 5.
    EXPECT_EQ(s.PlaneAddress(0), b.GetBaseAddress() + 40 * 30 + 5 * 40 + 5);
    return true;
  };
  op.RunFunctor(check);
  EXPECT_EQ(calls, 1);
}

// A refused operand is not reported by an exception. It shows only in the operand count, so a
// caller that needs every operand has to check GetOperandCount before running.
TEST(PixOperation, RefusesOperandsThatCannotTakePart) {
  CMemoryPixmap a(8, 20, 10, 1, 4, 0);
  CMemoryPixmap b(8, 8, 8, 1, 4, 0);
  // Clipped to b the second area is 8 wide, not 10.
  CPixOperation clipped(a, b, CRect(0, 0, 10, 5), CRect(0, 0, 10, 5), 0, -1, 0, -1);
  EXPECT_EQ(clipped.GetOperandCount(), 1);
  // An index at or past the operand count gives null, not a stale operand.
  EXPECT_EQ(clipped.GetOperand(1), nullptr);
  CPixOperation outside(a, b, CRect(0, 0, 4, 4), CRect(50, 50, 54, 54), 0, -1, 0, -1);
  EXPECT_EQ(outside.GetOperandCount(), 1);
  // The area starts at x = 30 while the pixmap ends at 20, so even the first operand is refused.
  // Running with no operands then makes no callback.
  CPixOperation none(a, CRect(30, 0, 40, 5), 0, -1);
  EXPECT_EQ(none.GetOperandCount(), 0);
  EXPECT_TRUE(Walk(none).empty());
  CPixOperation empty;
  EXPECT_TRUE(Walk(empty).empty());
}

// The grid lines at x = 64 and 128 cut 10..160 into 54 + 64 + 32 = 150 columns of pixels. The line
// at y = 64 cuts 5..70 into 59 + 6 = 65 rows.
TEST(PixOperand, CutsAnAreaByTheTileGrid) {
  TiledTestPixmap p(8, CRect(0, 0, 256, 128), 1, 64, 64);
  CPixOperand operand(p, CRect(10, 5, 160, 70), 0, -1);
  EXPECT_EQ(operand.GetColumns(), 3);
  EXPECT_EQ(operand.GetFirstColumnWidth(), 54);
  EXPECT_EQ(operand.GetLastColumnWidth(), 32);
  EXPECT_EQ(operand.GetRows(), 2);
  EXPECT_EQ(operand.GetFirstRowHeight(), 59);
  EXPECT_EQ(operand.GetLastRowHeight(), 6);
  std::vector<int32_t> widths;
  while (operand.SelectNext(false)) {
    // Widths are taken from the first row of pieces only, otherwise each column would be listed
    // once per row.
    if (operand.GetCurrentRow() == 0) widths.push_back(operand.GetPiece().Width());
    EXPECT_TRUE(InsideOneTile(p, operand.GetPiece()));
  }
  EXPECT_EQ(widths, (std::vector<int32_t>{54, 64, 32}));
  // The step that fails after the last piece has also released that piece's lock, so a finished
  // loop needs no Rewind.
  EXPECT_EQ(p.TotalLocks(), 0);
}

// With a single column the whole width counts as the first column and the last is 0, not the same
// 30 again. An area outside the pixmap collapses to the empty rectangle and has no piece to
// select.
TEST(PixOperand, SingleColumnAndEmptyAreas) {
  TiledTestPixmap p(8, CRect(0, 0, 256, 128), 1, 64, 64);
  CPixOperand inside(p, CRect(70, 70, 100, 90), 0, -1);
  EXPECT_TRUE(inside.IsSingleTile());
  EXPECT_EQ(inside.GetFirstColumnWidth(), 30);
  EXPECT_EQ(inside.GetLastColumnWidth(), 0);
  CPixOperand outside(p, CRect(300, 0, 310, 10), 0, -1);
  EXPECT_FALSE(outside.HasArea());
  EXPECT_EQ(outside.GetArea(), CRect());
  EXPECT_FALSE(outside.SelectNext(false));
}

// The operand takes only plane 1 of two, so one selected tile costs one lock and the descriptor's
// plane 0 is the pixmap's plane 1.
TEST(PixOperand, SelectTileClampsAndDescribes) {
  TiledTestPixmap p(8, CRect(0, 0, 256, 128), 2, 64, 64);
  CPixOperand operand(p, CRect(10, 5, 160, 70), 1, 1);
  // The valid columns are 0 to 2. Column 9 is refused and the position is left at 3, one past the
  // last, with nothing locked.
  EXPECT_FALSE(operand.SelectTile(9, 0, false));
  EXPECT_EQ(operand.GetCurrentColumn(), 3);
  EXPECT_EQ(p.TotalLocks(), 0);
  ASSERT_TRUE(operand.SelectTile(1, 0, true));
  // Column 1 spans the full tile width 64..128. Row 0 starts at 5, where the area starts, and not
  // at the tile's own top.
  EXPECT_EQ(operand.GetPiece(), CRect(64, 5, 128, 64));
  EXPECT_EQ(p.TotalLocks(), 1);
  // The offsets count from the corner of the piece, here (64, 5), and a size of 0 reaches to the
  // piece's far edge: (64 + 2, 5 + 3) up to (128, 64). Row bytes stay those of the 64-wide tile,
  // not of the narrower piece.
  const CPixelBuffer& b = operand.DescribeTileArea(2, 3, 0, 0);
  EXPECT_EQ(b.GetBounds(), CRect(66, 8, 128, 64));
  EXPECT_EQ(b.PlaneAddress(0), p.At(66, 8, 1));
  EXPECT_EQ(b.GetRowBytes(), 64);
  CPixelBuffer mine;
  // This overload fills the caller's descriptor. Its rectangle again starts at the corner of the
  // piece, independent of the offsets used in the call before.
  operand.DescribeTileArea(mine, 0, 0, 4, 4);
  EXPECT_EQ(mine.GetBounds(), CRect(64, 5, 68, 9));
  EXPECT_EQ(mine.PlaneAddress(0), p.At(64, 5, 1));
  // The same piece again only touches it.
  EXPECT_TRUE(operand.SelectTile(1, 0, true));
  EXPECT_EQ(p.TotalLocks(), 1);
  operand.MarkTileDirty();
  EXPECT_TRUE(p.tiles().at({1, 0, 1}).dirty);
  EXPECT_GE(p.tiles().at({1, 0, 1}).touches, 2);
  // Rewinding gives up the lock and puts the position before the first piece, which is column -1.
  operand.Rewind();
  EXPECT_EQ(p.TotalLocks(), 0);
  EXPECT_EQ(operand.GetCurrentColumn(), -1);
}

// Tiles of 100 over 300 x 200 give three columns and two rows. Each order has to begin at its own
// starting corner: SelectLeftThenUp, for one, reaches all six pieces only when it starts at (2,
// 1).
TEST(PixOperand, EveryStepOrderVisitsEachPieceOnceInOrder) {
  TiledTestPixmap p(8, CRect(0, 0, 300, 200), 1, 100, 100);
  using Step = bool (CPixOperand::*)(bool);
  // The expected order includes the starting piece, since that one is recorded before the first
  // step.
  struct Case {
    Step step;
    std::pair<int, int> start;
    std::vector<std::pair<int, int>> order;
  };
  const std::vector<Case> cases = {
      {&CPixOperand::SelectNext, {0, 0}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
      {&CPixOperand::SelectRightThenUp, {0, 1}, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}},
      {&CPixOperand::SelectLeftThenDown, {2, 0}, {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}}},
      {&CPixOperand::SelectLeftThenUp, {2, 1}, {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}}},
      {&CPixOperand::SelectDownThenRight, {0, 0}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
      {&CPixOperand::SelectDownThenLeft, {2, 0}, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
      {&CPixOperand::SelectUpThenRight, {0, 1}, {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}}},
      {&CPixOperand::SelectUpThenLeft, {2, 1}, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    CPixOperand operand(p, p.GetBounds(), 0, -1);
    std::vector<std::pair<int, int>> seen;
    bool ok = operand.SelectTile(cases[i].start.first, cases[i].start.second, false);
    // Both the first selection and the steps report success through ok, so a step past the last
    // piece ends the loop.
    while (ok) {
      seen.emplace_back(operand.GetCurrentColumn(), operand.GetCurrentRow());
      ok = (operand.*cases[i].step)(false);
    }
    EXPECT_EQ(seen, cases[i].order) << "order " << i + 1;
    EXPECT_EQ(p.TotalLocks(), 0);
  }
  // From before the first piece, SelectNext starts at (0, 0).
  CPixOperand fresh(p, p.GetBounds(), 0, -1);
  ASSERT_TRUE(fresh.SelectNext(false));
  EXPECT_EQ(fresh.GetCurrentColumn(), 0);
  EXPECT_EQ(fresh.GetCurrentRow(), 0);
}

// Two areas tile alike when the grid cuts them at the same distances from their corners, wherever
// they lie. Areas a and b start at 10 and 74 = 10 + 64, so both are cut after 54 pixels. The
// 32-wide tiles of q cut c after 22.
TEST(PixOperand, SameTilingAndBufferCopies) {
  TiledTestPixmap p(8, CRect(0, 0, 256, 256), 1, 64, 64);
  TiledTestPixmap q(8, CRect(0, 0, 256, 256), 1, 32, 32);
  CPixOperand a(p, CRect(10, 10, 100, 100), 0, -1);
  CPixOperand b(p, CRect(74, 10, 164, 100), 0, -1);
  CPixOperand c(q, CRect(10, 10, 100, 100), 0, -1);
  EXPECT_TRUE(a.SameTiling(b));
  EXPECT_FALSE(a.SameTiling(c));
  ASSERT_TRUE(a.SelectNext(false));
  // A copy takes the area but neither the position nor the lock. The single lock counted below
  // belongs to a, which is why a.Reset alone brings the count to 0.
  CPixOperand copy(a);
  EXPECT_EQ(copy.GetArea(), a.GetArea());
  EXPECT_EQ(copy.GetCurrentColumn(), -1);
  EXPECT_EQ(copy.GetBuffer().PlaneAddress(0), nullptr);
  EXPECT_EQ(p.TotalLocks(), 1);
  a.Reset();
  EXPECT_EQ(p.TotalLocks(), 0);
  EXPECT_FALSE(a.HasArea());
  copy.Drop();
  EXPECT_EQ(copy.GetPixmap(), nullptr);
  EXPECT_EQ(copy.GetBuffer().GetPlaneCount(), 0);
}

// The memory pixmap is one block and adds no cuts, so the 3 x 2 grid of p decides the six pieces.
// Pieces of m are those of p moved by (-10, -5): the last starts at (128 - 10, 64 - 5) = (118,
// 59).
TEST(PixOperation, AlignedTilesWalkLeftToRightTopToBottom) {
  TiledTestPixmap p(8, CRect(0, 0, 256, 128), 1, 64, 64);
  CMemoryPixmap m(8, 150, 65, 1, 4, 0);
  CPixOperation op(p, m, CRect(10, 5, 160, 70), m.GetBounds(), 0, -1, 0, -1);
  const Pieces pieces = Walk(op);
  ASSERT_EQ(pieces.size(), 6u);
  EXPECT_EQ(pieces[0][0], CRect(10, 5, 64, 64));
  EXPECT_EQ(pieces[0][1], CRect(0, 0, 54, 59));
  EXPECT_EQ(pieces[1][0], CRect(64, 5, 128, 64));
  EXPECT_EQ(pieces[5][0], CRect(128, 64, 160, 70));
  EXPECT_EQ(pieces[5][1], CRect(118, 59, 150, 65));
  EXPECT_EQ(p.TotalLocks(), 0);
}

TEST(PixOperation, InsideOneTileIsOneCall) {
  TiledTestPixmap p(8, CRect(0, 0, 256, 128), 1, 64, 64);
  CPixOperation op(p, CRect(70, 70, 100, 90), 0, -1);
  EXPECT_EQ(Walk(op).size(), 1u);
}

// The two tile grids are out of step, so pieces have to end at the lines of both. Seen from p, x
// is cut at 64 and 128 by its own tiles and at 64 - 20 = 44 and 108 by those of q. The tiles of p
// alone would give 3 x 2 = 6 pieces, hence the check for more than 6.
TEST(PixOperation, MisalignedTilesAreCutFurther) {
  TiledTestPixmap p(8, CRect(0, 0, 200, 200), 2, 64, 64);
  TiledTestPixmap q(8, CRect(0, 0, 200, 200), 2, 64, 64);
  CMemoryPixmap m(8, 150, 120, 1, 4, 0);
  CPixOperation op;
  op.AddOperand(p, CRect(0, 0, 150, 120), 0, -1);
  op.AddOperand(q, CRect(20, 30, 170, 150), 0, -1);
  op.AddOperand(m, m.GetBounds(), 0, -1);
  ASSERT_EQ(op.GetOperandCount(), 3);
  int64_t pixels = 0;
  std::set<std::pair<int32_t, int32_t>> corners;
  auto check = [&](CPixOperation& o) {
    const CPixelBuffer& a = o.GetOperand(0)->GetBuffer();
    const CPixelBuffer& b = o.GetOperand(1)->GetBuffer();
    const CPixelBuffer& c = o.GetOperand(2)->GetBuffer();
    EXPECT_TRUE(InsideOneTile(p, a.GetBounds()));
    EXPECT_TRUE(InsideOneTile(q, b.GetBounds()));
    EXPECT_EQ(a.GetWidth(), b.GetWidth());
    EXPECT_EQ(a.GetHeight(), c.GetHeight());
    // Corresponding pixels: b is a moved by (20, 30), c is a itself.
    EXPECT_EQ(b.GetLeft(), a.GetLeft() + 20);
    EXPECT_EQ(b.GetTop(), a.GetTop() + 30);
    EXPECT_EQ(c.GetBounds(), a.GetBounds());
    EXPECT_EQ(b.PlaneAddress(1), q.At(b.GetLeft(), b.GetTop(), 1));
    EXPECT_EQ(a.PlaneAddress(0), p.At(a.GetLeft(), a.GetTop(), 0));
    // Insertion fails for a corner seen before, so a piece visited twice is caught here. The pixel
    // total after the walk catches skipped pieces.
    EXPECT_TRUE(corners.insert({a.GetLeft(), a.GetTop()}).second);
    pixels += int64_t{a.GetWidth()} * a.GetHeight();
    return true;
  };
  op.RunFunctor(check);
  EXPECT_EQ(pixels, 150 * 120);
  EXPECT_GT(corners.size(), 6u);
  EXPECT_EQ(p.TotalLocks() + q.TotalLocks(), 0);
}

// Two different tilings may take part, but not a third. The area of r at 30 matches neither p at 0
// nor q at 10 and is refused. At 74 = 64 + 10 the same pixmap falls in step with q and is
// accepted, which makes three operands.
TEST(PixOperation, AThirdTilingIsRefused) {
  TiledTestPixmap p(8, CRect(0, 0, 200, 200), 1, 64, 64);
  TiledTestPixmap q(8, CRect(0, 0, 200, 200), 1, 64, 64);
  TiledTestPixmap r(8, CRect(0, 0, 200, 200), 1, 64, 64);
  CPixOperation op;
  op.AddOperand(p, CRect(0, 0, 100, 100), 0, -1);
  op.AddOperand(q, CRect(10, 10, 110, 110), 0, -1);
  op.AddOperand(r, CRect(30, 30, 130, 130), 0, -1);
  op.AddOperand(r, CRect(74, 74, 174, 174), 0, -1);  // the second tiling again
  EXPECT_EQ(op.GetOperandCount(), 3);
}

// The areas are 30 pixels out of step, so two tilings are in play when the callback stops the
// walk. RunFunctor has to release the locks of both before it returns and leave the operation
// ready for another run.
TEST(PixOperation, FalseStopsTheWalkWithEveryLockReleased) {
  TiledTestPixmap p(8, CRect(0, 0, 256, 256), 3, 64, 64);
  TiledTestPixmap q(8, CRect(0, 0, 256, 256), 3, 64, 64);
  CPixOperation op(p, q, CRect(0, 0, 200, 200), CRect(30, 30, 230, 230), 0, -1, 0, -1);
  EXPECT_EQ(Walk(op, 1).size(), 1u);
  EXPECT_EQ(p.TotalLocks() + q.TotalLocks(), 0);
  // The operation can run again.
  EXPECT_GT(Walk(op).size(), 1u);
}

TEST(PixOperation, FailuresReleaseEverything) {
  TiledTestPixmap p(8, CRect(0, 0, 256, 256), 2, 64, 64);
  TiledTestPixmap q(8, CRect(0, 0, 256, 256), 2, 64, 64);
  CPixOperation op(p, q, CRect(0, 0, 200, 200), CRect(30, 30, 230, 230), 0, -1, 0, -1);
  // Locking in q now fails partway through the walk. The locks already taken in both pixmaps must
  // be gone by the time the exception reaches the caller.
  q.FailLocksAfter(5);
  EXPECT_THROW(Walk(op), std::runtime_error);
  EXPECT_EQ(p.TotalLocks() + q.TotalLocks(), 0);
  q.FailLocksAfter(-1);
  // The return type has to be written out: a body that only throws would be deduced as void, while
  // the callback must return bool. The different exception type shows that what the callback
  // throws passes through unchanged.
  auto boom = [](CPixOperation&) -> bool { throw std::logic_error("kernel"); };
  EXPECT_THROW(op.RunFunctor(boom), std::logic_error);
  EXPECT_EQ(p.TotalLocks() + q.TotalLocks(), 0);
}

}  // namespace pix_operation_test
