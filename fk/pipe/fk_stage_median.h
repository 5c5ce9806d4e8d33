// The median stage: replaces each sample of up to three signed-offset
// planes by a separable median (a running median along rows, then down
// columns of that result) but lets no sample move further from its source
// value than a per-plane limit. Used to smooth the second image of the
// two-sensor raw files before they are merged.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_pipe;

class fk_stage_median : public fk_pipe_stage {
 public:
  // Radii up to 15; a plane whose amount is 0 gets radius 0 and is copied.
  // A larger radius, or a plane count outside 1 to 3, is the program
  // error: the widest running window holds 31 samples.
  fk_stage_median(uint32_t planeCount, const int32_t* radii,
                  const double* amounts);

  uint32_t Radius(uint32_t plane) const { return fRadius[plane]; }
  uint32_t MaxRadius() const { return fMaxRadius; }
  // The change limit of a plane: amount * 65535 rounded, 0 to 32767.
  uint32_t Limit(uint32_t plane) const;

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;

 private:
  uint32_t fPlaneCount;
  uint32_t fRadius[3] = {};
  double fAmount[3] = {};
  uint32_t fMaxRadius = 0;
  uint32_t fScratchSize = 0;
};

void AppendMedianStage(dng_host& host, fk_pipe& pipe, uint32_t planeCount,
                       const int32_t* radii, const double* amounts);
