// The loop every optimised-transform kernel runs its pixels through: a
// pixel whose colour equals the last one computed copies the previous
// destination pixel instead of being computed again. Runs of equal pixels
// are common in images, and the copy is far cheaper than a grid lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace chrel::pixel_repeat {

// `same(pixel, last)` says whether two source pixels give one result;
// `compute(pixel, destination)` writes one result. The last source pixel
// is kept aside since an in-place call overwrites it.
template <size_t SourceSize, size_t DestinationSize, class Same, class Compute>
void Run(const void* source, void* destination, uint32_t count, Same same,
         Compute compute) {
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(destination);
  uint8_t last[SourceSize];
  for (uint32_t i = 0; i < count;
       ++i, src += SourceSize, dst += DestinationSize) {
    if (i > 0 && same(src, last)) {
      std::memmove(dst, dst - DestinationSize, DestinationSize);
      continue;
    }
    std::memcpy(last, src, SourceSize);
    compute(last, dst);
  }
}

}  // namespace chrel::pixel_repeat
