/*
 * Cuts a rectangle into columns and rows of cells and keeps a counter, and if wanted a tracked
 * rectangle, for each cell. SetGrid lays out both axes separately; the boundaries follow the phase
 * of a reference cell, so the first and last cell of an axis may be smaller than the rest. Lookups
 * go from a point or rectangle to cell indexes, and GetCellRect goes back. CPixState builds on
 * this: its rectangle forms find their cells with CellRange and then run the single-cell form on
 * each, and its arrays are sized anew when SetGrid changes the layout.
 */
#include "ormund/pixmaps/process/CPixGrid.h"

#include <algorithm>

#include "ormund/pixmaps/process/CPixOperand.h"

namespace Ormund {

namespace {

// Number of cells and the sizes of the two end cells. With a single cell, first holds its size and
// last is 0.
struct Axis {
  int32_t count = 0, first = 0, last = 0;
};

// One axis of the grid: the cells of an extent starting at `start` whose
// boundaries fall at phase + k x cell.
Axis LayOut(int32_t start, int32_t extent, int32_t phase, int32_t cell) {
  // Start 3, extent 20, phase 0, cell 8: the first boundary lies 5 after the start, 15 remain, so
  // the cells measure 5, 8 and 7 and count is 15 / 8 + 2 = 3.
  Axis a;
  if (extent == 0) return a;
  // Distance from start to the next boundary, brought into 1..cell. The remainder can be negative,
  // and 0 means that a boundary falls on start itself, which makes the first cell a full one. The
  // subtraction is done in 64 bits as it may not fit in 32.
  int64_t c = (int64_t{phase} - start) % cell;
  if (c <= 0) c += cell;
  if (c < extent) {
    a.first = int32_t(c);
    const int64_t rest = extent - c;
    // When the rest divides evenly the last cell is a full one: a rest of 16 with cell 8 adds two
    // cells to the first.
    if (rest % cell == 0) {
      a.last = cell;
      a.count = int32_t(rest / cell + 1);
    } else {
      a.last = int32_t(rest % cell);
      a.count = int32_t(rest / cell + 2);
    }
  } else {
    a.count = 1;
    a.first = extent;
    a.last = 0;
  }
  return a;
}

// Start and size of cell i of an axis.
void CellSpan(int32_t start, int32_t count, int32_t first, int32_t last, int32_t cell, int32_t i,
              int32_t& begin, int32_t& size) {
  // Index 0 is tested first because a one-cell axis has its size in first, not in last. In the 5,
  // 8, 7 layout from 3, cell 2 begins at 3 + 5 + 1 * 8 = 16.
  if (i == 0) {
    begin = start;
    size = first;
  } else if (i == count - 1) {
    begin = start + first + (count - 2) * cell;
    size = last;
  } else {
    begin = start + first + (i - 1) * cell;
    size = cell;
  }
}

int32_t CellOf(int32_t v, int32_t start, int32_t extent, int32_t count, int32_t first, int32_t last,
               int32_t cell) {
  // Returns -1 outside the extent. For cells of 5, 8 and 7 from 3, v = 15 gives (15 - 3 - 5) / 8 +
  // 1 = 1, and v = 16 reaches the last cell. The sums are in 64 bits so that an extent near the
  // top of the range does not wrap.
  if (v < start || int64_t{v} >= int64_t{start} + extent) return -1;
  if (int64_t{v} < int64_t{start} + first) return 0;
  if (int64_t{v} < int64_t{start} + extent - last) return (v - start - first) / cell + 1;
  return count - 1;
}

// Cells needed along one axis when area and other are cut alike.
int32_t EvenCell(int32_t areaExtent, int32_t otherExtent, int32_t cell) {
  areaExtent = std::max(areaExtent, 0);
  if (cell <= 0) return std::max(areaExtent, 1);
  otherExtent = std::max(otherExtent, 0);
  // The longer extent decides the number of cells: 100 and 130 with cell 32 need 4 and 5, so the
  // area is cut into cells of 100 / 5 = 20.
  const int64_t n = std::max<int64_t>(
      {(int64_t{areaExtent} + cell - 1) / cell, (int64_t{otherExtent} + cell - 1) / cell, 1});
  return std::max(int32_t(areaExtent / n), 1);
}

}  // namespace

// ---- CPixGrid ------------------------------------------------------------------------

CPixGrid::CPixGrid(const CRect& area, const CRect& cell) { CPixGrid::SetGrid(area, cell); }

CPixGrid::CPixGrid(const CRect& area, int32_t cellWidth, int32_t cellHeight) {
  SetCellSize(area, cellWidth, cellHeight);
}

CPixGrid::CPixGrid(const CRect& area, const CRect& other, int32_t cellWidth, int32_t cellHeight) {
  SetCellSize(area, EvenCell(area.Width(), other.Width(), cellWidth),
              EvenCell(area.Height(), other.Height(), cellHeight));
}

CPixGrid::~CPixGrid() = default;

void CPixGrid::Reset() { *this = CPixGrid(); }

// Moves the grid without laying it out again: the cell sizes stay and the boundaries shift with
// the corner.
void CPixGrid::SetOrigin(int32_t x, int32_t y) {
  left_ = x;
  top_ = y;
}

void CPixGrid::SetGrid(const CRect& area, const CRect& cell) {
  left_ = area.left;
  top_ = area.top;
  width_ = std::max(area.Width(), 0);
  height_ = std::max(area.Height(), 0);
  // At least 1, since LayOut and CellOf divide by the cell size.
  cellWidth_ = std::max(cell.Width(), 1);
  cellHeight_ = std::max(cell.Height(), 1);
  const Axis h = LayOut(left_, width_, cell.left, cellWidth_);
  columns_ = h.count;
  firstColumnWidth_ = h.first;
  lastColumnWidth_ = h.last;
  const Axis v = LayOut(top_, height_, cell.top, cellHeight_);
  rows_ = v.count;
  firstRowHeight_ = v.first;
  lastRowHeight_ = v.last;
}

void CPixGrid::SetCellSize(const CRect& area, int32_t cellWidth, int32_t cellHeight) {
  // The reference cell starts at the corner of the area, so a boundary falls there and only the
  // last column or row can be cut short.
  SetGrid(area, CRect(area.left, area.top, geometry_detail::Add(area.left, cellWidth),
                      geometry_detail::Add(area.top, cellHeight)));
}

CRect CPixGrid::GetCellRect(int32_t column, int32_t row) const {
  CRect r;
  GetCellRect(column, row, r);
  return r;
}

// The indexes are not checked; they must lie within the column and row counts.
void CPixGrid::GetCellRect(int32_t column, int32_t row, CRect& out) const {
  int32_t x, w, y, h;
  CellSpan(left_, columns_, firstColumnWidth_, lastColumnWidth_, cellWidth_, column, x, w);
  CellSpan(top_, rows_, firstRowHeight_, lastRowHeight_, cellHeight_, row, y, h);
  out = CRect(x, y, x + w, y + h);
}

bool CPixGrid::CellAt(int32_t x, int32_t y, int32_t& column, int32_t& row) const {
  // Each axis is looked up on its own, so when the result is false one of the two indexes may
  // still be valid.
  column = CellOf(x, left_, width_, columns_, firstColumnWidth_, lastColumnWidth_, cellWidth_);
  row = CellOf(y, top_, height_, rows_, firstRowHeight_, lastRowHeight_, cellHeight_);
  return column >= 0 && row >= 0;
}

bool CPixGrid::CellRange(const CRect& rect, int32_t& firstColumn, int32_t& firstRow,
                         int32_t& columnCount, int32_t& rowCount) const {
  // Clipping first puts both corners inside the grid, so neither CellAt below can return -1.
  CRect clipped = rect;
  if (!HasCells() || !clipped.IntersectWith(GetArea())) {
    firstColumn = firstRow = -1;
    columnCount = rowCount = 0;
    return false;
  }
  int32_t lastColumn, lastRow;
  CellAt(clipped.left, clipped.top, firstColumn, firstRow);
  // Right and bottom are exclusive, hence the - 1: a rectangle that ends exactly on a boundary
  // does not take in the next cell.
  CellAt(clipped.right - 1, clipped.bottom - 1, lastColumn, lastRow);
  columnCount = lastColumn - firstColumn + 1;
  rowCount = lastRow - firstRow + 1;
  return true;
}

CRect CPixGrid::CellBounds(const CRect& rect) const {
  int32_t c, r, nc, nr;
  if (!CellRange(rect, c, r, nc, nr)) return CRect();
  // Grows the clipped rectangle to whole cells: with columns 3-8, 8-16 and 16-23, a span of 10-17
  // becomes 8-23.
  const CRect first = GetCellRect(c, r);
  const CRect last = GetCellRect(c + nc - 1, r + nr - 1);
  return CRect(first.left, first.top, last.right, last.bottom);
}

CRect CPixGrid::GetArea() const {
  return CRect(left_, top_, geometry_detail::Add(left_, width_),
               geometry_detail::Add(top_, height_));
}

bool CPixGrid::SameLayout(const CPixGrid& o) const {
  // The origin is left out. The nominal cell size matters only from three cells on, because with
  // fewer the first and last sizes already describe every cell.
  return columns_ == o.columns_ && rows_ == o.rows_ && firstColumnWidth_ == o.firstColumnWidth_ &&
         lastColumnWidth_ == o.lastColumnWidth_ && firstRowHeight_ == o.firstRowHeight_ &&
         lastRowHeight_ == o.lastRowHeight_ && (cellWidth_ == o.cellWidth_ || columns_ < 3) &&
         (cellHeight_ == o.cellHeight_ || rows_ < 3);
}

bool CPixGrid::MatchesOperand(const CPixOperand& o) const { return o.MatchesGrid(*this); }

// ---- CPixState -----------------------------------------------------------------------

CPixState::CPixState(bool tracking) : tracking_(tracking) {}

CPixState::CPixState(const CRect& area, const CRect& cell, uint32_t initialCount, bool tracking)
    : CPixGrid(area, cell), tracking_(tracking) {
  // The base constructor cannot reach CPixState::SetGrid, so the arrays are sized here, once the
  // grid is known.
  SizeBlocks(initialCount);
}

CPixState::CPixState(const CRect& area, int32_t cellWidth, int32_t cellHeight,
                     uint32_t initialCount, bool tracking)
    : CPixGrid(area, cellWidth, cellHeight), tracking_(tracking) {
  SizeBlocks(initialCount);
}

CPixState::CPixState(const CRect& area, const CRect& other, int32_t cellWidth, int32_t cellHeight,
                     uint32_t initialCount, bool tracking)
    : CPixGrid(area, other, cellWidth, cellHeight), tracking_(tracking) {
  SizeBlocks(initialCount);
}

CPixState::~CPixState() = default;

void CPixState::SizeBlocks(uint32_t initialCount) {
  if (!HasCells()) {
    // Swapping with an empty vector gives the memory back, which clear() would not promise.
    std::vector<uint32_t>().swap(counts_);
    std::vector<CRect>().swap(trackedRects_);
    return;
  }
  const size_t cells = size_t(GetColumns()) * size_t(GetRows());
  counts_.assign(cells, initialCount);
  if (tracking_) trackedRects_.assign(cells, CRect());
}

void CPixState::Reset() {
  // The tracking setting survives; only the arrays and the grid go.
  std::vector<uint32_t>().swap(counts_);
  std::vector<CRect>().swap(trackedRects_);
  CPixGrid::Reset();
}

void CPixState::SetGrid(const CRect& area, const CRect& cell) {
  CPixGrid::SetGrid(area, cell);
  // Counters and tracked rectangles start over, at 0 and not at the constructor's initial count.
  SizeBlocks(0);
}

void CPixState::SetTracking(bool on) {
  // Without this, switching on twice would wipe the rectangles gathered so far.
  if (on == tracking_) return;
  tracking_ = on;
  if (on && HasCells())
    trackedRects_.assign(size_t(GetColumns()) * size_t(GetRows()), CRect());
  else
    std::vector<CRect>().swap(trackedRects_);
}

template <class F>
void CPixState::ForRange(int32_t firstColumn, int32_t firstRow, int32_t columnCount,
                         int32_t rowCount, F f) {
  // The range is not clipped to the grid, so callers must pass valid indexes; ForRect gets its own
  // from CellRange, and for a rectangle off the grid f is not called.
  if (columnCount <= 0 || rowCount <= 0) return;
  for (int32_t r = firstRow; r < firstRow + rowCount; ++r)
    for (int32_t c = firstColumn; c < firstColumn + columnCount; ++c) f(c, r);
}

template <class F>
void CPixState::ForRect(const CRect& rect, F f) {
  int32_t c, r, nc, nr;
  if (CellRange(rect, c, r, nc, nr)) ForRange(c, r, nc, nr, f);
}

namespace {

// Turns a count into what is left of v, stopping at 0 instead of wrapping: with v = 10, a count of
// 3 becomes 7 and a count of 12 becomes 0.
uint32_t Subtracted(uint32_t n, uint32_t v) { return v >= n ? v - n : 0; }

}  // namespace

// Defines three overloads of an operation: one cell, a range of cells, and the cells a rectangle
// touches. expr sees the old counter as n and the argument as v; the two wider forms call the
// first.
#define TW_COUNTER_OP(Name, expr)                                                    \
  void CPixState::Name(int32_t column, int32_t row, uint32_t v) {                    \
    uint32_t& n = counts_[Index(column, row)];                                       \
    n = (expr);                                                                      \
  }                                                                                  \
  void CPixState::Name(int32_t fc, int32_t fr, int32_t nc, int32_t nr, uint32_t v) { \
    ForRange(fc, fr, nc, nr, [&](int32_t c, int32_t r) { Name(c, r, v); });          \
  }                                                                                  \
  void CPixState::Name(const CRect& rect, uint32_t v) {                              \
    ForRect(rect, [&](int32_t c, int32_t r) { Name(c, r, v); });                     \
  }

// With v = 5, counts 3 and 8 become 5 and 5 under SetCounts, 5 and 8 under RaiseCounts, and 3 and
// 5 under LowerCounts.
TW_COUNTER_OP(SetCounts, v)
TW_COUNTER_OP(RaiseCounts, std::max(n, v))
TW_COUNTER_OP(LowerCounts, std::min(n, v))
TW_COUNTER_OP(SubtractCountsFrom, Subtracted(n, v))

#undef TW_COUNTER_OP

CRect CPixState::GetTrackedRect(int32_t column, int32_t row) const {
  // With tracking off the array is empty and must not be indexed, so the tracked-rectangle methods
  // test tracking_ first.
  return tracking_ ? trackedRects_[Index(column, row)] : CRect();
}

void CPixState::ClearTracked(int32_t column, int32_t row) {
  if (tracking_) trackedRects_[Index(column, row)] = CRect();
}

void CPixState::ClearTracked(int32_t fc, int32_t fr, int32_t nc, int32_t nr) {
  ForRange(fc, fr, nc, nr, [&](int32_t c, int32_t r) { ClearTracked(c, r); });
}

void CPixState::TrackWholeCell(int32_t column, int32_t row) {
  if (tracking_) trackedRects_[Index(column, row)] = GetCellRect(column, row);
}

void CPixState::TrackWholeCell(int32_t fc, int32_t fr, int32_t nc, int32_t nr) {
  ForRange(fc, fr, nc, nr, [&](int32_t c, int32_t r) { TrackWholeCell(c, r); });
}

void CPixState::TrackClipped(int32_t column, int32_t row, const CRect& rect) {
  if (!tracking_) return;
  // Replaces what the cell had tracked, where AddTracked extends it.
  CRect t = GetCellRect(column, row);
  (void)t.IntersectWith(rect);  // an empty result is already all zeros
  trackedRects_[Index(column, row)] = t;
}

void CPixState::TrackClipped(int32_t fc, int32_t fr, int32_t nc, int32_t nr, const CRect& rect) {
  ForRange(fc, fr, nc, nr, [&](int32_t c, int32_t r) { TrackClipped(c, r, rect); });
}

void CPixState::AddTracked(int32_t column, int32_t row, const CRect& rect) {
  if (!tracking_) return;
  // Clipping to the cell keeps a tracked rectangle from reaching into its neighbours.
  CRect part = GetCellRect(column, row);
  if (!part.IntersectWith(rect)) return;
  CRect& t = trackedRects_[Index(column, row)];
  // An empty rectangle is replaced, not merged: its zeros would stretch the union to the origin,
  // so that 8-16 would become 0-16.
  if (!t.HasArea()) {
    t = part;
    return;
  }
  // Keeps one bounding box, so 8-10 and 14-16 become 8-16, gap included.
  t = CRect(std::min(t.left, part.left), std::min(t.top, part.top), std::max(t.right, part.right),
            std::max(t.bottom, part.bottom));
}

void CPixState::AddTracked(int32_t fc, int32_t fr, int32_t nc, int32_t nr, const CRect& rect) {
  ForRange(fc, fr, nc, nr, [&](int32_t c, int32_t r) { AddTracked(c, r, rect); });
}

void CPixState::AddTracked(const CRect& rect) {
  ForRect(rect, [&](int32_t c, int32_t r) { AddTracked(c, r, rect); });
}

void CPixState::IntersectTracked(int32_t column, int32_t row, const CRect& rect) {
  // Can only shrink what is tracked; a cell that the rectangle misses ends up with nothing
  // tracked.
  if (tracking_) (void)trackedRects_[Index(column, row)].IntersectWith(rect);
}

void CPixState::IntersectTracked(int32_t fc, int32_t fr, int32_t nc, int32_t nr,
                                 const CRect& rect) {
  ForRange(fc, fr, nc, nr, [&](int32_t c, int32_t r) { IntersectTracked(c, r, rect); });
}

}  // namespace Ormund
