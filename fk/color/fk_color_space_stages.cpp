/*
 * Builds and runs the 16-bit stages that change the number or meaning of the colour planes. The
 * constructors turn real weights into fixed-point integers once, and the Process methods hand
 * plane pointers and those integers to the kernel tables. AppendColorSpaceConversion decides which
 * stages a conversion needs: none, one merged curve table, or decode, matrix and encode in that
 * order. The order matters because the matrix holds only for linear values.
 */
#include "fk/color/fk_color_space_stages.h"

#include <cmath>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_color_space.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_reference.h"
#include "fk/color/fk_table_stages.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

// Sets the defaults for three planes in, three planes out. A constructor that needs something else
// must override it after this call, as fk_stage_rgb_gray does with its plane count.
void SetSigned16(fk_pipe_stage& stage) {
  stage.fSupports16 = true;
  stage.fAcceptsSigned16 = true;
  stage.fAcceptsUnsigned16 = false;
  stage.fInPlace = true;
  stage.fDstPlanes = 3;
}

// Copies plane `from` over plane `to` across the area.
void CopyPlane(fk_pipe_buffer_16& b, const dng_rect_int32& a, uint32_t from,
               uint32_t to) {
  // The samples are signed, but a copy moves the 16 bits unchanged, so the unsigned view gives the
  // same result.
  gDngKernels.CopyArea16(b.Unsigned(a.t, a.l, from), b.Unsigned(a.t, a.l, to),
                         a.H(), a.W(), 1, b.RowStep(), 1, 0, b.RowStep(), 1, 0);
}

// True for a square matrix whose entries all lie within 0.0001 of the identity. A 1 by 1 matrix,
// gray to gray, can pass; a 3 by 1 or 1 by 3 matrix cannot.
bool IsNearIdentity(const dng_matrix& m) {
  if (m.Rows() != m.Cols()) return false;
  for (uint32_t r = 0; r < m.Rows(); ++r)
    for (uint32_t c = 0; c < m.Cols(); ++c)
      if (std::fabs(m[r][c] - (r == c ? 1.0 : 0.0)) > 0.0001) return false;
  return true;
}

uint32_t PlanesOf(const dng_color_space& space) {
  return space.IsMonochrome() ? 1 : 3;
}

}  // namespace

fk_stage_rgb_gray::fk_stage_rgb_gray(const dng_matrix& matrix) {
  SetSigned16(*this);
  fDstPlanes = 1;
  if (matrix.Rows() != 1 || matrix.Cols() != 3)
    ThrowProgramError("gray matrix shape");
  dng_matrix m(matrix);
  m.RoundToStep(16384.0);
  for (uint32_t k = 0; k < 3; ++k) {
    // Adding 0.5 makes the truncating cast round to nearest: 0.25 gives 4096.5 and is stored as
    // 4096. The sign is tested before the cast because converting a negative double to unsigned is
    // undefined.
    const double w = m[0][k] * 16384.0 + 0.5;
    fWeight[k] = w > 0.0 ? uint32_t(w) : 0;
  }
}

void fk_stage_rgb_gray::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                  const dng_rect_int32& a) {
  // The gray goes back into plane 0, which is why the stage can run in place and yet report one
  // plane.
  gFkKernels.RGBToGray16(b.Signed(a.t, a.l, 0), b.Signed(a.t, a.l, 1),
                         b.Signed(a.t, a.l, 2), b.Signed(a.t, a.l, 0), a.H(),
                         a.W(), b.RowStep(), b.RowStep(), fWeight[0],
                         fWeight[1], fWeight[2]);
}

fk_stage_gray_rgb::fk_stage_gray_rgb() {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = true;
  // One source plane feeds three destination planes, so source and destination must be separate
  // buffers. The values are only copied, so signed and unsigned data both pass.
  fInPlace = false;
  fDstPlanes = 3;
}

void fk_stage_gray_rgb::Process16Into(fk_pipe&, uint32_t,
                                      fk_pipe_buffer_16& src,
                                      fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  for (uint32_t p = 0; p < 3; ++p)
    gDngKernels.CopyArea16(src.Unsigned(a.t, a.l, 0), dst.Unsigned(a.t, a.l, p),
                           a.H(), a.W(), 1, src.RowStep(), 1, 0, dst.RowStep(),
                           1, 0);
}

// At x = 1 the factors are 2877 (2876.75 rounded) and 1024; at x = 0 both are 0, which removes the
// colour differences. The added 0.5 rounds to nearest for x of 0 or more.
fk_stage_RGBtoYCC::fk_stage_RGBtoYCC(double x, bool replaceFirst,
                                     bool replaceThird)
    : fReplaceFirst(replaceFirst),
      fReplaceThird(replaceThird),
      fKR(int32_t(x * 0.7023319615912208 * 4096.0 + 0.5)),
      fKB(int32_t(x * 0.25 * 4096.0 + 0.5)) {
  SetSigned16(*this);
}

void fk_stage_RGBtoYCC::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                  const dng_rect_int32& a) {
  // The copies must come before the conversion, which overwrites the planes. With both options
  // set, all three planes equal the middle one.
  if (fReplaceFirst) CopyPlane(b, a, 1, 0);
  if (fReplaceThird) CopyPlane(b, a, 1, 2);
  gFkKernels.RGBToYCC16(b.Signed(a.t, a.l, 0), b.Signed(a.t, a.l, 1),
                        b.Signed(a.t, a.l, 2), a.H(), a.W(), b.RowStep(), fKR,
                        fKB);
}

fk_stage_YCCtoRGB::fk_stage_YCCtoRGB() { SetSigned16(*this); }

void fk_stage_YCCtoRGB::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                  const dng_rect_int32& a) {
  gFkKernels.YCCToRGB16(b.Signed(a.t, a.l, 0), b.Signed(a.t, a.l, 1),
                        b.Signed(a.t, a.l, 2), a.H(), a.W(), b.RowStep());
}

void AppendGrayToRGBStage(dng_host&, fk_pipe& pipe) {
  pipe.Append(std::make_unique<fk_stage_gray_rgb>());
}

void AppendRGBToYCCStage(dng_host&, fk_pipe& pipe, double x, bool replaceFirst,
                         bool replaceThird) {
  pipe.Append(
      std::make_unique<fk_stage_RGBtoYCC>(x, replaceFirst, replaceThird));
}

void AppendYCCToRGBStage(dng_host&, fk_pipe& pipe) {
  pipe.Append(std::make_unique<fk_stage_YCCtoRGB>());
}

void AppendColorSpaceConversion(dng_host& host, fk_pipe& pipe,
                                const dng_color_space& from,
                                const dng_color_space& to, bool fromEncoded,
                                bool toEncoded) {
  // An encoding counts only where the space has one.
  fromEncoded = fromEncoded && !from.GammaFunction().IsIdentity();
  toEncoded = toEncoded && !to.GammaFunction().IsIdentity();
  // Spaces are compared by address, so two separate objects with equal contents go on to the
  // matrix test below.
  if (&from == &to && fromEncoded == toEncoded) return;
  // The right-hand matrix acts first: source space to the profile connection space, then on to the
  // target. Its shape is target planes by source planes.
  const dng_matrix m = MatrixMultiply(to.MatrixFromPCS(), from.MatrixToPCS());
  // With no matrix to apply, decoding and encoding merge into one curve and need at most one table
  // stage.
  if (IsNearIdentity(m)) {
    if (fromEncoded == toEncoded &&
        (!fromEncoded || &from.GammaFunction() == &to.GammaFunction()))
      return;
    const dng_1d_function& identity = dng_1d_identity::Get();
    const dng_1d_inverse decode(from.GammaFunction());
    const dng_1d_concatenate f(fromEncoded ? decode : identity,
                               toEncoded ? to.GammaFunction() : identity);
    // Two different curve objects may still cancel out, and then no stage is added.
    if (!Is1DFunctionNearIdentity(f, 0.0001, 32))
      Append1DTableStage(host, pipe, f, PlanesOf(from));
    return;
  }
  // Curves run on the planes present at that point: gray to RGB decodes one plane here but encodes
  // three at the end.
  if (fromEncoded)
    AppendInverse1DTableStage(host, pipe, from.GammaFunction(), PlanesOf(from));
  if (m.Rows() == 3 && m.Cols() == 3)
    pipe.Append(std::make_unique<fk_stage_matrix3by3>(dng_matrix_3by3(m)));
  else if (m.Rows() == 3 && m.Cols() == 1)
    pipe.Append(std::make_unique<fk_stage_gray_rgb>());
  else if (m.Rows() == 1 && m.Cols() == 3)
    pipe.Append(std::make_unique<fk_stage_rgb_gray>(m));
  else
    ThrowProgramError("colour-space conversion shape");
  if (toEncoded)
    Append1DTableStage(host, pipe, to.GammaFunction(), PlanesOf(to));
}
