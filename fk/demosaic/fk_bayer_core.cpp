/*
 * Interpolates the two missing colours at each mosaic site in row passes that narrow as they go.
 * The constructor derives refinement strength, blend contrast and border from the noise scale, and
 * Prepare has to reserve the scratch before Process32Into acquires it with the same size and key.
 * Each pass is inset by the reach of its reads on top of the previous one: 2, 4, 7, 8, 10 and 12
 * samples. P3 to P5 first hold second differences and gradients and later the colours, so the
 * passes cannot be reordered.
 */
#include "fk/demosaic/fk_bayer_core.h"

#include <algorithm>

#include "fk/camera/fk_bayer_core_calls.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

constexpr const char* kBayerCoreScratch = "fk_stage_bayer_core3";

float ClampCore01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

}  // namespace

fk_stage_bayer_core3::fk_stage_bayer_core3(double noiseScale, bool quick)
    : fQuick(quick), fNoiseScale(float(noiseScale)) {
  const float n = fNoiseScale;
  // Strength rises from 0 at noise 1 to 1 at 6 and returns to 0 at 12; noise 9 gives min(1, 3 / 6)
  // = 0.5. Contrast drops from 0.5 at noise 1 to about 0.1 at 6.4, whatever the quick flag says.
  if (!quick)
    fE = std::min(ClampCore01((n - 1.0f) / 5.0f),
                  ClampCore01((12.0f - n) / 6.0f));
  fK = 0.5f - 0.4f * ClampCore01((n - 1.0f) / 5.4f);
  // Equals the inset of the last pass that runs, 12 for pass 6 or 8 for pass 4, so that pass
  // covers exactly the destination area. A kernel with a longer reach needs both the insets and
  // this border changed.
  fBorder = fE != 0.0f ? 12 : 8;
  fSupports32 = true;
  fInPlace = false;
  fDstPlanes = 3;
}

dng_rect_int32 fk_stage_bayer_core3::SrcArea(
    const dng_rect_int32& dstArea) const {
  return dng_rect_int32(dstArea.t - fBorder, dstArea.l - fBorder,
                        dstArea.b + fBorder, dstArea.r + fBorder);
}

void fk_stage_bayer_core3::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                   const dng_point_int32& dstTileSize,
                                   const dng_rect_int32& dstArea,
                                   dng_memory_allocator&, dng_abort_sniffer*) {
  fScratchSize =
      fk_pipe_buffer_32::SpaceNeeded(SrcTileSize(dstTileSize, dstArea), 9);
  pipe.ReserveScratch(fScratchSize, kBayerCoreScratch);
}

void fk_stage_bayer_core3::Process32Into(fk_pipe& pipe, uint32_t threadIndex,
                                         fk_pipe_buffer_32& src,
                                         fk_pipe_buffer_32& dst) {
  const dng_rect_int32 d = dst.Area();
  const dng_rect_int32 a = SrcArea(d);
  const int32_t top = a.t, left = a.l, bottom = a.b, right = a.r;
  fk_pipe_buffer_32 work;
  work.Initialize(
      a, 9, pipe.AcquireScratch(threadIndex, fScratchSize, kBayerCoreScratch),
      fScratchSize);
  work.AlignPhaseTo(src);
  const int32_t sStep = src.RowStep();
  const int32_t wStep = work.RowStep();
  auto S = [&](int32_t r, int32_t c) { return src.Pixel(r, c, 0); };
  auto P = [&](uint32_t k, int32_t r, int32_t c) {
    return work.Pixel(r, c, k);
  };
  // Works on absolute coordinates, so neighbouring tiles agree on which sites are green wherever
  // they start.
  auto phaseAt = [](int32_t r, int32_t c) { return ((r + c) & 1) != 0; };
  const fk_kernel_suite& k = gFkKernels;

  // Pass 1: second differences everywhere, green gradients at greens.
  for (int32_t r = top + 2, c = left + 2, n = right - 2 - c; r < bottom - 2;
       ++r)
    if (n > 0)
      k.BayerGradients32(S(r, c), sStep, P(0, r, c), P(1, r, c), P(2, r, c),
                         P(5, r, c), P(3, r, c), P(4, r, c), n, phaseAt(r, c));
  // Pass 2: activity of the second differences.
  for (int32_t r = top + 4, c = left + 4, n = right - 4 - c; r < bottom - 4;
       ++r)
    if (n > 0)
      k.BayerActivity32(P(3, r, c), P(4, r, c), wStep, P(7, r, c), P(8, r, c),
                        n);
  // Pass 3: green everywhere, blend weights at red and blue sites.
  for (int32_t r = top + 7, c = left + 7, n = right - 7 - c; r < bottom - 7;
       ++r)
    if (n > 0)
      DoBayerCore3Pass3(S(r, c), P(0, r, c), P(1, r, c), P(2, r, c), P(5, r, c),
                        P(7, r, c), P(8, r, c), sStep, wStep, P(4, r, c),
                        P(6, r, c), n, phaseAt(r, c), fAngleThreshold,
                        fAngleScale, fE, fK);
  // Pass 4: the colour of even rows' red/blue sites into P3, of odd rows'
  // into P5.
  for (int32_t r = top + 8, c = left + 8, n = right - 8 - c; r < bottom - 8;
       ++r)
    if (n > 0) {
      // A row's own colour alternates between even and odd rows; swapping the two planes keeps a
      // single colour in P3 and the other in P5.
      const bool even = (r & 1) == 0;
      k.BayerRedBlue32(S(r, c), P(4, r, c), sStep, wStep, P(even ? 3 : 5, r, c),
                       P(even ? 5 : 3, r, c), n, phaseAt(r, c));
    }
  // Without refinement P3, P4 and P5 already hold the three result planes, and pass 4 has reached
  // the whole destination.
  if (fE == 0.0f) {
    if (d.IsEmpty()) return;
    for (uint32_t p = 0; p < 3; ++p)
      dst.Buffer().CopyAreaFrom(work.Buffer(), d, 3 + p, p, 1);
    return;
  }
  // Pass 5: refine green and the other colour at blended red/blue sites.
  for (int32_t r = top + 10, c = left + 10, n = right - 10 - c; r < bottom - 10;
       ++r)
    if (n > 0) {
      const bool even = (r & 1) == 0;
      const uint32_t own = even ? 3 : 5, other = even ? 5 : 3;
      // Planes 0 to 2 are free once pass 3 has used their gradients. The output cannot go back
      // into P3 to P5, because later sites still read unrefined neighbours there.
      const uint32_t ownOut = even ? 0 : 2, otherOut = even ? 2 : 0;
      DoBayerCore3Pass5(P(own, r, c), P(4, r, c), P(other, r, c), P(6, r, c),
                        wStep, P(ownOut, r, c), P(1, r, c), P(otherOut, r, c),
                        n, phaseAt(r, c), fLowerLimit, fRaiseLimit);
    }
  // Pass 6: refine red and blue at green sites next to blended ones.
  for (int32_t r = top + 12, c = left + 12, n = right - 12 - c; r < bottom - 12;
       ++r)
    if (n > 0)
      DoBayerCore3Pass6(P(0, r, c), P(1, r, c), P(2, r, c), P(6, r, c),
                        dst.Pixel(r, c, 0), dst.Pixel(r, c, 1),
                        dst.Pixel(r, c, 2), wStep, n, phaseAt(r, c),
                        fLowerLimit, fRaiseLimit);
}
