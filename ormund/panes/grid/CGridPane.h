// A pane that arranges its children in a regular grid of equal cells: its
// numbered interiors are the cells, row by row from the top-left, so a
// child laid out with "frame_interior" n lands in cell n. It draws nothing
// beyond what a plain pane draws. Tool grids build on it.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

// The grid's values: margins between the interior and the cells (left,
// top, right, bottom), columns and rows, cell size and the gap between
// cells.
struct CGridSpec {
  CRect frameSizes;
  CPoint cellCount{1, 1};
  CPoint cellSize{1, 1};
  CPoint cellSpacing;
};

// The grid attributes of a layout node, with their defaults.
[[nodiscard]] CGridSpec ReadGridAttributes(const CQelBuildContext& context);
// The size that holds every cell and the margins on one axis.
[[nodiscard]] int32_t GridExtentX(const CGridSpec& grid);
[[nodiscard]] int32_t GridExtentY(const CGridSpec& grid);

class CGridPane : public CPane {
 public:
  CGridPane(CView* parent, const CQelBuildContext& context);
  // The grid given; the node's grid attributes are not read.
  CGridPane(CView* parent, const CQelBuildContext& context, const CGridSpec& grid);
  // The frame placed so that the top-left cell starts at `origin`.
  CGridPane(CView* parent, const CPoint& origin, const CGridSpec& grid, uint32_t options,
            uint32_t binding, CObjID id);

  [[nodiscard]] const CGridSpec& GetGrid() const { return fGrid; }
  // Cell (column, row) in the pane's coordinates; cells outside the grid's
  // count are computed all the same.
  virtual void GetCellRect(const CPoint& cell, CRect& out) const;
  [[nodiscard]] CRect CellRect(const CPoint& cell) const {
    CRect out;
    GetCellRect(cell, out);
    return out;
  }

  // ---- CView ----
  // Interior n is cell n counted row by row (n taken unsigned).
  void GetInteriorRect(CRect& out, int32_t kind) const override;

 private:
  CGridSpec fGrid;
};

// Registered as "CGridPane". An unsized node gets the size of its cells.
template <>
class CPaneBuilder<CGridPane> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CGridPane") : CPaneBuilder<CPane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;

 protected:
  // The grid an unsized node is measured by.
  virtual CGridSpec GridForSize(const CQelBuildContext& context) {
    return ReadGridAttributes(context);
  }
};

CPaneBuilder<CGridPane>& GetGridPaneBuilder();

}  // namespace Ormund
