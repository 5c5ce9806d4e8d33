/*
 * Corrects vignetting with up to two gain calculators, evaluated at warped pixel positions and
 * applied to three float planes in place. AddVignetteStages picks the calculators and appends at
 * most one stage for both. In each tile, Process32 writes pixel coordinates into scratch planes,
 * sends them through the warp if there is one, lets the calculators turn them into gains and
 * applies the product. Prepare has to come first, because it sets the scratch size.
 */
#include "fk/lens/vignette/fk_stage_vignette.h"

#include "dng/base/dng_exceptions.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/warp/fk_combined_warp.h"
#include "fk/lens/warp/fk_warp_shapes.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_params.h"

namespace {

constexpr char kWarpVignetteTemp[] = "fk_stage_warp_aware_vignette";

bool Subdivide(const fk_params& settings) {
  return settings.fRenderOptions.fTableSubdivision != 0;
}

}  // namespace

fk_stage_warp_aware_vignette::fk_stage_warp_aware_vignette(
    dng_host& host, std::unique_ptr<fk_vignette_calculator> first,
    std::unique_ptr<fk_vignette_calculator> second, const fk_negative& negative,
    const fk_params& settings, const dng_rect_int32& imageArea,
    const dng_rect_int32& refArea)
    : fFirst(std::move(first)), fSecond(std::move(second)) {
  // The first calculator is required, the second optional; Process32 calls fFirst without a test.
  if (!fFirst) ThrowProgramError("vignette stage without a calculator");
  fSupports32 = true;
  fInPlace = true;
  fDstPlanes = 3;
  // Planes 0 and 1 hold row and column coordinates, plane 2 the gain; plane 3 is needed only for a
  // second calculator's gain.
  fTempPlanes = fSecond ? 4 : 3;
  fWarp = MakeCombinedWarpTransform(negative, settings.fAdjust, true);
  // Without a warp the calculators get the plain pixel coordinates.
  if (fWarp)
    fWarp->Prepare(host, imageArea, ExpandRect(refArea), imageArea, imageArea,
                   refArea, refArea, false);
}

fk_stage_warp_aware_vignette::~fk_stage_warp_aware_vignette() = default;

void fk_stage_warp_aware_vignette::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                           const dng_point_int32& dstTileSize,
                                           const dng_rect_int32&,
                                           dng_memory_allocator&,
                                           dng_abort_sniffer*) {
  fTempSize = fk_pipe_buffer_32::SpaceNeeded(dstTileSize, fTempPlanes);
  pipe.ReserveScratch(fTempSize, kWarpVignetteTemp);
}

void fk_stage_warp_aware_vignette::Process32(fk_pipe& pipe,
                                             uint32_t threadIndex,
                                             fk_pipe_buffer_32& buffer,
                                             const dng_rect_int32& a) {
  if (a.IsEmpty()) return;
  fk_pipe_buffer_32 temp;
  temp.Initialize(
      a, fTempPlanes,
      pipe.AcquireScratch(threadIndex, fTempSize, kWarpVignetteTemp),
      fTempSize);
  temp.AlignPhaseTo(buffer);
  const uint32_t rows = a.H(), cols = a.W();
  const int32_t step = temp.RowStep();
  float* rowPlane = temp.Pixel(a.t, a.l, 0);
  float* colPlane = temp.Pixel(a.t, a.l, 1);
  float* gain = temp.Pixel(a.t, a.l, 2);
  gFkKernels.WarpGrid32(rowPlane, colPlane, rows, cols, step, a.t, a.l);
  // Maps the coordinates in place, so it has to run after the grid is filled and before either
  // calculator reads it.
  if (fWarp) fWarp->MapBlock(rowPlane, colPlane, rows, cols, step, -1);
  fFirst->Calculate(rowPlane, colPlane, gain, rows, cols, step);
  if (fSecond) {
    float* other = temp.Pixel(a.t, a.l, 3);
    // Reads the same coordinate planes as the first calculator, so Calculate must leave them
    // unchanged.
    fSecond->Calculate(rowPlane, colPlane, other, rows, cols, step);
    // The product has to land in gain, the plane applied below.
    gFkKernels.VignetteGainProduct32(other, step, gain, step, rows, cols,
                                     false);
  }
  gFkKernels.VignetteApplyGain32(
      buffer.Pixel(a.t, a.l, 0), buffer.Pixel(a.t, a.l, 1),
      buffer.Pixel(a.t, a.l, 2), buffer.RowStep(), gain, step, rows, cols);
}

void AddVignetteStages(dng_host& host, fk_pipe& pipe,
                       const fk_negative& negative, const fk_params& settings,
                       const dng_rect_int32& imageArea,
                       const dng_rect_int32& refArea) {
  const fk_adjust_set& set = settings.fAdjust;
  std::unique_ptr<fk_vignette_calculator> first, second;
  if (set.Param(kAdjustVignetteAmount) != 0)
    first = std::make_unique<fk_manual_vignette_calculator>(
        host, negative, set, refArea, Subdivide(settings));
  if (set.Param(kAdjustLensProfileEnable) != 0) {
    std::unique_ptr<fk_vignette_calculator> profile =
        MakeVignetteProfileCalculator(host, negative, set, imageArea,
                                      Subdivide(settings));
    // The profile calculator may be null. It takes the first slot when there is no manual amount,
    // since the stage throws on an empty first; with a manual one, a null profile just leaves
    // second empty.
    if (!first)
      first = std::move(profile);
    else
      second = std::move(profile);
  }
  // No manual amount and no profile calculator: the pipe gets no stage at all.
  if (!first) return;
  pipe.Append(std::make_unique<fk_stage_warp_aware_vignette>(
      host, std::move(first), std::move(second), negative, settings, imageArea,
      refArea));
}
