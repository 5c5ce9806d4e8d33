// Nearest-pixel zoom: the last geometric step of a render, resizing the
// image by a free ratio along one axis per stage so the view receives the
// negative at the zoom it shows. No filtering: each destination pixel
// copies the source pixel under its centre.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_pipe;

// Shared by both axes: the mapping between destination and source
// indices along the stage's axis.
class fk_stage_zoom : public fk_pipe_stage {
 public:
  // Throws the program error unless 1 / ratio is a usable positive step.
  fk_stage_zoom(double ratio, int32_t low, int32_t high, uint32_t planes);

  int64_t Step() const { return fStep; }
  int64_t Phase() const { return fPhase; }
  int64_t Low() const { return fLow; }
  int64_t High() const { return fHigh; }

  // Changed areas move forward as MapArea moves them.
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;

  // The source index destination index `d` reads.
  int32_t SourceIndex(int32_t d) const;

 protected:
  // Source [first, end) along the axis for destination [first, end).
  void SrcRange(int32_t first, int32_t end, int32_t& sFirst,
                int32_t& sEnd) const;
  // Destination [first, end) a changed source [first, end) affects.
  void DstRange(int32_t first, int32_t end, int32_t& dFirst,
                int32_t& dEnd) const;

  int64_t fStep = 0;
  int64_t fPhase = 0;
  int64_t fLow = 0;
  int64_t fHigh = 0;
};

// Resamples columns.
class fk_stage_zoom_h : public fk_stage_zoom {
 public:
  fk_stage_zoom_h(double ratio, int32_t left, int32_t right, uint32_t planes);

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;
};

// Resamples rows.
class fk_stage_zoom_v : public fk_stage_zoom {
 public:
  fk_stage_zoom_v(double ratio, int32_t top, int32_t bottom, uint32_t planes);

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;
};

// Appends the horizontal stage when scales.h is not exactly 1, then the
// vertical one when scales.v is not; the pipe owns them. `bounds` is the
// image entering the stages. The host is not used.
void AppendZoomStages(dng_host& host, fk_pipe& pipe,
                      const dng_point_real64& scales,
                      const dng_rect_int32& bounds, uint32_t planes);

// The portable row kernel: destination sample j of each row copies source
// sample hi(start + j * step), the index clamped to [hi(low), hi(high)].
// Source indices count from sPtr.
void ZoomRowsNearest16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                       int64_t start, int64_t step, int64_t low, int64_t high);
