/*
 * Adds the stages that show clipping in the output: a threshold stage or a warning stage with a
 * colour for each end, never both. The levels start on the encoded scale, go through the inverse
 * of the encoding curve and are stored as signed-offset 16-bit samples for the kernels. The
 * caller's output space type is changed where the result becomes sRGB, so it must be read after
 * the call.
 */
#include "fk/color/fk_clip_display.h"

#include <cmath>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_color_space.h"
#include "dng/color/dng_matrix.h"
#include "fk/color/fk_color_space_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

void SetSigned16(fk_pipe_stage& stage, uint32_t planes) {
  stage.fSupports16 = true;
  stage.fAcceptsSigned16 = true;
  stage.fAcceptsUnsigned16 = false;
  stage.fInPlace = true;
  stage.fDstPlanes = planes;
}

int16_t LevelToSigned(double x) {
  // Truncates, so 0.5 gives 32767 - 32768 = -1. The clamp comes before the cast, because
  // converting an out-of-range double to int16_t is undefined.
  const double v = std::trunc(x * 65535.0) - 32768.0;
  return int16_t(v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v));
}

int16_t ColorToSigned(double c) {
  // Wide output spaces can put the primaries outside 0..1.
  const double v = std::round(c * 65535.0) - 32768.0;
  return int16_t(v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v));
}

}  // namespace

fk_stage_threshold::fk_stage_threshold(double t, uint32_t planes)
    : fThreshold(LevelToSigned(t)) {
  SetSigned16(*this, planes);
}

void fk_stage_threshold::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                   const dng_rect_int32& a) {
  // Each plane is thresholded on its own, with no look at the others.
  for (uint32_t p = 0; p < fDstPlanes; ++p)
    gFkKernels.Threshold16(b.Signed(a.t, a.l, p), a.H(), a.W(), b.RowStep(),
                           fThreshold);
}

fk_stage_clip_warning::fk_stage_clip_warning(bool shadows, bool highlights,
                                             double low, double high,
                                             const double shadowColor[3],
                                             const double highlightColor[3])
    : fShadows(shadows),
      fHighlights(highlights),
      fLow(LevelToSigned(low)),
      fHigh(LevelToSigned(high)) {
  // Fixed at three planes, so a gray image has to be expanded to RGB first.
  SetSigned16(*this, 3);
  for (int k = 0; k < 3; ++k) {
    fShadowColor[k] = ColorToSigned(shadowColor[k]);
    fHighlightColor[k] = ColorToSigned(highlightColor[k]);
  }
}

void fk_stage_clip_warning::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                      const dng_rect_int32& a) {
  gFkKernels.ClipWarning16(b.Signed(a.t, a.l, 0), b.Signed(a.t, a.l, 1),
                           b.Signed(a.t, a.l, 2), a.H(), a.W(), b.RowStep(),
                           fShadows, fHighlights, fLow, fHigh, fShadowColor,
                           fHighlightColor);
}

void AppendClippingDisplayStages(dng_host& host, fk_pipe& pipe,
                                 const fk_clipping_display& options,
                                 uint32_t& outputSpaceType) {
  const dng_color_space* space = ColorSpaceByType(outputSpaceType);
  if (!space) ThrowProgramError("clipping display space");
  const dng_1d_function& f = options.sRGBBased
                                 ? dng_function_GammaEncode_sRGB::Get()
                                 : space->GammaFunction();
  const bool gray = space->IsMonochrome();
  // These are 254.5 / 255 and 0.5 / 255, the points where an 8-bit value would round to 255 or to
  // 0.
  const double kHigh = 0.9980392156862745;  // 509 / 510
  const double kLow = 0.00196078431372549;  // 1 / 510

  if (options.highlightThreshold || options.shadowThreshold) {
    const double t =
        f.EvaluateInverse(options.highlightThreshold ? kHigh : kLow);
    pipe.Append(std::make_unique<fk_stage_threshold>(t, gray ? 1 : 3));
    if (!gray) outputSpaceType = dng_color_space_type_sRGB;
    return;
  }
  if (!options.shadowWarning && !options.highlightWarning) return;

  const double low = f.EvaluateInverse(kLow);
  const double high = f.EvaluateInverse(kHigh);
  double blue[3] = {0.0, 0.0, 1.0};
  double red[3] = {1.0, 0.0, 0.0};
  if (gray) {
    // Must be appended before the warning stage, which reads three planes. The plain blue and red
    // above are then used unchanged.
    AppendGrayToRGBStage(host, pipe);
    outputSpaceType = dng_color_space_type_sRGB;
  } else {
    // Takes linear sRGB through the PCS to the output space, so the warning colours look alike in
    // each space.
    const dng_matrix m =
        space->MatrixFromPCS() * dng_space_sRGB_Linear::Get().MatrixToPCS();
    const double b0[3] = {0.0, 0.0, 1.0}, r0[3] = {1.0, 0.0, 0.0};
    for (uint32_t i = 0; i < 3; ++i) {
      blue[i] = red[i] = 0.0;
      for (uint32_t j = 0; j < 3; ++j) {
        // b0 and r0 pick out columns 2 and 0 of m, the sRGB blue and red primaries.
        blue[i] += m[i][j] * b0[j];
        red[i] += m[i][j] * r0[j];
      }
    }
  }
  // Blue marks shadows and red marks highlights. Both colours are linear, like the two levels.
  pipe.Append(std::make_unique<fk_stage_clip_warning>(
      options.shadowWarning, options.highlightWarning, low, high, blue, red));
}
