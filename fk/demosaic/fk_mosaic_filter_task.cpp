#include "fk/demosaic/fk_mosaic_filter_task.h"

#include <algorithm>

#include "dng/base/dng_exceptions.h"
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
  dng_filter_task::PrepareThreadBuffers(threadCount, tileSize, allocator);
  const uint32_t tileCols = uint32_t(std::max(tileSize.h, 0));
  fWindowColumns = tileCols + 2 * uint32_t(fBorderCols);
  const uint32_t rowBytes = 2 * fWindowColumns + 32;
  const uint32_t threads = std::min(threadCount, kMaxDngThreads);
  for (uint32_t t = 0; t < threads; ++t)
    fRows[t].Allocate(allocator, fSlots, fRowsPerSlot, rowBytes, 16, 16, 16);
  fTables.Build(allocator);
}

fk_row_buffers& fk_row_window_task::Window(uint32_t threadIndex, int32_t cols) {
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
      uint16_t* s = src.DirtyPixel_uint16(r, a.l, p);
      gFkKernels.Map16Row(s, s, a.W(), fTables.Encode());
    }
}
