// Grid panes: cell rectangles and numbered interiors, the frame placed
// from the first cell's origin, and the size a layout gives an unsized
// grid.
#include <gtest/gtest.h>

#include <cstdint>

#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/grid/CGridPane.h"
#include "tests/ormund/panes/native_fixture.h"

namespace grid_pane_test {

using namespace Ormund;
using native_fixture::NativeControls;

class GridPanes : public NativeControls {
 protected:
  static CGridSpec ToolCells(CPoint count, CRect frame = CRect()) {
    CGridSpec g;
    g.frameSizes = frame;
    g.cellCount = count;
    g.cellSize = CPoint(25, 21);
    g.cellSpacing = CPoint(1, 1);
    return g;
  }
};

TEST_F(GridPanes, InteriorsAreCellsRowByRow) {
  auto* grid = new CGridPane(window.get(), CPoint(10, 20),
                             ToolCells(CPoint(3, 2), CRect(4, 1, 0, 1)), 0, kBind_Fixed, CObjID());
  EXPECT_EQ(grid->GetFrame(), CRect(6, 19, 6 + 81, 19 + 45));
  CRect r;
  grid->GetInteriorRect(r, 0);
  EXPECT_EQ(r, CRect(4, 1, 29, 22));
  grid->GetInteriorRect(r, 4);
  EXPECT_EQ(r, CRect(4 + 26, 1 + 22, 4 + 51, 1 + 43));
  // Past the last cell: below the grid, no error.
  grid->GetInteriorRect(r, 6);
  EXPECT_EQ(r.top, 1 + 44);
  // A negative number is a huge one: far below, without wrapping around.
  grid->GetInteriorRect(r, -1);
  EXPECT_GT(r.top, 1000);
  EXPECT_EQ(grid->CellRect(CPoint(-1, 0)).left, 4 - 26);
}

TEST_F(GridPanes, AGridWithoutCellsGivesTheEmptyRectAtItsOrigin) {
  auto* grid = new CGridPane(window.get(), CPoint(10, 20),
                             ToolCells(CPoint(0, 2), CRect(4, 1, 0, 1)), 0, kBind_Fixed, CObjID());
  CRect r;
  grid->GetInteriorRect(r, 3);
  EXPECT_EQ(r, CRect(4, 1, 4, 1));
}

TEST_F(GridPanes, AnUnsizedLayoutGridTakesItsCellsSize) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 200, height: 120) {"
      "  CGridPane(view_id: 'Test/Grid/Auto', cell_count_x: 3, cell_count_y: 2, cell_size_x: 25, "
      "cell_size_y: 21, cell_spacing: 1) {"
      "    CPane(view_id: 'Test/Grid/Fifth', frame_interior: 4);"
      "  }"
      "  CGridPane(view_id: 'Test/Grid/Given', width: 10, height: 5, cell_count: 4, cell_size: 30);"
      "  CGridPane(view_id: 'Test/Grid/Empty', cell_count_x: 0, frame_size_x: 3, "
      "cell_spacing: 2);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  CView* autoGrid = Ormund::testing::FindLayoutView(*built, "Test/Grid/Auto");
  CView* fifth = Ormund::testing::FindLayoutView(*built, "Test/Grid/Fifth");
  CView* given = Ormund::testing::FindLayoutView(*built, "Test/Grid/Given");
  CView* empty = Ormund::testing::FindLayoutView(*built, "Test/Grid/Empty");
  ASSERT_TRUE(autoGrid && fifth && given && empty) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_EQ(autoGrid->GetFrame().GetSize(), CPoint(77, 43));
  EXPECT_EQ(fifth->GetFrame(), CRect(26, 22, 51, 43))
      << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_EQ(given->GetFrame().GetSize(), CPoint(10, 5));
  EXPECT_EQ(empty->GetFrame().Width(), 3 + 3 - 2);
}

}  // namespace grid_pane_test
