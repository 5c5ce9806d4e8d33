// Address arithmetic shared by the pixmaps and the pixel-process operands.
// Addresses are worked out on integers: a described area may start outside
// a raster's memory, or the raster may have none yet; the pointers are only
// dereferenced inside it.
#pragma once

#include <cstdint>

namespace Ormund::pixel_address {

inline uint8_t* Offset(uint8_t* base, int64_t bytes) {
  return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base) +
                                    static_cast<uintptr_t>(bytes));
}

// Bits to whole bytes, rounding towards minus infinity.
inline int64_t FloorDiv8(int64_t value) { return value >= 0 ? value / 8 : -((-value + 7) / 8); }

}  // namespace Ormund::pixel_address
