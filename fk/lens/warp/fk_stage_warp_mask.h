// Fills what a geometric warp leaves without source: where a perspective
// or distortion correction pulls the frame's edge inwards, each output
// pixel whose source position falls outside the source image fades
// towards the neutral fill -24576 (the 16-bit pattern 0xA000) over a
// one-pixel linear ramp. In place, on signed-offset 16-bit buffers.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_rect.h"
#include "dng/color/dng_matrix.h"
#include "fk/lens/warp/fk_warp_transform.h"
#include "fk/pipe/fk_pipe_stage.h"

class fk_render_context;

class fk_stage_warp_mask : public fk_pipe_stage {
 public:
  static constexpr int16_t kFill = -24576;

  // The transform must be prepared; `matrix` maps (row, column, 1) of the
  // warp's destination pixels to pipe pixels, and the stage keeps its
  // inverse. `sourceBounds` is where the source has data.
  fk_stage_warp_mask(std::unique_ptr<fk_warp_transform> transform,
                     const dng_rect_int32& sourceBounds,
                     const dng_matrix_3by3& matrix);
  ~fk_stage_warp_mask() override;

  // Reserves "fk_stage_warp_mask": two float planes of a tile.
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  // Changes the first three planes only.
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  std::unique_ptr<fk_warp_transform> fTransform;
  dng_rect_int32 fSourceBounds;
  float fMap[2][3] = {};
  uint32_t fTempSize = 0;
};

// Appends the stage when the settings' warp (without manual aberration)
// may uncover edges. viewArea is the render's destination area and
// imageBounds the area the warp is defined on, both in the warp's
// destination pixels; `matrix` maps those to pipe pixels.
void AddWarpMaskStage(fk_render_context& context,
                      const dng_rect_int32& viewArea,
                      const dng_rect_int32& imageBounds,
                      const dng_matrix_3by3& matrix);
