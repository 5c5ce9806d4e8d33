/*
 * Runs one channel of interleaved float pixels in place through a one-dimensional curve given as a
 * table, a formula or a row of segments. Each step kernel reads its constants from the parameter
 * words once, then passes a per-value function to ForChannel, which walks the channel. Full-range
 * table lookups scale the input to an entry position and limit it before Interpolate, which relies
 * on a position in 0..last. The gamma, square root, power and tail kernels evaluate the curve at
 * |x| and mirror the result for negative x. ChrelSetSegmentedCurveWords lays out the words in the
 * order StepSegmentedCurve reads them.
 */
#include "chrel/kernels/curve_kernels.h"

#include <cmath>

#include "chrel/core/chrel_status.h"
#include "chrel/kernels/kernel_float_mode.h"
#include "chrel/kernels/matrix_kernels.h"

namespace chrel {

namespace {

// Rounded once to a float: correct for ordinary arguments.
float Pow(float x, float y) { return float(std::pow(double(x), double(y))); }

// A table position limited to 0..last. Inputs outside 0..1 (and NaN, taken
// as 0) would otherwise index outside the table.
float LimitPosition(float u, float last) {
  // Written as a negation because NaN fails every comparison: u <= 0 would let it through to the
  // integer conversion in Interpolate.
  if (!(u > 0)) return 0;
  return u > last ? last : u;
}

// Linear interpolation at u in 0..last.
float Interpolate(const float* t, float u, uint32_t last) {
  const uint32_t i = uint32_t(u);
  // The last entry has no right-hand neighbour, so it is returned before t[i + 1] could be read. A
  // one-entry table (last = 0) also ends here.
  if (i >= last) return t[last];
  const float f = u - float(i);
  return t[i] + (t[i + 1] - t[i]) * f;
}

const float* Floats(const ICCKernelWord& word) {
  return static_cast<const float*>(word.p);
}

// Runs `curve` over channel word 0 of every pixel.
template <class Curve>
void ForChannel(float* data, uint32_t count, uint32_t stride,
                const ICCKernelWord* words, Curve&& curve) {
  // Word 0 is the channel's offset inside the pixel, and stride is the pixel size in floats.
  float* v = data + words[0].u;
  for (uint32_t p = 0; p < count; ++p, v += stride) *v = curve(*v);
}

}  // namespace

void StepTable2048(float* data, uint32_t count, uint32_t stride,
                   const ICCKernelWord* words) {
  KernelFloatMode mode;
  const float* t = Floats(words[1]);
  // The table holds 2049 entries, 0 to 2048, so x = 0.5 falls exactly on entry 1024.
  ForChannel(data, count, stride, words, [t](float x) {
    return ChrelClip(Interpolate(t, LimitPosition(x * 2048.0f, 2048), 2048));
  });
}

void StepGamma(float* data, uint32_t count, uint32_t stride,
               const ICCKernelWord* words) {
  KernelFloatMode mode;
  const float* t = Floats(words[1]);
  const float g = Floats(words[2])[0];
  const bool tableRange = !(double(g) < 0.4 || double(g) > 2.5);
  ForChannel(data, count, stride, words, [=](float x) {
    const float a = std::fabs(x);
    // The table ends at |x| = 1, where LimitPosition would hold every larger input at the last
    // entry, so the power function takes over there. Exponents outside 0.4 to 2.5 use it for every
    // value.
    const float y =
        a > 1 || !tableRange
            ? Pow(a, g)
            : Interpolate(t, LimitPosition(a * 2048.0f, 2048), 2048);
    return x < 0 ? -y : y;
  });
}

void StepSquareRoot(float* data, uint32_t count, uint32_t stride,
                    const ICCKernelWord* words) {
  KernelFloatMode mode;
  ForChannel(data, count, stride, words, [](float x) {
    // The root is taken of |x| and the sign put back, so -0.25 gives -0.5 instead of NaN.
    const float y = std::sqrt(std::fabs(x));
    return x < 0 ? -y : y;
  });
}

void StepPowerCurve(float* data, uint32_t count, uint32_t stride,
                    const ICCKernelWord* words) {
  KernelFloatMode mode;
  const float* q = Floats(words[2]);
  const float g = q[0], a = q[1], b = q[2], c = q[3], m = q[7];
  ForChannel(data, count, stride, words, [=](float x) {
    const float t = a * std::fabs(x) + b;
    // A negative base with a fractional exponent would give NaN, so the curve stays at its offset
    // c there.
    const float y = t >= 0 ? Pow(t, g) + c : c;
    // Negative inputs are reflected through the point (0, m / 2).
    return x < 0 ? m - y : y;
  });
}

void StepPowerCurveWithLine(float* data, uint32_t count, uint32_t stride,
                            const ICCKernelWord* words) {
  KernelFloatMode mode;
  const float* q = Floats(words[2]);
  // Here c is the slope of the line below d and e the offset of the power part, whereas in
  // StepPowerCurve c is that offset.
  const float g = q[0], a = q[1], b = q[2], c = q[3], d = q[4], e = q[5],
              f = q[6], m = q[7];
  ForChannel(data, count, stride, words, [=](float x) {
    const float ax = std::fabs(x);
    float y;
    if (ax >= d) {
      const float t = a * ax + b;
      y = t >= 0 ? Pow(t, g) + e : e;
    } else {
      y = c * ax + f;
    }
    return x < 0 ? m - y : y;
  });
}

void StepTable2048WithTail(float* data, uint32_t count, uint32_t stride,
                           const ICCKernelWord* words) {
  KernelFloatMode mode;
  const float* t = Floats(words[1]);
  const float n = float(words[3].u);
  const float* e = Floats(words[4]);
  // Dividing by 2048 here turns a table position back into e[1] * |x| when the tail is computed.
  const float scale = e[1] * (1.0f / 2048.0f);
  const float twiceFirst = t[0] + t[0];
  ForChannel(data, count, stride, words, [=](float x) {
    const float u = std::fabs(x) * 2048.0f;
    // Positions up to and including n are interpolated. With n = 2000, |x| = 0.5 (u = 1024) uses
    // the table and |x| = 1 (u = 2048) the power law.
    const float y = n < u ? Pow(u * scale + e[2], e[0]) + e[3]
                          : Interpolate(t, LimitPosition(u, 2048), 2048);
    return x < 0 ? twiceFirst - y : y;
  });
}

void StepTableN(float* data, uint32_t count, uint32_t stride,
                const ICCKernelWord* words) {
  KernelFloatMode mode;
  // This is the index of the last entry, so the table has last + 1 entries.
  const uint32_t last = words[1].u;
  const float* t = Floats(words[2]);
  const float n = float(last);
  ForChannel(data, count, stride, words, [=](float x) {
    return ChrelClip(Interpolate(t, LimitPosition(x * n, n), last));
  });
}

void StepTableNWithTail(float* data, uint32_t count, uint32_t stride,
                        const ICCKernelWord* words) {
  KernelFloatMode mode;
  const uint32_t last = words[1].u;
  const float* t = Floats(words[2]);
  const float n = float(words[3].u);
  const float* e = Floats(words[4]);
  const float size = float(last);
  const float scale = e[1] / size;
  const float twiceFirst = t[0] + t[0];
  ForChannel(data, count, stride, words, [=](float x) {
    const float u = std::fabs(x) * size;
    const float y = n < u ? Pow(u * scale + e[2], e[0]) + e[3]
                          : Interpolate(t, LimitPosition(u, size), last);
    return x < 0 ? twiceFirst - y : y;
  });
}

void StepSegmentedCurve(float* data, uint32_t count, uint32_t stride,
                        const ICCKernelWord* words) {
  KernelFloatMode mode;
  const uint32_t k = words[1].u;
  // With no segments, k - 1 below would wrap round to a huge unsigned bound.
  if (k == 0) return;
  const float* breaks = Floats(words[2]);
  const uint32_t* types = static_cast<const uint32_t*>(words[3].p);
  const int32_t* formulas = static_cast<const int32_t*>(words[4].p);
  const float* const* params = static_cast<const float* const*>(words[5].p);
  const uint32_t* counts = static_cast<const uint32_t*>(words[6].p);
  const float* const* samples = static_cast<const float* const*>(words[7].p);
  const uint32_t formulaType = ChrelFourCC("parf");
  ForChannel(data, count, stride, words, [=](float x) {
    uint32_t s = 0;
    // NaN compares false and so takes segment 0.
    while (s < k - 1 && breaks[s] < x) ++s;
    if (types[s] == formulaType) {
      const float* p = params[s];
      switch (formulas[s]) {
        case 0:
          return Pow(p[1] * x + p[2], p[0]) + p[3];
        case 1:
          return p[1] * float(std::log10(double(p[2] * Pow(x, p[0]) + p[3]))) +
                 p[4];
        default:
          return p[0] * Pow(p[1], p[2] * x + p[3]) + p[4];
      }
    }
    // A sampled segment lies between two breakpoints.
    const uint32_t points = counts[s];
    // The first and last segments lack a breakpoint on one side, so samples cannot be placed there
    // and x passes unchanged.
    if (s == 0 || s == k - 1 || points == 0) return x;
    const float lo = breaks[s - 1], hi = breaks[s];
    const float v = !(x > lo) ? lo : (x > hi ? hi : x);
    // This segment is reached only when breaks[s - 1] < x <= breaks[s], so hi is above lo. With lo
    // = 0, hi = 0.5 and 5 points, x = 0.375 gives u = 3, the fourth sample.
    const float u = (v - lo) / (hi - lo) * float(points - 1);
    return Interpolate(samples[s], u, points - 1);
  });
}

// Only the pointers are stored, so the curve's arrays must outlive every use of the words.
void ChrelSetSegmentedCurveWords(ICCKernelWord* words,
                                 const ICCSegmentedCurveWords& curve) {
  words[0].u = curve.channel;
  words[1].u = curve.segments;
  words[2].p = curve.breakpoints;
  words[3].p = curve.types;
  words[4].p = curve.formulas;
  words[5].p = curve.formulaParameters;
  words[6].p = curve.sampleCounts;
  words[7].p = curve.samples;
}

}  // namespace chrel
