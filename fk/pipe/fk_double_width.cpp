/*
 * Doubles an image's width and leaves its height alone: source column c yields destination columns
 * 2c and 2c + 1, both filtered from source columns c - 1 to c + 2. The kernel only works along
 * rows, so each tile's columns are copied into contiguous rows, filtered there and copied back as
 * columns.
 */
#include "fk/pipe/fk_double_width.h"

#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "fk/pipe/fk_kernel_suite.h"

fk_double_width_task::fk_double_width_task(const dng_image& srcImage,
                                           dng_image& dstImage)
    : dng_filter_task(srcImage, dstImage) {
  fSrcPixelType = kPixelType_uint16;
  fDstPixelType = kPixelType_uint16;
  // ProcessArea takes a tile's first column as the left one of a pair, so tile widths are
  // multiples of two.
  fUnitCell = dng_point_int32(1, 2);
}

dng_rect_int32 fk_double_width_task::SourceAreaFor(
    const dng_rect_int32& dstArea) const {
  return dng_rect_int32(dstArea.t, (dstArea.l >> 1) - 1, dstArea.b,
                        (dstArea.r >> 1) + 2);
}

dng_point_int32 fk_double_width_task::SourceTileSizeFor(
    const dng_point_int32& dstTileSize) const {
  // A tile 256 wide that starts on an even column reads 128 + 3 source columns; this gives 132.
  return dng_point_int32(dstTileSize.v, dstTileSize.h / 2 + 4);
}

void fk_double_width_task::ProcessArea(uint32_t, dng_pixel_buffer& src,
                                       dng_pixel_buffer& dst) {
  const dng_rect_int32 a = dst.fArea;
  const uint32_t rows = uint32_t(a.H());
  // The row kernel runs down columns gathered into rows of their own.
  std::vector<uint16_t> in(4 * size_t(rows));
  std::vector<uint16_t> out(2 * size_t(rows));
  for (int32_t j = a.l; j < a.r; j += 2) {
    const int32_t c = j >> 1;
    for (uint32_t p = 0; p < dst.fPlanes; ++p) {
      // Row k of the gathered block holds source column c - 1 + k, the order in which the kernel
      // takes its taps.
      for (int32_t k = 0; k < 4; ++k) {
        const uint16_t* s = src.ConstPixel_uint16(a.t, c - 1 + k, p);
        for (uint32_t r = 0; r < rows; ++r)
          in[k * size_t(rows) + r] = s[ptrdiff_t(r) * src.fRowStep];
      }
      gFkKernels.DoubleHeightRows(in.data(), in.data() + rows,
                                  in.data() + 2 * rows, in.data() + 3 * rows,
                                  out.data(), out.data() + rows, rows);
      // The test on j + k keeps the second column of a pair from being written past the tile.
      for (int32_t k = 0; k < 2 && j + k < a.r; ++k) {
        uint16_t* d = dst.DirtyPixel_uint16(a.t, j + k, p);
        for (uint32_t r = 0; r < rows; ++r)
          d[ptrdiff_t(r) * dst.fRowStep] = out[k * size_t(rows) + r];
      }
    }
  }
}

void MakeDoubleWidthImage(dng_host& host, const dng_image& srcImage,
                          dng_image& dstImage) {
  fk_double_width_task task(srcImage, dstImage);
  host.RunAreaTask(task, dstImage.Bounds());
}
