/*
 * Turns the user's percentages, the noise model of the negative and the render geometry into the
 * numbers the noise reduction stages use. The constructor works in order: amounts and scales,
 * noise curve, colour filter width, matrix pair, then range weights, coring and luminance
 * thresholds. It can return early at three points with both run flags off, which leaves later
 * fields at their defaults, so fDoLuminance and fDoColor must be read before the rest. The matrix
 * builders are static and share one helper that normalises the luminance weights and inverts the
 * result.
 */
#include "fk/noise/fk_denoise_params.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_camera_color.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/host/fk_negative.h"
#include "fk/noise/fk_noise_model.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"

namespace {

double PinDenoise01(double x) { return PinReal64(0.0, x, 1.0); }

// Settings count in 0..100; values outside that range are pinned, so 150 acts as 100.
double Percent(const fk_params& settings, uint32_t index) {
  return PinDenoise01(settings.fAdjust.Value(index) / 100.0);
}

// Y, then the red and blue differences scaled to half a unit each, from
// luminance weights normalised to sum 1.
void MakeYCCPair(double yR, double yG, double yB, dng_matrix& toYCC,
                 dng_matrix& fromYCC) {
  // Normalising first makes both difference rows sum to zero, so a grey pixel has no colour: with
  // yG + yB = 1 - yR, the second row is 0.5 - 0.5. A red or blue weight of exactly 1 would divide
  // by zero.
  const double sum = yR + yG + yB;
  yR /= sum;
  yG /= sum;
  yB /= sum;
  const dng_matrix_3by3 m(yR, yG, yB,                                         //
                          0.5, yG * 0.5 / (yR - 1.0), yB * 0.5 / (yR - 1.0),  //
                          yR * 0.5 / (yB - 1.0), yG * 0.5 / (yB - 1.0), 0.5);
  toYCC = m;
  fromYCC = MatrixInvert(m);
}

// The detail factor of the luminance thresholds, piecewise linear in D
// through (0, a), (0.5, b), (1, c).
double DetailFactor(double d, double a, double b, double c) {
  // The two pieces meet at b. With (2, 1, 0.5), d = 0.25 gives 1.5 and d = 0.75 gives 0.75, so
  // more detail means lower thresholds.
  return d <= 0.5 ? a + (b - a) * (d / 0.5) : b + (c - b) * ((d - 0.5) / 0.5);
}

}  // namespace

// Values of x outside x0..x1 return the nearer end value; x0 and x1 must differ.
double LerpClamped(double x0, double x1, double x, double y0, double y1) {
  return y0 + PinDenoise01((x - x0) / (x1 - x0)) * (y1 - y0);
}

int32_t ColorDetailEnabledForMode(int32_t renderMode,
                                  const fk_render_geometry& geometry) {
  if (renderMode == 0) return geometry.detail ? 1 : 0;
  if (renderMode == 2 || renderMode == 4) return 0;
  return 1;
}

fk_denoise_params::fk_denoise_params(dng_host& host,
                                     const fk_negative& negative,
                                     const fk_params& settings,
                                     const fk_render_geometry& geometry,
                                     uint32_t level) {
  const bool oneChannel = negative.ColorChannels() == 1;
  fLuminanceAmount = Percent(settings, kAdjustLuminanceSmoothing);
  fColorAmount =
      oneChannel ? 0.0 : Percent(settings, kAdjustColorNoiseReduction);
  fYCCFit = 1.0;
  fOutputScale = std::min(geometry.scale, 1.0);
  // The geometric mean of the two axis scales, capped at 1 so that an enlarged raw does not widen
  // the filters.
  fRawScale = std::min(
      std::sqrt(negative.RawToFullScaleH() * negative.RawToFullScaleV()), 1.0);
  fLevel = int32_t(level);
  fRenderMode = settings.fRenderOptions.fRenderMode;
  fColorDetailEnabled = ColorDetailEnabledForMode(fRenderMode, geometry);
  fDoLuminance = fLuminanceAmount > 0.0;
  fDoColor = fColorAmount > 0.0;

  if (!fDoLuminance && !fDoColor) return;
  if (fRenderMode == 1) {
    fDoLuminance = fDoColor = false;
    return;
  }

  const bool raw = HasRawNoiseModel(negative);
  bool substituted = false, rawModel = false;
  // Fills the profile and function members as well as returning the curve, whose normaliser n
  // scales the raw branches below.
  fFlattenCurve = fk_noise_utils::GetRawNoiseCurve(
      negative, fNoiseProfile, fNoiseFunction, substituted, rawModel);
  const double n = fFlattenCurve->Normaliser();
  // Halves with every level: level 2 gives 0.25.
  const double u = 1.0 / std::ldexp(1.0, fLevel);

  // Colour filter width: wider for noisier raw data.
  const double v = raw ? LerpClamped(200, 2000, n * 65535.0, 6, 24) : 12.0;
  // The factor 0.5 converts to half-size samples. With n * 65535 = 1100, v is 6 + 0.5 * 18 = 15,
  // so at level 0 and raw scale 1 the width is 7.5.
  fColorWidth = v * 0.5 * fRawScale * u;
  fColorSpatialWeight = -1.0 / ((2.0 * fColorWidth) * (2.0 * fColorWidth));

  {
    // Only the radius is kept; the weights are scratch. Four widths is the starting reach (30 for
    // width 7.5), the effective radius returned replaces it, and at least 1 is stored.
    const uint32_t radius = RoundHalfUp(4.0 * fColorWidth);
    std::vector<int16_t> weights(size_t(radius) + 1);
    const uint32_t effective =
        MakeGaussianWeights(weights.data(), radius, fColorWidth);
    fColorRadius = std::max<int32_t>(int32_t(effective), 1);
  }

  // Treats the slider as an sRGB-encoded value and stores its linear equivalent, so 50 percent
  // becomes about 0.214.
  fColorDetail = dng_function_GammaEncode_sRGB::Get().EvaluateInverse(
      Percent(settings, kAdjustColorNoiseReductionDetail));

  if (raw && negative.ColorChannels() == 3)
    MakeOptimizedYCCMatrix(host, negative, settings, fYCCFit, fToYCC, fFromYCC);
  else
    MakeFixedYCCMatrix(fToYCC, fFromYCC, fYCCFit);

  // Below this noise floor a reduced render shows no noise worth removing.
  const double z = n * fOutputScale * fRawScale * u;
  // With n * 65535 = 400 at full raw scale and level 0, an output scale of 0.25 gives 100 and
  // stops here, while 0.5 gives 200 and goes on. Renders without a raw noise model skip this test.
  if (raw &&
      (fRenderMode == 2 || fRenderMode == 3 ||
       (fRenderMode == 0 && !geometry.detail)) &&
      z < 150.0 / 65535.0) {
    fDoLuminance = fDoColor = false;
    return;
  }

  const double e = raw ? 2.0 * fColorAmount * n * std::sqrt(u * fRawScale)
                       : fColorAmount * std::sqrt(u * 0.5) * 2500.0 / 65535.0;
  fColorRange = e;
  fColorRangeWeightY = fColorRangeWeightR = fColorRangeWeightB = -1.0 / (e * e);

  // The colour differences scale with the white balance: a channel gained
  // up carries more noise in its difference.
  if (negative.ColorChannels() == 3) {
    std::unique_ptr<dng_color_spec> spec =
        MakeRenderColorSpec(host, negative, settings);
    if (spec) {
      const dng_vector white = spec->CameraWhiteVector();
      // A near-zero white entry would make the ratios meaningless, so the equal weights set above
      // then stay in force.
      if (white.Count() == 3 && white.MinEntry() > 0.001) {
        // For a white of (0.5, 1, 0.625), hR is 2 and hB is 1.6. The red range becomes 2e wide,
        // which makes its weight a quarter of the luminance one.
        const double hR = PinReal64(0.125, white[1] / white[0], 16.0);
        const double hB = PinReal64(0.125, white[1] / white[2], 16.0);
        fColorRangeWeightR = -1.0 / ((e * hR) * (e * hR));
        fColorRangeWeightB = -1.0 / ((e * hB) * (e * hB));
      }
    }
  }

  if (fColorDetailEnabled) {
    const double l = Percent(settings, kAdjustColorNoiseReductionDetail);
    // Detail 0.25 gives p = 0 and rank code 1024; 0.5 gives p = 0.5 and 640; from 0.75 up the code
    // stays at 256. The coring factor 1 - p / 2 runs from 1.25 down to 0.25, so it cannot reach
    // zero.
    const double p = 2.0 * (l - 0.25);
    fRankCode = std::clamp(RoundToNearestInt(1024.0 - 768.0 * p), 256, 1024);
    fCoringWidth = (1.0 - p / 2.0) * n * 65535.0 / 2.0;
    fCoringWeight = -1.0 / (fCoringWidth * fCoringWidth);
  }

  if (fDoLuminance) {
    fFastLuminance =
        ((fRenderMode == 0 || fRenderMode == 2) && !geometry.detail) ||
        fRenderMode == 4;
    const double d = Percent(settings, kAdjustLuminanceNoiseReductionDetail);
    const double f = raw ? DetailFactor(d, 2.0, 1.0, 0.5)
                         : DetailFactor(d, 4000.0 / 65535.0, 1000.0 / 65535.0,
                                        250.0 / 65535.0);
    const double s =
        f * 65535.0 * (raw ? n * std::sqrt(fRawScale * u) : std::sqrt(u));
    // Two straight pieces meet at 0.5: amount 0.1 gives 0.2, 0.25 gives 0.5 and 0.625 gives 0.75.
    const double c =
        fLuminanceAmount <= 0.25
            ? 2.0 * fLuminanceAmount
            : PinReal64(0.5, 0.5 + 0.5 * (fLuminanceAmount - 0.25) / 0.75, 1.0);
    const double k =
        1.0 - Percent(settings, kAdjustLuminanceNoiseReductionContrast);
    // The finest level follows the amount and the coarsest follows only the contrast setting, with
    // the middle two in between. For c = 0.5 and k = 1 the strengths are 0.5, 0.665, 0.83 and 1.
    const double strength[kLevels] = {c, c + 0.33 * (k - c), c + 0.66 * (k - c),
                                      k};
    static const double kLevelFactor[kLevels] = {1.0, 0.43, 0.21, 0.12};
    for (uint32_t i = 0; i < kLevels; ++i) {
      const double r = kLevelFactor[i] * s;
      // The strong threshold is about the square root of 2 times the weak one. For r = 100 they
      // are 565.6 and 400, and the range weight is -1 / 500 squared.
      fLumStrongThreshold[i] = float(1.414 * 4.0 * r);
      fLumWeakThreshold[i] = float(4.0 * r);
      fLumRangeWeight[i] = float(-1.0 / ((5.0 * r) * (5.0 * r)));
      fLumStrength[i] = float(strength[i]);
    }
  }
}

fk_denoise_params::~fk_denoise_params() = default;

bool fk_denoise_params::HasColorDetail() const {
  // These fields are zero until the constructor reaches its coring block, so an early return or a
  // mode without colour detail gives false.
  return fRankCode >= 1 && fCoringWidth != 0.0 && fCoringWeight != 0.0;
}

void fk_denoise_params::MakeFixedYCCMatrix(dng_matrix& toYCC,
                                           dng_matrix& fromYCC, double amount) {
  // The three weights sum to 1 for every amount, because 0.009 - 0.123 + 0.114 is 0.
  MakeYCCPair(0.29 + 0.009 * amount, 0.71 - 0.123 * amount, 0.114 * amount,
              toYCC, fromYCC);
}

void fk_denoise_params::MakeOptimizedYCCMatrix(dng_host& host,
                                               const fk_negative& negative,
                                               const fk_params& settings,
                                               double amount, dng_matrix& toYCC,
                                               dng_matrix& fromYCC) {
  const uint32_t channels = negative.ColorChannels();
  if (channels < 3)
    ThrowProgramError(
        "fk_denoise_params::MakeOptimizedYCCMatrix () requires negative with "
        ">= 3 color channels.");
  if (channels > 3) {
    MakeFixedYCCMatrix(toYCC, fromYCC, amount);
    return;
  }
  // The channel count check above stays outside this block, so its exception reaches the caller,
  // while a failed matrix step falls back to the fixed pair.
  try {
    const dng_matrix m = MakeCameraToWorkingMatrix(host, negative, settings);
    const dng_matrix inverse = MatrixInvert(m);
    dng_matrix mix(1, 3);
    mix[0][0] = 0.25;
    mix[0][1] = 0.5;
    mix[0][2] = 0.25;
    // The inverse leads from working RGB back to camera channels, so the product expresses the
    // camera mix as weights on working RGB.
    const dng_matrix g = MatrixMultiply(mix, inverse);
    if (g.Rows() != 1 || g.Cols() != 3) ThrowMatrixMathError();
    // The floor of 0.01 keeps the weights positive for the later divisions. A NaN passes through
    // std::max in this argument order and is caught by the finite check.
    const double gR = std::max(g[0][0], 0.01);
    const double gG = std::max(g[0][1], 0.01);
    const double gB = std::max(g[0][2], 0.01);
    if (!std::isfinite(gR + gG + gB)) ThrowMatrixMathError();
    MakeYCCPair(0.29 + (gR - 0.29) * amount, 0.71 + (gG - 0.71) * amount,
                gB * amount, toYCC, fromYCC);
  } catch (const dng_exception&) {
    MakeFixedYCCMatrix(toYCC, fromYCC, amount);
  }
}
