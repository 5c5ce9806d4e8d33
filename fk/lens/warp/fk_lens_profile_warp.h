// The warp of a lens profile's geometric corrections, distortion and
// lateral chromatic aberration, for one negative: the profile's node
// interpolated for the shot, a master calculator for point mapping and,
// once prepared for a render geometry, one calculator per colour plane.
#pragma once

#include <memory>

#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_node.h"
#include "fk/lens/profiles/fk_lens_sensor_geometry.h"
#include "fk/lens/warp/fk_warp_calculator.h"
#include "fk/lens/warp/fk_warp_transform.h"

class fk_adjust_set;
class fk_negative;

class fk_lens_profile_warp final : public fk_warp_transform {
 public:
  // What the settings and the negative give a lens-profile warp.
  struct source {
    fk_lens_profile_node fNode;
    fk_lens_profile_info fInfo;
    fk_negative_resolution_info fResolution;
    int32_t fDistortionScale = 0;  // percent
    int32_t fCAScale = 0;
    uint32_t fColorPlanes = 3;
    bool fNoCA = false;
    dng_rect_int32 fCropArea;  // level 0 at scale 1
    double fAspectRatio = 1;   // default output aspect ratio
  };

  // The warp, or none when nothing of the profile applies or its model
  // folds over inside the image.
  static std::unique_ptr<fk_lens_profile_warp> Make(const source& s);

  fk_lens_profile_warp(const fk_lens_profile_warp& other);

  std::unique_ptr<fk_warp_transform> Clone() const override;
  bool IsEqual(const fk_warp_transform& other) const override;
  void WriteFingerprint(dng_stream& stream) const override;
  // Through the master; the program error without one.
  dng_point_real64 MapSrcToDst(const dng_point_real64& p) const override;
  dng_point_real64 MapDstToSrc(const dng_point_real64& p) const override;
  bool IsPlaneDependent() const override { return fCAScale > 0; }
  bool MayUncoverEdges() const override;
  void Prepare(dng_host& host, const dng_rect_int32& srcBounds,
               const dng_rect_int32& midBounds, const dng_rect_int32& edgeArea,
               const dng_rect_int32& imageArea, const dng_rect_int32& refArea,
               const dng_rect_int32& refArea2, bool withStatistics) override;
  double MaxSrcStep() const override;
  fk_cross_drift MaxCrossDrift() const override;
  void MapBlock(float* rowPlane, float* colPlane, uint32_t rows, uint32_t cols,
                int32_t rowStep, int32_t plane) const override;

  int32_t DistortionScale() const { return fDistortionScale; }
  int32_t CAScale() const { return fCAScale; }
  double Alpha() const { return fAlpha; }
  double Beta() const { return fBeta; }
  const fk_warp_calculator* Master() const { return fMaster.get(); }
  const fk_warp_calculator* Plane(uint32_t i) const {
    return i < 4 ? fPlanes[i].get() : nullptr;
  }
  // Drops the master (a warp whose point mappings then fail).
  void DropMasterForTesting() { fMaster.reset(); }

 private:
  explicit fk_lens_profile_warp(double aspectRatio)
      : fk_warp_transform(aspectRatio) {}

  fk_lens_profile_node fNode;
  fk_lens_profile_info fInfo;
  fk_negative_resolution_info fResolution;
  int32_t fDistortionScale = 0;
  int32_t fCAScale = 0;
  double fAlpha = 0;
  double fBeta = 0;
  std::unique_ptr<fk_warp_calculator> fMaster;
  std::unique_ptr<fk_warp_calculator> fPlanes[4];
};

// The settings' lens-profile warp for the negative, or none; never throws.
std::unique_ptr<fk_lens_profile_warp> MakeLensProfileWarp(
    const fk_negative& negative, const fk_adjust_set& settings, bool noCA);
