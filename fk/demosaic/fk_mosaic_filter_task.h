// The common set-up of the engine's mosaic interpolators: a filter task
// that reads one unsigned 16-bit plane of a mosaic, with the pattern's
// period as the edge repeat, and writes a number of 16-bit planes; for the
// downscalers, the source block of each destination pixel; and, for the
// full-size ones that stream their tiles row by row, one row window per
// thread, the log-domain tables and the stream of rows through the window.
#pragma once

#include <cstdint>

#include "dng/image/dng_filter_task.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/demosaic/fk_log_tables.h"
#include "fk/pipe/fk_row_buffers.h"

class dng_host;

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

// A downscaler: destination pixel (i, j) comes from the block of
// `factor` (rows, columns) source samples that starts at (i, j) times the
// factor, and reads `extra` samples past the block's end.
class fk_mosaic_block_task : public fk_mosaic_filter_task {
 public:
  dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea) const final {
    return dng_rect_int32(dstArea.t * fFactor.v, dstArea.l * fFactor.h,
                          dstArea.b * fFactor.v + fExtra.v,
                          dstArea.r * fFactor.h + fExtra.h);
  }

 protected:
  fk_mosaic_block_task(const dng_image& srcImage, dng_image& dstImage,
                       uint32_t srcPlane, uint32_t dstPlanes,
                       const dng_point_int32& srcRepeat,
                       const dng_point_int32& factor,
                       const dng_point_int32& extra = dng_point_int32(0, 0))
      : fk_mosaic_filter_task(srcImage, dstImage, srcPlane, dstPlanes,
                              srcRepeat),
        fFactor(factor),
        fExtra(extra) {}

 private:
  dng_point_int32 fFactor;
  dng_point_int32 fExtra;
};

// A tile's source rows as they pass through a thread's row window, newest
// in slot 0. Step k of an interpolator works on the row k rows behind the
// newest, over the columns at least `edgeColsPerStep` x k from either edge.
class fk_row_stream {
 public:
  fk_row_stream(fk_row_buffers& window, const dng_rect_int32& srcArea,
                const dng_rect_int32& dstArea, int32_t edgeColsPerStep)
      : fWindow(window),
        fSrc(srcArea),
        fDst(dstArea),
        fRows(int32_t(srcArea.H())),
        fCols(int32_t(srcArea.W())),
        fEdgeColsPerStep(edgeColsPerStep) {}

  const dng_rect_int32& SrcArea() const { return fSrc; }
  int32_t Rows() const { return fRows; }
  int32_t Cols() const { return fCols; }
  // The newest row's index within the source area.
  int32_t Newest() const { return fNewest; }
  uint16_t* Row(uint32_t slot, uint32_t row) const {
    return reinterpret_cast<uint16_t*>(fWindow.Row(slot, row));
  }
  bool Runs(int32_t k) const {
    return k <= fNewest - k && fNewest - k < fRows - k &&
           fCols > 2 * fEdgeColsPerStep * k;
  }

  // Planes firstPlane .. firstPlane + planes - 1 of source row `j` into
  // rows 0 .. planes - 1 of slot 0.
  void Enter(int32_t j, const dng_pixel_buffer& src, uint32_t firstPlane,
             uint32_t planes);
  // Destination row `row` (when the destination area has it) from rows
  // firstRow .. firstRow + planes - 1 of `slot`, one a plane, each read
  // from the destination's first column on.
  void Store(dng_pixel_buffer& dst, int32_t row, uint32_t slot,
             uint32_t firstRow, uint32_t planes) const;

 private:
  fk_row_buffers& fWindow;
  const dng_rect_int32 fSrc;
  const dng_rect_int32 fDst;
  const int32_t fRows;
  const int32_t fCols;
  const int32_t fEdgeColsPerStep;
  int32_t fNewest = -1;
};

class fk_row_window_task : public fk_mosaic_filter_task {
 public:
  const fk_log_tables16& Tables() const { return fTables; }

  // The destination area grown by the border on every side; a task whose
  // source rows do not map one to one overrides it.
  dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea) const override {
    return dng_rect_int32(dstArea.t - fBorderCols, dstArea.l - fBorderCols,
                          dstArea.b + fBorderCols, dstArea.r + fBorderCols);
  }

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

  // Encodes the source area's planes firstPlane .. firstPlane + planes - 1,
  // then enters its rows one by one into the thread's window, calls
  // `steps(stream)` after each and rotates the window.
  template <class Steps>
  void StreamRows(uint32_t threadIndex, dng_pixel_buffer& src,
                  const dng_rect_int32& dstArea, uint32_t firstPlane,
                  uint32_t planes, int32_t edgeColsPerStep, Steps&& steps) {
    fk_row_buffers& window = Window(threadIndex, int32_t(src.fArea.W()));
    EncodeSource(src, firstPlane, planes);
    fk_row_stream stream(window, src.fArea, dstArea, edgeColsPerStep);
    for (int32_t j = 0; j < stream.Rows(); ++j) {
      stream.Enter(j, src, firstPlane, planes);
      steps(static_cast<const fk_row_stream&>(stream));
      window.Rotate(fSlots);
    }
  }

  fk_log_tables16 fTables;

 private:
  // The thread's window, once the source area's width is known to fit it.
  fk_row_buffers& Window(uint32_t threadIndex, int32_t cols);

  // Every row of `planes` planes of the source area into the log domain,
  // in place.
  void EncodeSource(dng_pixel_buffer& src, uint32_t firstPlane,
                    uint32_t planes) const;

  uint32_t fSlots;
  uint32_t fRowsPerSlot;
  int32_t fBorderCols;
  uint32_t fWindowColumns = 0;
  fk_row_buffers fRows[kMaxDngThreads];
};

// Has the host perform `task` over the destination's bounds, the bottom
// and right edges moved up to multiples of `round` (rows, columns).
void RunOverBounds(dng_host& host, dng_filter_task& task,
                   const dng_image& dstImage,
                   const dng_point_int32& round = dng_point_int32(1, 1));
