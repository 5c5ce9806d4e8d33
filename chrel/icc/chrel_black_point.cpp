/*
 * Finds the darkest lightness a profile reaches, as a source or as a destination, in 16-bit Lab.
 * The source side converts both ends of the colour space to Lab and takes the darker. The
 * destination side sends a Lab ramp into the device and back, fits a parabola to the dark part of
 * the returned lightness and takes the point where the fit reaches zero. BlackOf serves both
 * sides: it gives the source result and, for relative colorimetric, the first estimate that
 * EstimateBlack starts from.
 */
#include "chrel/icc/chrel_black_point.h"

#include <algorithm>
#include <cmath>

#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_matrix.h"
#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

namespace {

constexpr uint32_t kBPPLAB = ChrelFourCC("PLAB");

using Ref = ChrelRef<ChrelTransform>;

struct Extremes {
  uint32_t layout;
  uint16_t first[4];
  uint16_t second[4];
  uint32_t words;  // 16-bit words per pixel
};

// Gives the two ends of a space in the layout ApplyToBuffers expects. In the four-word layouts
// other than CMYK, word 0 is padding, and the a, b and chroma words stay neutral at 0x4000. For
// CMYK, 0 is full ink and 0x8000 none. On false, `e` is left unset and must not be read.
bool ExtremesOf(int32_t space, Extremes& e) {
  const uint32_t s = uint32_t(space);
  if (s == kChrelSpaceCMYK) {
    e = {kChrelSpaceCMYK, {0, 0, 0, 0}, {0x8000, 0x8000, 0x8000, 0x8000}, 4};
  } else if (s == kChrelSpaceGray) {
    e = {ChrelFourCC("G15K"), {0}, {0x8000}, 1};
  } else if (s == ChrelFourCC("Lab ")) {
    e = {kBPPLAB, {0, 0, 0x4000, 0x4000}, {0, 0x8000, 0x4000, 0x4000}, 4};
  } else if (s == kChrelSpaceRGB) {
    e = {ChrelFourCC("PRGB"), {0, 0, 0, 0}, {0, 0x8000, 0x8000, 0x8000}, 4};
  } else if (s == ChrelFourCC("XYZ ")) {
    e = {ChrelFourCC("PXYZ"), {0, 0, 0, 0}, {0, 0x8000, 0x8000, 0x8000}, 4};
  } else if (s == ChrelFourCC("YCbr")) {
    e = {ChrelFourCC("pABC"),
         {0, 0, 0x4000, 0x4000},
         {0, 0x8000, 0x4000, 0x4000},
         4};
  } else {
    return false;
  }
  return true;
}

ChrelTransform* Step(ChrelProfile* source, ChrelProfile* destination,
                     int32_t intent, uint32_t engine, uint32_t matcher) {
  return ChrelMakePairStep(source, destination, intent, engine, matcher, 0, 0,
                           ChrelPairFlags::Internal());
}

ChrelTransform* Concat(ChrelTransform* first, ChrelTransform* second) {
  return ChrelConcat(*first, *second);
}

}  // namespace

uint16_t BlackOf(ChrelTransform& transform, ChrelLabPixel* out) {
  Extremes e;
  if (!ExtremesOf(transform.SourceSpace(), e)) return 0;
  // Room for two pixels of up to four words, packed back to back: gray fills words 0 and 1, the
  // others all eight.
  uint16_t in[8] = {};
  std::copy(e.first, e.first + e.words, in);
  std::copy(e.second, e.second + e.words, in + e.words);
  ChrelLabPixel lab[2];
  transform.ApplyToBuffers(in, lab, 2, e.layout, kBPPLAB, false);
  ChrelLabPixel black = lab[0].l < lab[1].l ? lab[0] : lab[1];
  // Full ink on all four channels may have a colour cast; only its lightness is kept, so that a
  // ramp built from this pixel stays neutral.
  if (uint32_t(transform.SourceSpace()) == kChrelSpaceCMYK)
    black.a = black.b = 0x4000;
  black.l = std::min(black.l, kChrelBlackLimit);
  if (out) *out = black;
  return black.l;
}

uint16_t EstimateBlack(ChrelTransform& roundTrip, const ChrelLabPixel& estimate,
                       int32_t intent) {
  constexpr int kRamp = 256;
  // Slopes of the line from the estimate to white.
  const int64_t o = 0x8000 - int64_t(estimate.l);
  if (o <= 0) return 0;  // an estimate at white gives no line
  // The slopes are scaled so that the ramp passes through the estimate and is neutral at white.
  // With estimate.l 4096 and a at 0x4000 + 700, o is 28672 and da 800, and at l = 4096 the ramp
  // gets 28672 * 800 >> 15 = 700 back. The clamp keeps a and b within 0 to 0x8000.
  const int64_t da = std::clamp<int64_t>(
      (int64_t(estimate.a) - 0x4000) * 32768 / o, -0x4000, 0x4000);
  const int64_t db = std::clamp<int64_t>(
      (int64_t(estimate.b) - 0x4000) * 32768 / o, -0x4000, 0x4000);
  ChrelLabPixel ramp[kRamp];
  int32_t in[kRamp];
  for (int i = 0; i < kRamp; ++i) {
    // Spreads 256 steps over the whole range with exact ends: 0 gives 0, 1 gives 129, 255 gives
    // 32768.
    const int64_t l = (1 + 257 * int64_t(i)) / 2;
    in[i] = int32_t(l);
    ramp[i].l = uint16_t(l);
    ramp[i].a = uint16_t(0x4000 + (((0x8000 - l) * da) >> 15));
    ramp[i].b = uint16_t(0x4000 + (((0x8000 - l) * db) >> 15));
  }
  // Converts in place, which is why the input lightness was saved in `in`.
  roundTrip.ApplyToBuffers(ramp, ramp, kRamp, kBPPLAB, kBPPLAB, false);
  int32_t out[kRamp];
  for (int i = 0; i < kRamp; ++i) out[i] = ramp[i].l;
  if (out[kRamp - 1] <= out[0]) return 0;
  // Running from white down, this flattens bumps so that the curve never falls as the input rises.
  // It can only lower out[0], so the range taken next stays above zero.
  for (int i = kRamp - 2; i >= 0; --i) out[i] = std::min(out[i], out[i + 1]);
  const double range = double(out[kRamp - 1] - out[0]);

  double low = 0.03, high = 0.25;
  if (intent == kChrelIntentRelativeColorimetric) {
    const int32_t threshold = out[0] + int32_t(0.2 * range);
    bool near = true;
    // If each input above the threshold comes back within 1310, about 4 L*, the device follows the
    // ramp closely and the estimate stands as it is.
    for (int i = 0; i < kRamp && near; ++i)
      if (in[i] > threshold && std::abs(in[i] - out[i]) > 1310) near = false;
    if (near) return estimate.l;
    low = 0.1;
    high = 0.5;
  }

  // Least squares of y = A x^2 + B x + C over the window.
  double sx = 0, sx2 = 0, sx3 = 0, sx4 = 0, sy = 0, sxy = 0, sx2y = 0;
  int n = 0;
  for (int i = 1; i < kRamp - 1; ++i) {
    const double y = (out[i] - out[0]) / range;
    // The window is set on the output, scaled to 0..1, to leave out the flat stretch near black
    // and the lighter part of the curve.
    if (y < low || y >= high) continue;
    const double x = i / 255.0;
    sx += x;
    sx2 += x * x;
    sx3 += x * x * x;
    sx4 += x * x * x * x;
    sy += y;
    sxy += x * y;
    sx2y += x * x * y;
    ++n;
  }
  // Three unknowns need at least three points.
  if (n < 3) return 0;
  ChrelMatrix3by4 normal;
  normal.SetZero();
  const double rows[3][3] = {
      {sx4, sx3, sx2}, {sx3, sx2, sx}, {sx2, sx, double(n)}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) normal.c[r][c] = rows[r][c];
  if (!normal.Invert()) return 0;
  const double rhs[3] = {sx2y, sxy, sy};
  double coef[3];
  for (int r = 0; r < 3; ++r)
    coef[r] = normal.c[r][0] * rhs[0] + normal.c[r][1] * rhs[1] +
              normal.c[r][2] * rhs[2];
  const double a = coef[0], b = coef[1], c = coef[2];

  double x0;
  // Nearly a straight line: it must rise, and the quadratic formula would divide by almost zero.
  if (std::abs(a) <= 1e-6) {
    if (b <= 1e-6) return 0;
    x0 = -c / b;
  } else {
    const double d = b * b - 4 * a * c;
    if (d <= 0) return 0;
    // Of the two roots this is the one where the curve rises, as its slope there is sqrt(d). For a
    // = 1, b = 0, c = -0.01, d is 0.04 and x0 is 0.1, which returns 3277.
    x0 = (std::sqrt(d) - b) / (2 * a);
  }
  x0 = std::clamp(x0, 0.0, 0.5);
  return uint16_t(ChrelRoundToInt32(x0 * 32768));
}

uint16_t ChrelSourceBlackPoint(ChrelProfile& profile, int32_t intent,
                               uint32_t engine, uint32_t matcher) {
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(profile.Owner(), false));
  Ref t(Step(&profile, lab.Get(), intent, engine, matcher));
  if (profile.ColorSpace() == kChrelSpaceCMYK && profile.CanConvertFromPCS()) {
    // Perceptually into the inks and back: the black a real separation
    // reaches, not the corner of the ink cube.
    Ref there(Step(lab.Get(), &profile, 0, engine, matcher));
    Ref loop(Concat(there.Get(), t.Get()));
    return BlackOf(*loop.Get(), nullptr);
  }
  return BlackOf(*t.Get(), nullptr);
}

uint16_t ChrelDestinationBlackPoint(ChrelProfile& profile, int32_t intent,
                                    uint32_t engine, uint32_t matcher) {
  const uint32_t space = profile.ColorSpace();
  const bool lutRGBOrGray =
      (space == kChrelSpaceRGB && !profile.IsMatrixRGB()) ||
      (space == kChrelSpaceGray && !profile.IsMatrixGray());
  // Matrix profiles and the remaining spaces need no round trip; the profile's source value stands
  // in.
  if (space != kChrelSpaceCMYK && !lutRGBOrGray)
    return profile.SourceIntentValue(intent, engine, matcher);

  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(profile.Owner(), false));
  Ref back(Step(&profile, lab.Get(), 1, engine, matcher));
  // Starts at L* 0 and neutral. Except for relative colorimetric it stays so, and EstimateBlack
  // then sends a purely neutral ramp.
  ChrelLabPixel estimate;
  if (intent == kChrelIntentRelativeColorimetric) {
    if (space == kChrelSpaceCMYK) {
      Ref there(Step(lab.Get(), &profile, 0, engine, matcher));
      Ref loop(Concat(there.Get(), back.Get()));
      (void)BlackOf(*loop.Get(), &estimate);  // the pixel is what counts
    } else if (space == kChrelSpaceRGB) {
      (void)BlackOf(*back.Get(), &estimate);
    }
  }
  // The requested intent applies on the way into the device, while the way back is fixed at intent
  // 1 above.
  Ref there(Step(lab.Get(), &profile, intent, engine, matcher));
  Ref roundTrip(Concat(there.Get(), back.Get()));
  return EstimateBlack(*roundTrip.Get(), estimate, intent);
}

}  // namespace chrel
