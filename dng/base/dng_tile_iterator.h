// Walks an area in tiles of a fixed grid, row by row, left to right; tiles
// at the area's edges are clipped to it.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

class dng_tile_walker {
 public:
  // The grid has its origin at the pattern's top-left corner and the
  // pattern's size as its cell. The origin must lie at or above and left
  // of the area.
  dng_tile_walker(const dng_rect_int32& tilePattern,
                  const dng_rect_int32& area);

  // Tiles of `tileSize` (height, width) anchored at the area's corner.
  dng_tile_walker(const dng_point_int32& tileSize, const dng_rect_int32& area);

  // The next tile; false when the walk is done.
  bool NextTile(dng_rect_int32& tile);

 private:
  void Initialize(const dng_rect_int32& pattern, const dng_rect_int32& area);

  dng_rect_int32 fArea;
  int32_t fTileWidth = 0;
  int32_t fTileHeight = 0;
  int32_t fTileTop = 0;
  int32_t fTileLeft = 0;
  int32_t fStartLeft = 0;
  int32_t fLeftPage = 0;
  int32_t fRightPage = 0;
  int32_t fTopPage = 0;
  int32_t fBottomPage = -1;
  int32_t fHorizontalPage = 0;
  int32_t fVerticalPage = 0;
};
