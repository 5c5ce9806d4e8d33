// The constant bytes of the stored built-in profiles, kept in the program
// for its whole run and handed to the profile factory without a copy. The
// bytes live in the generated chrel_builtin_data.cpp.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_status.h"

namespace chrel {

struct ChrelStoredProfile {
  uint32_t key = 0;
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
};

// Stored profiles that no built-in code hands out.
inline constexpr uint32_t kChrelKeyLab16 = ChrelFourCC("LD16");
inline constexpr uint32_t kChrelKeySYCC16 = ChrelFourCC("sY16");
inline constexpr uint32_t kChrelKeyESYCC8Second = ChrelFourCC("esY2");

// Null for a key that is not stored.
[[nodiscard]] const ChrelStoredProfile* ChrelFindStoredProfile(uint32_t key);

}  // namespace chrel
