// Demosaicking of the staggered three-colour mosaic (period 2 rows by 4
// columns: planes 0, 1, 2, 1 over 2, 1, 0, 1, greens on the odd columns,
// which sit half a row below the even ones): the full-size interpolator,
// which picks between two diagonal candidates by their homogeneity in the
// log domain and turns each lattice row into two output rows, and the
// block-mean downscalers for (1, 2) and (2, 4). Also the smooth generic
// interpolator, which refines the DNG layer's generic four-plane
// interpolation by colour differences along the pattern and smooths it.
#pragma once

#include <cstdint>

#include "fk/demosaic/fk_mosaic_filter_task.h"

class dng_host;
class dng_image;
class dng_mosaic_info;

class fk_fast_fuji_1by2 : public fk_mosaic_block_task {
 public:
  fk_fast_fuji_1by2(const dng_image& srcImage, dng_image& dstImage,
                    uint32_t srcPlane);
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;
};

class fk_fast_fuji_2by4 : public fk_mosaic_block_task {
 public:
  fk_fast_fuji_2by4(const dng_image& srcImage, dng_image& dstImage,
                    uint32_t srcPlane);
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;
};

class fk_fuji_interpolator : public fk_row_window_task {
 public:
  static constexpr int32_t kBorderRows = 11;
  static constexpr int32_t kBorderCols = 22;
  static constexpr uint32_t kRowSlots = 15;
  static constexpr uint32_t kRowsPerSlot = 26;

  fk_fuji_interpolator(const dng_image& srcImage, dng_image& dstImage,
                       uint32_t srcPlane);

  dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea) const override;
  void PrepareThreadBuffers(uint32_t threadCount,
                            const dng_point_int32& tileSize,
                            dng_memory_allocator& allocator) override;
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;

 private:
  uint32_t fWhite = 65535;
};

class fk_smooth_generic : public fk_row_window_task {
 public:
  static constexpr int32_t kBorder = 4;
  static constexpr uint32_t kRowSlots = kBorder + 2;
  static constexpr uint32_t kRowsPerSlot = 24;

  // Reads all four planes of `srcImage`, the generic interpolation of the
  // mosaic `info` describes.
  fk_smooth_generic(const dng_image& srcImage, dng_image& dstImage,
                    const dng_mosaic_info& info);

  void PrepareThreadBuffers(uint32_t threadCount,
                            const dng_point_int32& tileSize,
                            dng_memory_allocator& allocator) override;
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;

  // The plane each pattern cell measures, over 8 x 8 (the pattern repeated);
  // a colour no plane has counts as plane 0.
  static void BuildPlaneTable(const dng_mosaic_info& info, uint8_t table[8][8]);
  uint8_t PlaneAt(int32_t row, int32_t col) const {
    return fPlaneTable[row & 7][col & 7];
  }

 private:
  const dng_mosaic_info& fInfo;
  uint8_t fPlaneTable[8][8] = {};
  uint32_t fThreshold = 2048;
};

// Each runs its task over the destination through the host: the (1, 2)
// downscale with the bottom and right edges moved to the next even values,
// the (2, 4) one over the bounds as they are, the full-size one with them
// moved to the next multiple of 4; nothing outside the destination's bounds
// is written. The smooth generic pass runs over the bounds; the noise scale
// the dispatch passes it does not change its threshold.
void RunFastFuji1by2(dng_host& host, const dng_image& srcImage,
                     dng_image& dstImage, uint32_t srcPlane);
void RunFastFuji2by4(dng_host& host, const dng_image& srcImage,
                     dng_image& dstImage, uint32_t srcPlane);
void RunFujiInterpolator(dng_host& host, const dng_image& srcImage,
                         dng_image& dstImage, uint32_t srcPlane);
void RunSmoothGeneric(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, const dng_mosaic_info& info,
                      double noiseScale = 1.0);
