/*
 * Builds integer Gaussian weight tables and runs separable 16-bit filters through the gFkKernels
 * table. The stage constructor turns each width into a weight table and a radius; the largest
 * radius then decides how much extra source area is requested and how tall the temporary planes
 * are. Prepare must run before Process16, because it allocates the per-thread blocks into which
 * Process16 writes its horizontal passes. The vertical passes then write back into the tile
 * buffer.
 */
#include "fk/pipe/fk_blur.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

// Both the normaliser and the per-pixel trapezoids sum samples a tenth of a pixel apart, so the
// step size cancels in their ratio. With width 1 and ample capacity, norm is about 17.72 and scale
// about 924.4; the side weights come out as 3654, 277 and 3, the centre as 8516, and the result is
// 3. The table needs capacity + 1 entries.
uint32_t MakeGaussianWeights(int16_t* table, uint32_t capacity, double width) {
  // Handled apart because the sampling below divides by the width.
  if (width == 0.0) {
    table[0] = 16384;
    std::fill(table + 1, table + capacity + 1, int16_t(0));
    return 0;
  }
  // Samples every tenth of a pixel over -R..R give the normaliser; each
  // pixel's weight is the trapezoid over its own extent.
  double norm = 1.0;
  for (uint32_t i = 1; i <= 10 * capacity; ++i) {
    const double x = (double(i) / width) / 10.0;
    norm += 2.0 * std::exp(-(x * x));
  }
  const double scale = 16384.0 / norm;
  int32_t sides = 0;
  for (uint32_t d = 1; d <= capacity; ++d) {
    double t = 0.0;
    for (uint32_t j = 0; j <= 10; ++j) {
      const double x = (double(10 * d - 5 + j) / width) / 10.0;
      t += (j == 0 || j == 10 ? 0.5 : 1.0) * std::exp(-(x * x));
    }
    const double v = std::floor(t * scale + 0.5);
    table[d] = v > 0.0 ? int16_t(v) : int16_t(0);
    sides += table[d];
  }
  // Giving the centre whatever the rounded sides leave keeps the total at exactly 16384, so a flat
  // area comes through the blur unchanged.
  table[0] = int16_t(16384 - 2 * sides);
  // Trailing zero weights are dropped so the kernels run no useless taps. A very narrow width can
  // also end with radius 0.
  for (uint32_t d = capacity; d >= 1; --d)
    if (table[d] != 0) return d;
  return 0;
}

uint32_t MakeGaussianWeights32(float* weights, uint32_t capacity,
                               double width) {
  std::vector<int16_t> table(size_t(capacity) + 1);
  const uint32_t r = MakeGaussianWeights(table.data(), capacity, width);
  // Scaling by a power of two is exact, so the floats carry the same rounding as the integers.
  for (uint32_t d = 0; d <= capacity; ++d)
    weights[d] = float(table[d]) * (1.0f / 16384.0f);
  return r;
}

void BlurPlane16(fk_pipe_buffer_16& src, uint32_t srcPlane,
                 fk_pipe_buffer_16& temp, uint32_t tempPlane,
                 fk_pipe_buffer_16& dst, uint32_t dstPlane,
                 const dng_rect_int32& area, uint32_t r,
                 const int16_t* weights) {
  if (area.IsEmpty()) return;
  const int32_t ri = int32_t(r);
  // The vertical pass reads r rows above and below each output row, so those rows are filtered
  // too: for rows 0 to 10 and r = 3, this covers 16 rows starting at -3.
  gFkKernels.BlurHorizontal16(src.Signed(area.t - ri, area.l, srcPlane),
                              temp.Signed(area.t - ri, area.l, tempPlane),
                              area.H() + 2 * r, area.W(), src.RowStep(),
                              temp.RowStep(), r, weights);
  gFkKernels.BlurVertical16(temp.Signed(area.t, area.l, tempPlane),
                            dst.Signed(area.t, area.l, dstPlane), area.H(),
                            area.W(), temp.RowStep(), dst.RowStep(), r,
                            weights);
}

// A square's extreme is the extreme of its row extremes, so two one-dimensional passes suffice.
void MinMaxPlane16(fk_pipe_buffer_16& src, uint32_t srcPlane,
                   fk_pipe_buffer_16& temp, uint32_t tempPlane,
                   fk_pipe_buffer_16& dst, uint32_t minPlane, uint32_t maxPlane,
                   const dng_rect_int32& area, uint32_t r) {
  if (area.IsEmpty()) return;
  const int32_t ri = int32_t(r);
  const int16_t* s = src.Signed(area.t - ri, area.l, srcPlane);
  int16_t* t = temp.Signed(area.t - ri, area.l, tempPlane);
  const int16_t* tc = temp.Signed(area.t, area.l, tempPlane);
  gFkKernels.MinHorizontal16(s, t, area.H() + 2 * r, area.W(), src.RowStep(),
                             temp.RowStep(), r);
  gFkKernels.MinVertical16(tc, dst.Signed(area.t, area.l, minPlane), area.H(),
                           area.W(), temp.RowStep(), dst.RowStep(), r);
  // This reuses the temporary plane, so the minimum must be finished by now. It also rereads the
  // source, so minPlane must not be the source plane itself.
  gFkKernels.MaxHorizontal16(s, t, area.H() + 2 * r, area.W(), src.RowStep(),
                             temp.RowStep(), r);
  gFkKernels.MaxVertical16(tc, dst.Signed(area.t, area.l, maxPlane), area.H(),
                           area.W(), temp.RowStep(), dst.RowStep(), r);
}

fk_stage_blur::fk_stage_blur(uint32_t planes, const double* widths)
    : fPlanes(planes) {
  // Checked before the loop because the radius and table arrays hold three planes.
  if (planes < 1 || planes > 3) ThrowProgramError("Bad number of planes.");
  for (uint32_t i = 0; i < planes; ++i) {
    fRadius[i] = MakeGaussianWeights(fTable[i], kTableCapacity, widths[i]);
    fMaxRadius = std::max(fMaxRadius, fRadius[i]);
  }
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = planes;
}

fk_stage_blur::~fk_stage_blur() = default;

dng_rect_int32 fk_stage_blur::SrcArea(const dng_rect_int32& dstArea) const {
  const int32_t g = int32_t(fMaxRadius);
  return dng_rect_int32(dstArea.t - g, dstArea.l - g, dstArea.b + g,
                        dstArea.r + g);
}

// A changed source sample affects outputs up to one radius away, so the mapping grows the area
// just as SrcArea does.
dng_rect_int32 fk_stage_blur::MapArea(const dng_rect_int32& srcArea) const {
  return SrcArea(srcArea);
}

void fk_stage_blur::ForwardAreaList(fk_area_list& list,
                                    fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

void fk_stage_blur::Prepare(fk_pipe&, uint32_t threadCount, uint32_t,
                            const dng_point_int32& dstTileSize,
                            const dng_rect_int32&,
                            dng_memory_allocator& allocator,
                            dng_abort_sniffer*) {
  // Only the height grows: the horizontal pass reads its side samples from the source and writes
  // just the tile's width.
  const dng_point_int32 size(dstTileSize.v + 2 * int32_t(fMaxRadius),
                             dstTileSize.h);
  const uint32_t bytes = fk_pipe_buffer_16::SpaceNeeded(size, 1);
  const uint32_t threads = std::min(threadCount, kMaxDngThreads);
  // A failed allocation leaves the thread's old block in place.
  for (uint32_t t = 0; t < threads; ++t) fTemp[t] = allocator.NewBlock(bytes);
}

// The thread index selects the temporary block, so concurrent calls need different indices, each
// within the count given to Prepare.
void fk_stage_blur::Process16(fk_pipe&, uint32_t threadIndex,
                              fk_pipe_buffer_16& buffer,
                              const dng_rect_int32& dstArea) {
  if (dstArea.IsEmpty()) return;
  for (uint32_t i = 0; i < fPlanes; ++i) {
    const uint32_t r = fRadius[i];
    if (r == 0) continue;
    const int32_t ri = int32_t(r);
    // Uses this plane's own radius, which never exceeds the maximum the block was sized for.
    const dng_rect_int32 tempArea(dstArea.t - ri, dstArea.l, dstArea.b + ri,
                                  dstArea.r);
    fk_pipe_buffer_16 temp;
    temp.Initialize(tempArea, 1, *fTemp[threadIndex], true);
    // The SSE2 kernels shift source and destination back by the same lead and then use aligned
    // access on both, so the two buffers must share a 16-byte phase.
    temp.AlignPhaseTo(buffer);
    // The vertical pass reads only the temporary plane, so the buffer is
    // safely overwritten in place.
    BlurPlane16(buffer, i, temp, 0, buffer, i, dstArea, r, fTable[i]);
  }
}

void AppendBlurStage(dng_host&, fk_pipe& pipe, uint32_t planes,
                     const double* widths) {
  pipe.Append(std::make_unique<fk_stage_blur>(planes, widths));
}
