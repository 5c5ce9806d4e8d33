// Which groups of a settings record take part in a copy or a partial
// write: 30 switches, one per group (white balance, each basic tone value,
// sharpening, the lens groups, the curves, calibration, the colour
// families, the lists, grain). The subset of a monochrome image leaves out
// every colour group.
#pragma once

#include <cstdint>

class fk_params;

class fk_settings_subset {
 public:
  enum : uint32_t {
    kWhiteBalance = 0,
    kExposure = 1,
    kHighlightRecovery = 2,
    kFillLight = 3,
    kShadows = 4,
    kBrightness = 5,
    kContrast = 6,
    kClarity = 7,
    kVibrance = 8,
    kSaturation = 9,
    kSharpening = 10,
    kLuminanceNoise = 11,
    kColorNoise = 12,
    kChromaticAberration = 13,
    kLensVignetting = 14,
    kLensProfile = 15,
    kManualTransforms = 16,
    kPostCropVignette = 17,
    kParametricCurve = 18,
    kPointCurve = 19,
    kCalibration = 20,
    kProcessVersion = 21,
    kGrayscaleMix = 22,
    kColorAdjustments = 23,
    kSplitToning = 24,
    kUnused = 25,
    kRedEye = 26,
    kRetouch = 27,
    kLocalCorrections = 28,
    kGrain = 29,
    kGroupCount = 30
  };

  // Every group but the unused one; a monochrome subset also leaves out
  // the colour groups.
  explicit fk_settings_subset(bool monochrome = false);

  void Clear();
  bool IsEmpty() const;
  void Intersect(const fk_settings_subset& other);

  bool Includes(uint32_t group) const;
  void Set(uint32_t group, bool include);

  // Whether adjustment value `index` or switch `index` takes part; indexes
  // the tables do not know count as included.
  bool IncludesAdjustment(uint32_t index) const;
  bool IncludesEnableFlag(uint32_t index) const;

  bool IncludesWhiteBalance() const { return fGroups[kWhiteBalance]; }
  bool IncludesToneCurve() const { return fGroups[kPointCurve]; }
  bool IncludesCalibration() const { return fGroups[kCalibration]; }
  bool IncludesLensProfile() const { return fGroups[kLensProfile]; }
  bool IncludesProcessVersion() const { return fGroups[kProcessVersion]; }
  bool IncludesRedEye() const { return fGroups[kRedEye]; }
  bool IncludesRetouch() const { return fGroups[kRetouch]; }
  bool IncludesLocalCorrections() const { return fGroups[kLocalCorrections]; }

  // The chosen groups of `from` overlay `to`.
  void CopySelected(const fk_params& from, fk_params& to) const;

  bool operator==(const fk_settings_subset& other) const;
  bool operator!=(const fk_settings_subset& other) const {
    return !(*this == other);
  }

 private:
  bool fGroups[kGroupCount];
};
