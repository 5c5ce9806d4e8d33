/*
 * Sets up and runs the conversion of three or four camera channels to three working RGB planes.
 * Set-up takes the white balance out of the samples' matrix into per-channel multipliers, rounds
 * everything to fixed point and derives the float values from the rounded ones, so both depths use
 * the same numbers. It also writes channel offsets and scale into the shared tone set-up, so it
 * has to run before those are read. Processing passes the channels, largest multiplier first, to
 * the kernels in gFkKernels and leaves the stage's own fields unchanged.
 */
#include "fk/color/fk_camera_to_rgb.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "fk/camera/fk_camera_profile.h"
#include "fk/color/fk_color_kernels.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/fk_ca_plane_model.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_params.h"

namespace {

// The calibration comes last in the chain, so it acts on working RGB, not on camera channels. A
// negative without colour keeps the identity there.
dng_matrix CalibratedCameraToWorking(const dng_color_spec& spec,
                                     const fk_params& params, bool hasColor) {
  const fk_adjust_set& a = params.fAdjust;
  dng_matrix calibration;
  calibration.SetIdentity(3);
  if (hasColor)
    calibration = CalibrationMatrix(
        a.Param(kAdjustRedHue), a.Param(kAdjustRedSaturation),
        a.Param(kAdjustGreenHue), a.Param(kAdjustGreenSaturation),
        a.Param(kAdjustBlueHue), a.Param(kAdjustBlueSaturation));
  return MatrixMultiply(
      calibration, MatrixMultiply(dng_space_ProPhoto::Get().MatrixFromPCS(),
                                  spec.CameraToPCSMatrix()));
}

// 4096 / white rounded, at most 65535 (a white at or below 1/16, or none).
uint32_t WhiteMultiplier(double white) {
  // The tests follow the division because a white of 0 only yields infinity here, and their
  // negated form also catches NaN. A white of 0.5 gives 8192, which is 2.0.
  const double q = 4096.0 / white + 0.5;
  if (!(white > 0.0) || !(q < 65535.0)) return 65535;
  return uint32_t(q);
}

}  // namespace

dng_chroma_xy SettingsWhite(dng_host& host, const fk_negative& negative,
                            const fk_adjust_set& settings) {
  // Resolving writes into the settings, so it works on a copy and the caller's stay as they were.
  fk_adjust_set copy(settings);
  negative.ResolveWhiteBalance(host, copy);
  const dng_chroma_xy& white = copy.fWhiteBalance.EffectiveWhite();
  return white.IsValid() ? white : D50WhiteAsXY();
}

std::unique_ptr<dng_color_spec> MakeRenderColorSpec(dng_host& host,
                                                    const fk_negative& negative,
                                                    const fk_params& params) {
  return negative.MakeColorSpec(host, params.fAdjust);
}

double ProfileBaselineExposure(const fk_negative& negative,
                               const fk_adjust_set& settings) {
  double stops = negative.BaselineExposure();
  // The offset counts only when the profile is found and carries one; otherwise the negative's own
  // baseline stands.
  if (const dng_camera_profile* profile =
          negative.ProfileByNameDigest(settings.fCameraProfile, true))
    if (const auto& offset = profile->ExtraTags().fBaselineExposureOffset)
      stops += offset->AsReal64();
  return stops;
}

// Uses the same helper as the stage's Initialize, so both get the same matrix for the same
// settings.
dng_matrix MakeCameraToWorkingMatrix(dng_host& host,
                                     const fk_negative& negative,
                                     const fk_params& params) {
  std::unique_ptr<dng_color_spec> spec =
      MakeRenderColorSpec(host, negative, params);
  return CalibratedCameraToWorking(*spec, params, negative.HasColor());
}

fk_stage_camera_to_rgb::fk_stage_camera_to_rgb(uint32_t channels)
    : fChannels(channels) {
  // The 16-bit kernels work on signed-offset samples.
  fAcceptsUnsigned16 = false;
  fScratchPlanes = channels;
  fDstPlanes = 3;
}

void fk_stage_camera_to_rgb::Initialize(dng_host& host,
                                        const fk_negative& negative,
                                        const fk_params& params,
                                        fk_tone_setup& setup, bool mergeFirst,
                                        bool mergeThird) {
  std::unique_ptr<dng_color_spec> spec =
      MakeRenderColorSpec(host, negative, params);
  const bool hasColor = negative.HasColor();
  fk_camera_rgb_inputs inputs;
  inputs.fMatrix = CalibratedCameraToWorking(*spec, params, hasColor);
  inputs.fCameraWhite = spec->CameraWhiteVector();
  inputs.fAnalogBalance = dng_vector(fChannels);
  for (uint32_t i = 0; i < fChannels; ++i)
    inputs.fAnalogBalance[i] = negative.AnalogBalance(i);
  // A tint setting of 50 becomes -0.01.
  inputs.fShadowTint =
      hasColor ? params.fAdjust.Value(kAdjustShadowTint) * -0.0002 : 0.0;
  inputs.fResponseLimit = negative.LinearResponseLimit();
  // Three channels need no analysis: ApplyMerges takes columns 0 and 2 as the outer ones.
  if (fChannels == 4) {
    const fk_channel_analysis analysis(negative, params);
    inputs.fRedChannel = analysis.RedChannel();
    inputs.fBlueChannel = analysis.BlueChannel();
  }
  Initialize(inputs, setup, mergeFirst, mergeThird);
}

void fk_stage_camera_to_rgb::Initialize(const fk_camera_rgb_inputs& in,
                                        fk_tone_setup& setup, bool mergeFirst,
                                        bool mergeThird) {
  const uint32_t n = fChannels;
  // The loops below index the matrix and the white up to n without further checks.
  if (in.fMatrix.Rows() != 3 || in.fMatrix.Cols() != n ||
      in.fCameraWhite.Count() != n)
    ThrowProgramError("camera matrix does not fit the channels");

  // Shadow tint: a black offset per output channel, the smallest at 0.
  double largest = 0.0;
  double balance[4];
  for (uint32_t i = 0; i < n; ++i) {
    balance[i] = i < in.fAnalogBalance.Count() ? in.fAnalogBalance[i] : 1.0;
    largest = std::max(largest, balance[i]);
  }
  // A file's balance of 0 everywhere would divide by zero; it tints
  // nothing then.
  if (!(largest > 0.0)) {
    for (uint32_t i = 0; i < n; ++i) balance[i] = 1.0;
    largest = 1.0;
  }
  double d[3] = {};
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t i = 0; i < n; ++i)
      d[k] += in.fMatrix[k][i] * in.fShadowTint * balance[i] / largest;
  const double low = std::min({d[0], d[1], d[2]});
  // Shifts the smallest offset to 0 and rescales so that 1 stays 1. Offsets -0.02, 0 and 0.01
  // become 0, 0.0196 and 0.0294. It uses the matrix before the white balance is folded in.
  for (uint32_t k = 0; k < 3; ++k)
    setup.fChannelOffset[k] = (d[k] - low) / (1.0 - low);

  // The white balance moves into the multipliers.
  dng_matrix m(in.fMatrix);
  // Scaling a column by the white cancels the multiplier, so unclipped colours keep their value
  // while a sample equal to the camera white reaches 1 in each channel. A white of 0.5 halves its
  // column and gives fMult16 8192 and fMultF 2.0.
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t k = 0; k < 3; ++k) m[k][i] *= in.fCameraWhite[i];
    fMult16[i] = WhiteMultiplier(in.fCameraWhite[i]);
    fMultF[i] = float(fMult16[i]) / 4096.0f;
  }

  // As many fractional bits as keep every row's products of 17-bit
  // samples within 31 bits.
  double span = 0.0;
  // Positive and negative coefficients are bounded separately. A row with both signs can pass here
  // and still exceed the absolute sum that the SSE2 kernel accepts, which then hands over to the
  // portable one.
  for (uint32_t k = 0; k < 3; ++k) {
    double pos = 0.0;
    double neg = 0.0;
    for (uint32_t i = 0; i < n; ++i) (m[k][i] > 0.0 ? pos : neg) += m[k][i];
    span = std::max({span, pos, -neg});
  }
  fShift = 1;
  // A span of 2.0 stops at shift 12, since 8192 x 2.0 = 16384 is over the limit; a span of 1.9
  // reaches 13 with 15564.8.
  while (fShift + 1 <= 13 && double(1u << (fShift + 1)) * span < 16000.0)
    ++fShift;
  const double step = double(1u << fShift);
  // Rounding the matrix before filling the tables keeps fCoefF equal to fCoef16 divided by step.
  m.RoundToStep(step);
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t i = 0; i < n; ++i) {
      fCoef16[k][i] = RoundToNearestInt(m[k][i] * step);
      fCoefF[k][i] = float(m[k][i]);
    }

  // Largest multiplier first; ties keep their order.
  for (uint32_t i = 0; i < n; ++i) fOrder[i] = i;
  // The kernels rely on this order: they give the last channel no multiplier and build their
  // highlight bands from the others. Whites 0.5, 1.0 and 0.8 give multipliers 8192, 4096 and 5120,
  // so the order is 0, 2, 1.
  for (uint32_t pass = 0; pass + 1 < n; ++pass)
    for (uint32_t i = 0; i + 1 < n - pass; ++i)
      if (fMult16[fOrder[i]] < fMult16[fOrder[i + 1]])
        std::swap(fOrder[i], fOrder[i + 1]);

  setup.fScale = 1.0;
  // Needs the sorted order for the largest multiplier, and the scale it leaves in the set-up is
  // read back on the next line. fScaleF comes from the rounded fScale16.
  fk_tone_setup::ApplyWhiteBalanceHeadroom(fMultF[fOrder[0]], setup);
  fScale16 = uint32_t(setup.fScale * 32768.0 + 0.5);
  fScaleF = float(fScale16) / 32768.0f;

  const double clip = in.fResponseLimit * 65535.0 + 0.5;
  // Holds the clip level between half and full range: a limit of 0.75 gives 49151, while 0.4 is
  // raised to 32768.
  fClip16 = clip >= 65535.0 ? 65535 : clip <= 32768.0 ? 32768 : uint32_t(clip);
  fClipF = float(fClip16) / 65535.0f;

  ApplyMerges(mergeFirst, mergeThird, in.fRedChannel, in.fBlueChannel);

  // The SSE2 16-bit kernel takes only the case without headroom. With headroom, the base class's
  // Process16 is used instead if a float kernel other than the portable one is installed.
  const bool headroom = fScale16 != 32768 || fClip16 != 65535;
  const bool floatIsSSE2 =
      n == 3 ? gFkKernels.ABCToRGB32 != &fk_color_kernels::ABCToRGB32
             : gFkKernels.ABCDToRGB32 != &fk_color_kernels::ABCDToRGB32;
  fConvert16 = headroom && floatIsSSE2;
}

// Moves one channel's weight to another. Row sums stay the same, so neutral colours do not shift:
// {0.5, 0.3, 0.2} with 0 merged into 1 becomes {0, 0.8, 0.2}.
void fk_stage_camera_to_rgb::MergeColumns(uint32_t into, uint32_t from) {
  // Merging a column into itself would double it and then clear it.
  if (into == from) return;
  for (uint32_t k = 0; k < 3; ++k) {
    fCoef16[k][into] += fCoef16[k][from];
    fCoef16[k][from] = 0;
    fCoefF[k][into] += fCoefF[k][from];
    fCoefF[k][from] = 0.0f;
  }
}

void fk_stage_camera_to_rgb::ApplyMerges(bool mergeFirst, bool mergeThird,
                                         int32_t red, int32_t blue) {
  if (fChannels == 3) {
    if (mergeFirst) MergeColumns(1, 0);
    if (mergeThird) MergeColumns(1, 2);
    return;
  }
  // Without two distinct channels in 0..3 nothing is merged. This also ensures that exactly two
  // entries land in greens.
  if (red < 0 || blue < 0 || red > 3 || blue > 3 || red == blue) return;
  uint32_t greens[2];
  uint32_t count = 0;
  for (uint32_t i = 0; i < 4; ++i)
    if (int32_t(i) != red && int32_t(i) != blue) greens[count++] = i;
  uint32_t g1 = greens[0];
  uint32_t g2 = greens[1];
  // g1 becomes the green with the larger multiplier, and a tie keeps the lower index. With both
  // merges on, the second pass over g2 adds only zeros.
  if (fMultF[g2] > fMultF[g1]) std::swap(g1, g2);
  if (mergeFirst) {
    MergeColumns(g1, uint32_t(red));
    MergeColumns(g1, g2);
  }
  if (mergeThird) {
    MergeColumns(g1, uint32_t(blue));
    MergeColumns(g1, g2);
  }
}

void fk_stage_camera_to_rgb::Process16(fk_pipe& pipe, uint32_t t,
                                       fk_pipe_buffer_16& b,
                                       const dng_rect_int32& a) {
  if (fConvert16) {
    fk_stage_simple_32::Process16(pipe, t, b, a);
    return;
  }
  const int16_t* src[4] = {};
  uint32_t mult[3] = {};
  int32_t matrix[12] = {};
  // Planes, multipliers and matrix columns follow the same order, so sorting does not change which
  // coefficient meets which channel. Rows are packed fChannels apart, not 4, as the kernels index
  // them.
  for (uint32_t j = 0; j < fChannels; ++j) {
    src[j] = b.Signed(a.t, a.l, fOrder[j]);
    if (j + 1 < fChannels) mult[j] = fMult16[fOrder[j]];
    for (uint32_t k = 0; k < 3; ++k)
      matrix[k * fChannels + j] = fCoef16[k][fOrder[j]];
  }
  // The destinations are planes 0 to 2 of the same buffer, so the kernel overwrites its own
  // sources.
  int16_t* dst[3] = {b.Signed(a.t, a.l, 0), b.Signed(a.t, a.l, 1),
                     b.Signed(a.t, a.l, 2)};
  auto kernel = fChannels == 3 ? gFkKernels.ABCToRGB16 : gFkKernels.ABCDToRGB16;
  kernel(src, dst, a.H(), a.W(), b.RowStep(), b.RowStep(), mult, fClip16,
         fScale16, matrix, fShift);
}

// Same arrangement as Process16, but without a shift because fCoefF already holds the real
// coefficients.
void fk_stage_camera_to_rgb::Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                                       const dng_rect_int32& a) {
  const float* src[4] = {};
  float mult[3] = {};
  float matrix[12] = {};
  for (uint32_t j = 0; j < fChannels; ++j) {
    src[j] = b.Pixel(a.t, a.l, fOrder[j]);
    if (j + 1 < fChannels) mult[j] = fMultF[fOrder[j]];
    for (uint32_t k = 0; k < 3; ++k)
      matrix[k * fChannels + j] = fCoefF[k][fOrder[j]];
  }
  float* dst[3] = {b.Pixel(a.t, a.l, 0), b.Pixel(a.t, a.l, 1),
                   b.Pixel(a.t, a.l, 2)};
  auto kernel = fChannels == 3 ? gFkKernels.ABCToRGB32 : gFkKernels.ABCDToRGB32;
  kernel(src, dst, a.H(), a.W(), b.RowStep(), b.RowStep(), mult, fClipF,
         fScaleF, matrix);
}

namespace {

template <class Stage>
void AppendCameraStage(dng_host& host, fk_pipe& pipe,
                       const fk_negative& negative, const fk_params& params,
                       fk_tone_setup& setup, bool mergeFirst, bool mergeThird) {
  auto stage = std::make_unique<Stage>();
  // Initialize changes the set-up at once, when the stage is appended, so code that uses the scale
  // or offsets must come after this call.
  stage->Initialize(host, negative, params, setup, mergeFirst, mergeThird);
  pipe.Append(std::move(stage));
}

}  // namespace

void AppendABCToRGBStage(dng_host& host, fk_pipe& pipe,
                         const fk_negative& negative, const fk_params& params,
                         fk_tone_setup& setup, bool mergeFirst,
                         bool mergeThird) {
  AppendCameraStage<fk_stage_ABCtoRGB>(host, pipe, negative, params, setup,
                                       mergeFirst, mergeThird);
}

void AppendABCDToRGBStage(dng_host& host, fk_pipe& pipe,
                          const fk_negative& negative, const fk_params& params,
                          fk_tone_setup& setup, bool mergeFirst,
                          bool mergeThird) {
  AppendCameraStage<fk_stage_ABCDtoRGB>(host, pipe, negative, params, setup,
                                        mergeFirst, mergeThird);
}
