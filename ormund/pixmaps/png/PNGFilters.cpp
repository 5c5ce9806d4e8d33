#include "ormund/pixmaps/png/PNGFilters.h"

#include <emmintrin.h>

#include <cstring>

namespace Ormund::png {

namespace {

// Paeth for pixels of 3 or 4 bytes, one pixel at a time in 16-bit lanes:
// the bytes of a pixel do not depend on each other, only on the pixel to
// the left. The same sums and ties as PaethPredictor.
template <size_t kBpp>
size_t PaethPixels(uint8_t* row, const uint8_t* above, size_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_set1_epi16(0xff);
  __m128i a = zero;  // left, then upper left: zeros left of the row
  __m128i c = zero;
  size_t i = 0;
  for (; i + kBpp <= count; i += kBpp) {
    uint32_t up = 0, raw = 0;
    std::memcpy(&up, above + i, kBpp);
    std::memcpy(&raw, row + i, kBpp);
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(up)), zero);
    const __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(raw)), zero);
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i sum = _mm_add_epi16(bc, ac);
    const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
    const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
    const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
    // Left unless pa > pb or pa > pc; else above unless pb > pc.
    const __m128i notLeft = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notAbove = _mm_cmpgt_epi16(pb, pc);
    const __m128i second = _mm_or_si128(_mm_and_si128(notAbove, c), _mm_andnot_si128(notAbove, b));
    const __m128i predictor =
        _mm_or_si128(_mm_and_si128(notLeft, second), _mm_andnot_si128(notLeft, a));
    const __m128i value = _mm_and_si128(_mm_add_epi16(x, predictor), low);
    const uint32_t out = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(value, zero)));
    std::memcpy(row + i, &out, kBpp);
    a = value;
    c = b;
  }
  return i;
}

// One loop per filter and pixel width: with the width a constant the
// compiler unrolls the per-pixel lanes; kBpp 0 takes it at run time.
template <size_t kBpp>
struct RowFilters {
  static void Sub(uint8_t* row, size_t count, size_t bpp) {
    if (kBpp) bpp = kBpp;
    for (size_t i = bpp; i < count; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
  }

  static void Up(uint8_t* row, const uint8_t* above, size_t count) {
    for (size_t i = 0; i < count; ++i) row[i] = uint8_t(row[i] + above[i]);
  }

  static void Average(uint8_t* row, const uint8_t* above, size_t count, size_t bpp) {
    if (kBpp) bpp = kBpp;
    const size_t lead = bpp < count ? bpp : count;
    if (!above) {
      for (size_t i = bpp; i < count; ++i) row[i] = uint8_t(row[i] + (row[i - bpp] >> 1));
      return;
    }
    for (size_t i = 0; i < lead; ++i) row[i] = uint8_t(row[i] + (above[i] >> 1));
    for (size_t i = bpp; i < count; ++i)
      row[i] = uint8_t(row[i] + ((unsigned(row[i - bpp]) + above[i]) >> 1));
  }

  static void Paeth(uint8_t* row, const uint8_t* above, size_t count, size_t bpp) {
    if (kBpp) bpp = kBpp;
    // Without a row above, above and upper-left are 0 and the predictor is
    // always the left byte.
    if (!above) return Sub(row, count, bpp);
    size_t done = 0;
    if constexpr (kBpp == 3 || kBpp == 4) done = PaethPixels<kBpp>(row, above, count);
    const size_t lead = bpp < count ? bpp : count;
    for (size_t i = done; i < lead; ++i) row[i] = uint8_t(row[i] + above[i]);
    for (size_t i = done > bpp ? done : bpp; i < count; ++i)
      row[i] = uint8_t(row[i] + PaethPredictor(row[i - bpp], above[i], above[i - bpp]));
  }

  static void Apply(uint8_t filter, uint8_t* row, const uint8_t* above, size_t count, size_t bpp) {
    switch (filter) {
      case kFilterSub:
        Sub(row, count, bpp);
        break;
      case kFilterUp:
        if (above) Up(row, above, count);
        break;
      case kFilterAverage:
        Average(row, above, count, bpp);
        break;
      case kFilterPaeth:
        Paeth(row, above, count, bpp);
        break;
      default:
        // None, and any unknown type: the row stays as it is.
        break;
    }
  }
};

}  // namespace

void UnfilterRow(uint8_t filter, uint8_t* row, const uint8_t* above, size_t count, size_t bpp) {
  switch (bpp) {
    case 1:
      return RowFilters<1>::Apply(filter, row, above, count, bpp);
    case 2:
      return RowFilters<2>::Apply(filter, row, above, count, bpp);
    case 3:
      return RowFilters<3>::Apply(filter, row, above, count, bpp);
    case 4:
      return RowFilters<4>::Apply(filter, row, above, count, bpp);
    default:
      return RowFilters<0>::Apply(filter, row, above, count, bpp < 1 ? 1 : bpp);
  }
}

}  // namespace Ormund::png
