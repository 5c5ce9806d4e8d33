/*
 * Holds one complete set of adjustments: values, switches, auto marks and parts such as the tone
 * curve, retouching and lens profile. A set starts undefined or with defaults, and is then filled
 * through checked accessors. Automatic values go through a cycle in which a value is set to
 * kAdjustUnset, filled in elsewhere, and unset again by ResetAutoValues if it is marked. IsEqual
 * leaves out values that have no effect, and ApplyEnableFlags turns switched-off groups into
 * neutral values.
 */
#include "fk/settings/fk_adjust_set.h"

#include "dng/base/dng_exceptions.h"
#include "dng/negative/dng_negative.h"

namespace {

// Stricter than the AdjustParam lookups, which answer a fallback: a bad index here would read or
// write outside the arrays, so it throws.
void CheckParamIndex(uint32_t index) {
  if (index >= kAdjustParamCount) ThrowProgramError("Bad adjustment index");
}

void CheckFlagIndex(uint32_t index) {
  if (index >= kAdjustFlagCount) ThrowProgramError("Bad switch index");
}

}  // namespace

fk_adjust_set::fk_adjust_set(uint32_t mode) {
  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    fValues[i] = 0;
    fAutoMarks[i] = 0;
  }
  for (uint32_t i = 0; i < kAdjustFlagCount; ++i) fFlags[i] = kFlagUnset;

  if (mode == kAdjustDefaultsUnset) {
    SetUndefined();
    return;
  }

  // The switches come first because the next loop reads the two auto switches. Both start off in
  // the table, so the values keep their defaults; an auto switch that started on would leave its
  // values unset.
  for (uint32_t i = 0; i < kAdjustFlagCount; ++i)
    fFlags[i] = DefaultFlagValue(i);
  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    fValues[i] = AdjustParamDefault(i, mode);
    if ((fFlags[kFlagAutoTone] == kFlagTrue && IsAutoToneParam(i)) ||
        (fFlags[kFlagAutoGrayscaleMix] == kFlagTrue && IsGrayMixerParam(i)))
      fValues[i] = kAdjustUnset;
  }
  if (mode == kAdjustDefaultsNeutral)
    fToneCurve.SetLinear();
  else
    fToneCurve.SetStandard();
}

// Marks are cleared along with the values, so nothing counts as automatic until it is marked
// again.
void fk_adjust_set::SetUndefined() {
  fWhiteBalance.SetUndefined();
  for (uint32_t i = 0; i < kAdjustFlagCount; ++i) fFlags[i] = kFlagUnset;
  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    fValues[i] = kAdjustUnset;
    fAutoMarks[i] = 0;
  }
  fToneCurve.Clear();
  fRedEye.ClearAbsent();
  fRetouch.ClearAbsent();
  // Only the flags: an undefined set says nothing about the lists.
  fLocalCorrections.DisableLists();
  fCameraProfile = dng_profile_name_digest();
  fProcessVersion.SetWord(fk_process_version::kUnset);
  fLensProfile.Clear();
}

// The flag is only ever raised, never lowered, so a caller can start it at false and pass it
// through several calls. An unset value, -999999, also raises it.
double fk_adjust_set::Value(uint32_t index, bool* anyNonZero) const {
  const int32_t value = Param(index);
  if (anyNonZero && value != 0) *anyNonZero = true;
  return double(value);
}

int32_t fk_adjust_set::Param(uint32_t index) const {
  CheckParamIndex(index);
  return fValues[index];
}

// Stores the number as given, without clamping it to the value's range, and leaves the auto mark
// alone.
void fk_adjust_set::SetParam(uint32_t index, int32_t value) {
  CheckParamIndex(index);
  fValues[index] = value;
}

int32_t fk_adjust_set::Flag(uint32_t index) const {
  CheckFlagIndex(index);
  return fFlags[index];
}

// Changes the switch alone. Turning on automatic tone or gray mix this way keeps the old values;
// SetAutoTone and SetAutoGrayscaleMix also unset them.
void fk_adjust_set::SetFlag(uint32_t index, int32_t value) {
  CheckFlagIndex(index);
  fFlags[index] = value;
}

bool fk_adjust_set::AutoMark(uint32_t index) const {
  CheckParamIndex(index);
  return fAutoMarks[index] == 1;
}

void fk_adjust_set::SetAutoMark(uint32_t index, bool mark) {
  CheckParamIndex(index);
  fAutoMarks[index] = mark ? 1 : 0;
}

void fk_adjust_set::SetAutoTone() {
  fFlags[kFlagAutoTone] = kFlagTrue;
  for (uint32_t i = 0; i < kAdjustParamCount; ++i)
    if (IsAutoToneParam(i)) fValues[i] = kAdjustUnset;
}

void fk_adjust_set::SetAutoGrayscaleMix() {
  fFlags[kFlagAutoGrayscaleMix] = kFlagTrue;
  for (uint32_t i = 0; i < kAdjustParamCount; ++i)
    if (IsGrayMixerParam(i)) fValues[i] = kAdjustUnset;
}

// Goes by the marks, not by the auto switches, and keeps the marks. A marked Exposure of 35
// becomes -999999, while an unmarked one stays 35.
void fk_adjust_set::ResetAutoValues() {
  fWhiteBalance.ForgetEffective();
  for (uint32_t i = 0; i < kAdjustParamCount; ++i)
    if (fAutoMarks[i] == 1) fValues[i] = kAdjustUnset;
  fLensProfile.ResetAutoSetting();
}

// Only kFlagTrue counts as grayscale, so an unset switch is treated as color. An unset amount is
// not zero and therefore keeps its dependent values relevant.
bool fk_adjust_set::IsParamRelevant(uint32_t index) const {
  const bool grayscale = fFlags[kFlagConvertToGrayscale] == kFlagTrue;
  const bool modern = fProcessVersion.Is5_7OrNewer();
  if (index == kAdjustSaturation || index == kAdjustVibrance ||
      IsColorAdjustmentParam(index))
    return !grayscale;
  if (IsGrayMixerParam(index)) return grayscale;
  switch (index) {
    case kAdjustVignetteMidpoint:
      return fValues[kAdjustVignetteAmount] != 0;
    case kAdjustPostCropVignetteMidpoint:
    case kAdjustPostCropVignetteFeather:
    case kAdjustPostCropVignetteRoundness:
    case kAdjustPostCropVignetteStyle:
      return fValues[kAdjustPostCropVignetteAmount] != 0;
    case kAdjustPostCropVignetteHighlightContrast: {
      const int32_t style = fValues[kAdjustPostCropVignetteStyle];
      // With style 1, an amount of -30 makes the highlight contrast count, while +30 or style 3
      // does not.
      return (style == 1 || style == 2) &&
             fValues[kAdjustPostCropVignetteAmount] < 0;
    }
    case kAdjustGrainSize:
    case kAdjustGrainFrequency:
      return fValues[kAdjustGrainAmount] != 0;
    case kAdjustLuminanceNoiseReductionDetail:
    case kAdjustLuminanceNoiseReductionContrast:
      return modern && fValues[kAdjustLuminanceSmoothing] != 0;
    case kAdjustColorNoiseReductionDetail:
      return modern && fValues[kAdjustColorNoiseReduction] != 0;
    default:
      return true;
  }
}

bool fk_adjust_set::IsFlagRelevant(uint32_t index) const {
  if (index == kFlagAutoGrayscaleMix)
    return fFlags[kFlagConvertToGrayscale] == kFlagTrue;
  return true;
}

bool fk_adjust_set::IsEqual(const fk_adjust_set& other, bool strict) const {
  if (!fWhiteBalance.IsEqual(other.fWhiteBalance, strict)) return false;

  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    // A value has to matter in both sets. If only one set is grayscale, Saturation is skipped
    // here, but the switch loop below still finds the difference.
    if (!IsParamRelevant(i) || !other.IsParamRelevant(i)) continue;
    if (HasAutoFlag(i) && fAutoMarks[i] != other.fAutoMarks[i]) return false;
    // Two automatic exposures worked out as 20 and 35 are equal unless the comparison is strict.
    if (!strict && fAutoMarks[i] == 1) continue;
    if (fValues[i] != other.fValues[i]) return false;
  }

  for (uint32_t i = 0; i < kAdjustFlagCount; ++i) {
    if (!IsFlagRelevant(i) || !other.IsFlagRelevant(i)) continue;
    // Unset and false compare as equal, since neither turns the switch on.
    if ((fFlags[i] == kFlagTrue) != (other.fFlags[i] == kFlagTrue))
      return false;
  }

  return fToneCurve == other.fToneCurve &&
         fCameraProfile == other.fCameraProfile && fRedEye == other.fRedEye &&
         fRetouch == other.fRetouch &&
         fLocalCorrections == other.fLocalCorrections &&
         fProcessVersion == other.fProcessVersion &&
         fLensProfile == other.fLensProfile;
}

// Overwrites what is switched off, so the old values cannot be recovered from this set. With
// EnableDetail off, Sharpness 25 becomes 0 and SharpenRadius becomes 10.
void fk_adjust_set::ApplyEnableFlags() {
  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    const int32_t group = AdjustParamGroup(i);
    if (group != kAdjustNoGroup && fFlags[group] != kFlagTrue)
      fValues[i] = AdjustParamDefault(i, kAdjustDefaultsNeutral);
  }

  if (fFlags[kFlagEnableToneCurve] != kFlagTrue) fToneCurve.Reset();
  if (fFlags[kFlagEnableCalibration] != kFlagTrue)
    fCameraProfile = dng_profile_name_digest();
  // The mixer values are neutral by now; leaving this on would still ask for an automatic mix.
  if (fFlags[kFlagEnableGrayscaleMix] != kFlagTrue)
    fFlags[kFlagAutoGrayscaleMix] = kFlagFalse;
  if (fFlags[kFlagEnableRetouch] != kFlagTrue) fRetouch.Clear();
  if (fFlags[kFlagEnableRedEye] != kFlagTrue) fRedEye.Clear();
  if (fFlags[kFlagEnablePaintBasedCorrections] != kFlagTrue)
    fLocalCorrections.ClearList(fk_local_corrections::kPaintBased);
  if (fFlags[kFlagEnableGradientBasedCorrections] != kFlagTrue)
    fLocalCorrections.ClearList(fk_local_corrections::kGradientBased);

  // Has to come last, because the steps above read these switches. A second call then finds them
  // on and changes nothing.
  for (uint32_t i = 0; i < kAdjustFlagCount; ++i)
    if (IsEnableFlag(i)) fFlags[i] = kFlagTrue;
}

// The switches are applied first because a disabled calibration resets the digest used for the
// lookup. When false is returned, the switches have already been applied.
bool fk_adjust_set::ApplyEnableFlagsAndProfile(const dng_negative& negative) {
  ApplyEnableFlags();
  if (negative.ColorChannels() == 1) {
    fCameraProfile = dng_profile_name_digest();
    return true;
  }
  const dng_camera_profile* profile =
      negative.ProfileByNameDigest(fCameraProfile, true);
  if (!profile) return false;
  // Takes the digest from the profile found, so the set names that profile even if the lookup was
  // asked for another.
  fCameraProfile = profile->NameDigest();
  return true;
}

void fk_adjust_set::ClearLists() {
  fRedEye.Clear();
  fRetouch.Clear();
  fLocalCorrections.ClearLists();
}
