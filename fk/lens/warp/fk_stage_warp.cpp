/*
 * Resamples an image through a warp that is supplied from outside as a transform. For each tile,
 * Process16Into writes the destination coordinates into two scratch planes, lets the transform
 * overwrite them with source positions, and hands those to the resampling kernel. SrcArea and
 * SrcTileSize predict how much source that takes, the first by mapping the tile's border and the
 * second from the transform's worst-case figures, so both depend on a prepared transform.
 * WarpImage shows the required order: prepare the transform, build the stage, run the pipe.
 */
#include "fk/lens/warp/fk_stage_warp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

constexpr char kWarpTemp[] = "fk_stage_warp";
// A multiple of 4, so rounding a batch up to whole groups of four cannot run past the stack arrays
// in SrcArea.
constexpr uint32_t kBatch = 512;
constexpr uint32_t kWarpPhases =
    dng_resample_weights_2d::kResampleSubsampleCount2D;

// Saturates instead of overflowing. The negated comparison sends NaN to the largest value, and the
// lowest int is written as a difference because 2147483648 does not fit an int literal.
int32_t RoundHalfAwayClamped(double x) {
  const double r = std::round(x);
  if (!(r < 2147483647.0)) return 2147483647;
  if (!(r > -2147483648.0)) return -2147483647 - 1;
  return int32_t(r);
}

}  // namespace

fk_stage_warp::fk_stage_warp(dng_host& host, const fk_warp_transform& transform,
                             const dng_rect_int32& srcBounds, uint32_t planes,
                             bool singlePass)
    : fTransform(transform), fSrcBounds(srcBounds), fSinglePass(singlePass) {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = false;
  fDstPlanes = planes;
  // With B 0 and C 0.5 the curve is 1 at distance 0 and 0 at the other whole distances, so a
  // position exactly on a pixel reproduces that pixel.
  fWeights.Build(dng_resample_bicubic_general(0, 0.5), host.Allocator());
}

// Single-pass wins over a plane-dependent warp: all planes then share one set of coordinates.
bool fk_stage_warp::PerPlane() const {
  return fTransform.IsPlaneDependent() && !fSinglePass;
}

dng_rect_int32 fk_stage_warp::SrcArea(const dng_rect_int32& dst) const {
  if (dst.IsEmpty()) return dst;
  std::vector<dng_point_real64> points;
  for (int32_t c = dst.l; c < dst.r; ++c) {
    points.emplace_back(dst.t, c);
    points.emplace_back(dst.b - 1, c);
  }
  for (int32_t y = dst.t; y < dst.b; ++y) {
    points.emplace_back(y, dst.l);
    points.emplace_back(y, dst.r - 1);
  }
  double minRow = std::numeric_limits<double>::infinity(), maxRow = -minRow;
  double minCol = minRow, maxCol = maxRow;
  alignas(16) float rows[kBatch], cols[kBatch];
  const int32_t firstPlane = PerPlane() ? 0 : -1;
  const int32_t endPlane = PerPlane() ? int32_t(fDstPlanes) : 0;
  // A shared pass runs once with plane -1, since the end is max(0, 0) = 0; three separate planes
  // run 0, 1 and 2.
  for (int32_t plane = firstPlane; plane < std::max(endPlane, firstPlane + 1);
       ++plane) {
    for (size_t start = 0; start < points.size(); start += kBatch) {
      const uint32_t n =
          uint32_t(std::min<size_t>(kBatch, points.size() - start));
      // The block is mapped in whole groups of four: 5 points are padded to 8 with zeros. Only the
      // first n results are read back, so the padding cannot widen the area.
      const uint32_t padded = (n + 3) & ~3u;
      for (uint32_t i = 0; i < padded; ++i) {
        rows[i] = i < n ? float(points[start + i].v) : 0;
        cols[i] = i < n ? float(points[start + i].h) : 0;
      }
      // The points are passed as one long row, so the row step of 0 is not used to reach another
      // row.
      fTransform.MapBlock(rows, cols, 1, padded, 0, plane);
      for (uint32_t i = 0; i < n; ++i) {
        minRow = std::min(minRow, double(rows[i]));
        maxRow = std::max(maxRow, double(rows[i]));
        minCol = std::min(minCol, double(cols[i]));
        maxCol = std::max(maxCol, double(cols[i]));
      }
    }
  }
  const int32_t r = int32_t(Radius());
  auto clampInt = [](double x) { return int32_t(std::clamp(x, -1e9, 1e9)); };
  // Floor and ceil round outwards, the radius adds the filter's reach, and the final 1 turns the
  // last pixel into an exclusive end.
  return dng_rect_int32(
      clampInt(std::floor(minRow)) - r, clampInt(std::floor(minCol)) - r,
      clampInt(std::ceil(maxRow)) + r + 1, clampInt(std::ceil(maxCol)) + r + 1);
}

// Each source dimension is the tile's own size times the largest step, plus the sideways drift
// gathered along the other dimension, plus the shift between planes. For a 256 x 256 tile with
// step 1.1, drift 0.05 and shift 2 this is 281.6 + 12.8 + 2 = 296.4, rounded to 296, plus 4 = 300.
// A filter radius of 2 then adds 5.
dng_point_int32 fk_stage_warp::SrcTileSize(const dng_point_int32& dstTileSize,
                                           const dng_rect_int32&) const {
  const double s = fTransform.MaxSrcStep();
  const fk_cross_drift d = fTransform.MaxCrossDrift();
  const double m = fTransform.MaxPlaneShift();
  const double rows = dstTileSize.v, cols = dstTileSize.h;
  int32_t srcCols =
      RoundHalfAwayClamped(rows * d.fColumnPerRow + cols * s + m) + 4;
  int32_t srcRows =
      RoundHalfAwayClamped(cols * d.fRowPerColumn + rows * s + m) + 4;
  // The limit is applied before the filter margin is added, because the taps may reach past the
  // image's edge. The unsigned width is capped first so that the cast cannot turn negative.
  srcCols =
      std::min(srcCols, int32_t(std::min<uint32_t>(fSrcBounds.W(), INT32_MAX)));
  srcRows =
      std::min(srcRows, int32_t(std::min<uint32_t>(fSrcBounds.H(), INT32_MAX)));
  const int32_t extra = 2 * int32_t(Radius()) + 1;
  return dng_point_int32(srcRows + extra, srcCols + extra);
}

void fk_stage_warp::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                            const dng_point_int32& dstTileSize,
                            const dng_rect_int32&, dng_memory_allocator&,
                            dng_abort_sniffer*) {
  // Kept for Process16Into, which must acquire the scratch under the same name and size that are
  // reserved here.
  fTempSize = fk_pipe_buffer_32::SpaceNeeded(dstTileSize, 2);
  pipe.ReserveScratch(fTempSize, kWarpTemp);
}

void fk_stage_warp::Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                                  fk_pipe_buffer_16& src,
                                  fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  if (a.IsEmpty()) return;
  const dng_rect_int32 s = src.Area();
  const uint32_t taps = fWeights.Width();
  // The clamped window must lie inside the source buffer.
  if (s.H() < taps || s.W() < taps)
    ThrowProgramError("Warp source smaller than the filter");
  fk_pipe_buffer_32 coords;
  coords.Initialize(
      a, 2, pipe.AcquireScratch(threadIndex, fTempSize, kWarpTemp), fTempSize);
  float* rowPlane = coords.Pixel(a.t, a.l, 0);
  float* colPlane = coords.Pixel(a.t, a.l, 1);
  const int32_t step = coords.RowStep();
  const uint32_t rows = uint32_t(a.H()), cols = uint32_t(a.W());
  const int16_t* weights = fWeights.Weights16(dng_point_int32(0, 0));
  // The grid is rebuilt on every pass because MapBlock replaces the coordinates in place; a second
  // plane would otherwise warp positions that are already warped.
  auto pass = [&](int32_t plane, uint32_t first, uint32_t count) {
    gFkKernels.WarpGrid32(rowPlane, colPlane, rows, cols, step, a.t, a.l);
    fTransform.MapBlock(rowPlane, colPlane, rows, cols, step, plane);
    gFkKernels.WarpResampleRow16(
        rowPlane, colPlane, src.Signed(s.t, s.l, first),
        dst.Signed(a.t, a.l, first), rows, cols, step, src.RowStep(),
        dst.RowStep(), count, src.PlaneStep(), dst.PlaneStep(), weights, taps,
        1 - int32_t(fWeights.Radius()), fWeights.RowStep(),
        fWeights.EntryStep(), kWarpPhases, s.t, s.l, s.b, s.r);
  };
  if (PerPlane()) {
    for (uint32_t p = 0; p < fDstPlanes; ++p) pass(int32_t(p), p, 1);
  } else {
    pass(-1, 0, fDstPlanes);
  }
}

std::unique_ptr<dng_image> WarpImage(fk_warp_transform& transform,
                                     dng_host& host, const dng_image& image,
                                     const dng_rect_int32& refArea,
                                     bool singlePass) {
  const dng_rect_int32 bounds = image.Bounds();
  // Widens the reference area by half its size on each side, so rows 0 to 1000 become -500 to
  // 1500.
  const int32_t gv = int32_t(refArea.H() / 2);
  const int32_t gh = int32_t(refArea.W() / 2);
  const dng_rect_int32 mid(refArea.t - gv, refArea.l - gh, refArea.b + gv,
                           refArea.r + gh);
  // Has to come before the stage is used, which only borrows the transform and asks it for steps
  // and positions during the run.
  transform.Prepare(host, bounds, mid, bounds, bounds, refArea, refArea, true);
  std::unique_ptr<dng_image> result =
      host.MakeImage(bounds, image.Planes(), image.PixelType());
  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(image, image.Planes()));
  pipe.Append(std::make_unique<fk_stage_warp>(host, transform, bounds,
                                              image.Planes(), singlePass));
  pipe.Append(std::make_unique<fk_stage_put_image>(*result, false));
  pipe.Run(host, bounds);
  return result;
}
