// Small SSE2 helpers shared by the colour engine's *_sse2.cpp kernels:
// clipping with either treatment of NaN, the 15-bit limit and packing of
// 32-bit lanes into unsigned 16-bit samples. Included only by SSE2 sources.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace chrel::sse2 {

// Clip to 0..1 where NaN comes out as 1: max(0, NaN) keeps the NaN and
// min(NaN, 1) then gives 1.
inline __m128 ClipNaNToOne(__m128 v) {
  return _mm_min_ps(_mm_max_ps(_mm_setzero_ps(), v), _mm_set1_ps(1.0f));
}

// Clip to 0..1 where NaN comes out as 0, as the portable kernels clip.
inline __m128 ClipNaNToZero(__m128 v) {
  return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
}

// Unsigned 16-bit lanes limited to 32768.
inline __m128i Limit15(__m128i v) {
  return _mm_sub_epi16(v, _mm_subs_epu16(v, _mm_set1_epi16(int16_t(0x8000))));
}

// Eight 32-bit lanes holding 0..65535 packed into unsigned 16-bit lanes,
// without saturation (SSE2 has only the signed pack).
inline __m128i PackUnsigned16(__m128i lo, __m128i hi) {
  const __m128i bias = _mm_set1_epi32(32768);
  return _mm_xor_si128(
      _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias)),
      _mm_set1_epi16(int16_t(0x8000)));
}

// Four 16-bit samples from an address with any alignment.
inline __m128i Load4x16(const void* p) {
  return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
inline void Store4x16(void* p, __m128i v) {
  _mm_storel_epi64(static_cast<__m128i*>(p), v);
}

// Lanes 0 to 2 of a vector into three floats.
inline void Store3(float* p, __m128 v) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  std::memcpy(p, lanes, 3 * sizeof(float));
}

// Lane 3 of `keep` in place of lane 3 of `v`.
inline __m128 WithLane3(__m128 v, __m128 keep) {
  const __m128 mask =
      _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));  // lane 3 only
  return _mm_or_ps(_mm_andnot_ps(mask, v), _mm_and_ps(mask, keep));
}

inline uint32_t Word32(__m128i v) { return uint32_t(_mm_cvtsi128_si32(v)); }

}  // namespace chrel::sse2
