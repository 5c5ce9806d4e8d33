#include "ormund/pixmaps/png/PNGFilters.h"

namespace Ormund::png {

namespace {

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
    const size_t lead = bpp < count ? bpp : count;
    for (size_t i = 0; i < lead; ++i) row[i] = uint8_t(row[i] + above[i]);
    for (size_t i = bpp; i < count; ++i)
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
