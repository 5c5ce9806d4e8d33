// An image whose pixels live in one memory block, interleaved. Trimming and
// rotating only change the view; the pixels never move.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"

class dng_simple_image : public dng_image {
 public:
  dng_simple_image(const dng_rect_int32& bounds, uint32_t planes,
                   uint32_t pixelType, dng_memory_allocator& allocator);
  ~dng_simple_image() override;

  std::unique_ptr<dng_image> Clone() const override;
  void SetPixelType(uint32_t pixelType) override;
  void TrimTo(const dng_rect_int32& r) override;
  void RotateBy(const dng_image_orientation& orientation) override;

  void AcquireTile(dng_tile_buffer& tile, const dng_rect_int32& area,
                   bool dirty) const override;

  // The view of all pixels.
  void GetPixelBuffer(dng_pixel_buffer& buffer) const { buffer = fBuffer; }

 private:
  dng_pixel_buffer fBuffer;
  std::unique_ptr<dng_memory_block> fMemory;
  dng_memory_allocator& fAllocator;
};
