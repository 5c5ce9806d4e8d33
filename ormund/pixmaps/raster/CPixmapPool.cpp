/*
 * Hands out scratch rasters by depth and plane count and takes them back for reuse. Both
 * directions go through ListFor, which turns a shape into one of the lists, so a returned raster
 * lands where the next request for its shape looks. A shape without a list falls back to plain
 * creation and destruction.
 */
#include "ormund/pixmaps/raster/CPixmapPool.h"

#include <utility>

namespace Ormund {

namespace {

// Row of a depth in the table, or -1.
int32_t DepthRow(int32_t depth) {
  switch (depth) {
    case 8:
      return 0;
    case 16:
      return 1;
    case 32:
      return 2;
    case 64:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

CPixmapPool::CPixmapPool(int32_t rowAlignment, uint32_t growthUnit)
    : fRowAlignment(rowAlignment), fGrowthUnit(growthUnit) {}

CPixmapPool::~CPixmapPool() { ClearPool(); }

CPixmapPool::List* CPixmapPool::ListFor(int32_t depth, int32_t planeCount) {
  const int32_t row = DepthRow(depth);
  if (row < 0 || planeCount < 1 || planeCount > kMaxPlanes) return nullptr;
  // Lists lie depth by depth: depth 16 with 3 planes gives 1 * 8 + 3 - 1 = 10.
  return &fLists[static_cast<size_t>(row * kMaxPlanes + planeCount - 1)];
}

const CPixmapPool::List* CPixmapPool::ListFor(int32_t depth, int32_t planeCount) const {
  return const_cast<CPixmapPool*>(this)->ListFor(depth, planeCount);
}

std::unique_ptr<CBufferedPixmap> CPixmapPool::TakePixmap(int32_t depth, int32_t planeCount) {
  if (List* list = ListFor(depth, planeCount); list && !list->empty()) {
    // The raster comes out as it was given back; nothing here resets its contents.
    std::unique_ptr<CBufferedPixmap> pixmap = std::move(list->back());
    list->pop_back();
    return pixmap;
  }
  return std::make_unique<CBufferedPixmap>(depth, planeCount, fRowAlignment, fGrowthUnit);
}

void CPixmapPool::GiveBackPixmap(std::unique_ptr<CBufferedPixmap> pixmap) {
  if (!pixmap) return;
  // This refers into the pixmap, so the shape is read before ownership moves.
  const CMemoryPixmap& raster = pixmap->GetPixmap();
  if (List* list = ListFor(raster.GetDepth(), raster.GetPlaneCount()))
    list->push_back(std::move(pixmap));
  // Otherwise the raster goes with `pixmap`.
}

void CPixmapPool::ClearPool() {
  // By plane count, then depth; each list from its oldest raster on.
  for (int32_t planes = 0; planes < kMaxPlanes; ++planes) {
    for (int32_t row = 0; row < kDepths; ++row) {
      List& list = fLists[static_cast<size_t>(row * kMaxPlanes + planes)];
      // vector::clear promises no order of destruction, so the rasters are released one by one
      // first.
      for (auto& pixmap : list) pixmap.reset();
      list.clear();
    }
  }
}

size_t CPixmapPool::IdleCount(int32_t depth, int32_t planeCount) const {
  const List* list = ListFor(depth, planeCount);
  return list ? list->size() : 0;
}

}  // namespace Ormund
