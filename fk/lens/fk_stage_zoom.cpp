/*
 * Resizes an image by nearest-pixel lookup, one axis per stage. Both stages turn a destination
 * index into a 32.32 source position, index times step plus half a step, pin it to the image
 * bounds and take the whole part. SrcArea applies the same mapping to tell which source pixels an
 * area needs, and Process16Into relies on the source buffer covering them. Columns go through a
 * row kernel from the kernel suite, while rows are copied whole.
 */
#include "fk/lens/fk_stage_zoom.h"

#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_reference.h"
#include "fk/lens/fk_fixed_point.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

inline int32_t WholeZoom(int64_t x) { return int32_t(x >> 32); }

// Truncating toward zero, as the inverse mapping is defined.
inline int32_t DivideTrunc(int64_t a, int64_t b) { return int32_t(a / b); }

}  // namespace

fk_stage_zoom::fk_stage_zoom(double ratio, int32_t low, int32_t high,
                             uint32_t planes) {
  // A step past 2^30 pixels (or a ratio that is not a positive number)
  // would overflow the 64-bit positions of a full-size image.
  if (!(ratio > 0.0) || !std::isfinite(ratio) || 1.0 / ratio > 1073741824.0)
    ThrowProgramError("Bad zoom ratio");
  if (high <= low) ThrowProgramError("Empty zoom bounds");
  fStep = RealToFixed32(1.0 / ratio);
  // A huge ratio passes the test above yet can leave no step: 2^40 gives 2^-40, finer than the
  // 2^-32 that 32.32 can hold. DstRange divides by the step, so zero must not get through.
  if (fStep <= 0) ThrowProgramError("Bad zoom ratio");
  // Half a step puts each position at the centre of its destination pixel. At ratio 0.5 the step
  // is 2.0 and the phase 1.0, so destination 3 reads source 3 * 2 + 1 = 7.
  fPhase = fStep >> 1;
  fLow = int64_t(low) << 32;
  // Inclusive, unlike the argument: the start of the last source pixel. Pinning 9.5 to 9.0 drops
  // only the fraction, so the index stays 9.
  fHigh = int64_t(high - 1) << 32;
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = false;
  fDstPlanes = planes;
}

void fk_stage_zoom::ForwardAreaList(fk_area_list& list,
                                    fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

int32_t fk_stage_zoom::SourceIndex(int32_t d) const {
  return WholeZoom(FixedPin(fLow, int64_t(d) * fStep + fPhase, fHigh));
}

void fk_stage_zoom::SrcRange(int32_t first, int32_t end, int32_t& sFirst,
                             int32_t& sEnd) const {
  // The step is positive, so indices never decrease and the two end pixels bound the run. This
  // needs end > first.
  sFirst = SourceIndex(first);
  sEnd = SourceIndex(end - 1) + 1;
}

void fk_stage_zoom::DstRange(int32_t first, int32_t end, int32_t& dFirst,
                             int32_t& dEnd) const {
  dFirst =
      DivideTrunc(FixedPin(fLow, int64_t(first) << 32, fHigh) - fPhase, fStep);
  dEnd = DivideTrunc(FixedPin(fLow, int64_t(end - 1) << 32, fHigh) - fPhase,
                     fStep) +
         1;
}

fk_stage_zoom_h::fk_stage_zoom_h(double ratio, int32_t left, int32_t right,
                                 uint32_t planes)
    : fk_stage_zoom(ratio, left, right, planes) {}

dng_rect_int32 fk_stage_zoom_h::SrcArea(const dng_rect_int32& dstArea) const {
  dng_rect_int32 s = dstArea;
  SrcRange(dstArea.l, dstArea.r, s.l, s.r);
  return s;
}

dng_rect_int32 fk_stage_zoom_h::MapArea(const dng_rect_int32& srcArea) const {
  dng_rect_int32 d = srcArea;
  DstRange(srcArea.l, srcArea.r, d.l, d.r);
  return d;
}

dng_point_int32 fk_stage_zoom_h::SrcTileSize(const dng_point_int32& dstTileSize,
                                             const dng_rect_int32&) const {
  // The first and last of n positions lie n - 1 steps apart. For 4 pixels and a step of 1.5 that
  // is 4.5, which touches at most 6 source columns wherever it starts; the formula gives 4 + 3 =
  // 7.
  return dng_point_int32(
      dstTileSize.v, int32_t(((int64_t(dstTileSize.h) - 1) * fStep >> 32) + 3));
}

void fk_stage_zoom_h::Process16Into(fk_pipe&, uint32_t, fk_pipe_buffer_16& src,
                                    fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  if (a.b <= a.t || a.r <= a.l) return;
  // The kernel counts source indices from the buffer's first column rather
  // than from column 0, so no pointer leaves the buffer.
  const int32_t sLeft = src.Area().l;
  // Taking the same whole number of pixels off the position and both limits leaves the fractions
  // alone. With the buffer starting at column 100, position 121.5 becomes 21.5. The limits remain
  // those of the image, not of the buffer.
  const int64_t origin = int64_t(sLeft) << 32;
  for (uint32_t p = 0; p < fDstPlanes; ++p)
    gFkKernels.ZoomRowsNearest16(src.Signed(a.t, sLeft, p),
                                 dst.Signed(a.t, a.l, p), uint32_t(a.H()),
                                 uint32_t(a.W()), src.RowStep(), dst.RowStep(),
                                 int64_t(a.l) * fStep + fPhase - origin, fStep,
                                 fLow - origin, fHigh - origin);
}

fk_stage_zoom_v::fk_stage_zoom_v(double ratio, int32_t top, int32_t bottom,
                                 uint32_t planes)
    : fk_stage_zoom(ratio, top, bottom, planes) {}

dng_rect_int32 fk_stage_zoom_v::SrcArea(const dng_rect_int32& dstArea) const {
  dng_rect_int32 s = dstArea;
  SrcRange(dstArea.t, dstArea.b, s.t, s.b);
  return s;
}

dng_rect_int32 fk_stage_zoom_v::MapArea(const dng_rect_int32& srcArea) const {
  dng_rect_int32 d = srcArea;
  DstRange(srcArea.t, srcArea.b, d.t, d.b);
  return d;
}

dng_point_int32 fk_stage_zoom_v::SrcTileSize(const dng_point_int32& dstTileSize,
                                             const dng_rect_int32&) const {
  return dng_point_int32(
      int32_t(((int64_t(dstTileSize.v) - 1) * fStep >> 32) + 3), dstTileSize.h);
}

void fk_stage_zoom_v::Process16Into(fk_pipe&, uint32_t, fk_pipe_buffer_16& src,
                                    fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  if (a.b <= a.t || a.r <= a.l) return;
  const uint32_t bytes = uint32_t(a.W()) * 2;
  int64_t position = int64_t(a.t) * fStep + fPhase;
  for (int32_t row = a.t; row < a.b; ++row, position += fStep) {
    // The position is summed in integers, so it does not drift and gives the same row as
    // SourceIndex(row). Rows pinned at an edge repeat the edge row.
    const int32_t sRow = WholeZoom(FixedPin(fLow, position, fHigh));
    for (uint32_t p = 0; p < fDstPlanes; ++p)
      gDngKernels.CopyBytes(src.Signed(sRow, a.l, p), dst.Signed(row, a.l, p),
                            bytes);
  }
}

void AppendZoomStages(dng_host&, fk_pipe& pipe, const dng_point_real64& scales,
                      const dng_rect_int32& bounds, uint32_t planes) {
  if (scales.h != 1.0)
    pipe.Append(new fk_stage_zoom_h(scales.h, bounds.l, bounds.r, planes),
                true);
  // The original row bounds still hold here, since the horizontal stage leaves rows alone.
  if (scales.v != 1.0)
    pipe.Append(new fk_stage_zoom_v(scales.v, bounds.t, bounds.b, planes),
                true);
}

void ZoomRowsNearest16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                       int64_t start, int64_t step, int64_t low, int64_t high) {
  // Also keeps cols - 1 below from wrapping round as an unsigned value. The clamp test looks only
  // at the first and last positions, which suffices because the step is positive.
  if (rows == 0 || cols == 0) return;
  // Most rows stay inside the bounds: test once and skip the clamp.
  const bool clamp = start < low || start + int64_t(cols - 1) * step > high;
  for (uint32_t r = 0; r < rows; ++r) {
    const int16_t* s = sPtr + ptrdiff_t(r) * sRowStep;
    int16_t* d = dPtr + ptrdiff_t(r) * dRowStep;
    int64_t p = start;
    if (clamp) {
      for (uint32_t j = 0; j < cols; ++j, p += step)
        d[j] = s[WholeZoom(FixedPin(low, p, high))];
    } else {
      for (uint32_t j = 0; j < cols; ++j, p += step) d[j] = s[WholeZoom(p)];
    }
  }
}

void AddLensKernels(fk_kernel_suite& suite) {
  suite.ZoomRowsNearest16 = ZoomRowsNearest16;
}
