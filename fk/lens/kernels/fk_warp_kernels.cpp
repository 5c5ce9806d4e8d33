/*
 * Computes, in portable scalar code, where each destination pixel comes from in a source image,
 * then fetches it by weighted resampling. WarpGrid32 must run first on a pair of planes, because
 * the transforms read the positions they find there and overwrite them with their results.
 * WarpResampleRow16 then only reads those planes and writes 16-bit pixels. No state survives a
 * call; everything passes through the planes and the arguments. AddWarpKernels puts the functions
 * into a kernel suite.
 */
#include "fk/lens/kernels/fk_warp_kernels.h"

#include <cmath>
#include <cstddef>

#include "fk/pipe/fk_kernel_suite.h"

namespace {

// Lower bound first: NaN ends at the lower bound, as the SSE2 max/min
// pair gives.
inline float Clamp(float v, float lo, float hi) {
  if (!(v >= lo)) v = lo;
  // This test runs last, so hi wins if the bounds ever cross.
  if (!(v <= hi)) v = hi;
  return v;
}

// Double version for WarpPerspective32, with the same order of tests, so NaN also ends at lo.
inline double ClampD(double v, double lo, double hi) {
  if (!(v >= lo)) v = lo;
  if (!(v <= hi)) v = hi;
  return v;
}

}  // namespace

void WarpGrid32(float* rowPlane, float* colPlane, uint32_t rows, uint32_t cols,
                int32_t rowStep, int32_t top, int32_t left) {
  for (uint32_t i = 0; i < rows; ++i) {
    float* r = rowPlane + ptrdiff_t(i) * rowStep;
    float* c = colPlane + ptrdiff_t(i) * rowStep;
    for (uint32_t j = 0; j < cols; ++j) {
      // The sum is formed in integers and converted once, so no rounding error builds up along a
      // row. Positions are exact up to 2^24 in magnitude.
      r[j] = float(top + int32_t(i));
      c[j] = float(left + int32_t(j));
    }
  }
}

void WarpCalculatorRow32(float* rowPlane, float* colPlane, uint32_t rows,
                         uint32_t cols, int32_t rowStep, float top,
                         float bottom, float left, float right, float cx,
                         float cy, float t1, float t2, float t3, float t4,
                         const float* table, uint32_t n) {
  const float fn = float(n);
  for (uint32_t i = 0; i < rows; ++i) {
    float* rp = rowPlane + ptrdiff_t(i) * rowStep;
    float* cp = colPlane + ptrdiff_t(i) * rowStep;
    for (uint32_t j = 0; j < cols; ++j) {
      const float y = (rp[j] - cy) * t2;
      const float x = (cp[j] - cx) * t1;
      float r = std::sqrt(x * x + y * y);
      // Written as a negated test so that a NaN radius also becomes 1. The cap bounds the table
      // index: at r = 1, k is n and the next line but two reads table[n + 1], which is why the
      // table needs n + 2 entries.
      if (!(r < 1.0f)) r = 1.0f;
      const float q = r * fn;
      const int32_t k = int32_t(q);
      // Linear interpolation: with n = 4 and r = 0.625, q is 2.5 and k is 2, giving the value
      // halfway between table[2] and table[3].
      const float t = table[k] + (table[k + 1] - table[k]) * (q - float(k));
      // Both inputs are already held in x and y, so overwriting the planes here is harmless. If t3
      // = 1 / t1 and the table value is 1, the column comes back unchanged apart from rounding.
      cp[j] = Clamp(cx + t3 * x * t, left, right);
      rp[j] = Clamp(cy + t4 * y * t, top, bottom);
    }
  }
}

void WarpPerspective32(float* rowPlane, float* colPlane, uint32_t rows,
                       uint32_t cols, int32_t rowStep, float top, float bottom,
                       float left, float right, const float* m, float lo,
                       float hi) {
  for (uint32_t i = 0; i < rows; ++i) {
    float* rp = rowPlane + ptrdiff_t(i) * rowStep;
    float* cp = colPlane + ptrdiff_t(i) * rowStep;
    for (uint32_t j = 0; j < cols; ++j) {
      // Copy both coordinates before either is stored, since each output depends on both. The work
      // is done in double; the SSE2 form stays in float, so the last bits may differ.
      const double x = cp[j], y = rp[j];
      double d = double(m[6]) * x + double(m[7]) * y + double(m[8]);
      // The upper limit is tested first, so a NaN denominator becomes hi. A positive lo keeps the
      // divisions below away from zero and from a change of sign.
      if (!(d <= hi)) d = hi;
      if (!(d >= lo)) d = lo;
      const double xs = (double(m[0]) * x + double(m[1]) * y + m[2]) / d;
      const double ys = (double(m[3]) * x + double(m[4]) * y + m[5]) / d;
      // Clamp before narrowing, so that a very large quotient is already within bounds when it
      // becomes a float.
      cp[j] = float(ClampD(xs, left, right));
      rp[j] = float(ClampD(ys, top, bottom));
    }
  }
}

void WarpManualDistortion32(float* rowPlane, float* colPlane, uint32_t rows,
                            uint32_t cols, int32_t rowStep, float top,
                            float bottom, float left, float right,
                            float oneMinusK, float kOverO, float dstCol,
                            float dstRow, float srcCol, float srcRow, float p,
                            float o) {
  for (uint32_t i = 0; i < rows; ++i) {
    float* rp = rowPlane + ptrdiff_t(i) * rowStep;
    float* cp = colPlane + ptrdiff_t(i) * rowStep;
    for (uint32_t j = 0; j < cols; ++j) {
      const float dx = cp[j] - dstCol, dy = rp[j] - dstRow;
      // p stretches only the column part of the radius; the displacement scaled below uses the
      // plain dx.
      float r2 = (p * dx) * (p * dx) + dy * dy;
      // Beyond o the scale stays constant. With oneMinusK = 0.9, kOverO = 0.00001 and o = 10000,
      // r2 = 2500 gives s = 0.925, and any r2 from 10000 up gives 1.
      if (!(r2 < o)) r2 = o;
      const float s = oneMinusK + kOverO * r2;
      cp[j] = Clamp(srcCol + dx * s, left, right);
      rp[j] = Clamp(srcRow + dy * s, top, bottom);
    }
  }
}

void WarpManualCA32(float* rowPlane, float* colPlane, uint32_t rows,
                    uint32_t cols, int32_t rowStep, float top, float bottom,
                    float left, float right, float scale, float dstCol,
                    float dstRow, float srcCol, float srcRow) {
  for (uint32_t i = 0; i < rows; ++i) {
    float* rp = rowPlane + ptrdiff_t(i) * rowStep;
    float* cp = colPlane + ptrdiff_t(i) * rowStep;
    for (uint32_t j = 0; j < cols; ++j) {
      // The centres are ignored here, so positions pass through without rounding even where the
      // source and destination centres differ.
      if (scale == 1.0f) {
        cp[j] = Clamp(cp[j], left, right);
        rp[j] = Clamp(rp[j], top, bottom);
      } else {
        cp[j] = Clamp(srcCol + (cp[j] - dstCol) * scale, left, right);
        rp[j] = Clamp(srcRow + (rp[j] - dstRow) * scale, top, bottom);
      }
    }
  }
}

namespace {

// kTaps 0: the tap count of the call; 4: the common cubic, unrolled.
template <uint32_t kTaps>
void Resample(const float* rowPlane, const float* colPlane, const int16_t* sPtr,
              int16_t* dPtr, uint32_t rows, uint32_t cols, int32_t coordRowStep,
              int32_t sRowStep, int32_t dRowStep, uint32_t planes,
              int32_t sPlaneStep, int32_t dPlaneStep, const int16_t* weights,
              uint32_t callTaps, int32_t offset, uint32_t rowPhaseStride,
              uint32_t colPhaseStride, uint32_t phases, int32_t top,
              int32_t left, int32_t bottom, int32_t right) {
  // A nonzero kTaps makes the loop bounds compile-time constants; callTaps counts only in the
  // kTaps = 0 instance.
  const uint32_t taps = kTaps ? kTaps : callTaps;
  const int32_t r = int32_t(taps / 2);
  // The window runs from floor + 1 - r to floor + r. With 4 taps, top = 0 and bottom = 100, rows
  // are held to 1..97: row 1 reads 0..3 and row 97 reads 96..99.
  const float rowHi = float(bottom - r - 1), rowLo = float(top + r - 1);
  const float colHi = float(right - r - 1), colLo = float(left + r - 1);
  const float fp = float(phases);
  for (uint32_t i = 0; i < rows; ++i) {
    const float* rp = rowPlane + ptrdiff_t(i) * coordRowStep;
    const float* cp = colPlane + ptrdiff_t(i) * coordRowStep;
    int16_t* d = dPtr + ptrdiff_t(i) * dRowStep;
    for (uint32_t j = 0; j < cols; ++j) {
      float row = rp[j], col = cp[j];
      // Unlike Clamp, the upper limit comes first, so a NaN position lands on the upper limit.
      if (!(row <= rowHi)) row = rowHi;
      if (!(row >= rowLo)) row = rowLo;
      if (!(col <= colHi)) col = colHi;
      if (!(col >= colLo)) col = colLo;
      // floor rather than a cast, so that a negative position keeps a positive fraction: -0.25
      // gives index -1 and fraction 0.75.
      const float rf = std::floor(row), cf = std::floor(col);
      const int32_t ri = int32_t(rf), ci = int32_t(cf);
      // The phase is truncated, not rounded: with 32 phases a fraction of 0.3 gives 9.6, so phase
      // 9.
      const uint32_t pr = uint32_t(int32_t((row - rf) * fp));
      const uint32_t pc = uint32_t(int32_t((col - cf) * fp));
      const int16_t* w = weights + pr * rowPhaseStride + pc * colPhaseStride;
      // sPtr addresses (top, left), so the bounds are subtracted; offset then moves from the floor
      // position to the first tap.
      const int16_t* s =
          sPtr + ptrdiff_t(ri + offset - top) * sRowStep + (ci + offset - left);
      for (uint32_t plane = 0; plane < planes; ++plane) {
        const int16_t* sp = s + ptrdiff_t(plane) * sPlaneStep;
        // Half of 2^14, so the shift rounds to nearest. Weights that sum to 16384 reproduce a flat
        // area: 100 x 16384 + 8192, shifted by 14, is 100.
        int32_t sum = 8192;
        for (uint32_t a = 0; a < taps; ++a)
          for (uint32_t b = 0; b < taps; ++b)
            sum += int32_t(w[a * taps + b]) *
                   int32_t(sp[ptrdiff_t(a) * sRowStep + b]);
        sum >>= 14;
        // Signed weights can push the sum past the range of a sample; without these limits the
        // cast would wrap around.
        if (sum < -32768) sum = -32768;
        if (sum > 32767) sum = 32767;
        d[ptrdiff_t(plane) * dPlaneStep + j] = int16_t(sum);
      }
    }
  }
}

}  // namespace

// Also serves as the fallback of WarpResampleRow16SSE2 for the calls which that form does not
// handle.
void WarpResampleRow16(const float* rowPlane, const float* colPlane,
                       const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                       uint32_t cols, int32_t coordRowStep, int32_t sRowStep,
                       int32_t dRowStep, uint32_t planes, int32_t sPlaneStep,
                       int32_t dPlaneStep, const int16_t* weights,
                       uint32_t taps, int32_t offset, uint32_t rowPhaseStride,
                       uint32_t colPhaseStride, uint32_t phases, int32_t top,
                       int32_t left, int32_t bottom, int32_t right) {
  (taps == 4 ? Resample<4> : Resample<0>)(rowPlane, colPlane, sPtr, dPtr, rows,
                                          cols, coordRowStep, sRowStep,
                                          dRowStep, planes, sPlaneStep,
                                          dPlaneStep, weights, taps, offset,
                                          rowPhaseStride, colPhaseStride,
                                          phases, top, left, bottom, right);
}

// AddWarpKernelsSSE2 assigns the same fields, so on one suite the later of the two calls decides
// which forms are used.
void AddWarpKernels(fk_kernel_suite& suite) {
  suite.WarpGrid32 = WarpGrid32;
  suite.WarpCalculatorRow32 = WarpCalculatorRow32;
  suite.WarpPerspective32 = WarpPerspective32;
  suite.WarpManualDistortion32 = WarpManualDistortion32;
  suite.WarpManualCA32 = WarpManualCA32;
  suite.WarpResampleRow16 = WarpResampleRow16;
}
