// The lens-profile correction settings of an image: how the profile is
// chosen (per-lens defaults, automatic matching, or the user's choice),
// which profile, and three correction scales in percent. Also the id that
// names one profile file. Questions for the lens-profile database and its
// managers go through fk_lens_profile_services, whose default finds
// nothing until the lens subsystem installs its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_string.h"

class dng_negative;
class fk_params_reader;
class fk_params_writer;
class fk_lens_profile;
class fk_lens_profile_info;
class fk_lens_profile_match_key;
class fk_lens_profile_setting;

// Names one profile file; empty when the profile name is.
class fk_lens_profile_id {
 public:
  dng_utf8_string fProfileName;
  dng_utf8_string fFileName;
  dng_md5_fingerprint fDigest;

  bool IsEmpty() const { return fProfileName.IsEmpty(); }
  uint32_t Hash32() const { return fDigest.Hash32(); }

  // "LensProfileName", "LensProfileFilename", "LensProfileDigest". False,
  // and the id unchanged, without a profile name.
  bool Read(const fk_params_reader& reader);
  // An empty id removes the three properties.
  void Write(fk_params_writer& writer) const;

  bool operator==(const fk_lens_profile_id& other) const;
  bool operator!=(const fk_lens_profile_id& other) const {
    return !(*this == other);
  }
};

// What the settings ask of the lens-profile database and managers.
class fk_lens_profile_services {
 public:
  virtual ~fk_lens_profile_services() = default;
  // The id a stored id stands for today; false when it names nothing.
  virtual bool ResolveProfileID(const fk_lens_profile_id& id,
                                fk_lens_profile_id& resolved);
  // The best profile for a camera and lens, or the empty id.
  virtual fk_lens_profile_id FindBestMatch(
      const fk_lens_profile_match_key& key);
  // The user's stored default for the lens.
  virtual bool GetDefault(const fk_lens_profile_match_key& key,
                          fk_lens_profile_setting& setting);
  virtual bool IsProfileCompatible(const fk_lens_profile_id& id,
                                   const fk_lens_profile_match_key& key);
  // The descriptive record of a profile; false when the id names none.
  virtual bool GetProfileInfo(const fk_lens_profile_id& id,
                              fk_lens_profile_info& info);
  // The loaded profile, or null.
  virtual std::unique_ptr<fk_lens_profile> GetProfile(
      const fk_lens_profile_id& id);
  // What a profile menu lists for a camera: the lenses of a make, the
  // profiles of a lens (names and ids in the same order).
  virtual bool ListLensNames(const dng_utf8_string& make,
                             const fk_lens_profile_match_key& key,
                             std::vector<dng_utf8_string>& names);
  virtual bool ListProfileNames(const dng_utf8_string& make,
                                const dng_utf8_string& lens,
                                const fk_lens_profile_match_key& key,
                                std::vector<dng_utf8_string>& names);
  virtual bool ListProfileIDs(const dng_utf8_string& make,
                              const dng_utf8_string& lens,
                              const fk_lens_profile_match_key& key,
                              std::vector<fk_lens_profile_id>& ids);
  // Whether the user stored a default for the lens.
  virtual bool HasDefault(const fk_lens_profile_match_key& key);
};

// The installed services (a default that finds nothing when none is).
fk_lens_profile_services& LensProfileServices();
void SetLensProfileServices(fk_lens_profile_services* services);

class fk_lens_profile_setting {
 public:
  static constexpr uint32_t kScaleCount = 3;  // distortion, CA, vignetting
  static constexpr int32_t kDefaultScale = 100;

  fk_lens_profile_setting() { ResetSetting(); }
  void ResetSetting();

  // 0 to 200; a program error for an index outside 0 to 2.
  static bool IsScaleValid(uint32_t index, int32_t value);
  bool IsScaleValid(uint32_t index) const;
  bool IsValid() const;

  int32_t Scale(uint32_t index) const;
  void SetScale(uint32_t index, int32_t value);

  // The other's id and every valid scale of the other's.
  void AssignValid(const fk_lens_profile_setting& other);

  // False, and the setting unchanged, without a profile id.
  bool Read(const fk_params_reader& reader);
  // The resolved id; the scales only with a profile name.
  void Write(fk_params_writer& writer) const;
  void WriteDigest(dng_md5_printer& printer) const;

  bool operator==(const fk_lens_profile_setting& other) const;
  bool operator!=(const fk_lens_profile_setting& other) const {
    return !(*this == other);
  }

  fk_lens_profile_id fProfile;

 private:
  fk_lens_profile_id ResolvedID() const;

  int32_t fScales[kScaleCount];
};

class fk_lens_profile_setup {
 public:
  enum : int32_t { kNone = -1, kLensDefaults = 0, kAuto = 1, kCustom = 2 };

  fk_lens_profile_setup() = default;
  // The setting goes where the mode makes it current.
  fk_lens_profile_setup(int32_t mode, const fk_lens_profile_setting& setting);

  // Mode -1 and both settings reset.
  void Clear();
  void ResetToDefault() { *this = fk_lens_profile_setup(); }

  int32_t Mode() const { return fMode; }
  const fk_lens_profile_setting& Current() const {
    return fMode == kCustom ? fCustom : fAuto;
  }
  const fk_lens_profile_setting& AutoSetting() const { return fAuto; }
  const fk_lens_profile_setting& CustomSetting() const { return fCustom; }
  int32_t DistortionScale() const { return Current().Scale(0); }
  int32_t ChromaticAberrationScale() const { return Current().Scale(1); }
  int32_t VignettingScale() const { return Current().Scale(2); }

  bool Read(const fk_params_reader& reader);
  void Write(fk_params_writer& writer) const;
  void WriteDigest(dng_md5_printer& printer) const;
  void AssignValid(const fk_lens_profile_setup& other);

  // Questions about the current profile. Without a negative, or with a
  // profile the database does not hold, the answers are false, null, -1.
  bool GetCurrentProfileInfo(fk_lens_profile_info& info) const;
  bool ResolveCurrentID(fk_lens_profile_id& id) const;
  bool IsCurrentResolvable() const;
  // Made for the negative's kind of image (raw or rendered).
  bool IsCurrentCompatible(const dng_negative* negative) const;
  // Compatible, and the profile loads.
  bool IsCurrentUsable(const dng_negative* negative) const;
  std::unique_ptr<fk_lens_profile> GetCompatibleCurrentProfile(
      const dng_negative& negative) const;
  bool GetCurrentLensMake(const dng_negative* negative,
                          dng_utf8_string& make) const;
  bool GetCurrentLensName(const dng_negative* negative,
                          dng_utf8_string& name) const;
  bool ListLensNamesForCurrent(const dng_negative* negative,
                               std::vector<dng_utf8_string>& names) const;
  bool ListProfileNamesForCurrent(const dng_negative* negative,
                                  std::vector<dng_utf8_string>& names) const;
  // The current profile's place in the profile menu of its lens, or -1.
  int32_t FindCurrentInProfileList(const dng_negative* negative) const;

  // Per-lens defaults of the negative's camera and lens.
  static bool HasLensDefault(const dng_negative* negative);
  // Whether the current setting differs from the stored default (no
  // default counts as different); false when the negative has no valid
  // key or the current profile is not usable for it.
  bool IsLensDefaultDifferent(const dng_negative* negative) const;

  void SwitchToCustom();
  bool SetAuto(const fk_lens_profile_match_key& key);
  bool ApplyLensDefaults(const fk_lens_profile_match_key& key,
                         bool allowMatching, bool* hasDefault = nullptr,
                         bool* differs = nullptr);
  // Chooses again when the current profile no longer resolves; a custom
  // choice is left alone.
  bool UpdateForNegative(const fk_lens_profile_match_key& key);
  // Chooses again for `negative` when needed; when a fresh automatic choice
  // would now differ (a new default or a better match), the earlier choice
  // stays in force as a custom one.
  void SyncWithNegative(const dng_negative* negative, bool enabled);
  void MergeFrom(const fk_lens_profile_match_key& key,
                 const fk_lens_profile_setup& other, bool keepMode);
  // The same for the negative's key; false without a negative.
  bool MergeFrom(const dng_negative* negative,
                 const fk_lens_profile_setup& other, bool keepMode);
  void SetCustomProfileFrom(const fk_lens_profile_match_key& key,
                            const fk_lens_profile_setup& other);
  void SetCustomScaleFrom(const fk_lens_profile_setup& other, uint32_t index);
  void ResetAutoSetting();

  bool operator==(const fk_lens_profile_setup& other) const;
  bool operator!=(const fk_lens_profile_setup& other) const {
    return !(*this == other);
  }

 private:
  int32_t fMode = kLensDefaults;
  fk_lens_profile_setting fAuto;
  fk_lens_profile_setting fCustom;
};
