// Doubles an image's width outside any pipe: the horizontal twin of the
// height doubling, with the same four-tap filter held between the two
// nearest source columns.
#pragma once

#include "dng/image/dng_filter_task.h"

class dng_host;
class dng_image;

class fk_double_width_task : public dng_filter_task {
 public:
  fk_double_width_task(const dng_image& srcImage, dng_image& dstImage);

  dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea) const override;
  dng_point_int32 SourceTileSizeFor(
      const dng_point_int32& dstTileSize) const override;
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;
};

// Runs the task over the destination's bounds through the host.
void MakeDoubleWidthImage(dng_host& host, const dng_image& srcImage,
                          dng_image& dstImage);
