// Gaussian blurring of signed-offset 16-bit planes: the 14-bit weight
// tables every blurring stage of the engine builds, two plane operations
// that run a horizontal pass into a temporary plane and a vertical pass
// out of it (blur, and square minimum and maximum), and the stage that
// blurs up to three planes of a tile in place.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/image/dng_area_task.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_pipe;
class fk_pipe_buffer_16;

// Fills table[0..capacity] with weights of exp(-(x / width)^2) summing to
// 16384 over both sides (the centre takes the rounding) and returns the
// largest distance with a non-zero weight. Width 0 gives the identity.
uint32_t MakeGaussianWeights(int16_t* table, uint32_t capacity, double width);
// The same table as floats (each weight times 2^-14).
uint32_t MakeGaussianWeights32(float* weights, uint32_t capacity, double width);

// Horizontal pass from `srcPlane` into `tempPlane` over `area` grown by r
// rows, then vertical pass into `dstPlane` over `area`. The source must
// cover the area grown by r on every side.
void BlurPlane16(fk_pipe_buffer_16& src, uint32_t srcPlane,
                 fk_pipe_buffer_16& temp, uint32_t tempPlane,
                 fk_pipe_buffer_16& dst, uint32_t dstPlane,
                 const dng_rect_int32& area, uint32_t r,
                 const int16_t* weights);

// Minimum and maximum over the (2r+1) square around each sample.
void MinMaxPlane16(fk_pipe_buffer_16& src, uint32_t srcPlane,
                   fk_pipe_buffer_16& temp, uint32_t tempPlane,
                   fk_pipe_buffer_16& dst, uint32_t minPlane, uint32_t maxPlane,
                   const dng_rect_int32& area, uint32_t r);

class fk_stage_blur : public fk_pipe_stage {
 public:
  static constexpr uint32_t kTableCapacity = 256;

  // One width per plane (1 to 3 planes); width 0 leaves a plane alone.
  fk_stage_blur(uint32_t planes, const double* widths);
  ~fk_stage_blur() override;

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  uint32_t Radius(uint32_t plane) const { return fRadius[plane]; }
  uint32_t MaxRadius() const { return fMaxRadius; }
  const int16_t* Table(uint32_t plane) const { return fTable[plane]; }

 private:
  uint32_t fPlanes;
  uint32_t fRadius[3] = {};
  int16_t fTable[3][kTableCapacity + 1] = {};
  uint32_t fMaxRadius = 0;
  std::unique_ptr<dng_memory_block> fTemp[kMaxDngThreads];
};

void AppendBlurStage(dng_host& host, fk_pipe& pipe, uint32_t planes,
                     const double* widths);
