// The step kernels of one-dimensional curves: sampled tables with linear
// interpolation (ops 9, 15), gamma, square root and the ICC parametric
// curves (ops 10 to 13), tables with a power-law tail beyond their last
// distinct entry (ops 14, 16) and the segmented curves of multi-process
// elements (op 20). Each rewrites one channel (word 0) of every pixel.
#pragma once

#include <cstdint>

#include "chrel/kernels/icc_kernel_record.h"

namespace chrel {

void StepTable2048(float* data, uint32_t count, uint32_t stride,
                   const ICCKernelWord* words);  // op 9
void StepGamma(float* data, uint32_t count, uint32_t stride,
               const ICCKernelWord* words);  // op 10
void StepSquareRoot(float* data, uint32_t count, uint32_t stride,
                    const ICCKernelWord* words);  // op 11
void StepPowerCurve(float* data, uint32_t count, uint32_t stride,
                    const ICCKernelWord* words);  // op 12
void StepPowerCurveWithLine(float* data, uint32_t count, uint32_t stride,
                            const ICCKernelWord* words);  // op 13
void StepTable2048WithTail(float* data, uint32_t count, uint32_t stride,
                           const ICCKernelWord* words);  // op 14
void StepTableN(float* data, uint32_t count, uint32_t stride,
                const ICCKernelWord* words);  // op 15
void StepTableNWithTail(float* data, uint32_t count, uint32_t stride,
                        const ICCKernelWord* words);  // op 16
void StepSegmentedCurve(float* data, uint32_t count, uint32_t stride,
                        const ICCKernelWord* words);  // op 20

// The segmented curve's description as its parameter words point to it.
// Segment types other than "parf" are sampled segments.
struct ICCSegmentedCurveWords {
  uint32_t channel;
  uint32_t segments;                      // K
  const float* breakpoints;               // K - 1, ascending
  const uint32_t* types;                  // K
  const int32_t* formulas;                // K: 0, 1 or 2
  const float* const* formulaParameters;  // K
  const uint32_t* sampleCounts;           // K
  const float* const* samples;            // K
};

// Fills words 0 to 7 of op 20.
void ChrelSetSegmentedCurveWords(ICCKernelWord* words,
                                 const ICCSegmentedCurveWords& curve);

}  // namespace chrel
