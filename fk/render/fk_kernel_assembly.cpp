/*
 * Builds two complete kernel tables, one portable and one with SSE2 forms laid over it, and copies
 * one of them into the live table at start. Each table is built once, on first request, and never
 * changes afterwards. A mutex and a flag make the first start win, and the testing reset clears
 * that flag so the next start chooses again.
 */
#include "fk/render/fk_kernel_assembly.h"

#include <mutex>

#include "dng/image/dng_reference.h"
#include "fk/lens/kernels/fk_radial_warp_kernels.h"
#include "fk/lens/kernels/fk_vignette_kernels.h"
#include "fk/lens/kernels/fk_warp_kernels.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "platform/cpu.h"

namespace {

fk_kernel_suite MakePortableSuite() {
  // A slot no family fills keeps the not-started form, not a null.
  fk_kernel_suite suite = NotStartedKernelSuite();
  AddPipeBufferKernels(suite);
  AddImageStageKernels(suite);
  AddPlaneKernels(suite);
  AddStatisticsKernels(suite);
  AddColorKernels(suite);
  AddBlurKernels(suite);
  AddDemosaicKernels(suite);
  AddRenderStageKernels(suite);
  AddLocalKernels(suite);
  AddNoiseFilterKernels(suite);
  AddLensKernels(suite);
  AddColorAdjustKernels(suite);
  AddMosaicInterpolatorKernels(suite);
  AddDenoiseKernels(suite);
  AddWaveletKernels(suite);
  AddSkewKernels(suite);
  AddWarpKernels(suite);
  AddRadialWarpKernels(suite);
  AddVignetteKernels(suite);
  AddSharpenKernels(suite);
  AddOutputDetailKernels(suite);
  AddGrainKernels(suite);
  AddMaskKernels(suite);
  AddHealKernels(suite);
  return suite;
}

fk_kernel_suite MakeSSE2Suite() {
  // Starting from the full portable table means a kernel without an SSE2 form still has a working
  // one. The plane, lens, mosaic interpolator and grain families have no SSE2 call below.
  fk_kernel_suite suite = MakePortableSuite();
#ifndef TW_FK_NO_SSE2
  AddPipeBufferKernelsSSE2(suite);
  AddImageStageKernelsSSE2(suite);
  AddStatisticsKernelsSSE2(suite);
  AddColorKernelsSSE2(suite);
  AddBlurKernelsSSE2(suite);
  AddDemosaicKernelsSSE2(suite);
  AddRenderStageKernelsSSE2(suite);
  AddLocalKernelsSSE2(suite);
  AddNoiseFilterKernelsSSE2(suite);
  AddColorAdjustKernelsSSE2(suite);
  AddDenoiseKernelsSSE2(suite);
  AddWaveletKernelsSSE2(suite);
  AddSkewKernelsSSE2(suite);
  AddWarpKernelsSSE2(suite);
  AddRadialWarpKernelsSSE2(suite);
  AddVignetteKernelsSSE2(suite);
  AddSharpenKernelsSSE2(suite);
  AddOutputDetailKernelsSSE2(suite);
  AddMaskKernelsSSE2(suite);
  AddHealKernelsSSE2(suite);
#endif
  return suite;
}

std::mutex gInitMutex;
bool gInitialized = false;

}  // namespace

const fk_kernel_suite& PortableKernelSuite() {
  static const fk_kernel_suite kSuite = MakePortableSuite();
  return kSuite;
}

const fk_kernel_suite& SSE2KernelSuite() {
  static const fk_kernel_suite kSuite = MakeSSE2Suite();
  return kSuite;
}

void InitKernelSuite(bool allowSSE2) {
  std::lock_guard<std::mutex> lock(gInitMutex);
  if (gInitialized) return;
  gInitialized = true;
  gDngKernels.CopyArea8 = CopyArea8Fast;
  gDngKernels.CopyArea16 = CopyArea16Fast;
  gDngKernels.CopyArea32 = CopyArea32Fast;
  // The lock only keeps starts and resets apart. Code that calls through the live table does not
  // take it, so this assignment must finish before any kernel runs.
  gFkKernels = allowSSE2 && platform::ProcessorHasSSE2()
                   ? SSE2KernelSuite()
                   : PortableKernelSuite();
}

void TerminateKernelSuite() {}

void ResetKernelSuiteForTesting() {
  std::lock_guard<std::mutex> lock(gInitMutex);
  gInitialized = false;
  gFkKernels = NotStartedKernelSuite();
  const dng_pixel_kernel_table& ref = DngReferenceKernels();
  // The start replaces just these three entries of the DNG table, so only they are put back.
  gDngKernels.CopyArea8 = ref.CopyArea8;
  gDngKernels.CopyArea16 = ref.CopyArea16;
  gDngKernels.CopyArea32 = ref.CopyArea32;
}
