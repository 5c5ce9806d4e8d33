// Whole-image operations the engine runs outside a pipe: the largest
// sample of an area and mapping 16-bit samples through a table (both area
// tasks following the image's tile grid), and single-threaded statistics
// of one 16-bit plane: mean, histogram and a clipping level.
#pragma once

#include <cstdint>

#include "dng/image/dng_area_task.h"

class dng_host;
class dng_image;
class dng_memory_allocator;

class dng_max_value_task : public dng_area_task {
 public:
  dng_max_value_task(const dng_image& image, uint32_t plane, uint32_t planes);

  dng_rect_int32 RepeatArea1() const override;
  void ProcessTile(uint32_t threadIndex, const dng_rect_int32& tile,
                   dng_abort_sniffer* sniffer) override;

  // The largest of the per-thread maxima.
  uint32_t Result() const;

 private:
  const dng_image& fImage;
  uint32_t fPlane;
  uint32_t fPlanes;
  uint32_t fMaximum[kMaxDngThreads] = {};
};

class dng_map_area_task : public dng_area_task {
 public:
  // `table` holds 65536 entries.
  dng_map_area_task(dng_image& image, const uint16_t* table, uint32_t plane,
                    uint32_t planes);

  dng_rect_int32 RepeatArea1() const override;
  void ProcessTile(uint32_t threadIndex, const dng_rect_int32& tile,
                   dng_abort_sniffer* sniffer) override;

 private:
  dng_image& fImage;
  const uint16_t* fTable;
  uint32_t fPlane;
  uint32_t fPlanes;
};

uint32_t MaxImageValue(dng_host& host, const dng_image& image,
                       const dng_rect_int32& area, uint32_t plane,
                       uint32_t planes);
void MapImageArea16(dng_host& host, dng_image& image,
                    const dng_rect_int32& area, const uint16_t* table,
                    uint32_t plane, uint32_t planes);

// The mean of one unsigned 16-bit plane over the area; 0 for an empty one.
double MeanImagePlane16(const dng_image& image, const dng_rect_int32& area,
                        uint32_t plane);
// Zeroes topValue + 1 counters and counts every sample up to topValue.
void ImageHistogram16(const dng_image& image, const dng_rect_int32& area,
                      uint32_t* histogram, uint32_t topValue, uint32_t plane);
// Walking down from the top, the value where more than `fraction` of the
// pixels lie above, at most `span` below the highest used value, and never
// below `floor`.
uint32_t ClipLevelFromHistogram(dng_memory_allocator& allocator,
                                const dng_image& image,
                                const dng_rect_int32& area, uint32_t floor,
                                uint32_t topValue, double fraction,
                                uint32_t span);
