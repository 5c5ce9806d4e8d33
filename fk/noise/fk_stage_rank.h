// The rank stage: keeps every sample of up to four signed-offset planes
// between two order statistics of its 3 by 3 neighbourhood, so isolated
// outliers are pulled in while edges stay. A rank value of 1 clamps to the
// neighbours' range, 4 gives the 3 by 3 median, fractions lie between.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_pipe;

class fk_stage_rank : public fk_pipe_stage {
 public:
  // Rank code i = min(round(values[i] * 256), 1024); negative values give
  // 0, which copies the plane. More than four planes is the program error.
  fk_stage_rank(uint32_t planeCount, const double* values);

  uint32_t RankCode(uint32_t plane) const { return fRankCode[plane]; }

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;

 private:
  uint32_t fPlaneCount;
  uint32_t fRankCode[4] = {};
};

void AppendRankStage(dng_host& host, fk_pipe& pipe, uint32_t planeCount,
                     const double* values);
