/*
 * Converts runs of pixels through a row-major 3x3 matrix, between 8-bit RGB words and 16-bit XYZ
 * pixels, in integer arithmetic. Each kernel loads a pixel, masks off its lowest sample and
 * compares the rest with the colour last computed. A new colour goes through the record's tables
 * and the shared matrix helpers, while a repeated one reuses the previous result. The shifts that
 * pick out samples take the first byte in memory as the lowest.
 */
#include "chrel/kernels/optimized_matrix_kernels.h"

#include <cstring>

namespace chrel {

using optimized_matrix_detail::OutputIndex;
using optimized_matrix_detail::XYZSample;

namespace {

// Pixels are read and written bytewise; buffers need not be aligned.
uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

void StoreWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

uint64_t LoadPixel64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The colour bytes of a "prgb" word and the colour samples of "PXYZ".
constexpr uint32_t kRGBMask = 0xFFFFFF00u;
constexpr uint64_t kXYZMask = 0xFFFFFFFFFFFF0000ull;

}  // namespace

void ChrelKernelXYZtoMatrixRGB(const void* source, void* destination,
                               uint32_t count,
                               const ChrelXYZToRGBForm* record) {
  if (count == 0) return;
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(destination);
  // Starting from the complement of the first colour makes the first comparison fail, so result is
  // computed before it is stored. This read is also why a count of 0 has to return earlier.
  uint64_t last = ~LoadPixel64(src) & kXYZMask;
  uint32_t result = 0;
  const int16_t* m = record->matrix;
  for (uint32_t i = 0; i < count; ++i, src += 8, dst += 4) {
    const uint64_t pixel = LoadPixel64(src) & kXYZMask;
    if (pixel != last) {
      last = pixel;
      const int64_t x = int64_t((pixel >> 16) & 0xFFFF);
      const int64_t y = int64_t((pixel >> 32) & 0xFFFF);
      const int64_t z = int64_t(pixel >> 48);
      // The row at m + 3k picks the entry of output table k. A coefficient of 16384 times a sample
      // of 8192 is 134217728; adding 32768 and shifting by 16 gives entry 2048.
      result =
          (uint32_t(record->output[0][OutputIndex(m, x, y, z)]) << 8) |
          (uint32_t(record->output[1][OutputIndex(m + 3, x, y, z)]) << 16) |
          (uint32_t(record->output[2][OutputIndex(m + 6, x, y, z)]) << 24);
    }
    StoreWord(dst, result);
  }
}

// Destination pixels are twice as wide as source pixels, so the conversion cannot run in place:
// writing pixel 0 would overwrite source pixel 1 before it is read.
void ChrelKernelMatrixRGBtoXYZ(const void* source, void* destination,
                               uint32_t count,
                               const ChrelRGBToXYZForm* record) {
  if (count == 0) return;
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(destination);
  uint32_t last = ~LoadWord(src) & kRGBMask;
  const int16_t* m = record->matrix;
  for (uint32_t i = 0; i < count; ++i, src += 4, dst += 8) {
    const uint32_t pixel = LoadWord(src) & kRGBMask;
    // The copy reads the 8 bytes before dst, which exist only from the second pixel on.
    if (pixel == last && i > 0) {
      std::memcpy(dst, dst - 8, 8);
      continue;
    }
    last = pixel;
    const int32_t r = record->input[0][(pixel >> 8) & 0xFF];
    const int32_t g = record->input[1][(pixel >> 16) & 0xFF];
    const int32_t b = record->input[2][pixel >> 24];
    const uint16_t xyz[3] = {XYZSample(m, r, g, b), XYZSample(m + 3, r, g, b),
                             XYZSample(m + 6, r, g, b)};
    std::memcpy(dst + 2, xyz, 6);
  }
}

void ChrelKernelMatrixRGBtoRGB(const void* source, void* destination,
                               uint32_t count,
                               const ChrelRGBToRGBForm* record) {
  if (count == 0) return;
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(destination);
  uint32_t last = ~LoadWord(src) & kRGBMask;
  uint32_t result = 0;
  const int16_t* m = record->matrix;
  for (uint32_t i = 0; i < count; ++i, src += 4, dst += 4) {
    const uint32_t pixel = LoadWord(src) & kRGBMask;
    if (pixel != last) {
      last = pixel;
      // A word of 0x30201000 selects input entries 0x10, 0x20 and 0x30.
      const int64_t r = record->input[0][(pixel >> 8) & 0xFF];
      const int64_t g = record->input[1][(pixel >> 16) & 0xFF];
      const int64_t b = record->input[2][pixel >> 24];
      result =
          (uint32_t(record->output8[0][OutputIndex(m, r, g, b)]) << 8) |
          (uint32_t(record->output8[1][OutputIndex(m + 3, r, g, b)]) << 16) |
          (uint32_t(record->output8[2][OutputIndex(m + 6, r, g, b)]) << 24);
    }
    StoreWord(dst, result);
  }
}

// The list must have room for at least 150 entries.
void ChrelAddOptimizedMatrixKernels(ChrelKernelEntry* list) {
  list[kSlotXYZtoMatrixRGB] = ChrelEntry(&ChrelKernelXYZtoMatrixRGB);
  list[kSlotMatrixRGBtoXYZ] = ChrelEntry(&ChrelKernelMatrixRGBtoXYZ);
  list[kSlotMatrixRGBtoRGB] = ChrelEntry(&ChrelKernelMatrixRGBtoRGB);
}

}  // namespace chrel
