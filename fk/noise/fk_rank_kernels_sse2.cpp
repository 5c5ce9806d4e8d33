// SSE2 form of the 3 by 3 rank clamp, eight positions per step. Each column
// of three is sorted once and shared by the three windows that hold it;
// sorting the three lows, mids and highs of a window then leaves a grid
// sorted along both axes, from which every rank is a few minima and maxima.
#include "fk/noise/fk_filter_kernels_sse2.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_filter_kernels {

namespace {

// (a * (256 - w) + b * w + 128) >> 8 in 16 bits, from a + ((b - a) * w +
// 128) >> 8 with the difference unsigned: the product's high part over 256
// and bit 7 of its low part as the rounding. `w8` holds w * 256. For
// a <= b.
inline __m128i BlendUp(__m128i a, __m128i b, __m128i w, __m128i w8) {
  const __m128i d = _mm_sub_epi16(b, a);
  const __m128i low = _mm_and_si128(_mm_mullo_epi16(d, w), _mm_set1_epi16(255));
  const __m128i round = _mm_cmpgt_epi16(low, _mm_set1_epi16(127));
  return _mm_sub_epi16(_mm_add_epi16(a, _mm_mulhi_epu16(d, w8)), round);
}

// The same for a >= b: a - ((a - b) * w + 127) >> 8, the floor of the
// negative step.
inline __m128i BlendDown(__m128i a, __m128i b, __m128i w, __m128i w8) {
  const __m128i d = _mm_sub_epi16(a, b);
  const __m128i low = _mm_and_si128(_mm_mullo_epi16(d, w), _mm_set1_epi16(255));
  const __m128i round = _mm_cmpgt_epi16(low, _mm_set1_epi16(128));
  return _mm_add_epi16(_mm_sub_epi16(a, _mm_mulhi_epu16(d, w8)), round);
}

inline __m128i Load(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(int16_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// a, b, c in place as the smallest, middle and largest.
inline void Sort3(__m128i& a, __m128i& b, __m128i& c) {
  const __m128i lo = _mm_min_epi16(a, b);
  const __m128i hi = _mm_max_epi16(a, b);
  b = _mm_max_epi16(lo, _mm_min_epi16(hi, c));
  a = _mm_min_epi16(lo, c);
  c = _mm_max_epi16(hi, c);
}

inline __m128i Min(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
inline __m128i Max(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }

// Rank R (0 smallest) of nine samples held as m[i][j], sorted along i and j:
// the R + 1 smallest fill a corner of the grid, so rank R is the least
// largest member over the corners of R + 1 cells. The compiler keeps only
// the lines a rank needs.
template <uint32_t R>
inline __m128i RankOfGrid(const __m128i (&m)[3][3]) {
  if constexpr (R == 0) return m[0][0];
  if constexpr (R == 1) return Min(m[0][1], m[1][0]);
  if constexpr (R == 2)
    return Min(Min(Max(m[0][1], m[1][0]), m[0][2]), m[2][0]);
  if constexpr (R == 3)
    return Min(m[1][1], Min(Max(m[0][2], m[1][0]), Max(m[2][0], m[0][1])));
  if constexpr (R == 4)
    return Max(Min(m[0][2], m[1][1]), Min(Max(m[0][2], m[1][1]), m[2][0]));
  if constexpr (R == 5)
    return Max(m[1][1], Max(Min(m[2][0], m[1][2]), Min(m[0][2], m[2][1])));
  if constexpr (R == 6)
    return Max(Max(Min(m[1][2], m[2][1]), m[2][0]), m[0][2]);
  if constexpr (R == 7) return Max(m[1][2], m[2][1]);
  if constexpr (R == 8) return m[2][2];
}

// Positions per pass over the sorted columns; the columns of a pass sit on
// the stack, one row each for lows, mids and highs.
constexpr uint32_t kSpan = 256;

template <uint32_t K, bool Blend>
void ClampRows(const int16_t* above, const int16_t* row, const int16_t* below,
               int16_t* dPtr, uint32_t total, __m128i w, __m128i w8) {
  alignas(16) int16_t cols[3][kSpan + 8];
  for (uint32_t x0 = 0; x0 < total; x0 += kSpan) {
    // Whole groups of eight: the last may run past the row into its slack.
    const uint32_t rest = (total - x0 + 7) & ~7u;
    const uint32_t span = rest < kSpan ? rest : kSpan;
    // Column b holds position x0 - 1 + b, for b in [0, span + 2): groups of
    // eight from x0 - 1, then one group ending at x0 + span.
    auto sortAt = [&](uint32_t b) {
      const int32_t x = int32_t(x0 + b) - 1;
      __m128i lo = Load(above + x), mid = Load(row + x), hi = Load(below + x);
      Sort3(lo, mid, hi);
      Store(cols[0] + b, lo);
      Store(cols[1] + b, mid);
      Store(cols[2] + b, hi);
    };
    for (uint32_t b = 0; b < span; b += 8) sortAt(b);
    sortAt(span + 2 - 8);
    for (uint32_t x = 0; x < span; x += 8) {
      __m128i m[3][3];
      for (int i = 0; i < 3; ++i) {
        m[i][0] = Load(cols[i] + x);
        m[i][1] = Load(cols[i] + x + 1);
        m[i][2] = Load(cols[i] + x + 2);
        Sort3(m[i][0], m[i][1], m[i][2]);
      }
      __m128i lower, upper;
      if constexpr (Blend) {
        lower = BlendUp(RankOfGrid<K>(m), RankOfGrid<K + 1>(m), w, w8);
        upper = BlendDown(RankOfGrid<8 - K>(m), RankOfGrid<7 - K>(m), w, w8);
      } else {
        lower = RankOfGrid<K>(m);
        upper = RankOfGrid<8 - K>(m);
      }
      const __m128i centre = Load(row + x0 + x);
      _mm_store_si128(reinterpret_cast<__m128i*>(dPtr + x0 + x),
                      Min(Max(centre, lower), upper));
    }
  }
}

}  // namespace

void RankClamp3x3SSE2(const int16_t* above, const int16_t* row,
                      const int16_t* below, int16_t* dPtr, uint32_t count,
                      uint32_t rankCode) {
  if (rankCode == 0 || rankCode > 1024 || count == 0) return;
  const uint32_t weight = rankCode & 255;
  const __m128i w = _mm_set1_epi16(int16_t(weight));
  const __m128i w8 = _mm_set1_epi16(int16_t(weight << 8));
  const uint32_t lead = LeadSamples(dPtr);
  above -= lead;
  row -= lead;
  below -= lead;
  dPtr -= lead;
  const uint32_t total = lead + count;
  switch ((rankCode >> 8) * 2 + (weight != 0)) {
    case 0:
      return ClampRows<0, false>(above, row, below, dPtr, total, w, w8);
    case 1:
      return ClampRows<0, true>(above, row, below, dPtr, total, w, w8);
    case 2:
      return ClampRows<1, false>(above, row, below, dPtr, total, w, w8);
    case 3:
      return ClampRows<1, true>(above, row, below, dPtr, total, w, w8);
    case 4:
      return ClampRows<2, false>(above, row, below, dPtr, total, w, w8);
    case 5:
      return ClampRows<2, true>(above, row, below, dPtr, total, w, w8);
    case 6:
      return ClampRows<3, false>(above, row, below, dPtr, total, w, w8);
    case 7:
      return ClampRows<3, true>(above, row, below, dPtr, total, w, w8);
    default:  // 1024: the median
      return ClampRows<4, false>(above, row, below, dPtr, total, w, w8);
  }
}

}  // namespace fk_filter_kernels
