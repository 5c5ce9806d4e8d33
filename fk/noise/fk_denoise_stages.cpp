/*
 * Decides whether the current noise reduction runs and, if so, appends its stages to the render
 * pipe. AppendDenoiseStages computes one fk_denoise_params and feeds all five stages from it; the
 * last two undo the first two in reverse order, so the stages must stay together and in sequence.
 * The denoise stage takes its settings as a plain value struct, while the two matrix stages share
 * one class and differ by mode.
 */
#include "fk/noise/fk_denoise_stages.h"

#include <memory>

#include "dng/base/dng_exceptions.h"
#include "fk/color/fk_table_stages.h"
#include "fk/noise/fk_denoise_params.h"
#include "fk/noise/fk_stage_denoise.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"

fk_stage_matrix_offset::fk_stage_matrix_offset(const dng_matrix_3by3& matrix,
                                               uint32_t mode)
    : fk_stage_matrix3by3(matrix), fMode(mode) {
  // The base constructor must already have set fSupports16 for this matrix, so the test comes
  // before the flags below are changed.
  if (!fSupports16 || (mode != 1 && mode != 2))
    ThrowProgramError("fk_stage_matrix_offset: no integer form");
  // Process16 is the one path left enabled. It reads the planes as signed samples, hence signed
  // input is accepted and unsigned is not.
  fSupports32 = false;
  fSupportsGPU = false;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

// The kernel gets a single set of plane pointers and one row step, so it overwrites its input;
// this is what fInPlace declares.
void fk_stage_matrix_offset::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                       const dng_rect_int32& a) {
  gFkKernels.Matrix3x3Int16(b.Signed(a.t, a.l, 0), b.Signed(a.t, a.l, 1),
                            b.Signed(a.t, a.l, 2), a.H(), a.W(), b.RowStep(),
                            IntegerMatrix(), Shift(), fMode);
}

// Copies the fields one by one, so a setting added to either type has to be added here too.
// hasColorDetail is the exception, being computed by a call.
fk_denoise_stage_values fk_denoise_stage_values::From(
    const fk_denoise_params& p) {
  fk_denoise_stage_values v;
  v.doLuminance = p.fDoLuminance;
  v.doColor = p.fDoColor;
  v.colorDetailEnabled = p.fColorDetailEnabled;
  v.fastLuminance = p.fFastLuminance;
  for (uint32_t i = 0; i < 4; ++i) {
    v.lumStrongThreshold[i] = p.fLumStrongThreshold[i];
    v.lumWeakThreshold[i] = p.fLumWeakThreshold[i];
    v.lumRangeWeight[i] = p.fLumRangeWeight[i];
    v.lumStrength[i] = p.fLumStrength[i];
  }
  v.colorRadius = p.fColorRadius;
  v.colorSpatialWeight = p.fColorSpatialWeight;
  v.colorRangeWeightY = p.fColorRangeWeightY;
  v.colorRangeWeightR = p.fColorRangeWeightR;
  v.colorRangeWeightB = p.fColorRangeWeightB;
  v.colorDetail = p.fColorDetail;
  v.rankCode = p.fRankCode;
  v.coringWeight = p.fCoringWeight;
  v.hasColorDetail = p.HasColorDetail();
  return v;
}

// The mode is judged before the process version, so a mode outside 0 to 5 throws even for settings
// with an older process.
bool UseCurrentNoiseReduction(const fk_params& settings) {
  const int32_t mode = settings.fRenderOptions.fRenderMode;
  if (mode == 1) return false;
  if (mode < 0 || mode > 5) ThrowProgramError();
  return fk_params::HasModernProcessVersion(settings);
}

void AppendYCCMatrixStage(fk_pipe& pipe, const dng_matrix& toYCC) {
  pipe.Append(
      std::make_unique<fk_stage_matrix_offset>(dng_matrix_3by3(toYCC), 1));
}

void AppendInverseYCCMatrixStage(fk_pipe& pipe, const dng_matrix& fromYCC) {
  pipe.Append(
      std::make_unique<fk_stage_matrix_offset>(dng_matrix_3by3(fromYCC), 2));
}

void AppendDenoiseStage(fk_render_context& context,
                        const fk_denoise_params& params) {
  context.fPipe.Append(std::make_unique<fk_stage_denoise>(
      fk_denoise_stage_values::From(params)));
}

void AppendDenoiseStages(fk_render_context& context,
                         const fk_render_geometry& geometry) {
  if (!UseCurrentNoiseReduction(context.fSettings)) return;
  const fk_denoise_params params(context.fHost, context.fNegative,
                                 context.fSettings, geometry, context.fLevel);
  // Checked before the curve, so a missing flattening curve is an error only when luminance or
  // colour is to be denoised.
  if (!params.fDoLuminance && !params.fDoColor) return;
  if (!params.fFlattenCurve) ThrowProgramError();
  fk_pipe& pipe = context.fPipe;
  Append1DTableStage(context.fHost, pipe, *params.fFlattenCurve, 3);
  AppendYCCMatrixStage(pipe, params.fToYCC);
  AppendDenoiseStage(context, params);
  // Leaves the luminance and colour difference space first, because the inverse curve applies to
  // the flattened RGB values that the forward matrix was given.
  AppendInverseYCCMatrixStage(pipe, params.fFromYCC);
  AppendInverse1DTableStage(context.fHost, pipe, *params.fFlattenCurve, 3);
}
