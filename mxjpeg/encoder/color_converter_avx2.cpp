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

// The weight is hidden from the compiler, which would otherwise spell a
// product by a known constant out in shifts and adds: several operations
// where one multiply does.
__m256i Times(__m256i v, int16_t k) {
  __m256i weight = _mm256_set1_epi16(k);
  asm("" : "+x"(weight));
  return _mm256_mullo_epi16(v, weight);
}

// Low half to `to`, high half `step` samples further on.
void StoreHalves(int16_t* to, ptrdiff_t step, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + step),
                   _mm256_extracti128_si256(v, 1));
}

struct Planes16 {
  __m256i r, g, b;
};

// Two groups of eight packed pixels (24 bytes each, at p and q): each half
// of `a` holds a group's first 16 bytes, each half of `b` its bytes 8-23;
// exactly the groups' bytes are read.
[[gnu::always_inline]] inline Planes16 Packed16(const uint8_t* p,
                                                const uint8_t* q) {
  auto load = [](const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const __m256i a = _mm256_set_m128i(load(q), load(p));
  const __m256i b = _mm256_set_m128i(load(q + 8), load(p + 8));
  __m256i plane[3];
  for (int c = 0; c < 3; ++c)
    plane[c] =
        _mm256_or_si256(_mm256_shuffle_epi8(a, Both(kShuffles.first[c])),
                        _mm256_shuffle_epi8(b, Both(kShuffles.second[c])));
  return {plane[0], plane[1], plane[2]};
}

// 77 r + 150 g + 29 b - 32768, then the two colour differences.
__m256i Luma(const Planes16& p) {
  return _mm256_xor_si256(
      _mm256_add_epi16(_mm256_add_epi16(Times(p.r, 77), Times(p.g, 150)),
                       Times(p.b, 29)),
      _mm256_set1_epi16(int16_t(0x8000)));
}
__m256i ChromaBlue(const Planes16& p) {
  return _mm256_sub_epi16(_mm256_slli_epi16(p.b, 7),
                          _mm256_add_epi16(Times(p.r, 43), Times(p.g, 85)));
}
__m256i ChromaRed(const Planes16& p) {
  return _mm256_sub_epi16(_mm256_slli_epi16(p.r, 7),
                          _mm256_add_epi16(Times(p.g, 107), Times(p.b, 21)));
}

// The truncated means of the sixteen 2x2 groups of one plane's pixels
// 0-15 (first) and 16-31 (second) of two rows, in order: the pair sums
// come out a quarter at a time, which the permute puts back in order.
__m256i Means(__m256i firstTop, __m256i firstBottom, __m256i secondTop,
              __m256i secondBottom) {
  const __m256i pairs =
      _mm256_hadd_epi16(_mm256_add_epi16(firstTop, firstBottom),
                        _mm256_add_epi16(secondTop, secondBottom));
  return _mm256_srli_epi16(_mm256_permute4x64_epi64(pairs, 0xD8), 2);
}

// Runs of 2x2 colour differences of packed pixels, two groups of sixteen
// pixels (`groupBytes` apart) of both rows a step, with their luma when
// kLuma; an odd last group goes to the SSE2 step.
template <bool kLuma>
void Runs2x2(const uint8_t* top, const uint8_t* bottom, int32_t groups,
             ptrdiff_t groupBytes, ptrdiff_t outStep, int16_t* yTop,
             int16_t* yBottom, int16_t* cb, int16_t* cr) {
  int32_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    Planes16 t[2], b[2];
    for (int half = 0; half < 2; ++half) {
      const ptrdiff_t from = (g + half) * groupBytes;
      t[half] = Packed16(top + from, top + from + 24);
      b[half] = Packed16(bottom + from, bottom + from + 24);
      if (kLuma) {
        const ptrdiff_t at = 2 * (g + half) * outStep;
        StoreHalves(yTop + at, outStep, Luma(t[half]));
        StoreHalves(yBottom + at, outStep, Luma(b[half]));
      }
    }
    const Planes16 m = {Means(t[0].r, b[0].r, t[1].r, b[1].r),
                        Means(t[0].g, b[0].g, t[1].g, b[1].g),
                        Means(t[0].b, b[0].b, t[1].b, b[1].b)};
    StoreHalves(cb + g * outStep, outStep, ChromaBlue(m));
    StoreHalves(cr + g * outStep, outStep, ChromaRed(m));
  }
  if (g < groups) {
    const uint8_t* t = top + g * groupBytes;
    const uint8_t* b = bottom + g * groupBytes;
    const uint8_t* const tp[3] = {t, t + 1, t + 2};
    const uint8_t* const bp[3] = {b, b + 1, b + 2};
    if (kLuma)
      RGBRunToYCC420SSE2(tp, bp, 3, 1, outStep, yTop + 2 * g * outStep,
                         yBottom + 2 * g * outStep, cb + g * outStep,
                         cr + g * outStep);
    else
      RGBToChroma2x2SSE2(tp, bp, 3, cb + g * outStep, cr + g * outStep);
  }
}

}  // namespace

void RGBRunToYCCPackedAVX2(const uint8_t* pixels, int32_t groups,
                           ptrdiff_t groupStride, ptrdiff_t outStep, int16_t* y,
                           int16_t* cb, int16_t* cr) {
  const ptrdiff_t bytes = 3 * groupStride;
  int32_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    const uint8_t* from = pixels + g * bytes;
    const Planes16 p = Packed16(from, from + bytes);
    const ptrdiff_t at = g * outStep;
    StoreHalves(y + at, outStep, Luma(p));
    if (!cb) continue;
    StoreHalves(cb + at, outStep, ChromaBlue(p));
    StoreHalves(cr + at, outStep, ChromaRed(p));
  }
  if (g < groups) {
    // An odd last group by the SSE2 step.
    const uint8_t* p = pixels + g * bytes;
    const uint8_t* const planes[3] = {p, p + 1, p + 2};
    const ptrdiff_t at = g * outStep;
    RGBToYCC8SSE2(planes, 3, y + at, cb ? cb + at : nullptr,
                  cr ? cr + at : nullptr);
  }
}

void RGBRunToChroma2x2PackedAVX2(const uint8_t* top, const uint8_t* bottom,
                                 int32_t groups, ptrdiff_t groupStride,
                                 ptrdiff_t outStep, int16_t* cb, int16_t* cr) {
  Runs2x2<false>(top, bottom, groups, 3 * groupStride, outStep, nullptr,
                 nullptr, cb, cr);
}

void RGBRunToYCC420PackedAVX2(const uint8_t* top, const uint8_t* bottom,
                              int32_t groups, ptrdiff_t outStep, int16_t* yTop,
                              int16_t* yBottom, int16_t* cb, int16_t* cr) {
  Runs2x2<true>(top, bottom, groups, 48, outStep, yTop, yBottom, cb, cr);
}

}  // namespace MXJPEG
