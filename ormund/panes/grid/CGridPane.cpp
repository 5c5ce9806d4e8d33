/*
 * Computes the geometry of a regular grid of equal cells, with a frame around them and spacing
 * between them, and wraps it in a pane. The grid comes from layout attributes or from the caller
 * and is kept in fGrid, from which cell rectangles are worked out on request. When a layout leaves
 * out the width or height, the builder's AdjustProperties derives it from the grid's extent before
 * the pane is created. Extents and cell positions are computed in 64 bits and then limited to the
 * 32-bit range.
 */
#include "ormund/panes/grid/CGridPane.h"

#include <algorithm>
#include <cstdint>

#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

// Left and right frames share the x name, top and bottom the y name; the cell values have no such
// middle name and pass nullptr. The defaults describe a single 1 by 1 cell without frame or
// spacing, so both extents are 1.
CGridSpec ReadGridAttributes(const CQelBuildContext& c) {
  CGridSpec g;
  g.frameSizes.left = ReadIntegerChain(c, "frame_size", "frame_size_x", "frame_size_left", 0);
  g.frameSizes.top = ReadIntegerChain(c, "frame_size", "frame_size_y", "frame_size_top", 0);
  g.frameSizes.right = ReadIntegerChain(c, "frame_size", "frame_size_x", "frame_size_right", 0);
  g.frameSizes.bottom = ReadIntegerChain(c, "frame_size", "frame_size_y", "frame_size_bottom", 0);
  g.cellCount = CPoint(ReadIntegerChain(c, "cell_count", nullptr, "cell_count_x", 1),
                       ReadIntegerChain(c, "cell_count", nullptr, "cell_count_y", 1));
  g.cellSize = CPoint(ReadIntegerChain(c, "cell_size", nullptr, "cell_size_x", 1),
                      ReadIntegerChain(c, "cell_size", nullptr, "cell_size_y", 1));
  g.cellSpacing = CPoint(ReadIntegerChain(c, "cell_spacing", nullptr, "cell_spacing_x", 0),
                         ReadIntegerChain(c, "cell_spacing", nullptr, "cell_spacing_y", 0));
  return g;
}

namespace {

// There is one gap fewer than cells: frames of 1 and 1, three cells of 20 and spacing 4 give 2 +
// 60 + 8 = 70.
int64_t Extent(int64_t frameA, int64_t frameB, int64_t count, int64_t size, int64_t spacing) {
  return frameA + frameB + count * size + (count - 1) * spacing;
}

}  // namespace

int32_t GridExtentX(const CGridSpec& g) {
  return SaturatedLayoutValue(
      Extent(g.frameSizes.left, g.frameSizes.right, g.cellCount.x, g.cellSize.x, g.cellSpacing.x));
}

int32_t GridExtentY(const CGridSpec& g) {
  return SaturatedLayoutValue(
      Extent(g.frameSizes.top, g.frameSizes.bottom, g.cellCount.y, g.cellSize.y, g.cellSpacing.y));
}

namespace {

// The origin is the corner of the first cell, not of the pane, so the frame is laid outside it.
// Origin 100 with a left frame of 3 and an extent of 70 gives a pane from 97 to 167.
CRect FrameForOrigin(const CPoint& o, const CGridSpec& g) {
  const int64_t left = int64_t(o.x) - g.frameSizes.left;
  const int64_t top = int64_t(o.y) - g.frameSizes.top;
  return CRect(SaturatedLayoutValue(left), SaturatedLayoutValue(top),
               SaturatedLayoutValue(left + GridExtentX(g)),
               SaturatedLayoutValue(top + GridExtentY(g)));
}

}  // namespace

CGridPane::CGridPane(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context), fGrid(ReadGridAttributes(context)) {}

CGridPane::CGridPane(CView* parent, const CQelBuildContext& context, const CGridSpec& grid)
    : CPane(CPaneParent(parent), context), fGrid(grid) {}

CGridPane::CGridPane(CView* parent, const CPoint& origin, const CGridSpec& grid, uint32_t options,
                     uint32_t binding, CObjID id)
    : CPane(CPaneParent(parent), FrameForOrigin(origin, grid), options, binding, id), fGrid(grid) {}

namespace {

int32_t SaturateGrid(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Wide arithmetic: cells far outside the grid saturate instead of wrapping.
CRect CellAt(const CRect& interior, const CGridSpec& g, int64_t column, int64_t row) {
  const int64_t x = int64_t{interior.left} + g.frameSizes.left +
                    column * (int64_t{g.cellSize.x} + g.cellSpacing.x);
  const int64_t y =
      int64_t{interior.top} + g.frameSizes.top + row * (int64_t{g.cellSize.y} + g.cellSpacing.y);
  return CRect(SaturateGrid(x), SaturateGrid(y), SaturateGrid(x + g.cellSize.x),
               SaturateGrid(y + g.cellSize.y));
}

}  // namespace

// The cell is not checked against cellCount: column -1 yields a rectangle one step to the left of
// the first cell.
void CGridPane::GetCellRect(const CPoint& cell, CRect& out) const {
  out = CellAt(GetBounds(), fGrid, cell.x, cell.y);
}

void CGridPane::GetInteriorRect(CRect& out, int32_t kind) const {
  // This test also guards the division below against zero columns. A grid without cells answers
  // with an empty rectangle where its first cell would start.
  if (fGrid.cellCount.x < 1 || fGrid.cellCount.y < 1) {
    const CRect interior = GetBounds();
    const int32_t x = interior.left + fGrid.frameSizes.left;
    const int32_t y = interior.top + fGrid.frameSizes.top;
    out = CRect(x, y, x, y);
    return;
  }
  // A negative number reads as a large one: a cell far below the grid.
  const auto n = static_cast<uint32_t>(kind);
  const auto columns = static_cast<uint32_t>(fGrid.cellCount.x);
  // Cells are numbered row by row from 0: with three columns, 7 is column 1, row 2.
  out = CellAt(GetBounds(), fGrid, n % columns, n / columns);
}

namespace {
CPaneBuilder<CGridPane> gGridPaneBuilder;
}  // namespace

CPaneBuilder<CGridPane>& GetGridPaneBuilder() { return gGridPaneBuilder; }

void CPaneBuilder<CGridPane>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  // Each missing dimension is filled on its own, so a given width survives while the height is
  // derived. This comes before the base class step, which then finds both sizes set.
  if (r.width == kLayoutSizeNotGiven || r.height == kLayoutSizeNotGiven) {
    const CGridSpec grid = GridForSize(context);
    if (r.width == kLayoutSizeNotGiven) r.width = GridExtentX(grid);
    if (r.height == kLayoutSizeNotGiven) r.height = GridExtentY(grid);
  }
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CGridPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CGridPane(parent, context);
}

}  // namespace Ormund
