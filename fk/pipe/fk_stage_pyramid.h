// The pyramid stage: shrinks the pipe's image by whole-number factors, each
// output sample the mean of the block of input samples it covers, rounded
// half up. Pipes that build reduced-size copies of an image put it between
// a get-image and a put-image stage.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_pipe_stage.h"

class fk_stage_pyramid : public fk_pipe_stage {
 public:
  // Factors below 1 count as 1.
  fk_stage_pyramid(const dng_point_int32& factors, uint32_t planes);

  // Every edge times the factors.
  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  // Every edge divided by the factors.
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  // Changed areas shrink with the image.
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;

  uint32_t RowFactor() const { return fRowFactor; }
  uint32_t ColFactor() const { return fColFactor; }

 private:
  uint32_t fRowFactor;
  uint32_t fColFactor;
};
