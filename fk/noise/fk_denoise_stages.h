// Installing the current noise reduction in a render: whether it applies,
// and the five stages it appends after the camera-to-RGB stage: noise
// flattening, RGB to luminance and colour differences, the pyramid
// denoise stage, and back through both.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_image_stages.h"

class dng_matrix;
class fk_denoise_params;
class fk_params;
class fk_pipe;
class fk_render_context;
struct fk_render_geometry;

// The 3 by 3 matrix in 16-bit integer form on planes 0..2, mode 1 leaving
// planes 1 and 2 centred on 0 (RGB to luminance and colour differences),
// mode 2 taking them so (back to RGB).
class fk_stage_matrix_offset : public fk_stage_matrix3by3 {
 public:
  // A matrix without an integer form is the program error.
  fk_stage_matrix_offset(const dng_matrix_3by3& matrix, uint32_t mode);

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  uint32_t Mode() const { return fMode; }

 private:
  uint32_t fMode;
};

// Process 5.7 or later in render modes 0 and 2..5; mode 1 takes none; any
// other mode is the program error.
bool UseCurrentNoiseReduction(const fk_params& settings);

// Appends the five stages when the settings ask for noise reduction.
void AppendDenoiseStages(fk_render_context& context,
                         const fk_render_geometry& geometry);
void AppendYCCMatrixStage(fk_pipe& pipe, const dng_matrix& toYCC);
void AppendInverseYCCMatrixStage(fk_pipe& pipe, const dng_matrix& fromYCC);
void AppendDenoiseStage(fk_render_context& context,
                        const fk_denoise_params& params);
