// An area task that reads a source image and writes a destination image
// tile by tile through per-thread buffers; subclasses only compute the
// destination buffer from the source buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_pixel_buffer.h"

class dng_image;

class dng_filter_task : public dng_area_task {
 public:
  dng_filter_task(const dng_image& srcImage, dng_image& dstImage);
  ~dng_filter_task() override;

  // Source pixels needed for a destination area; by default the same area.
  virtual dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea) const;
  virtual dng_point_int32 SourceTileSizeFor(
      const dng_point_int32& dstTileSize) const;

  virtual void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                           dng_pixel_buffer& dstBuffer) = 0;

  void BeginTask(uint32_t threadCount, const dng_point_int32& tileSize,
                 dng_memory_allocator& allocator,
                 dng_abort_sniffer* sniffer) override;

  // Fetches the source area (edges repeated), processes, stores.
  void ProcessTile(uint32_t threadIndex, const dng_rect_int32& tile,
                   dng_abort_sniffer* sniffer) override;

  // One cleared source and destination block per thread, at most eight.
  void PrepareThreadBuffers(uint32_t threadCount,
                            const dng_point_int32& tileSize,
                            dng_memory_allocator& allocator);

 protected:
  const dng_image& fSrcImage;
  dng_image& fDstImage;

  uint32_t fSrcPlane = 0;
  uint32_t fSrcPlanes;
  uint32_t fSrcPixelType;

  uint32_t fDstPlane = 0;
  uint32_t fDstPlanes;
  uint32_t fDstPixelType;

  // Pattern size used to fill source pixels outside the source image.
  dng_point_int32 fSrcRepeat{1, 1};

  std::unique_ptr<dng_memory_block> fSrcBuffer[kMaxDngThreads];
  std::unique_ptr<dng_memory_block> fDstBuffer[kMaxDngThreads];
};
