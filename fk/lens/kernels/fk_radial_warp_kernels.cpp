/*
 * Warps an image radially in portable C++: a destination pixel's squared distance from the centre
 * picks a ratio from the plane's table, the ratio scales both coordinates into a source position,
 * and the weighted samples there are summed. The position's whole part selects the samples, its
 * fraction the weights. The SSE2 form registers in the same suite slot, so whichever is added last
 * is used.
 */
#include "fk/lens/kernels/fk_radial_warp_kernels.h"

#include <algorithm>
#include <cstddef>

#include "fk/pipe/fk_kernel_suite.h"

namespace {

// floor(v) for v within the source area, as truncation of v - (lo - 1)
// shifted back; far positions are first pinned so the conversion stays
// defined.
inline int32_t FloorFrom(float v, int32_t lo, int32_t hi) {
  // Measuring from lo - 1 makes the value non-negative, where truncation equals floor: with lo =
  // -2, v = -1.25 gives 1.75, then 1, then -2.
  const float t = std::clamp(v - float(lo - 1), 0.0f, float(hi - lo + 1));
  return int32_t(t) + lo - 1;
}

inline int32_t Phase(float v, int32_t i, float phases) {
  return std::clamp(int32_t((v - float(i)) * phases), 0, int32_t(phases) - 1);
}

inline int16_t Store(int32_t sum) {
  if (sum >= (1 << 29)) return 32767;
  return int16_t(std::max(sum >> 14, -32768));
}

}  // namespace

void RadialWarp16(const fk_radial_warp_args& a) {
  const int32_t T = int32_t(a.taps);
  // Last first-tap positions whose T taps still fit. The source area must be at least T by T, or
  // the clamp limits below would cross.
  const int32_t maxRow = a.srcBottom - T, maxCol = a.srcRight - T;
  const float maxIndex = float(a.maxIndex);
  for (uint32_t p = 0; p < a.planes; ++p) {
    const float* table = a.tables[p];
    const int16_t* src = a.src + ptrdiff_t(p) * a.srcPlaneStep;
    for (int32_t y = a.rowStart; y < a.rowEnd; ++y) {
      const float yf = float(y);
      const float y2 = yf * yf * a.d2;
      int16_t* d = a.dst + ptrdiff_t(y - a.rowStart) * a.dstRowStep +
                   ptrdiff_t(p) * a.dstPlaneStep - a.colStart;
      for (int32_t x = a.colStart; x < a.colEnd; ++x) {
        const float xf = float(x);
        const float q = a.indexScale * (xf * xf + y2) + 0.5f;
        const uint32_t i = q < maxIndex ? uint32_t(q) : a.maxIndex;
        const float k = table[i];
        const float fr = yf * k + a.baseRow, fc = xf * k + a.baseCol;
        int32_t ir = FloorFrom(fr, a.srcTop, a.srcBottom);
        int32_t ic = FloorFrom(fc, a.srcLeft, a.srcRight);
        // Taken before the clamps below, so that a position they move keeps its own fraction.
        const int32_t pr = Phase(fr, ir, a.phases);
        const int32_t pc = Phase(fc, ic, a.phases);
        // Only a position outside the area SrcArea gives moves here.
        ir = std::clamp(ir, a.srcTop, maxRow);
        ic = std::clamp(ic, a.srcLeft, maxCol);
        const int16_t* w = a.weights + uint32_t(pr) * a.rowPhaseStep +
                           uint32_t(pc) * a.colPhaseStep;
        const int16_t* s =
            src + ptrdiff_t(ir - a.srcTop) * a.srcRowStep + (ic - a.srcLeft);
        // Half of 1 << 14, so the shift in Store rounds to nearest.
        int32_t sum = 8192;
        if (T == 4) {
          for (int32_t r = 0; r < 4; ++r, s += a.srcRowStep, w += 4)
            sum += s[0] * w[0] + s[1] * w[1] + s[2] * w[2] + s[3] * w[3];
        } else {
          for (int32_t r = 0; r < T; ++r, s += a.srcRowStep)
            for (int32_t c = 0; c < T; ++c) sum += s[c] * *w++;
        }
        d[x] = Store(sum);
      }
    }
  }
}

void AddRadialWarpKernels(fk_kernel_suite& suite) {
  suite.RadialWarp16 = RadialWarp16;
}
