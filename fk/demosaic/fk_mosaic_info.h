// The engine's view of a negative's colour filter array: the pattern
// classified into the kinds the engine has fast interpolators for (Bayer,
// four-colour 2 x 2, staggered three-colour), with the orientation and
// phase that bring it to one canonical pattern, the noise scale and the
// camera white at D50. Also the three image adaptors the demosaic wraps
// around its source and destination (plane remap, source and destination
// offset).
#pragma once

#include <cstdint>

#include "dng/base/dng_orientation.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rational.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_image.h"
#include "dng/negative/dng_mosaic_info.h"

class fk_mosaic_info : public dng_mosaic_info {
 public:
  enum : int32_t {
    kNotClassified = 0,
    kBayer = 1,
    kFourColor = 2,
    kStaggered = 3
  };

  fk_mosaic_info();
  ~fk_mosaic_info() override;

  // The base's set-up, then noise scale, camera white and classification.
  void CompleteFromNegative(dng_host& host, dng_negative& negative) override;
  void FinishSetup(dng_host& host, dng_negative& negative) {
    CompleteFromNegative(host, negative);
  }

  // Staggered patterns accept the (1, 2) downscale, or (2, 1) when the
  // canonical orientation swaps the axes; all else is the base's test.
  bool DownScaleKeepsColors(const dng_point_int32& downScale) const override;
  bool AcceptsDownScale(const dng_point_int32& downScale) const {
    return DownScaleKeepsColors(downScale);
  }

  void ClassifyPattern();

  // Demosaic requests: the full-size generic interpolation and the
  // dispatch, behind the base's two interpolation entries.
  void InterpolateFull(dng_host& host, dng_negative& negative,
                       const dng_image& srcImage, dng_image& dstImage,
                       uint32_t srcPlane) override;
  void Interpolate(dng_host& host, dng_negative& negative,
                   const dng_image& srcImage, dng_image& dstImage,
                   const dng_point_int32& downScale,
                   uint32_t srcPlane) override;

  // Four-colour rectangular patterns of 2, 4 or 8 per side are smoothed
  // after the base's interpolation; all others are the base's.
  void DemosaicFullGeneric(dng_host& host, dng_negative& negative,
                           const dng_image& srcImage, dng_image& dstImage,
                           uint32_t srcPlane);
  // The engine's interpolators for the kinds and downscales they cover,
  // the base's interpolation for everything else.
  void Demosaic(dng_host& host, dng_negative& negative,
                const dng_image& srcImage, dng_image& dstImage,
                const dng_point_int32& downScale, uint32_t srcPlane);
  // True when Demosaic takes the engine's own path for this request.
  bool TakesOwnPath(const dng_point_int32& downScale) const;
  // The repeat period of the kind's canonical pattern; (0, 0) unclassified.
  dng_point_int32 KindPatternSize() const;

  // The steps of the own path, in calling order: turn to the canonical
  // orientation, shift to the canonical phase, map the output planes, run
  // the kind's interpolator.
  void DemosaicOriented(dng_host& host, dng_negative& negative,
                        const dng_image& srcImage, dng_image& dstImage,
                        const dng_point_int32& downScale, uint32_t srcPlane);
  void DemosaicPhased(dng_host& host, dng_negative& negative,
                      const dng_image& srcImage, dng_image& dstImage,
                      const dng_point_int32& downScale, uint32_t srcPlane);
  void DemosaicMapped(dng_host& host, dng_negative& negative,
                      const dng_image& srcImage, dng_image& dstImage,
                      const dng_point_int32& downScale, uint32_t srcPlane);
  void DemosaicByKind(dng_host& host, dng_negative& negative,
                      const dng_image& srcImage, dng_image& dstImage,
                      const dng_point_int32& downScale, uint32_t srcPlane);
  void DemosaicBayer(dng_host& host, dng_negative& negative,
                     const dng_image& srcImage, dng_image& dstImage,
                     const dng_point_int32& downScale, uint32_t srcPlane);
  void DemosaicFourColor(dng_host& host, const dng_image& srcImage,
                         dng_image& dstImage, const dng_point_int32& downScale,
                         uint32_t srcPlane);
  void DemosaicStaggered(dng_host& host, const dng_image& srcImage,
                         dng_image& dstImage, const dng_point_int32& downScale,
                         uint32_t srcPlane);
  // How far the phased step moves the mosaic so that its first cell lands
  // on (0, 0), and where it then writes: that move divided by the
  // downscale (rows doubled for the full-size staggered interpolator).
  dng_point_int32 PhasedSrcOffset() const;
  dng_point_int32 PhasedDstOffset(const dng_point_int32& downScale) const;

  // Baseline noise (ignored with a zero denominator) scaled by
  // sqrt(ISO / 100) above ISO 100; 1.0 without a baseline noise.
  static double ComputeNoiseScale(const dng_ratio_u32& baselineNoise,
                                  uint32_t iso);

  int32_t fPatternKind = kNotClassified;
  dng_image_orientation fOrientation;
  int32_t fRowPhase = 0;
  int32_t fColPhase = 0;
  uint32_t fPlaneMap[4] = {0, 1, 2, 3};
  double fNoiseScale = 1.0;
  dng_vector fCameraWhite;
};

// Writes plane p of every buffer into plane map[p] of the wrapped image.
class fk_image_map_planes : public dng_image {
 public:
  fk_image_map_planes(dng_image& image, const uint32_t* planeMap);
  void WritePixels(const dng_pixel_buffer& buffer) override;

 private:
  dng_image& fImage;
  uint32_t fPlaneMap[4] = {0, 1, 2, 3};
};

// Reads the wrapped image moved forward by an offset; rows and columns in
// front of it repeat at the given period (a pattern's phase is kept).
class fk_image_src_offset : public dng_image {
 public:
  fk_image_src_offset(const dng_image& image, const dng_point_int32& offset,
                      const dng_point_int32& repeat);
  void ReadPixels(dng_pixel_buffer& buffer) const override;
  dng_rect_int32 RepeatTileArea() const override;

 private:
  const dng_image& fImage;
  dng_point_int32 fOffset;
  dng_point_int32 fRepeat;
};

// Stores into the wrapped image moved back by an offset, clipped to it.
class fk_image_dst_offset : public dng_image {
 public:
  fk_image_dst_offset(dng_image& image, const dng_point_int32& offset);
  void WritePixels(const dng_pixel_buffer& buffer) override;
  dng_rect_int32 RepeatTileArea() const override;

 private:
  dng_image& fImage;
  dng_point_int32 fOffset;
};
