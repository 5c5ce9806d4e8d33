#include "fk/pipe/fk_kernel_suite.h"

#include <cmath>
#include <cstddef>
#include <mutex>

#include "dng/image/dng_reference.h"
#include "fk/lens/kernels/fk_radial_warp_kernels.h"
#include "fk/lens/kernels/fk_vignette_kernels.h"
#include "fk/lens/kernels/fk_warp_kernels.h"
#include "fk/pipe/fk_kernel_families.h"
#include "platform/cpu.h"

namespace {

fk_kernel_suite MakePortableSuite() {
  fk_kernel_suite suite{};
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
  AddSharpenKernelsSSE2(suite);
  AddOutputDetailKernelsSSE2(suite);
  AddMaskKernelsSSE2(suite);
  AddHealKernelsSSE2(suite);
#endif
  return suite;
}

std::mutex gInitMutex;
bool gInitialized = false;

// The three-plane fast path: one dimension of three planes, one of columns
// and one of rows, found wherever the DNG layer's loop order put them.
struct ThreePlaneWalk {
  int planeDim = -1;
  int colDim = -1;
  int rowDim = -1;
};

// Finds planes with steps (sPlane, dPlane) where `interleavedStep` is 1 on
// the interleaved side and the planar plane step is a positive multiple of
// `planeMultiple`; columns step 3 on the interleaved side and 1 on the
// planar side.
bool FindThreePlaneWalk(const uint32_t count[3], const int32_t iStep[3],
                        const int32_t pStep[3], uint32_t minColumns,
                        int32_t planeMultiple, ThreePlaneWalk& walk) {
  for (int p = 0; p < 3; ++p) {
    if (count[p] != 3 || iStep[p] != 1 || pStep[p] <= 0 ||
        pStep[p] % planeMultiple != 0)
      continue;
    for (int c = 0; c < 3; ++c) {
      if (c == p || iStep[c] != 3 || pStep[c] != 1 || count[c] < minColumns)
        continue;
      walk.planeDim = p;
      walk.colDim = c;
      walk.rowDim = 3 - p - c;
      return true;
    }
  }
  return false;
}

template <class T, class RefCopy, class Deint, class Inter>
void CopyAreaFastT(const T* sPtr, T* dPtr, uint32_t count0, uint32_t count1,
                   uint32_t count2, int32_t sStep0, int32_t sStep1,
                   int32_t sStep2, int32_t dStep0, int32_t dStep1,
                   int32_t dStep2, RefCopy ref, Deint deinterleave,
                   Inter interleave, uint32_t minColumns,
                   int32_t planeMultiple) {
  if (sStep2 == 1 && dStep2 == 1 && count2 >= 64) {
    for (uint32_t i = 0; i < count0; ++i)
      for (uint32_t j = 0; j < count1; ++j)
        gDngKernels.CopyBytes(
            sPtr + ptrdiff_t(i) * sStep0 + ptrdiff_t(j) * sStep1,
            dPtr + ptrdiff_t(i) * dStep0 + ptrdiff_t(j) * dStep1,
            uint32_t(count2 * sizeof(T)));
    return;
  }
  if (deinterleave) {
    const uint32_t count[3] = {count0, count1, count2};
    const int32_t sStep[3] = {sStep0, sStep1, sStep2};
    const int32_t dStep[3] = {dStep0, dStep1, dStep2};
    ThreePlaneWalk w;
    if (FindThreePlaneWalk(count, sStep, dStep, minColumns, planeMultiple, w)) {
      const ptrdiff_t plane = dStep[w.planeDim];
      for (uint32_t r = 0; r < count[w.rowDim]; ++r) {
        const T* s = sPtr + ptrdiff_t(r) * sStep[w.rowDim];
        T* d = dPtr + ptrdiff_t(r) * dStep[w.rowDim];
        deinterleave(s, d, d + plane, d + 2 * plane, count[w.colDim]);
      }
      return;
    }
    if (FindThreePlaneWalk(count, dStep, sStep, minColumns, planeMultiple, w)) {
      const ptrdiff_t plane = sStep[w.planeDim];
      for (uint32_t r = 0; r < count[w.rowDim]; ++r) {
        const T* s = sPtr + ptrdiff_t(r) * sStep[w.rowDim];
        T* d = dPtr + ptrdiff_t(r) * dStep[w.rowDim];
        interleave(s, s + plane, s + 2 * plane, d, count[w.colDim]);
      }
      return;
    }
  }
  ref(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2, dStep0,
      dStep1, dStep2);
}

}  // namespace

fk_kernel_suite gFkKernels = MakePortableSuite();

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
  if (allowSSE2 && platform::ProcessorHasSSE2()) gFkKernels = SSE2KernelSuite();
}

void TerminateKernelSuite() {}

void ResetKernelSuiteForTesting() {
  std::lock_guard<std::mutex> lock(gInitMutex);
  gInitialized = false;
  gFkKernels = PortableKernelSuite();
  const dng_pixel_kernel_table& ref = DngReferenceKernels();
  gDngKernels.CopyArea8 = ref.CopyArea8;
  gDngKernels.CopyArea16 = ref.CopyArea16;
  gDngKernels.CopyArea32 = ref.CopyArea32;
}

void CopyArea8Fast(const uint8_t* sPtr, uint8_t* dPtr, uint32_t count0,
                   uint32_t count1, uint32_t count2, int32_t sStep0,
                   int32_t sStep1, int32_t sStep2, int32_t dStep0,
                   int32_t dStep1, int32_t dStep2) {
  const fk_kernel_suite& k = gFkKernels;
  CopyAreaFastT(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2,
                dStep0, dStep1, dStep2, DngReferenceKernels().CopyArea8,
                k.Deinterleave3x8, k.Interleave3x8, 16, 16);
}

void CopyArea16Fast(const uint16_t* sPtr, uint16_t* dPtr, uint32_t count0,
                    uint32_t count1, uint32_t count2, int32_t sStep0,
                    int32_t sStep1, int32_t sStep2, int32_t dStep0,
                    int32_t dStep1, int32_t dStep2) {
  const fk_kernel_suite& k = gFkKernels;
  CopyAreaFastT(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2,
                dStep0, dStep1, dStep2, DngReferenceKernels().CopyArea16,
                k.Deinterleave3x16, k.Interleave3x16, 8, 8);
}

void CopyArea32Fast(const uint32_t* sPtr, uint32_t* dPtr, uint32_t count0,
                    uint32_t count1, uint32_t count2, int32_t sStep0,
                    int32_t sStep1, int32_t sStep2, int32_t dStep0,
                    int32_t dStep1, int32_t dStep2) {
  using NoDeinterleave =
      void (*)(const uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t);
  using NoInterleave = void (*)(const uint32_t*, const uint32_t*,
                                const uint32_t*, uint32_t*, uint32_t);
  CopyAreaFastT(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2,
                dStep0, dStep1, dStep2, DngReferenceKernels().CopyArea32,
                NoDeinterleave(nullptr), NoInterleave(nullptr), 0, 1);
}

float CeilFloat(float x) { return std::ceil(x); }

alignas(16) const uint32_t kKeepFirstLanes[4][4] = {
    {~0u, ~0u, ~0u, ~0u}, {~0u, ~0u, ~0u, 0}, {~0u, ~0u, 0, 0}, {~0u, 0, 0, 0}};
alignas(16) const uint32_t kKeepLeadingLanes[4][4] = {
    {0, 0, 0, 0}, {~0u, 0, 0, 0}, {~0u, ~0u, 0, 0}, {~0u, ~0u, ~0u, 0}};
