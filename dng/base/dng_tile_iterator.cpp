/*
 * Splits an area into the cells of a fixed grid and hands them out one at a time. Initialize finds
 * the first and last grid row and column that touch the area and puts the cursor on the first
 * cell; NextTile returns the cursor's cell, cut to the area at the outer rows and columns, then
 * advances.
 */
#include "dng/base/dng_tile_iterator.h"

#include "dng/base/dng_exceptions.h"

dng_tile_walker::dng_tile_walker(const dng_rect_int32& tilePattern,
                                 const dng_rect_int32& area) {
  Initialize(tilePattern, area);
}

dng_tile_walker::dng_tile_walker(const dng_point_int32& tileSize,
                                 const dng_rect_int32& area) {
  dng_rect_int32 pattern(area.t, area.l, area.t + tileSize.v,
                         area.l + tileSize.h);
  // Cutting the cell to the area means a tile size beyond the area yields a single tile in that
  // direction.
  Initialize(IntersectRects(pattern, area), area);
}

void dng_tile_walker::Initialize(const dng_rect_int32& pattern,
                                 const dng_rect_int32& area) {
  fArea = area;
  if (area.IsEmpty()) {
    // A first row past the last one makes NextTile return false on its first call.
    fVerticalPage = 0;
    fBottomPage = -1;
    return;
  }
  fTileHeight = pattern.b - pattern.t;
  fTileWidth = pattern.r - pattern.l;
  // A grid without cells cannot cover a non-empty area.
  if (fTileHeight <= 0 || fTileWidth <= 0) ThrowProgramError("empty tile");

  fLeftPage = (area.l - pattern.l) / fTileWidth;
  // Right and bottom edges are exclusive, hence the -1: with origin 0, width 256 and right edge
  // 512, 511 / 256 gives column 1, not 2.
  fRightPage = (area.r - pattern.l - 1) / fTileWidth;
  fTopPage = (area.t - pattern.t) / fTileHeight;
  fBottomPage = (area.b - pattern.t - 1) / fTileHeight;

  fVerticalPage = fTopPage;
  fHorizontalPage = fLeftPage;
  fTileTop = pattern.t + fTopPage * fTileHeight;
  fTileLeft = pattern.l + fLeftPage * fTileWidth;
  fStartLeft = fTileLeft;
}

bool dng_tile_walker::NextTile(dng_rect_int32& tile) {
  if (fVerticalPage > fBottomPage) return false;

  tile.t = fVerticalPage > fTopPage ? fTileTop : fArea.t;
  tile.b = fVerticalPage < fBottomPage ? fTileTop + fTileHeight : fArea.b;
  tile.l = fHorizontalPage > fLeftPage ? fTileLeft : fArea.l;
  tile.r = fHorizontalPage < fRightPage ? fTileLeft + fTileWidth : fArea.r;

  if (fHorizontalPage < fRightPage) {
    ++fHorizontalPage;
    fTileLeft += fTileWidth;
  } else {
    ++fVerticalPage;
    fTileTop += fTileHeight;
    fHorizontalPage = fLeftPage;
    fTileLeft = fStartLeft;
  }
  return true;
}
