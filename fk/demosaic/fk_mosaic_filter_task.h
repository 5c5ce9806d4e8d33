// The common set-up of the engine's mosaic interpolators: a filter task
// that reads one unsigned 16-bit plane of a mosaic, with the pattern's
// period as the edge repeat, and writes a number of 16-bit planes; and,
// for the full-size ones that stream their tiles row by row, one row
// window per thread and the log-domain tables.
#pragma once

#include <cstdint>

#include "dng/image/dng_filter_task.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/demosaic/fk_log_tables.h"
#include "fk/pipe/fk_row_buffers.h"

class fk_mosaic_filter_task : public dng_filter_task {
 public:
  fk_mosaic_filter_task(const dng_image& srcImage, dng_image& dstImage,
                        uint32_t srcPlane, uint32_t dstPlanes,
                        const dng_point_int32& srcRepeat)
      : dng_filter_task(srcImage, dstImage) {
    fSrcPlane = srcPlane;
    fSrcPlanes = 1;
    fSrcPixelType = kPixelType_uint16;
    // The buffer always holds every plane written; the store keeps those
    // the destination has.
    fDstPlanes = dstPlanes;
    fDstPixelType = kPixelType_uint16;
    fSrcRepeat = srcRepeat;
  }
};

class fk_row_window_task : public fk_mosaic_filter_task {
 public:
  const fk_log_tables16& Tables() const { return fTables; }

  void BeginTask(uint32_t threadCount, const dng_point_int32& tileSize,
                 dng_memory_allocator& allocator,
                 dng_abort_sniffer* sniffer) override;
  // Each interpolator's own preparation: PrepareRowWindows, then its
  // tables and constants, before the threads start.
  virtual void PrepareThreadBuffers(uint32_t threadCount,
                                    const dng_point_int32& tileSize,
                                    dng_memory_allocator& allocator) = 0;

 protected:
  // Windows of `slots` slots of `rowsPerSlot` rows; each row holds a tile's
  // columns and `borderCols` more on either side, and 16 spare samples.
  fk_row_window_task(const dng_image& srcImage, dng_image& dstImage,
                     uint32_t srcPlane, uint32_t dstPlanes,
                     const dng_point_int32& srcRepeat, uint32_t slots,
                     uint32_t rowsPerSlot, int32_t borderCols)
      : fk_mosaic_filter_task(srcImage, dstImage, srcPlane, dstPlanes,
                              srcRepeat),
        fSlots(slots),
        fRowsPerSlot(rowsPerSlot),
        fBorderCols(borderCols) {}

  // The filter task's buffers, a window per thread index below the thread
  // count, and the tables.
  void PrepareRowWindows(uint32_t threadCount, const dng_point_int32& tileSize,
                         dng_memory_allocator& allocator);

  // The thread's window, once the source area's width is known to fit it.
  fk_row_buffers& Window(uint32_t threadIndex, int32_t cols);

  static uint16_t* Row(fk_row_buffers& window, uint32_t slot, uint32_t row) {
    return reinterpret_cast<uint16_t*>(window.Row(slot, row));
  }

  // Every row of `planes` planes of the source area into the log domain,
  // in place.
  void EncodeSource(dng_pixel_buffer& src, uint32_t firstPlane,
                    uint32_t planes) const;

  fk_log_tables16 fTables;

 private:
  uint32_t fSlots;
  uint32_t fRowsPerSlot;
  int32_t fBorderCols;
  uint32_t fWindowColumns = 0;
  fk_row_buffers fRows[kMaxDngThreads];
};
