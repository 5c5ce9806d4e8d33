// A pixmap whose planes are stored in separate tiles that are locked one at
// a time (the virtual heap's pixmaps). The pixel-process engine reaches such
// a raster only through these operations; the tile grid comes from the
// CPixmap tile queries.
#pragma once

#include <cstdint>

#include "ormund/pixmaps/raster/CPixmap.h"

namespace Ormund {

class CTiledPixmap : public CPixmap {
 public:
  ~CTiledPixmap() override;

  // Makes the tile of (column, row, plane) resident, creating it when
  // missing, adds one lock and answers its first byte; rows of a tile are
  // GetRowBytes apart. touch counts the tile as just used.
  virtual uint8_t* LockTile(int32_t column, int32_t row, int32_t plane, bool touch) = 0;
  // Takes one lock away, without marking the tile modified.
  virtual void UnlockTile(int32_t column, int32_t row, int32_t plane) = 0;
  virtual void TouchTile(int32_t column, int32_t row, int32_t plane) = 0;
  virtual void MarkTileDirty(int32_t column, int32_t row, int32_t plane) = 0;
};

}  // namespace Ormund
