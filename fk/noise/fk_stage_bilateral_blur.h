// The bilateral grid's blur: a Gaussian along rows and down columns of
// every float plane, then a second Gaussian across the planes of each half
// separately (the first half holds the bins' weighted sums, the second
// their weights, so sums mix only with sums).
#pragma once

#include <cstdint>
#include <memory>

#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_pipe;

// Float weights w[0..32] for a Gaussian of `width` (w[0] the centre,
// summing to 1 over -R..R) from the 14-bit table; returns R.
uint32_t BilateralGaussianWeights32(float* weights, double width);

class fk_stage_bilateral_blur : public fk_pipe_stage {
 public:
  // `planeCount` even; widths in samples (spatial) and in planes (range).
  fk_stage_bilateral_blur(uint32_t planeCount, double spatialWidth,
                          double rangeWidth);
  ~fk_stage_bilateral_blur() override;

  uint32_t SpatialRadius() const { return fRs; }
  uint32_t RangeRadius() const { return fRr; }
  const float* SpatialWeights() const { return fSpatial; }
  const float* RangeWeights() const { return fRange; }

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
  uint32_t fRs = 0;
  uint32_t fRr = 0;
  float fSpatial[33] = {};
  float fRange[33] = {};
  std::unique_ptr<dng_memory_block> fBlock[kMaxDngThreads];
};

void AppendBilateralBlurStage(dng_host& host, fk_pipe& pipe,
                              uint32_t planeCount, double spatialWidth,
                              double rangeWidth);
