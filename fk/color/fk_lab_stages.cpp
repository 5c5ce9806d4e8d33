/*
 * Turns linear ProPhoto RGB into 16-bit Lab through three stages appended in a fixed order:
 * matrix, curve table, Lab kernel. The kernel works on curve-encoded values, so the table must
 * come before it.
 */
#include "fk/color/fk_lab_stages.h"

#include <cmath>
#include <memory>
#include <utility>

#include "dng/color/dng_color_space.h"
#include "dng/color/dng_matrix.h"
#include "fk/color/fk_table_stages.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

// Both branches give 8 at the threshold 216/24389, so the curve has no step there.
double LabCurveOfY(double y) {
  if (y > 216.0 / 24389.0) return 116.0 * std::cbrt(y) - 16.0;
  return 24389.0 / 27.0 * y;
}

double fk_encode_lab_gamma::Evaluate(double x) const {
  // The factors are 65535/32768 and its inverse: x = 32768/65535 becomes Y = 1, L* = 100, and
  // returns to 32768/65535.
  return 0.5000076295109483 * LabCurveOfY(x * 1.999969482421875) / 100.0;
}

fk_stage_xyz_lab::fk_stage_xyz_lab() {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

void fk_stage_xyz_lab::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                 const dng_rect_int32& a) {
  gFkKernels.XYZToLab16(b.Signed(a.t, a.l, 0), b.Signed(a.t, a.l, 1),
                        b.Signed(a.t, a.l, 2), a.H(), a.W(), b.RowStep());
}

void AppendLabStages(dng_host& host, fk_pipe& pipe) {
  const dng_matrix m = dng_space_FlatXYZ::Get().MatrixFromPCS() *
                       dng_space_ProPhoto_Linear::Get().MatrixToPCS();
  pipe.Append(std::make_unique<fk_stage_matrix3by3>(m));
  auto table = std::make_unique<fk_stage_1d_table>();
  fk_encode_lab_gamma gamma;
  table->Initialize(host, gamma, 3);
  pipe.Append(std::move(table));
  pipe.Append(std::make_unique<fk_stage_xyz_lab>());
}
