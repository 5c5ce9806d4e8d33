// How the demosaic family's kernels enter the kernel table: one adder per
// source, called by the family's entries AddDemosaicKernels and
// AddDemosaicKernelsSSE2.
#pragma once

struct fk_kernel_suite;

void AddBayerPrepKernels(fk_kernel_suite& suite);
void AddBayerCoreKernels(fk_kernel_suite& suite);
void AddBayerPrepKernelsSSE2(fk_kernel_suite& suite);
void AddBayerCoreKernelsSSE2(fk_kernel_suite& suite);
// Square-grid and staggered mosaic interpolators; the family's entry is
// AddMosaicInterpolatorKernels (fk/pipe/fk_kernel_families.h).
void AddSquareKernels(fk_kernel_suite& suite);
void AddFujiKernels(fk_kernel_suite& suite);
