/*
 * Doubles an image's height and leaves its width alone: source row c yields destination rows 2c
 * and 2c + 1, both filtered from source rows c - 1 to c + 2. The host splits the destination into
 * tiles, the task names the source rows for a tile, and the row kernel then fills two rows at a
 * time, plane by plane.
 */
#include "fk/pipe/fk_double_height.h"

#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "fk/pipe/fk_kernel_suite.h"

fk_double_height_task::fk_double_height_task(const dng_image& srcImage,
                                             dng_image& dstImage)
    : dng_filter_task(srcImage, dstImage) {
  fSrcPixelType = kPixelType_uint16;
  fDstPixelType = kPixelType_uint16;
  // Tiles are sized in row pairs because ProcessArea takes a tile's first row as the upper row of
  // a pair.
  fUnitCell = dng_point_int32(2, 1);
}

dng_rect_int32 fk_double_height_task::SourceAreaFor(
    const dng_rect_int32& dstArea) const {
  // Destination rows 0 and 1 read source rows -1 to 2, so the area 0 to 2 becomes -1 to 3, end
  // exclusive.
  return dng_rect_int32((dstArea.t >> 1) - 1, dstArea.l, (dstArea.b >> 1) + 2,
                        dstArea.r);
}

dng_point_int32 fk_double_height_task::SourceTileSizeFor(
    const dng_point_int32& dstTileSize) const {
  return dng_point_int32(dstTileSize.v / 2 + 4, dstTileSize.h);
}

void fk_double_height_task::ProcessArea(uint32_t, dng_pixel_buffer& src,
                                        dng_pixel_buffer& dst) {
  const dng_rect_int32 a = dst.fArea;
  // A tile ending on an odd row writes its last lower row here.
  std::vector<uint16_t> spare;
  for (int32_t i = a.t; i < a.b; i += 2) {
    const int32_t c = i >> 1;
    for (uint32_t p = 0; p < dst.fPlanes; ++p) {
      uint16_t* lower = nullptr;
      if (i + 1 < a.b) {
        lower = dst.DirtyPixel_uint16(i + 1, a.l, p);
      } else {
        spare.resize(a.W());
        lower = spare.data();
      }
      gFkKernels.DoubleHeightRows(src.ConstPixel_uint16(c - 1, a.l, p),
                                  src.ConstPixel_uint16(c, a.l, p),
                                  src.ConstPixel_uint16(c + 1, a.l, p),
                                  src.ConstPixel_uint16(c + 2, a.l, p),
                                  dst.DirtyPixel_uint16(i, a.l, p), lower,
                                  a.W());
    }
  }
}

void MakeDoubleHeightImage(dng_host& host, const dng_image& srcImage,
                           dng_image& dstImage) {
  fk_double_height_task task(srcImage, dstImage);
  host.RunAreaTask(task, dstImage.Bounds());
}
