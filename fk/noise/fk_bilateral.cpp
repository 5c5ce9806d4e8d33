/*
 * Smooths an image in two pipe runs that share a coarse grid image. The first splats the source
 * into the grid and must finish before the second reads it back, blurs it and slices it into the
 * destination with the source as guide. Grid node (i, j) sits at pixel (i * f, j * f) with f =
 * 2^level, so both stages must be given the same level. Planes 0 to 15 hold value sums and 16 to
 * 31 their weights.
 */
#include "fk/noise/fk_bilateral.h"

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/noise/fk_stage_bilateral_blur.h"
#include "fk/pipe/fk_image.h"
#include "fk/pipe/fk_image_io.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

constexpr uint32_t kBins = 16;
constexpr uint32_t kGridPlanes = 2 * kBins;
// Cells past 2^30 pixels cover any image; an infinite width stops here.
constexpr uint32_t kMaxLevel = 30;

int32_t CeilDiv(int32_t a, int32_t f) { return (a + f - 1) / f; }

// Grid tiles are small: the splat pipe lets several threads share even a
// small grid.
class fk_splat_pipe : public fk_pipe {
 public:
  fk_splat_pipe() { fMinTaskArea = 1024; }
};

}  // namespace

uint32_t BilateralGridLevel(double s) {
  // Doubles the cell while the width still spans at least 3 of the larger cells. s = 100 spans
  // 12.5, 6.25 and 3.125 cells of 8, 16 and 32 but 1.56 of 64, so the level stops at 5; a width
  // below 24 stays at 2.
  uint32_t level = 2;
  while (level < kMaxLevel && s / double(1u << (level + 1)) >= 3.0) ++level;
  return level;
}

dng_rect_int32 BilateralGridArea(uint32_t cellSize, double s,
                                 const dng_rect_int32& a) {
  // Only the returned radius matters here; the weights are discarded. The blur stage must be given
  // the same width in cells, or this margin would not fit its reach.
  float w[33];
  const int32_t grow =
      int32_t(BilateralGaussianWeights32(w, s / double(cellSize))) + 1;
  const int32_t f = int32_t(cellSize);
  return dng_rect_int32(a.t / f - grow, a.l / f - grow, CeilDiv(a.b, f) + grow,
                        CeilDiv(a.r, f) + grow);
}

dng_rect_int32 BilateralAffectedArea(const dng_image& image,
                                     const dng_rect_int32& area, double s) {
  const uint32_t level = BilateralGridLevel(s);
  const int32_t f = int32_t(1u << level);
  // With blur radius R, a changed pixel in cell c feeds nodes c and c + 1, the blur carries that
  // to c - R through c + 1 + R, and slicing reaches the cells on both sides of a node. Cells c - R
  // - 1 through c + R + 1 may change, which is this growth by R + 1.
  const dng_rect_int32 g = BilateralGridArea(uint32_t(f), s, area);
  const dng_rect_int32 pixels(
      int32_t(int64_t(g.t) * f), int32_t(int64_t(g.l) * f),
      int32_t(int64_t(g.b) * f), int32_t(int64_t(g.r) * f));
  return IntersectRects(pixels, image.Bounds());
}

void BilateralFilterImage(dng_host& host, const dng_image& source,
                          dng_image& destination, const dng_rect_int32& area,
                          double s, double r) {
  const uint32_t level = BilateralGridLevel(s);
  const int32_t f = int32_t(1u << level);
  const dng_rect_int32 needed = BilateralGridArea(uint32_t(f), s, area);
  const dng_rect_int32 b = source.Bounds();
  const dng_rect_int32 bounds(b.t / f, b.l / f, CeilDiv(b.b, f),
                              CeilDiv(b.r, f));
  const dng_rect_int32 gridArea = IntersectRects(needed, bounds);
  // Nothing to filter leaves the destination untouched.
  if (gridArea.IsEmpty() || area.IsEmpty()) return;
  fk_image grid(gridArea, kGridPlanes, kPixelType_real32, host.Allocator());
  {
    fk_stage_get_image get(source);
    fk_stage_bilateral_downsample_3D splat(level);
    fk_stage_put_image put(grid, false);
    fk_splat_pipe pipe;
    pipe.Append(&get, false);
    pipe.Append(&splat, false);
    pipe.Append(&put, false);
    pipe.Run(host, gridArea, 1, 0);
  }
  fk_stage_get_image get(grid);
  fk_stage_bilateral_upsample slice(source, level);
  fk_stage_put_image put(destination, false);
  fk_pipe pipe;
  pipe.Append(&get, false);
  // Both widths are converted to grid units: s = 24 with cells of 8 is 3 nodes, and r = 0.1 is 15
  // * 0.1 = 1.5 bins. The blur goes ahead of the slice so that the guide looks up smoothed sums
  // and weights.
  AppendBilateralBlurStage(host, pipe, kGridPlanes, s / double(f),
                           double(kBins - 1) * r);
  pipe.Append(&slice, false);
  pipe.Append(&put, false);
  pipe.Run(host, area, 1, 0);
}

void BilateralFilterImage(dng_host& host, const dng_image& source,
                          dng_image& destination, double s, double r) {
  BilateralFilterImage(host, source, destination, destination.Bounds(), s, r);
}

fk_stage_bilateral_downsample_3D::fk_stage_bilateral_downsample_3D(
    uint32_t level)
    : fLevel(level) {
  fSupports16 = false;
  fSupports32 = true;
  fInPlace = false;
  fDstPlanes = kGridPlanes;
}

fk_stage_bilateral_downsample_3D::~fk_stage_bilateral_downsample_3D() = default;

dng_rect_int32 fk_stage_bilateral_downsample_3D::SrcArea(
    const dng_rect_int32& a) const {
  const int32_t f = int32_t(1u << fLevel);
  // A node takes pixels from the cell before it and the cell after it, hence one extra cell at the
  // start: nodes 2 to 5 (end excluded) with f = 8 read pixels 8 to 40.
  return dng_rect_int32(f * (a.t - 1), f * (a.l - 1), f * a.b, f * a.r);
}

void fk_stage_bilateral_downsample_3D::ForwardAreaList(
    fk_area_list& list, fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

dng_rect_int32 fk_stage_bilateral_downsample_3D::MapArea(
    const dng_rect_int32& a) const {
  const int32_t f = int32_t(1u << fLevel);
  return dng_rect_int32(CeilDiv(a.t, f), CeilDiv(a.l, f), a.b / f, a.r / f);
}

void fk_stage_bilateral_downsample_3D::Prepare(fk_pipe&, uint32_t threadCount,
                                               uint32_t,
                                               const dng_point_int32& tile,
                                               const dng_rect_int32&,
                                               dng_memory_allocator& allocator,
                                               dng_abort_sniffer*) {
  const uint32_t bytes = fk_pipe_buffer_32::SpaceNeeded(
      dng_point_int32(tile.v + 2, tile.h + 2), kGridPlanes);
  for (uint32_t t = 0; t < threadCount && t < kMaxDngThreads; ++t)
    fBlock[t] = allocator.NewBlock(bytes);
}

void fk_stage_bilateral_downsample_3D::Process32Into(fk_pipe&,
                                                     uint32_t threadIndex,
                                                     fk_pipe_buffer_32& src,
                                                     fk_pipe_buffer_32& dst) {
  const dng_rect_int32 a = dst.Area();
  const dng_rect_int32 work(a.t - 1, a.l - 1, a.b + 1, a.r + 1);
  fk_pipe_buffer_32 temp;
  temp.Initialize(work, kGridPlanes, *fBlock[threadIndex]);
  temp.AlignPhaseTo(dst);
  // The splat adds to what is there, and the thread's scratch block is reused from tile to tile,
  // so it has to start from zero.
  temp.Buffer().ZeroArea(work, 0, kGridPlanes);
  const dng_rect_int32 s = src.Area();
  // The source starts one cell before the tile, and the kernel steps back one node from the
  // pointers given here, so the first cell lands on the rim. A tile 4 nodes high reads 5 cells and
  // touches 6 node rows, which is why the scratch area is 2 larger.
  gFkKernels.BilateralSplat3D(
      src.Pixel(s.t, s.l), uint32_t(s.H()), uint32_t(s.W()), src.RowStep(),
      fLevel, kBins, temp.Pixel(a.t, a.l, 0), temp.Pixel(a.t, a.l, kBins),
      temp.RowStep(), temp.PlaneStep());
  // The rim nodes got only part of their pixels; every node inside the
  // destination has all of them.
  dst.Buffer().CopyAreaFrom(temp.Buffer(), a, 0, 0, kGridPlanes);
}

fk_stage_bilateral_upsample::fk_stage_bilateral_upsample(const dng_image& guide,
                                                         uint32_t level)
    : fGuide(guide), fLevel(level) {
  fSupports16 = false;
  fSupports32 = true;
  fInPlace = false;
  fDstPlanes = 1;
}

fk_stage_bilateral_upsample::~fk_stage_bilateral_upsample() = default;

dng_rect_int32 fk_stage_bilateral_upsample::SrcArea(
    const dng_rect_int32& a) const {
  const int32_t f = int32_t(1u << fLevel);
  // The last pixel also interpolates towards the node after its cell: pixels 16 to 40 with f = 8
  // need nodes 2 to 5, so the excluded end is 6.
  return dng_rect_int32(a.t / f, a.l / f, CeilDiv(a.b, f) + 1,
                        CeilDiv(a.r, f) + 1);
}

void fk_stage_bilateral_upsample::ForwardAreaList(
    fk_area_list& list, fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

dng_rect_int32 fk_stage_bilateral_upsample::MapArea(
    const dng_rect_int32& a) const {
  const int32_t f = int32_t(1u << fLevel);
  return dng_rect_int32(f * a.t, f * a.l, f * (a.b + 1), f * (a.r + 1));
}

dng_point_int32 fk_stage_bilateral_upsample::SrcTileSize(
    const dng_point_int32& tile, const dng_rect_int32&) const {
  const int32_t f = int32_t(1u << fLevel);
  // A tile that starts inside a cell can straddle one more cell, and slicing needs one closing
  // node: 16 pixels from 4 on with f = 8 use nodes 0 to 3, four in all.
  return dng_point_int32(CeilDiv(tile.v, f) + 2, CeilDiv(tile.h, f) + 2);
}

void fk_stage_bilateral_upsample::Prepare(fk_pipe&, uint32_t threadCount,
                                          uint32_t, const dng_point_int32& tile,
                                          const dng_rect_int32&,
                                          dng_memory_allocator& allocator,
                                          dng_abort_sniffer*) {
  const uint32_t bytes = fk_pipe_buffer_32::SpaceNeeded(tile, 1);
  for (uint32_t t = 0; t < threadCount && t < kMaxDngThreads; ++t)
    fBlock[t] = allocator.NewBlock(bytes);
}

void fk_stage_bilateral_upsample::Process32Into(fk_pipe&, uint32_t threadIndex,
                                                fk_pipe_buffer_32& src,
                                                fk_pipe_buffer_32& dst) {
  const dng_rect_int32 a = dst.Area();
  const int32_t f = int32_t(1u << fLevel);
  fk_pipe_buffer_32 guide;
  guide.Initialize(a, 1, *fBlock[threadIndex]);
  guide.AlignPhaseTo(dst);
  GetImageFloat(fGuide, guide, 1, 1);
  const dng_rect_int32 g = src.Area();
  // The grid tile begins at node a.t / f, so the remainder is passed as the phase: row 20 with f =
  // 8 is node 2, phase 4.
  gFkKernels.BilateralSlice3D(
      guide.Pixel(a.t, a.l), guide.RowStep(), dst.Pixel(a.t, a.l),
      dst.RowStep(), uint32_t(a.t % f), uint32_t(a.l % f), uint32_t(a.H()),
      uint32_t(a.W()), fLevel, kBins, src.Pixel(g.t, g.l, 0),
      src.Pixel(g.t, g.l, kBins), src.RowStep(), src.PlaneStep());
}
