#include "source/tw_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dng/base/dng_utils.h"
#include "source/tw_assert.h"

namespace Project {

namespace {

float PinUnit(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// Nearest integer, halves away from zero.
int32_t RoundHalfAway(double x) { return int32_t(std::lround(x)); }

// The hexcone hue of an RGB triple with a known maximum and spread, in
// degrees; the float and double forms share the formula.
template <typename T>
T HexconeHue(T r, T g, T b, T max, T delta) {
  T hue;
  if (max == r)
    hue = (g - b) / delta;
  else if (max == g)
    hue = (b - r) / delta + T(2);
  else
    hue = (r - g) / delta + T(4);
  hue *= T(60);
  if (hue < T(0)) hue += T(360);
  return hue;
}

// The hexcone's sextant table: which of value, p, q and t each channel
// takes. False, leaving the outputs, for an index outside 0..5.
template <typename T>
bool PickSextant(int32_t i, T v, T p, T q, T t, T& r, T& g, T& b) {
  const T table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t},
                         {p, q, v}, {t, p, v}, {v, p, q}};
  if (i < 0 || i > 5) return false;
  r = table[i][0];
  g = table[i][1];
  b = table[i][2];
  return true;
}

}  // namespace

int32_t PinInt32(int32_t low, int32_t value, int32_t high) {
  return std::max(low, std::min(value, high));
}

dng_vector_3 RGBVectorToHSV(const dng_vector& rgb, bool pin) {
  float r = float(rgb[0]);
  float g = float(rgb[1]);
  float b = float(rgb[2]);
  if (pin) {
    r = PinUnit(r);
    g = PinUnit(g);
    b = PinUnit(b);
  }
  float h, s, v;
  RGBToHueSatVal(r, g, b, h, s, v);
  return dng_vector_3(h, s, v);
}

dng_vector_3 HSVVectorToRGB(const dng_vector& hsv, bool pin) {
  float h = float(hsv[0]);
  float s = float(hsv[1]);
  float v = float(hsv[2]);
  if (pin) {
    if (h < 0.0f)
      h += 6.0f;
    else if (h >= 6.0f)
      h -= 6.0f;
    s = PinUnit(s);
    v = PinUnit(v);
  }
  float r, g, b;
  HueSatValToRGB(h, s, v, r, g, b);
  return dng_vector_3(r, g, b);
}

void RGB255ToHSV(int32_t r, int32_t g, int32_t b, int32_t& hue, int32_t& sat,
                 int32_t& val) {
  const double rr = r / 255.0;
  const double gg = g / 255.0;
  const double bb = b / 255.0;
  const double max = std::max(rr, std::max(gg, bb));
  const double min = std::min(rr, std::min(gg, bb));
  const double delta = max - min;
  const double s = max == 0.0 ? 0.0 : delta / max;
  const double h = s == 0.0 ? 0.0 : HexconeHue(rr, gg, bb, max, delta);
  hue = RoundHalfAway(h);
  if (hue == 360) hue = 0;
  sat = RoundHalfAway(s * 100.0);
  val = RoundHalfAway(max * 100.0);
}

void RGB16ToHSV(float r, float g, float b, float& hue, float& sat, float& val) {
  r /= 65535.0f;
  g /= 65535.0f;
  b /= 65535.0f;
  const float max = std::max(r, std::max(g, b));
  const float min = std::min(r, std::min(g, b));
  const float delta = max - min;
  const float s = max < 0.0005f ? 0.0f : delta / max;
  hue = s < 0.0005f ? 0.0f : HexconeHue(r, g, b, max, delta);
  sat = s * 100.0f;
  val = max * 100.0f;
}

void HSVToRGB255(int32_t hue, int32_t sat, int32_t val, int32_t& r, int32_t& g,
                 int32_t& b) {
  const double s = sat / 100.0;
  const double v = val / 100.0;
  double rr, gg, bb;
  if (s == 0.0) {
    rr = gg = bb = v;
  } else {
    const double h = (hue == 360 ? 0 : hue) / 60.0;
    const double i = std::floor(h);
    const double f = h - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    if (!PickSextant(int32_t(i), v, p, q, t, rr, gg, bb)) rr = gg = bb = 0.0;
  }
  r = RoundHalfAway(rr * 255.0);
  g = RoundHalfAway(gg * 255.0);
  b = RoundHalfAway(bb * 255.0);
}

void HsvPercentToRgb255(int32_t hue, int32_t sat, int32_t val, int32_t& r,
                        int32_t& g, int32_t& b) {
  if (hue == 360) hue = 0;
  // h and s are stored as floats; the products are taken wider before
  // truncation, so that a value of 100 gives 254 (100 x 2.55f is just
  // below 255).
  const float h = float(hue) * 0.016667f;
  const float s = float(sat) * 0.01f;
  const int32_t V = int32_t(double(val) * double(2.55f));
  if (s < 0.01f) {
    r = g = b = V;
    return;
  }
  const int32_t i = int32_t(h);
  const double f = double(h) - i;
  const double sd = s;
  const int32_t P = int32_t(V * (1.0 - sd));
  const int32_t Q = int32_t(V * (1.0 - sd * f));
  const int32_t T = int32_t(V * (1.0 - sd * (1.0 - f)));
  // Outside the table the outputs stay as they are.
  (void)PickSextant(i, V, P, Q, T, r, g, b);
}

float HueDifference(float x, float y) {
  float d = x - y;
  if (d < -180.0f)
    d += 360.0f;
  else if (d >= 180.0f)
    d -= 360.0f;
  return d;
}

int32_t WrapHueAdd(int32_t hue, int32_t delta) {
  int32_t s = hue + delta;
  if (s >= 360)
    s -= 360;
  else if (s < 0)
    s += 360;
  return s;
}

float SextantAdd(float a, float b) {
  float s = a + b;
  if (s >= 6.0f)
    s -= 6.0f;
  else if (s < 0.0f)
    s += 6.0f;
  return s;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

double LerpDouble(double a, double b, double t) { return a + (b - a) * t; }

int32_t HueDistance(int32_t a, int32_t b) {
  // In 64 bits: an edit field set without a range check may hold any value.
  int64_t d = std::llabs(int64_t(a) - int64_t(b));
  if (d > 180) d = 360 - d;
  return int32_t(d);
}

float SextantDistance(float a, float b) {
  float d = std::fabs(a - b);
  if (d > 3.0f) d = 6.0f - d;
  return d;
}

float RadiansToDegrees(float x) { return x * 180.0f / 3.1415927f; }

int32_t LightSourceTemperature(uint32_t lightSource) {
  switch (lightSource) {
    case 1:   // daylight
    case 4:   // flash
    case 9:   // fine weather
    case 18:  // standard light B
    case 20:  // D55
      return 5500;
    case 2:   // fluorescent
    case 14:  // cool white fluorescent
      return 4200;
    case 3:   // tungsten
    case 17:  // standard light A
      return 2850;
    case 10:  // cloudy weather
    case 19:  // standard light C
    case 21:  // D65
      return 6500;
    case 11:  // shade
    case 22:  // D75
      return 7500;
    case 12:  // daylight fluorescent
      return 6400;
    case 13:  // day white fluorescent
    case 23:  // D50
      return 5000;
    case 15:  // white fluorescent
      return 3450;
    case 24:  // ISO studio tungsten
      return 3200;
    default:
      return 0;
  }
}

bool HueInRange(int32_t hue, int32_t low, int32_t high) {
  if (high >= low) return low <= hue && hue <= high;
  return hue >= low || hue <= high;
}

void WrapHue(int32_t& hue) {
  if (hue >= 0 && hue <= 359) return;
  // In 64 bits: the magnitude of the most negative 32-bit value overflows.
  int64_t h = hue;
  const int64_t k = (std::llabs(h) / 360) * 360;
  if (h < 0)
    h += k;
  else
    h -= k;
  if (h < 0)
    h += 360;
  else if (h >= 360)
    h -= 360;
  TW_ASSERT(h >= 0 && h <= 359, "bad hue wrap logic");
  hue = int32_t(h);
}

int32_t WrappedHue(int32_t hue) {
  WrapHue(hue);
  return hue;
}

float FoldAngle(float x) {
  if (x < -180.0f) return x + 360.0f;
  if (x > 180.0f) return x - 360.0f;
  return x;
}

dng_utf8_string DngStringFromCString(const Ormund::CString& text) {
  const std::string bytes = text.ToStdString();
  dng_utf8_string result;
  result.AssignText(bytes.c_str());
  return result;
}

Ormund::CString CStringFromDngString(const dng_utf8_string& text) {
  return Ormund::CString::FromUTF8(text.Text());
}

Ormund::CString CStringFromStdString(const std::string& text) {
  return Ormund::CString::FromUTF8(text);
}

Ormund::CString CStringFromText(const char* text) {
  return Ormund::CString::FromUTF8(text ? text : "");
}

}  // namespace Project
