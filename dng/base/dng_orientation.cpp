/*
 * Converts orientation codes to and from TIFF values and combines them with bit arithmetic; values
 * outside the table fall back to normal.
 */
#include "dng/base/dng_orientation.h"

namespace {

// TIFF value of each code 0-8.
constexpr uint32_t kTiffValueOfCode[9] = {1, 6, 3, 8, 2, 7, 4, 5, 9};

}  // namespace

dng_image_orientation dng_image_orientation::FromTiffValue(uint32_t tiff) {
  for (int32_t code = 0; code < 9; ++code)
    if (kTiffValueOfCode[code] == tiff) return dng_image_orientation(code);
  return dng_image_orientation(kNormal);
}

uint32_t dng_image_orientation::ToTiffValue() const {
  if (fCode < 0 || fCode > 8) return 1;
  return kTiffValueOfCode[fCode];
}

dng_image_orientation dng_image_orientation::Inverse() const {
  int32_t c = fCode;
  if ((c & 1) && (c & 4)) c ^= 2;
  return dng_image_orientation(((-c) & 3) | (c & 4));
}

dng_image_orientation dng_image_orientation::Compose(
    const dng_image_orientation& other) const {
  int32_t f = fCode;
  // Moving a mirror ahead of a turn reverses the turn, which swaps 1 and 3 but leaves 0 and 2.
  // Code 1 followed by 4 gives 7.
  if (other.fCode & 4) f ^= (f & 1) ? 6 : 4;
  return dng_image_orientation(((f + other.fCode) & 3) | (f & 4));
}
