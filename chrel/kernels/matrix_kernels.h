// The step kernels of the matrix steps (ops 1 to 8), the Q-by-P matrix
// (op 19) and the channel-0 copy (op 22). Each rewrites `count` pixels of a
// chunk in place, walking it by `stride` floats; channels a kernel does not
// name keep their values.
#pragma once

#include <cstdint>

#include "chrel/kernels/icc_kernel_record.h"

namespace chrel {

// 0 for anything not above 0 (NaN included), 1 above 1.
inline float ChrelClip(float v) {
  return v > 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f;
}

void StepMatrix3by4(float* data, uint32_t count, uint32_t stride,
                    const ICCKernelWord* words);  // op 8
void StepMatrix3by4Clipped(float* data, uint32_t count, uint32_t stride,
                           const ICCKernelWord* words);  // op 1
void StepMatrix3by3Clipped(float* data, uint32_t count, uint32_t stride,
                           const ICCKernelWord* words);  // op 2
void StepDiagonalClipped(float* data, uint32_t count, uint32_t stride,
                         const ICCKernelWord* words);  // op 3
void StepColumn0Clipped(float* data, uint32_t count, uint32_t stride,
                        const ICCKernelWord* words);  // op 4
void StepRow0Clipped(float* data, uint32_t count, uint32_t stride,
                     const ICCKernelWord* words);                        // op 5
void StepLCompandedToLab(float* data, uint32_t count, uint32_t stride);  // 6
void StepLabToLCompanded(float* data, uint32_t count, uint32_t stride);  // 7
// Keeps the caller's floating-point mode.
void StepMatrixQbyP(float* data, uint32_t count, uint32_t stride,
                    const ICCKernelWord* words);  // op 19
void StepCopyChannel0(float* data, uint32_t count, uint32_t stride,
                      const ICCKernelWord* words);  // op 22

}  // namespace chrel
