/*
 * Runs a separable median over signed 16-bit planes, each with its own radius, and bounds how far
 * the result may move from the source. The constructor settles radii and amounts, the area methods
 * widen requests by the largest radius, and Prepare reserves the scratch that Process16Into uses
 * for the pass between rows and columns. Prepare must therefore run first, with a tile at least as
 * large as those processed.
 */
#include "fk/pipe/fk_stage_median.h"

#include <algorithm>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

fk_stage_median::fk_stage_median(uint32_t planeCount, const int32_t* radii,
                                 const double* amounts)
    : fPlaneCount(planeCount) {
  if (planeCount == 0 || planeCount > 3) ThrowProgramError();
  fSupports16 = true;
  fSupports32 = false;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  // Not in place, because the source is read again after dst has been written.
  fInPlace = false;
  fDstPlanes = planeCount;
  for (uint32_t i = 0; i < planeCount; ++i) {
    fRadius[i] = uint32_t(radii[i]);
    fAmount[i] = amounts[i];
    // A zero amount turns the plane into a plain copy and keeps its radius from widening the area.
    // It also comes before the range check, so that radius may hold any value.
    if (fAmount[i] == 0.0) fRadius[i] = 0;
    // Compared as unsigned, so a negative radius is refused too.
    if (fRadius[i] > 15) ThrowProgramError();
    fMaxRadius = std::max(fMaxRadius, fRadius[i]);
  }
}

uint32_t fk_stage_median::Limit(uint32_t plane) const {
  // The amount is a fraction of the 16-bit range: 0.01 gives 655, and 0.5 gives 32768, which is
  // capped to 32767.
  return std::min<uint32_t>(
      TruncateRealToUInt32(fAmount[plane] * 65535.0 + 0.5), 32767);
}

dng_rect_int32 fk_stage_median::SrcArea(const dng_rect_int32& a) const {
  const int32_t m = int32_t(fMaxRadius);
  return dng_rect_int32(a.t - m, a.l - m, a.b + m, a.r + m);
}

void fk_stage_median::ForwardAreaList(fk_area_list& list,
                                      fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

dng_rect_int32 fk_stage_median::MapArea(const dng_rect_int32& a) const {
  // The window is symmetric, so samples reach as far outward as results read inward, and one
  // growth serves both.
  return SrcArea(a);
}

void fk_stage_median::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                              const dng_point_int32& tile,
                              const dng_rect_int32&, dng_memory_allocator&,
                              dng_abort_sniffer*) {
  // One plane is enough because planes are filtered one after another. Only rows are added, since
  // the horizontal pass takes its side margins from the source.
  fScratchSize = fk_pipe_buffer_16::SpaceNeeded(
      dng_point_int32(tile.v + 2 * int32_t(fMaxRadius), tile.h), 1);
  pipe.ReserveScratch(fScratchSize, "fk_stage_median");
}

void fk_stage_median::Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                                    fk_pipe_buffer_16& src,
                                    fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  const int32_t m = int32_t(fMaxRadius);
  void* scratch = pipe.AcquireScratch(threadIndex, fScratchSize, "fk_median");
  const dng_rect_int32 tempArea(a.t - m, a.l, a.b + m, a.r);
  fk_pipe_buffer_16 temp;
  temp.Initialize(tempArea, 1, scratch, fScratchSize, true);
  temp.AlignPhaseTo(dst);
  for (uint32_t p = 0; p < dst.Planes(); ++p) {
    const uint32_t r = fRadius[p];
    if (r == 0) {
      dst.Buffer().CopyAreaFrom(src.Buffer(), a, p, p, 1);
      continue;
    }
    // Covers fMaxRadius extra rows above and below even for a plane with a smaller radius.
    gFkKernels.MedianHorizontal16(src.Signed(a.t - m, a.l, p),
                                  temp.Signed(a.t - m, a.l),
                                  uint32_t(a.H() + 2 * m), uint32_t(a.W()),
                                  src.RowStep(), temp.RowStep(), r);
    // The horizontal pass covered rows beyond the vertical one's reach.
    gFkKernels.MedianVertical16(temp.Signed(a.t, a.l), dst.Signed(a.t, a.l, p),
                                uint32_t(a.H()), uint32_t(a.W()),
                                temp.RowStep(), dst.RowStep(), r);
    // Comes last, as it takes the finished median in dst together with the unfiltered source.
    gFkKernels.LimitChange16(src.Signed(a.t, a.l, p), dst.Signed(a.t, a.l, p),
                             uint32_t(a.H()), uint32_t(a.W()), src.RowStep(),
                             dst.RowStep(), Limit(p));
  }
}

void AppendMedianStage(dng_host&, fk_pipe& pipe, uint32_t planeCount,
                       const int32_t* radii, const double* amounts) {
  // A refused plane count or radius throws from the constructor, before the pipe is changed.
  pipe.Append(std::make_unique<fk_stage_median>(planeCount, radii, amounts));
}
