// Edge-preserving smoothing of a one-plane image through a bilateral
// grid: the image is splatted into a coarse (row, column, value) grid of
// float sums and weights, the grid is blurred in space and in value, and
// sliced back to full resolution with the image itself as the guide. The
// fill-light gray image is smoothed this way.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_rect.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_image;

// Grid level L for a spatial width of `s` pixels: cells of 2^L pixels, at
// least 4, such that s / 2^L stays below 6.
uint32_t BilateralGridLevel(double s);
// The grid nodes a pixel area needs: its cells grown by the grid blur's
// radius plus one.
dng_rect_int32 BilateralGridArea(uint32_t cellSize, double s,
                                 const dng_rect_int32& pixelArea);
// The part of a filtered image that changes when its source changes
// inside `area`.
dng_rect_int32 BilateralAffectedArea(const dng_image& image,
                                     const dng_rect_int32& area, double s);

// Filters plane 0 of `source` into plane 0 of `destination` over `area`,
// spatial width `s` in pixels and range width `r` in sample units.
void BilateralFilterImage(dng_host& host, const dng_image& source,
                          dng_image& destination, const dng_rect_int32& area,
                          double s, double r);
void BilateralFilterImage(dng_host& host, const dng_image& source,
                          dng_image& destination, double s, double r);

// Splats pixel tiles into grid tiles: 16 sum planes, then 16 weight
// planes.
class fk_stage_bilateral_downsample_3D : public fk_pipe_stage {
 public:
  explicit fk_stage_bilateral_downsample_3D(uint32_t level);
  ~fk_stage_bilateral_downsample_3D() override;

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_32& src, fk_pipe_buffer_32& dst) override;

 private:
  uint32_t fLevel;
  std::unique_ptr<dng_memory_block> fBlock[kMaxDngThreads];
};

// Slices grid tiles back into pixel tiles, guided by `guide`.
class fk_stage_bilateral_upsample : public fk_pipe_stage {
 public:
  fk_stage_bilateral_upsample(const dng_image& guide, uint32_t level);
  ~fk_stage_bilateral_upsample() override;

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_32& src, fk_pipe_buffer_32& dst) override;

 private:
  const dng_image& fGuide;
  uint32_t fLevel;
  std::unique_ptr<dng_memory_block> fBlock[kMaxDngThreads];
};
