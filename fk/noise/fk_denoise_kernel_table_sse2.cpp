// The denoise stage's SSE2 kernels in the kernel table's SSE2 suite.
#include "fk/noise/fk_denoise_kernels_sse2.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

// Fills the same thirteen entries as AddDenoiseKernels, with the SSE2 functions. Parameter lists
// match the portable ones, so callers need no change when the suite is switched, but every row
// handed to a 16-bit entry must then have its spare samples after the end.
void AddDenoiseKernelsSSE2(fk_kernel_suite& suite) {
  using namespace fk_denoise_kernels;
  suite.DenoiseEdgeMap16 = DenoiseEdgeMap16SSE2;
  suite.DenoiseEdgeCleanup16 = DenoiseEdgeCleanup16SSE2;
  suite.DenoiseRingClass16 = DenoiseRingClass16SSE2;
  suite.DenoiseClearNearFlat16 = DenoiseClearNearFlat16SSE2;
  suite.DenoiseGrowClass16 = DenoiseGrowClass16SSE2;
  suite.DenoiseDirection16 = DenoiseDirection16SSE2;
  suite.BlendToward16 = BlendToward16SSE2;
  suite.AddDetail16 = AddDetail16SSE2;
  suite.ExtractDetail16 = ExtractDetail16SSE2;
  suite.DownsampleColumns16 = DownsampleColumns16SSE2;
  suite.ExtractInterpolatedDetail16 = ExtractInterpolatedDetail16SSE2;
  suite.ChromaBilateralRows32 = ChromaBilateralRows32SSE2;
  suite.ChromaBilateralColumns32 = ChromaBilateralColumns32SSE2;
}
