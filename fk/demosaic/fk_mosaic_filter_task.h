// The common set-up of the engine's mosaic interpolators: a filter task
// that reads one unsigned 16-bit plane of a mosaic, with the pattern's
// period as the edge repeat, and writes a number of 16-bit planes.
#pragma once

#include <cstdint>

#include "dng/image/dng_filter_task.h"
#include "dng/image/dng_pixel_buffer.h"

class fk_mosaic_filter_task : public dng_filter_task {
 public:
  fk_mosaic_filter_task(const dng_image& srcImage, dng_image& dstImage,
                        uint32_t srcPlane, uint32_t dstPlanes,
                        const dng_point_int32& srcRepeat)
      : dng_filter_task(srcImage, dstImage) {
    fSrcPlane = srcPlane;
    fSrcPlanes = 1;
    fSrcPixelType = kPixelType_uint16;
    // The buffer always holds every plane written; the store keeps those
    // the destination has.
    fDstPlanes = dstPlanes;
    fDstPixelType = kPixelType_uint16;
    fSrcRepeat = srcRepeat;
  }
};
