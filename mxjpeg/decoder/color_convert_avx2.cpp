// The decoder's conversion to packed RGB in AVX2: the SSE2 form's 16-bit
// arithmetic on sixteen lanes, so its pixels exactly, and the three-byte
// pixels made by byte shuffles. This file alone is compiled for AVX2 and
// runs only when the processor has it; its helpers have internal linkage.
#include <immintrin.h>

#include <cstddef>

#include "mxjpeg/decoder/color_convert.h"

namespace MXJPEG {

namespace {

__m256i Load(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// A constant hidden from the compiler, so that it is made once: from an
// immediate GCC broadcasts it afresh in every iteration of the row loop,
// which cost more than the conversion's own arithmetic.
__m256i Kept(__m256i v) {
  asm("" : "+x"(v));
  return v;
}

// The conversion's constants, made once a row.
struct Constants {
  __m256i chromaMin = Kept(_mm256_set1_epi16(-1344));
  __m256i chromaMax = Kept(_mm256_set1_epi16(1336));
  __m256i bias = Kept(_mm256_set1_epi16(1024));
  __m256i redCr = Kept(_mm256_set1_epi16(26345));
  __m256i greenCrBias = Kept(_mm256_set1_epi16(1345));
  __m256i greenCr = Kept(_mm256_set1_epi16(int16_t(46802)));
  __m256i greenBias = Kept(_mm256_set1_epi16(960));
  __m256i greenCb = Kept(_mm256_set1_epi16(22554));
  __m256i blueCbBias = Kept(_mm256_set1_epi16(1344));
  __m256i blueCb = Kept(_mm256_set1_epi16(int16_t(50594)));
  __m256i blueBias = Kept(_mm256_set1_epi16(1038));
  __m256i four = Kept(_mm256_set1_epi16(4));
};

// Sixteen pixels of R, G, B as 16-bit values, as the SSE2 form's YCC8.
inline void YCC16(const Constants& k, __m256i y, __m256i c1, __m256i c2,
                  __m256i* r, __m256i* g, __m256i* b) {
  // Chroma outside the range of valid streams is held at its ends.
  c1 = _mm256_min_epi16(_mm256_max_epi16(c1, k.chromaMin), k.chromaMax);
  c2 = _mm256_min_epi16(_mm256_max_epi16(c2, k.chromaMin), k.chromaMax);
  const __m256i y2 = _mm256_add_epi16(y, k.bias);
  __m256i vr = _mm256_add_epi16(_mm256_add_epi16(y2, c2),
                                _mm256_mulhi_epi16(c2, k.redCr));
  __m256i vg = _mm256_sub_epi16(
      y2, _mm256_mulhi_epu16(_mm256_add_epi16(c2, k.greenCrBias), k.greenCr));
  vg = _mm256_add_epi16(vg, k.greenBias);
  vg = _mm256_sub_epi16(vg, _mm256_mulhi_epi16(c1, k.greenCb));
  __m256i vb = _mm256_add_epi16(
      _mm256_add_epi16(y2, c1),
      _mm256_mulhi_epu16(_mm256_add_epi16(c1, k.blueCbBias), k.blueCb));
  vb = _mm256_sub_epi16(vb, k.blueBias);
  const __m256i zero = _mm256_setzero_si256();
  *r = _mm256_srai_epi16(_mm256_add_epi16(_mm256_max_epi16(vr, zero), k.four),
                         3);
  *g = _mm256_srai_epi16(_mm256_add_epi16(_mm256_max_epi16(vg, zero), k.four),
                         3);
  *b = _mm256_srai_epi16(_mm256_add_epi16(_mm256_max_epi16(vb, zero), k.four),
                         3);
}

// Thirty-two pixels as bytes of R, G and B in pixel order.
inline void YCC32(const Constants& k, const int16_t* y, const int16_t* cb,
                  const int16_t* cr, __m256i* r, __m256i* g, __m256i* b) {
  __m256i r0, g0, b0, r1, g1, b1;
  YCC16(k, Load(y), Load(cb), Load(cr), &r0, &g0, &b0);
  YCC16(k, Load(y + 16), Load(cb + 16), Load(cr + 16), &r1, &g1, &b1);
  // The pack interleaves the halves; the permute puts them back in order.
  *r = _mm256_permute4x64_epi64(_mm256_packus_epi16(r0, r1), 0xD8);
  *g = _mm256_permute4x64_epi64(_mm256_packus_epi16(g0, g1), 0xD8);
  *b = _mm256_permute4x64_epi64(_mm256_packus_epi16(b0, b1), 0xD8);
}

// Shuffles that place plane c's bytes of sixteen pixels into part k (bytes
// 16k..16k+15) of their 48 packed bytes; -1 leaves a zero.
struct PackShuffles {
  int8_t at[3][3][16] = {};  // [part][plane][byte]
  constexpr PackShuffles() {
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i) {
          const int byte = 16 * k + i;
          at[k][c][i] = int8_t(byte % 3 == c ? byte / 3 : -1);
        }
  }
};
constexpr PackShuffles kPack;

__m256i Both(const int8_t* mask) {
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
  return _mm256_set_m128i(m, m);
}

void Store(uint8_t* to, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
}

}  // namespace

int32_t ConvertRowYCCToPackedAVX2(const int16_t* y, const int16_t* cb,
                                  const int16_t* cr, int32_t width,
                                  uint8_t* rgb, bool fill) {
  const Constants k;
  __m256i shuffles[3][3];
  for (int part = 0; part < 3; ++part)
    for (int c = 0; c < 3; ++c)
      shuffles[part][c] = Kept(Both(kPack.at[part][c]));
  int32_t i = 0;
  for (; i + 32 <= width; i += 32) {
    __m256i vr, vg, vb;
    YCC32(k, y + i, cb + i, cr + i, &vr, &vg, &vb);
    if (fill) {
      // Four-byte pixels 255 R G B from the byte before R; each half of
      // a vector holds eight pixels, which the permutes put in order.
      uint8_t* out = rgb - 1 + ptrdiff_t(i) * 4;
      const __m256i x = _mm256_set1_epi8(-1);
      const __m256i xr = _mm256_unpacklo_epi8(x, vr);
      const __m256i xrh = _mm256_unpackhi_epi8(x, vr);
      const __m256i gb = _mm256_unpacklo_epi8(vg, vb);
      const __m256i gbh = _mm256_unpackhi_epi8(vg, vb);
      const __m256i p0 = _mm256_unpacklo_epi16(xr, gb);    // 0-3, 16-19
      const __m256i p1 = _mm256_unpackhi_epi16(xr, gb);    // 4-7, 20-23
      const __m256i p2 = _mm256_unpacklo_epi16(xrh, gbh);  // 8-11, 24-27
      const __m256i p3 = _mm256_unpackhi_epi16(xrh, gbh);  // 12-15, 28-31
      Store(out, _mm256_permute2x128_si256(p0, p1, 0x20));
      Store(out + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
      Store(out + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
      Store(out + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
      continue;
    }
    // Parts 0-2 of the 48 bytes of pixels 0-15 (low halves) and of
    // pixels 16-31 (high halves).
    __m256i part[3];
    for (int n = 0; n < 3; ++n)
      part[n] = _mm256_or_si256(
          _mm256_or_si256(_mm256_shuffle_epi8(vr, shuffles[n][0]),
                          _mm256_shuffle_epi8(vg, shuffles[n][1])),
          _mm256_shuffle_epi8(vb, shuffles[n][2]));
    uint8_t* out = rgb + ptrdiff_t(i) * 3;
    Store(out, _mm256_permute2x128_si256(part[0], part[1], 0x20));
    Store(out + 32, _mm256_permute2x128_si256(part[2], part[0], 0x30));
    Store(out + 64, _mm256_permute2x128_si256(part[1], part[2], 0x31));
  }
  // A last group of sixteen by the SSE2 step.
  return i + ConvertRowYCCToPackedSSE2(
                 y + i, cb + i, cr + i, width - i,
                 fill ? rgb + ptrdiff_t(i) * 4 : rgb + ptrdiff_t(i) * 3, fill);
}

}  // namespace MXJPEG
