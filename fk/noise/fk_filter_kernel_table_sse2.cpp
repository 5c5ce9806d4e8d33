// The noise family's SSE2 kernels in the kernel table's SSE2 suite.
#include "fk/noise/fk_filter_kernels_sse2.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

void AddNoiseFilterKernelsSSE2(fk_kernel_suite& suite) {
  using namespace fk_filter_kernels;
  suite.RankClamp3x3 = RankClamp3x3SSE2;
  suite.MedianHorizontal16 = MedianHorizontal16SSE2;
  suite.MedianVertical16 = MedianVertical16SSE2;
  suite.LimitChange16 = LimitChange16SSE2;
  suite.BilateralSplat3D = BilateralSplat3DSSE2;
  suite.BilateralSlice3D = BilateralSlice3DSSE2;
}
