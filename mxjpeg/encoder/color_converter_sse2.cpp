// SSE2 forms of the RGB conversion's inner steps. The weighted sums are
// formed in 16-bit lanes that may wrap: every result lies within -32768..
// 32767, so arithmetic modulo 2^16 gives it exactly.
#include "mxjpeg/encoder/color_converter.h"

#include <emmintrin.h>

namespace MXJPEG {

namespace {

// Eight samples `step` bytes apart as 16-bit lanes.
__m128i Gather8(const uint8_t* p, ptrdiff_t step) {
  return _mm_setr_epi16(p[0], p[step], p[2 * step], p[3 * step], p[4 * step],
                        p[5 * step], p[6 * step], p[7 * step]);
}

__m128i Times(__m128i v, int16_t k) {
  return _mm_mullo_epi16(v, _mm_set1_epi16(k));
}

void Store8(int16_t* to, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}

// 77 r + 150 g + 29 b - 32768, then the two colour differences.
__m128i Luma(__m128i r, __m128i g, __m128i b) {
  return _mm_xor_si128(
      _mm_add_epi16(_mm_add_epi16(Times(r, 77), Times(g, 150)), Times(b, 29)),
      _mm_set1_epi16(int16_t(0x8000)));
}
__m128i ChromaBlue(__m128i r, __m128i g, __m128i b) {
  return _mm_sub_epi16(_mm_slli_epi16(b, 7),
                       _mm_add_epi16(Times(r, 43), Times(g, 85)));
}
__m128i ChromaRed(__m128i r, __m128i g, __m128i b) {
  return _mm_sub_epi16(_mm_slli_epi16(r, 7),
                       _mm_add_epi16(Times(g, 107), Times(b, 21)));
}

// The truncated means of eight 2x2 groups of one plane.
__m128i Mean2x2(const uint8_t* top, const uint8_t* bottom, ptrdiff_t step) {
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i left = _mm_add_epi16(Gather8(top, step), Gather8(bottom, step));
  const __m128i right = _mm_add_epi16(Gather8(top + 8 * step, step),
                                      Gather8(bottom + 8 * step, step));
  const __m128i sums =
      _mm_packs_epi32(_mm_madd_epi16(left, ones), _mm_madd_epi16(right, ones));
  return _mm_srli_epi16(sums, 2);
}

}  // namespace

void RGBToYCC8SSE2(const uint8_t* const planes[3], ptrdiff_t step, int16_t* y,
                   int16_t* cb, int16_t* cr) {
  const __m128i r = Gather8(planes[0], step);
  const __m128i g = Gather8(planes[1], step);
  const __m128i b = Gather8(planes[2], step);
  Store8(y, Luma(r, g, b));
  if (!cb) return;
  Store8(cb, ChromaBlue(r, g, b));
  Store8(cr, ChromaRed(r, g, b));
}

void RGBToChroma2x2SSE2(const uint8_t* const top[3],
                        const uint8_t* const bottom[3], ptrdiff_t step,
                        int16_t* cb, int16_t* cr) {
  const __m128i r = Mean2x2(top[0], bottom[0], step);
  const __m128i g = Mean2x2(top[1], bottom[1], step);
  const __m128i b = Mean2x2(top[2], bottom[2], step);
  Store8(cb, ChromaBlue(r, g, b));
  Store8(cr, ChromaRed(r, g, b));
}

}  // namespace MXJPEG
