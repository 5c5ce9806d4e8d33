// The demosaic family's entries into the kernel table.
#include "fk/demosaic/fk_demosaic_kernel_families.h"
#include "fk/pipe/fk_kernel_families.h"

void AddDemosaicKernels(fk_kernel_suite& suite) {
  AddBayerPrepKernels(suite);
  AddBayerCoreKernels(suite);
}
