// SSE2 forms of the heal kernels. Rows run four samples at a time with
// unaligned loads and stores, and the last one to three samples through
// scalar steps in the same single-precision order, so no sample outside
// the area is read beyond the stencil or written.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "fk/local/kernels/fk_heal_kernels.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_heal_kernels {

namespace {

// Each shifted load lines up one neighbour for all four samples. The load at s + 2 ends at s + 5,
// which is the fourth sample's own far neighbour, so the group reads nothing that its four single
// stencils would not.
__m128 Biharmonic4(const float* s, ptrdiff_t rs) {
  const __m128 axial =
      _mm_add_ps(_mm_add_ps(_mm_loadu_ps(s - rs), _mm_loadu_ps(s + rs)),
                 _mm_add_ps(_mm_loadu_ps(s - 1), _mm_loadu_ps(s + 1)));
  const __m128 diagonal = _mm_add_ps(
      _mm_add_ps(_mm_loadu_ps(s - rs - 1), _mm_loadu_ps(s - rs + 1)),
      _mm_add_ps(_mm_loadu_ps(s + rs - 1), _mm_loadu_ps(s + rs + 1)));
  const __m128 far =
      _mm_add_ps(_mm_add_ps(_mm_loadu_ps(s - 2 * rs), _mm_loadu_ps(s + 2 * rs)),
                 _mm_add_ps(_mm_loadu_ps(s - 2), _mm_loadu_ps(s + 2)));
  // Biharmonic1 repeats this order of operations term by term. Float sums depend on their order,
  // so change both together, or a sample's value will depend on whether it falls in a group or in
  // the row's tail.
  __m128 x = _mm_mul_ps(_mm_set1_ps(12.0f), _mm_loadu_ps(s));
  x = _mm_add_ps(x, _mm_mul_ps(_mm_set1_ps(8.0f), axial));
  x = _mm_sub_ps(x, _mm_mul_ps(_mm_set1_ps(2.0f), diagonal));
  x = _mm_sub_ps(x, far);
  // 1/32 is a power of two and exact in float, so multiplying by it rounds just as a division by
  // 32 would.
  return _mm_mul_ps(x, _mm_set1_ps(1.0f / 32.0f));
}

float Biharmonic1(const float* s, ptrdiff_t rs) {
  const float axial = (s[-rs] + s[rs]) + (s[-1] + s[1]);
  const float diagonal = (s[-rs - 1] + s[-rs + 1]) + (s[rs - 1] + s[rs + 1]);
  const float far = (s[-2 * rs] + s[2 * rs]) + (s[-2] + s[2]);
  float x = 12.0f * s[0];
  x = x + 8.0f * axial;
  x = x - 2.0f * diagonal;
  x = x - far;
  return x * (1.0f / 32.0f);
}

// Sums the pair above, then the pair below, then both; Harmonic1 keeps the same grouping for the
// tail.
__m128 Harmonic4(const float* s, ptrdiff_t rs) {
  return _mm_mul_ps(
      _mm_add_ps(
          _mm_add_ps(_mm_loadu_ps(s - rs - 1), _mm_loadu_ps(s - rs + 1)),
          _mm_add_ps(_mm_loadu_ps(s + rs - 1), _mm_loadu_ps(s + rs + 1))),
      _mm_set1_ps(0.25f));
}

float Harmonic1(const float* s, ptrdiff_t rs) {
  return ((s[-rs - 1] + s[-rs + 1]) + (s[rs - 1] + s[rs + 1])) * 0.25f;
}

// Inside the mask the stencil, elsewhere the sample. The row's mask goes
// into a local copy padded with zeros; sixteen mask bytes at a time give
// four lane masks, and groups of four without a masked pixel are copied.
template <class Step4, class Step1>
void MaskedStep(const float* src, int32_t srcRowStep, float* dst,
                int32_t dstRowStep, const uint8_t* mask, int32_t maskRowStep,
                uint32_t rows, uint32_t cols, Step4 step4, Step1 step1) {
  // Room for the widest row plus 16 bytes of padding. The copy below does not check the width, so
  // callers must keep cols at or below kMaskedRowLimit.
  alignas(16) uint8_t local[kMaskedRowLimit + 16];
  const __m128i zero = _mm_setzero_si128();
  for (uint32_t r = 0; r < rows; ++r) {
    const float* s = src + ptrdiff_t(r) * srcRowStep;
    float* d = dst + ptrdiff_t(r) * dstRowStep;
    // The copy allows aligned loads of 16 bytes without reading past the end of the caller's mask
    // row. With 20 columns the second load takes bytes 16 to 31, of which 20 to 31 are padding.
    std::memcpy(local, mask + ptrdiff_t(r) * maskRowStep, cols);
    std::memset(local + cols, 0, 16);
    const uint32_t whole = cols & ~3u;
    // The step is 16 samples but whole is only a multiple of four, so the inner loop also checks
    // it. With 22 columns whole is 20: the second pass handles one group, and samples 20 and 21 go
    // to the scalar loop.
    for (uint32_t c = 0; c < whole; c += 16) {
      // All ones where the mask byte is zero.
      const __m128i outside = _mm_cmpeq_epi8(
          _mm_load_si128(reinterpret_cast<const __m128i*>(local + c)), zero);
      // One bit a pixel, set where the pixel is outside the mask.
      const int bits = _mm_movemask_epi8(outside);
      // Pairing each byte with itself, then each 16-bit pair with itself, stretches a mask byte to
      // a full 32-bit lane of ones or zeros. Byte k ends up in lane k % 4 of lanes[k / 4].
      const __m128i lo = _mm_unpacklo_epi8(outside, outside);
      const __m128i hi = _mm_unpackhi_epi8(outside, outside);
      const __m128i lanes[4] = {
          _mm_unpacklo_epi16(lo, lo), _mm_unpackhi_epi16(lo, lo),
          _mm_unpacklo_epi16(hi, hi), _mm_unpackhi_epi16(hi, hi)};
      for (uint32_t g = 0; g < 4 && c + 4 * g < whole; ++g) {
        const uint32_t at = c + 4 * g;
        // Mask bytes 1, 1, 0, 0 set bits 2 and 3, giving 12: a mixed group that needs the blend.
        // Only 0 and 15 take the shortcuts.
        const int nibble = (bits >> (4 * g)) & 15;
        if (nibble == 0) {  // all inside
          _mm_storeu_ps(d + at, step4(s + at, ptrdiff_t(srcRowStep)));
          continue;
        }
        const __m128 centre = _mm_loadu_ps(s + at);
        if (nibble == 15) {
          _mm_storeu_ps(d + at, centre);
          continue;
        }
        const __m128 out = _mm_castsi128_ps(lanes[g]);
        // The stencil runs for all four lanes, so the source must hold the neighbours of the
        // group's outside samples too. The blend then keeps the centre where out is ones and takes
        // the stencil elsewhere.
        const __m128 x = step4(s + at, ptrdiff_t(srcRowStep));
        _mm_storeu_ps(
            d + at, _mm_or_ps(_mm_and_ps(out, centre), _mm_andnot_ps(out, x)));
      }
    }
    // The one to three samples left over read the same local mask and match the lanes' choice one
    // by one.
    for (uint32_t c = whole; c < cols; ++c)
      d[c] = local[c] ? step1(s + c, ptrdiff_t(srcRowStep)) : s[c];
  }
}

}  // namespace

void HealTransfer32SSE2(const float* orig, int32_t origRowStep,
                        const float* srcHealed, int32_t srcRowStep,
                        float* dstHealed, int32_t dstRowStep, uint32_t rows,
                        uint32_t cols) {
  fk_sse2_denormal_guard guard;
  const __m128 floor4 = _mm_set1_ps(kMembraneFloor);
  const __m128 cap4 = _mm_set1_ps(kMaxTransferGain);
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  for (uint32_t r = 0; r < rows; ++r) {
    const float* v = orig + ptrdiff_t(r) * origRowStep;
    const float* p = srcHealed + ptrdiff_t(r) * srcRowStep;
    float* q = dstHealed + ptrdiff_t(r) * dstRowStep;
    uint32_t c = 0;
    for (; c + 4 <= cols; c += 4) {
      // The membrane is loaded before the store at the end of the pass, so updating it in place is
      // sound: no later group reads these samples.
      const __m128 q4 = _mm_loadu_ps(q + c);
      const __m128 p4 = _mm_loadu_ps(p + c);
      // The floor goes on the divisor before the division and the cap on the quotient after it, so
      // a zero source membrane under a positive q gives a gain of at most 8.
      const __m128 gain =
          _mm_min_ps(_mm_div_ps(q4, _mm_max_ps(p4, floor4)), cap4);
      const __m128 x =
          _mm_add_ps(q4, _mm_mul_ps(gain, _mm_sub_ps(_mm_loadu_ps(v + c), p4)));
      _mm_storeu_ps(q + c, _mm_min_ps(_mm_max_ps(x, zero), one));
    }
    // Finishes the row with the same steps in single precision, for up to three samples.
    for (; c < cols; ++c) {
      const float gain =
          std::min(q[c] / std::max(p[c], kMembraneFloor), kMaxTransferGain);
      q[c] = std::clamp(q[c] + gain * (v[c] - p[c]), 0.0f, 1.0f);
    }
  }
}

void BiharmonicSmooth32SSE2(const float* src, int32_t srcRowStep, float* dst,
                            int32_t dstRowStep, uint32_t rows, uint32_t cols) {
  fk_sse2_denormal_guard guard;
  for (uint32_t r = 0; r < rows; ++r) {
    const float* s = src + ptrdiff_t(r) * srcRowStep;
    float* d = dst + ptrdiff_t(r) * dstRowStep;
    uint32_t c = 0;
    // Written as c + 4 <= cols so that rows narrower than four samples skip straight to the scalar
    // loop.
    for (; c + 4 <= cols; c += 4)
      _mm_storeu_ps(d + c, Biharmonic4(s + c, srcRowStep));
    for (; c < cols; ++c) d[c] = Biharmonic1(s + c, srcRowStep);
  }
}

void HarmonicStep32SSE2(const float* src, int32_t srcRowStep, float* dst,
                        int32_t dstRowStep, const uint8_t* mask,
                        int32_t maskRowStep, uint32_t rows, uint32_t cols) {
  // A wider row would overrun MaskedStep's local mask buffer. The test comes before the guard, so
  // the portable step runs without flush-to-zero.
  if (cols > kMaskedRowLimit)
    return HarmonicStep32(src, srcRowStep, dst, dstRowStep, mask, maskRowStep,
                          rows, cols);
  fk_sse2_denormal_guard guard;
  MaskedStep(src, srcRowStep, dst, dstRowStep, mask, maskRowStep, rows, cols,
             Harmonic4, Harmonic1);
}

void BiharmonicStep32SSE2(const float* src, int32_t srcRowStep, float* dst,
                          int32_t dstRowStep, const uint8_t* mask,
                          int32_t maskRowStep, uint32_t rows, uint32_t cols) {
  // The same buffer limit as in HarmonicStep32SSE2.
  if (cols > kMaskedRowLimit)
    return BiharmonicStep32(src, srcRowStep, dst, dstRowStep, mask, maskRowStep,
                            rows, cols);
  fk_sse2_denormal_guard guard;
  MaskedStep(src, srcRowStep, dst, dstRowStep, mask, maskRowStep, rows, cols,
             Biharmonic4, Biharmonic1);
}

}  // namespace fk_heal_kernels

// Run this after AddHealKernels: it replaces four entries and leaves RetouchMaskedCopy32 as it
// was, and the reverse order would put the portable forms back.
void AddHealKernelsSSE2(fk_kernel_suite& suite) {
  using namespace fk_heal_kernels;
  suite.HealTransfer32 = HealTransfer32SSE2;
  suite.BiharmonicSmooth32 = BiharmonicSmooth32SSE2;
  suite.HarmonicStep32 = HarmonicStep32SSE2;
  suite.BiharmonicStep32 = BiharmonicStep32SSE2;
}
