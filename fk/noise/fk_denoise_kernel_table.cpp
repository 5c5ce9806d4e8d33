// The denoise stage's portable kernels in the kernel table.
#include "fk/noise/fk_denoise_kernels.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

// Points the thirteen denoise entries of the suite it is given at the portable functions and
// leaves the suite's other members alone. The using-directive lets each right-hand name find the
// free function of the same name, so an entry and its kernel must agree in signature.
void AddDenoiseKernels(fk_kernel_suite& suite) {
  using namespace fk_denoise_kernels;
  suite.DenoiseEdgeMap16 = DenoiseEdgeMap16;
  suite.DenoiseEdgeCleanup16 = DenoiseEdgeCleanup16;
  suite.DenoiseRingClass16 = DenoiseRingClass16;
  suite.DenoiseClearNearFlat16 = DenoiseClearNearFlat16;
  suite.DenoiseGrowClass16 = DenoiseGrowClass16;
  suite.DenoiseDirection16 = DenoiseDirection16;
  suite.BlendToward16 = BlendToward16;
  suite.AddDetail16 = AddDetail16;
  suite.ExtractDetail16 = ExtractDetail16;
  suite.DownsampleColumns16 = DownsampleColumns16;
  suite.ExtractInterpolatedDetail16 = ExtractInterpolatedDetail16;
  suite.ChromaBilateralRows32 = ChromaBilateralRows32;
  suite.ChromaBilateralColumns32 = ChromaBilateralColumns32;
}
