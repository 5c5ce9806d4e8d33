// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 forms of the in-place 3 by 3 matrices. The integer form multiplies
// 16-bit pairs into 32-bit sums and gives the portable results exactly.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

// One output plane of eight pixels: (c + m0 x0 + m1 x1 + m2 x2) >> shift,
// saturated. The constant is added to the remainder of the shifted sum so
// that no 32-bit intermediate overflows.
inline __m128i MatrixRow8(__m128i x01lo, __m128i x01hi, __m128i x2lo,
                          __m128i x2hi, __m128i m01, __m128i m2,
                          __m128i constant, __m128i remMask, __m128i shift) {
  // Interleaving x0 with x1 lets one madd form m0 x0 + m1 x1 for four pixels; x2 is interleaved
  // with zero and adds its own product.
  const __m128i alo =
      _mm_add_epi32(_mm_madd_epi16(x01lo, m01), _mm_madd_epi16(x2lo, m2));
  const __m128i ahi =
      _mm_add_epi32(_mm_madd_epi16(x01hi, m01), _mm_madd_epi16(x2hi, m2));
  // The split rests on sum = (sum >> shift) * 2^shift + remainder, which holds for negative sums
  // too because the shift is arithmetic. Adding the constant directly could wrap: coefficients
  // 30000 and -30000 at shift 14 with inputs -32768 and 32767 give -1966050000, and a constant of
  // -536862720 would take that past the 32-bit minimum.
  const __m128i qlo = _mm_sra_epi32(alo, shift);
  const __m128i qhi = _mm_sra_epi32(ahi, shift);
  const __m128i tlo = _mm_sra_epi32(
      _mm_add_epi32(_mm_and_si128(alo, remMask), constant), shift);
  const __m128i thi = _mm_sra_epi32(
      _mm_add_epi32(_mm_and_si128(ahi, remMask), constant), shift);
  // Packing saturates to -32768..32767, which is the clip to 0..65535 for values stored with 32768
  // taken off.
  return _mm_packs_epi32(_mm_add_epi32(qlo, tlo), _mm_add_epi32(qhi, thi));
}

void Matrix3x3Int16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                    uint32_t cols, int32_t rowStep, const int32_t* m,
                    uint32_t shift, uint32_t mode) {
  // Without this test a row of no columns could still be widened by its lead and rewrite samples.
  if (cols == 0) return;
  const int64_t k = 32768;
  const int64_t h = shift ? int64_t(1) << (shift - 1) : 0;
  // Each output as (constant + sum of m times the signed inputs).
  __m128i m01[3], m2[3], constant[3];
  for (int j = 0; j < 3; ++j) {
    const int32_t a = m[3 * j], b = m[3 * j + 1], c = m[3 * j + 2];
    // Biased samples are the unsigned values less 32768, so the constant puts k times the
    // coefficients back, adds half a unit for rounding and takes k off the output. Mode 2 treats
    // the second and third inputs as unbiased, and mode 1 leaves the second and third outputs
    // unbiased. For the identity at shift 14 in mode 0 the two k terms cancel, cst is 8192 and
    // each sample comes back unchanged.
    int64_t cst = h + k * a;
    if (mode != 2) cst += k * (int64_t(b) + c);
    if (!(mode == 1 && j > 0)) cst -= k << shift;
    m01[j] = _mm_set_epi16(int16_t(b), int16_t(a), int16_t(b), int16_t(a),
                           int16_t(b), int16_t(a), int16_t(b), int16_t(a));
    m2[j] = _mm_set_epi16(0, int16_t(c), 0, int16_t(c), 0, int16_t(c), 0,
                          int16_t(c));
    constant[j] = _mm_set1_epi32(int32_t(cst));
  }
  const __m128i remMask = _mm_set1_epi32(int32_t((int64_t(1) << shift) - 1));
  const __m128i sh = _mm_cvtsi32_si128(int(shift));
  const __m128i zero = _mm_setzero_si128();
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t off = ptrdiff_t(r) * rowStep;
    // Blocks begin lead samples before the area and run on to a whole group of eight, so
    // neighbours on both sides are transformed too: 10 columns with a lead of 3 rewrite 16 samples
    // in each plane. The lead of p0 serves all three planes.
    const uint32_t lead = LeadSamples(p0 + off);
    int16_t* a = p0 + off - lead;
    int16_t* b = p1 + off - lead;
    int16_t* c = p2 + off - lead;
    const uint32_t n = cols + lead;
    for (uint32_t i = 0; i < n; i += 8) {
      const __m128i x0 = _mm_loadu_si128(reinterpret_cast<__m128i*>(a + i));
      const __m128i x1 = _mm_loadu_si128(reinterpret_cast<__m128i*>(b + i));
      const __m128i x2 = _mm_loadu_si128(reinterpret_cast<__m128i*>(c + i));
      const __m128i x01lo = _mm_unpacklo_epi16(x0, x1);
      const __m128i x01hi = _mm_unpackhi_epi16(x0, x1);
      const __m128i x2lo = _mm_unpacklo_epi16(x2, zero);
      const __m128i x2hi = _mm_unpackhi_epi16(x2, zero);
      // All three outputs are computed before the first store, because the planes are overwritten
      // in place.
      __m128i out[3];
      for (int j = 0; j < 3; ++j)
        out[j] = MatrixRow8(x01lo, x01hi, x2lo, x2hi, m01[j], m2[j],
                            constant[j], remMask, sh);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), out[0]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), out[1]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), out[2]);
    }
  }
}

void Matrix3x3Float(float* p0, float* p1, float* p2, uint32_t rows,
                    uint32_t cols, int32_t rowStep, const float* m) {
  if (cols == 0) return;
  fk_sse2_denormal_guard guard;
  __m128 coef[9];
  for (int i = 0; i < 9; ++i) coef[i] = _mm_set1_ps(m[i]);
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t off = ptrdiff_t(r) * rowStep;
    const uint32_t lead = LeadSamples(p0 + off);
    float* a = p0 + off - lead;
    float* b = p1 + off - lead;
    float* c = p2 + off - lead;
    const uint32_t n = cols + lead;
    for (uint32_t i = 0; i < n; i += 4) {
      const __m128 x0 = _mm_loadu_ps(a + i);
      const __m128 x1 = _mm_loadu_ps(b + i);
      const __m128 x2 = _mm_loadu_ps(c + i);
      __m128 out[3];
      for (int j = 0; j < 3; ++j) {
        __m128 v = _mm_mul_ps(coef[3 * j + 2], x2);
        v = _mm_add_ps(v, _mm_mul_ps(coef[3 * j + 1], x1));
        v = _mm_add_ps(v, _mm_mul_ps(coef[3 * j], x0));
        // With a NaN, _mm_max_ps returns its second operand, so a NaN sum becomes 0; with the
        // operands swapped it would end up as 1.
        out[j] = _mm_min_ps(_mm_max_ps(v, zero), one);
      }
      _mm_storeu_ps(a + i, out[0]);
      _mm_storeu_ps(b + i, out[1]);
      _mm_storeu_ps(c + i, out[2]);
    }
  }
}

}  // namespace

// Replaces just these two slots and leaves the rest of the table as it was.
void AddImageStageKernelsSSE2(fk_kernel_suite& suite) {
  suite.Matrix3x3Int16 = Matrix3x3Int16;
  suite.Matrix3x3Float = Matrix3x3Float;
}
