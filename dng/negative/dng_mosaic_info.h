// The colour filter array of a raw image and its interpolation to full
// colour: bilinear interpolation with precomputed kernels for every pattern
// position and plane at full size, or binning at a reduced size.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/image/dng_filter_task.h"

class dng_host;
class dng_image;
class dng_info;
class dng_negative;
class dng_stream;

class dng_mosaic_info {
 public:
  static constexpr uint32_t kMaxCFAPattern = 8;
  static constexpr uint32_t kMaxColorPlanes = 4;

  // (0, 0) when the image is not a mosaic.
  dng_point_int32 fCFAPatternSize;
  uint8_t fCFAPattern[kMaxCFAPattern][kMaxCFAPattern] = {};

  uint32_t fColorPlanes = 0;
  uint8_t fCFAPlaneColor[kMaxColorPlanes] = {};

  // 1 rectangular; 2-5 staggered by half a pixel; 6-9 staggered on a
  // doubled grid.
  uint32_t fCFALayout = 1;
  uint32_t fBayerGreenSplit = 0;

  dng_point_int32 fSrcSize;
  dng_point_int32 fCroppedSize;
  double fAspectRatio = 1.0;

  dng_mosaic_info();
  virtual ~dng_mosaic_info();
  dng_mosaic_info(const dng_mosaic_info&) = delete;
  dng_mosaic_info& operator=(const dng_mosaic_info&) = delete;

  virtual void ReadFromInfo(dng_host& host, dng_stream& stream, dng_info& info);

  // Source size, cropped size and aspect ratio from the negative.
  virtual void CompleteFromNegative(dng_host& host, dng_negative& negative);

  // Splits the greens of a 2 x 2 three-colour pattern into two planes.
  virtual bool MakeFourColorBayer();

  // (v, h) enlargement of full interpolation.
  virtual dng_point_int32 InterpolationScale() const;

  virtual dng_point_int32 ChooseDownScale(uint32_t minSize, uint32_t prefSize,
                                          double cropFactor) const;

  virtual dng_point_int32 OutputSize(const dng_point_int32& downScale) const;

  virtual void InterpolateFull(dng_host& host, dng_negative& negative,
                               const dng_image& srcImage, dng_image& dstImage,
                               uint32_t srcPlane);

  virtual void InterpolateBinned(dng_host& host, dng_negative& negative,
                                 const dng_image& srcImage, dng_image& dstImage,
                                 const dng_point_int32& downScale,
                                 uint32_t srcPlane);

  virtual void Interpolate(dng_host& host, dng_negative& negative,
                           const dng_image& srcImage, dng_image& dstImage,
                           const dng_point_int32& downScale, uint32_t srcPlane);

  virtual bool DownScaleKeepsColors(const dng_point_int32& downScale) const;

  virtual bool DownScaleMeetsSize(const dng_point_int32& downScale,
                                  uint32_t minSize) const;

  bool HasColorPattern() const {
    return fCFAPatternSize.v != 0 || fCFAPatternSize.h != 0;
  }

  // The larger side of the default crop after binning.
  uint32_t CroppedSizeAfterDownScale(const dng_point_int32& downScale) const;

  // Bad format unless the pattern is 1..8 by 1..8, there are 1..4 planes,
  // every pattern colour is a plane colour and every plane colour occurs
  // in the pattern: the interpolators rely on all of it.
  void CheckPattern() const;
};

// One interpolation kernel: up to 8 source offsets with weights.
class dng_mosaic_kernel {
 public:
  static constexpr uint32_t kMaxCount = 8;

  uint32_t fCount = 0;
  dng_point_int32 fDelta[kMaxCount];
  float fWeight32[kMaxCount] = {};
  int16_t fWeight16[kMaxCount] = {};  // in 1/256, summing to 256
  int32_t fOffset[kMaxCount] = {};

  void Add(const dng_point_int32& delta, float weight);

  void Finish(const dng_point_int32& scale, uint32_t row, uint32_t col,
              int32_t rowStep, int32_t colStep);
};

// The kernels of one colour plane for every position of the (scaled)
// pattern, with the pointer tables the row kernels take.
class dng_mosaic_kernel_set {
 public:
  static constexpr uint32_t kMaxPattern = 16;

  dng_point_int32 fScale{1, 1};
  uint32_t fPatRows = 0;
  uint32_t fPatCols = 0;

  dng_mosaic_kernel fKernel[kMaxPattern][kMaxPattern];

  uint32_t fCounts[kMaxPattern][kMaxPattern] = {};
  const int32_t* fOffsets[kMaxPattern][kMaxPattern] = {};
  const int16_t* fWeights16[kMaxPattern][kMaxPattern] = {};
  const float* fWeights32[kMaxPattern][kMaxPattern] = {};

  void Build(const dng_mosaic_info& info, uint32_t plane, int32_t rowStep,
             int32_t colStep);
};

class dng_mosaic_interpolator {
 public:
  dng_mosaic_interpolator(const dng_mosaic_info& info, int32_t srcRowStep,
                          int32_t srcColStep);

  // Fills every colour plane of the destination buffer's area from the
  // source buffer, which covers the matching source area with a margin of
  // one pattern on every side.
  void Interpolate(const dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) const;

  const dng_mosaic_kernel_set& KernelSet(uint32_t plane) const {
    return fKernels[plane];
  }

 private:
  const dng_mosaic_info& fInfo;
  dng_mosaic_kernel_set fKernels[dng_mosaic_info::kMaxColorPlanes];
};

// Binning: each destination pixel averages every colour over a block of
// downScale.v x downScale.h source samples.
class dng_fast_interpolator : public dng_filter_task {
 public:
  dng_fast_interpolator(const dng_mosaic_info& info, const dng_image& srcImage,
                        dng_image& dstImage, const dng_point_int32& downScale,
                        uint32_t srcPlane);

  dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea) const override;

  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;

 private:
  const dng_mosaic_info& fInfo;
  dng_point_int32 fDownScale;
  uint32_t fFilterColor[dng_mosaic_info::kMaxCFAPattern]
                       [dng_mosaic_info::kMaxCFAPattern] = {};
};
