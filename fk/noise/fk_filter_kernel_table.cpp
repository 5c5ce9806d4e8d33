// The noise family's portable kernels in the kernel table.
#include "fk/noise/fk_filter_kernels.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

void AddNoiseFilterKernels(fk_kernel_suite& suite) {
  using namespace fk_filter_kernels;
  suite.RankClamp3x3 = RankClamp3x3;
  suite.MedianHorizontal16 = MedianHorizontal16;
  suite.MedianVertical16 = MedianVertical16;
  suite.LimitChange16 = LimitChange16;
  suite.BilateralSplat3D = BilateralSplat3D;
  suite.BilateralSlice3D = BilateralSlice3D;
  // AddNoiseFilterKernelsSSE2 assigns the six entries above but none of the blurs, so a suite
  // filled by this function and then by that one keeps these three portable forms.
  suite.BlurHorizontal32 = BlurHorizontal32;
  suite.BlurVertical32 = BlurVertical32;
  suite.BlurAcrossPlanes32 = BlurAcrossPlanes32;
}
