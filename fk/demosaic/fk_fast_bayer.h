// Reduced-size RGB straight from a Bayer mosaic in the canonical phase
// (red at even row and column, blue at odd row and column): each
// destination pixel is one block of the mosaic and each of its planes the
// rounded mean of the block's samples of that colour. One filter task per
// factor; the runners perform it over the whole destination image.
#pragma once

#include <cstdint>

#include "fk/demosaic/fk_mosaic_filter_task.h"

class dng_host;
class dng_image;

// The shared set-up: one 16-bit source plane repeated with period 2 past
// the edges (so edge blocks keep their colours), three 16-bit destination
// planes, and the block factors.
class fk_fast_bayer_base : public fk_mosaic_block_task {
 public:
  fk_fast_bayer_base(const dng_image& srcImage, dng_image& dstImage,
                     uint32_t srcPlane, int32_t rowFactor, int32_t colFactor,
                     const dng_point_int32& maxTile,
                     const dng_point_int32& unitCell);
};

class fk_fast_bayer_2by2 : public fk_fast_bayer_base {
 public:
  fk_fast_bayer_2by2(const dng_image& srcImage, dng_image& dstImage,
                     uint32_t srcPlane);
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;
};

class fk_fast_bayer_2by4 : public fk_fast_bayer_base {
 public:
  fk_fast_bayer_2by4(const dng_image& srcImage, dng_image& dstImage,
                     uint32_t srcPlane);
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;
};

// Odd factors: the colour layout of a block follows the destination
// pixel's row and column parity, so pixels are made in pairs starting on
// an even column of the tile.
class fk_fast_bayer_3by3 : public fk_fast_bayer_base {
 public:
  fk_fast_bayer_3by3(const dng_image& srcImage, dng_image& dstImage,
                     uint32_t srcPlane);
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;
};

class fk_fast_bayer_4by4 : public fk_fast_bayer_base {
 public:
  fk_fast_bayer_4by4(const dng_image& srcImage, dng_image& dstImage,
                     uint32_t srcPlane);
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;
};

class fk_fast_bayer_5by5 : public fk_fast_bayer_base {
 public:
  fk_fast_bayer_5by5(const dng_image& srcImage, dng_image& dstImage,
                     uint32_t srcPlane);
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;
};

// Any square factor; for odd ones the layout follows the destination row
// and the tile-relative column (the unit cell of two columns keeps that in
// step with the absolute column).
class fk_fast_bayer_NbyN : public fk_fast_bayer_base {
 public:
  fk_fast_bayer_NbyN(const dng_image& srcImage, dng_image& dstImage,
                     uint32_t srcPlane, uint32_t factor);
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;

  uint32_t Factor() const { return fFactor; }

 private:
  uint32_t fFactor;
};

void RunFastBayer2by2(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane);
void RunFastBayer2by4(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane);
// The 3 x 3 and 5 x 5 runners cover an odd-width destination with one
// column more so every tile has an even width; the write-back clips it.
void RunFastBayer3by3(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane);
void RunFastBayer4by4(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane);
void RunFastBayer5by5(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane);
void RunFastBayerNbyN(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane, uint32_t factor);
