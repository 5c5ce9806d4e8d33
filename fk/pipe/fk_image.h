// The raw engine's image: a view (offset and orientation) onto a shared,
// tiled, pageable sample store. Trimming and rotating change only the
// view; Clone is the one operation that copies samples (and even then the
// store's tiles are shared until written). Constant areas are kept as
// constant store tiles without pixel memory.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_orientation.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_image.h"

class dng_memory_allocator;
class fk_tile_list;

class fk_image : public dng_image {
 public:
  fk_image(const dng_rect_int32& bounds, uint32_t planes, uint32_t pixelType,
           dng_memory_allocator& allocator);
  // A second view of the same store.
  fk_image(const fk_image& other);
  ~fk_image() override;
  fk_image& operator=(const fk_image&) = delete;

  std::unique_ptr<dng_image> Clone() const override;
  dng_rect_int32 RepeatTileArea() const override { return fRepeatingTile; }
  void TrimTo(const dng_rect_int32& r) override;
  void RotateBy(const dng_image_orientation& orientation) override;
  void AcquireTile(dng_tile_buffer& tile, const dng_rect_int32& area,
                   bool dirty) const override;
  void ReleaseTile(dng_tile_buffer& tile) const override;
  void ReadPixels(dng_pixel_buffer& buffer) const override;
  // Whole store tiles inside the area become constant tiles; the strips
  // around them are filled sample by sample.
  void FillConstant(uint32_t value, const dng_rect_int32& area) override;

  bool IsConstantArea(const dng_rect_int32& area) const;
  bool GetConstantArea(const dng_rect_int32& area, uint32_t& value) const;
  // The area grown outwards to whole repeating tiles.
  dng_rect_int32 RoundToRepeatingGrid(const dng_rect_int32& area) const;

  // Image coordinates to store coordinates and back.
  dng_rect_int32 ToStore(const dng_rect_int32& r) const;
  dng_rect_int32 FromStore(const dng_rect_int32& r) const;

  const dng_point_int32& Offset() const { return fOffset; }
  const dng_image_orientation& Orientation() const { return fOrientation; }
  fk_tile_list& Store() const { return *fStore; }

 private:
  fk_image(const fk_image& other, fk_tile_list* store);
  void ComputeRepeatingTile();
  // The bounds' size in store axes.
  dng_point_int32 StoreFrameSize() const;

  dng_memory_allocator* fAllocator;
  dng_point_int32 fOffset;
  dng_image_orientation fOrientation;
  dng_rect_int32 fRepeatingTile;
  fk_tile_list* fStore;
};
