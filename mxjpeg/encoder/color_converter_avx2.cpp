// The RGB conversion of packed three-byte pixels in AVX2, sixteen pixels
// (two groups of eight) per step, with the SSE2 form's 16-bit arithmetic
// (wrapping, exact) and so the portable results. This file alone is
// compiled for AVX2 and runs only when the processor has it; it calls no
// inline function shared with the rest of the library.
#include "mxjpeg/encoder/color_converter.h"

#include <immintrin.h>

namespace MXJPEG {

namespace {

// Shuffles that take plane c of pixels 0-7 of a group of 24 bytes into
// 16-bit lanes: bytes below 16 from the group's first 16 bytes (kFirst),
// the rest from its bytes 8-23 (kSecond); -1 leaves a zero.
struct PlaneShuffles {
  int8_t first[3][16] = {}, second[3][16] = {};
  constexpr PlaneShuffles() {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 8; ++i) {
        const int at = 3 * i + c;
        first[c][2 * i] = int8_t(at < 16 ? at : -1);
        second[c][2 * i] = int8_t(at < 16 ? -1 : at - 8);
        first[c][2 * i + 1] = second[c][2 * i + 1] = -1;
      }
  }
};
constexpr PlaneShuffles kShuffles;

__m256i Both(const int8_t* mask) {
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
  return _mm256_set_m128i(m, m);
}

__m256i Times(__m256i v, int16_t k) {
  return _mm256_mullo_epi16(v, _mm256_set1_epi16(k));
}

// Low half to `to`, high half `step` samples further on.
void StoreHalves(int16_t* to, ptrdiff_t step, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + step),
                   _mm256_extracti128_si256(v, 1));
}

}  // namespace

void RGBRunToYCCPackedAVX2(const uint8_t* pixels, int32_t groups,
                           ptrdiff_t outStep, int16_t* y, int16_t* cb,
                           int16_t* cr) {
  __m256i first[3], second[3];
  for (int c = 0; c < 3; ++c) {
    first[c] = Both(kShuffles.first[c]);
    second[c] = Both(kShuffles.second[c]);
  }
  const __m256i bias = _mm256_set1_epi16(int16_t(0x8000));
  int32_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    // Two groups of 24 bytes: each half of `a` holds a group's first 16
    // bytes, each half of `b` its bytes 8-23; exactly 48 bytes are read.
    const uint8_t* p = pixels + 24 * g;
    auto load = [](const uint8_t* at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    const __m256i a = _mm256_set_m128i(load(p + 24), load(p));
    const __m256i b = _mm256_set_m128i(load(p + 32), load(p + 8));
    __m256i plane[3];
    for (int c = 0; c < 3; ++c)
      plane[c] = _mm256_or_si256(_mm256_shuffle_epi8(a, first[c]),
                                 _mm256_shuffle_epi8(b, second[c]));
    const __m256i r = plane[0], gr = plane[1], bl = plane[2];
    const ptrdiff_t at = g * outStep;
    StoreHalves(
        y + at, outStep,
        _mm256_xor_si256(
            _mm256_add_epi16(_mm256_add_epi16(Times(r, 77), Times(gr, 150)),
                             Times(bl, 29)),
            bias));
    if (!cb) continue;
    StoreHalves(
        cb + at, outStep,
        _mm256_sub_epi16(_mm256_slli_epi16(bl, 7),
                         _mm256_add_epi16(Times(r, 43), Times(gr, 85))));
    StoreHalves(
        cr + at, outStep,
        _mm256_sub_epi16(_mm256_slli_epi16(r, 7),
                         _mm256_add_epi16(Times(gr, 107), Times(bl, 21))));
  }
  if (g < groups) {
    // An odd last group by the SSE2 step.
    const uint8_t* p = pixels + 24 * g;
    const uint8_t* const planes[3] = {p, p + 1, p + 2};
    const ptrdiff_t at = g * outStep;
    RGBToYCC8SSE2(planes, 3, y + at, cb ? cb + at : nullptr,
                  cr ? cr + at : nullptr);
  }
}

}  // namespace MXJPEG
