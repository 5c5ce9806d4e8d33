// A pool of idle scratch rasters, so code that needs a temporary planar
// image of some depth and plane count can take one and give it back instead
// of allocating each time. Each depth (8, 16, 32, 64) and plane count (1 to
// 8) has its own list, served last in, first out; other shapes are made
// fresh and destroyed when given back. The pool owns only its idle rasters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ormund/pixmaps/raster/CMemoryPixmap.h"

namespace Ormund {

class CPixmapPool {
 public:
  // Every raster the pool makes gets this row alignment and growth unit.
  CPixmapPool(int32_t rowAlignment, uint32_t growthUnit);
  CPixmapPool(const CPixmapPool&) = delete;
  CPixmapPool& operator=(const CPixmapPool&) = delete;
  ~CPixmapPool();

  // The newest idle raster of that shape, else a new one without memory.
  [[nodiscard]] std::unique_ptr<CBufferedPixmap> TakePixmap(int32_t depth, int32_t planeCount);
  // Keeps the raster for the next taker of its shape; one of no pooled
  // shape is destroyed. Nothing for none.
  void GiveBackPixmap(std::unique_ptr<CBufferedPixmap> pixmap);
  // Destroys every idle raster.
  void ClearPool();

  // Idle rasters of one shape (0 for shapes the pool does not keep).
  [[nodiscard]] size_t IdleCount(int32_t depth, int32_t planeCount) const;
  int32_t GetRowAlignment() const { return fRowAlignment; }
  uint32_t GetGrowthUnit() const { return fGrowthUnit; }

 private:
  static constexpr int32_t kDepths = 4;
  static constexpr int32_t kMaxPlanes = 8;
  using List = std::vector<std::unique_ptr<CBufferedPixmap>>;

  // The list of a shape, or none when the shape is not pooled.
  List* ListFor(int32_t depth, int32_t planeCount);
  const List* ListFor(int32_t depth, int32_t planeCount) const;

  std::array<List, kDepths * kMaxPlanes> fLists;
  int32_t fRowAlignment;
  uint32_t fGrowthUnit;
};

}  // namespace Ormund
