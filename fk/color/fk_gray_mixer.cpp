/*
 * Turns eight hue sliders into band weights, samples them into a table and lets a float kernel
 * make one gray plane from three. A slider is first shaped, then put through a quadratic fixed by
 * the band's weights at -1, 0 and +1. GrayMixSlider undoes the same two steps in reverse order, so
 * a change to either direction must be matched in the other.
 */
#include "fk/color/fk_gray_mixer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_adjust_params.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_hue_bands.h"
#include "fk/settings/fk_params.h"

namespace {

// Base weights of the bands red .. magenta: a slider at 0 gives these.
const double kBaseWeight[kHueBandCount] = {0.288086, 0.644043, 0.940674,
                                           0.83195,  0.711914, 0.118652,
                                           0.16805,  0.288086};

// Weights at slider -1, 0 and +1 of band n.
struct Quadratic {
  double ym1, y0, y1;
};

Quadratic BandQuadratic(uint32_t n) {
  if (n >= kHueBandCount) ThrowProgramError("gray mix band");
  const double a = kBaseWeight[n];
  return {-2.0, a, a + 2.25};
}

// The shaping pushes sliders towards their ends by steps of at most 0.5.
double ShapingAmount(uint32_t n) {
  // With the base weights above, this lies between about 0.28 and 0.5, so the loops over it take a
  // single step per band.
  const double a = kBaseWeight[n];
  return (1.0 - a * a / 2.0) / 2.0;
}

double ShapeStep(double b, double c) {
  return b * (std::fabs(b) * c + 1.0 - c);
}

// Takes the positive root of c*b*b + (1 - c)*b = x, so 0.375 with c = 0.5 returns 0.5. Negative x
// is mirrored because the step is odd, and a tiny c returns early to avoid dividing by nearly 0.
double InverseShapeStep(double x, double c) {
  if (x < 0.0) return -InverseShapeStep(-x, c);
  if (c < 1e-6) return x;
  const double d = 1.0 - c;
  return (std::sqrt(d * d + 4.0 * c * x) - d) / (2.0 * c);
}

// x with Q(x) = p for the quadratic through (-1, ym1), (0, y0), (1, y1).
double InverseQuadratic(Quadratic q, double p) {
  double sign = 1.0;
  // Swapping the ends mirrors x, so the root chosen below is the one on a rising curve; `sign`
  // mirrors the answer back.
  if (q.y1 < q.ym1) {
    std::swap(q.y1, q.ym1);
    sign = -1.0;
  }
  const double h = q.ym1 + q.y1 - 2.0 * q.y0;
  // With almost no curvature the formula below would divide by nearly 0, so the line through y0
  // and y1 is solved instead.
  if (std::fabs(h) < 1e-6) return sign * (p - q.y0) / (q.y1 - q.y0);
  const double e = (q.y1 - q.ym1) / 2.0;
  // Never negative for weights inside the pinned range; held at 0 so a
  // rounding step cannot produce NaN.
  const double disc = std::max(0.0, e * e - 2.0 * h * (q.y0 - p));
  return sign * (std::sqrt(disc) - e) / h;
}

}  // namespace

double GrayMixWeight(uint32_t n, double slider) {
  const Quadratic q = BandQuadratic(n);
  double b = std::clamp(slider, -1.0, 1.0);
  for (double k = ShapingAmount(n); k > 0.0;) {
    const double c = std::min(k, 0.5);
    b = ShapeStep(b, c);
    k -= c;
  }
  // The quadratic in nested form: b = 0 gives y0, b = 1 gives y1 and b = -1 gives ym1.
  return q.y0 + b * (b * ((q.ym1 + q.y1) / 2.0 - q.y0) + (q.y1 - q.ym1) / 2.0);
}

double GrayMixSlider(uint32_t n, double weight) {
  const Quadratic q = BandQuadratic(n);
  double x = InverseQuadratic(q, std::clamp(weight, -2.0, 2.25));
  // The shaping steps undone newest first.
  std::vector<double> steps;
  for (double k = ShapingAmount(n); k > 0.0; k -= 0.5)
    steps.push_back(std::min(k, 0.5));
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    x = InverseShapeStep(x, *it);
  return x;
}

fk_stage_GrayMixer::fk_stage_GrayMixer(const fk_params& params)
    : fk_stage_GrayMixer(params.fAdjust) {}

fk_stage_GrayMixer::fk_stage_GrayMixer(const fk_adjust_set& set) {
  fInPlace = true;
  fDstPlanes = 1;
  fScratchPlanes = 3;
  fk_hue_bands bands;
  GetHueBands(set, kAdjustGrayMixerFirst, 100.0, bands);
  // Each slider value is replaced by its weight before sampling, so the table interpolates between
  // weights, not sliders.
  for (uint32_t i = 0; i < kHueBandCount; ++i)
    bands.band[i].value = GrayMixWeight(i, bands.band[i].value);
  const std::vector<float> table = SampleHueBands(bands, kGrayMixTableSteps, 2);
  // The length comes from the vector, so the sampler must return no more than the 74 entries that
  // `fTable` holds.
  std::copy(table.begin(), table.end(), fTable);
}

void fk_stage_GrayMixer::Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                                   const dng_rect_int32& a) {
  const uint32_t rows = a.H(), cols = a.W();
  if (rows == 0 || cols == 0) return;
  gFkKernels.GrayMixHue32(b.Pixel(a.t, a.l, 0), b.Pixel(a.t, a.l, 1),
                          b.Pixel(a.t, a.l, 2), b.Pixel(a.t, a.l, 0), rows,
                          cols, b.RowStep(), b.RowStep(), fTable,
                          kGrayMixTableSteps);
}

void AppendGrayMixerStage(dng_host&, fk_pipe& pipe, const fk_params& params) {
  pipe.Append(std::make_unique<fk_stage_GrayMixer>(params));
}
