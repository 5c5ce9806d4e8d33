/*
 * Converts reals to integers with saturation, RGB to and from hue, saturation and value, and
 * chromaticities to and from XYZ, and reads the platform clocks. The functions keep no state
 * between calls, and degenerate input such as grey, a zero sum or NaN is mostly caught by a test
 * before the division or cast it would upset. The timer reads the clock when built and prints the
 * difference when destroyed.
 */
#include "dng/base/dng_utils.h"

#include <cmath>
#include <cstdio>

#include "platform/clock.h"

int32_t RoundToNearestInt(double x) {
  const double y = x > 0.0 ? x + 0.5 : x - 0.5;
  // Written as a negated comparison so that NaN lands here too. The bound is one below INT32_MIN
  // because the cast truncates: -2147483648.5 still becomes INT32_MIN.
  if (!(y > -2147483649.0)) return std::isnan(y) ? 0 : INT32_MIN;
  if (!(y < 2147483648.0)) return INT32_MAX;
  return int32_t(y);
}

uint32_t TruncateRealToUInt32(double x) {
  if (!(x > 0.0)) return 0;  // also NaN
  if (!(x < 4294967296.0)) return UINT32_MAX;
  return uint32_t(x);
}

uint32_t RoundHalfUp(double x) { return TruncateRealToUInt32(x + 0.5); }

void RGBToHueSatVal(float r, float g, float b, float& hue, float& sat,
                    float& val) {
  float mx = r > g ? r : g;
  if (b > mx) mx = b;
  float mn = r < g ? r : g;
  if (b < mn) mn = b;
  const float gap = mx - mn;
  val = mx;
  if (!(gap > 0.0f)) {
    hue = 0.0f;
    sat = 0.0f;
    return;
  }
  if (r == mx) {
    hue = (g - b) / gap;
    // Red is the largest and blue exceeds green, so the hue wraps to the end of the circle: (1, 0,
    // 0.5) gives -0.5, stored as 5.5.
    if (hue < 0.0f) hue += 6.0f;
  } else if (g == mx) {
    hue = (b - r) / gap + 2.0f;
  } else {
    hue = (r - g) / gap + 4.0f;
  }
  sat = gap / mx;
}

void HueSatValToRGB(float hue, float sat, float val, float& r, float& g,
                    float& b) {
  if (!(sat > 0.0f)) {
    r = g = b = val;
    return;
  }
  if (hue < 0.0f)
    hue += 6.0f;
  else if (hue >= 6.0f)
    hue -= 6.0f;
  // Shifts from a damaged table can leave the hue many turns away.
  if (!(hue >= 0.0f && hue < 6.0f)) {
    hue = std::fmod(hue, 6.0f);
    if (hue < 0.0f) hue += 6.0f;
    if (!(hue >= 0.0f && hue < 6.0f)) hue = 0.0f;  // infinite, or rounded up
  }
  // The whole part picks the sextant and the fraction the position in it. Hue 1.25, saturation 0.5
  // and value 0.8 give i = 1, f = 0.25, p = 0.4 and q = 0.7, so the result is (0.7, 0.8, 0.4).
  const int i = std::isnan(hue) ? 0 : int(hue);
  const float f = hue - float(i);
  const float p = val * (1.0f - sat);
  const float q = val * (1.0f - sat * f);
  const float t = val * (1.0f - sat * (1.0f - f));
  switch (i) {
    case 0:
      r = val;
      g = t;
      b = p;
      break;
    case 1:
      r = q;
      g = val;
      b = p;
      break;
    case 2:
      r = p;
      g = val;
      b = t;
      break;
    case 3:
      r = p;
      g = q;
      b = val;
      break;
    case 4:
      r = t;
      g = p;
      b = val;
      break;
    default:
      r = val;
      g = p;
      b = q;
      break;
  }
}

dng_chroma_xy D50WhiteAsXY() { return dng_chroma_xy(0.3457, 0.3585); }

dng_chroma_xy XYZToChromaticity(double X, double Y, double Z) {
  const double s = X + Y + Z;
  // A zero, negative or NaN sum has no usable ratio and falls back to the D50 white.
  if (s > 0.0) return dng_chroma_xy(X / s, Y / s);
  return D50WhiteAsXY();
}

dng_xyz_value ChromaticityToXYZ(const dng_chroma_xy& xy) {
  double x = PinReal64(0.000001, xy.x, 0.999999);
  double y = PinReal64(0.000001, xy.y, 0.999999);
  const double sum = x + y;
  // Scaling both by one factor keeps their ratio and leaves Z above zero: (0.8, 0.4) sums to 1.2
  // and becomes about (0.667, 0.333).
  if (sum > 0.999999) {
    const double scale = 0.999999 / sum;
    x *= scale;
    y *= scale;
  }
  dng_xyz_value v;
  v.X = x / y;
  v.Y = 1.0;
  v.Z = (1.0 - x - y) / y;
  return v;
}

dng_xyz_value D50WhiteAsXYZ() { return ChromaticityToXYZ(D50WhiteAsXY()); }

double TickTimeInSeconds() {
  return double(platform::MonotonicMicroseconds()) * 1.0e-6;
}

double MillisecondClockInSeconds() {
  return double(platform::TickCount()) * 0.001;
}

dng_timer::dng_timer(const char* name)
    : fName(name ? name : ""), fStartTime(TickTimeInSeconds()) {}

dng_timer::~dng_timer() {
  std::fprintf(stderr, "%s: %0.3f sec\n", fName.c_str(),
               TickTimeInSeconds() - fStartTime);
}
