// The user's manual lens corrections as warps: a one-parameter radial
// (barrel or pincushion) distortion from "LensManualDistortionAmount", and
// per-plane scales about the image centre from the two chromatic
// aberration settings. Both are links of the combined warp.
#pragma once

#include <cmath>
#include <cstdint>

#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_matrix.h"
#include "fk/lens/warp/fk_warp_transform.h"

class dng_negative;
class fk_adjust_set;

// The centres of the source frame (the reference area) and of the
// destination frame (the second reference area) the manual kernels scale
// about, in pixels.
struct fk_warp_frame_centers {
  float fSrcRow = 0, fSrcCol = 0, fDstRow = 0, fDstCol = 0;
  void Set(const dng_rect_int32& refArea, const dng_rect_int32& refArea2);
};

// k r^3 + (1 - k) r: destination radius to source radius, corners at 1.
class fk_manual_distortion_curve : public dng_1d_function {
 public:
  explicit fk_manual_distortion_curve(double k) : fK(k) {}
  double Evaluate(double r) const override {
    return fK * r * r * r + (1 - fK) * r;
  }

 private:
  double fK;
};

class fk_manual_distortion_transform final : public fk_warp_transform {
 public:
  // `preceding` (the chain so far, or null) fits the corners through it.
  fk_manual_distortion_transform(const dng_negative& negative,
                                 const fk_adjust_set& settings,
                                 const fk_warp_transform* preceding);
  fk_manual_distortion_transform(double aspectRatio, double pixelAspect,
                                 int32_t amount,
                                 const fk_warp_transform* preceding);

  std::unique_ptr<fk_warp_transform> Clone() const override;
  bool IsEqual(const fk_warp_transform& other) const override;
  void WriteFingerprint(dng_stream& stream) const override;
  dng_point_real64 MapSrcToDst(const dng_point_real64& p) const override;
  dng_point_real64 MapDstToSrc(const dng_point_real64& p) const override;
  bool MayUncoverEdges() const override { return fAmount > 0; }
  void Prepare(dng_host& host, const dng_rect_int32& srcBounds,
               const dng_rect_int32& midBounds, const dng_rect_int32& edgeArea,
               const dng_rect_int32& imageArea, const dng_rect_int32& refArea,
               const dng_rect_int32& refArea2, bool withStatistics) override;
  double MaxSrcStep() const override { return fK <= 0 ? 1 - fK : 2 * fK + 1; }
  fk_cross_drift MaxCrossDrift() const override {
    return {2 * std::abs(fK), 2 * std::abs(fK)};
  }
  void MapBlock(float* rowPlane, float* colPlane, uint32_t rows, uint32_t cols,
                int32_t rowStep, int32_t plane) const override;

  int32_t Amount() const { return fAmount; }
  double K() const { return fK; }
  double CornerFit() const { return fCornerFit; }

 private:
  // Squared offset from the centre in corner units; negative for a point
  // the curve leaves alone.
  double Radius2(const dng_point_real64& p) const;

  int32_t fAmount;
  double fK;
  fk_manual_distortion_curve fCurve;
  double fHF = 1, fVF = 1;
  double fPixelAspect;
  double fCornerFit = 1;
  float fBounds[4] = {};  // top, bottom - 1, left, right - 1
  fk_warp_frame_centers fCenters;
  float fO = 1, fOneMinusK = 1, fKOverO = 0;
};

class fk_manual_ca_transform final : public fk_warp_transform {
 public:
  // One scale per plane (at most 4 used).
  fk_manual_ca_transform(const dng_negative& negative,
                         const dng_vector& scales);
  fk_manual_ca_transform(double aspectRatio, const dng_vector& scales);

  std::unique_ptr<fk_warp_transform> Clone() const override;
  bool IsEqual(const fk_warp_transform& other) const override;
  void WriteFingerprint(dng_stream& stream) const override;
  bool IsPlaneDependent() const override { return true; }
  void Prepare(dng_host& host, const dng_rect_int32& srcBounds,
               const dng_rect_int32& midBounds, const dng_rect_int32& edgeArea,
               const dng_rect_int32& imageArea, const dng_rect_int32& refArea,
               const dng_rect_int32& refArea2, bool withStatistics) override;
  double MaxSrcStep() const override { return fMaxSrcStep; }
  double MaxPlaneShift() const override { return fPlaneShift; }
  void MapBlock(float* rowPlane, float* colPlane, uint32_t rows, uint32_t cols,
                int32_t rowStep, int32_t plane) const override;

  uint32_t PlaneCount() const { return fCount; }
  float Scale(uint32_t plane) const {
    return plane < fCount ? fScale[plane] : 1;
  }

 private:
  uint32_t fCount = 0;
  float fScale[4] = {1, 1, 1, 1};
  bool fFramesCoincide = true;
  float fBounds[4] = {};
  fk_warp_frame_centers fCenters;
  double fMaxSrcStep = 1;
  double fPlaneShift = 0;
};

// The centre of a rectangle in pixel coordinates (pixel centres at
// integers).
dng_point_real64 WarpFrameCenter(const dng_rect_int32& r);
