// SSE2 forms of two CMYK grid kernels. Both keep the portable integer
// formulas exactly: a step x + (((y - x) f + 16384) >> 15) is one
// multiply-add of the 16-bit pair (y - x, 1) with (f, 16384), four
// channels at once, and the simplex sum is rewritten as the origin corner
// plus the fraction-weighted differences of successive corners, which
// keeps every factor inside 16 bits.
#include <emmintrin.h>

#include <array>
#include <cstring>

#include "chrel/kernels/cmyk_grid_kernels.h"
#include "chrel/kernels/lab_grid_kernels.h"

namespace chrel {

using cmyk_grid_detail::Coord;

namespace {

// Four nodes' bytes (three or four of them used) as 32-bit lanes.
__m128i Load3(const uint8_t* p) { return _mm_setr_epi32(p[0], p[1], p[2], 0); }

// x + (((y - x) f + 16384) >> 15) on four 32-bit lanes of small values.
__m128i Lerp4(__m128i x, __m128i y, uint32_t f) {
  // Lanes of (y - x) in the low half-word and 1 in the high one.
  const __m128i d =
      _mm_or_si128(_mm_and_si128(_mm_sub_epi32(y, x), _mm_set1_epi32(0xFFFF)),
                   _mm_set1_epi32(0x10000));
  const __m128i w = _mm_set1_epi32(int32_t(f | (16384u << 16)));
  return _mm_add_epi32(x, _mm_srai_epi32(_mm_madd_epi16(d, w), 15));
}

Coord InCell9(Coord c) {
  if (c.index >= 8) return {7, 32768};
  return c;
}

// Lerp4 with a fraction of 32768 (which does not fit the 16-bit factor)
// is y itself.
__m128i Step(__m128i x, __m128i y, uint32_t f) {
  return f >= 32768 ? y : Lerp4(x, y, f);
}

// CMYK to Lab bytes on the 9-node ink-curve grid, four-linear.
__m128i CMYKtoLab(const uint8_t* s, const ChrelCMYKtoLabGridFields* f) {
  Coord c[4];
  for (int ink = 0; ink < 4; ++ink)
    c[ink] = InCell9(cmyk_grid_detail::CurveLinear(f->curves[ink][s[ink]]));
  constexpr uint32_t dk = 3, dy = 27, dm = 243;
  const uint32_t offset = ((c[1].index * 9 + c[2].index) * 9 + c[3].index) * 3;
  __m128i alongC[2];
  for (int i = 0; i < 2; ++i) {
    const uint8_t* q = f->planes[c[0].index + uint32_t(i)] + offset;
    const __m128i k00 = Step(Load3(q), Load3(q + dk), c[3].fraction);
    const __m128i k01 = Step(Load3(q + dy), Load3(q + dy + dk), c[3].fraction);
    const __m128i k10 = Step(Load3(q + dm), Load3(q + dm + dk), c[3].fraction);
    const __m128i k11 =
        Step(Load3(q + dm + dy), Load3(q + dm + dy + dk), c[3].fraction);
    alongC[i] = Step(Step(k00, k01, c[2].fraction),
                     Step(k10, k11, c[2].fraction), c[1].fraction);
  }
  return Step(alongC[0], alongC[1], c[0].fraction);
}

void StoreXYZ(__m128i lab, uint8_t* d) {
  alignas(16) int32_t v[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(v), lab);
  uint16_t xyz[3];
  lab_grid_detail::LabToXYZ(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]),
                            xyz);
  std::memcpy(d + 2, xyz, 6);
}

// For each pattern of the six fraction comparisons, the dimensions by
// decreasing fraction (ties in dimension order). Bit p of the pattern is
// set when the later dimension of pair p has the larger fraction.
constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

std::array<std::array<uint8_t, 4>, 64> MakeOrderTable() {
  std::array<std::array<uint8_t, 4>, 64> table{};
  for (int pattern = 0; pattern < 64; ++pattern) {
    int rank[4] = {0, 0, 0, 0};
    for (int p = 0; p < 6; ++p) {
      const int a = kPairs[p][0], b = kPairs[p][1];
      if (pattern & (1 << p))
        ++rank[a];  // b comes first
      else
        ++rank[b];
    }
    for (int d = 0; d < 4; ++d)
      if (rank[d] < 4) table[size_t(pattern)][size_t(rank[d])] = uint8_t(d);
  }
  return table;
}

const std::array<std::array<uint8_t, 4>, 64>& OrderTable() {
  static const auto table = MakeOrderTable();
  return table;
}

}  // namespace

void ChrelKernelCMYKtoXYZSSE2(const void* source, void* destination,
                              uint32_t count,
                              const ChrelCMYKtoLabGridFields* f) {
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(destination);
  // The last pixel computed, kept aside since an in-place call overwrites
  // it; a pixel equal to it copies the result before it.
  uint8_t last[4];
  bool haveLast = false;
  auto one = [&](const uint8_t* s, uint8_t* d) {
    if (haveLast && std::memcmp(s, last, 4) == 0) {
      std::memmove(d, d - 8, 8);
      return;
    }
    std::memcpy(last, s, 4);
    haveLast = true;
    StoreXYZ(CMYKtoLab(last, f), d);
  };
  uint32_t i = 0;
  // Groups of four: a group equal to the previous one copies its results.
  uint8_t lastGroup[16];
  bool haveGroup = false;
  for (; i + 4 <= count; i += 4, src += 16, dst += 32) {
    if (haveGroup && std::memcmp(src, lastGroup, 16) == 0) {
      std::memmove(dst, dst - 32, 32);
      continue;
    }
    std::memcpy(lastGroup, src, 16);
    haveGroup = true;
    for (int p = 0; p < 4; ++p) one(lastGroup + 4 * p, dst + 8 * p);
  }
  for (; i < count; ++i, src += 4, dst += 8) one(src, dst);
}

void ChrelKernelCMYKtoRGBSimplexSSE2(const void* source, void* destination,
                                     uint32_t count,
                                     const ChrelCMYKtoRGBGridFields* f) {
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(destination);
  const auto& orders = OrderTable();
  constexpr uint32_t kStep[4] = {0, 81 * 4, 9 * 4, 4};
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(16384);
  for (uint32_t i = 0; i < count; ++i, src += 4, dst += 4) {
    uint8_t s[4];
    std::memcpy(s, src, 4);
    Coord c[4];
    for (int ink = 0; ink < 4; ++ink)
      c[ink] = cmyk_grid_detail::ByteSimplex9(s[ink]);
    int pattern = 0;
    for (int p = 0; p < 6; ++p)
      if (c[kPairs[p][1]].fraction > c[kPairs[p][0]].fraction)
        pattern |= 1 << p;
    const auto& order = orders[size_t(pattern)];
    uint32_t plane = c[0].index;
    uint32_t offset = ((c[1].index * 9 + c[2].index) * 9 + c[3].index) * 4;
    // Five corners as 16-bit lanes: R, G, B, pad.
    __m128i corner[5];
    auto load = [&](int n) {
      uint32_t word;
      std::memcpy(&word, f->planes[plane] + offset, 4);
      corner[n] = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(word)), zero);
    };
    load(0);
    for (int n = 0; n < 4; ++n) {
      if (order[size_t(n)] == 0)
        ++plane;
      else
        offset += kStep[order[size_t(n)]];
      load(n + 1);
    }
    // Differences of successive corners, paired for the multiply-add:
    // (d1, d2) with (f1, f2), then (d3, d4) with (f3, f4).
    const __m128i d1 = _mm_sub_epi16(corner[1], corner[0]);
    const __m128i d2 = _mm_sub_epi16(corner[2], corner[1]);
    const __m128i d3 = _mm_sub_epi16(corner[3], corner[2]);
    const __m128i d4 = _mm_sub_epi16(corner[4], corner[3]);
    const int32_t f1 = int32_t(c[order[0]].fraction);
    const int32_t f2 = int32_t(c[order[1]].fraction);
    const int32_t f3 = int32_t(c[order[2]].fraction);
    const int32_t f4 = int32_t(c[order[3]].fraction);
    const __m128i w12 = _mm_set1_epi32((f2 << 16) | f1);
    const __m128i w34 = _mm_set1_epi32((f4 << 16) | f3);
    __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(d1, d2), w12),
                      _mm_madd_epi16(_mm_unpacklo_epi16(d3, d4), w34));
    sum = _mm_srai_epi32(_mm_add_epi32(sum, round), 15);
    const __m128i value =
        _mm_add_epi32(sum, _mm_unpacklo_epi16(corner[0], zero));
    // The sum lies between the corners' bytes, so packing cannot clip.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(value, zero), zero);
    const uint32_t rgb = uint32_t(_mm_cvtsi128_si32(bytes));
    const uint8_t out[4] = {0, uint8_t(rgb), uint8_t(rgb >> 8),
                            uint8_t(rgb >> 16)};
    std::memcpy(dst, out, 4);
  }
}

void ChrelAddCMYKGridKernelsSSE2(ChrelKernelEntry* list) {
  list[kSlotCMYKtoXYZ] = ChrelEntry(&ChrelKernelCMYKtoXYZSSE2);
  list[kSlotCMYKtoRGBSimplex] = ChrelEntry(&ChrelKernelCMYKtoRGBSimplexSSE2);
}

}  // namespace chrel
