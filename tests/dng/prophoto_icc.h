// The ICC bytes of the DNG layer's ProPhoto RGB space, for tests of other
// modules (the colour engine's monitor road) that may not include the DNG
// layer's headers themselves.
#pragma once

#include <cstdint>
#include <vector>

namespace twtest {

std::vector<uint8_t> ProPhotoICCBytes();

}  // namespace twtest
