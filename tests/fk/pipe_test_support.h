// Helpers for the pipe tests: blocks of exactly the bytes asked for (so the
// sanitizer sees any access past them) and tiny pipe-buffer fixtures.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_simple_image.h"

namespace fktest {

// A 16-byte-aligned block of exactly `size` bytes, filled with `fill`.
class ExactBlock : public dng_memory_block {
 public:
  explicit ExactBlock(uint32_t size, uint8_t fill = 0xA5)
      : dng_memory_block(size) {
    void* p = nullptr;
    if (posix_memalign(&p, 16, size ? size : 1) != 0) std::abort();
    std::memset(p, fill, size);
    SetBuffer(p);
  }
  ~ExactBlock() override { free(Data()); }
};

// An allocator handing out exact blocks, counting what it gave.
class ExactAllocator : public dng_memory_allocator {
 public:
  std::unique_ptr<dng_memory_block> NewBlock(uint32_t size) override {
    ++fBlocks;
    fBytes += size;
    return std::make_unique<ExactBlock>(size, 0);
  }
  uint32_t fBlocks = 0;
  uint64_t fBytes = 0;
};

// A view of a simple image's samples (the image keeps the memory).
inline dng_pixel_buffer Pixels(const dng_simple_image& image) {
  dng_pixel_buffer b;
  image.GetPixelBuffer(b);
  return b;
}

inline dng_vector Vec3(double a, double b, double c) {
  dng_vector v(3);
  v[0] = a;
  v[1] = b;
  v[2] = c;
  return v;
}

}  // namespace fktest
