// Helpers shared by the SSE2 kernel sources: the control-register guard
// that float kernels hold while they run, the row-edge rule that lets a
// kernel work on whole aligned groups, the perceptual square-root
// estimate and 16-bit table lookups of eight lanes and of a row. Included
// only by *_sse2.cpp files (x86-64 builds).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/cpu.h"

// Sets flush-to-zero and denormals-are-zero where the processor allows
// them, and puts the register back on scope exit.
class fk_sse2_denormal_guard {
 public:
  fk_sse2_denormal_guard() : fSaved(_mm_getcsr()) {
    _mm_setcsr(fSaved | (platform::GetMXCSRMask() & 0x8040u));
  }
  ~fk_sse2_denormal_guard() { _mm_setcsr(fSaved); }
  fk_sse2_denormal_guard(const fk_sse2_denormal_guard&) = delete;
  fk_sse2_denormal_guard& operator=(const fk_sse2_denormal_guard&) = delete;

 private:
  unsigned fSaved;
};

// Samples the destination pointer lies past its 16-byte boundary; a row
// kernel steps both pointers back by this many samples and widens the row,
// rewriting the neighbours in the buffers' slack.
template <class D>
inline uint32_t LeadSamples(const D* dPtr) {
  return uint32_t((reinterpret_cast<uintptr_t>(dPtr) & 15) / sizeof(D));
}

// Eight entries of a 65536-entry table, by the unsigned 16-bit lanes of
// `indices`; extract and insert keep the lanes in registers.
inline __m128i LookupTable8(__m128i indices, const uint16_t* table) {
  __m128i o = _mm_cvtsi32_si128(table[_mm_extract_epi16(indices, 0)]);
  o = _mm_insert_epi16(o, table[_mm_extract_epi16(indices, 1)], 1);
  o = _mm_insert_epi16(o, table[_mm_extract_epi16(indices, 2)], 2);
  o = _mm_insert_epi16(o, table[_mm_extract_epi16(indices, 3)], 3);
  o = _mm_insert_epi16(o, table[_mm_extract_epi16(indices, 4)], 4);
  o = _mm_insert_epi16(o, table[_mm_extract_epi16(indices, 5)], 5);
  o = _mm_insert_epi16(o, table[_mm_extract_epi16(indices, 6)], 6);
  o = _mm_insert_epi16(o, table[_mm_extract_epi16(indices, 7)], 7);
  return o;
}

// A 65536-entry table read eight samples at a time: the indices come out
// of one vector load and the results go back into one, which beats a load
// and a store of each sample. Signed samples index from the table's middle;
// both the index and the result flip their sign bit. Exactly `count`
// samples are written (in place or into another row), the last few one by
// one.
template <bool Signed, class T>
inline void LookupRowSSE2(const T* sPtr, T* dPtr, uint32_t count,
                          const uint16_t* table) {
  const __m128i flip =
      Signed ? _mm_set1_epi16(int16_t(0x8000)) : _mm_setzero_si128();
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_xor_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(sPtr + i)), flip);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dPtr + i),
                     _mm_xor_si128(LookupTable8(v, table), flip));
  }
  const uint16_t bias = Signed ? 0x8000 : 0;
  for (; i < count; ++i) dPtr[i] = T(table[uint16_t(sPtr[i]) ^ bias] ^ bias);
}

// (sqrt(x + 1/256) - 1/16) * 1.0644512 per lane, through the reciprocal
// square-root estimate refined by one Newton step.
inline __m128 SqrtEncode4(__m128 x) {
  const __m128 xp = _mm_add_ps(x, _mm_set1_ps(0.00390625f));
  __m128 r = _mm_rsqrt_ps(xp);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 one = _mm_set1_ps(1.0f);
  r = _mm_add_ps(r,
                 _mm_mul_ps(_mm_mul_ps(half, r),
                            _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(r, r), xp))));
  const __m128 root = _mm_mul_ps(r, xp);
  return _mm_mul_ps(_mm_sub_ps(root, _mm_set1_ps(0.0625f)),
                    _mm_set1_ps(1.0644512f));
}
