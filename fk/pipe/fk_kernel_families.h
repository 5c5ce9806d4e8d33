// How the kernel table is assembled: each family of kernels writes its
// portable forms, and its SSE2 forms where it has any, into a table. Only
// the table's own source calls these.
#pragma once

#include <cstddef>
#include <cstdint>

struct fk_kernel_suite;

// Calls f(first sample, sample count) once per plane row of a 16-bit area,
// the row widened to the whole 16-byte groups it touches, as the in-place
// sign flip works in both forms.
template <class F>
void ForEachRowGroups16(uint16_t* dPtr, uint32_t rows, uint32_t cols,
                        uint32_t planes, int32_t rowStep, int32_t planeStep,
                        F f) {
  if (cols == 0) return;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t p = 0; p < planes; ++p) {
      uint16_t* row = dPtr + ptrdiff_t(r) * rowStep + ptrdiff_t(p) * planeStep;
      const uintptr_t start = reinterpret_cast<uintptr_t>(row);
      const uintptr_t first = start & ~uintptr_t(15);
      const uintptr_t last =
          (reinterpret_cast<uintptr_t>(row + cols - 1) | uintptr_t(15)) + 1;
      f(row - (start - first) / 2, size_t(last - first) / 2);
    }
}

void AddPipeBufferKernels(fk_kernel_suite& suite);
void AddImageStageKernels(fk_kernel_suite& suite);
void AddPlaneKernels(fk_kernel_suite& suite);
void AddStatisticsKernels(fk_kernel_suite& suite);
void AddColorKernels(fk_kernel_suite& suite);
void AddBlurKernels(fk_kernel_suite& suite);
void AddDemosaicKernels(fk_kernel_suite& suite);
void AddRenderStageKernels(fk_kernel_suite& suite);
void AddLocalKernels(fk_kernel_suite& suite);
void AddNoiseFilterKernels(fk_kernel_suite& suite);
void AddLensKernels(fk_kernel_suite& suite);
void AddColorAdjustKernels(fk_kernel_suite& suite);
void AddMosaicInterpolatorKernels(fk_kernel_suite& suite);
void AddDenoiseKernels(fk_kernel_suite& suite);
void AddWaveletKernels(fk_kernel_suite& suite);
void AddSkewKernels(fk_kernel_suite& suite);
void AddSharpenKernels(fk_kernel_suite& suite);
void AddOutputDetailKernels(fk_kernel_suite& suite);
void AddGrainKernels(fk_kernel_suite& suite);
void AddMaskKernels(fk_kernel_suite& suite);
void AddHealKernels(fk_kernel_suite& suite);

// SSE2 forms; defined only in builds with the SSE2 sources.
void AddPipeBufferKernelsSSE2(fk_kernel_suite& suite);
void AddImageStageKernelsSSE2(fk_kernel_suite& suite);
void AddStatisticsKernelsSSE2(fk_kernel_suite& suite);
void AddColorKernelsSSE2(fk_kernel_suite& suite);
void AddBlurKernelsSSE2(fk_kernel_suite& suite);
void AddDemosaicKernelsSSE2(fk_kernel_suite& suite);
void AddRenderStageKernelsSSE2(fk_kernel_suite& suite);
void AddLocalKernelsSSE2(fk_kernel_suite& suite);
void AddNoiseFilterKernelsSSE2(fk_kernel_suite& suite);
void AddColorAdjustKernelsSSE2(fk_kernel_suite& suite);
void AddDenoiseKernelsSSE2(fk_kernel_suite& suite);
void AddWaveletKernelsSSE2(fk_kernel_suite& suite);
void AddSkewKernelsSSE2(fk_kernel_suite& suite);
void AddSharpenKernelsSSE2(fk_kernel_suite& suite);
void AddOutputDetailKernelsSSE2(fk_kernel_suite& suite);
void AddMaskKernelsSSE2(fk_kernel_suite& suite);
void AddHealKernelsSSE2(fk_kernel_suite& suite);
