// Clarity: the stage that turns three colour planes into one luminance
// plane (for the small blurred luminance image the local-contrast stages
// measure against), and the stage that applies a positive global Clarity
// by resampling that small image to each tile and boosting midtone
// contrast against it.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_rect.h"
#include "dng/image/dng_image.h"
#include "fk/lens/fk_stage_skew.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_pipe;

class fk_stage_LocalContrastY : public fk_pipe_stage {
 public:
  fk_stage_LocalContrastY();
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
};

void AppendLocalContrastYStage(dng_host& host, fk_pipe& pipe);

class fk_stage_local_contrast : public fk_pipe_stage {
 public:
  // `clarity` is the setting / 100; `blurred` is the one-plane blurred
  // luminance covering `imageArea` (the whole rendered image).
  fk_stage_local_contrast(dng_host& host, double clarity,
                          std::unique_ptr<dng_image> blurred,
                          const dng_rect_int32& imageArea);
  ~fk_stage_local_contrast() override;

  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  float Amount() const { return fAmount; }

 private:
  float fAmount;
  std::unique_ptr<dng_image> fBlurred;
  dng_rect_int32 fImageArea;
  std::unique_ptr<fk_stage_skew_h> fSkewH;
  std::unique_ptr<fk_stage_skew_v> fSkewV;
  uint32_t fScratch1 = 0;
  uint32_t fScratch2 = 0;
  uint32_t fScratch3 = 0;
};
