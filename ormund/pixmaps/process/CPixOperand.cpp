/*
 * Cuts an area of a pixmap into pieces along the tile grid, locks one piece's tiles at a time and
 * computes the addresses a kernel needs to reach its pixels. Attaching fixes the pixel format and
 * planes, setting an area works out the tiling, and the Select methods all go through SelectTile,
 * which releases the old tile, places the new piece and acquires its tiles. DescribeTileArea then
 * turns piece coordinates into plane addresses. Unlocking derives its tile from the current
 * column, row, first tile and first plane, so ReleaseTile must run before these change.
 */
#include "ormund/pixmaps/process/CPixOperand.h"

#include <cstddef>

#include "ormund/pixmaps/process/CPixGrid.h"
#include "ormund/pixmaps/raster/CPixmap.h"
#include "ormund/pixmaps/raster/CTiledPixmap.h"
#include "ormund/pixmaps/raster/PixelAddress.h"

namespace Ormund {

using pixel_address::FloorDiv8;
using pixel_address::Offset;

namespace {

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : value > high ? high : value;
}

}  // namespace

CPixOperand::CPixOperand() = default;

CPixOperand::CPixOperand(CPixmap& pixmap, const CRect& area, int32_t firstPlane,
                         int32_t planeCount) {
  Attach(pixmap, firstPlane, planeCount);
  SetArea(area);
}

CPixOperand::CPixOperand(const CPixOperand& other) { *this = other; }

CPixOperand& CPixOperand::operator=(const CPixOperand& other) {
  if (this == &other) return *this;
  ReleaseTile();
  pixmap_ = other.pixmap_;
  basicView_ = other.basicView_;
  tiledView_ = other.tiledView_;
  const size_t planes = static_cast<size_t>(other.buffer_.GetPlaneCount());
  // Locks stay with the operand that took them; the copy holds none until a Select call locks its
  // own tiles.
  tileHeld_.assign(planes, false);
  tileAddresses_.assign(planes, nullptr);
  buffer_ = other.buffer_;
  // The other's addresses point into tiles this operand does not hold.
  for (int32_t i = 0; i < buffer_.GetPlaneCount(); ++i) buffer_.SetPlaneAddress(i, nullptr);
  planeStrideBytes_ = other.planeStrideBytes_;
  areaLeft_ = other.areaLeft_;
  areaTop_ = other.areaTop_;
  areaWidth_ = other.areaWidth_;
  areaHeight_ = other.areaHeight_;
  ClearPiece();
  tileWidth_ = other.tileWidth_;
  tileHeight_ = other.tileHeight_;
  firstTileColumn_ = other.firstTileColumn_;
  firstTileRow_ = other.firstTileRow_;
  columns_ = other.columns_;
  rows_ = other.rows_;
  firstOffsetX_ = other.firstOffsetX_;
  firstColumnWidth_ = other.firstColumnWidth_;
  lastColumnWidth_ = other.lastColumnWidth_;
  firstOffsetY_ = other.firstOffsetY_;
  firstRowHeight_ = other.firstRowHeight_;
  lastRowHeight_ = other.lastRowHeight_;
  currentColumn_ = -1;
  currentRow_ = 0;
  return *this;
}

// Unlocks through the pixmap if tiles are still held, so the pixmap has to outlive the held piece.
CPixOperand::~CPixOperand() { Detach(); }

// Leaves planes but no area, so SetArea must follow. The old tiles are unlocked before tiledView_
// changes, or the unlock would go to the new pixmap.
void CPixOperand::Attach(CPixmap& pixmap, int32_t firstPlane, int32_t planeCount) {
  ReleaseTile();
  pixmap_ = &pixmap;
  basicView_ = dynamic_cast<CBasicPixmap*>(&pixmap);
  tiledView_ = dynamic_cast<CTiledPixmap*>(&pixmap);
  tileHeld_.clear();
  tileAddresses_.clear();
  buffer_.Reset();
  planeStrideBytes_ = pixmap.GetPlaneStrideBytes();
  ClearTiling();
  ClearPiece();
  tileWidth_ = pixmap.GetTileWidth();
  tileHeight_ = pixmap.GetTileHeight();
  currentColumn_ = -1;
  currentRow_ = 0;
  buffer_.SetPixelBits(pixmap.GetDepth());
  buffer_.SetRowBytes(pixmap.GetRowBytes());
  SetPlanes(firstPlane, planeCount);
}

void CPixOperand::Reattach(CPixmap& pixmap, const CRect& area, int32_t firstPlane,
                           int32_t planeCount) {
  Attach(pixmap, firstPlane, planeCount);
  SetArea(area);
}

// The tile goes first because ReleaseTile reads the first plane from buffer_ and the held flags
// from the list.
void CPixOperand::Detach() {
  ReleaseTile();
  buffer_.Reset();
  tileHeld_.clear();
  tileAddresses_.clear();
}

void CPixOperand::SetPlanes(int32_t firstPlane, int32_t planeCount) {
  ReleaseTile();
  const int32_t n = pixmap_ ? pixmap_->GetPlaneCount() : 0;
  if (n <= 0) {
    firstPlane = 0;
    planeCount = 0;
  } else {
    firstPlane = Clamp(firstPlane, 0, n - 1);
    const int32_t available = n - firstPlane;
    // A negative or too large count means all planes from firstPlane on. With 4 planes, (1, -1)
    // gives planes 1 to 3, and (9, 2) is clamped to plane 3 alone.
    planeCount = planeCount >= 0 && planeCount < available ? planeCount : available;
  }
  buffer_.SetPlanes(firstPlane, planeCount);
  tileHeld_.assign(static_cast<size_t>(planeCount), false);
  tileAddresses_.assign(static_cast<size_t>(planeCount), nullptr);
}

void CPixOperand::ClearTiling() {
  areaLeft_ = areaTop_ = areaWidth_ = areaHeight_ = 0;
  firstTileColumn_ = firstTileRow_ = 0;
  columns_ = rows_ = 0;
  firstOffsetX_ = firstColumnWidth_ = lastColumnWidth_ = 0;
  firstOffsetY_ = firstRowHeight_ = lastRowHeight_ = 0;
}

void CPixOperand::ClearPiece() {
  pieceLeft_ = pieceTop_ = pieceWidth_ = pieceHeight_ = 0;
  pieceOffsetX_ = pieceOffsetY_ = 0;
}

void CPixOperand::SetArea(const CRect& area) {
  // A new area invalidates the current piece.
  Rewind();
  CRect clipped = area;
  if (!pixmap_ || !clipped.IntersectWith(pixmap_->GetBounds())) {
    ClearTiling();
    return;
  }
  // The tiling is computed from the clipped area. With tiles 64 wide starting at x = 0 and an area
  // from 50 to 200, there are 4 columns of widths 14, 64, 64 and 8, and firstOffsetX_ is 50.
  areaLeft_ = clipped.left;
  areaTop_ = clipped.top;
  areaWidth_ = clipped.Width();
  areaHeight_ = clipped.Height();
  firstTileColumn_ = pixmap_->GetTileColumn(clipped.left);
  firstTileRow_ = pixmap_->GetTileRow(clipped.top);
  // right and bottom are exclusive, so the last pixel is one less; an edge exactly on a tile
  // boundary adds no empty column.
  columns_ = pixmap_->GetTileColumn(clipped.right - 1) - firstTileColumn_ + 1;
  rows_ = pixmap_->GetTileRow(clipped.bottom - 1) - firstTileRow_ + 1;
  firstOffsetX_ = pixmap_->ToLocalX(clipped.left);
  firstOffsetY_ = pixmap_->ToLocalY(clipped.top);
  if (columns_ == 1) {
    // A single column counts as the first, with a last width of 0, which SelectTile relies on by
    // testing column 0 first.
    firstColumnWidth_ = areaWidth_;
    lastColumnWidth_ = 0;
  } else {
    firstColumnWidth_ = tileWidth_ - firstOffsetX_;
    // What the first column and the full ones leave over: 150 - 2 * 64 - 14 = 8.
    lastColumnWidth_ = areaWidth_ - (columns_ - 2) * tileWidth_ - firstColumnWidth_;
  }
  if (rows_ == 1) {
    firstRowHeight_ = areaHeight_;
    lastRowHeight_ = 0;
  } else {
    firstRowHeight_ = tileHeight_ - firstOffsetY_;
    lastRowHeight_ = areaHeight_ - (rows_ - 2) * tileHeight_ - firstRowHeight_;
  }
}

void CPixOperand::ResetArea(const CRect& area) {
  Rewind();
  SetArea(area);
}

void CPixOperand::ResetArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  ResetArea(CRect(x, y, x + width, y + height));
}

// Releases the old piece, sets the position, places the new piece and then locks. Clamping to one
// step outside the area gives the stepping methods a resting place at either end.
bool CPixOperand::SelectTile(int32_t column, int32_t row, bool touch) {
  column = Clamp(column, -1, columns_);
  row = Clamp(row, -1, rows_);
  // Already there: the locks are kept, and a touch is passed on without locking again.
  if (column == currentColumn_ && row == currentRow_) {
    if (IsTileValid() && touch) TouchTile();
    return IsTileValid();
  }
  ReleaseTile();
  currentColumn_ = column;
  currentRow_ = row;
  if (!IsTileValid()) {
    ClearPiece();
    return false;
  }
  if (column == 0) {
    pieceLeft_ = areaLeft_;
    pieceWidth_ = firstColumnWidth_;
    pieceOffsetX_ = firstOffsetX_;
  } else if (column == columns_ - 1) {
    pieceLeft_ = areaLeft_ + firstColumnWidth_ + (columns_ - 2) * tileWidth_;
    pieceWidth_ = lastColumnWidth_;
    pieceOffsetX_ = 0;
  } else {
    pieceLeft_ = areaLeft_ + firstColumnWidth_ + (column - 1) * tileWidth_;
    pieceWidth_ = tileWidth_;
    pieceOffsetX_ = 0;
  }
  if (row == 0) {
    pieceTop_ = areaTop_;
    pieceHeight_ = firstRowHeight_;
    pieceOffsetY_ = firstOffsetY_;
  } else if (row == rows_ - 1) {
    pieceTop_ = areaTop_ + firstRowHeight_ + (rows_ - 2) * tileHeight_;
    pieceHeight_ = lastRowHeight_;
    pieceOffsetY_ = 0;
  } else {
    pieceTop_ = areaTop_ + firstRowHeight_ + (row - 1) * tileHeight_;
    pieceHeight_ = tileHeight_;
    pieceOffsetY_ = 0;
  }
  try {
    AcquireTile(touch);
  } catch (...) {
    // A lock may fail after some planes are locked. Rewind unlocks those flagged as held and
    // leaves no half-acquired piece current.
    Rewind();
    throw;
  }
  return true;
}

// Past the last piece the position becomes (columns_, rows_ - 1), and another call lands there
// again, so the end is stable.
bool CPixOperand::SelectNext(bool touch) {
  int32_t c = currentColumn_ + 1, r = currentRow_;
  if (c >= columns_) c = 0, ++r;
  if (r >= rows_) c = columns_, r = rows_ - 1;
  return Step(c, r, touch);
}

// Starts from where the operand stands: for the whole area, first select (-1, rows_ - 1), since
// from the rewound position only row 0 is covered.
bool CPixOperand::SelectRightThenUp(bool touch) {
  int32_t c = currentColumn_ + 1, r = currentRow_;
  if (c >= columns_) c = 0, --r;
  if (r < 0) c = columns_, r = 0;
  return Step(c, r, touch);
}

// Enters a row from the right, so the full walk starts at (columns_, 0); from the rewound position
// row 0 would be skipped.
bool CPixOperand::SelectLeftThenDown(bool touch) {
  int32_t c = currentColumn_ - 1, r = currentRow_;
  if (c < 0) c = columns_ - 1, ++r;
  if (r >= rows_) c = -1, r = rows_ - 1;
  return Step(c, r, touch);
}

// A full walk starts at (columns_, rows_ - 1). It ends at (-1, 0), which is also the rewound
// position.
bool CPixOperand::SelectLeftThenUp(bool touch) {
  int32_t c = currentColumn_ - 1, r = currentRow_;
  if (c < 0) c = columns_ - 1, --r;
  if (r < 0) c = -1, r = 0;
  return Step(c, r, touch);
}

// Walks down a column before moving on, so the full walk starts at (0, -1) and ends at (columns_ -
// 1, rows_).
bool CPixOperand::SelectDownThenRight(bool touch) {
  int32_t c = currentColumn_, r = currentRow_ + 1;
  if (r >= rows_) r = 0, ++c;
  if (c >= columns_) c = columns_ - 1, r = rows_;
  return Step(c, r, touch);
}

bool CPixOperand::SelectDownThenLeft(bool touch) {
  int32_t c = currentColumn_, r = currentRow_ + 1;
  if (r >= rows_) r = 0, --c;
  if (c < 0) c = 0, r = rows_;
  return Step(c, r, touch);
}

bool CPixOperand::SelectUpThenRight(bool touch) {
  int32_t c = currentColumn_, r = currentRow_ - 1;
  if (r < 0) r = rows_ - 1, ++c;
  if (c >= columns_) c = columns_ - 1, r = -1;
  return Step(c, r, touch);
}

// The full walk starts below the last column at (columns_ - 1, rows_) and ends at (0, -1).
bool CPixOperand::SelectUpThenLeft(bool touch) {
  int32_t c = currentColumn_, r = currentRow_ - 1;
  if (r < 0) r = rows_ - 1, --c;
  if (c < 0) c = 0, r = -1;
  return Step(c, r, touch);
}

void CPixOperand::AcquireTile(bool touch) {
  const int32_t n = buffer_.GetPlaneCount();
  if (n <= 0) return;
  const int32_t first = buffer_.GetFirstPlane();
  if (tiledView_) {
    const int32_t column = firstTileColumn_ + currentColumn_;
    const int32_t row = firstTileRow_ + currentRow_;
    for (int32_t i = 0; i < n; ++i) {
      if (!tileHeld_[size_t(i)]) {
        tileAddresses_[size_t(i)] = tiledView_->LockTile(column, row, first + i, touch);
        // Set only after LockTile returned, so a throw leaves this plane unflagged and it is not
        // unlocked.
        tileHeld_[size_t(i)] = true;
      } else if (touch) {
        tiledView_->TouchTile(column, row, first + i);
      }
    }
  } else if (basicView_) {
    // A basic pixmap takes no lock here; its planes lie planeStrideBytes_ apart from the base
    // address, and the held flags stay false.
    uint8_t* start = Offset(basicView_->GetBaseAddress(), first * planeStrideBytes_);
    for (int32_t i = 0; i < n; ++i)
      tileAddresses_[size_t(i)] = Offset(start, i * planeStrideBytes_);
  }
}

void CPixOperand::ReleaseTile() {
  // Cleared even when nothing was locked, so a later description gives null planes rather than
  // stale addresses.
  for (uint8_t*& address : tileAddresses_) address = nullptr;
  if (!tiledView_) return;
  const int32_t column = firstTileColumn_ + currentColumn_;
  const int32_t row = firstTileRow_ + currentRow_;
  const int32_t first = buffer_.GetFirstPlane();
  for (size_t i = 0; i < tileHeld_.size(); ++i) {
    if (!tileHeld_[i]) continue;
    tileHeld_[i] = false;
    tiledView_->UnlockTile(column, row, first + int32_t(i));
  }
}

CPixelBuffer& CPixOperand::DescribeTileArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  DescribeTileArea(buffer_, x, y, width, height);
  return buffer_;
}

void CPixOperand::DescribeTileArea(CPixelBuffer& buffer, int32_t x, int32_t y, int32_t width,
                                   int32_t height) const {
  if (&buffer != &buffer_) buffer = buffer_;
  // Bit position of the pixel in its tile row, split into whole bytes for the address and 0 to 7
  // left-over bits. For 1-bit pixels at tile column 13 that is byte 1 and bit offset 5.
  const int64_t bit = int64_t{x + pieceOffsetX_} * buffer_.GetPixelBits();
  buffer.SetBitOffset(static_cast<int32_t>(bit - FloorDiv8(bit) * 8));
  if (height <= 0) height = pieceHeight_ - y;
  if (width <= 0) width = pieceWidth_ - x;
  const int32_t left = pieceLeft_ + x;
  const int32_t top = pieceTop_ + y;
  buffer.SetBounds(CRect(left, top, left + width, top + height));
  const int64_t offset = int64_t{y + pieceOffsetY_} * buffer_.GetRowBytes() + FloorDiv8(bit);
  for (int32_t i = 0; i < buffer.GetPlaneCount(); ++i) {
    uint8_t* tile = tileAddresses_[size_t(i)];
    buffer.SetPlaneAddress(i, tile ? Offset(tile, offset) : nullptr);
  }
}

void CPixOperand::MarkTileDirty() {
  for (int32_t i = 0; i < buffer_.GetPlaneCount(); ++i) MarkPlaneDirty(i);
}

void CPixOperand::MarkPlaneDirty(int32_t index) {
  if (!tiledView_ || !IsTileValid() || index < 0 || index >= buffer_.GetPlaneCount()) return;
  tiledView_->MarkTileDirty(firstTileColumn_ + currentColumn_, firstTileRow_ + currentRow_,
                            buffer_.GetFirstPlane() + index);
}

void CPixOperand::TouchTile() {
  for (int32_t i = 0; i < buffer_.GetPlaneCount(); ++i) TouchPlane(i);
}

void CPixOperand::TouchPlane(int32_t index) {
  if (!tiledView_ || !IsTileValid() || index < 0 || index >= buffer_.GetPlaneCount()) return;
  tiledView_->TouchTile(firstTileColumn_ + currentColumn_, firstTileRow_ + currentRow_,
                        buffer_.GetFirstPlane() + index);
}

CRect CPixOperand::GetArea() const {
  return CRect(areaLeft_, areaTop_, areaLeft_ + areaWidth_, areaTop_ + areaHeight_);
}

CRect CPixOperand::GetPiece() const {
  return CRect(pieceLeft_, pieceTop_, pieceLeft_ + pieceWidth_, pieceTop_ + pieceHeight_);
}

// Compares how the areas are cut, not where they lie. Tile sizes matter only from three columns or
// rows on, since with fewer the first and last sizes already fix every boundary.
bool CPixOperand::SameTiling(const CPixOperand& other) const {
  return columns_ == other.columns_ && rows_ == other.rows_ &&
         firstColumnWidth_ == other.firstColumnWidth_ && firstRowHeight_ == other.firstRowHeight_ &&
         lastColumnWidth_ == other.lastColumnWidth_ && lastRowHeight_ == other.lastRowHeight_ &&
         (tileWidth_ == other.tileWidth_ || columns_ < 3) &&
         (tileHeight_ == other.tileHeight_ || rows_ < 3);
}

bool CPixOperand::MatchesGrid(const CPixGrid& g) const {
  return columns_ == g.GetColumns() && rows_ == g.GetRows() &&
         firstColumnWidth_ == g.GetFirstColumnWidth() && firstRowHeight_ == g.GetFirstRowHeight() &&
         lastColumnWidth_ == g.GetLastColumnWidth() && lastRowHeight_ == g.GetLastRowHeight() &&
         (tileWidth_ == g.GetCellWidth() || columns_ < 3) &&
         (tileHeight_ == g.GetCellHeight() || rows_ < 3);
}

void CPixOperand::Rewind() {
  ReleaseTile();
  ClearPiece();
  currentColumn_ = -1;
  currentRow_ = 0;
}

void CPixOperand::Reset() {
  Rewind();
  ClearTiling();
}

void CPixOperand::Empty() {
  Reset();
  buffer_.SetPlanes(0, 0);
  tileHeld_.clear();
  tileAddresses_.clear();
}

// Empty runs while tiledView_ is still set; with it null, ReleaseTile would return early and leave
// tiles locked.
void CPixOperand::Drop() {
  Empty();
  pixmap_ = nullptr;
  basicView_ = nullptr;
  tiledView_ = nullptr;
  planeStrideBytes_ = 0;
  buffer_.SetPixelBits(0);
  buffer_.SetRowBytes(0);
  tileWidth_ = tileHeight_ = 0;
}

}  // namespace Ormund
