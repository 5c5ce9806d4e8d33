// Cloning a retouch spot, and finding a source for a spot that has none.
// A clone copies the source patch into the spot's ellipse with a feathered
// edge and an opacity. The source search compares the colour statistics
// (mean and spread of L*, a*, b*) of the ring around the spot with those
// of 28 neighbouring patches and takes the closest.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_mutex.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_image;
class fk_adjust_set;
class fk_crop_params;
class fk_ellipse;
class fk_negative;
class fk_shape;

// Clones the spot in place. `area` bounds where source pixels may come
// from; `offset` leads from destination to source. A source overlapping
// the spot is read as it was before the clone.
void CloneSpot(dng_host& host, dng_image& image, const dng_rect_int32& area,
               const fk_shape& shape, const dng_point_int32& offset,
               double opacity);

// Blends the source image, shifted by the offset, into the pipe's tiles
// through the shape's feathered clone.
class fk_stage_clone : public fk_pipe_stage {
 public:
  // All three must outlive the stage.
  fk_stage_clone(const dng_image& source, const fk_shape& shape,
                 const dng_point_int32& offset, double opacity);
  ~fk_stage_clone() override;

  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  const dng_image& fSource;
  const fk_shape& fShape;
  const dng_point_int32& fOffset;
  float fOpacity;
  std::unique_ptr<dng_memory_block> fBlock[kMaxDngThreads];
};

// Sums of three planes; after Finalize the means and standard deviations
// in the same places.
struct fk_mean_stddev_stats {
  double sum[3] = {};
  double sumSquares[3] = {};
  uint32_t count = 0;

  void Clear();
  // The program error without samples; one sample has deviation 0.
  void Finalize();
};

// Adds the first three planes of every unsigned 16-bit tile to the stats.
class fk_mean_stddev_writer : public fk_pipe_stage {
 public:
  explicit fk_mean_stddev_writer(fk_mean_stddev_stats& stats);
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  dng_mutex fMutex;
  fk_mean_stddev_stats& fStats;
};

// The same for the pixels whose mask byte is non-zero (`inside`) or zero;
// outside the mask image everything counts as unmasked.
class fk_mean_stddev_masked_writer : public fk_pipe_stage {
 public:
  fk_mean_stddev_masked_writer(fk_mean_stddev_stats& stats, bool inside,
                               const dng_image& mask);
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  dng_mutex fMutex;
  fk_mean_stddev_stats& fStats;
  bool fInside;
  const dng_image& fMask;
};

// The centre, in stage-3 pixels, of the neighbouring patch whose colour
// statistics best match the ring around the spot `shape` (placed in the
// level-0 crop area); false when the spot is too large or nothing fits.
[[nodiscard]] bool FindRetouchSource(dng_host& host,
                                     const fk_negative& negative,
                                     const fk_adjust_set& settings,
                                     const fk_crop_params& crop,
                                     const fk_ellipse& shape,
                                     dng_point_int32& result);
