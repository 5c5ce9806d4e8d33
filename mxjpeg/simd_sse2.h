// Small SSE2 helpers shared by the codec's vector kernels.
#pragma once

#include <emmintrin.h>

namespace MXJPEG {

// Low 32 bits of each lane's product; SSE2 has no 32-bit multiply-low.
inline __m128i MulLo32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

}  // namespace MXJPEG
