// SSE2 forms of the Bayer gain and hot-pixel row kernels. Both run on
// groups of eight samples from the row's first sample and may touch up to
// seven samples of the row's spare end.
#include <emmintrin.h>

#include <cstdint>

#include "fk/demosaic/fk_bayer_hot_pixel.h"
#include "fk/demosaic/fk_demosaic_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

inline __m128i LoadU(const uint16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreU(uint16_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// (v * g + half) >> bits per lane, saturated to 0..65535.
inline __m128i GainGroup(__m128i v, __m128i g, __m128i half, __m128i shift) {
  const __m128i lo = _mm_mullo_epi16(v, g);
  const __m128i hi = _mm_mulhi_epu16(v, g);
  __m128i a =
      _mm_srl_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), half), shift);
  __m128i b =
      _mm_srl_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), half), shift);
  // Products stay below 2^31, so a signed pack of the values less 32768
  // saturates exactly at 65535.
  const __m128i bias32 = _mm_set1_epi32(32768);
  a = _mm_sub_epi32(a, bias32);
  b = _mm_sub_epi32(b, bias32);
  return _mm_xor_si128(_mm_packs_epi32(a, b), _mm_set1_epi16(int16_t(0x8000)));
}

void BayerGainRowSSE2(uint16_t* p, uint32_t count, uint32_t gain0,
                      uint32_t gain1, uint32_t bits, bool) {
  const __m128i g = _mm_set_epi16(
      int16_t(gain1), int16_t(gain0), int16_t(gain1), int16_t(gain0),
      int16_t(gain1), int16_t(gain0), int16_t(gain1), int16_t(gain0));
  const __m128i half = _mm_set1_epi32(bits ? int32_t(1u << (bits - 1)) : 0);
  const __m128i shift = _mm_cvtsi32_si128(int32_t(bits));
  for (uint32_t i = 0; i < count; i += 8)
    StoreU(p + i, GainGroup(LoadU(p + i), g, half, shift));
}

void BayerGainTwoPlanesSSE2(uint16_t* p0, uint16_t* p1, uint32_t count,
                            uint32_t gain0, uint32_t gain1, uint32_t bits,
                            bool) {
  const __m128i g0 = _mm_set1_epi16(int16_t(gain0));
  const __m128i g1 = _mm_set1_epi16(int16_t(gain1));
  const __m128i half = _mm_set1_epi32(bits ? int32_t(1u << (bits - 1)) : 0);
  const __m128i shift = _mm_cvtsi32_si128(int32_t(bits));
  for (uint32_t i = 0; i < count; i += 8) {
    StoreU(p0 + i, GainGroup(LoadU(p0 + i), g0, half, shift));
    StoreU(p1 + i, GainGroup(LoadU(p1 + i), g1, half, shift));
  }
}

inline __m128i Flip(__m128i v) {
  return _mm_xor_si128(v, _mm_set1_epi16(int16_t(0x8000)));
}

void BayerHotPixelRowSSE2(const uint16_t* sM2, const uint16_t* sM1,
                          const uint16_t* s0, const uint16_t* sP1,
                          const uint16_t* sP2, uint16_t* dPtr, uint32_t count,
                          bool green) {
  const uint16_t* rows[5] = {sM2, sM1, s0, sP1, sP2};
  // Lanes of green sites: every other lane from the first site's colour.
  const __m128i greenLanes = green ? _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1)
                                   : _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0);
  const __m128i hotFloor = Flip(_mm_set1_epi16(8000));
  for (uint32_t i = 0; i < count; i += 8) {
    const __m128i v = LoadU(s0 + i);
    StoreU(dPtr + i, v);
    // Shared neighbours, then the diagonals of each kind, picked per lane.
    const __m128i n0 = LoadU(sM2 + i), n1 = LoadU(sP2 + i);
    const __m128i n2 = LoadU(s0 + i - 2), n3 = LoadU(s0 + i + 2);
    const __m128i gA = LoadU(sM1 + i - 1), gB = LoadU(sM1 + i + 1);
    const __m128i gC = LoadU(sP1 + i - 1), gD = LoadU(sP1 + i + 1);
    const __m128i cA = LoadU(sM2 + i - 2), cB = LoadU(sM2 + i + 2);
    const __m128i cC = LoadU(sP2 + i - 2), cD = LoadU(sP2 + i + 2);
    auto pick = [&](__m128i g, __m128i c) {
      return Flip(_mm_or_si128(_mm_and_si128(greenLanes, g),
                               _mm_andnot_si128(greenLanes, c)));
    };
    const __m128i d0 = pick(gA, cA), d1 = pick(gB, cB);
    const __m128i d2 = pick(gC, cC), d3 = pick(gD, cD);
    const __m128i f0 = Flip(n0), f1 = Flip(n1), f2 = Flip(n2), f3 = Flip(n3);
    const __m128i hi = _mm_max_epi16(
        _mm_max_epi16(_mm_max_epi16(f0, f1), _mm_max_epi16(f2, f3)),
        _mm_max_epi16(_mm_max_epi16(d0, d1), _mm_max_epi16(d2, d3)));
    const __m128i lo = _mm_min_epi16(
        _mm_min_epi16(_mm_min_epi16(f0, f1), _mm_min_epi16(f2, f3)),
        _mm_min_epi16(_mm_min_epi16(d0, d1), _mm_min_epi16(d2, d3)));
    const __m128i fv = Flip(v);
    // Hot: v > 8000 and every neighbour below v - 8000.
    const __m128i hot = _mm_and_si128(
        _mm_cmpgt_epi16(fv, hotFloor),
        _mm_cmplt_epi16(hi, Flip(_mm_subs_epu16(v, _mm_set1_epi16(8000)))));
    // Dark: every neighbour above v + 6000 (impossible once that passes
    // 65535, which the saturating sum keeps).
    const __m128i dark =
        _mm_cmpgt_epi16(lo, Flip(_mm_adds_epu16(v, _mm_set1_epi16(6000))));
    uint32_t hotMask = uint32_t(_mm_movemask_epi8(hot));
    uint32_t darkMask = uint32_t(_mm_movemask_epi8(dark));
    if ((hotMask | darkMask) == 0) continue;
    for (uint32_t k = 0; k < 8 && i + k < count; ++k) {
      const bool g = green == ((k & 1) == 0);
      if (hotMask & (1u << (2 * k)))
        dPtr[i + k] = RepairBayerSite(rows, int32_t(i + k), g, +1);
      else if (darkMask & (1u << (2 * k)))
        dPtr[i + k] = RepairBayerSite(rows, int32_t(i + k), g, -1);
    }
  }
}

}  // namespace

void AddBayerPrepKernelsSSE2(fk_kernel_suite& suite) {
  suite.BayerGainRow = BayerGainRowSSE2;
  suite.BayerGainTwoPlanes = BayerGainTwoPlanesSSE2;
  suite.BayerHotPixelRow = BayerHotPixelRowSSE2;
}
