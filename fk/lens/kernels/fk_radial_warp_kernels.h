// The radial-warp stage's resampling kernel: each destination pixel, given
// relative to the optical centre, looks its squared radius up in a
// per-plane table of radius ratios and reads the source there with 2-D
// fixed-point bicubic weights of 32 x 32 phases. The SSE2 form computes
// four pixels at a time in single precision and rounds the table index
// with ties to even (the portable form rounds halves up); otherwise the
// two agree.
#pragma once

#include <cstdint>

struct fk_kernel_suite;

struct fk_radial_warp_args {
  // Sample (srcTop, srcLeft) of plane 0; the destination's first pixel,
  // centre-relative (rowStart, colStart), of plane 0.
  const int16_t* src = nullptr;
  int16_t* dst = nullptr;
  // One table of maxIndex + 1 ratios per plane.
  const float* tables[4] = {};
  const int16_t* weights = nullptr;
  // Destination rows and columns relative to the optical centre, end
  // exclusive.
  int32_t rowStart = 0, rowEnd = 0, colStart = 0, colEnd = 0;
  uint32_t planes = 0;
  int32_t srcRowStep = 0, dstRowStep = 0;
  int32_t srcPlaneStep = 0, dstPlaneStep = 0;
  // Weights between row phases and between column phases; taps x taps
  // weights per phase pair.
  uint32_t rowPhaseStep = 0, colPhaseStep = 0;
  uint32_t taps = 0;
  uint32_t maxIndex = 0;
  float indexScale = 0;
  // The optical centre less the filter's reach, as the first tap.
  float baseRow = 0, baseCol = 0;
  // The source buffer's area; first taps are kept inside it.
  int32_t srcTop = 0, srcLeft = 0, srcBottom = 0, srcRight = 0;
  float phases = 32;
  // Squared vertical stretch of non-square pixels.
  float d2 = 1;
};

// Per pixel (y, x): i = min(trunc(indexScale (x^2 + y^2 d2) + 0.5),
// maxIndex), k = table[i], first tap (y k + baseRow, x k + baseCol);
// sum = 8192 + weights x samples, out = sum >> 14 pinned to 16 bits.
void RadialWarp16(const fk_radial_warp_args& args);

void AddRadialWarpKernels(fk_kernel_suite& suite);
void AddRadialWarpKernelsSSE2(fk_kernel_suite& suite);
