// Grid panes: the builder's size from the cells, interiors counted row by
// row, and cells far outside the grid.
#include <gtest/gtest.h>

#include <limits>

#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/grid/CGridPane.h"
#include "tests/ormund/panes/native_fixture.h"

namespace grid_pane_test {

using namespace Ormund;
using native_fixture::NativeControls;

class GridPanes : public NativeControls {
 protected:
  // Puts the given attributes into a fixed window layout and returns the pane, or null if the
  // layout does not build. Each call replaces the window in built, which destroys the one before
  // together with its grid, so earlier pointers must not be used again.
  CGridPane* Build(const char* grid) {
    built = Ormund::testing::BuildLayoutWindow(
        (std::string("CWindow(width: 300, height: 200) { CGridPane(view_id: 'T/Grid', "
                     "vertical: align_top, horizontal: align_left, ") +
         grid + "); }")
            .c_str(),
        &harness.App());
    if (!built) return nullptr;
    return dynamic_cast<CGridPane*>(Ormund::testing::FindLayoutView(*built, "T/Grid"));
  }
  // Destroyed before the base fixture's members, so the harness and its application outlive this
  // window.
  std::unique_ptr<CWindow> built;
};

TEST_F(GridPanes, TheBuilderFitsTheCellsAndInteriorsCountRowByRow) {
  CGridPane* grid = Build(
      "cell_count_x: 3, cell_count_y: 2, cell_size_x: 25, cell_size_y: 21, "
      "cell_spacing: 1");
  ASSERT_NE(grid, nullptr);
  // Spacing lies only between cells: 3 * 25 + 2 * 1 = 77 wide and 2 * 21 + 1 = 43 high.
  EXPECT_EQ(grid->GetFrame().GetSize(), CPoint(77, 43));
  CRect interior = grid->GetContentRect();
  CRect cell;
  // With three columns, index 4 is row 1, column 1, one step of 26 across and 22 down.
  grid->GetInteriorRect(cell, 4);
  EXPECT_EQ(cell,
            CRect(interior.left + 26, interior.top + 22, interior.left + 51, interior.top + 43));
  grid->GetInteriorRect(cell, 7);  // beyond the grid: below the last row
  EXPECT_EQ(cell.top, interior.top + 2 * 22);

  // Any negative number is a large unsigned one: far below, never wrapped.
  grid->GetInteriorRect(cell, -1);
  EXPECT_GT(cell.top, interior.top + 43);
  EXPECT_EQ(cell.bottom, std::numeric_limits<int32_t>::max());
}

TEST_F(GridPanes, NoColumnsGiveTheEmptyOriginAndGivenSizesStay) {
  CGridPane* grid = Build(
      "cell_count_x: 0, cell_size: 10, cell_spacing_x: 2, frame_size_left: 3, "
      "frame_size_right: 4, height: 30");
  ASSERT_NE(grid, nullptr);
  // No columns still count one gap fewer than cells, hence minus 2; the height is taken as given.
  EXPECT_EQ(grid->GetFrame().GetSize(), CPoint(3 + 4 - 2, 30));
  const CRect interior = grid->GetContentRect();
  CRect cell;
  // An index cannot be split into rows with zero columns, so the result is an empty rectangle just
  // inside the left frame.
  grid->GetInteriorRect(cell, 0);
  EXPECT_EQ(cell, CRect(interior.left + 3, interior.top, interior.left + 3, interior.top));

  CGridPane* wide = Build("cell_count: 4, cell_size: 30, width: 50");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->GetFrame().Width(), 50);
}

TEST_F(GridPanes, MadeByCodeTheFirstCellStartsAtTheOrigin) {
  // The point given is the first cell's corner, so the frame sizes reach outwards from it: 20 - 2
  // = 18 and 10 - 3 = 7. The cells take 2 * 25 + 1 = 51 by 2 * 21 + 1 = 43.
  CGridPane grid(window.get(), CPoint(20, 10), CPoint(2, 2), CPoint(25, 21), CPoint(1, 1),
                 CRect(2, 3, 4, 5), 0, kBind_Fixed, CObjID());
  EXPECT_EQ(grid.GetFrame(), CRect(18, 7, 20 + 4 + 51, 10 + 5 + 43));
  EXPECT_EQ(grid.CellRect(CPoint(1, 1)).GetSize(), CPoint(25, 21));
}

}  // namespace grid_pane_test
