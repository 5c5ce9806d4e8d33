// The calls through which the Bayer core demosaic stage reaches its
// float-parameter row passes (3, 5 and 6). Each reads the kernel table at
// the moment of the call, so the SSE2 form installed at engine start-up
// runs where there is one; nothing is checked or converted on the way.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_kernel_suite.h"

// Pass 3: the green estimate. Reads the source row and work planes 0, 1,
// 2, 5, 7 and 8; writes work planes 4 and 6.
inline void DoBayerCore3Pass3(const float* src, const float* p0,
                              const float* p1, const float* p2, const float* p5,
                              const float* p7, const float* p8,
                              int32_t sRowStep, int32_t wRowStep, float* p4,
                              float* p6, int32_t count, bool phase,
                              float param0, float param1, float param2,
                              float param3) {
  gFkKernels.BayerGreen32(src, p0, p1, p2, p5, p7, p8, sRowStep, wRowStep, p4,
                          p6, count, phase, param0, param1, param2, param3);
}

// Pass 5: refines the red and blue sites. Planes 3 and 5 (and 0 and 2 of
// the outputs) swap roles on alternate rows; the caller passes them so.
inline void DoBayerCore3Pass5(const float* own, const float* p4,
                              const float* other, const float* p6,
                              int32_t wRowStep, float* ownOut, float* greenOut,
                              float* otherOut, int32_t count, bool phase,
                              float lowerLimit, float raiseLimit) {
  gFkKernels.BayerRefineRedBlueSites32(own, p4, other, p6, wRowStep, ownOut,
                                       greenOut, otherOut, count, phase,
                                       lowerLimit, raiseLimit);
}

// Pass 6: refines the green sites and writes the three output planes.
inline void DoBayerCore3Pass6(const float* p0, const float* p1, const float* p2,
                              const float* p6, float* d0, float* d1, float* d2,
                              int32_t wRowStep, int32_t count, bool phase,
                              float lowerLimit, float raiseLimit) {
  gFkKernels.BayerRefineGreenSites32(p0, p1, p2, p6, d0, d1, d2, wRowStep,
                                     count, phase, lowerLimit, raiseLimit);
}
