/*
 * Builds the global tone curve from separate parts and applies it to RGB. Initialize creates only
 * the parts the settings call for, and Evaluate runs them in a fixed order while a state variable
 * tracks the value's current encoding. FindMidGrayInput walks the early parts backwards, so its
 * order and encodings must change together with Evaluate's. The RGB stage samples a finished curve
 * into a table once and then works from that table.
 */
#include "fk/color/fk_tone_curves.h"

#include <algorithm>
#include <cmath>

#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_tone_curve.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"
#include "fk/settings/fk_tone_curve.h"

namespace {

// One stop of brightness in gamma-2.2 terms.
const double kGammaStop = std::pow(2.0, 1.0 / 2.2);

// Runs from 0 to 1 with slope b at black and slope c at white. With b = c = 1 the result is x, so
// neutral slopes change nothing.
double SlopeCubic(double x, double b, double c) {
  return x * ((b + (3.0 - b - c) * x) * (1.0 - x) + x * x);
}

// 0 gives slope 1, 100 gives 3 and -100 gives 0, so inside the slider range the slope does not go
// negative.
double SliderToSlope(double v) {
  const double t = v / 100.0;
  return 1.0 + 1.5 * t + 0.5 * t * t;
}

double Decode(double value, uint32_t encoding) {
  switch (encoding) {
    case kToneGamma22:
      // A negative base with a fractional exponent would give NaN, so values at or below 0 pass
      // through.
      return value <= 0.0 ? value : std::pow(value, 2.2);
    case kToneSRGB:
      return dng_function_GammaEncode_sRGB::Get().EvaluateInverse(value);
    default:
      return value;
  }
}

double Encode(double value, uint32_t encoding) {
  switch (encoding) {
    case kToneGamma22:
      return value <= 0.0 ? value : std::pow(value, 1.0 / 2.2);
    case kToneSRGB:
      return dng_function_GammaEncode_sRGB::Get().Evaluate(value);
    default:
      return value;
  }
}

double SRGBDecode(double y) {
  return dng_function_GammaEncode_sRGB::Get().EvaluateInverse(y);
}

}  // namespace

double ConvertToneEncoding(double value, uint32_t& state, uint32_t target) {
  if (state == target) return value;
  const double result = Encode(Decode(value, state), target);
  state = target;
  return result;
}

// Exposure

fk_curve_exposure::fk_curve_exposure(double stops) {
  // The line of slope fA and the quadratic meet at 0.25 with equal value and slope, and the
  // quadratic ends at 1. For -1 stop fA is 0.5, and both pieces give 0.125 there.
  fA = std::pow(2.0, stops);
  fB = (1.0 - fA) * 16.0 / 9.0;
  fC1 = fA - fB / 2.0;
  fC0 = 1.0 - fB - fC1;
}

double fk_curve_exposure::Evaluate(double x) const {
  if (x <= 0.25) return fA * x;
  return (fB * x + fC1) * x + fC0;
}

// Brightness

fk_curve_brightness_part::fk_curve_brightness_part(double amount) {
  // The line reaches 0.5 exactly at the knee, whatever the slope. For amount 1 the slope is about
  // 1.370, the knee 0.365 and the end slope 0.184.
  fSlope = std::pow(kGammaStop, amount);
  fEndSlope = std::max(0.1, 1.0 / (12.0 * (fSlope - 1.0) + 1.0));
  fKnee = 0.5 / fSlope;
  fWidth = 1.0 - fKnee;
}

double fk_curve_brightness_part::Evaluate(double x) const {
  if (x < fKnee) return fSlope * x;
  // Cubic Hermite piece from (fKnee, 0.5) to (1, 1). The end slopes are multiplied by fWidth
  // because t covers that width.
  const double t = (x - fKnee) / fWidth;
  const double u = 1.0 - t;
  return u * u * (0.5 + t + t * fWidth * fSlope) +
         t * t * (3.0 - 2.0 * t - u * fWidth * fEndSlope);
}

fk_curve_brightness::fk_curve_brightness(double amount)
    : fNegative(amount < 0.0), fAmount(std::fabs(amount)) {
  // Amount 5 splits into 2, 2, 1 and 0, and the total stops at 8. Zero parts can only come last,
  // so skipping them keeps the order.
  const double parts[4] = {
      std::min(fAmount, 2.0), std::clamp(fAmount - 2.0, 0.0, 2.0),
      std::clamp(fAmount - 4.0, 0.0, 2.0), std::clamp(fAmount - 6.0, 0.0, 2.0)};
  for (double part : parts)
    if (part != 0.0)
      fParts[fCount++] = std::make_unique<fk_curve_brightness_part>(part);
}

double fk_curve_brightness::Evaluate(double x) const {
  if (!fNegative) {
    for (uint32_t i = 0; i < fCount; ++i) x = fParts[i]->Evaluate(x);
  } else {
    for (uint32_t i = fCount; i-- > 0;) x = fParts[i]->EvaluateInverse(x);
  }
  return x;
}

// Contrast

double fk_curve_contrast::Evaluate(double x) const {
  // 0, 0.5 and 1 stay fixed. For k = 0.095, 0.25 drops to 0.155 and 0.75 rises to 0.845. The slope
  // at both ends is 1 - 8k, so the curve rises throughout only while k is below 0.125.
  const double k = fAmount;
  if (x <= 0.5) {
    const double d = 4.0 * (x - 0.25);
    return x + k * d * d - k;
  }
  const double d = 4.0 * (x - 0.75);
  return x + k - k * d * d;
}

// Slope map

double SlopeMapFunction(double x, double slope, double knee) {
  if (slope == 1.0) return x;
  if (knee <= 0.0) return 1.0 - (1.0 - x) / (x * (slope - 1.0) + 1.0);
  // For slope 2 and knee 0.5 the line ends at (0.25, 0.5). The rest is rescaled to 0..1 with inner
  // slope 2 * 0.75 / 0.5 = 3, which continues the line's slope: x = 0.625 gives 0.875.
  const double k = slope > 1.0 ? knee / slope : knee;
  if (x <= k) return slope * x;
  const double e = slope > 1.0 ? knee : slope * knee;
  if (e >= 1.0) return 1.0;
  return e + (1.0 - e) * SlopeMapFunction((x - k) / (1.0 - k),
                                          slope * (1.0 - k) / (1.0 - e), 0.0);
}

double fk_slope_map::Evaluate(double x) const {
  return SlopeMapFunction(x, fSlope, fKnee);
}

double fk_slope_map::EvaluateInverse(double y) const {
  // The reciprocal slope swaps k and e in SlopeMapFunction, which makes this the inverse: slope
  // 0.5 sends 0.5 back to 0.25.
  return SlopeMapFunction(y, 1.0 / fSlope, fKnee);
}

// Parametric

bool ReadParametricParams(const fk_adjust_set& settings,
                          fk_parametric_params& params) {
  bool any = false;
  params.shadows = settings.Value(kAdjustParametricShadows, &any);
  params.darks = settings.Value(kAdjustParametricDarks, &any);
  params.lights = settings.Value(kAdjustParametricLights, &any);
  params.highlights = settings.Value(kAdjustParametricHighlights, &any);
  // The splits do not touch `any`: moving them without an amount leaves the curve unused.
  params.shadowSplit = settings.Value(kAdjustParametricShadowSplit);
  params.midtoneSplit = settings.Value(kAdjustParametricMidtoneSplit);
  params.highlightSplit = settings.Value(kAdjustParametricHighlightSplit);
  return any;
}

fk_curve_parametric::slopes fk_curve_parametric::RegionSlopes(double v) {
  if (v >= 0.0) return {SliderToSlope(v), 1.0};
  // Down to -50 the main slope does the work, reaching 0.055. Below that the second joins in: -75
  // gives about 0.026 and 0.375. Both formulas agree at -50, so the slider has no jump.
  if (v >= -50.0) return {SliderToSlope(v * 90.0 / 50.0), 1.0};
  const double b = v + 50.0;
  return {SliderToSlope(b / 5.0 - 90.0), SliderToSlope(2.0 * b)};
}

void fk_curve_parametric::ComputeSplits(double& p, double& q, double& r) {
  double s[3] = {p, q, r};
  std::sort(s, s + 3);
  p = s[0];
  q = s[1];
  r = s[2];
  if (r - p <= 0.0) {
    p = q - 0.1;
    r = q + 0.1;
  }
  // u remembers where q lay between its neighbours, since p and r move next. Splits 0, 0.5 and 1
  // end at 0.1, 0.5 and 0.9.
  const double u = (q - p) / (r - p);
  const double c = std::min(p, 0.1);
  const double d = 0.8 / (std::max(r, 0.9) - c);
  p = d * (p - c) + 0.1;
  r = d * (r - c) + 0.1;
  // A narrow span is widened to 0.2, which leaves q its 0.1 on each side: 0.5, 0.55 and 0.6 become
  // about 0.443, 0.543 and 0.643.
  if (r - p < 0.2) {
    p = (p - 0.1) * 0.6 / (0.8 - (r - p)) + 0.1;
    r = p + 0.2;
  }
  q = std::clamp(p + (r - p) * u, p + 0.1, r - 0.1);
}

// Lights and highlights are negated because their slopes act at the white end, where a flatter end
// lifts the tones below it.
fk_curve_parametric::fk_curve_parametric(const fk_parametric_params& params)
    : fDarks(RegionSlopes(params.darks)),
      fLights(RegionSlopes(-params.lights)),
      fShadows(RegionSlopes(params.shadows)),
      fHighlights(RegionSlopes(-params.highlights)) {
  double p = params.shadowSplit / 100.0;
  double q = params.midtoneSplit / 100.0;
  double r = params.highlightSplit / 100.0;
  ComputeSplits(p, q, r);
  // The splits are sRGB-encoded positions.
  fMid = SRGBDecode(q);
  const double ps = SRGBDecode(p);
  const double ph = SRGBDecode(r);
  fMidMap = std::make_unique<fk_div_map>(fMid, 0.5);
  // The outer splits are expressed within their own half, as Evaluate rescales each half to 0..1.
  // The default splits give about 0.24 and 0.39.
  fShadowMap = std::make_unique<fk_div_map>(ps / fMid, 0.5);
  fHighlightMap = std::make_unique<fk_div_map>((ph - fMid) / (1.0 - fMid), 0.5);
}

double fk_curve_parametric::Evaluate(double x) const {
  const double m = fMid;
  // The region on x's side of the midpoint is shaped first; darks and lights then act on that
  // result over the whole range.
  if (x < m) {
    double y = fShadowMap->Evaluate(x / m);
    y = SlopeCubic(SlopeCubic(y, fShadows.main, 1.0), fShadows.second, 1.0);
    x = m * fShadowMap->EvaluateInverse(y);
  } else {
    double y = fHighlightMap->Evaluate((x - m) / (1.0 - m));
    y = SlopeCubic(SlopeCubic(y, 1.0, fHighlights.main), 1.0,
                   fHighlights.second);
    x = m + (1.0 - m) * fHighlightMap->EvaluateInverse(y);
  }
  double y = fMidMap->Evaluate(x);
  y = SlopeCubic(SlopeCubic(y, fDarks.main, fLights.main), fDarks.second,
                 fLights.second);
  return fMidMap->EvaluateInverse(y);
}

// Tone-stage curve

fk_tone_stage_curve::fk_tone_stage_curve() = default;
fk_tone_stage_curve::~fk_tone_stage_curve() = default;

void fk_tone_stage_curve::Initialize(const fk_params& params,
                                     const fk_tone_setup& setup,
                                     const fk_negative& negative,
                                     bool omitCurves) {
  const fk_adjust_set& settings = params.fAdjust;
  const dng_1d_function& encoding = negative.DefaultToneCurve();
  // Borrowed pointer: the curve it refers to must outlive this object.
  if (!encoding.IsIdentity()) fEncoding = &encoding;

  double s = setup.fShadowStops;
  // -1.5 stops become brightness -1 plus exposure -0.5; -0.4 stays brightness alone.
  if (s < 0.0) {
    fShadowBrightness =
        std::make_unique<fk_curve_brightness>(std::max(-1.0, s));
    s = std::min(s + 1.0, 0.0);
    if (s < 0.0) fExposure = std::make_unique<fk_curve_exposure>(s);
  } else if (s > 0.0) {
    fSlopeMap = std::make_unique<fk_slope_map>(std::pow(kGammaStop, s), 0.5);
  }
  if (setup.fBrightness != 0.0)
    fBrightness = std::make_unique<fk_curve_brightness>(setup.fBrightness);
  const double k = settings.Value(kAdjustContrast) * 0.00095;
  if (k != 0.0) fContrast = std::make_unique<fk_curve_contrast>(k);

  const dng_camera_profile* profile =
      negative.ProfileByNameDigest(settings.fCameraProfile, true);
  if (profile && profile->ToneCurve().IsValid()) {
    fDefaultBrightness = std::make_unique<fk_curve_brightness>(50 * 0.02);
    fDefaultContrast = std::make_unique<fk_curve_contrast>(25 * 0.00095);
    fProfileSpline = std::make_unique<dng_spline_solver>();
    profile->ToneCurve().SolveInto(*fProfileSpline);
    fk_tone_curve standard;
    standard.SetStandard();
    fDefaultPointSpline = std::make_unique<dng_spline_solver>();
    standard.SetupSpline(*fDefaultPointSpline);
  }

  fk_tone_curve linear;
  linear.SetLinear();
  if (settings.fToneCurve != linear && settings.fToneCurve.IsValid()) {
    fPointSpline = std::make_unique<dng_spline_solver>();
    settings.fToneCurve.SetupSpline(*fPointSpline);
  }

  fk_parametric_params parametric;
  if (ReadParametricParams(settings, parametric))
    fParametric = std::make_unique<fk_curve_parametric>(parametric);
  fOmitCurves = omitCurves;
}

double fk_tone_stage_curve::Evaluate(double x) const {
  uint32_t state = kToneLinear;
  if (fEncoding) x = fEncoding->Evaluate(x);
  if (fExposure) x = fExposure->Evaluate(x);
  if (fShadowBrightness)
    x = fShadowBrightness->Evaluate(ConvertToneEncoding(x, state, kToneSRGB));
  if (fBrightness)
    x = fBrightness->Evaluate(ConvertToneEncoding(x, state, kToneGamma22));
  if (fSlopeMap)
    x = fSlopeMap->Evaluate(ConvertToneEncoding(x, state, kToneGamma22));
  if (fContrast)
    x = fContrast->Evaluate(ConvertToneEncoding(x, state, kToneGamma22));
  if (fProfileSpline) {
    x = ConvertToneEncoding(x, state, kToneGamma22);
    // Contrast is undone before brightness, the reverse of how they are applied above. With
    // brightness 1, contrast 25 and no slope map they cancel those parts, so the profile curve
    // sees the value from before them.
    x = fDefaultContrast->EvaluateInverse(x);
    x = fDefaultBrightness->EvaluateInverse(x);
    x = ConvertToneEncoding(x, state, kToneLinear);
    x = std::clamp(fProfileSpline->Evaluate(x), 0.0, 1.0);
    x = fDefaultPointSpline->EvaluateInverse(
        ConvertToneEncoding(x, state, kToneSRGB));
  }
  if (!fOmitCurves) {
    if (fParametric)
      x = fParametric->Evaluate(ConvertToneEncoding(x, state, kToneLinear));
    if (fPointSpline)
      x = std::clamp(
          fPointSpline->Evaluate(ConvertToneEncoding(x, state, kToneSRGB)), 0.0,
          1.0);
  }
  return ConvertToneEncoding(x, state, kToneLinear);
}

std::unique_ptr<fk_tone_stage_curve> MakeToneStageCurve(
    const fk_params& params, const fk_tone_setup& setup,
    const fk_negative& negative, bool omitCurves) {
  auto curve = std::make_unique<fk_tone_stage_curve>();
  curve->Initialize(params, setup, negative, omitCurves);
  return curve;
}

double FindMidGrayInput(const fk_tone_setup& setup,
                        const fk_negative& negative) {
  // Contrast is left out because it keeps 0.5 fixed in this encoding. With no part active the
  // result is about 0.218; brightness 1 alone halves it to about 0.109.
  uint32_t state = kToneGamma22;
  double y = 0.5;
  double s = setup.fShadowStops;
  if (s > 0.0) y = fk_slope_map(std::pow(2.0, s / 2.2), 0.5).EvaluateInverse(y);
  if (setup.fBrightness != 0.0)
    y = fk_curve_brightness(setup.fBrightness).EvaluateInverse(y);
  if (s < 0.0) {
    y = fk_curve_brightness(std::max(-1.0, s))
            .EvaluateInverse(ConvertToneEncoding(y, state, kToneSRGB));
    s = std::min(s + 1.0, 0.0);
    if (s < 0.0)
      y = fk_curve_exposure(s).EvaluateInverse(
          ConvertToneEncoding(y, state, kToneLinear));
  }
  const dng_1d_function& encoding = negative.DefaultToneCurve();
  if (!encoding.IsIdentity())
    y = encoding.EvaluateInverse(ConvertToneEncoding(y, state, kToneLinear));
  return ConvertToneEncoding(y, state, kToneLinear);
}

// RGB tone stage

fk_stage_rgb_tone::fk_stage_rgb_tone() {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

fk_stage_rgb_tone::~fk_stage_rgb_tone() = default;

void fk_stage_rgb_tone::Initialize(dng_host& host,
                                   const dng_1d_function& function,
                                   bool subdivide) {
  fLookup.Build(host, function, subdivide);
}

const uint16_t* fk_stage_rgb_tone::Lookup() const { return fLookup.Data(); }

void fk_stage_rgb_tone::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                  const dng_rect_int32& a) {
  // One call covers the whole rectangle and gets all three planes, because keeping the hue needs a
  // pixel's channels together.
  gFkKernels.RGBTone16(b.Signed(a.t, a.l, 0), b.Signed(a.t, a.l, 1),
                       b.Signed(a.t, a.l, 2), a.H(), a.W(), b.RowStep(),
                       Lookup());
}

void AppendRGBToneStage(dng_host& host, fk_pipe& pipe,
                        const dng_1d_function& function, bool subdivide) {
  // There is no identity test here: the stage is appended whatever the function does.
  auto stage = std::make_unique<fk_stage_rgb_tone>();
  stage->Initialize(host, function, subdivide);
  pipe.Append(std::move(stage));
}
