/*
 * Prepares one row window per thread and the shared log tables, then moves source rows through a
 * window and finished rows out to the destination. Preparation must be complete before the threads
 * start, because afterwards they only read the tables and each uses its own window.
 */
#include "fk/demosaic/fk_mosaic_filter_task.h"

#include <algorithm>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "fk/pipe/fk_kernel_suite.h"

void fk_row_window_task::BeginTask(uint32_t threadCount,
                                   const dng_point_int32& tileSize,
                                   dng_memory_allocator& allocator,
                                   dng_abort_sniffer*) {
  PrepareThreadBuffers(threadCount, tileSize, allocator);
}

void fk_row_window_task::PrepareRowWindows(uint32_t threadCount,
                                           const dng_point_int32& tileSize,
                                           dng_memory_allocator& allocator) {
  // The qualified call is needed: a plain one would dispatch to the derived override, which calls
  // this method, and recurse.
  dng_filter_task::PrepareThreadBuffers(threadCount, tileSize, allocator);
  const uint32_t tileCols = uint32_t(std::max(tileSize.h, 0));
  fWindowColumns = tileCols + 2 * uint32_t(fBorderCols);
  // Two bytes a sample plus 16 spare samples: a tile of 256 columns with a border of 8 gives 272
  // columns and 576 bytes.
  const uint32_t rowBytes = 2 * fWindowColumns + 32;
  const uint32_t threads = std::min(threadCount, kMaxDngThreads);
  for (uint32_t t = 0; t < threads; ++t)
    fRows[t].Allocate(allocator, fSlots, fRowsPerSlot, rowBytes, 16, 16, 16);
  fTables.Build(allocator);
}

fk_row_buffers& fk_row_window_task::Window(uint32_t threadIndex, int32_t cols) {
  // A window without slots belongs to a thread index that was never prepared. Throwing here
  // prevents writes past the end of a row.
  if (threadIndex >= kMaxDngThreads || cols <= 0 ||
      uint32_t(cols) > fWindowColumns || fRows[threadIndex].Slots() == nullptr)
    ThrowProgramError("Row window does not fit the area");
  return fRows[threadIndex];
}

void fk_row_window_task::EncodeSource(dng_pixel_buffer& src,
                                      uint32_t firstPlane,
                                      uint32_t planes) const {
  const dng_rect_int32 a = src.fArea;
  for (int32_t r = a.t; r < a.b; ++r)
    for (uint32_t p = firstPlane; p < firstPlane + planes; ++p) {
      // The tile buffer itself is overwritten, so encoding the same planes twice would apply the
      // curve twice.
      uint16_t* s = src.DirtyPixel_uint16(r, a.l, p);
      gFkKernels.Map16Row(s, s, a.W(), fTables.Encode());
    }
}

// Slot 0 is overwritten, so the window has to be rotated between two calls if the previous row is
// still needed.
void fk_row_stream::Enter(int32_t j, const dng_pixel_buffer& src,
                          uint32_t firstPlane, uint32_t planes) {
  fNewest = j;
  for (uint32_t p = 0; p < planes; ++p)
    std::memcpy(Row(0, p),
                src.ConstPixel_uint16(fSrc.t + j, fSrc.l, firstPlane + p),
                size_t(fCols) * 2);
}

void fk_row_stream::Store(dng_pixel_buffer& dst, int32_t row, uint32_t slot,
                          uint32_t firstRow, uint32_t planes) const {
  // Border rows pass through the stream too but have no place in the destination.
  if (row < fDst.t || row >= fDst.b) return;
  // Window rows begin at the source's left edge: with the source at column 92 and the destination
  // at 100, copying starts 8 samples in.
  const int32_t offset = fDst.l - fSrc.l;
  for (uint32_t p = 0; p < planes; ++p)
    std::memcpy(dst.DirtyPixel_uint16(row, fDst.l, p),
                Row(slot, firstRow + p) + offset, size_t(fDst.W()) * 2);
}

void RunOverBounds(dng_host& host, dng_filter_task& task,
                   const dng_image& dstImage, const dng_point_int32& round) {
  auto up = [](int32_t v, int32_t m) {
    // Rounds up to a multiple counted from coordinate zero, so 101 with a step of 2 becomes 102;
    // steps of 1 or less change nothing.
    return m > 1 ? (v + m - 1) / m * m : v;
  };
  dng_rect_int32 area = dstImage.Bounds();
  area.b = up(area.b, round.v);
  area.r = up(area.r, round.h);
  host.RunAreaTask(task, area);
}
