// The colour-space signatures of profile headers that the engine tests for
// by name.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_status.h"

namespace chrel {

inline constexpr uint32_t kChrelSpaceRGB = ChrelFourCC("RGB ");
inline constexpr uint32_t kChrelSpaceGray = ChrelFourCC("GRAY");
inline constexpr uint32_t kChrelSpaceCMYK = ChrelFourCC("CMYK");
inline constexpr uint32_t kChrelSpaceLab = ChrelFourCC("Lab ");
inline constexpr uint32_t kChrelSpaceXYZ = ChrelFourCC("XYZ ");

}  // namespace chrel
