// The raw engine's XMP object: a DNG XMP packet that also stores an
// image's raw settings (the fks namespace), its crop, its file-level
// properties (file name, output options, rating, label, rights, caption)
// and its saved settings (named settings records in fkss, the snapshots
// among them).
#pragma once

#include <cstdint>
#include <memory>

#include "dng/metadata/dng_xmp.h"

class dng_utf8_string;
class fk_adjust_set;
class fk_crop_params;
class fk_lens_profile;
class fk_lens_profile_info;
class fk_lens_profile_setup;
class fk_local_correction_list;
class fk_output_sharpen_settings;
class fk_params;

// Colour-space codes of the output options with a name.
const char* ColorSpaceName(int32_t code);

class fk_xmp : public dng_xmp {
 public:
  explicit fk_xmp(dng_memory_allocator& allocator);
  explicit fk_xmp(const dng_xmp& other);

  std::unique_ptr<dng_xmp> Clone() const override;

  // Drops this packet and takes the other's, leaving the other empty.
  void AdoptPacket(fk_xmp& other);
  // Every property of the other, replacing values this one holds.
  void AppendPacket(const fk_xmp& other);

  // Raw settings. A null namespace means fks.
  void RemoveRawSettings();
  bool HasAdjustSet(const char* ns = nullptr) const;
  void GetAdjustSet(fk_adjust_set& set, const char* ns = nullptr,
                    bool guessVersion = true) const;
  void SetAdjustSet(const fk_adjust_set& set, bool monochrome,
                    bool incrementalWhiteBalance);
  bool GetCrop(fk_crop_params& crop, const char* ns = nullptr) const;
  void SetCrop(const fk_crop_params& crop);
  bool HasCrop(const char* ns = nullptr) const;
  bool GetLocalCorrections(const char* name,
                           fk_local_correction_list& list) const;
  void SetLocalCorrections(const char* name,
                           const fk_local_correction_list& list);
  void GetOutputSharpening(fk_output_sharpen_settings& settings) const;
  void SetOutputSharpening(const fk_output_sharpen_settings& settings);
  bool GetLensProfileSettings(fk_lens_profile_setup& settings) const;
  void SetLensProfileSettings(const fk_lens_profile_setup& settings);

  // File-level properties.
  void SetRawFileName(const char* name);
  // Absent reads as the negation of `absentMeansNotApplied`.
  bool GetAlreadyApplied(bool absentMeansNotApplied) const;
  // Applying settings drops the saved ones first.
  void SetAlreadyApplied(bool value);
  bool NeedsSettingsApplied(bool absentMeansNotApplied) const;
  bool GetIsCopiedSettings() const;
  void SetIsCopiedSettings(bool value);
  void SetColorSpace(int32_t code);
  void GetColorSpace(fk_params& options) const;
  void SetBitDepth(uint32_t depth);
  void GetBitDepth(fk_params& options) const;
  void SetResolution(const fk_params& options);
  void GetResolution(fk_params& options) const;
  // -1 to 5 (below 0 reads -1); -999999 when absent or out of range.
  double GetRating() const;
  void SetRating(double rating);
  dng_utf8_string GetLabel() const;
  void SetLabel(const dng_utf8_string& text);
  dng_utf8_string GetRights() const;
  void SetRights(const dng_utf8_string& text);
  dng_utf8_string GetCaption() const;

  // Saved settings, items counted from 1.
  int32_t CountSavedSettings() const;
  bool HasSavedSettings() const;
  void GetSavedSettingInfo(int32_t index, dng_utf8_string& name,
                           dng_utf8_string& type) const;
  void GetSavedSetting(int32_t index, fk_params& params) const;
  void AddSavedSetting(const dng_utf8_string& name, const dng_utf8_string& type,
                       const fk_params& params, bool monochrome,
                       bool incrementalWhiteBalance);
  // With `all` the array goes; otherwise it is emptied but stays.
  void RemoveSavedSettings(bool all);

  // Lens profiles: "CameraProfiles" in graviel, one item per node, each
  // repeating the descriptive fields. Writing answers the node count;
  // reading the fields needs item 1 complete; reading the profile needs
  // every item, and `source` becomes its identity's second text.
  uint32_t WriteLensProfiles(const fk_lens_profile& profile);
  [[nodiscard]] bool ReadLensProfileHeader(fk_lens_profile_info& info) const;
  [[nodiscard]] bool ReadLensProfiles(fk_lens_profile& profile,
                                      const dng_utf8_string& source) const;

 private:
  // "SavedSettings[i]/fkss:Parameters/fks:".
  std::string SavedSettingPrefix(int32_t index) const;
};
