/*
 * Converts pixels in passes through kernels looked up once per call: unpack, optionally collapse
 * runs, apply the linked steps in order, expand, pack. A collapse leaves m pixels at the front of
 * the chunk, so the steps work on m while unpacking and packing work on n. The repeat counts
 * written by the collapse are consumed by the expansion of the same pass.
 */
#include "chrel/kernels/chain_evaluation.h"

#include <cstring>

#include "chrel/core/chrel_work_buffers.h"
#include "chrel/kernels/chrel_kernel_suite.h"

namespace chrel {

void EvaluateChain(const void* source, void* destination, uint32_t count,
                   uint32_t channels, uint32_t sourceBits,
                   uint32_t destinationBits, const void* inputRecord,
                   const ICCStepLink* steps, const void* outputRecord,
                   uint8_t collapse) {
  if (count == 0) return;
  ChrelPixelChunk chunk;
  chunk.Setup(channels, count);
  const uint32_t stride = chunk.Stride();
  const uint32_t perPass = chunk.PixelsPerPass();
  if (perPass == 0) return;
  alignas(4) uint8_t runCounts[kChrelMaxRunPixels];
  auto unpack = ChrelKernel<ChrelUnpackKernel>(kSlotUnpackChunk);
  auto apply = ChrelKernel<ChrelApplyStepKernel>(kSlotApplyStep);
  auto pack = ChrelKernel<ChrelPackChunkKernel>(kSlotPackChunk);
  auto collapseRuns = ChrelKernel<ChrelCollapseRunsKernel>(kSlotCollapseRuns);
  auto expandRuns = ChrelKernel<ChrelExpandRunsKernel>(kSlotExpandRuns);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  float* data = chunk.Data();
  for (uint32_t remaining = count; remaining > 0;) {
    const uint32_t n = remaining < perPass ? remaining : perPass;
    if (unpack) unpack(s, data, n, stride, inputRecord);
    // Both kernels are required: collapsed pixels that were never expanded would leave pack
    // reading stale positions.
    const bool runs = collapse && collapseRuns && expandRuns;
    // When all pixels differ or the stride is not 4, m equals n, and the expansion returns before
    // reading runCounts, which may then be unwritten.
    const uint32_t m = runs ? collapseRuns(data, runCounts, n, stride) : n;
    if (apply)
      for (const ICCStepLink* node = steps; node; node = node->next)
        apply(data, m, stride, node->record);
    if (runs) expandRuns(data, runCounts, m, n, stride);
    if (pack) pack(d, data, n, stride, outputRecord);
    // 64-bit so a large pass of wide pixels cannot wrap the offset.
    s += uint64_t(n) * sourceBits / 8;
    d += uint64_t(n) * destinationBits / 8;
    remaining -= n;
  }
}

uint32_t CollapseRuns(float* data, uint8_t* runCounts, uint32_t count,
                      uint32_t stride) {
  if (count < 2 || stride != 4) return count;
  // Words compare as bit patterns: 0.0 and -0.0 (or two NaNs) stay apart
  // exactly when their bits do.
  uint32_t current[4];
  std::memcpy(current, data, sizeof current);
  uint32_t repeat = 0;
  uint32_t written = 0;
  for (uint32_t i = 1; i < count; ++i) {
    uint32_t pixel[4];
    std::memcpy(pixel, data + 4 * i, sizeof pixel);
    // The cap keeps repeat within its count byte: 300 equal pixels become two runs with counts 255
    // and 43.
    if (repeat < kChrelMaxRunPixels - 1 &&
        std::memcmp(pixel, current, sizeof pixel) == 0) {
      ++repeat;
      continue;
    }
    // written is still below i here, so packing in place overwrites only pixels already read.
    std::memcpy(data + 4 * written, current, sizeof current);
    runCounts[written++] = uint8_t(repeat);
    std::memcpy(current, pixel, sizeof pixel);
    repeat = 0;
  }
  // The last run is still pending when the loop ends. Pixels A A B give A, B with counts 1, 0 and
  // a result of 2.
  std::memcpy(data + 4 * written, current, sizeof current);
  runCounts[written++] = uint8_t(repeat);
  return written;
}

void ExpandRuns(float* data, const uint8_t* runCounts, uint32_t runs,
                uint32_t count, uint32_t stride) {
  if (runs == count || runs == 0) return;
  // From the end backwards: run k sits at position k <= the lowest target
  // it fills, so no run is overwritten before it is copied.
  uint32_t position = count;
  // Undoing A, B with counts 1, 0 over 3 pixels puts B at position 2 and A at 1; position 0
  // already holds A.
  for (uint32_t k = runs; k-- > 0;) {
    const uint32_t pixels = uint32_t(runCounts[k]) + 1;
    // A damaged count list must not write below the chunk.
    const uint32_t fill = pixels < position - k ? pixels : position - k;
    for (uint32_t j = 0; j < fill; ++j) {
      --position;
      if (position != k)
        std::memmove(data + size_t(position) * stride,
                     data + size_t(k) * stride, size_t(stride) * 4);
    }
  }
}

}  // namespace chrel
