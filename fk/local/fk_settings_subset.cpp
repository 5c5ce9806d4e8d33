/*
 * Decides which parts of a settings record are copied, using one switch per group. Adjustment
 * values find their group through a table by index, while enable flags go through a switch
 * statement because one flag can serve several groups. CopySelected asks both for each value and
 * flag, then copies the larger members by their group directly. The table must stay in step with
 * the order of the adjustment values, or a value would follow the wrong group.
 */
#include "fk/local/fk_settings_subset.h"

#include "fk/settings/fk_params.h"

namespace {

using S = fk_settings_subset;

// The group of each adjustment value, by index.
constexpr uint8_t kValueGroup[kAdjustParamCount] = {
    S::kExposure, S::kShadows, S::kBrightness, S::kContrast, S::kSaturation,
    S::kSharpening, S::kLuminanceNoise, S::kColorNoise, S::kChromaticAberration,
    S::kChromaticAberration, S::kLensVignetting, S::kLensVignetting,
    S::kCalibration, S::kCalibration, S::kCalibration, S::kCalibration,
    S::kCalibration, S::kCalibration, S::kCalibration, S::kFillLight,
    S::kVibrance, S::kHighlightRecovery, S::kClarity, S::kChromaticAberration,
    // Gray mixer, 24..31.
    S::kGrayscaleMix, S::kGrayscaleMix, S::kGrayscaleMix, S::kGrayscaleMix,
    S::kGrayscaleMix, S::kGrayscaleMix, S::kGrayscaleMix, S::kGrayscaleMix,
    // Hue, saturation and luminance adjustments, 32..55.
    S::kColorAdjustments, S::kColorAdjustments, S::kColorAdjustments,
    S::kColorAdjustments, S::kColorAdjustments, S::kColorAdjustments,
    S::kColorAdjustments, S::kColorAdjustments, S::kColorAdjustments,
    S::kColorAdjustments, S::kColorAdjustments, S::kColorAdjustments,
    S::kColorAdjustments, S::kColorAdjustments, S::kColorAdjustments,
    S::kColorAdjustments, S::kColorAdjustments, S::kColorAdjustments,
    S::kColorAdjustments, S::kColorAdjustments, S::kColorAdjustments,
    S::kColorAdjustments, S::kColorAdjustments, S::kColorAdjustments,
    // Split toning, 56..60.
    S::kSplitToning, S::kSplitToning, S::kSplitToning, S::kSplitToning,
    S::kSplitToning,
    // Parametric curve, 61..67.
    S::kParametricCurve, S::kParametricCurve, S::kParametricCurve,
    S::kParametricCurve, S::kParametricCurve, S::kParametricCurve,
    S::kParametricCurve,
    // Sharpening 68..70, post-crop vignette 71..76, grain 77..79.
    S::kSharpening, S::kSharpening, S::kSharpening, S::kPostCropVignette,
    S::kPostCropVignette, S::kPostCropVignette, S::kPostCropVignette,
    S::kPostCropVignette, S::kPostCropVignette, S::kGrain, S::kGrain, S::kGrain,
    // Noise details 80..82, lens profile 83, manual transforms 84..88.
    S::kLuminanceNoise, S::kColorNoise, S::kLuminanceNoise, S::kLensProfile,
    S::kManualTransforms, S::kManualTransforms, S::kManualTransforms,
    S::kManualTransforms, S::kManualTransforms};

}  // namespace

// Starts from everything and takes groups away, so a group added to the enum is included by
// default, also for monochrome images unless it is named in the list here.
fk_settings_subset::fk_settings_subset(bool monochrome) {
  for (bool& g : fGroups) g = true;
  // No value or flag maps to this group; keeping it off lets subsets built here compare equal to
  // each other.
  fGroups[kUnused] = false;
  if (monochrome)
    for (uint32_t g :
         {kWhiteBalance, kVibrance, kSaturation, kColorNoise,
          kChromaticAberration, kCalibration, kGrayscaleMix, kColorAdjustments})
      fGroups[g] = false;
}

void fk_settings_subset::Clear() {
  for (bool& g : fGroups) g = false;
}

bool fk_settings_subset::IsEmpty() const {
  // One group that is on is enough to make the subset count as not empty.
  for (bool g : fGroups)
    if (g) return false;
  return true;
}

// Can only switch groups off. A full subset intersected with a monochrome one ends up as the
// monochrome one.
void fk_settings_subset::Intersect(const fk_settings_subset& other) {
  for (uint32_t i = 0; i < kGroupCount; ++i)
    fGroups[i] = fGroups[i] && other.fGroups[i];
}

bool fk_settings_subset::Includes(uint32_t group) const {
  return group < kGroupCount && fGroups[group];
}

void fk_settings_subset::Set(uint32_t group, bool include) {
  // A group number of kGroupCount or more is ignored, as it would write past the end of fGroups.
  if (group < kGroupCount) fGroups[group] = include;
}

bool fk_settings_subset::IncludesAdjustment(uint32_t index) const {
  // This check has to come before the table lookup, which would otherwise read beyond its end.
  if (index >= kAdjustParamCount) return true;
  return fGroups[kValueGroup[index]];
}

// A flag shared by several groups is included as soon as one of them is on, so copying sharpening
// alone also carries the flag for the whole detail section.
bool fk_settings_subset::IncludesEnableFlag(uint32_t index) const {
  const bool* g = fGroups;
  switch (index) {
    case kFlagConvertToGrayscale:
      // The monochrome subset has both groups off, so the conversion flag is not copied for it.
      return g[kGrayscaleMix] || g[kColorAdjustments];
    case kFlagAutoGrayscaleMix:
    case kFlagEnableGrayscaleMix:
      return g[kGrayscaleMix];
    case kFlagAutoTone:
      // Automatic tone sets the four basic values; when none of them is
      // chosen it still goes with brightness or contrast.
      if (!g[kExposure] && !g[kHighlightRecovery] && !g[kFillLight] &&
          !g[kShadows])
        return g[kBrightness] || g[kContrast];
      // Reached when at least one of the four is on. With contrast alone the result above is true,
      // with clarity alone it is false.
      return true;
    case kFlagEnableToneCurve:
      return g[kParametricCurve] || g[kPointCurve];
    case kFlagEnableSplitToning:
      return g[kSplitToning];
    case kFlagEnableColorAdjustments:
      return g[kColorAdjustments];
    case kFlagEnableDetail:
      return g[kSharpening] || g[kLuminanceNoise] || g[kColorNoise];
    case kFlagEnableLensCorrections:
      return g[kChromaticAberration] || g[kLensVignetting] || g[kLensProfile] ||
             g[kManualTransforms];
    case kFlagEnableEffects:
      return g[kGrain] || g[kPostCropVignette];
    case kFlagEnableCalibration:
      return g[kCalibration];
    case kFlagEnableRetouch:
      return g[kRetouch];
    case kFlagEnableRedEye:
      return g[kRedEye];
    case kFlagEnablePaintBasedCorrections:
    case kFlagEnableGradientBasedCorrections:
      return g[kLocalCorrections];
    // Flags without a case of their own are included whatever the groups say, so even an empty
    // subset copies them.
    default:
      return true;
  }
}

// Members of groups that are off keep what the target had, so the target must hold valid settings
// beforehand.
void fk_settings_subset::CopySelected(const fk_params& from,
                                      fk_params& to) const {
  const fk_adjust_set& src = from.fAdjust;
  fk_adjust_set& dst = to.fAdjust;
  if (fGroups[kWhiteBalance]) dst.fWhiteBalance = src.fWhiteBalance;
  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    if (!IncludesAdjustment(i)) continue;
    dst.fValues[i] = src.fValues[i];
    // The automatic mark travels with its value; otherwise the target could show a copied number
    // under its own old mark.
    if (HasAutoFlag(i)) dst.fAutoMarks[i] = src.fAutoMarks[i];
  }
  for (uint32_t i = 0; i < kAdjustFlagCount; ++i) {
    if (!IncludesEnableFlag(i)) continue;
    const int32_t f = src.fFlags[i];
    // Reduces the flag to three values: unset and true stay as they are, and anything else is
    // stored as false.
    dst.fFlags[i] = f == kFlagUnset  ? kFlagUnset
                    : f == kFlagTrue ? kFlagTrue
                                     : kFlagFalse;
  }
  if (fGroups[kPointCurve]) dst.fToneCurve = src.fToneCurve;
  // The camera profile has no group of its own and goes with the calibration values.
  if (fGroups[kCalibration]) dst.fCameraProfile = src.fCameraProfile;
  if (fGroups[kProcessVersion]) dst.fProcessVersion = src.fProcessVersion;
  if (fGroups[kRedEye]) dst.fRedEye = src.fRedEye;
  if (fGroups[kRetouch]) dst.fRetouch = src.fRetouch;
  if (fGroups[kLocalCorrections]) dst.fLocalCorrections = src.fLocalCorrections;
  // Covers the profile record itself; the adjustment value mapped to the same group was copied in
  // the first loop.
  if (fGroups[kLensProfile]) dst.fLensProfile = src.fLensProfile;
}

bool fk_settings_subset::operator==(const fk_settings_subset& other) const {
  // Compares every switch, the unused one included, so turning that one on through Set makes two
  // subsets differ.
  for (uint32_t i = 0; i < kGroupCount; ++i)
    if (fGroups[i] != other.fGroups[i]) return false;
  return true;
}
