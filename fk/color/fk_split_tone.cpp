/*
 * Tints shadows and highlights separately by giving each colour plane its own 16-bit tone curve.
 * The settings become hue, saturation and balance parameters, which turn into one slope per
 * channel at the dark end and one at the bright end. Those slopes shape a cubic that is sampled
 * into three tables. The tables must be built by Initialize before Process16 runs, which then only
 * does lookups.
 */
#include "fk/color/fk_split_tone.h"

#include <algorithm>
#include <cmath>

#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_1d_function.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_adjust_set.h"

namespace {

// Luminance weights of red, green and blue (295/1024, 729/1024, 0).
constexpr double kWeight[3] = {0.2880859375, 0.7119140625, 0.0};

}  // namespace

// Returns whether the stage is needed. A preview forces full saturation for its range but keeps
// the chosen hue, and any preview flag keeps the stage even if both saturations are 0.
bool ReadSplitToneParams(fk_split_tone_params& params,
                         const fk_adjust_set& settings, uint32_t preview) {
  params.shadowHue = settings.Value(kAdjustSplitToningShadowHue);
  params.shadowSaturation = settings.Value(kAdjustSplitToningShadowSaturation);
  params.highlightHue = settings.Value(kAdjustSplitToningHighlightHue);
  params.highlightSaturation =
      settings.Value(kAdjustSplitToningHighlightSaturation);
  params.balance = settings.Value(kAdjustSplitToningBalance);
  if (preview & kSplitTonePreviewShadows) params.shadowSaturation = 100.0;
  if (preview & kSplitTonePreviewHighlights) params.highlightSaturation = 100.0;
  return preview != kSplitTonePreviewNone || params.shadowSaturation != 0.0 ||
         params.highlightSaturation != 0.0;
}

// Gives the three channels slopes spread by hue, with a weighted mean of 1 unless the limits
// intervene. An amount of 0 gives 1 for all three.
void SplitToneHueFactors(double hue, double amount, double low, double high,
                         bool negative, double factors[3]) {
  while (hue < 0.0) hue += 360.0;
  while (hue >= 360.0) hue -= 360.0;
  if (!std::isfinite(hue)) hue = 0.0;
  // Sextant: (largest, middle, smallest) channel and the middle's share.
  int big, mid, small;
  double t;
  if (hue < 60.0) {
    big = 0, mid = 1, small = 2, t = hue / 60.0;
  } else if (hue < 120.0) {
    big = 1, mid = 0, small = 2, t = (120.0 - hue) / 60.0;
  } else if (hue < 180.0) {
    big = 1, mid = 2, small = 0, t = (hue - 120.0) / 60.0;
  } else if (hue < 240.0) {
    big = 2, mid = 1, small = 0, t = (240.0 - hue) / 60.0;
  } else if (hue < 300.0) {
    big = 2, mid = 0, small = 1, t = (hue - 240.0) / 60.0;
  } else {
    big = 0, mid = 2, small = 1, t = (360.0 - hue) / 60.0;
  }
  // The largest channel lies h from the smallest; a negative h reverses the tint, putting the
  // hue's main channel lowest.
  const double e = (high - low) * amount;
  const double h = negative ? -e : e;
  // The weights sum to 1, so this base makes the weighted mean 1; the outer limits keep both l and
  // l + h within low and high. For hue 30, amount 0.5 and limits 0.05 to 2.5, h is 1.225 and the
  // factors are about 1.436, 0.824 and 0.211.
  const double l = std::max(
      low - h, std::min(std::clamp(1.0 - (kWeight[big] + t * kWeight[mid]) * h,
                                   low, high),
                        high - h));
  factors[big] = l + h;
  factors[mid] = l + t * h;
  factors[small] = l;
}

fk_stage_SplitTone::fk_stage_SplitTone() {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

fk_stage_SplitTone::~fk_stage_SplitTone() = default;

void fk_stage_SplitTone::ComputeCurves(const fk_split_tone_params& params) {
  SplitToneHueFactors(params.shadowHue, params.shadowSaturation / 100.0, 0.05,
                      2.5, false, fShadow);
  double h[3];
  SplitToneHueFactors(params.highlightHue, params.highlightSaturation / 100.0,
                      0.2, 2.5, true, h);
  // The cubic in BuildTable has slope 3 - v at its bright end, so storing 3 - h makes that slope
  // h. A lower slope there lifts the channel just below white, which is why the highlight factors
  // are asked for with a negative spread.
  for (uint32_t k = 0; k < 3; ++k) fHighlight[k] = 3.0 - h[k];
  // Balance 0 gives 0.5, +100 gives 0.1 and -100 gives 0.9; the sRGB inverse then makes the point
  // linear.
  const double p = std::clamp(params.balance / -100.0, -1.0, 1.0) * 0.4 + 0.5;
  fBalance = dng_function_GammaEncode_sRGB::Get().EvaluateInverse(p);
  fMap = std::make_unique<fk_div_map>(fBalance, 0.5);
}

void fk_stage_SplitTone::BuildTable(dng_host& host, uint32_t k) {
  fTable[k] = host.AllocateBlock(65536 * sizeof(uint16_t));
  uint16_t* table = static_cast<uint16_t*>(fTable[k]->Data());
  const double s = fShadow[k];
  const double v = fHighlight[k];
  for (uint32_t i = 0; i < 65536; ++i) {
    const double c = fMap->Evaluate(i / 65535.0);
    // The cubic runs between 0 and 1 with slope s at the dark end. Without any saturation s is 1
    // and v is 2, the bracket reduces to 1 and the cubic returns c unchanged.
    const double y =
        fMap->EvaluateInverse(c * ((s + c * (v - s)) * (1.0 - c) + c * c));
    // Steep slopes can carry the cubic a hair past either end.
    table[i] = uint16_t(std::clamp(y, 0.0, 1.0) * 65535.0 + 0.5);
  }
}

void fk_stage_SplitTone::Initialize(dng_host& host,
                                    const fk_split_tone_params& params) {
  // The curves come first because BuildTable reads the slopes and the map they set.
  ComputeCurves(params);
  for (uint32_t k = 0; k < 3; ++k) BuildTable(host, k);
}

const uint16_t* fk_stage_SplitTone::Table(uint32_t k) const {
  return fTable[k] ? static_cast<const uint16_t*>(fTable[k]->Data()) : nullptr;
}

void fk_stage_SplitTone::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                   const dng_rect_int32& a) {
  // Each plane is looked up on its own and in place, with no mixing between channels.
  for (uint32_t k = 0; k < 3; ++k)
    gFkKernels.ApplyTable16Rows(b.Signed(a.t, a.l, k), a.H(), a.W(),
                                b.RowStep(), Table(k));
}

void AppendSplitToneStage(dng_host& host, fk_pipe& pipe,
                          const fk_adjust_set& settings, uint32_t preview) {
  fk_split_tone_params params;
  // With nothing to tint, no stage is appended and no tables are allocated.
  if (!ReadSplitToneParams(params, settings, preview)) return;
  auto stage = std::make_unique<fk_stage_SplitTone>();
  stage->Initialize(host, params);
  pipe.Append(std::move(stage));
}
