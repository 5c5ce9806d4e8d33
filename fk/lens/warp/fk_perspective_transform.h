// The perspective correction as a warp: converging verticals and
// horizontals straightened, the image rotated and scaled, from the four
// "Perspective" settings, as one plane projective map between normalised
// image coordinates. Denominators are kept in [0.2, 5] so that points past
// the vanishing line stay finite (an affine fallback maps them forwards).
#pragma once

#include <cstdint>

#include "dng/color/dng_matrix.h"
#include "fk/lens/fk_lens_profile_setup.h"
#include "fk/lens/warp/fk_warp_transform.h"

class fk_adjust_set;
class fk_negative;

class fk_perspective_transform final : public fk_warp_transform {
 public:
  struct settings {
    int32_t fVertical = 0;
    int32_t fHorizontal = 0;
    int32_t fRotate = 0;
    int32_t fScale = 100;
  };

  fk_perspective_transform(const fk_negative& negative,
                           const fk_adjust_set& settings);
  // `focalLength` in 35 mm-equivalent millimetres (clamped to [10, 1000]).
  fk_perspective_transform(double aspectRatio, bool mirrored,
                           double focalLength, const settings& s);

  std::unique_ptr<fk_warp_transform> Clone() const override;
  bool IsEqual(const fk_warp_transform& other) const override;
  void WriteFingerprint(dng_stream& stream) const override;
  dng_point_real64 MapSrcToDst(const dng_point_real64& p) const override;
  dng_point_real64 MapDstToSrc(const dng_point_real64& p) const override;
  bool MayUncoverEdges() const override;
  void Prepare(dng_host& host, const dng_rect_int32& srcBounds,
               const dng_rect_int32& midBounds, const dng_rect_int32& edgeArea,
               const dng_rect_int32& imageArea, const dng_rect_int32& refArea,
               const dng_rect_int32& refArea2, bool withStatistics) override;
  double MaxSrcStep() const override { return fMaxSrcStep; }
  fk_cross_drift MaxCrossDrift() const override { return fDrift; }
  void MapBlock(float* rowPlane, float* colPlane, uint32_t rows, uint32_t cols,
                int32_t rowStep, int32_t plane) const override;

  const dng_matrix_3by3& Forward() const { return fM; }
  double FocalLength() const { return fFocalLength; }
  double Keystone() const { return fG; }
  double Stretch() const { return fStretch; }
  double Rotation() const { return fRho; }
  const fk_lens_profile_id& ProfileUsed() const { return fProfile; }

  // Whether settings of these values need the transform at all.
  static bool IsActive(const settings& s) {
    return s.fVertical != 0 || s.fHorizontal != 0 || s.fRotate != 0 ||
           s.fScale != 100;
  }
  static settings FromAdjust(const fk_adjust_set& set);

 private:
  void Build(bool mirrored);

  settings fSettings;
  double fFocalLength = 35;
  double fG = 0, fStretch = 1, fRho = 0;
  dng_matrix_3by3 fM, fMinv, fF;
  float fBounds[4] = {};
  float fU[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double fMaxSrcStep = 1;
  fk_cross_drift fDrift;
  fk_lens_profile_id fProfile;
};
