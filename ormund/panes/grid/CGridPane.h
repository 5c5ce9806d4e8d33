// A pane whose interiors are the cells of a regular grid, numbered row by
// row from the top-left: a child naming interior n with "frame_interior"
// lands in cell n. Tool grids build on it.
#pragma once

#include <cstdint>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CGridPane : public CPane {
 public:
  // From a layout node: frame sizes, cell count, size and spacing.
  CGridPane(CView* parent, const CQelBuildContext& context);
  // The node's pane, the grid given.
  CGridPane(CView* parent, const CQelBuildContext& context, const CPoint& cellCount,
            const CPoint& cellSize, const CPoint& cellSpacing, const CRect& frameSizes);
  // The frame placed so that the top-left cell starts at the origin.
  CGridPane(CView* parent, const CPoint& origin, const CPoint& cellCount, const CPoint& cellSize,
            const CPoint& cellSpacing, const CRect& frameSizes, uint32_t options, uint32_t binding,
            CObjID id);
  ~CGridPane() override;

  // Cells outside the grid are computed all the same; far cells stay at
  // the edge of the coordinate range.
  virtual void GetCellRect(const CPoint& cell, CRect& out) const;
  [[nodiscard]] CRect CellRect(const CPoint& cell) const {
    CRect out;
    GetCellRect(cell, out);
    return out;
  }
  // Interior n is cell n counted row by row (n taken unsigned); without
  // columns or rows, the empty rectangle at the grid's origin.
  void GetInteriorRect(CRect& out, int32_t kind) const override;

  CPoint GetCellCount() const { return fCellCount; }
  CPoint GetCellSize() const { return fCellSize; }
  CPoint GetCellSpacing() const { return fCellSpacing; }
  CRect GetFrameSizes() const { return fFrameSizes; }

 private:
  [[nodiscard]] CPoint GridOrigin() const;
  [[nodiscard]] CRect CellAt(int64_t column, int64_t row) const;

  CRect fFrameSizes;
  CPoint fCellCount{1, 1};
  CPoint fCellSize{1, 1};
  CPoint fCellSpacing;
};

// Registered as "CGridPane": a missing width or height fits the cells.
template <>
class CPaneBuilder<CGridPane> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CGridPane") : CPaneBuilder<CPane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CGridPane>& GridPaneBuilder();

}  // namespace Ormund
