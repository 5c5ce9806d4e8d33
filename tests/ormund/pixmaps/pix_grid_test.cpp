// The cell grid, its counters and tracked rectangles, and the stepped
// process over them.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/pixmaps/process/CPixGrid.h"
#include "ormund/pixmaps/process/CPixOperand.h"
#include "ormund/pixmaps/process/CPixProcess.h"
#include "tests/ormund/pixmaps/tiled_test_pixmap.h"

using Ormund::CPixGrid;
using Ormund::CPixProcess;
using Ormund::CPixState;
using Ormund::CRect;

namespace pix_grid_test {

// Checks how an area is cut into cells, then the counters and tracked rectangles kept for those
// cells, and last the process that advances the counters step by step. The grid must be set before
// counters or steps mean anything, because setting it starts the counters at 0. A process compares
// a cell's counter with the steps per cell to know what remains, so its step, finish, count and
// remaining calls all work from the same counters.
struct Layout {
  int columns, first, last;
};

Layout Columns(const CPixGrid& g) {
  return {g.GetColumns(), g.GetFirstColumnWidth(), g.GetLastColumnWidth()};
}

// The cell rectangle gives both the cell size and the phase of the boundaries, and the area's
// edges cut the outer cells short. In the first case, boundaries at 64 and 128 leave columns of
// 54, 64 and 32. The last size is 0 when there is just one column or row, as its size is already
// the first.
TEST(PixGrid, CutsAnAreaByTheCellPhase) {
  struct Case {
    CRect area, cell;
    Layout columns, rows;
  } cases[] = {
      // Boundaries at 0, 64, 128 over 10 ... 160.
      {{10, 0, 160, 50}, {0, 0, 64, 64}, {3, 54, 32}, {1, 50, 0}},
      // A cell starting on the area's left: the first column is whole.
      {{10, 0, 160, 50}, {10, 0, 74, 64}, {3, 64, 22}, {1, 50, 0}},
      // The width a multiple of the cell: the last column is whole too.
      {{0, 0, 128, 128}, {0, 0, 64, 64}, {2, 64, 64}, {2, 64, 64}},
      // One cell wider than the area.
      {{5, 5, 20, 20}, {0, 0, 64, 64}, {1, 15, 0}, {1, 15, 0}},
      // Width 0: no cells.
      {{10, 10, 10, 40}, {0, 0, 8, 8}, {0, 0, 0}, {4, 6, 8}},
      // A cell size of 0 counts as 1.
      {{0, 0, 3, 1}, {0, 0, 0, 0}, {3, 1, 1}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    CPixGrid g(c.area, c.cell);
    SCOPED_TRACE(testing::Message() << c.area.left << "," << c.cell.left);
    const Layout h = Columns(g);
    EXPECT_EQ(h.columns, c.columns.columns);
    EXPECT_EQ(h.first, c.columns.first);
    EXPECT_EQ(h.last, c.columns.last);
    // The Layout is reused for rows here: its columns member holds the row count, first and last
    // the heights.
    EXPECT_EQ(g.GetRows(), c.rows.columns);
    EXPECT_EQ(g.GetFirstRowHeight(), c.rows.first);
    EXPECT_EQ(g.GetLastRowHeight(), c.rows.last);
  }
}

TEST(PixGrid, CellRectsTileTheAreaExactly) {
  CPixGrid g(CRect(10, 0, 160, 50), CRect(0, 0, 64, 64));
  EXPECT_EQ(g.GetCellRect(0, 0), CRect(10, 0, 64, 50));
  EXPECT_EQ(g.GetCellRect(1, 0), CRect(64, 0, 128, 50));
  EXPECT_EQ(g.GetCellRect(2, 0), CRect(128, 0, 160, 50));
  // Every pixel lies in exactly the cell CellAt names.
  for (int32_t x = 10; x < 160; ++x) {
    int32_t c, r;
    ASSERT_TRUE(g.CellAt(x, 7, c, r));
    EXPECT_TRUE(g.GetCellRect(c, r).ContainsPoint({x, 7})) << x;
  }
}

TEST(PixGrid, CellAtOutsideTheAreaIsMinusOne) {
  CPixGrid g(CRect(10, 0, 160, 50), CRect(0, 0, 64, 64));
  int32_t c, r;
  // The right and bottom edges lie outside. The axes are judged separately, so x = 160 gives
  // column -1 while row 0 is still reported.
  EXPECT_FALSE(g.CellAt(160, 0, c, r));
  EXPECT_EQ(c, -1);
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(g.CellAt(9, 50, c, r));
  EXPECT_EQ(c, -1);
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(g.CellAt(159, 49, c, r));
  EXPECT_EQ(c, 2);
}

TEST(PixGrid, CellRangeAndBoundsClipToTheArea) {
  CPixGrid g(CRect(10, 0, 160, 50), CRect(0, 0, 64, 64));
  int32_t c, r, nc, nr;
  // 60 ... 70 crosses the boundary at 64, so it touches columns 0 and 1. CellBounds widens it to
  // those whole cells, from 10 to 128.
  ASSERT_TRUE(g.CellRange(CRect(60, 10, 70, 20), c, r, nc, nr));
  EXPECT_EQ(c, 0);
  EXPECT_EQ(nc, 2);
  EXPECT_EQ(nr, 1);
  EXPECT_EQ(g.CellBounds(CRect(60, 10, 70, 20)), CRect(10, 0, 128, 50));
  ASSERT_TRUE(g.CellRange(CRect(-100, -100, 1000, 1000), c, r, nc, nr));
  EXPECT_EQ(nc, 3);
  // A rectangle that misses the area gives -1 for the first cell and 0 for the counts, so a loop
  // over the range does nothing.
  EXPECT_FALSE(g.CellRange(CRect(200, 0, 300, 10), c, r, nc, nr));
  EXPECT_EQ(c, -1);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(nc, 0);
  EXPECT_EQ(nr, 0);
  EXPECT_FALSE(g.CellBounds(CRect(200, 0, 300, 10)).HasArea());
}

TEST(PixGrid, EvenCutFollowsTheWiderRectangle) {
  // 100 wide with cells of 30 needs 4; the other (200 wide) needs 7; the
  // area is cut into 7 columns of 14 and a last one of 2.
  CPixGrid g(CRect(0, 0, 100, 10), CRect(0, 0, 200, 10), 30, 0);
  EXPECT_EQ(g.GetCellWidth(), 14);
  EXPECT_EQ(g.GetColumns(), 8);
  EXPECT_EQ(g.GetLastColumnWidth(), 2);
  // A cell height of 0 keeps the area's own height.
  EXPECT_EQ(g.GetRows(), 1);
  EXPECT_EQ(g.GetCellHeight(), 10);
}

TEST(PixGrid, ShapeQueriesAndOrigin) {
  CPixGrid one(CRect(0, 0, 10, 10), 64, 64);
  EXPECT_TRUE(one.IsSingleCell());
  EXPECT_FALSE(one.SpansCells());
  CPixGrid tall(CRect(0, 0, 10, 200), 64, 64);
  EXPECT_TRUE(tall.SpansCells());
  EXPECT_TRUE(CPixGrid().HasNoCells());
  tall.SetOrigin(5, 7);
  // Moving the origin carries the cell boundaries along: row 1 starts at 7 + 64 = 71 and ends at
  // 135.
  EXPECT_EQ(tall.GetCellRect(0, 1), CRect(5, 71, 15, 135));
  tall.Reset();
  EXPECT_EQ(tall.GetArea(), CRect());
  EXPECT_EQ(tall.GetColumns(), 0);
}

// With one or two cells on an axis, the first and last sizes already fix the cut, so a different
// nominal cell size does not matter. Here both grids have columns of 64 and 36 and one row of 10.
TEST(PixGrid, SameLayoutIgnoresCellSizeWithFewerThanThreeCells) {
  CPixGrid a(CRect(0, 0, 100, 10), CRect(0, 0, 64, 64));
  CPixGrid b(CRect(0, 0, 100, 10), CRect(0, 0, 64, 32));
  EXPECT_TRUE(a.SameLayout(b));
  // Starting the cells at 36 swaps the widths to 36 and 64, which is another layout although the
  // column count is the same.
  CPixGrid c(CRect(0, 0, 100, 10), CRect(36, 0, 100, 64));
  EXPECT_FALSE(a.SameLayout(c));
}

TEST(PixGrid, OperandMatchesAGridOfItsTiles) {
  // 64-pixel tiles from x = 0 and an area from x = 10: the same cut as a
  // grid of 64-pixel cells with boundaries at 0.
  twtest::TiledTestPixmap pixmap(8, CRect(0, 0, 256, 64), 1, 64, 64);
  Ormund::CPixOperand operand(pixmap, CRect(10, 0, 160, 50), 0, 1);
  CPixGrid grid(CRect(10, 0, 160, 50), CRect(0, 0, 64, 64));
  EXPECT_TRUE(operand.MatchesGrid(grid));
  EXPECT_TRUE(grid.MatchesOperand(operand));
  // Without a cell rectangle the cells start at the area's left edge, so boundaries fall at 74 and
  // 138 and not on the tile edges at 64 and 128.
  CPixGrid other(CRect(10, 0, 160, 50), 64, 64);
  EXPECT_FALSE(operand.MatchesGrid(other));
}

TEST(PixState, CounterOperationsByCellRangeAndRect) {
  CPixState s(CRect(0, 0, 30, 20), 10, 10, 5, false);
  ASSERT_EQ(s.GetColumns(), 3);
  ASSERT_EQ(s.GetRows(), 2);
  EXPECT_EQ(s.GetCount(2, 1), 5u);
  // Replaces the count by the given number minus the count, stopping at 0 because counters are
  // unsigned.
  s.SubtractCountsFrom(0, 0, 3);  // 5 -> 0
  EXPECT_EQ(s.GetCount(0, 0), 0u);
  s.SetCount(1, 0, 1);
  s.SubtractCountsFrom(1, 0, 3);  // 1 -> 2
  EXPECT_EQ(s.GetCount(1, 0), 2u);
  // Raising sets a minimum: 0 becomes 4, but a count of 5 stays.
  s.RaiseCounts(0, 0, 3, 2, 4);
  EXPECT_EQ(s.GetCount(0, 0), 4u);
  EXPECT_EQ(s.GetCount(2, 1), 5u);
  // Lowering sets a maximum for the whole of every cell the rectangle touches, so 5 becomes 1 here
  // and cell (0, 1) keeps its 5.
  s.LowerCounts(CRect(15, 15, 25, 18), 1);  // cells (1, 1) and (2, 1)
  EXPECT_EQ(s.GetCount(1, 1), 1u);
  EXPECT_EQ(s.GetCount(2, 1), 1u);
  EXPECT_EQ(s.GetCount(0, 1), 5u);
  s.SetCounts(0, 0, 0, 2, 9);  // a count of 0 does nothing
  EXPECT_EQ(s.GetCount(0, 0), 4u);
  s.SetCounts(CRect(-5, -5, 100, 100), 7);
  EXPECT_EQ(s.GetCount(2, 1), 7u);
  // A new grid starts every counter at 0.
  s.SetGrid(CRect(0, 0, 20, 20), CRect(0, 0, 10, 10));
  EXPECT_EQ(s.GetCount(1, 1), 0u);
}

TEST(PixState, TrackedRectangles) {
  CPixState s(CRect(0, 0, 20, 10), 10, 10, 0, false);
  s.TrackWholeCell(0, 0);
  EXPECT_EQ(s.GetTrackedRect(0, 0), CRect());  // off: nothing kept
  s.SetTracking(true);
  s.AddTracked(0, 0, CRect(30, 0, 40, 5));  // misses the cell: unchanged
  EXPECT_EQ(s.GetTrackedRect(0, 0), CRect());
  s.AddTracked(CRect(2, 2, 4, 4));
  // The rectangle is split at the boundary x = 10. Cell 0 grows to the box around its old
  // rectangle and the new part, (2, 1) to (10, 4), and cell 1 gets the rest.
  s.AddTracked(CRect(6, 1, 15, 3));  // cells 0 and 1
  EXPECT_EQ(s.GetTrackedRect(0, 0), CRect(2, 1, 10, 4));
  EXPECT_EQ(s.GetTrackedRect(1, 0), CRect(10, 1, 15, 3));
  s.AddTracked(0, 0, CRect(50, 50, 60, 60));
  EXPECT_EQ(s.GetTrackedRect(0, 0), CRect(2, 1, 10, 4));
  s.IntersectTracked(0, 0, CRect(3, 0, 5, 10));
  EXPECT_EQ(s.GetTrackedRect(0, 0), CRect(3, 1, 5, 4));
  // An intersection with nothing in common is stored as the plain empty rectangle, so it compares
  // equal to a cell that tracks nothing.
  s.IntersectTracked(0, 0, CRect(8, 8, 9, 9));
  EXPECT_EQ(s.GetTrackedRect(0, 0), CRect());
  // Replaces what was tracked by the rectangle clipped to the cell. Adding to cell 1 would have
  // kept its earlier top of 1 and right edge of 15.
  s.TrackClipped(0, 0, 2, 1, CRect(5, 5, 12, 20));
  EXPECT_EQ(s.GetTrackedRect(0, 0), CRect(5, 5, 10, 10));
  EXPECT_EQ(s.GetTrackedRect(1, 0), CRect(10, 5, 12, 10));
  s.TrackWholeCell(1, 0);
  EXPECT_EQ(s.GetTrackedRect(1, 0), CRect(10, 0, 20, 10));
  s.ClearTracked(0, 0, 2, 1);
  EXPECT_EQ(s.GetTrackedRect(1, 0), CRect());
  // Copies carry the counters and rectangles.
  s.TrackWholeCell(0, 0);
  s.SetCount(1, 0, 3);
  CPixState copy(s);
  EXPECT_EQ(copy.GetTrackedRect(0, 0), CRect(0, 0, 10, 10));
  EXPECT_EQ(copy.GetCount(1, 0), 3u);
  // Turning tracking off drops the rectangles, and the query then gives an empty one.
  s.SetTracking(false);
  EXPECT_EQ(s.GetTrackedRect(0, 0), CRect());
}

// A process that records the cells it stepped.
class RecordingProcess : public CPixProcess {
 public:
  // Notes the cell as column + 10 x row before the base class raises its counter, and skips a cell
  // already at its target. A visit therefore stands for a step really due.
  bool ProcessStep(int32_t column, int32_t row, int32_t* counter, bool flag,
                   Ormund::PixProgressCallback callback, void* userData) override {
    if (int64_t{CPixState::GetCount(column, row)} < GetStepsPerCell())
      visits.push_back(column + 10 * row);
    return CPixProcess::ProcessStep(column, row, counter, flag, callback, userData);
  }
  std::vector<int32_t> visits;
};

// Four cells of two steps make 8. The first step is taken alone, and ProcessAll then does the
// other 7. A cell is finished before the next begins, and cells go row by row.
TEST(PixProcess, StepsEveryCellInOrder) {
  RecordingProcess p;
  p.SetGrid(CRect(0, 0, 20, 20), CRect(0, 0, 10, 10));
  p.SetStepsPerCell(2);
  EXPECT_EQ(p.TargetAll(), 8);
  EXPECT_EQ(p.RemainingAll(), 8);
  EXPECT_EQ(p.StepAll(), 1);
  EXPECT_EQ(p.CountAll(), 1);
  int32_t steps = 0;
  EXPECT_TRUE(p.ProcessAll(&steps, nullptr, nullptr));
  EXPECT_EQ(steps, 7);
  EXPECT_EQ(p.RemainingAll(), 0);
  EXPECT_EQ(p.StepAll(), 0);
  EXPECT_EQ(p.FinishAll(), 0);
  EXPECT_EQ(p.visits, (std::vector<int32_t>{0, 0, 1, 1, 10, 10, 11, 11}));
}

TEST(PixProcess, CallbackFalseStopsAndRemainingTellsTheRest) {
  CPixProcess p;
  p.SetGrid(CRect(0, 0, 10, 10), CRect(0, 0, 10, 10));
  p.SetStepsPerCell(5);
  int calls = 0;
  // Adds up the steps reported and refuses to go on once the sum reaches 2.
  auto stopAtTwo = [](int32_t steps, void* data) {
    int& n = *static_cast<int*>(data);
    n += steps;
    return n < 2;
  };
  int32_t steps = 0;
  EXPECT_FALSE(p.ProcessCell(0, 0, &steps, stopAtTwo, &calls));
  // The step after which the callback refuses has been done and stays counted, leaving 5 - 2 = 3.
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(p.GetRemaining(0, 0), 3);
  // The sum is already at its limit, so this runs one more step before it stops, and FinishCell
  // has 2 left.
  EXPECT_FALSE(p.ProcessAll(&steps, stopAtTwo, &calls));
  EXPECT_EQ(p.FinishCell(0, 0), 2);
  EXPECT_EQ(p.GetRemaining(0, 0), 0);
}

// A derived step that never counts must not keep the loops going.
class StuckProcess : public CPixProcess {
 public:
  bool ProcessStep(int32_t, int32_t, int32_t*, bool, Ormund::PixProgressCallback, void*) override {
    ++calls;
    return true;
  }
  int calls = 0;
};

TEST(PixProcess, AStepThatDoesNotCountEndsTheCell) {
  StuckProcess p;
  p.SetGrid(CRect(0, 0, 10, 10), CRect(0, 0, 10, 10));
  p.SetStepsPerCell(3);
  EXPECT_EQ(p.FinishCell(0, 0), 0);
  EXPECT_TRUE(p.ProcessCell(0, 0, nullptr, nullptr, nullptr));
  // FinishCell and ProcessCell make one call each: both give up on the cell when a step leaves its
  // counter unchanged.
  EXPECT_EQ(p.calls, 2);
}

TEST(PixProcess, NoCellsMeansNothingToDo) {
  CPixProcess p;
  // An area of width 0 has rows but no columns, hence no cells. ProcessAll still returns true,
  // since false means that the callback stopped it.
  p.SetGrid(CRect(10, 10, 10, 50), CRect(0, 0, 8, 8));
  p.SetStepsPerCell(3);
  EXPECT_FALSE(p.HasCells());
  int32_t steps = 0;
  EXPECT_TRUE(p.ProcessAll(&steps, nullptr, nullptr));
  EXPECT_EQ(p.FinishAll(), 0);
  EXPECT_EQ(p.StepAll(), 0);
  EXPECT_EQ(p.TargetAll(), 0);
  EXPECT_EQ(steps, 0);
}

TEST(PixProcess, AreaFormsWorkTheCellsTouched) {
  CPixProcess p;
  p.SetGrid(CRect(0, 0, 30, 10), CRect(0, 0, 10, 10));
  p.SetStepsPerCell(4);
  // Touching part of a cell works the whole cell, so two cells of 4 steps give 8.
  EXPECT_EQ(p.FinishArea(CRect(5, 0, 15, 5)), 8);  // cells 0 and 1
  EXPECT_EQ(p.CountArea(CRect(0, 0, 30, 10)), 8);
  EXPECT_EQ(p.RemainingArea(CRect(25, 0, 26, 1)), 4);
  EXPECT_EQ(p.TargetArea(CRect(100, 0, 110, 10)), 0);
  EXPECT_EQ(p.StepArea(CRect(100, 0, 110, 10)), 0);
  EXPECT_TRUE(p.ProcessArea(CRect(100, 0, 110, 10), nullptr, nullptr, nullptr));
  // Cells 0 and 1 are finished, so the single step goes to cell 2.
  EXPECT_EQ(p.StepArea(CRect(0, 0, 30, 10)), 1);
  EXPECT_EQ(p.GetCount(2, 0), 1u);
  p.Reset();
  EXPECT_EQ(p.TargetAll(), 0);
}

}  // namespace pix_grid_test
