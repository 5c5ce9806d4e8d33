/*
 * Computes the portable forms of the sharpening kernels one sample at a time. The unsharp step
 * rewrites its destination plane, mostly in integer arithmetic. The capture kernel reduces the
 * luminance, iterate, band, mask and local-range samples of a pixel to one gain, which it applies
 * to three colour planes. The edge-mask and legacy kernels take single rows, encode samples
 * through a shared table and do their weighting on the encoded values. AddSharpenKernels publishes
 * the kernels in the suite, and the SSE2 forms also call some of them directly for inputs outside
 * their own range.
 */
#include "fk/detail/fk_sharpen_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_local_kernels.h"

namespace fk_sharpen_kernels {

namespace {

// The clamps and the minimum and maximum below take values with the same
// comparisons as std::clamp, std::min and std::max: their references kept
// every operand in checked memory in the sanitized build.
inline int16_t Pin16(int32_t v) {
  return int16_t(v < -32768 ? -32768 : 32767 < v ? 32767 : v);
}

inline int64_t Pin64(int64_t v) {
  return v < -32768 ? -32768 : 32767 < v ? 32767 : v;
}

// std::min and std::max of floats, NaN included.
inline float MinOf(float a, float b) { return b < a ? b : a; }
inline float MaxOf(float a, float b) { return a < b ? b : a; }

float Pin01(float v) {
  // NaN from a degenerate division lands on 0.
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// trunc(v * 65535 + 0.5) - 32768 for v in [0, 1] (or slightly beyond).
int16_t UnitCode(float v) {
  const float t = v * 65535.0f + 0.5f;
  // Both limits are tested before the cast, because converting a float beyond the int32_t range is
  // undefined. The negated test also sends NaN to -32768. For v = 0.5, t is 32768 and the code is
  // 0.
  if (!(t > 0.0f)) return -32768;
  if (t >= 65535.0f) return 32767;
  return int16_t(int32_t(t) - 32768);
}

// Samples `p` lies past its 16-byte boundary.
template <class T>
uint32_t Lead(const T* p) {
  // An int16_t address ending in hex 6 gives 3.
  return uint32_t((reinterpret_cast<uintptr_t>(p) & 15) / sizeof(T));
}

float Pow16(float a) {
  const float a2 = a * a, a4 = a2 * a2, a8 = a4 * a4;
  return a8 * a8;
}

}  // namespace

int16_t UnitToOffset16(float v) { return UnitCode(v); }

void UnsharpFixedPoint(float gain, uint32_t& shift, int32_t& q) {
  shift = 14;
  float x = gain;
  while (x > 1.0f) {
    --shift;
    x *= 0.5f;
  }
  // A strongly negative gain stays within the 64-bit products.
  q = int32_t(std::lround(double(std::max(x, -65536.0f)) * 16384.0));
}

void UnsharpIterate16(const int16_t* base, const int16_t* blur, int16_t* dst,
                      uint32_t rows, uint32_t cols, int32_t baseStep,
                      int32_t blurStep, int32_t dstStep, float gain) {
  // With no columns but an unaligned row start, the rounding up to whole groups below would still
  // rewrite eight samples.
  if (cols == 0) return;
  if (gain >= 128.0f) {
    for (uint32_t r = 0; r < rows; ++r) {
      const int16_t* b = base + ptrdiff_t(r) * baseStep;
      const int16_t* u = blur + ptrdiff_t(r) * blurStep;
      int16_t* d = dst + ptrdiff_t(r) * dstStep;
      for (uint32_t c = 0; c < cols; ++c) {
        const double v = (double(gain) * (double(Offset16ToUnit(d[c])) -
                                          double(Offset16ToUnit(u[c]))) +
                          double(Offset16ToUnit(b[c]))) *
                             65535.0 +
                         0.5;
        // The clamp keeps a huge gain inside the range of the int32_t cast; Pin16 then sets the
        // real limits.
        const double t = std::trunc(std::clamp(v, -1.0e6, 1.0e6)) - 32768.0;
        d[c] = Pin16(int32_t(t));
      }
    }
    return;
  }
  uint32_t shift;
  int32_t q;
  UnsharpFixedPoint(gain, shift, q);
  const int64_t round = int64_t(1) << (shift - 1);
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* d = dst + ptrdiff_t(r) * dstStep;
    const uint32_t lead = Lead(d);
    // A lead of 3 and 10 columns give 16 samples: 3 before the row, the row itself and 3 after it.
    // All three planes need that slack, and it is overwritten in dst.
    const uint32_t count = (cols + lead + 7) & ~7u;
    d -= lead;
    const int16_t* b = base + ptrdiff_t(r) * baseStep - lead;
    const int16_t* u = blur + ptrdiff_t(r) * blurStep - lead;
    for (uint32_t c = 0; c < count; ++c) {
      // The sample offset cancels in the difference, so only b carries it into the result. With
      // gain 3, d = 1000, u = 900 and b = 500, the scaled difference is 300 and the sum 800.
      const int32_t diff = int32_t(d[c]) - int32_t(u[c]);
      // 64-bit: a large negative gain would overflow the product.
      const int64_t v = ((int64_t(diff) * q + round) >> shift) + b[c];
      d[c] = Pin16(int32_t(Pin64(v)));
    }
  }
}

float CaptureSharpenPixel(float y, float iterate, float band, float mask,
                          float lo, float hi,
                          const fk_capture_sharpen_params& k, float factor,
                          float& v) {
  const float s = band + (iterate - band) * k.detail;
  // The result may leave the local range, widened by halo about its middle, only by the share q.
  // With range 0.4 to 0.6, halo 1 and q 0.33, s = 0.7 becomes 0.633.
  const float mid = (hi + lo) * 0.5f;
  const float half = (hi - lo) * 0.5f * k.halo;
  const float clamped = MinOf(MaxOf(s, mid - half), mid + half);
  const float s2 = clamped + (s - clamped) * k.q;
  const float d = s2 - y;
  // The change can approach but not pass `soft` while |d| is at most 1: with soft 0.25, a change
  // of 0.5 shrinks to 0.2 and one of 1 to 0.25.
  const float e = std::fabs(d) / (1.0f + (1.0f / k.soft - 1.0f) * std::fabs(d));
  v = d >= 0.0f ? y + e : y - e;
  // With the default constants the shadow ramp rises from 0 at 0.03 to 1 at 0.2, and the highlight
  // ramp falls from 1 at 0.85 to 0 at 0.97. The darker of old and new luminance drives the first.
  const float ws = Pin01(k.shadowSlope * MinOf(v, y) + k.shadowOffset);
  const float wh = Pin01(k.highlightOffset + k.highlightSlope * y);
  const float f = (mask + (1.0f - mask) * k.m0) * ws * wh * factor;
  const float ratio = y > 0.0f ? v / y : 0.0f;
  return 1.0f + f * (ratio - 1.0f);
}

void ApplyCaptureSharpen16(int16_t* p0, int16_t* p1, int16_t* p2, int32_t pStep,
                           const int16_t* y0, const int16_t* iterate,
                           const int16_t* band, const int16_t* mask,
                           const int16_t* mn, const int16_t* mx, int32_t sStep,
                           uint32_t rows, uint32_t cols,
                           const fk_capture_sharpen_params* k) {
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t po = ptrdiff_t(r) * pStep, so = ptrdiff_t(r) * sStep;
    int16_t* planes[3] = {p0 + po, p1 + po, p2 + po};
    for (uint32_t c = 0; c < cols; ++c) {
      const ptrdiff_t i = so + ptrdiff_t(c);
      const float y = Offset16ToUnit(y0[i]);
      float v;
      const float g = CaptureSharpenPixel(
          y, Offset16ToUnit(iterate[i]), Offset16ToUnit(band[i]),
          Offset16ToUnit(mask[i]), Offset16ToUnit(mn[i]), Offset16ToUnit(mx[i]),
          *k, 1.0f, v);
      // This preview replaces the colours by the luminance change alone, with 0.7 grey standing
      // for no change.
      if (k->previewMode == 2) {
        const int16_t gray = UnitCode(Pin01(v - y + 0.7f));
        for (int16_t* p : planes) p[c] = gray;
        continue;
      }
      for (int16_t* p : planes) p[c] = UnitCode(g * Offset16ToUnit(p[c]));
    }
  }
}

void EdgeMaskFromMinMax16(const int16_t* mn, int16_t* mx, uint32_t count,
                          float gain) {
  const float* T = SharedEncodingTable();
  for (uint32_t i = 0; i < count; ++i) {
    float a = T[int32_t(mx[i]) + 32768] - T[int32_t(mn[i]) + 32768];
    // This curve keeps 0 and 1 in place and lifts what lies between for gains above 1. With gain 4
    // a range of 0.2 becomes 0.5, the next two steps give 0.75 and 0.9375, and the fifth power
    // ends at about 0.724.
    a = a * gain / (1.0f - a + a * gain);
    a = a * (2.0f - a);
    a = a * (2.0f - a);
    const float a2 = a * a;
    mx[i] = UnitCode(a2 * a2 * a);
  }
}

void ApplyLegacySharpen16(const int16_t* x, const int16_t* small,
                          const int16_t* radius, const int16_t* mn,
                          const int16_t* mx, const int16_t* mask, int16_t* out,
                          uint32_t count, const fk_legacy_sharpen_params* k,
                          uint32_t type) {
  const float* T = SharedEncodingTable();
  auto h = [T](int32_t v) { return T[v + 32768]; };
  // Maps encoded 0 to 0 and 1 to 1: the subtracted constant is 0.0625 squared.
  auto dec = [](float y) {
    const float t = 0.9394512f * y + 0.0625f;
    return UnitCode(t * t - 0.00390625f);
  };
  const int32_t e256 = int32_t(std::lround(double(k->E) * 256.0));
  for (uint32_t i = 0; i < count; ++i) {
    float m = 1.0f;
    if (k->edge) {
      const float mu = Offset16ToUnit(mask[i]);
      m = mu + (1.0f - mu) * k->w;
    }
    if (type == 4) {
      out[i] = dec(Pin01(m));
      continue;
    }
    const float hX = h(x[i]), hR = h(radius[i]), hS = h(small[i]);
    if (type == 1) {
      const float d1 = (hX - hR) + k->halfP * (hR - hS);
      const float t = std::fabs(d1) * k->inv;
      const float u = t / (t + 1.0f - std::fabs(d1));
      const float v = (d1 >= 0.0f ? 1.0f : -1.0f) * u * (2.0f - u);
      out[i] = dec(Pin01((1.0f + v) * 0.5f));
      continue;
    }
    // small - z works out as radius + E * (x - radius), held between radius and small. With small
    // 1000, radius 600, x 700 and E 0.5, c is 400, z is 350 and the value is 650.
    const int32_t c = int32_t(small[i]) - int32_t(radius[i]);
    const int32_t z0 =
        (((int32_t(radius[i]) - int32_t(x[i])) * e256 + 128) >> 8) + c;
    const int32_t z = std::clamp(z0, std::min(0, c), std::max(0, c));
    const float hY = h(int32_t(small[i]) - z);
    const float md = 1.0f - m * k->detail;
    const float q1 = hR + (hY - hR) * md;
    const float w1 = 1.0f - 0.9375f * md;
    const float d2 = (hS - q1) + k->halfP * (w1 * (hX - hS) - (hS - q1));
    const float sg = d2 >= 0.0f ? 1.0f : -1.0f;
    const float ad = std::fabs(d2);
    const float t2 = k->K28 * ad;
    const float u2 = t2 / (t2 + 1.0f - ad);
    const float l2 = 1.0f - Pow16(1.0f - u2);
    const float l3 = (1.0f - l2) * (k->e + (2.0f - k->e) * l2) + l2 * l2;
    const float zz = l2 * l3;
    float wmid = 1.0f, w5 = 1.0f;
    if (type != 2) {
      // q runs from -1 at black to 1 at white. mt fades towards both ends, while w2 fades only
      // towards white; hv leans to mt for positive d2 and to w2 for negative. Pq is the floor of
      // both final weights.
      const float q = 2.0f * hR * (2.0f - hR) - 1.0f;
      const float q2 = q * q, q4 = q2 * q2;
      const float mt0 = 1.0f - q4, mt2 = mt0 * mt0;
      const float mt = mt2 * mt2;
      const float qp = std::max(q, 0.0f), qp2 = qp * qp;
      const float w2b = 1.0f - qp2 * qp2;
      const float w2 = w2b * w2b;
      const float l4 = 1.0f - Pow16(1.0f - ad);
      const float hv = (1.0f + sg * l4) * 0.5f;
      const float w3 = w2 + hv * (mt - w2);
      wmid = w3 + k->Pq * (1.0f - w3);
      w5 = mt + k->Pq * (1.0f - mt);
    }
    const float hMin = h(mn[i]), hMax = h(mx[i]);
    const float g1 = 1.0f - (hMax - hMin), g2 = g1 * g1;
    const float g4 = g2 * g2;
    const float hf = 1.0f + (g4 + k->P * (1.0f - g4)) * k->K20;
    const float lo = (hMin - hS) * hf * wmid;
    const float hi = (hMax - hS) * hf * wmid;
    const float ga = (1.0f - g4 * 0.5f) * w5 * m * k->K10;
    const float dl = std::min(std::max(ga * (hS - hY), lo), hi);
    const float base = type == 2 ? 0.5f : hX;
    const float yc = Pin01(base + dl);
    // The added term scales with the distance to the nearer end of the range, so it vanishes at
    // black and white.
    const float yf = yc + wmid * std::min(yc, 1.0f - yc) * zz * sg * k->P18;
    out[i] = dec(Pin01(yf));
  }
}

}  // namespace fk_sharpen_kernels

// Sets the same four entries as AddSharpenKernelsSSE2, so on one suite the later call decides
// which forms run.
void AddSharpenKernels(fk_kernel_suite& suite) {
  using namespace fk_sharpen_kernels;
  suite.UnsharpIterate16 = UnsharpIterate16;
  suite.ApplyCaptureSharpen16 = ApplyCaptureSharpen16;
  suite.EdgeMaskFromMinMax16 = EdgeMaskFromMinMax16;
  suite.ApplyLegacySharpen16 = ApplyLegacySharpen16;
}
