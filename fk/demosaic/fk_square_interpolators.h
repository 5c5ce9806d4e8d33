// Demosaicking of four-colour mosaics that repeat every 2 x 2 samples: the
// full-size interpolator (log-domain repair, diagonal and four-colour
// estimates, directional smoothing, streamed through a row window) and the
// block-mean downscalers for factors 2 and 3. Each writes four planes,
// plane k holding the colour of pattern cell k in row-major order; the
// mosaic's cell (0, 0) lies at even rows and columns.
#pragma once

#include <cstdint>

#include "fk/demosaic/fk_mosaic_filter_task.h"

class dng_host;
class dng_image;

class fk_fast_square_2by2 : public fk_mosaic_block_task {
 public:
  fk_fast_square_2by2(const dng_image& srcImage, dng_image& dstImage,
                      uint32_t srcPlane);
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;
};

class fk_square_square_3by3 : public fk_mosaic_block_task {
 public:
  fk_square_square_3by3(const dng_image& srcImage, dng_image& dstImage,
                        uint32_t srcPlane);
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;
};

class fk_square_interpolator : public fk_row_window_task {
 public:
  static constexpr int32_t kBorder = 6;
  static constexpr uint32_t kRowSlots = kBorder + 2;
  static constexpr uint32_t kRowsPerSlot = 15;

  fk_square_interpolator(const dng_image& srcImage, dng_image& dstImage,
                         uint32_t srcPlane, double noiseScale);

  // The filter task's buffers, one row window per thread, the log tables
  // and the smoothing threshold.
  void PrepareThreadBuffers(uint32_t threadCount,
                            const dng_point_int32& tileSize,
                            dng_memory_allocator& allocator) override;
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;

  // round(65535 / 32 * noise scale), the noise scale held to 1..8:
  // 2048 up to 1, at most 16383.
  static uint32_t SmoothingThreshold(double noiseScale);
  uint32_t Threshold() const { return fThreshold; }

 private:
  double fNoiseScale;
  uint32_t fThreshold = 0;
};

// Each runs its task over the destination through the host: the 2 x 2
// downscale over the bounds as they are, the 3 x 3 one with the right edge
// moved to the next even column, the full-size one with the bottom and
// right edges moved to the next even values. Nothing outside the
// destination's bounds is written.
void RunFastSquare2by2(dng_host& host, const dng_image& srcImage,
                       dng_image& dstImage, uint32_t srcPlane);
void RunSquare3by3(dng_host& host, const dng_image& srcImage,
                   dng_image& dstImage, uint32_t srcPlane);
void RunSquareInterpolator(dng_host& host, const dng_image& srcImage,
                           dng_image& dstImage, uint32_t srcPlane,
                           double noiseScale);
