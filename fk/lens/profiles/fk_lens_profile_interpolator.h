// Making one lens-profile node for an image's shooting condition: the key
// that names the request (profile, focal length, focus distance, aperture,
// plane count), the finders that bracket each condition among the nodes,
// and the recursive blend of the bracketing nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "fk/lens/fk_lens_profile_setup.h"
#include "fk/lens/profiles/fk_lens_profile_node.h"

class dng_negative;
class fk_lens_profile;
class fk_lens_profile_info;

class fk_lens_profile_interpolator_key {
 public:
  fk_lens_profile_interpolator_key() { ComputeDigest(); }
  // From the profile's id and the negative's shot.
  fk_lens_profile_interpolator_key(fk_lens_profile& profile,
                                   const dng_negative& negative);
  fk_lens_profile_interpolator_key(const fk_lens_profile_id& id,
                                   double focalLength, double focusDistance,
                                   double apertureValue, uint32_t planes);

  bool IsValid() const {
    return !fId.IsEmpty() && fPlanes >= 1 && fPlanes <= 4;
  }
  bool operator==(const fk_lens_profile_interpolator_key& o) const {
    return fFocalLength == o.fFocalLength &&
           fFocusDistance == o.fFocusDistance &&
           fApertureValue == o.fApertureValue && fPlanes == o.fPlanes &&
           fId == o.fId;
  }
  uint32_t Hash32() const { return fHash; }
  const dng_md5_fingerprint& Digest() const { return fDigest; }

  fk_lens_profile_id fId;
  double fFocalLength = -1;
  double fFocusDistance = -1;
  double fApertureValue = -1;
  uint32_t fPlanes = 0;

  // Call after changing the fields.
  void ComputeDigest();

 private:
  void FillFromNegative(const fk_lens_profile& profile,
                        const dng_negative& negative);

  dng_md5_fingerprint fDigest;
  uint32_t fHash = 0;
};

// The target value of one shooting parameter.
class fk_lens_profile_param_finder {
 public:
  explicit fk_lens_profile_param_finder(double target) : fTarget(target) {}
  virtual ~fk_lens_profile_param_finder() = default;
  virtual bool HasValue(const fk_lens_profile_node& node) const = 0;
  virtual double Value(const fk_lens_profile_node& node) const = 0;
  virtual double Weight(double lo, double hi) const;

  double Target() const { return fTarget; }

 protected:
  double fTarget;
};

class fk_lens_profile_focal_length_finder
    : public fk_lens_profile_param_finder {
 public:
  using fk_lens_profile_param_finder::fk_lens_profile_param_finder;
  bool HasValue(const fk_lens_profile_node& n) const override {
    return n.fFocalLength > 0;
  }
  double Value(const fk_lens_profile_node& n) const override {
    return n.fFocalLength;
  }
};

class fk_lens_profile_aperture_value_finder
    : public fk_lens_profile_param_finder {
 public:
  using fk_lens_profile_param_finder::fk_lens_profile_param_finder;
  bool HasValue(const fk_lens_profile_node& n) const override {
    return n.fApertureValue > 0;
  }
  double Value(const fk_lens_profile_node& n) const override {
    return n.fApertureValue;
  }
};

// Linear in the reciprocal distance.
class fk_lens_profile_focus_distance_finder
    : public fk_lens_profile_param_finder {
 public:
  using fk_lens_profile_param_finder::fk_lens_profile_param_finder;
  bool HasValue(const fk_lens_profile_node& n) const override {
    return n.fFocusDistance > 0;
  }
  double Value(const fk_lens_profile_node& n) const override {
    return n.fFocusDistance;
  }
  double Weight(double lo, double hi) const override;
};

class fk_lens_profile_interpolator {
 public:
  static constexpr uint32_t kMaxLevels = 4;

  fk_lens_profile_interpolator(bool distortion, bool lateralCA, bool vignetting)
      : fDistortion(distortion),
        fLateralCA(lateralCA),
        fVignetting(vignetting) {}

  // Null is ignored; a fifth throws.
  void AppendParamFinder(std::unique_ptr<fk_lens_profile_param_finder> finder);
  std::unique_ptr<fk_lens_profile_node> DoInterpolate(
      const std::vector<const fk_lens_profile_node*>& nodes,
      uint32_t level) const;

 private:
  std::vector<std::unique_ptr<fk_lens_profile_param_finder>> fFinders;
  bool fDistortion;
  bool fLateralCA;
  bool fVignetting;
};

// Profiles measured without an image size for lenses of one maker take
// the shot's aperture for distortion and lateral CA.
bool LensProfileUsesRequestedAperture(const fk_lens_profile_info& info);

std::unique_ptr<fk_lens_profile_node> MakeInterpolatedNode(
    const std::vector<const fk_lens_profile_node*>& nodes, double focalLength,
    double focusDistance, double apertureValue, bool distortion, bool lateralCA,
    bool vignetting);
