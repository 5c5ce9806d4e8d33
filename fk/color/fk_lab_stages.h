// Linear working RGB to CIE Lab in 16-bit samples, for measuring and
// comparing colours: a matrix to flat XYZ, the Lab encoding curve on each
// plane, then the stage that forms L, a and b.
#pragma once

#include "dng/color/dng_1d_function.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_pipe;

// Input 32768/65535 is luminance 1; output 32768/65535 is L* = 100.
class fk_encode_lab_gamma : public dng_1d_function {
 public:
  double Evaluate(double x) const override;
};

// L* as 116 Y^(1/3) - 16, linear below 216/24389.
double LabCurveOfY(double y);

// Encoded X', Y', Z' (signed offset) to L (unsigned in plane 0 as the
// signed-offset value), a and b as 256 a*, 256 b*.
class fk_stage_xyz_lab : public fk_pipe_stage {
 public:
  fk_stage_xyz_lab();

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
};

void AppendLabStages(dng_host& host, fk_pipe& pipe);
