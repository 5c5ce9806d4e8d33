// Separable image resampling: a filter kernel evaluated once into weight
// tables at 128 sub-pixel phases, source coordinates in 1/128 pixel, and the
// filter task that resamples each destination tile vertically into a row
// buffer and then horizontally into the destination.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_filter_task.h"

class dng_host;
class dng_image;

class dng_resample_function {
 public:
  virtual ~dng_resample_function();
  // Radius of the kernel in source pixels.
  virtual double Extent() const = 0;
  virtual double Evaluate(double x) const = 0;
};

// Cubic convolution with parameter -0.75, radius 2.
class dng_resample_bicubic : public dng_resample_function {
 public:
  double Extent() const override;
  double Evaluate(double x) const override;

  static const dng_resample_function& Get();
};

// Lanczos window of radius 4: sinc(x) sinc(x / 4).
class dng_resample_lanczos : public dng_resample_function {
 public:
  double Extent() const override;
  double Evaluate(double x) const override;

  static const dng_resample_function& Get();
};

// The two-parameter cubic family (B, C) of radius 2. B = 0, C = 0.5 is
// the Catmull-Rom spline; B = 1/3, C = 1/3 the Mitchell filter.
class dng_resample_bicubic_general : public dng_resample_function {
 public:
  // The cubic convolution kernel with parameter a: B = 0, C = -a.
  explicit dng_resample_bicubic_general(double a);
  dng_resample_bicubic_general(double b, double c);

  double Extent() const override;
  double Evaluate(double x) const override;

  double B() const { return fB; }
  double C() const { return fC; }

 private:
  double fB;
  double fC;
};

// The cubic for a resize by `scale`: Catmull-Rom (B = 0, C = 0.5) up to 2,
// then B rising linearly to 0.5 at 8 and beyond, with B + 2C = 1, so large
// factors ring less. `filterOption` is accepted for the callers and unused.
std::unique_ptr<dng_resample_bicubic_general> MakeResampleFunction(
    double scale, uint32_t filterOption = 0);

// Source positions, in 1/128 pixel, of a run of destination positions.
class dng_resample_coords {
 public:
  dng_resample_coords();
  virtual ~dng_resample_coords();
  dng_resample_coords(const dng_resample_coords&) = delete;
  dng_resample_coords& operator=(const dng_resample_coords&) = delete;

  // Entry i is the centre of destination pixel dstOrigin + i mapped into
  // the source; entries are padded to a multiple of 8 with the last.
  void Build(int32_t srcOrigin, int32_t dstOrigin, uint32_t srcCount,
             uint32_t dstCount, dng_memory_allocator& allocator);

  int32_t Origin() const { return fOrigin; }
  uint32_t Count() const { return fCount; }

  // Entries from destination position `index` on.
  const int32_t* Coords(int32_t index) const {
    return static_cast<const int32_t*>(fCoords->Data()) +
           (int64_t(index) - fOrigin);
  }

 private:
  int32_t fOrigin = 0;
  uint32_t fCount = 0;
  std::unique_ptr<dng_memory_block> fCoords;
};

class dng_resample_weights {
 public:
  static constexpr uint32_t kResampleSubsampleBits = 7;
  static constexpr uint32_t kResampleSubsampleCount = 1u
                                                      << kResampleSubsampleBits;

  dng_resample_weights();
  virtual ~dng_resample_weights();
  dng_resample_weights(const dng_resample_weights&) = delete;
  dng_resample_weights& operator=(const dng_resample_weights&) = delete;

  // Weights for a scale of destination / source size (above 0).
  void Build(double scale, const dng_resample_function& kernel,
             dng_memory_allocator& allocator);

  uint32_t Radius() const { return fRadius; }
  uint32_t Width() const { return 2 * fRadius; }  // taps
  uint32_t WeightStep() const { return fWeightStep; }

  const float* Weights32(uint32_t phase) const {
    return static_cast<const float*>(fWeights32->Data()) +
           size_t(phase) * fWeightStep;
  }
  const int16_t* Weights16(uint32_t phase) const {
    return static_cast<const int16_t*>(fWeights16->Data()) +
           size_t(phase) * fWeightStep;
  }

 private:
  uint32_t fRadius = 0;
  uint32_t fWeightStep = 0;
  std::unique_ptr<dng_memory_block> fWeights32;
  std::unique_ptr<dng_memory_block> fWeights16;
};

// Two-dimensional weight tables at 32 x 32 phases.
class dng_resample_weights_2d {
 public:
  static constexpr uint32_t kResampleSubsampleBits2D = 5;
  static constexpr uint32_t kResampleSubsampleCount2D =
      1u << kResampleSubsampleBits2D;

  dng_resample_weights_2d();
  virtual ~dng_resample_weights_2d();
  dng_resample_weights_2d(const dng_resample_weights_2d&) = delete;
  dng_resample_weights_2d& operator=(const dng_resample_weights_2d&) = delete;

  void Build(const dng_resample_function& kernel,
             dng_memory_allocator& allocator);

  uint32_t Radius() const { return fRadius; }
  uint32_t Width() const { return 2 * fRadius; }
  uint32_t RowStep() const { return fRowStep; }
  uint32_t EntryStep() const { return fEntryStep; }

  // The table of a (vertical, horizontal) phase, 0-31 each; taps x taps
  // entries, row by row.
  const float* Weights32(const dng_point_int32& phase) const {
    return static_cast<const float*>(fWeights32->Data()) + Offset(phase);
  }
  const int16_t* Weights16(const dng_point_int32& phase) const {
    return static_cast<const int16_t*>(fWeights16->Data()) + Offset(phase);
  }

 private:
  size_t Offset(const dng_point_int32& phase) const {
    return size_t(phase.v) * fRowStep + size_t(phase.h) * fEntryStep;
  }

  uint32_t fRadius = 0;
  uint32_t fRowStep = 0;
  uint32_t fEntryStep = 0;
  std::unique_ptr<dng_memory_block> fWeights32;
  std::unique_ptr<dng_memory_block> fWeights16;
};

class dng_resample_task : public dng_filter_task {
 public:
  dng_resample_task(const dng_image& srcImage, dng_image& dstImage,
                    const dng_rect_int32& srcBounds,
                    const dng_rect_int32& dstBounds,
                    const dng_resample_function& kernel);
  ~dng_resample_task() override;

  void BeginTask(uint32_t threadCount, const dng_point_int32& tileSize,
                 dng_memory_allocator& allocator,
                 dng_abort_sniffer* sniffer) override;
  dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea) const override;
  dng_point_int32 SourceTileSizeFor(
      const dng_point_int32& dstTileSize) const override;
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;

 private:
  dng_rect_int32 fSrcBounds;
  dng_rect_int32 fDstBounds;
  const dng_resample_function& fKernel;
  double fRowScale;
  double fColScale;
  dng_resample_coords fRowCoords;
  dng_resample_coords fColCoords;
  dng_resample_weights fWeightsV;
  dng_resample_weights fWeightsH;
  dng_point_int32 fSrcTileSize;
  uint32_t fRowBufferCount = 0;  // samples per row buffer
  std::unique_ptr<dng_memory_block> fTempBuffer[kMaxDngThreads];
};

// Resizes the source image's srcBounds into the destination's dstBounds.
void ResampleImageArea(dng_host& host, const dng_image& srcImage,
                       dng_image& dstImage, const dng_rect_int32& srcBounds,
                       const dng_rect_int32& dstBounds,
                       const dng_resample_function& kernel);
