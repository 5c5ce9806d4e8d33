// Defringe: one stage that desaturates and smooths colour in a thin ring
// just outside near-white highlights (on RGB tiles), and one that pulls
// isolated colour-difference spikes along edges towards their weaker
// neighbours (on luminance and colour-difference tiles).
#pragma once

#include <cstdint>

#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_pipe;

class fk_stage_defringe_edges : public fk_pipe_stage {
 public:
  fk_stage_defringe_edges();

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;
};

class fk_stage_defringe_highlights : public fk_pipe_stage {
 public:
  fk_stage_defringe_highlights();

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  uint32_t fScratchSize = 0;
};

void AppendDefringeEdgesStage(dng_host& host, fk_pipe& pipe);
void AppendDefringeHighlightsStage(dng_host& host, fk_pipe& pipe);
