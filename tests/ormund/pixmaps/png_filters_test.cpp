// The row unfilters against the textbook byte-by-byte definition, for every
// filter type and pixel width, on rows that end mid-pixel and on rows full
// of the ties the Paeth predictor must break the same way.
#include "ormund/pixmaps/png/PNGFilters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace png_filters_test {

using Ormund::png::PaethPredictor;
using Ormund::png::UnfilterRow;
using Row = std::vector<uint8_t>;

// The definition, byte by byte, with zeros left of the row and above the
// first row.
Row Reference(uint8_t filter, Row row, const Row* above, size_t bpp) {
  for (size_t i = 0; i < row.size(); ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = above ? (*above)[i] : 0;
    const int c = above && i >= bpp ? (*above)[i - bpp] : 0;
    int predictor = 0;
    if (filter == 1) predictor = a;
    if (filter == 2) predictor = b;
    if (filter == 3) predictor = (a + b) / 2;
    if (filter == 4) predictor = PaethPredictor(a, b, c);
    row[i] = uint8_t(row[i] + predictor);
  }
  return row;
}

TEST(PngFilters, EveryFilterAndPixelWidthMatchesTheDefinition) {
  std::mt19937 random(7);
  // Values drawn from a few levels give many equal distances (ties).
  const uint8_t levels[] = {0, 1, 127, 128, 254, 255};
  for (size_t bpp = 1; bpp <= 8; ++bpp) {
    for (size_t count : {bpp, 3 * bpp + 1, 64 * bpp, 64 * bpp + bpp - 1}) {
      for (bool ties : {false, true}) {
        Row row(count), above(count);
        for (size_t i = 0; i < count; ++i) {
          row[i] = ties ? levels[random() % 6] : uint8_t(random());
          above[i] = ties ? levels[random() % 6] : uint8_t(random());
        }
        for (uint8_t filter = 0; filter <= 4; ++filter) {
          for (const Row* up :
               {static_cast<const Row*>(nullptr), static_cast<const Row*>(&above)}) {
            Row got = row;
            UnfilterRow(filter, got.data(), up ? up->data() : nullptr, count, bpp);
            EXPECT_EQ(got, Reference(filter, row, up, bpp))
                << "filter " << int(filter) << " bpp " << bpp << " count " << count
                << (up ? " with a row above" : " first row");
          }
        }
      }
    }
  }
}

}  // namespace png_filters_test
