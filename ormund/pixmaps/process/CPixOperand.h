// One pixmap taking part in a pixel operation: an area of a range of its
// planes, cut by the pixmap's tile grid into pieces that each lie inside
// one tile. The operand steps through the pieces, holds the locks of the
// current piece's tiles (tiled rasters only) and describes any part of the
// piece in its CPixelBuffer for a kernel.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CPixelBuffer.h"

namespace Ormund {

class CBasicPixmap;
class CPixGrid;
class CPixmap;
class CTiledPixmap;

class CPixOperand {
 public:
  // Not attached to any pixmap.
  CPixOperand();
  // planeCount -1: every plane from firstPlane on.
  CPixOperand(CPixmap& pixmap, const CRect& area, int32_t firstPlane, int32_t planeCount);
  // A buffer operand: the other's pixmap, planes, area and tiling, before
  // its first piece and holding nothing.
  CPixOperand(const CPixOperand& other);
  CPixOperand& operator=(const CPixOperand& other);
  ~CPixOperand();

  void Attach(CPixmap& pixmap, int32_t firstPlane, int32_t planeCount);
  // Attaches another pixmap with its planes and area.
  void Reattach(CPixmap& pixmap, const CRect& area, int32_t firstPlane, int32_t planeCount);
  // Releases the tile and the lists (the destructor's work).
  void Detach();

  void SetPlanes(int32_t firstPlane, int32_t planeCount);
  // Clips to the pixmap and cuts the area by the tile grid.
  void SetArea(const CRect& area);
  void ResetArea(const CRect& area);
  void ResetArea(int32_t x, int32_t y, int32_t width, int32_t height);

  // Makes (column, row) of the area's pieces current, clamped to -1 ...
  // columns and -1 ... rows, and locks its tiles; false when it is not a
  // piece of the area.
  bool SelectTile(int32_t column, int32_t row, bool touch);
  // The stepping orders; past the end they release the tile and answer
  // false. SelectNext: rightwards, then the next row down.
  bool SelectNext(bool touch);
  bool SelectRightThenUp(bool touch);
  bool SelectLeftThenDown(bool touch);
  bool SelectLeftThenUp(bool touch);
  bool SelectDownThenRight(bool touch);
  bool SelectDownThenLeft(bool touch);
  bool SelectUpThenRight(bool touch);
  bool SelectUpThenLeft(bool touch);

  // Describes (x, y, width, height) of the current piece, x and y relative
  // to it; a width or height of 0 or less reaches the piece's edge.
  CPixelBuffer& DescribeTileArea(int32_t x, int32_t y, int32_t width, int32_t height);
  void DescribeTileArea(CPixelBuffer& buffer, int32_t x, int32_t y, int32_t width,
                        int32_t height) const;

  // Tiled rasters only, for a valid piece; the others do nothing.
  void MarkTileDirty();
  void MarkPlaneDirty(int32_t index);
  void TouchTile();
  void TouchPlane(int32_t index);

  int32_t GetWidth() const { return areaWidth_; }
  int32_t GetHeight() const { return areaHeight_; }
  CRect GetArea() const;
  CRect GetPiece() const;
  bool HasArea() const { return columns_ > 0 && rows_ > 0; }
  bool IsEmpty() const { return !HasArea(); }
  bool IsSingleTile() const { return columns_ == 1 && rows_ == 1; }
  bool SpansTiles() const { return columns_ > 1 || rows_ > 1; }
  bool IsTileValid() const {
    return currentColumn_ >= 0 && currentColumn_ < columns_ && currentRow_ >= 0 &&
           currentRow_ < rows_;
  }
  bool IsTileInvalid() const { return !IsTileValid(); }
  bool SameTiling(const CPixOperand& other) const;
  // The same test against the cells of a grid.
  bool MatchesGrid(const CPixGrid& grid) const;

  // Releases the tile and goes before the first piece.
  void Rewind();
  // Rewind, and no area.
  void Reset();
  // Reset, and no planes.
  void Empty();
  // Empty, and no pixmap.
  void Drop();

  CPixelBuffer& GetBuffer() { return buffer_; }
  const CPixelBuffer& GetBuffer() const { return buffer_; }
  CPixmap* GetPixmap() const { return pixmap_; }
  int32_t GetColumns() const { return columns_; }
  int32_t GetRows() const { return rows_; }
  int32_t GetCurrentColumn() const { return currentColumn_; }
  int32_t GetCurrentRow() const { return currentRow_; }
  int32_t GetFirstColumnWidth() const { return firstColumnWidth_; }
  int32_t GetLastColumnWidth() const { return lastColumnWidth_; }
  int32_t GetFirstRowHeight() const { return firstRowHeight_; }
  int32_t GetLastRowHeight() const { return lastRowHeight_; }
  int32_t GetTileWidth() const { return tileWidth_; }
  int32_t GetTileHeight() const { return tileHeight_; }
  // Where the piece's top-left pixel lies inside its tile.
  int32_t GetPieceOffsetX() const { return pieceOffsetX_; }
  int32_t GetPieceOffsetY() const { return pieceOffsetY_; }

 private:
  void ClearTiling();
  void ClearPiece();
  void AcquireTile(bool touch);
  void ReleaseTile();
  bool Step(int32_t column, int32_t row, bool touch) { return SelectTile(column, row, touch); }

  CPixmap* pixmap_ = nullptr;
  CBasicPixmap* basicView_ = nullptr;
  CTiledPixmap* tiledView_ = nullptr;
  // Per plane of the range: whether its tile is locked, and its first byte.
  std::vector<bool> tileHeld_;
  std::vector<uint8_t*> tileAddresses_;
  CPixelBuffer buffer_;
  int64_t planeStrideBytes_ = 0;
  int32_t areaLeft_ = 0, areaTop_ = 0, areaWidth_ = 0, areaHeight_ = 0;
  int32_t pieceLeft_ = 0, pieceTop_ = 0, pieceWidth_ = 0, pieceHeight_ = 0;
  int32_t pieceOffsetX_ = 0, pieceOffsetY_ = 0;
  int32_t tileWidth_ = 0, tileHeight_ = 0;
  int32_t firstTileColumn_ = 0, firstTileRow_ = 0;
  int32_t columns_ = 0, rows_ = 0;
  int32_t currentColumn_ = -1, currentRow_ = 0;
  int32_t firstOffsetX_ = 0, firstColumnWidth_ = 0, lastColumnWidth_ = 0;
  int32_t firstOffsetY_ = 0, firstRowHeight_ = 0, lastRowHeight_ = 0;
};

}  // namespace Ormund
