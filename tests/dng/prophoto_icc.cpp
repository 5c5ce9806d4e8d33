/*
 * Copies the profile's bytes into a vector the caller owns, empty if the profile has none.
 */
#include "tests/dng/prophoto_icc.h"

#include "dng/color/dng_color_space.h"

namespace twtest {

std::vector<uint8_t> ProPhotoICCBytes() {
  uint32_t size = 0;
  const uint8_t* data = nullptr;
  if (!dng_space_ProPhoto::Get().ICCProfileData(size, data)) return {};
  return std::vector<uint8_t>(data, data + size);
}

}  // namespace twtest
