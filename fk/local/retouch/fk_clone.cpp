/*
 * Clones a spot by running a three-stage pipe over its rectangle: tiles of the image are read, the
 * shifted source is blended over them through the shape, and the result is stored back. The second
 * half gathers colour statistics with stages that leave the pixels alone, sum each tile on the
 * stack and merge the sums into a shared record under a mutex. That record must start at zero and
 * be finalized once after the run, since finalizing puts means and deviations in place of the
 * sums.
 */
#include "fk/local/retouch/fk_clone.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "fk/local/retouch/fk_heal.h"
#include "fk/local/retouch/fk_shape.h"
#include "fk/pipe/fk_image_io.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

// ---- clone ---------------------------------------------------------------

fk_stage_clone::fk_stage_clone(const dng_image& source, const fk_shape& shape,
                               const dng_point_int32& offset, double opacity)
    : fSource(source),
      fShape(shape),
      fOffset(offset),
      fOpacity(float(opacity)) {
  fSupports32 = true;
  fInPlace = true;
  fDstPlanes = source.Planes();
}

fk_stage_clone::~fk_stage_clone() = default;

void fk_stage_clone::Prepare(fk_pipe&, uint32_t threadCount, uint32_t,
                             const dng_point_int32& dstTileSize,
                             const dng_rect_int32&,
                             dng_memory_allocator& allocator,
                             dng_abort_sniffer*) {
  // A source tile has the size of the destination tile and is only shifted, so one block of that
  // size per thread is enough.
  const uint32_t bytes =
      fk_pipe_buffer_32::SpaceNeeded(dstTileSize, fDstPlanes);
  for (uint32_t t = 0; t < threadCount && t < kMaxDngThreads; ++t)
    fBlock[t] = allocator.NewBlock(bytes);
}

void fk_stage_clone::Process32(fk_pipe&, uint32_t threadIndex,
                               fk_pipe_buffer_32& buffer,
                               const dng_rect_int32& tile) {
  // With an offset of (10, -30) the tile at row 100, column 200 takes its source from row 110,
  // column 170. The source is read straight from its image, so the pipe never has to supply the
  // shifted area.
  const dng_rect_int32 srcArea = OffsetRectBy(tile, fOffset);
  fk_pipe_buffer_32 src;
  src.Initialize(srcArea, fDstPlanes, *fBlock[threadIndex]);
  src.AlignPhaseTo(buffer);
  GetImageFloat(fSource, src, 1, 1);
  fShape.RetouchClone32(src.Pixel(srcArea.t, srcArea.l), src.RowStep(),
                        src.PlaneStep(), buffer.Pixel(tile.t, tile.l),
                        buffer.RowStep(), buffer.PlaneStep(), fDstPlanes,
                        tile.t, tile.l, tile.H(), tile.W(), fOpacity);
}

void CloneSpot(dng_host& host, dng_image& image, const dng_rect_int32& area,
               const fk_shape& shape, const dng_point_int32& offset,
               double opacity) {
  if (!(opacity > 0.0)) return;
  const dng_rect_int32 rect = RetouchSpotRect(shape, image, area, offset);
  if (rect.IsEmpty()) return;

  // A source overlapping the spot must be read as it was before.
  std::unique_ptr<dng_image> copy;
  // With an offset of 5 rows, rows 10 to 20 read rows 15 to 25, and tiles already stored could
  // have changed rows 15 to 20. Without an overlap the image itself serves and the full copy is
  // saved.
  if (IntersectRects(rect, OffsetRectBy(rect, offset)).NotEmpty())
    copy = image.Clone();
  const dng_image& source = copy ? *copy : image;

  fk_pipe pipe;
  fk_stage_get_image get(image);
  fk_stage_clone clone(source, shape, offset, opacity);
  fk_stage_put_image put(image, false);
  pipe.Append(&get, false);
  pipe.Append(&clone, false);
  pipe.Append(&put, false);
  pipe.Run(host, rect);
}

// ---- statistics -------------------------------------------------------------

void fk_mean_stddev_stats::Clear() { *this = fk_mean_stddev_stats(); }

void fk_mean_stddev_stats::Finalize() {
  if (count == 0) ThrowProgramError("no samples");
  // A single value is already its own mean, and the n - 1 below would be zero.
  if (count == 1) {
    for (double& d : sumSquares) d = 0.0;
    return;
  }
  const double n = double(count);
  for (uint32_t p = 0; p < 3; ++p) {
    const double mean = sum[p] / n;
    // The values 2, 4 and 6 have sum 12, squares 56 and mean 4, so (56 - 48) / 2 = 4 and the
    // deviation is 2. The absolute value keeps a slightly negative rounding result out of the
    // root. The sum is needed here, so it is replaced only afterwards.
    sumSquares[p] =
        std::sqrt(std::fabs(sumSquares[p] - sum[p] * mean) / (n - 1.0));
    sum[p] = mean;
  }
}

namespace {

constexpr int32_t kStatsMutexLevel = -1;

// Sums of one tile, kept apart from the shared record so that the lock is taken once per tile and
// not once per pixel.
struct LocalSums {
  double sum[3] = {};
  double squares[3] = {};
  uint32_t count = 0;

  void Add(fk_pipe_buffer_16& b, int32_t r, int32_t c) {
    for (uint32_t p = 0; p < 3; ++p) {
      const double v = *b.Unsigned(r, c, p);
      sum[p] += v;
      squares[p] += v * v;
    }
    ++count;
  }
  void AddArea(fk_pipe_buffer_16& b, const dng_rect_int32& a) {
    for (int32_t r = a.t; r < a.b; ++r)
      for (int32_t c = a.l; c < a.r; ++c) Add(b, r, c);
  }
  void MergeInto(fk_mean_stddev_stats& stats, dng_mutex& mutex) const {
    dng_mutex_guard lock(mutex);
    for (uint32_t p = 0; p < 3; ++p) {
      stats.sum[p] += sum[p];
      stats.sumSquares[p] += squares[p];
    }
    stats.count += count;
  }
};

}  // namespace

fk_mean_stddev_writer::fk_mean_stddev_writer(fk_mean_stddev_stats& stats)
    : fMutex("fk_mean_stddev_writer", kStatsMutexLevel), fStats(stats) {
  fSupports16 = true;
  fAcceptsUnsigned16 = true;
  fInPlace = true;
  fDstPlanes = 3;
}

void fk_mean_stddev_writer::Process16(fk_pipe&, uint32_t,
                                      fk_pipe_buffer_16& buffer,
                                      const dng_rect_int32& area) {
  LocalSums sums;
  sums.AddArea(buffer, area);
  sums.MergeInto(fStats, fMutex);
}

fk_mean_stddev_masked_writer::fk_mean_stddev_masked_writer(
    fk_mean_stddev_stats& stats, bool inside, const dng_image& mask)
    : fMutex("fk_mean_stddev_masked_writer", kStatsMutexLevel),
      fStats(stats),
      fInside(inside),
      fMask(mask) {
  fSupports16 = true;
  fAcceptsUnsigned16 = true;
  fInPlace = true;
  fDstPlanes = 3;
}

void fk_mean_stddev_masked_writer::Process16(fk_pipe&, uint32_t,
                                             fk_pipe_buffer_16& buffer,
                                             const dng_rect_int32& area) {
  LocalSums sums;
  const dng_rect_int32 in = IntersectRects(area, fMask.Bounds());
  if (in.IsEmpty()) {
    if (!fInside) sums.AddArea(buffer, area);
  } else {
    if (!fInside) {
      // Full-width strips above and below, then the remainders left and right, so no pixel is
      // counted twice. In a tile of 0 to 100 both ways with a mask over rows 20 to 60, columns 30
      // to 80, the left strip is rows 20 to 60, columns 0 to 30. A strip without height or width
      // adds nothing.
      sums.AddArea(buffer, dng_rect_int32(area.t, area.l, in.t, area.r));
      sums.AddArea(buffer, dng_rect_int32(in.b, area.l, area.b, area.r));
      sums.AddArea(buffer, dng_rect_int32(in.t, area.l, in.b, in.l));
      sums.AddArea(buffer, dng_rect_int32(in.t, in.r, in.b, area.r));
    }
    std::vector<uint8_t> bytes(size_t(in.W()) * in.H());
    dng_pixel_buffer m;
    m.fArea = in;
    m.fPlanes = 1;
    m.fRowStep = int32_t(in.W());
    m.fColStep = 1;
    m.fPlaneStep = int32_t(bytes.size());
    m.fPixelType = kPixelType_uint8;
    m.fPixelSize = 1;
    m.fData = bytes.data();
    fMask.ReadPixels(m);
    for (int32_t r = in.t; r < in.b; ++r)
      for (int32_t c = in.l; c < in.r; ++c)
        if ((*m.ConstPixel_uint8(r, c) != 0) == fInside) sums.Add(buffer, r, c);
  }
  sums.MergeInto(fStats, fMutex);
}
