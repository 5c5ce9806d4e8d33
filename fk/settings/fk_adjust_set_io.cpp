// The settings record form of fk_adjust_set.
#include "fk/settings/fk_adjust_set.h"

#include <cmath>

#include "dng/base/dng_string.h"
#include "dng/base/dng_utils.h"
#include "fk/local/fk_settings_subset.h"
#include "fk/settings/fk_folder_lists.h"
#include "fk/settings/fk_settings_io.h"

namespace {

// Stands for both an absent and an unparsable version, so Read treats either record as unversioned
// and does not send its missing values back to defaults.
constexpr uint32_t kNoVersion = 0xFFFFFFFFu;

// The stored value of a property, by the value's scale; false when absent
// or not a number the integer range can hold.
bool ReadScaledValue(const fk_params_reader& reader, uint32_t index,
                     int32_t& value) {
  // Scale 1 is read directly as an integer; other scales are read as a real and multiplied up, so
  // 0.35 at scale 100 gives 35. The parameter's own range is not checked here; Read does that.
  const char* name = AdjustParamName(index);
  const int32_t scale = AdjustParamScale(index);
  if (scale == 1) return reader.GetInteger(name, value);
  double real = 0;
  if (!reader.GetReal(name, real)) return false;
  const double scaled = real * scale;
  // Must come before the conversion, because casting a NaN, an infinity or a number beyond the
  // int32_t range is undefined or meaningless.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 2.0e9) return false;
  // Rounds instead of truncating: 0.29 * 100 is slightly below 29 in floating point and a plain
  // cast would give 28.
  value = int32_t(std::lround(scaled));
  return true;
}

// Reverses ReadScaledValue, so 35 at scale 100 goes out as 0.35. The last SetReal argument is true
// only for positive values: each threshold lies below the smallest positive step, 0.1 at scale 10
// and 0.01 at scale 100.
void WriteScaledValue(fk_params_writer& writer, uint32_t index, int32_t value) {
  const char* name = AdjustParamName(index);
  const int32_t scale = AdjustParamScale(index);
  if (scale == 10) {
    const double v = value / 10.0;
    writer.SetReal(name, v, 1, false, v > 0.01);
  } else if (scale == 100) {
    const double v = value / 100.0;
    writer.SetReal(name, v, 2, false, v > 0.001);
  } else if (AdjustParamMin(index) < 0) {
    writer.SetInteger(name, value, true);
  } else {
    // Write has already checked the value against its range, and the minimum here is at least 0,
    // so the cast cannot wrap a negative number.
    writer.SetUnsigned(name, uint32_t(value));
  }
}

// An absent property, a failed read and a stored false all give false, so use this only where they
// mean the same.
bool ReadTrue(const fk_params_reader& reader, const char* name) {
  bool b = false;
  return reader.GetBoolean(name, b) && b;
}

}  // namespace

uint32_t ReadSettingsVersion(const fk_params_reader& reader) {
  dng_utf8_string text;
  if (!reader.GetString("Version", text)) return kNoVersion;
  uint32_t parsed = 0;
  const uint32_t word = ParseVersionWord(text.Text(), parsed);
  // Failure is judged by the parse count and not by the word.
  return parsed == 0 ? kNoVersion : word;
}

void WriteSettingsVersion(fk_params_writer& writer) {
  writer.SetText("Version", "6.3");
}

bool HasAnySettings(const fk_params_reader& reader) {
  if (reader.HasValue("WhiteBalance")) return true;
  // Half a pair is not enough here; both members must be present.
  if (reader.HasValue("Temperature") && reader.HasValue("Tint")) return true;
  if (reader.HasValue("IncrementalTemperature") &&
      reader.HasValue("IncrementalTint"))
    return true;
  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    if (reader.HasValue(AdjustParamName(i))) return true;
    const char* autoName = AdjustAutoName(i);
    // An auto mark counts without its value, since Read can act on the mark alone by unsetting the
    // value and marking it.
    if (autoName && reader.HasValue(autoName)) return true;
  }
  for (uint32_t i = 0; i < kAdjustFlagCount; ++i)
    if (reader.HasValue(AdjustFlagName(i))) return true;
  for (const char* name :
       {"ToneCurve", "ProcessVersion", "CameraProfile", "RedEyeInfo",
        "RetouchInfo", "PaintBasedCorrections", "GradientBasedCorrections",
        "LensProfileSetup", "LensProfileName"})
    if (reader.HasValue(name)) return true;
  return false;
}

// The order of steps matters. The version decides what happens to missing values, the switches are
// settled after the values so the two can be reconciled, and the process version comes last
// because guessing it may overwrite a value the loop has just handled.
void fk_adjust_set::Read(const fk_params_reader& reader, bool guessVersion) {
  const bool hasVersion = ReadSettingsVersion(reader) != kNoVersion;

  fWhiteBalance.Read(reader);

  // Taken from the record and not from fFlags, which at this point still holds the set's earlier
  // contents.
  const bool autoTone = ReadTrue(reader, "AutoTone");
  const bool autoGray = ReadTrue(reader, "AutoGrayscaleMix");
  bool sawToneValue = false;
  bool sawGrayValue = false;

  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    const bool forced =
        (autoTone && IsAutoToneParam(i)) || (autoGray && IsGrayMixerParam(i));
    bool autoMark = false;
    if (!forced && HasAutoFlag(i))
      autoMark = ReadTrue(reader, AdjustAutoName(i));

    bool stored = false;
    int32_t value = 0;
    if (ReadScaledValue(reader, i, value)) {
      // An in-range value wins over an auto mark in the same record and clears the stored mark. An
      // out-of-range value is not kept, but it still counts as seen for the checks after the loop.
      if (value >= AdjustParamMin(i) && value <= AdjustParamMax(i)) {
        fValues[i] = value;
        fAutoMarks[i] = 0;
        stored = true;
      }
      if (IsAutoToneParam(i)) sawToneValue = true;
      if (IsGrayMixerParam(i)) sawGrayValue = true;
    }
    if (!stored) {
      if (autoMark) {
        fValues[i] = kAdjustUnset;
        fAutoMarks[i] = 1;
        stored = true;
      } else if (forced) {
        // The continue skips the default below, which would put a fixed value where one is to be
        // worked out.
        fValues[i] = kAdjustUnset;
        continue;
      }
    }
    // A versioned writer leaves out only values that did not matter.
    if (!stored && hasVersion && !reader.HasValue(AdjustParamName(i)) &&
        fValues[i] != kAdjustUnset)
      fValues[i] = AdjustParamDefault(i, kAdjustDefaultsStandard);
  }

  for (uint32_t i = 0; i < kAdjustFlagCount; ++i) {
    bool b = false;
    if (reader.GetBoolean(AdjustFlagName(i), b))
      fFlags[i] = b ? kFlagTrue : kFlagFalse;
  }

  // Records from before the auto switches carried values with them.
  if (sawToneValue && !autoTone && fFlags[kFlagAutoTone] == kFlagTrue) {
    // The record holds a tone value without switching AutoTone on, so the explicit values take
    // over. Tone values still unset get standard defaults, as no automatic pass will now fill
    // them.
    fFlags[kFlagAutoTone] = kFlagFalse;
    for (uint32_t i = 0; i < kAdjustParamCount; ++i)
      if (IsAutoToneParam(i) && fValues[i] == kAdjustUnset)
        fValues[i] = AdjustParamDefault(i, kAdjustDefaultsStandard);
  }
  if (sawGrayValue && !autoGray && fFlags[kFlagAutoGrayscaleMix] == kFlagTrue) {
    fFlags[kFlagAutoGrayscaleMix] = kFlagFalse;
    for (uint32_t i = 0; i < kAdjustParamCount; ++i)
      if (IsGrayMixerParam(i) && fValues[i] == kAdjustUnset)
        fValues[i] = AdjustParamDefault(i, kAdjustDefaultsStandard);
  }

  // Reading into a temporary keeps the present curve intact when the record has none or reading
  // fails.
  fk_tone_curve curve;
  if (curve.ReadToneCurve(reader)) fToneCurve = curve;

  dng_utf8_string profile;
  if (reader.GetString("CameraProfile", profile) && !profile.IsEmpty()) {
    dng_md5_fingerprint digest;
    // The result is ignored on purpose: a name without a digest still replaces the reference.
    reader.GetFingerprint("CameraProfileDigest", digest);
    fCameraProfile = dng_profile_name_digest(profile, digest);
  }

  if (!fLensProfile.Read(reader) && hasVersion && fLensProfile.Mode() >= 0 &&
      fLensProfile.Mode() <= 2)
    fLensProfile.ResetToDefault();

  fk_redeye_info redEye;
  if (reader.GetRedEyeInfo("RedEyeInfo", redEye) && redEye.Present())
    fRedEye = redEye;
  fk_retouch_info retouch;
  if (reader.GetRetouchInfo("RetouchInfo", retouch) && retouch.Present())
    fRetouch = retouch;

  const char* const kListNames[] = {"PaintBasedCorrections",
                                    "GradientBasedCorrections"};
  // The position in kListNames is also the list kind passed to CopyListFrom, so reordering the
  // names would swap the lists.
  for (uint32_t kind = 0; kind < 2; ++kind) {
    fk_local_correction_list list;
    // Enabled beforehand, so a list found disabled after the read was turned off by it and is not
    // copied.
    list.SetEnabled(true);
    if (reader.GetLocalCorrections(kListNames[kind], list) && list.Enabled())
      fLocalCorrections.CopyListFrom(kind, list);
  }

  if (!fProcessVersion.ReadProcessVersion(reader, guessVersion, true) &&
      guessVersion) {
    // Runs only when no version could be read and guessing was asked for. With no style, an amount
    // of -20 sets the style to 3, while an amount of 0 leaves it as the loop left it.
    fProcessVersion.SetWord(fk_process_version::GuessProcessVersion(reader));
    // Records from before the vignette style had only the one style.
    int32_t style = 0, amount = 0;
    if (!reader.GetInteger("PostCropVignetteStyle", style) &&
        reader.GetInteger("PostCropVignetteAmount", amount) && amount != 0)
      fValues[kAdjustPostCropVignetteStyle] = 3;
  }
}

// Values and switches left out are removed, not just skipped, so that stale ones do not stay in
// the writer. From the tone curve on, an excluded group is left as the writer has it.
void fk_adjust_set::Write(fk_params_writer& writer, bool monochrome,
                          bool incrementalWhiteBalance, bool all) const {
  // The version is what allows a sparse record: Read returns values missing from a versioned
  // record to their standard defaults.
  WriteSettingsVersion(writer);
  fProcessVersion.WriteProcessVersion(writer);

  const fk_settings_subset subset(monochrome);
  if (all || subset.IncludesWhiteBalance())
    fWhiteBalance.Write(writer, incrementalWhiteBalance);
  else
    fk_white_balance::Remove(writer);

  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    const char* name = AdjustParamName(i);
    const char* autoName = AdjustAutoName(i);
    if (!all && !subset.IncludesAdjustment(i)) {
      if (autoName) writer.Remove(autoName);
      writer.Remove(name);
      continue;
    }
    if (autoName) {
      if (all || fAutoMarks[i] == 1)
        writer.SetBoolean(autoName, fAutoMarks[i] == 1);
      else
        writer.Remove(autoName);
    }
    const int32_t value = fValues[i];
    // Unset values end up here. A marked one is written as the unset number with `all` and removed
    // otherwise; an unmarked one leaves the property untouched.
    if (value < AdjustParamMin(i) || value > AdjustParamMax(i)) {
      if (fAutoMarks[i] == 1) {
        if (all)
          writer.SetInteger(name, kAdjustUnset, false);
        else
          writer.Remove(name);
      }
      continue;
    }
    if (!all && !IsParamRelevant(i))
      writer.Remove(name);
    else
      WriteScaledValue(writer, i, value);
  }

  for (uint32_t i = 0; i < kAdjustFlagCount; ++i) {
    const char* name = AdjustFlagName(i);
    // Switches in their usual state are left out of a sparse record: enable switches that are on,
    // auto switches that are not on, and AutoGrayscaleMix in a colour render.
    bool worth = true;
    if (IsEnableFlag(i) && fFlags[i] == kFlagTrue) worth = false;
    if (i == kFlagAutoGrayscaleMix &&
        fFlags[kFlagConvertToGrayscale] != kFlagTrue)
      worth = false;
    if ((i == kFlagAutoGrayscaleMix || i == kFlagAutoTone) &&
        fFlags[i] != kFlagTrue)
      worth = false;
    if (all || (subset.IncludesEnableFlag(i) && worth)) {
      // An unset switch has no boolean form, so it is removed even with `all`.
      if (fFlags[i] == kFlagUnset)
        writer.Remove(name);
      else
        writer.SetBoolean(name, fFlags[i] == kFlagTrue);
    } else {
      writer.Remove(name);
    }
  }

  if (all || subset.IncludesToneCurve()) {
    const dng_utf8_string curveName = CurveDisplayName(fToneCurve);
    fToneCurve.WriteToneCurve(writer, curveName);
  }

  if (all || subset.IncludesCalibration()) {
    if (fCameraProfile.fName.IsEmpty()) {
      // Both go together, so no digest remains without its name.
      writer.Remove("CameraProfile");
      writer.Remove("CameraProfileDigest");
    } else {
      writer.SetString("CameraProfile", fCameraProfile.fName);
      // A zero fingerprint removes the property.
      writer.SetFingerprint("CameraProfileDigest", fCameraProfile.fDigest);
    }
  }

  if (all || subset.IncludesLensProfile()) fLensProfile.Write(writer);
  if (all || subset.IncludesRedEye())
    writer.SetRedEyeInfo("RedEyeInfo", fRedEye);
  if (all || subset.IncludesRetouch())
    writer.SetRetouchInfo("RetouchInfo", fRetouch);
  if (all || subset.IncludesLocalCorrections()) {
    writer.SetLocalCorrections(
        "PaintBasedCorrections",
        fLocalCorrections.List(fk_local_corrections::kPaintBased));
    writer.SetLocalCorrections(
        "GradientBasedCorrections",
        fLocalCorrections.List(fk_local_corrections::kGradientBased));
  }
}
