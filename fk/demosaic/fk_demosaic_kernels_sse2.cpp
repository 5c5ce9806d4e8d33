// The demosaic family's SSE2 entry into the kernel table.
#include "fk/demosaic/fk_demosaic_kernel_families.h"
#include "fk/pipe/fk_kernel_families.h"

void AddDemosaicKernelsSSE2(fk_kernel_suite& suite) {
  AddBayerPrepKernelsSSE2(suite);
  AddBayerCoreKernelsSSE2(suite);
}
