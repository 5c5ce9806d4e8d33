/*
 * Runs the hot-pixel row kernel over an area, handing it five source rows centred on the one being
 * written. Source and destination are separate buffers, so a repaired site never serves as a
 * neighbour of the next one.
 */
#include "fk/demosaic/fk_bayer_hot_pixel.h"

#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_buffer.h"

fk_stage_bayer_hot_pixel::fk_stage_bayer_hot_pixel() {
  fSupports16 = true;
  fAcceptsSigned16 = false;
  fAcceptsUnsigned16 = true;
  fInPlace = false;
  fDstPlanes = 1;
}

dng_rect_int32 fk_stage_bayer_hot_pixel::SrcArea(
    const dng_rect_int32& dstArea) const {
  // Two samples on each side cover the farthest same-colour neighbours.
  return dng_rect_int32(dstArea.t - 2, dstArea.l - 2, dstArea.b + 2,
                        dstArea.r + 2);
}

dng_rect_int32 fk_stage_bayer_hot_pixel::MapArea(
    const dng_rect_int32& srcArea) const {
  // The reach is symmetric, so a changed source sample affects results up to two samples away in
  // each direction.
  return SrcArea(srcArea);
}

void fk_stage_bayer_hot_pixel::ForwardAreaList(fk_area_list& list,
                                               fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

void fk_stage_bayer_hot_pixel::Process16Into(fk_pipe&, uint32_t,
                                             fk_pipe_buffer_16& src,
                                             fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  if (a.IsEmpty()) return;
  const int32_t step = src.RowStep();
  // Green sites have an odd row plus column, so the first site's colour flips with each row.
  bool green = ((a.t + a.l) & 1) != 0;
  for (int32_t r = a.t; r < a.b; ++r, green = !green) {
    const uint16_t* s0 = src.Unsigned(r, a.l);
    gFkKernels.BayerHotPixelRow(s0 - 2 * step, s0 - step, s0, s0 + step,
                                s0 + 2 * step, dst.Unsigned(r, a.l), a.W(),
                                green);
  }
}
