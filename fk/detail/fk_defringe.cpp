/*
 * Provides two pipe stages that reduce colour fringes in signed 16-bit tiles of three planes. The
 * edge stage copies plane 0 and filters planes 1 and 2 from a source tile into a separate one. The
 * highlight stage works in place: it derives a weight that drops around very bright areas,
 * converts the tile to luminance and colour differences, fades and twice smooths the differences
 * under that weight, and converts back. Its Prepare must run before Process16, which acquires the
 * scratch reserved there.
 */
#include "fk/detail/fk_defringe.h"

#include <algorithm>
#include <memory>

#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

constexpr const char* kDefringeScratch = "fk_stage_defringe_highlights";
// 1.0 for the 14-bit weights.
constexpr int16_t kOne = 16384;

// Calls f(row) for every row of `area`; an empty area does nothing.
template <class F>
void Rows(const dng_rect_int32& area, F f) {
  if (area.IsEmpty()) return;
  for (int32_t r = area.t; r < area.b; ++r) f(r);
}

}  // namespace

fk_stage_defringe_edges::fk_stage_defringe_edges() {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  // Each row is filtered from its neighbours above and below, which must still be unfiltered, so
  // the output needs its own buffer.
  fInPlace = false;
  fDstPlanes = 3;
}

dng_rect_int32 fk_stage_defringe_edges::SrcArea(
    const dng_rect_int32& dstArea) const {
  return Grow(dstArea, 1);
}

dng_rect_int32 fk_stage_defringe_edges::MapArea(
    const dng_rect_int32& srcArea) const {
  return SrcArea(srcArea);
}

void fk_stage_defringe_edges::ForwardAreaList(fk_area_list& list,
                                              fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

void fk_stage_defringe_edges::Process16Into(fk_pipe&, uint32_t,
                                            fk_pipe_buffer_16& src,
                                            fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  if (a.IsEmpty()) return;
  dst.Buffer().CopyAreaFrom(src.Buffer(), a, 0, 0, 1);
  // The row above and the row below are read as well, which is why SrcArea grows by one pixel.
  for (uint32_t p = 1; p <= 2; ++p)
    Rows(a, [&](int32_t r) {
      gFkKernels.DefringeEdgesRow16(
          src.Signed(r - 1, a.l, p), src.Signed(r, a.l, p),
          src.Signed(r + 1, a.l, p), dst.Signed(r, a.l, p), uint32_t(a.W()));
    });
}

fk_stage_defringe_highlights::fk_stage_defringe_highlights() {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

dng_rect_int32 fk_stage_defringe_highlights::SrcArea(
    const dng_rect_int32& dstArea) const {
  // Three pixels go to the 7 x 7 minimum and one each to the first smoothing, the widening of the
  // ring and the second smoothing. Process16 steps through these margins as a0, a3, a4, a5 and
  // dstArea.
  return Grow(dstArea, 6);
}

dng_rect_int32 fk_stage_defringe_highlights::MapArea(
    const dng_rect_int32& srcArea) const {
  return SrcArea(srcArea);
}

void fk_stage_defringe_highlights::ForwardAreaList(
    fk_area_list& list, fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

void fk_stage_defringe_highlights::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                           const dng_point_int32& dstTileSize,
                                           const dng_rect_int32& dstArea,
                                           dng_memory_allocator&,
                                           dng_abort_sniffer*) {
  fScratchSize =
      fk_pipe_buffer_16::SpaceNeeded(SrcTileSize(dstTileSize, dstArea), 5);
  pipe.ReserveScratch(fScratchSize, kDefringeScratch);
}

void fk_stage_defringe_highlights::Process16(fk_pipe& pipe,
                                             uint32_t threadIndex,
                                             fk_pipe_buffer_16& buffer,
                                             const dng_rect_int32& dstArea) {
  if (dstArea.IsEmpty()) return;
  const dng_rect_int32 a0 = SrcArea(dstArea);
  const dng_rect_int32 a3 = Grow(a0, -3), a4 = Grow(a0, -4), a5 = Grow(a0, -5);
  fk_pipe_buffer_16 w;
  w.Initialize(a0, 5,
               pipe.AcquireScratch(threadIndex, fScratchSize, kDefringeScratch),
               fScratchSize, true);
  w.AlignPhaseTo(buffer);
  const int32_t bs = buffer.RowStep(), ws = w.RowStep();
  const uint32_t rows0 = uint32_t(a0.H());

  // The smallest colour value, then the highlight weight: 1 up to 24703,
  // falling to 256/16384 at full white.
  w.Buffer().CopyAreaFrom(buffer.Buffer(), a0, 0, 0, 1);
  // Plane 0 of the scratch already holds the first colour, so taking the minimum with the other
  // two leaves the smallest of the three.
  for (uint32_t p = 1; p <= 2; ++p)
    gFkKernels.ElementMin16(buffer.Signed(a0.t, a0.l, p),
                            w.Signed(a0.t, a0.l, 0), rows0, uint32_t(a0.W()),
                            bs, ws);
  Rows(a0, [&](int32_t r) {
    int16_t* p = w.Signed(r, a0.l, 0);
    // The arithmetic is in 32 bits because dark samples go far past the cap: -32768 gives 131326
    // before it is limited to 16384.
    for (uint32_t c = 0; c < a0.W(); ++c)
      p[c] = int16_t(std::min<int32_t>(kOne, 2 * (32895 - int32_t(p[c]))));
  });

  // Ring weight: 7 x 7 minimum less 3 x 3 maximum, plus 1.
  const uint32_t cols3 = uint32_t(a3.W());
  // The horizontal passes cover all rows of a0, since the vertical passes over a3 read up to three
  // rows beyond it.
  gFkKernels.MaxHorizontal16(w.Signed(a0.t, a3.l, 0), w.Signed(a0.t, a3.l, 1),
                             rows0, cols3, ws, ws, 1);
  gFkKernels.MinHorizontal16(w.Signed(a0.t, a3.l, 0), w.Signed(a0.t, a3.l, 2),
                             rows0, cols3, ws, ws, 3);
  gFkKernels.MaxVertical16(w.Signed(a3.t, a3.l, 1), w.Signed(a3.t, a3.l, 3),
                           uint32_t(a3.H()), cols3, ws, ws, 1);
  gFkKernels.MinVertical16(w.Signed(a3.t, a3.l, 2), w.Signed(a3.t, a3.l, 4),
                           uint32_t(a3.H()), cols3, ws, ws, 3);
  Rows(a3, [&](int32_t r) {
    int16_t* ring = w.Signed(r, a3.l, 0);
    const int16_t* mx = w.Signed(r, a3.l, 3);
    const int16_t* mn = w.Signed(r, a3.l, 4);
    // Where the weight is even, inside a large highlight as well as far from one, the two terms
    // cancel and the ring is 16384. A normal pixel near full white gets 256 - 16384 + 16384 = 256.
    // The 7 x 7 window contains the 3 x 3 one, so the result never exceeds 16384.
    for (uint32_t c = 0; c < cols3; ++c)
      ring[c] = int16_t(int32_t(mn[c]) - int32_t(mx[c]) + kOne);
  });

  // Luminance and colour differences; the colour fades with the ring.
  gFkKernels.RGBToYCC16(
      buffer.Signed(a3.t, a3.l, 0), buffer.Signed(a3.t, a3.l, 1),
      buffer.Signed(a3.t, a3.l, 2), uint32_t(a3.H()), cols3, bs, 2877, 1024);
  Rows(a3, [&](int32_t r) {
    const int16_t* ring = w.Signed(r, a3.l, 0);
    int16_t* c1 = buffer.Signed(r, a3.l, 1);
    int16_t* c2 = buffer.Signed(r, a3.l, 2);
    for (uint32_t c = 0; c < cols3; ++c)
      if (ring[c] != kOne) {
        // Rounded 14-bit product: a difference of 1000 under a ring of 256 becomes 16. A ring of
        // 16384 would change nothing and is skipped.
        c1[c] = int16_t((int32_t(ring[c]) * c1[c] + 8192) >> 14);
        c2[c] = int16_t((int32_t(ring[c]) * c2[c] + 8192) >> 14);
      }
  });

  // First smoothing into scratch planes 1 and 2.
  Rows(a4, [&](int32_t r) {
    // The inputs are plane 2, the ring and plane 1, while the outputs are plane 1 and then plane
    // 2. The tile still holds the unsmoothed differences, hence its own row step at the end.
    gFkKernels.DefringeSmoothRow16(
        buffer.Signed(r, a4.l, 2), w.Signed(r, a4.l, 0),
        buffer.Signed(r, a4.l, 1), w.Signed(r, a4.l, 1), w.Signed(r, a4.l, 2),
        uint32_t(a4.W()), ws, bs);
  });

  // The ring widened to its 3 x 3 maximum.
  gFkKernels.MaxHorizontal16(w.Signed(a4.t, a4.l, 0), w.Signed(a4.t, a4.l, 3),
                             uint32_t(a4.H()), uint32_t(a4.W()), ws, ws, 1);
  // Replaces the ring in plane 0, which is possible only now that the first smoothing has read the
  // narrow one.
  gFkKernels.MaxVertical16(w.Signed(a5.t, a5.l, 3), w.Signed(a5.t, a5.l, 0),
                           uint32_t(a5.H()), uint32_t(a5.W()), ws, ws, 1);

  // Second smoothing back into the tile, then back to RGB.
  const dng_rect_int32& a6 = dstArea;
  Rows(a6, [&](int32_t r) {
    gFkKernels.DefringeSmoothRow16(
        w.Signed(r, a6.l, 2), w.Signed(r, a6.l, 0), w.Signed(r, a6.l, 1),
        buffer.Signed(r, a6.l, 1), buffer.Signed(r, a6.l, 2), uint32_t(a6.W()),
        ws, ws);
  });
  // Plane 0 has not been written since the conversion to luminance, so only colour was altered.
  // Just dstArea returns to RGB; the margin around it keeps its intermediate values.
  gFkKernels.YCCToRGB16(
      buffer.Signed(a6.t, a6.l, 0), buffer.Signed(a6.t, a6.l, 1),
      buffer.Signed(a6.t, a6.l, 2), uint32_t(a6.H()), uint32_t(a6.W()), bs);
}

void AppendDefringeEdgesStage(dng_host&, fk_pipe& pipe) {
  pipe.Append(std::make_unique<fk_stage_defringe_edges>());
}

void AppendDefringeHighlightsStage(dng_host&, fk_pipe& pipe) {
  pipe.Append(std::make_unique<fk_stage_defringe_highlights>());
}
