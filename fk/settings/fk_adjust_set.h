// The engine's set of image adjustments: the white balance, 89 integer
// values with an auto mark each, 15 three-state switches, the point curve,
// the camera-profile reference, the process version, the lens-profile
// set-up, and the red-eye, retouch and local-correction lists. It knows its
// defaults, which values matter given the others, how two sets compare,
// and how to bake the enable switches into the values. The vocabulary
// (names, ranges, defaults, groups) is fk_adjust_params.h's.
#pragma once

#include <cstdint>

#include "dng/base/dng_utils.h"
#include "dng/color/dng_profile_name_digest.h"
#include "fk/lens/fk_lens_profile_setup.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/local/fk_redeye_info.h"
#include "fk/local/fk_retouch_info.h"
#include "fk/settings/fk_adjust_params.h"
#include "fk/settings/fk_process_version.h"
#include "fk/settings/fk_tone_curve.h"
#include "fk/settings/fk_white_balance.h"

class dng_negative;
class fk_params_reader;
class fk_params_writer;

class fk_adjust_set {
 public:
  // Mode 0 makes everything undefined; 1 the standard and 2 the neutral
  // defaults.
  explicit fk_adjust_set(uint32_t mode = kAdjustDefaultsStandard);

  // Every member undefined: no white balance, switches and values unset,
  // no auto marks, no curve, lists marked absent, no profile, no process
  // version, lens set-up cleared.
  void SetUndefined();

  // The stored value (index 0..88); `anyNonZero` is set, never cleared,
  // when the value is not 0.
  double Value(uint32_t index, bool* anyNonZero = nullptr) const;
  int32_t Param(uint32_t index) const;
  void SetParam(uint32_t index, int32_t value);
  int32_t Flag(uint32_t index) const;
  void SetFlag(uint32_t index, int32_t value);
  bool IsFlagOn(uint32_t index) const { return Flag(index) == kFlagTrue; }
  bool AutoMark(uint32_t index) const;
  void SetAutoMark(uint32_t index, bool mark);

  // Custom white balance at this white point.
  void SetCustomWhiteBalance(const dng_chroma_xy& white) {
    fWhiteBalance.SetCustomWhiteBalance(white);
  }

  // Switch AutoTone on and leave the values it works out unset.
  void SetAutoTone();
  // Switch AutoGrayscaleMix on and leave the eight mixer values unset.
  void SetAutoGrayscaleMix();
  // Forgets what automatic choices resolved to for one image, so they are
  // worked out again for the next.
  void ResetAutoValues();

  // Whether a value or switch matters given the others (a gray mixer in a
  // colour render does not).
  bool IsParamRelevant(uint32_t index) const;
  bool IsFlagRelevant(uint32_t index) const;

  // Irrelevant values count as equal, 0 and unset switches alike; in a
  // loose comparison a value this set marks auto matches whatever the
  // other holds. The third correction list takes no part.
  bool IsEqual(const fk_adjust_set& other, bool strict) const;
  bool operator==(const fk_adjust_set& other) const {
    return IsEqual(other, true);
  }
  bool operator!=(const fk_adjust_set& other) const {
    return !(*this == other);
  }

  // Values and lists of every disabled group go back to their neutral
  // state, then every enable switch is on.
  void ApplyEnableFlags();
  // ApplyEnableFlags, then the profile reference names the negative's
  // profile it resolves to (none for a monochrome negative). False, and the
  // reference unchanged, when the negative has no such profile.
  bool ApplyEnableFlagsAndProfile(const dng_negative& negative);

  // Overlays a settings record: values it lacks keep their contents,
  // except that a record from a versioned writer sends values it left out
  // back to their standard defaults. Without a process version in the
  // record, `guessVersion` guesses one from the values present.
  void Read(const fk_params_reader& reader, bool guessVersion);
  // The groups of the monochrome or colour subset (every group and value
  // with `all`), relevant values only unless `all`.
  void Write(fk_params_writer& writer, bool monochrome,
             bool incrementalWhiteBalance, bool all) const;

  // Empties the red-eye, retouch and both stored correction lists.
  void ClearLists();

  // Some active correction with a non-zero amount sets local parameter n.
  bool UsesLocalParameter(uint32_t n) const {
    return fLocalCorrections.UsesParameter(n);
  }

  fk_white_balance fWhiteBalance;
  int32_t fValues[kAdjustParamCount];
  fk_tone_curve fToneCurve;
  dng_profile_name_digest fCameraProfile;
  fk_redeye_info fRedEye;
  fk_retouch_info fRetouch;
  fk_local_corrections fLocalCorrections;
  fk_process_version fProcessVersion;
  fk_lens_profile_setup fLensProfile;
  int32_t fFlags[kAdjustFlagCount];
  uint8_t fAutoMarks[kAdjustParamCount];
};

// Whether the record holds any settings property.
bool HasAnySettings(const fk_params_reader& reader);
// The "Version" of the record's writer as a packed word; all ones when
// absent or unparsable.
uint32_t ReadSettingsVersion(const fk_params_reader& reader);
// "Version" "6.3".
void WriteSettingsVersion(fk_params_writer& writer);
