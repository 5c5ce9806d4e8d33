/*
 * Works on float pixel planes that hold a colour either as red, green and blue or as smallest
 * channel, largest channel, hue and chroma. RGBToHueRange32 makes the second form, the table and
 * vibrance kernels change it in place, and HueRangeToRGB32 turns it back. No later kernel rewrites
 * the chroma plane, so it keeps describing the pixel as it was converted. GrayMixHue32 goes from
 * RGB to one plane by itself. The kernels hold no state between calls.
 */
#include "fk/color/fk_color_adjust_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_local_kernels.h"

namespace {

// Multiplies the odds y / (1 - y) by k and turns them back into a value. 0 and 1 stay fixed for
// positive k, and two factors in a row act as their product. With y = 0.5 and k = 3 it gives 1.5 /
// (1.5 + 0.5) = 0.75.
template <class T>
T Odds(T y, T k) {
  const T ky = k * y;
  return ky / (ky + T(1) - y);
}

template <class T>
T Pin01(T x) {
  return std::min(T(1), std::max(T(0), x));
}

// The hexcone hue of a pixel whose largest channel is above its smallest.
// The channel found largest first wins a tie; either choice gives the same
// hue.
template <class T>
T Hexcone(T r, T g, T b, T lo, T hi) {
  // Divides by the range, so callers must deal with hi == lo first. Red sits at 0, green at 2 and
  // blue at 4; (1, 0, 0.5) gives 6 - 0.5 = 5.5.
  const T d = hi - lo;
  if (r >= g && r >= b) return g >= b ? (g - lo) / d : T(6) - (b - lo) / d;
  if (g >= b) return r >= b ? T(2) - (r - lo) / d : T(2) + (b - lo) / d;
  return g >= r ? T(4) - (g - lo) / d : T(4) + (r - lo) / d;
}

// The table position of a hue: NaN and hues outside 0..6 land on an end
// of the table instead of indexing past it.
inline float TablePosition(float hue, float scale, uint32_t n) {
  float x = hue * scale;
  if (!(x >= 0.0f)) x = 0.0f;
  // The end n itself is allowed, and Lerp then also reads entry n + 1, so a table needs n + 2
  // readable entries.
  if (x > float(n)) x = float(n);
  return x;
}

inline float Lerp(const float* table, uint32_t i, float t) {
  return table[i] + (table[i + 1] - table[i]) * t;
}

// Saturation change S of the table step, applied to one pixel's range.
inline void ApplySaturation(float S, float& mn, float& mx) {
  if (S < 0.0f) {
    const float mean = (mx + mn) * 0.5f;
    mx += S * (mx - mean);
    mn += S * (mn - mean);
  } else if (S > 0.0f) {
    // Fades the boost out where mx is below 1/16. mx is kept and mn drops: 0.25..0.5 with S = 1
    // has saturation 0.5, which becomes 0.5 / 0.6875 = 0.727, so mn falls to about 0.136.
    float a = std::min(1.0f, 16.0f * mx);
    const float sat = (mx - mn) / mx;
    a = a * (2.0f - a);
    mn = mx -
         mx * sat / (1.0f - S * 0.8333333f * (1.0f - mn) * a * (1.0f - sat));
  }
}

// Luminance change L of the table step, stronger the larger the chroma.
inline void ApplyLuminance(float L, float c, float& mn, float& mx) {
  // Three rounds of x * (2 - x) give 1 - (1 - c)^8, so a chroma of 0.25 already gets 0.9 of L.
  const float s1 = c * (2.0f - c);
  const float s2 = s1 * (2.0f - s1);
  const float s3 = s2 * (2.0f - s2);
  const float k = s3 * L;
  // x + k * x * (1 - x) leaves 0 and 1 in place and, for k in -1..1 and x in 0..1, keeps the order
  // of values, so mn stays at or below mx.
  mx = mx * (k * (1.0f - mx) + 1.0f);
  mx = mx * (k * (1.0f - mx) + 1.0f);
  mn = mn * (k * (1.0f - mn) + 1.0f);
  mn = mn * (k * (1.0f - mn) + 1.0f);
}

// The gray mixer's perceptual encoding for negative weights, and back.
inline double GrayEncode(double v) {
  // Both pieces give 1/3 at v = 1/9 with the same slope, 0.75; GrayDecode has to switch at the
  // matching y = 1/3.
  return 9.0 * v < 1.0 ? 3.0 * v / (6.75 * v + 0.25) : 0.75 * v + 0.25;
}
inline double GrayDecode(double y) {
  return 3.0 * y < 1.0 ? y / (12.0 - 27.0 * y) : (y - 0.25) * 1.3333334;
}

}  // namespace

float LocalToneBend(float z) {
  if (z <= 0.5f) {
    const float d = 4.0f * (z - 0.25f);
    return (d * d - 1.0f) * 0.125f;
  }
  const float d = 4.0f * (z - 0.75f);
  return (1.0f - d * d) * 0.125f;
}

float LocalToneCurve(float y, float b, float c, float r0, float r1) {
  const float P = FastPow2(4.0f * b);
  // r0 and r1 multiply to 1, so without contrast the trip through the mid-gray shift cancels and P
  // alone is left.
  if (c == 0.0f) return Odds(y, P);
  float o = Odds(y, P * r0);
  const float bend = LocalToneBend(o);
  const float T = FastPow2(0.75f * c);
  const float w = T - 1.0f;
  float t;
  // Small contrast changes only add a share w of the bend. Once w reaches 0.5 or -0.5 the bend is
  // held there and t carries the rest; t is 1 at that switch (T = 1.5 or 0.5), so the curve has no
  // jump.
  if (T >= 1.0f) {
    t = T * 0.6666667f;
    o += bend * std::min(w, 0.5f);
    if (t < 1.0f) return Odds(o, r1);
  } else {
    t = 2.0f * T;
    o += bend * std::max(w, -0.5f);
    if (t > 1.0f) return Odds(o, r1);
  }
  if (t == 1.0f) return Odds(o, r1);
  // Bends around the middle with slope t, keeping 0, 0.5 and 1 fixed. With t = 2, o = 0.75 gives A
  // = 0.5, then 1 / 1.5, and ends at 0.833.
  float A = 2.0f * o - 1.0f;
  A = (t * A / (std::fabs(A) * (t - 1.0f) + 1.0f) + 1.0f) * 0.5f;
  return Odds(A, r1);
}

namespace fk_color_adjust_kernels {

void GrayMixHue32(const float* r, const float* g, const float* b, float* dst,
                  uint32_t rows, uint32_t cols, int32_t sRowStep,
                  int32_t dRowStep, const float* table, uint32_t n) {
  const double scale = double(n) * 0.16666667;
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t so = ptrdiff_t(row) * sRowStep;
    float* d = dst + ptrdiff_t(row) * dRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const double R = r[so + c], G = g[so + c], B = b[so + c];
      const double lo = std::min(R, std::min(G, B));
      const double hi = std::max(R, std::max(G, B));
      // Gray has no hue to look up; it keeps its value, without the 0..1 limit below.
      if (hi == lo) {
        d[c] = float(lo);
        continue;
      }
      double x = Hexcone(R, G, B, lo, hi) * scale;
      if (!(x >= 0.0)) x = 0.0;
      if (x > double(n)) x = double(n);
      const uint32_t i = uint32_t(x);
      const double t =
          table[i] + (double(table[i + 1]) - double(table[i])) * (x - i);
      double v;
      // A weight of 0 gives the smallest channel and 1 the largest. A negative weight goes below
      // the smallest in the encoded scale: 0.2..0.6 encodes to 0.4..0.7, so t = -0.5 gives 0.25,
      // which decodes to about 0.048.
      if (t >= 0.0) {
        v = lo + (hi - lo) * t;
      } else {
        const double el = GrayEncode(lo);
        double m = el + t * (GrayEncode(hi) - el);
        m = std::min(1.0, std::max(0.0, m));
        v = GrayDecode(m);
      }
      // Written as a negated test so that NaN also ends up as 1.
      if (!(v < 1.0))
        v = 1.0;
      else if (v < 0.0)
        v = 0.0;
      d[c] = float(v);
    }
  }
}

void RGBToHueRange32(const float* r, const float* g, const float* b, float* mn,
                     float* mx, float* hue, float* chroma, uint32_t rows,
                     uint32_t cols, int32_t sRowStep, int32_t dRowStep) {
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t so = ptrdiff_t(row) * sRowStep;
    const ptrdiff_t d = ptrdiff_t(row) * dRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const float R = r[so + c], G = g[so + c], B = b[so + c];
      const float lo = std::min(R, std::min(G, B));
      const float hi = std::max(R, std::max(G, B));
      mn[d + c] = lo;
      mx[d + c] = hi;
      chroma[d + c] = hi - lo;
      hue[d + c] = hi == lo ? 0.0f : Hexcone(R, G, B, lo, hi);
    }
  }
}

void HueRangeToRGB32(const float* mn, const float* mx, const float* hue,
                     float* r, float* g, float* b, uint32_t rows, uint32_t cols,
                     int32_t sRowStep, int32_t dRowStep) {
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t s = ptrdiff_t(row) * sRowStep;
    const ptrdiff_t d = ptrdiff_t(row) * dRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const float lo = mn[s + c], hi = mx[s + c];
      float h = hue[s + c];
      // Two subtractions bring a hue below 18 under 6, so tables may move hues past red. Negative
      // hues are not wrapped and would put mid below lo.
      if (h >= 6.0f) h -= 6.0f;
      if (h >= 6.0f) h -= 6.0f;
      // Folds the hue into the middle channel's share of the range, undoing Hexcone. Hue 3.5 goes
      // to 2.5, 1.5, then 0.5, so 0.2..0.6 gives (0.2, 0.4, 0.6).
      float f = h >= 3.0f ? 6.0f - h : h;
      if (f >= 2.0f) f = 4.0f - f;
      if (f > 1.0f) f = 2.0f - f;
      const float mid = lo + f * (hi - lo);
      float R, G, B;
      if (h < 1.0f) {
        R = hi, G = mid, B = lo;
      } else if (h < 2.0f) {
        R = mid, G = hi, B = lo;
      } else if (h < 3.0f) {
        R = lo, G = hi, B = mid;
      } else if (h < 4.0f) {
        R = lo, G = mid, B = hi;
      } else if (h < 5.0f) {
        R = mid, G = lo, B = hi;
      } else {
        R = hi, G = lo, B = mid;
      }
      r[d + c] = R;
      g[d + c] = G;
      b[d + c] = B;
    }
  }
}

void ApplyHueTables32(float* mn, float* mx, float* hue, const float* chroma,
                      uint32_t rows, uint32_t cols, int32_t rowStep,
                      const float* hueTable, const float* lumTable,
                      const float* satTable, uint32_t n) {
  const float scale = float(n) / 6.0f;
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t o = ptrdiff_t(row) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const float ch = chroma[o + c];
      // Gray has no range to change, and skipping it keeps a black pixel from being divided by its
      // zero maximum.
      if (ch == 0.0f) continue;
      const float x = TablePosition(hue[o + c], scale, n);
      const uint32_t i = uint32_t(x);
      const float t = x - float(i);
      const float L = Lerp(lumTable, i, t);
      const float S = Lerp(satTable, i, t);
      float lo = mn[o + c], hi = mx[o + c];
      if (L != 0.0f) ApplyLuminance(L, ch, lo, hi);
      ApplySaturation(S, lo, hi);
      mn[o + c] = lo;
      mx[o + c] = hi;
      // The table holds the new hue itself, not an offset.
      hue[o + c] = Lerp(hueTable, i, t);
    }
  }
}

void ApplyHueTablesLocal32(float* mn, float* mx, float* hue,
                           const float* chroma, uint32_t rows, uint32_t cols,
                           int32_t rowStep, const float* hueTable,
                           const float* lumTable, const float* satTable,
                           uint32_t n, const float* lum, int32_t lStep,
                           const float* con, int32_t cStep, const float* sat,
                           int32_t sStep, float x) {
  const float scale = float(n) / 6.0f;
  // x must lie strictly between 0 and 1. x = 0.2 gives r0 = 4 and r1 = 0.25, and Odds(0.2, 4) is
  // 0.5.
  const float r0 = (1.0f - x) / x;
  const float r1 = x / (1.0f - x);
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t o = ptrdiff_t(row) * rowStep;
    const float* lr = lum + ptrdiff_t(row) * lStep;
    const float* cr = con + ptrdiff_t(row) * cStep;
    const float* sr = sat + ptrdiff_t(row) * sStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const float B = lr[c], C = cr[c], Ls = sr[c];
      // Kept because the hue plane is overwritten below, while the saturation boost judges its hue
      // band by the incoming hue.
      const float h0 = hue[o + c];
      const float ch = chroma[o + c];
      float lo = mn[o + c], hi = mx[o + c];
      float S = 0.0f;
      if (ch != 0.0f) {
        const float p = TablePosition(h0, scale, n);
        const uint32_t i = uint32_t(p);
        const float t = p - float(i);
        const float L = Lerp(lumTable, i, t);
        S = Lerp(satTable, i, t);
        if (L != 0.0f) ApplyLuminance(L, ch, lo, hi);
        hue[o + c] = Lerp(hueTable, i, t);
      }
      if (B != 0.0f || C != 0.0f) {
        lo = LocalToneCurve(lo, B, C, r0, r1);
        hi = LocalToneCurve(hi, B, C, r0, r1);
      }
      if (hi > lo) {
        float E = S + Ls;
        if (E < 0.0f) {
          // The two changes can add up to less than -1, which would carry both ends past the mean
          // and swap them.
          E = std::max(E, -1.0f);
          const float mean = (hi + lo) * 0.5f;
          hi += E * (hi - mean);
          lo += E * (lo - mean);
        } else if (E > 0.0f) {
          float hh = h0 + 1.0f;
          if (hh >= 6.0f) hh -= 6.0f;
          // g1 rises from hue 5 to red; g2 holds up to hue 0.5 and is gone at 0.75. The smaller
          // one marks the band where up to half of the positive local change is taken off.
          const float g1 = Pin01(hh);
          const float g2 = Pin01(1.0f - 4.0f * (hh - 1.5f));
          float a = std::min(1.0f, 16.0f * hi);
          a = a * (2.0f - a);
          float s = (hi - lo) / hi;
          const float K = (E - std::min(g1, g2) * (1.0f - s * s) *
                                   std::max(std::min(Ls, E), 0.0f) * 0.5f) *
                          (1.0f - lo) * a;
          // The first form's divisor would reach zero at K = 1.2 for s near 0, so a larger K
          // multiplies the odds of s instead. Both give 6s / (1 + 5s) at K = 1, provided
          // FastPow2(0) is 1.
          if (K <= 1.0f) {
            s = s / (1.0f - (1.0f - s) * 0.8333333f * K);
          } else {
            const float z = s * FastPow2(2.5f * (K - 1.0f)) * 6.0f;
            s = z / (z + 1.0f - s);
          }
          lo = hi - s * hi;
        }
      }
      mn[o + c] = lo;
      mx[o + c] = hi;
    }
  }
}

void ApplyLocalLuminance32(float* p, uint32_t rows, uint32_t cols,
                           int32_t rowStep, const float* lum, int32_t lStep,
                           const float* con, int32_t cStep, float x) {
  const float r0 = (1.0f - x) / x;
  const float r1 = x / (1.0f - x);
  for (uint32_t row = 0; row < rows; ++row) {
    float* pr = p + ptrdiff_t(row) * rowStep;
    const float* lr = lum + ptrdiff_t(row) * lStep;
    const float* cr = con + ptrdiff_t(row) * cStep;
    for (uint32_t c = 0; c < cols; ++c)
      if (lr[c] != 0.0f || cr[c] != 0.0f)
        pr[c] = LocalToneCurve(pr[c], lr[c], cr[c], r0, r1);
  }
}

void VibranceBoost32(float* mn, float* mx, const float* hue, uint32_t rows,
                     uint32_t cols, int32_t rowStep, float v) {
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t o = ptrdiff_t(row) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const float lo = mn[o + c], hi = mx[o + c];
      if (hi == lo) continue;
      float hh = hue[o + c] + 1.0f;
      if (hh >= 6.0f) hh -= 6.0f;
      const float skin = std::min(Pin01(hh), Pin01(1.0f - 4.0f * (hh - 1.5f)));
      const float sat = (hi - lo) / hi;
      const float u = skin * (1.0f - sat * sat);
      // Blends v with v * v by u, so for v in 0..1 the band around red gets the weaker boost,
      // weakest at low saturation: v = 0.5 acts as 0.25 at u = 1.
      const float vv = v * (u * v + 1.0f - u);
      const float w = vv * (0.8333333f - 0.4047619f * u) * (1.0f - lo);
      float a = std::min(1.0f, 16.0f * hi);
      a = a * (2.0f - a);
      const float q = sat * (1.0f - sat);
      const float h2 =
          hi * (a * q * (2.0f - q) * vv * (1.0f - hi) * 0.25f + 1.0f);
      mx[o + c] = h2;
      mn[o + c] = h2 - h2 * sat / (1.0f - (1.0f - sat) * a * w);
    }
  }
}

void VibranceReduce32(float* mn, float* mx, uint32_t rows, uint32_t cols,
                      int32_t rowStep, float v) {
  const float e = -v;
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t o = ptrdiff_t(row) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const float lo = mn[o + c], hi = mx[o + c];
      if (hi == lo) continue;
      float a = std::min(1.0f, 16.0f * hi);
      a = a * (2.0f - a);
      const float sat = (hi - lo) / hi;
      const float q = sat * (1.0f - sat);
      // The largest channel drops a little as well. With v = -1, the range 0.25..0.5 gets h2 =
      // 0.391, and its saturation of 0.5 is scaled by 0.375 * 0.75, so the smallest channel
      // becomes about 0.336.
      const float h2 = hi * (1.0f - e * a * q * (2.0f - q) * (1.0f - hi));
      mx[o + c] = h2;
      mn[o + c] = h2 - h2 * sat *
                           (1.0f - e + sat * a * (sat + 1.0f) * 0.5f * e) *
                           (1.0f - 0.25f * e);
    }
  }
}

}  // namespace fk_color_adjust_kernels

// Plain assignments: a faster form of one of these entries has to be installed afterwards to stay
// in use.
void AddColorAdjustKernels(fk_kernel_suite& suite) {
  using namespace fk_color_adjust_kernels;
  suite.GrayMixHue32 = GrayMixHue32;
  suite.RGBToHueRange32 = RGBToHueRange32;
  suite.HueRangeToRGB32 = HueRangeToRGB32;
  suite.ApplyHueTables32 = ApplyHueTables32;
  suite.ApplyHueTablesLocal32 = ApplyHueTablesLocal32;
  suite.ApplyLocalLuminance32 = ApplyLocalLuminance32;
  suite.VibranceBoost32 = VibranceBoost32;
  suite.VibranceReduce32 = VibranceReduce32;
}
