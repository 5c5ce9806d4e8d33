// The creative post-crop vignette as a pipe stage: a gain per pixel from
// its distance to the crop's centre, measured in an ellipse fitted to the
// crop (roundness 0 or more) or in a rounded rectangle (roundness below
// 0), brightens towards white or darkens towards black, keeping
// highlights for the highlight-priority styles. In place, on signed-offset
// 16-bit buffers; the gains are 15-bit fixed point.
#pragma once

#include <cstdint>

#include "dng/base/dng_rect.h"
#include "dng/color/dng_1d_table.h"
#include "dng/color/dng_matrix.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_negative;
class fk_params;
class fk_pipe;

class fk_stage_post_crop_vignette : public fk_pipe_stage {
 public:
  // refArea is the image area, in the pipe's pixels, that the crop
  // refers to.
  fk_stage_post_crop_vignette(dng_host& host, const fk_negative& negative,
                              const fk_params& settings,
                              const dng_rect_int32& refArea);

  // Reserves one 16-bit plane of a tile for the gains.
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  // The shape's value at a pixel: 0 at the centre, 1 on its edge.
  [[nodiscard]] float ShapeAt(int32_t row, int32_t col) const;
  // The rounded rectangle's insets (roundness below 0).
  double VerticalInset() const { return fInsetV; }
  double HorizontalInset() const { return fInsetH; }

 private:
  void ApplyHighlightPriority(fk_pipe_buffer_16& buffer, const uint16_t* gain,
                              int32_t gainRowStep,
                              const dng_rect_int32& area) const;

  double fRoundness = 0;
  // Ellipse: Q = d rr^2 + e rr cc + f cc^2, rr = row + g, cc = col + h.
  float fD = 0, fE = 0, fF = 0, fG = 0, fH = 0;
  // Rounded rectangle: (row, col, 1) to the crop's unit square (v, h).
  dng_matrix_3by3 fToCrop;
  double fCropAspect = 1;
  double fInsetV = 0, fInsetH = 0;
  dng_1d_table fTable;
  double fAmount = 0;
  double fHighlightContrast = 0;
  bool fDarkens = false;
  bool fStyle = false;
  uint32_t fTempSize = 0;
};

// Appends the stage, owned by the pipe.
void AddPostCropVignetteStage(dng_host& host, fk_pipe& pipe,
                              const fk_negative& negative,
                              const fk_params& settings,
                              const dng_rect_int32& refArea);
