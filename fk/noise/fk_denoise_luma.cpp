/*
 * Turns one pyramid level into its smoothed form by passing maps between three scratch planes.
 * Source differences give edge classes, which are cleaned, cleared inside isolated clusters and
 * grown outwards; the classes then select where line directions are sought. The directions steer a
 * smoothing of the source into the result plane, which is mixed in place with a wider mean or the
 * guide, and last with the source. Each step reads what the one before wrote, over a shrinking
 * area, so the order is fixed.
 */
#include "fk/noise/fk_denoise_luma.h"

#include <algorithm>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "fk/noise/fk_denoise_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_pipe_stage.h"

namespace {

// Differences reach at most 32768, so a threshold of 32768 or more switches its class off.
uint32_t Threshold16(double v) {
  return uint32_t(std::clamp(RoundToNearestInt(v), 0, 65535));
}

// A kernel from plane `s` to plane `d` over `a` (both in `work`).
template <class K>
void Map(K kernel, fk_pipe_buffer_16& work, uint32_t s, uint32_t d,
         const dng_rect_int32& a) {
  kernel(work.Signed(a.t, a.l, s), work.Signed(a.t, a.l, d), a.H(), a.W(),
         work.RowStep(), work.RowStep());
}

}  // namespace

void DenoiseLumaLevel(fk_pipe_buffer_16& src, uint32_t srcPlane,
                      fk_pipe_buffer_16& work, const dng_rect_int32& area,
                      double strong, double weak, double x, double m, double t,
                      int32_t guidePlane, bool fast) {
  if (!(t >= 0.0 && t <= 1.0)) ThrowProgramError("kSmoothFactor out of range.");
  if (area.IsEmpty()) return;
  const fk_kernel_suite& k = gFkKernels;
  const int32_t ws = work.RowStep();
  const int32_t ss = src.RowStep();
  const dng_rect_int32& A = area;
  if (t == 0.0) {
    work.Buffer().CopyAreaFrom(src.Buffer(), A, srcPlane, kDenoiseResultPlane,
                               1);
    return;
  }

  // Edge classes.
  const dng_rect_int32 e = Grow(A, fast ? 1 : 12);
  // The margin of 12 is used up by cleanup (1), rings (4), clearing (3) and three growth passes (1
  // each), which leaves the 1 that the direction vote needs.
  k.DenoiseEdgeMap16(src.Signed(e.t, e.l, srcPlane),
                     work.Signed(e.t, e.l, kDenoiseMapPlaneB), e.H(), e.W(), ss,
                     ws, Threshold16(strong), Threshold16(weak));
  const dng_rect_int32 c = Grow(e, -1);
  const uint32_t classes = fast ? kDenoiseMapPlaneA : kDenoiseMapPlaneC;
  Map(k.DenoiseEdgeCleanup16, work, kDenoiseMapPlaneB, classes, c);
  if (!fast) {
    const dng_rect_int32 ring = Grow(c, -4);
    Map(k.DenoiseRingClass16, work, kDenoiseMapPlaneC, kDenoiseMapPlaneA, ring);
    const dng_rect_int32 flat = Grow(ring, -3);
    k.DenoiseClearNearFlat16(work.Signed(flat.t, flat.l, kDenoiseMapPlaneA),
                             work.Signed(flat.t, flat.l, kDenoiseMapPlaneC),
                             flat.H(), flat.W(), ws, ws);
    dng_rect_int32 g = flat;
    // Each pass reads one plane and writes the other: C to A for 4, A to C for 3, C to A for 2.
    // The odd number of passes leaves the classes in A; the ring values there are no longer needed
    // once the clearing is done.
    uint32_t from = kDenoiseMapPlaneC, to = kDenoiseMapPlaneA;
    for (int32_t v = 4; v >= 2; --v) {
      g = Grow(g, -1);
      k.DenoiseGrowClass16(work.Signed(g.t, g.l, from),
                           work.Signed(g.t, g.l, to), g.H(), g.W(), ws, ws, v);
      std::swap(from, to);
    }
  }
  // Classes are now in plane A over `area` grown by 1 (by 0 when fast).

  // Directions.
  const dng_rect_int32 d = fast ? A : Grow(A, 1);
  // Both paths must end with directions in plane B. The full path writes them to C first, since
  // the vote cannot run in place.
  const uint32_t dirs = fast ? kDenoiseMapPlaneB : kDenoiseMapPlaneC;
  k.DenoiseDirection16(src.Signed(d.t, d.l, srcPlane), ss,
                       work.Signed(d.t, d.l, kDenoiseMapPlaneA), ws,
                       work.Signed(d.t, d.l, dirs), ws, d.H(), d.W());
  if (!fast)
    fk_denoise_kernels::DenoiseDirectionMode16(
        work.Signed(A.t, A.l, kDenoiseMapPlaneC),
        work.Signed(A.t, A.l, kDenoiseMapPlaneB), A.H(), A.W(), ws, ws);

  int16_t* result = work.Signed(A.t, A.l, kDenoiseResultPlane);
  fk_denoise_kernels::DenoiseDirectionalSmooth16(
      src.Signed(A.t, A.l, srcPlane), ss,
      work.Signed(A.t, A.l, kDenoiseMapPlaneB), ws, result, ws, A.H(), A.W(),
      x);

  if (guidePlane < 0)
    fk_denoise_kernels::DenoiseCoarseCombine16(
        src.Signed(A.t, A.l, srcPlane), ss,
        work.Signed(A.t, A.l, kDenoiseMapPlaneA), ws, result, ws, A.H(), A.W(),
        m);
  else
    fk_denoise_kernels::DenoiseGuideCombine16(
        work.Signed(A.t, A.l, uint32_t(guidePlane)), ws,
        work.Signed(A.t, A.l, kDenoiseMapPlaneA), ws, result, ws, A.H(), A.W());

  // At full strength the result stands as it is; below it, 0.25 for example gives k = 4096, a
  // quarter result and three quarters source.
  if (t < 1.0)
    k.BlendToward16(src.Signed(A.t, A.l, srcPlane), result, A.H(), A.W(), ss,
                    ws, RoundToNearestInt(16384.0 * t));
}
