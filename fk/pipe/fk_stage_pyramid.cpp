/*
 * Turns output areas into the input they need by multiplying edges, and input areas into output
 * areas by dividing them, then fills the output with one box kernel call per plane. The two
 * factors fixed at construction drive both the area arithmetic and the kernel, so the source and
 * output buffers must match the areas worked out here.
 */
#include "fk/pipe/fk_stage_pyramid.h"

#include <algorithm>

#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

int32_t Scale(int32_t edge, uint32_t factor) {
  return int32_t(int64_t(edge) * factor);
}

}  // namespace

fk_stage_pyramid::fk_stage_pyramid(const dng_point_int32& factors,
                                   uint32_t planes)
    : fRowFactor(uint32_t(std::max(factors.v, 1))),
      fColFactor(uint32_t(std::max(factors.h, 1))) {
  fSupports16 = true;
  // The block mean is taken on offset-signed samples only.
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  // Source and output differ in size, so the output needs a buffer of its own.
  fInPlace = false;
  fDstPlanes = planes;
}

dng_rect_int32 fk_stage_pyramid::SrcArea(const dng_rect_int32& dstArea) const {
  return dng_rect_int32(
      Scale(dstArea.t, fRowFactor), Scale(dstArea.l, fColFactor),
      Scale(dstArea.b, fRowFactor), Scale(dstArea.r, fColFactor));
}

dng_rect_int32 fk_stage_pyramid::MapArea(const dng_rect_int32& srcArea) const {
  // The factors are made signed first, because dividing a negative edge by a uint32_t would be
  // done unsigned. The division truncates: with a factor of 4 an edge at 103 maps to 25.
  const int32_t fv = int32_t(fRowFactor);
  const int32_t fh = int32_t(fColFactor);
  return dng_rect_int32(srcArea.t / fv, srcArea.l / fh, srcArea.b / fv,
                        srcArea.r / fh);
}

void fk_stage_pyramid::ForwardAreaList(fk_area_list& list,
                                       fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

void fk_stage_pyramid::Process16Into(fk_pipe&, uint32_t, fk_pipe_buffer_16& src,
                                     fk_pipe_buffer_16& dst) {
  const dng_rect_int32 s = src.Area();
  const dng_rect_int32 d = dst.Area();
  if (d.IsEmpty()) return;
  for (uint32_t p = 0; p < fDstPlanes; ++p)
    gFkKernels.BoxDownsample16(src.Signed(s.t, s.l, p), dst.Signed(d.t, d.l, p),
                               d.H(), d.W(), src.RowStep(), dst.RowStep(),
                               fRowFactor, fColFactor);
}
