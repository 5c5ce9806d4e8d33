// The one-block raster that owns its memory: what the PNG decoder produces,
// what skin pictures hold and what pixel processes work in. Its planes live
// in a CMemoryBlock from the framework allocator, which asks the memory
// releaser (the virtual heap) for room once before it gives up.
//
// CBufferedPixmap pairs one with a CPixelBuffer that always describes all of
// its planes, for scratch rasters that are handed around by descriptor.
#pragma once

#include <cstdint>

#include "ormund/core/CBlock.h"
#include "ormund/core/CGeometry.h"
#include "ormund/core/CPixelBuffer.h"
#include "ormund/pixmaps/raster/CPixmap.h"

namespace Ormund {

class CMemoryPixmap : public CBasicPixmap {
 public:
  // growthUnit 0: the block always has exactly the reserved size. Above 0:
  // the block only grows, in multiples of the unit.
  CMemoryPixmap(int32_t depth, int32_t planeCount, int32_t rowAlignment, uint32_t growthUnit);
  CMemoryPixmap(int32_t depth, int32_t width, int32_t height, int32_t planeCount,
                int32_t rowAlignment, uint32_t growthUnit);
  CMemoryPixmap(int32_t depth, int32_t left, int32_t top, int32_t width, int32_t height,
                int32_t planeCount, int32_t rowAlignment, uint32_t growthUnit);
  CMemoryPixmap(const CRect& bounds, int32_t depth, int32_t planeCount, int32_t rowAlignment,
                uint32_t growthUnit);
  CMemoryPixmap(const CMemoryPixmap& other);
  CMemoryPixmap& operator=(const CMemoryPixmap& other);
  ~CMemoryPixmap() override;

  using CBasicPixmap::SetSize;

  // Gives the memory back too.
  void MakeEmpty() override;
  // Reserves the new raster's bytes when the size changes. The old bytes
  // stay where they were: pixels are undefined until the owner refills them.
  void SetSize(int32_t width, int32_t height) override;
  uint8_t* GetBaseAddress() const override { return storage_.Bytes(); }

  // Makes the block hold `bytes` (rounded up to the growth unit). Above the
  // largest block the allocator's out-of-memory error is raised.
  virtual void Reserve(uint64_t bytes);
  virtual void ReleaseMemory();

  const CMemoryBlock& GetStorage() const { return storage_; }
  uint32_t GetGrowthUnit() const { return growthUnit_; }

 private:
  void ReserveRaster() { Reserve(static_cast<uint64_t>(GetByteCount())); }

  CMemoryBlock storage_;
  uint32_t growthUnit_;
};

class CBufferedPixmap {
 public:
  CBufferedPixmap(int32_t depth, int32_t planeCount, int32_t rowAlignment, uint32_t growthUnit);
  CBufferedPixmap(int32_t depth, int32_t width, int32_t height, int32_t planeCount,
                  int32_t rowAlignment, uint32_t growthUnit);
  CBufferedPixmap(int32_t depth, int32_t left, int32_t top, int32_t width, int32_t height,
                  int32_t planeCount, int32_t rowAlignment, uint32_t growthUnit);
  CBufferedPixmap(const CRect& bounds, int32_t depth, int32_t planeCount, int32_t rowAlignment,
                  uint32_t growthUnit);
  CBufferedPixmap(const CBufferedPixmap&) = delete;
  CBufferedPixmap& operator=(const CBufferedPixmap&) = delete;
  ~CBufferedPixmap();

  // Each changes the pixmap and describes all its planes again.
  void SetOrigin(const CPoint& origin);
  void SetOrigin(int32_t x, int32_t y);
  void SetBounds(const CRect& bounds);
  void SetSize(const CPoint& size);
  void SetSize(int32_t width, int32_t height);
  // Empties the pixmap and resets the description.
  void MakeEmpty();

  int32_t GetPlanes(CPixelBuffer& buffer, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t firstPlane, int32_t planeCount) const {
    return pixmap_.GetPlanes(buffer, x, y, width, height, firstPlane, planeCount);
  }
  int32_t GetPlaneForRect(CPixelBuffer& buffer, const CRect& rect, int32_t firstPlane,
                          int32_t planeCount) const {
    return pixmap_.GetPlaneForRect(buffer, rect, firstPlane, planeCount);
  }

  CMemoryPixmap& GetPixmap() { return pixmap_; }
  const CMemoryPixmap& GetPixmap() const { return pixmap_; }
  const CPixelBuffer& GetBuffer() const { return planes_; }

 private:
  void Describe() { pixmap_.GetPlane(planes_); }

  CMemoryPixmap pixmap_;
  CPixelBuffer planes_;
};

}  // namespace Ormund
