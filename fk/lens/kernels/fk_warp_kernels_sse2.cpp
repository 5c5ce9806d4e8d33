// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 forms of the warp kernels: coordinates four at a time (a short tail
// goes through a four-entry copy, so nothing past the row is touched), the
// table gathered lane by lane; the 4 x 4 resampling as two multiply-adds
// of two tap rows each per pixel and plane.
#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "fk/lens/kernels/fk_warp_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

// max with lo, then min with hi: a NaN lane ends at lo, as in the portable
// forms.
inline __m128 Clamp4(__m128 v, __m128 lo, __m128 hi) {
  // Operand order matters: _mm_max_ps returns its second operand when either is NaN, so v must
  // come first. Swapped, the NaN would pass through.
  return _mm_min_ps(_mm_max_ps(v, lo), hi);
}

// Runs f(rowPtr, colPtr) over each row in groups of four; a tail of fewer
// than four entries is copied into a group and back.
template <class F>
void ForEachGroup(float* rowPlane, float* colPlane, uint32_t rows,
                  uint32_t cols, int32_t rowStep, F f) {
  for (uint32_t i = 0; i < rows; ++i) {
    float* rp = rowPlane + ptrdiff_t(i) * rowStep;
    float* cp = colPlane + ptrdiff_t(i) * rowStep;
    uint32_t j = 0;
    // These pointers go straight into the planes at any offset, so f must load and store
    // unaligned. It must also load both groups before storing, as it works in place.
    for (; j + 4 <= cols; j += 4) f(rp + j, cp + j);
    if (j < cols) {
      // Unused lanes start as zero and go through f like the others, then are dropped. With 7
      // columns, one group runs in place and the last 3 entries go through this copy.
      alignas(16) float r[4] = {}, c[4] = {};
      const uint32_t n = cols - j;
      std::memcpy(r, rp + j, n * sizeof(float));
      std::memcpy(c, cp + j, n * sizeof(float));
      f(r, c);
      std::memcpy(rp + j, r, n * sizeof(float));
      std::memcpy(cp + j, c, n * sizeof(float));
    }
  }
}

// Writes the same values as WarpGrid32. It does not use ForEachGroup, because the planes are only
// written and the tail needs no copy in.
void WarpGrid32SSE2(float* rowPlane, float* colPlane, uint32_t rows,
                    uint32_t cols, int32_t rowStep, int32_t top, int32_t left) {
  for (uint32_t i = 0; i < rows; ++i) {
    float* rp = rowPlane + ptrdiff_t(i) * rowStep;
    float* cp = colPlane + ptrdiff_t(i) * rowStep;
    const __m128 r = _mm_set1_ps(float(top + int32_t(i)));
    __m128 c = _mm_cvtepi32_ps(
        _mm_add_epi32(_mm_set1_epi32(left), _mm_setr_epi32(0, 1, 2, 3)));
    uint32_t j = 0;
    for (; j + 4 <= cols; j += 4) {
      _mm_storeu_ps(rp + j, r);
      _mm_storeu_ps(cp + j, c);
      // Positions of the next group, rebuilt from integers instead of adding 4.0f to c, so that
      // each entry is rounded once as in the portable form. With left = 10 and j = 0 this gives
      // 14, 15, 16, 17.
      c = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(left + int32_t(j) + 4),
                                        _mm_setr_epi32(0, 1, 2, 3)));
    }
    for (; j < cols; ++j) {
      rp[j] = float(top + int32_t(i));
      cp[j] = float(left + int32_t(j));
    }
  }
}

void WarpCalculatorRow32SSE2(float* rowPlane, float* colPlane, uint32_t rows,
                             uint32_t cols, int32_t rowStep, float top,
                             float bottom, float left, float right, float cx,
                             float cy, float t1, float t2, float t3, float t4,
                             const float* table, uint32_t n) {
  // The guard is a named object so that it lives until the function returns and spans all groups;
  // an unnamed temporary would end on this line.
  fk_sse2_denormal_guard guard;
  const __m128 vTop = _mm_set1_ps(top), vBottom = _mm_set1_ps(bottom);
  const __m128 vLeft = _mm_set1_ps(left), vRight = _mm_set1_ps(right);
  const __m128 vcx = _mm_set1_ps(cx), vcy = _mm_set1_ps(cy);
  const __m128 v1 = _mm_set1_ps(t1), v2 = _mm_set1_ps(t2);
  const __m128 v3 = _mm_set1_ps(t3), v4 = _mm_set1_ps(t4);
  const __m128 one = _mm_set1_ps(1.0f), vn = _mm_set1_ps(float(n));
  ForEachGroup(
      rowPlane, colPlane, rows, cols, rowStep, [&](float* rp, float* cp) {
        const __m128 y = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(rp), vcy), v2);
        const __m128 x = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(cp), vcx), v1);
        // The constant is the second operand, so a NaN radius becomes 1, as the negated test does
        // in WarpCalculatorRow32.
        const __m128 r = _mm_min_ps(
            _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y))), one);
        const __m128 q = _mm_mul_ps(r, vn);
        // q is never negative here, so truncation equals floor. Indices run from 0 to n, and the
        // idx + 1 reads below reach the last of the n + 2 table entries.
        const __m128i k = _mm_cvttps_epi32(q);
        // SSE2 has no gather instruction, so the indices go through memory and the table is read
        // with scalar loads.
        alignas(16) int32_t idx[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), k);
        const __m128 a = _mm_setr_ps(table[idx[0]], table[idx[1]],
                                     table[idx[2]], table[idx[3]]);
        const __m128 b = _mm_setr_ps(table[idx[0] + 1], table[idx[1] + 1],
                                     table[idx[2] + 1], table[idx[3] + 1]);
        const __m128 t = _mm_add_ps(
            a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_sub_ps(q, _mm_cvtepi32_ps(k))));
        // Multiplied as (t3 x) T, the same grouping as the portable expression; regrouping would
        // change the rounding. x and y were taken from both planes above, so the order of the two
        // stores does not matter.
        _mm_storeu_ps(
            cp, Clamp4(_mm_add_ps(vcx, _mm_mul_ps(_mm_mul_ps(v3, x), t)), vLeft,
                       vRight));
        _mm_storeu_ps(
            rp, Clamp4(_mm_add_ps(vcy, _mm_mul_ps(_mm_mul_ps(v4, y), t)), vTop,
                       vBottom));
      });
}

// Works in float where WarpPerspective32 uses double, trading the last bits of the result for four
// lanes at a time.
void WarpPerspective32SSE2(float* rowPlane, float* colPlane, uint32_t rows,
                           uint32_t cols, int32_t rowStep, float top,
                           float bottom, float left, float right,
                           const float* m, float lo, float hi) {
  fk_sse2_denormal_guard guard;
  __m128 u[9];
  for (int k = 0; k < 9; ++k) u[k] = _mm_set1_ps(m[k]);
  const __m128 vTop = _mm_set1_ps(top), vBottom = _mm_set1_ps(bottom);
  const __m128 vLeft = _mm_set1_ps(left), vRight = _mm_set1_ps(right);
  const __m128 vLo = _mm_set1_ps(lo), vHi = _mm_set1_ps(hi);
  ForEachGroup(
      rowPlane, colPlane, rows, cols, rowStep, [&](float* rp, float* cp) {
        const __m128 x = _mm_loadu_ps(cp), y = _mm_loadu_ps(rp);
        // Applies the matrix row that starts at element k to (x, y, 1): 0 gives the column
        // numerator, 3 the row numerator and 6 the shared denominator.
        auto dot = [&](int k) {
          return _mm_add_ps(
              _mm_add_ps(_mm_mul_ps(u[k], x), _mm_mul_ps(u[k + 1], y)),
              u[k + 2]);
        };
        // At most hi, then at least lo: a NaN denominator is hi.
        const __m128 d = _mm_max_ps(_mm_min_ps(dot(6), vHi), vLo);
        _mm_storeu_ps(cp, Clamp4(_mm_div_ps(dot(0), d), vLeft, vRight));
        _mm_storeu_ps(rp, Clamp4(_mm_div_ps(dot(3), d), vTop, vBottom));
      });
}

void WarpManualDistortion32SSE2(float* rowPlane, float* colPlane, uint32_t rows,
                                uint32_t cols, int32_t rowStep, float top,
                                float bottom, float left, float right,
                                float oneMinusK, float kOverO, float dstCol,
                                float dstRow, float srcCol, float srcRow,
                                float p, float o) {
  fk_sse2_denormal_guard guard;
  const __m128 vTop = _mm_set1_ps(top), vBottom = _mm_set1_ps(bottom);
  const __m128 vLeft = _mm_set1_ps(left), vRight = _mm_set1_ps(right);
  const __m128 a = _mm_set1_ps(oneMinusK), b = _mm_set1_ps(kOverO);
  const __m128 dc = _mm_set1_ps(dstCol), dr = _mm_set1_ps(dstRow);
  const __m128 sc = _mm_set1_ps(srcCol), sr = _mm_set1_ps(srcRow);
  const __m128 vp = _mm_set1_ps(p), vo = _mm_set1_ps(o);
  ForEachGroup(
      rowPlane, colPlane, rows, cols, rowStep, [&](float* rp, float* cp) {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(cp), dc);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(rp), dr);
        // Only the radius uses the stretched px; the column displacement below is still dx.
        const __m128 px = _mm_mul_ps(vp, dx);
        // With vo as the second operand a NaN radius becomes o, matching WarpManualDistortion32.
        const __m128 r2 =
            _mm_min_ps(_mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(dy, dy)), vo);
        const __m128 s = _mm_add_ps(a, _mm_mul_ps(b, r2));
        _mm_storeu_ps(cp,
                      Clamp4(_mm_add_ps(sc, _mm_mul_ps(dx, s)), vLeft, vRight));
        _mm_storeu_ps(rp,
                      Clamp4(_mm_add_ps(sr, _mm_mul_ps(dy, s)), vTop, vBottom));
      });
}

void WarpManualCA32SSE2(float* rowPlane, float* colPlane, uint32_t rows,
                        uint32_t cols, int32_t rowStep, float top, float bottom,
                        float left, float right, float scale, float dstCol,
                        float dstRow, float srcCol, float srcRow) {
  fk_sse2_denormal_guard guard;
  const __m128 vTop = _mm_set1_ps(top), vBottom = _mm_set1_ps(bottom);
  const __m128 vLeft = _mm_set1_ps(left), vRight = _mm_set1_ps(right);
  const __m128 k = _mm_set1_ps(scale);
  const __m128 dc = _mm_set1_ps(dstCol), dr = _mm_set1_ps(dstRow);
  const __m128 sc = _mm_set1_ps(srcCol), sr = _mm_set1_ps(srcRow);
  // The same exact comparison as in WarpManualCA32, made once for the call. Without it, a scale of
  // 1 would still shift positions by the difference between the centres.
  const bool unit = scale == 1.0f;
  ForEachGroup(rowPlane, colPlane, rows, cols, rowStep,
               [&](float* rp, float* cp) {
                 __m128 c = _mm_loadu_ps(cp), r = _mm_loadu_ps(rp);
                 if (!unit) {
                   c = _mm_add_ps(sc, _mm_mul_ps(_mm_sub_ps(c, dc), k));
                   r = _mm_add_ps(sr, _mm_mul_ps(_mm_sub_ps(r, dr), k));
                 }
                 _mm_storeu_ps(cp, Clamp4(c, vLeft, vRight));
                 _mm_storeu_ps(rp, Clamp4(r, vTop, vBottom));
               });
}

// Reads exactly four samples with no alignment requirement and zeroes the upper half. A full
// 16-byte load would read past the four-tap window.
inline __m128i Load64(const int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The four lane sums of a, b, c and d, in that order.
inline __m128i Sum4(__m128i a, __m128i b, __m128i c, __m128i d) {
  // Each unpack pair adds lanes 0 and 2 and lanes 1 and 3, so ab holds a0+a2, b0+b2, a1+a3, b1+b3.
  // The 64-bit unpacks at the end bring the matching halves together and complete each sum in its
  // own lane.
  const __m128i ab =
      _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i cd =
      _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Handles four destination pixels per step: positions, indices and phases are computed in vectors,
// the window addresses are then formed lane by lane, and each plane is filtered from those
// addresses. The arithmetic follows Resample, so a change to limits, rounding or phases must be
// made in both.
void WarpResampleRow16SSE2(
    const float* rowPlane, const float* colPlane, const int16_t* sPtr,
    int16_t* dPtr, uint32_t rows, uint32_t cols, int32_t coordRowStep,
    int32_t sRowStep, int32_t dRowStep, uint32_t planes, int32_t sPlaneStep,
    int32_t dPlaneStep, const int16_t* weights, uint32_t taps, int32_t offset,
    uint32_t rowPhaseStride, uint32_t colPhaseStride, uint32_t phases,
    int32_t top, int32_t left, int32_t bottom, int32_t right) {
  // The code below is fixed to 16 weights per phase pair and to 32 phases, so other calls go to
  // the portable kernel.
  if (taps != 4 || (planes != 1 && planes != 3) || phases != 32) {
    WarpResampleRow16(rowPlane, colPlane, sPtr, dPtr, rows, cols, coordRowStep,
                      sRowStep, dRowStep, planes, sPlaneStep, dPlaneStep,
                      weights, taps, offset, rowPhaseStride, colPhaseStride,
                      phases, top, left, bottom, right);
    return;
  }
  // The limits of Resample with r = 2: bottom - r - 1 is bottom - 3, and top + r - 1 is top + 1.
  const __m128 rowHi = _mm_set1_ps(float(bottom - 3));
  const __m128 rowLo = _mm_set1_ps(float(top + 1));
  const __m128 colHi = _mm_set1_ps(float(right - 3));
  const __m128 colLo = _mm_set1_ps(float(left + 1));
  const __m128 fp = _mm_set1_ps(32.0f);
  const __m128i round = _mm_set1_epi32(8192);
  // floor for either sign: truncate, then step down where that rounded up.
  auto floor4 = [](__m128 v) {
    // The comparison mask is all ones, which is -1 as an integer. -1.25 truncates to -1, which is
    // greater than -1.25, so adding the mask gives -2; 2.5 truncates to 2 and stays.
    const __m128i t = _mm_cvttps_epi32(v);
    const __m128 up = _mm_cmpgt_ps(_mm_cvtepi32_ps(t), v);
    return _mm_add_epi32(t, _mm_castps_si128(up));
  };
  for (uint32_t i = 0; i < rows; ++i) {
    const float* rp = rowPlane + ptrdiff_t(i) * coordRowStep;
    const float* cp = colPlane + ptrdiff_t(i) * coordRowStep;
    int16_t* d = dPtr + ptrdiff_t(i) * dRowStep;
    for (uint32_t j = 0; j < cols; j += 4) {
      const uint32_t n = cols - j < 4 ? cols - j : 4;
      // Full groups go through the copy as well, so one path serves both them and the tail.
      alignas(16) float rv[4] = {}, cv[4] = {};
      std::memcpy(rv, rp + j, n * sizeof(float));
      std::memcpy(cv, cp + j, n * sizeof(float));
      // min before max, the reverse of Clamp4: a NaN position ends at the upper limit, as in
      // Resample. The limits must be applied before the positions turn into indices.
      const __m128 row = _mm_max_ps(_mm_min_ps(_mm_load_ps(rv), rowHi), rowLo);
      const __m128 col = _mm_max_ps(_mm_min_ps(_mm_load_ps(cv), colHi), colLo);
      const __m128i ri = floor4(row), ci = floor4(col);
      // Subtracting the floor leaves a fraction that is not negative, so truncation picks the same
      // phase as the portable cast.
      const __m128i pr = _mm_cvttps_epi32(
          _mm_mul_ps(_mm_sub_ps(row, _mm_cvtepi32_ps(ri)), fp));
      const __m128i pc = _mm_cvttps_epi32(
          _mm_mul_ps(_mm_sub_ps(col, _mm_cvtepi32_ps(ci)), fp));
      alignas(16) int32_t r4[4], c4[4], pr4[4], pc4[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(r4), ri);
      _mm_store_si128(reinterpret_cast<__m128i*>(c4), ci);
      _mm_store_si128(reinterpret_cast<__m128i*>(pr4), pr);
      _mm_store_si128(reinterpret_cast<__m128i*>(pc4), pc);
      const int16_t* s[4];
      __m128i w01[4], w23[4];
      for (uint32_t k = 0; k < 4; ++k) {
        // Lanes beyond a short tail repeat lane 0, so no other address is formed for them. Their
        // results are computed but not stored.
        const uint32_t kk = k < n ? k : 0;
        const int16_t* w = weights + uint32_t(pr4[kk]) * rowPhaseStride +
                           uint32_t(pc4[kk]) * colPhaseStride;
        // The 16 weights lie row by row: w01 takes tap rows 0 and 1, w23 rows 2 and 3. The loads
        // are unaligned because a phase may start at any element.
        w01[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
        w23[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
        // The address is that of the window's first tap in the first plane; the planes share it
        // and differ only by sPlaneStep.
        s[k] = sPtr + ptrdiff_t(r4[kk] + offset - top) * sRowStep +
               (c4[kk] + offset - left);
      }
      for (uint32_t plane = 0; plane < planes; ++plane) {
        __m128i acc[4];
        for (uint32_t k = 0; k < 4; ++k) {
          const int16_t* sp = s[k] + ptrdiff_t(plane) * sPlaneStep;
          // Tap row 0 fills the low four lanes and row 1 the high four, the layout of w01. The
          // weights are contiguous, but the source rows lie sRowStep apart, hence the separate
          // loads.
          const __m128i s01 =
              _mm_unpacklo_epi64(Load64(sp), Load64(sp + sRowStep));
          const __m128i s23 =
              _mm_unpacklo_epi64(Load64(sp + 2 * ptrdiff_t(sRowStep)),
                                 Load64(sp + 3 * ptrdiff_t(sRowStep)));
          // madd multiplies eight 16-bit pairs and adds neighbours into four 32-bit sums. acc[k]
          // therefore holds the total for pixel k still split over four lanes.
          acc[k] = _mm_add_epi32(_mm_madd_epi16(s01, w01[k]),
                                 _mm_madd_epi16(s23, w23[k]));
        }
        // Sum4 gathers the totals so that lane k belongs to pixel k. These are integer additions,
        // so their different order from the portable loop does not change the result; the
        // arithmetic shift keeps the sign.
        const __m128i sum = _mm_srai_epi32(
            _mm_add_epi32(Sum4(acc[0], acc[1], acc[2], acc[3]), round), 14);
        // The pack saturates to 16 bits, replacing the two limit tests of Resample: 40000 becomes
        // 32767. It takes two inputs, so sum is given twice and only the first four results are
        // used.
        alignas(16) int16_t out[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(out),
                        _mm_packs_epi32(sum, sum));
        // Copies n pixels, so a short tail leaves the destination beyond cols untouched.
        std::memcpy(d + ptrdiff_t(plane) * dPlaneStep + j, out,
                    n * sizeof(int16_t));
      }
    }
  }
}

}  // namespace

// Call this after AddWarpKernels on the same suite, or the portable forms replace these. The
// signatures must stay identical to the portable ones, since both sets go into the same fields.
void AddWarpKernelsSSE2(fk_kernel_suite& suite) {
  suite.WarpGrid32 = WarpGrid32SSE2;
  suite.WarpCalculatorRow32 = WarpCalculatorRow32SSE2;
  suite.WarpPerspective32 = WarpPerspective32SSE2;
  suite.WarpManualDistortion32 = WarpManualDistortion32SSE2;
  suite.WarpManualCA32 = WarpManualCA32SSE2;
  suite.WarpResampleRow16 = WarpResampleRow16SSE2;
}
