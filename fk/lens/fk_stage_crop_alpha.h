// Shows the crop as transparency: adds an alpha plane marking where the
// crop rectangle lands after the render's geometric transform. Inside it
// keeps colour at full alpha, outside goes black at zero alpha, and along
// slanted edges alpha ramps over a band as wide as the slope needs, so the
// edges come out anti-aliased.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_matrix;
class fk_pipe;

class fk_stage_crop_alpha : public fk_pipe_stage {
 public:
  // `matrix` (3 by 3) maps (row, column) of the crop's space to the
  // rendered image through its first two rows; `planes` colour planes come
  // in and one alpha plane is added after them.
  fk_stage_crop_alpha(const dng_matrix& matrix, const dng_rect_int32& crop,
                      uint32_t planes);

  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;

  // The quadrilateral's sides from its top vertex down to its bottom one.
  const dng_point_real64* LeftChain() const { return fLeft; }
  const dng_point_real64* RightChain() const { return fRight; }
  const double* LeftSlopes() const { return fLeftSlope; }
  const double* RightSlopes() const { return fRightSlope; }

 private:
  uint32_t fPlanes = 0;
  dng_point_real64 fLeft[3];
  dng_point_real64 fRight[3];
  double fLeftSlope[2] = {};
  double fRightSlope[2] = {};
};

// Makes the stage and appends it, owned by the pipe. The host is not used.
void AppendCropAlphaStage(dng_host& host, fk_pipe& pipe,
                          const dng_matrix& matrix, const dng_rect_int32& crop,
                          uint32_t planes);
