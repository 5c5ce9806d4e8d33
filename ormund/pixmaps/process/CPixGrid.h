// A grid of cells over an area, for long pixel processes that work a cell
// at a time. CPixGrid places the cells: a cell size and a phase say where
// the cell boundaries fall, so the first and last column (and row) may be
// narrower than the rest. CPixState adds a 32-bit counter per cell and,
// while tracking is on, a rectangle per cell that callers grow and clip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ormund/core/CGeometry.h"

namespace Ormund {

class CPixOperand;

class CPixGrid {
 public:
  CPixGrid() = default;
  // The cell rectangle gives the cell size and where the boundaries fall.
  CPixGrid(const CRect& area, const CRect& cell);
  // Cells of that size starting at the area's top-left corner.
  CPixGrid(const CRect& area, int32_t cellWidth, int32_t cellHeight);
  // As many columns (rows) as the wider (taller) of area and other needs
  // with cells of that size, spread evenly over the area.
  CPixGrid(const CRect& area, const CRect& other, int32_t cellWidth, int32_t cellHeight);
  CPixGrid(const CPixGrid&) = default;
  CPixGrid& operator=(const CPixGrid&) = default;
  virtual ~CPixGrid();

  // Every member 0.
  virtual void Reset();
  // Moves the area; the cells move with it.
  virtual void SetOrigin(int32_t x, int32_t y);
  virtual void SetGrid(const CRect& area, const CRect& cell);

  void SetCellSize(const CRect& area, int32_t cellWidth, int32_t cellHeight);

  CRect GetCellRect(int32_t column, int32_t row) const;
  void GetCellRect(int32_t column, int32_t row, CRect& out) const;
  // The cell holding pixel (x, y): -1 for a coordinate outside the area,
  // and false when either is.
  bool CellAt(int32_t x, int32_t y, int32_t& column, int32_t& row) const;
  // The cells the rectangle touches inside the area; (-1, -1, 0, 0) and
  // false when it misses.
  bool CellRange(const CRect& rect, int32_t& firstColumn, int32_t& firstRow, int32_t& columnCount,
                 int32_t& rowCount) const;
  // The union of the cells touched; empty when none.
  CRect CellBounds(const CRect& rect) const;

  CRect GetArea() const;
  bool HasCells() const { return columns_ > 0 && rows_ > 0; }
  bool HasNoCells() const { return !HasCells(); }
  bool IsSingleCell() const { return columns_ == 1 && rows_ == 1; }
  bool SpansCells() const { return HasCells() && (columns_ > 1 || rows_ >= 2); }
  bool SameLayout(const CPixGrid& other) const;
  // The same test against an operand's tile pieces.
  bool MatchesOperand(const CPixOperand& operand) const;

  int32_t GetLeft() const { return left_; }
  int32_t GetTop() const { return top_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetColumns() const { return columns_; }
  int32_t GetRows() const { return rows_; }
  int32_t GetCellWidth() const { return cellWidth_; }
  int32_t GetCellHeight() const { return cellHeight_; }
  int32_t GetFirstColumnWidth() const { return firstColumnWidth_; }
  int32_t GetFirstRowHeight() const { return firstRowHeight_; }
  int32_t GetLastColumnWidth() const { return lastColumnWidth_; }
  int32_t GetLastRowHeight() const { return lastRowHeight_; }

 private:
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  int32_t columns_ = 0, rows_ = 0;
  int32_t cellWidth_ = 0, cellHeight_ = 0;
  int32_t firstColumnWidth_ = 0, firstRowHeight_ = 0;
  int32_t lastColumnWidth_ = 0, lastRowHeight_ = 0;
};

// Counters and tracked rectangles are addressed without range checks:
// callers pass cells of the grid (the range and rectangle forms stay
// inside by construction).
class CPixState : public CPixGrid {
 public:
  explicit CPixState(bool tracking = false);
  CPixState(const CRect& area, const CRect& cell, uint32_t initialCount, bool tracking);
  CPixState(const CRect& area, int32_t cellWidth, int32_t cellHeight, uint32_t initialCount,
            bool tracking);
  CPixState(const CRect& area, const CRect& other, int32_t cellWidth, int32_t cellHeight,
            uint32_t initialCount, bool tracking);
  CPixState(const CPixState&) = default;
  CPixState& operator=(const CPixState&) = default;
  ~CPixState() override;

  void Reset() override;
  // Every counter 0 and every tracked rectangle cleared.
  void SetGrid(const CRect& area, const CRect& cell) override;

  void SetTracking(bool on);
  bool IsTracking() const { return tracking_; }

  uint32_t GetCount(int32_t column, int32_t row) const { return counts_[Index(column, row)]; }
  void SetCount(int32_t column, int32_t row, uint32_t value) {
    counts_[Index(column, row)] = value;
  }

  // n = v; n = max(n, v); n = min(n, v); n = v - n, or 0 when v < n. Each
  // for one cell, a range of cells (nothing for a count of 0 or less) or
  // the cells a pixel rectangle touches.
  void SetCounts(int32_t column, int32_t row, uint32_t value);
  void SetCounts(int32_t firstColumn, int32_t firstRow, int32_t columnCount, int32_t rowCount,
                 uint32_t value);
  void SetCounts(const CRect& rect, uint32_t value);
  void RaiseCounts(int32_t column, int32_t row, uint32_t value);
  void RaiseCounts(int32_t firstColumn, int32_t firstRow, int32_t columnCount, int32_t rowCount,
                   uint32_t value);
  void RaiseCounts(const CRect& rect, uint32_t value);
  void LowerCounts(int32_t column, int32_t row, uint32_t value);
  void LowerCounts(int32_t firstColumn, int32_t firstRow, int32_t columnCount, int32_t rowCount,
                   uint32_t value);
  void LowerCounts(const CRect& rect, uint32_t value);
  void SubtractCountsFrom(int32_t column, int32_t row, uint32_t value);
  void SubtractCountsFrom(int32_t firstColumn, int32_t firstRow, int32_t columnCount,
                          int32_t rowCount, uint32_t value);
  void SubtractCountsFrom(const CRect& rect, uint32_t value);

  // Tracked rectangles; each does nothing while tracking is off, and the
  // read answers (0, 0, 0, 0) then.
  CRect GetTrackedRect(int32_t column, int32_t row) const;
  void ClearTracked(int32_t column, int32_t row);
  void ClearTracked(int32_t firstColumn, int32_t firstRow, int32_t columnCount, int32_t rowCount);
  void TrackWholeCell(int32_t column, int32_t row);
  void TrackWholeCell(int32_t firstColumn, int32_t firstRow, int32_t columnCount, int32_t rowCount);
  // t = cell ∩ r, cleared when empty.
  void TrackClipped(int32_t column, int32_t row, const CRect& rect);
  void TrackClipped(int32_t firstColumn, int32_t firstRow, int32_t columnCount, int32_t rowCount,
                    const CRect& rect);
  // t = t ∪ (cell ∩ r) when cell ∩ r is not empty.
  void AddTracked(int32_t column, int32_t row, const CRect& rect);
  void AddTracked(int32_t firstColumn, int32_t firstRow, int32_t columnCount, int32_t rowCount,
                  const CRect& rect);
  void AddTracked(const CRect& rect);
  // t = t ∩ r, cleared when empty.
  void IntersectTracked(int32_t column, int32_t row, const CRect& rect);
  void IntersectTracked(int32_t firstColumn, int32_t firstRow, int32_t columnCount,
                        int32_t rowCount, const CRect& rect);

 protected:
  size_t Index(int32_t column, int32_t row) const {
    return size_t(column) + size_t(row) * size_t(GetColumns());
  }

 private:
  template <class F>
  void ForRange(int32_t firstColumn, int32_t firstRow, int32_t columnCount, int32_t rowCount, F f);
  template <class F>
  void ForRect(const CRect& rect, F f);
  void SizeBlocks(uint32_t initialCount);

  std::vector<uint32_t> counts_;
  std::vector<CRect> trackedRects_;
  bool tracking_ = false;
};

}  // namespace Ormund
