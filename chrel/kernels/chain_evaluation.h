// The loop through which an engine transform converts a run of client
// pixels: chunk by chunk on the stack, unpack into working values, run
// every step's record, pack into the destination layout. Runs of identical
// pixels may be collapsed first so each distinct pixel passes the steps
// once.
#pragma once

#include <cstdint>

#include "chrel/kernels/icc_kernel_record.h"

namespace chrel {

// A run holds at most this many pixels (its count byte stores pixels - 1).
inline constexpr uint32_t kChrelMaxRunPixels = 256;

// Converts `count` pixels; source and destination advance by their bits
// per pixel. `steps` may be null (the unpacked values are packed as they
// are). Nothing is allocated.
void EvaluateChain(const void* source, void* destination, uint32_t count,
                   uint32_t channels, uint32_t sourceBits,
                   uint32_t destinationBits, const void* inputRecord,
                   const ICCStepLink* steps, const void* outputRecord,
                   uint8_t collapse);

// Packs runs of bit-identical four-word pixels to the front of the chunk
// with their repeat counts; returns the number of runs. With fewer than
// two pixels or a stride other than 4 returns `count` and writes nothing.
uint32_t CollapseRuns(float* data, uint8_t* runCounts, uint32_t count,
                      uint32_t stride);

// Undoes CollapseRuns: spreads `runs` runs back over `count` pixels.
void ExpandRuns(float* data, const uint8_t* runCounts, uint32_t runs,
                uint32_t count, uint32_t stride);

using ChrelCollapseRunsKernel = uint32_t (*)(float* data, uint8_t* runCounts,
                                             uint32_t count, uint32_t stride);
using ChrelExpandRunsKernel = void (*)(float* data, const uint8_t* runCounts,
                                       uint32_t runs, uint32_t count,
                                       uint32_t stride);
using ChrelEvaluateChainKernel = void (*)(const void*, void*, uint32_t,
                                          uint32_t, uint32_t, uint32_t,
                                          const void*, const ICCStepLink*,
                                          const void*, uint8_t);

}  // namespace chrel
