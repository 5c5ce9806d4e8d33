// The pipe stage that resamples an image through any warp: each tile's
// destination grid is mapped into source positions by the transform's
// kernels, then read with a bicubic (B 0, C 0.5) at 32 x 32 phases. Plane
// by plane when the warp differs between planes, unless single-pass. Also
// WarpImage, which warps a whole image level through such a pipe.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/image/dng_resample.h"
#include "fk/lens/warp/fk_warp_transform.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_image;

class fk_stage_warp : public fk_pipe_stage {
 public:
  // The transform is borrowed and must be prepared and outlive the run.
  fk_stage_warp(dng_host& host, const fk_warp_transform& transform,
                const dng_rect_int32& srcBounds, uint32_t planes,
                bool singlePass);

  // The boundary of the area mapped, grown by the filter's reach.
  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  // Reserves "fk_stage_warp": two float planes of a tile.
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;

  uint32_t Radius() const { return fWeights.Radius(); }
  // Whether each plane gets its own pass.
  bool PerPlane() const;

 private:
  const fk_warp_transform& fTransform;
  dng_rect_int32 fSrcBounds;
  bool fSinglePass;
  dng_resample_weights_2d fWeights;
  uint32_t fTempSize = 0;
};

// A new image of the source's bounds, planes and pixel type: the source
// warped with the transform (prepared here for the image and `refArea`).
std::unique_ptr<dng_image> WarpImage(fk_warp_transform& transform,
                                     dng_host& host, const dng_image& image,
                                     const dng_rect_int32& refArea,
                                     bool singlePass);
