// SSE2 form of the 3 by 3 rank clamp: eight positions per step through the
// same sorting network with 16-bit minimum and maximum.
#include "fk/noise/fk_filter_kernels_sse2.h"
#include "fk/noise/fk_rank_network.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_filter_kernels {

namespace {

// (a * (256 - w) + b * w + 128) >> 8 in 32 bits, packed back to 16.
inline __m128i Blend8(__m128i a, __m128i b, __m128i wa, __m128i wb) {
  const __m128i aLo = _mm_mullo_epi16(a, wa);
  const __m128i aHi = _mm_mulhi_epi16(a, wa);
  const __m128i bLo = _mm_mullo_epi16(b, wb);
  const __m128i bHi = _mm_mulhi_epi16(b, wb);
  const __m128i round = _mm_set1_epi32(128);
  __m128i lo =
      _mm_add_epi32(_mm_unpacklo_epi16(aLo, aHi), _mm_unpacklo_epi16(bLo, bHi));
  __m128i hi =
      _mm_add_epi32(_mm_unpackhi_epi16(aLo, aHi), _mm_unpackhi_epi16(bLo, bHi));
  lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 8);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 8);
  return _mm_packs_epi32(lo, hi);
}

}  // namespace

void RankClamp3x3SSE2(const int16_t* above, const int16_t* row,
                      const int16_t* below, int16_t* dPtr, uint32_t count,
                      uint32_t rankCode) {
  if (rankCode == 0 || rankCode > 1024 || count == 0) return;
  const uint32_t k = rankCode >> 8;
  const int16_t w = int16_t(rankCode & 255);
  const __m128i wa = _mm_set1_epi16(int16_t(256 - w));
  const __m128i wb = _mm_set1_epi16(w);
  const uint32_t lead = LeadSamples(dPtr);
  above -= lead;
  row -= lead;
  below -= lead;
  dPtr -= lead;
  const uint32_t total = lead + count;
  for (uint32_t x = 0; x < total; x += 8) {
    __m128i s[9];
    const int16_t* rows[3] = {above + x, row + x, below + x};
    for (int r = 0; r < 3; ++r) {
      s[3 * r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] - 1));
      s[3 * r + 1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r]));
      s[3 * r + 2] =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + 1));
    }
    const __m128i centre = s[4];
    for (const RankComparator& c : kSortNine) {
      const __m128i a = s[c.lo];
      s[c.lo] = _mm_min_epi16(a, s[c.hi]);
      s[c.hi] = _mm_max_epi16(a, s[c.hi]);
    }
    __m128i lower, upper;
    if (w == 0) {
      lower = s[k];
      upper = s[8 - k];
    } else {
      lower = Blend8(s[k], s[k + 1], wa, wb);
      upper = Blend8(s[8 - k], s[7 - k], wa, wb);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(dPtr + x),
                    _mm_min_epi16(_mm_max_epi16(centre, lower), upper));
  }
}

}  // namespace fk_filter_kernels
