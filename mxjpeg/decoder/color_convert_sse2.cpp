/*
 * Converts rows in groups of sixteen pixels with 16-bit arithmetic. YCC8 does the colour
 * arithmetic on eight lanes, YCC16 joins two such halves into bytes, and the two RGB row functions
 * differ only in how they store them. Each row function returns the pixels done, a multiple of 16
 * that is 0 for rows shorter than that, and the caller converts the rest. No tables or shared
 * state are used.
 */
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "mxjpeg/decoder/color_convert.h"

namespace MXJPEG {

namespace {

// Eight pixels of R, G, B as 16-bit values before the final packing.
inline void YCC8(__m128i y, __m128i c1, __m128i c2, __m128i* r, __m128i* g,
                 __m128i* b) {
  // Chroma outside the range of valid streams is held at its ends.
  c1 = _mm_min_epi16(_mm_max_epi16(c1, _mm_set1_epi16(-1344)),
                     _mm_set1_epi16(1336));
  c2 = _mm_min_epi16(_mm_max_epi16(c2, _mm_set1_epi16(-1344)),
                     _mm_set1_epi16(1336));
  // 1024 is the level shift of 128 in eighths.
  const __m128i y2 = _mm_add_epi16(y, _mm_set1_epi16(1024));
  // 91881 does not fit 16 bits, so it is split into 65536 + 26345: c2 itself plus the high half of
  // a product. For c2 = 80 that is 80 + 32 = 112, or 14 levels.
  __m128i vr = _mm_add_epi16(_mm_add_epi16(y2, c2),
                             _mm_mulhi_epi16(c2, _mm_set1_epi16(26345)));
  // 46802 exceeds the signed range and needs the unsigned multiply, whose other operand must not
  // be negative; 1345 lifts the lowest chroma, -1344, to 1. This is why the clamp has to come
  // first.
  __m128i vg =
      _mm_sub_epi16(y2, _mm_mulhi_epu16(_mm_add_epi16(c2, _mm_set1_epi16(1345)),
                                        _mm_set1_epi16(int16_t(46802))));
  // Takes back what the 1345 added: 1345 * 46802 / 65536 is about 960.
  vg = _mm_add_epi16(vg, _mm_set1_epi16(960));
  vg = _mm_sub_epi16(vg, _mm_mulhi_epi16(c1, _mm_set1_epi16(22554)));
  // The same split and lift for blue: 116130 is 65536 + 50594, and 1344 brings the lowest chroma
  // to 0.
  __m128i vb =
      _mm_add_epi16(_mm_add_epi16(y2, c1),
                    _mm_mulhi_epu16(_mm_add_epi16(c1, _mm_set1_epi16(1344)),
                                    _mm_set1_epi16(int16_t(50594))));
  vb = _mm_sub_epi16(vb, _mm_set1_epi16(1038));
  const __m128i zero = _mm_setzero_si128();
  const __m128i four = _mm_set1_epi16(4);
  *r = _mm_srai_epi16(_mm_add_epi16(_mm_max_epi16(vr, zero), four), 3);
  *g = _mm_srai_epi16(_mm_add_epi16(_mm_max_epi16(vg, zero), four), 3);
  *b = _mm_srai_epi16(_mm_add_epi16(_mm_max_epi16(vb, zero), four), 3);
}

inline __m128i Load(const int16_t* p) {
  // The unaligned load lets a row start at any sample.
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Sixteen pixels as bytes of R, G and B.
inline void YCC16(const int16_t* y, const int16_t* cb, const int16_t* cr,
                  __m128i* r, __m128i* g, __m128i* b) {
  __m128i r0, g0, b0, r1, g1, b1;
  // The packs below saturate, so values above 255 become 255.
  YCC8(Load(y), Load(cb), Load(cr), &r0, &g0, &b0);
  YCC8(Load(y + 8), Load(cb + 8), Load(cr + 8), &r1, &g1, &b1);
  *r = _mm_packus_epi16(r0, r1);
  *g = _mm_packus_epi16(g0, g1);
  *b = _mm_packus_epi16(b0, b1);
}

}  // namespace

int32_t ConvertRowYCCToRGBSSE2(const int16_t* y, const int16_t* cb,
                               const int16_t* cr, int32_t width, uint8_t* r,
                               uint8_t* g, uint8_t* b, int32_t columnStep) {
  int32_t i = 0;
  for (; i + 16 <= width; i += 16) {
    __m128i vr, vg, vb;
    YCC16(y + i, cb + i, cr + i, &vr, &vg, &vb);
    if (columnStep == 1) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), vr);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), vg);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), vb);
    } else {
      // With other steps the bytes are placed one by one, leaving those between a plane's samples
      // untouched.
      alignas(16) uint8_t tr[16], tg[16], tb[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(tr), vr);
      _mm_store_si128(reinterpret_cast<__m128i*>(tg), vg);
      _mm_store_si128(reinterpret_cast<__m128i*>(tb), vb);
      for (int k = 0; k < 16; ++k) {
        const ptrdiff_t at = ptrdiff_t(i + k) * columnStep;
        r[at] = tr[k];
        g[at] = tg[k];
        b[at] = tb[k];
      }
    }
  }
  return i;
}

int32_t ConvertRowYCCToPackedSSE2(const int16_t* y, const int16_t* cb,
                                  const int16_t* cr, int32_t width,
                                  uint8_t* rgb, bool fill) {
  const int32_t step = fill ? 4 : 3;
  // rgb points at R, so the fill byte lies just before it.
  uint8_t* base = fill ? rgb - 1 : rgb;
  const __m128i x = fill ? _mm_set1_epi8(-1) : _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 16 <= width; i += 16) {
    __m128i vr, vg, vb;
    YCC16(y + i, cb + i, cr + i, &vr, &vg, &vb);
    // Four-byte pixels: X R G B, or R G B 0 written three bytes apart.
    __m128i px[4];
    if (fill) {
      // Pairing X with R and G with B, then interleaving the pairs, gives X R G B in memory order,
      // four pixels to a vector.
      const __m128i xr = _mm_unpacklo_epi8(x, vr),
                    xrh = _mm_unpackhi_epi8(x, vr);
      const __m128i gb = _mm_unpacklo_epi8(vg, vb),
                    gbh = _mm_unpackhi_epi8(vg, vb);
      px[0] = _mm_unpacklo_epi16(xr, gb);
      px[1] = _mm_unpackhi_epi16(xr, gb);
      px[2] = _mm_unpacklo_epi16(xrh, gbh);
      px[3] = _mm_unpackhi_epi16(xrh, gbh);
      // Sixteen pixels are exactly these 64 bytes, so nothing spills past the group.
      uint8_t* out = base + ptrdiff_t(i) * step;
      for (int k = 0; k < 4; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), px[k]);
      continue;
    }
    const __m128i rg = _mm_unpacklo_epi8(vr, vg),
                  rgh = _mm_unpackhi_epi8(vr, vg);
    const __m128i bx = _mm_unpacklo_epi8(vb, x), bxh = _mm_unpackhi_epi8(vb, x);
    px[0] = _mm_unpacklo_epi16(rg, bx);
    px[1] = _mm_unpackhi_epi16(rg, bx);
    px[2] = _mm_unpacklo_epi16(rgh, bxh);
    px[3] = _mm_unpackhi_epi16(rgh, bxh);
    alignas(16) uint32_t words[16];
    for (int k = 0; k < 4; ++k)
      _mm_store_si128(reinterpret_cast<__m128i*>(words + 4 * k), px[k]);
    uint8_t* out = base + ptrdiff_t(i) * 3;
    // Each four-byte store spills one byte onto the next pixel, which is
    // written after it; the last pixel of the row is written bytewise.
    const int whole = i + 16 < width ? 16 : 15;
    // At width 40 the group from pixel 16 spills a zero onto byte 96, the R of pixel 32, so the
    // caller has to write the remaining pixels afterwards.
    for (int k = 0; k < whole; ++k) std::memcpy(out + 3 * k, &words[k], 4);
    if (whole == 15) std::memcpy(out + 45, &words[15], 3);
  }
  return i;
}

int32_t ConvertRowGraySSE2(const int16_t* y, int32_t width, uint8_t* out) {
  const __m128i four = _mm_set1_epi16(4);
  const __m128i bias = _mm_set1_epi16(128);
  int32_t i = 0;
  for (; i + 16 <= width; i += 16) {
    // The saturating add matters for extreme samples: 32767 + 4 would wrap negative and come out
    // as 0 instead of 255.
    const __m128i a = _mm_add_epi16(
        _mm_srai_epi16(_mm_adds_epi16(Load(y + i), four), 3), bias);
    const __m128i b = _mm_add_epi16(
        _mm_srai_epi16(_mm_adds_epi16(Load(y + i + 8), four), 3), bias);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(a, b));
  }
  return i;
}

}  // namespace MXJPEG
