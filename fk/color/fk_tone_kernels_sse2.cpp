// SSE2 forms of the hue-keeping tone kernel, the luminance and
// colour-difference conversions and the per-plane tables. The first three
// work on the aligned groups of eight around each row, inside the pipe
// buffers' spare samples; the tables write only the area.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "fk/color/fk_color_kernel_families.h"
#include "fk/color/fk_color_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

inline __m128i Load(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(int16_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Select16(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
// Sign-extended low and high halves.
inline __m128i Low32(__m128i v) {
  return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}
inline __m128i High32(__m128i v) {
  return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
}

// Eight table lookups by the signed-offset samples of `v`, as unsigned
// 16-bit lanes.
inline __m128i Lookup8(__m128i v, const uint16_t* table) {
  // Flipping the top bit adds 32768, so sample -32768 reads entry 0, 0 reads entry 32768 and 32767
  // reads entry 65535; the table needs all 65536 entries.
  return LookupTable8(_mm_xor_si128(v, _mm_set1_epi16(-32768)), table);
}

// Sends only the largest and smallest channel through the table and puts the middle one between
// the two results at the relative position it had before. With lo 0, mid 100, hi 400 and table
// results 1000 and 3000, the middle becomes 1000 + 2000 x 100 / 400 = 1500.
void RGBTone16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
               uint32_t cols, int32_t rowStep, const uint16_t* table) {
  if (rows == 0 || cols == 0) return;
  const uint32_t lead = LeadSamples(p0);
  // Rounds up to whole groups of eight: lead 3 and 10 columns give (10 + 3 + 7) & ~7 = 16. Samples
  // on both sides of the area are overwritten too, so all three planes need that room on every
  // row, measured with the lead of p0.
  const uint32_t count = (cols + lead + 7) & ~7u;
  const __m128i zero = _mm_setzero_si128();
  const __m128i flip = _mm_set1_epi16(-32768);
  const __m128 oneF = _mm_set1_ps(1.0f);
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* c0 = p0 + ptrdiff_t(r) * rowStep - lead;
    int16_t* c1 = p1 + ptrdiff_t(r) * rowStep - lead;
    int16_t* c2 = p2 + ptrdiff_t(r) * rowStep - lead;
    for (uint32_t x = 0; x < count; x += 8) {
      const __m128i a = Load(c0 + x);
      const __m128i b = Load(c1 + x);
      const __m128i c = Load(c2 + x);
      // The sum below may wrap: 30000 + 20000 + 10000 becomes -5536, yet taking away 30000 and
      // 10000 wraps back to 20000, as the middle value itself fits in 16 bits.
      const __m128i hi = _mm_max_epi16(_mm_max_epi16(a, b), c);
      const __m128i lo = _mm_min_epi16(_mm_min_epi16(a, b), c);
      // Wrapping arithmetic gives the middle channel exactly.
      const __m128i mid = _mm_sub_epi16(
          _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(a, b), c), hi), lo);
      const __m128i tHi = Lookup8(hi, table);
      const __m128i tLo = Lookup8(lo, table);
      __m128i result[2];
      for (int half = 0; half < 2; ++half) {
        const __m128i th = half ? _mm_unpackhi_epi16(tHi, zero)
                                : _mm_unpacklo_epi16(tHi, zero);
        const __m128i tl = half ? _mm_unpackhi_epi16(tLo, zero)
                                : _mm_unpacklo_epi16(tLo, zero);
        const __m128i h32 = half ? High32(hi) : Low32(hi);
        const __m128i l32 = half ? High32(lo) : Low32(lo);
        const __m128i m32 = half ? High32(mid) : Low32(mid);
        // Where all three channels are equal the span is 0. The floor of 1 avoids 0 / 0, and since
        // mid - lo is 0 too, q becomes 0.
        const __m128 den =
            _mm_max_ps(_mm_cvtepi32_ps(_mm_sub_epi32(h32, l32)), oneF);
        const __m128 num = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(th, tl)),
                                      _mm_cvtepi32_ps(_mm_sub_epi32(m32, l32)));
        const __m128i q = _mm_cvtps_epi32(_mm_div_ps(num, den));
        // The offset has to come off before the pack, which saturates to signed 16 bits: 40000
        // would clamp to 32767, while 40000 - 32768 = 7232 passes intact.
        result[half] =
            _mm_sub_epi32(_mm_add_epi32(tl, q), _mm_set1_epi32(32768));
      }
      const __m128i tMid = _mm_packs_epi32(result[0], result[1]);
      const __m128i tH = _mm_xor_si128(tHi, flip);
      const __m128i tL = _mm_xor_si128(tLo, flip);
      int16_t* dst[3] = {c0 + x, c1 + x, c2 + x};
      const __m128i in[3] = {a, b, c};
      for (int k = 0; k < 3; ++k) {
        // Matching by value returns each result to its own channel without tracking the order, and
        // channels that tie get the same result.
        const __m128i isHi = _mm_cmpeq_epi16(in[k], hi);
        const __m128i isLo = _mm_cmpeq_epi16(in[k], lo);
        Store(dst[k], Select16(isHi, tH, Select16(isLo, tL, tMid)));
      }
    }
  }
}

// kr x max(p - y, 0) - kr x max(y - p, 0) with unsigned 16 by 16 bit
// products, so that no difference has to fit a signed 16-bit lane.
inline __m128i ScaledDifference(__m128i pu, __m128i yu, __m128i k, int half) {
  // Saturating subtraction leaves at most one of pos and neg nonzero in a lane. The product halves
  // interleave into 32-bit values, and 2048 rounds the shift by 12. For p 1000, y 1200 and k 2048,
  // neg is 200, its product 409600, and (-409600 + 2048) >> 12 = -100.
  const __m128i pos = _mm_subs_epu16(pu, yu);
  const __m128i neg = _mm_subs_epu16(yu, pu);
  const __m128i plo = _mm_mullo_epi16(pos, k);
  const __m128i phi = _mm_mulhi_epu16(pos, k);
  const __m128i nlo = _mm_mullo_epi16(neg, k);
  const __m128i nhi = _mm_mulhi_epu16(neg, k);
  const __m128i p =
      half ? _mm_unpackhi_epi16(plo, phi) : _mm_unpacklo_epi16(plo, phi);
  const __m128i n =
      half ? _mm_unpackhi_epi16(nlo, nhi) : _mm_unpacklo_epi16(nlo, nhi);
  return _mm_srai_epi32(
      _mm_add_epi32(_mm_sub_epi32(p, n), _mm_set1_epi32(2048)), 12);
}

void RGBToYCC16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                uint32_t cols, int32_t rowStep, int32_t kr, int32_t kb) {
  // ScaledDifference needs factors of at most 32767: 65535 x 32767 + 2048 = 2147387393 still fits
  // a signed 32-bit lane. Other factors hand over the whole call before any sample has changed.
  if (kr < 0 || kr > 32767 || kb < 0 || kb > 32767) {
    fk_color_kernels::RGBToYCC16(p0, p1, p2, rows, cols, rowStep, kr, kb);
    return;
  }
  if (rows == 0 || cols == 0) return;
  const uint32_t lead = LeadSamples(p0);
  const uint32_t count = (cols + lead + 7) & ~7u;
  // G is the low half of each pair and R the high one, so G weighs 729 and R 295; B does not enter
  // Y. The weights add to 1024, so the samples' -32768 offset carries over to Y unchanged.
  const __m128i weights = _mm_set1_epi32((295 << 16) | 729);
  const __m128i round = _mm_set1_epi32(512);
  const __m128i flip = _mm_set1_epi16(-32768);
  const __m128i krv = _mm_set1_epi16(int16_t(kr));
  const __m128i kbv = _mm_set1_epi16(int16_t(kb));
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* c0 = p0 + ptrdiff_t(r) * rowStep - lead;
    int16_t* c1 = p1 + ptrdiff_t(r) * rowStep - lead;
    int16_t* c2 = p2 + ptrdiff_t(r) * rowStep - lead;
    for (uint32_t x = 0; x < count; x += 8) {
      const __m128i R = Load(c0 + x);
      const __m128i G = Load(c1 + x);
      const __m128i B = Load(c2 + x);
      const __m128i y0 = _mm_srai_epi32(
          _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(G, R), weights),
                        round),
          10);
      const __m128i y1 = _mm_srai_epi32(
          _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(G, R), weights),
                        round),
          10);
      const __m128i Y = _mm_packs_epi32(y0, y1);
      const __m128i yu = _mm_xor_si128(Y, flip);
      const __m128i ru = _mm_xor_si128(R, flip);
      const __m128i bu = _mm_xor_si128(B, flip);
      const __m128i dr = _mm_packs_epi32(ScaledDifference(ru, yu, krv, 0),
                                         ScaledDifference(ru, yu, krv, 1));
      const __m128i db = _mm_packs_epi32(ScaledDifference(bu, yu, kbv, 0),
                                         ScaledDifference(bu, yu, kbv, 1));
      Store(c0 + x, Y);
      Store(c1 + x, dr);
      Store(c2 + x, db);
    }
  }
}

void YCCToRGB16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                uint32_t cols, int32_t rowStep) {
  if (rows == 0 || cols == 0) return;
  const uint32_t lead = LeadSamples(p0);
  const uint32_t count = (cols + lead + 7) & ~7u;
  const __m128i one = _mm_set1_epi16(1);
  const __m128i rCoef = _mm_set1_epi32((2048 << 16) | 5832);
  // Each pair is (Dr, 1), so one madd yields Dr x coefficient + 2048, the rounding term for the
  // shift by 12. The uint16_t cast keeps the sign bits of -2360 out of the upper half. Y 1000 and
  // Dr 100 give R 1000 + 142 = 1142 and G 1000 - 58 = 942.
  const __m128i gCoef = _mm_set1_epi32((2048 << 16) | uint16_t(-2360));
  // The pairs here are (Db, Y), so B is Y + 4 x Db with no rounding, clamped by the pack.
  const __m128i bCoef = _mm_set1_epi32((1 << 16) | 4);
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* c0 = p0 + ptrdiff_t(r) * rowStep - lead;
    int16_t* c1 = p1 + ptrdiff_t(r) * rowStep - lead;
    int16_t* c2 = p2 + ptrdiff_t(r) * rowStep - lead;
    for (uint32_t x = 0; x < count; x += 8) {
      const __m128i Y = Load(c0 + x);
      const __m128i Dr = Load(c1 + x);
      const __m128i Db = Load(c2 + x);
      const __m128i d0 = _mm_unpacklo_epi16(Dr, one);
      const __m128i d1 = _mm_unpackhi_epi16(Dr, one);
      const __m128i y0 = Low32(Y);
      const __m128i y1 = High32(Y);
      const __m128i R = _mm_packs_epi32(
          _mm_add_epi32(y0, _mm_srai_epi32(_mm_madd_epi16(d0, rCoef), 12)),
          _mm_add_epi32(y1, _mm_srai_epi32(_mm_madd_epi16(d1, rCoef), 12)));
      const __m128i G = _mm_packs_epi32(
          _mm_add_epi32(y0, _mm_srai_epi32(_mm_madd_epi16(d0, gCoef), 12)),
          _mm_add_epi32(y1, _mm_srai_epi32(_mm_madd_epi16(d1, gCoef), 12)));
      const __m128i B =
          _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(Db, Y), bCoef),
                          _mm_madd_epi16(_mm_unpackhi_epi16(Db, Y), bCoef));
      Store(c0 + x, R);
      Store(c1 + x, G);
      Store(c2 + x, B);
    }
  }
}

// A 16-bit table over rows of signed samples, in place.
void TableRows16(int16_t* p, uint32_t rows, uint32_t cols, int32_t rowStep,
                 const uint16_t* table) {
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* row = p + ptrdiff_t(r) * rowStep;
    LookupRowSSE2<true>(row, row, cols, table);
  }
}

}  // namespace

// Replaces five entries and leaves the others as they were, so the last filler to set an entry
// decides which form runs.
void AddToneKernelsSSE2(fk_kernel_suite& suite) {
  suite.RGBTone16 = RGBTone16;
  suite.RGBToYCC16 = RGBToYCC16;
  suite.YCCToRGB16 = YCCToRGB16;
  suite.RampTable16 = TableRows16;
  suite.ApplyTable16Rows = TableRows16;
}
