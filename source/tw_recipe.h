// The profile recipe: the one document the program edits. It holds the base
// camera profile and the profiles offered as base, two lists of colour edits
// (one per calibration illuminant), the colour-matrix tuners, the user's
// tone curve with the choice of base curve, the embed policy, copyright and
// internal name, and the hue/saturation tables and maps derived from the
// base profile and the edits, from which camera profiles are built.
//
// Which illuminant is being edited, and whether edits go to both, is asked
// of the host (the application) on every call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_hue_sat_map.h"
#include "dng/color/dng_matrix.h"
#include "dng/color/dng_tone_curve.h"
#include "fk/settings/fk_tone_curve.h"
#include "ormund/core/CString.h"
#include "ormund/core/CVolEntry.h"
#include "source/tw_recipe_host.h"

namespace Project {

struct ImageDocumentRecord;

// A hue/saturation table entry: hue shift in degrees, saturation scale,
// value scale. The identity is (0, 1, 1).
using TableEntry = dng_hue_sat_map::HSBModify;

// One edit point of the colour tables. Hue in whole degrees, saturation in
// percent, adjustments in -30..30. The field order is the order of the
// field index and of the recipe file.
struct ColorEdit {
  // The fields by index, in the order below.
  enum Field : int32_t {
    kSrcHue,
    kSrcSat,
    kHueAdjust,
    kSatAdjust,
    kValAdjust,
    kFeatherAdjust,
    kHueLow,
    kHueHigh,
    kSatLow,
    kSatHigh,
    kEnabled,
    kFieldCount
  };

  int32_t SrcHue = 0;
  int32_t SrcSat = 0;
  int32_t HueAdjust = 0;
  int32_t SatAdjust = 0;
  int32_t ValAdjust = 0;
  int32_t FeatherAdjust = 0;
  int32_t HueLow = 0;
  int32_t HueHigh = 0;
  int32_t SatLow = 0;
  int32_t SatHigh = 0;
  int32_t Enabled = 0;

  // All fields zero.
  ColorEdit() = default;
  // A new edit: source hue 0..359 and saturation 0..100 (fatal otherwise),
  // the hue range 35 degrees either side, the full saturation range,
  // enabled; then normalised.
  ColorEdit(int32_t srcHue, int32_t srcSat, int32_t hueAdjust,
            int32_t satAdjust, int32_t valAdjust);

  // The field at an index 0..10, or null.
  int32_t* FieldAt(int32_t index);
  const int32_t* FieldAt(int32_t index) const;

  // Brings every field into its range (hues wrapped, the rest pinned, the
  // saturation range ordered and holding the source saturation).
  void Normalize();

  // Sets the adjustments that move the source toward a target point and
  // writes back the target actually reached.
  void SetTarget(int32_t& targetHue, int32_t& targetSat);

  // -30..30 onto 0.5..1.5.
  float SatScale() const;
  float ValScale() const;
  int32_t TargetHue() const;
  // The scaled source saturation, pinned to 0..100.
  float TargetSat() const;
  int32_t TargetSatRounded() const;

  // Squared distance of a point from the source; hue counts only where
  // the source has colour.
  float Distance(int32_t hue, int32_t sat) const;

  // Fields 0 to 9; Enabled is not compared.
  bool operator==(const ColorEdit& other) const;
};

// The saturation adjustment that scales `srcSat` toward `targetSat`.
int32_t SatAdjustForTarget(int32_t srcSat, int32_t targetSat);

// A profile offered as base profile.
struct BaseProfileEntry {
  dng_camera_profile profile;
  std::string displayName;  // profile name, " (", camera model, ")"
  std::string modelName;
  // Read from a profile file the user picked rather than from an image.
  bool external = false;
};
// The name the profile commands know a base-profile candidate by.
using ProfileChoice = BaseProfileEntry;

// A look edit: source and target colour, each (hue in sextants,
// saturation, value).
using LookEdit = std::pair<dng_vector_3, dng_vector_3>;

class Recipe {
 public:
  static constexpr int32_t kMaxColorEdits = 250;
  // The colour-matrix tuners by index.
  enum Tuner : int32_t {
    kRedHueTuner,
    kRedSatTuner,
    kGreenHueTuner,
    kGreenSatTuner,
    kBlueHueTuner,
    kBlueSatTuner,
    kTemperatureTuner,
    kTintTuner,
    kTunerCount
  };
  // Table geometry: one step per degree and per percent.
  static constexpr int32_t kHueSteps = 360;
  static constexpr int32_t kSatSteps = 100;
  // Map geometry: every fourth step.
  static constexpr int32_t kMapStep = 4;
  static constexpr uint32_t kMapHueDivisions = kHueSteps / kMapStep;
  static constexpr uint32_t kMapSatDivisions = kSatSteps / kMapStep;

  // Base tone curve choices.
  enum : int32_t {
    kBaseCurveBaseProfile = 0,
    kBaseCurveDefault = 1,
    kBaseCurveLinear = 2
  };

  // Without a host the recipe runs headless with a host of its own.
  explicit Recipe(RecipeHost* host = nullptr);
  virtual ~Recipe();
  Recipe(const Recipe&) = delete;
  Recipe& operator=(const Recipe&) = delete;

  RecipeHost& Host() { return *host_; }

  // Tuners, edits, look edits, policy, texts and curves back to their
  // starting values; base profiles, name, folder and flags stay.
  void Reset();

  // ---- Edit lists ----
  bool IsEditingIlluminant1();
  bool IsEditingIlluminant2() { return !IsEditingIlluminant1(); }
  int32_t ColorEditCount();
  // Illuminant index 0 or 1.
  int32_t ColorEditCount(int32_t illuminant) const;
  const ColorEdit* ColorEditAt(int32_t index);
  int32_t SelectedColorEditIndex();
  // None when the selected index lies outside the current list.
  const ColorEdit* SelectedColorEdit();
  void SelectColorEdit(int32_t index);
  static int32_t MaxColorEdits() { return kMaxColorEdits; }
  bool CanAddColorEdit();
  void AddColorEdit(int32_t srcHue, int32_t srcSat, int32_t hueAdjust,
                    int32_t satAdjust, int32_t valAdjust, bool toBoth);
  void RemoveColorEdit(int32_t index);
  // Nothing happens for an edit or field index out of range.
  void SetColorEditField(int32_t editIndex, int32_t fieldIndex, int32_t value);
  void SetSelectedColorEditSource(int32_t srcHue, int32_t srcSat,
                                  int32_t hueLow, int32_t hueHigh,
                                  int32_t satLow, int32_t satHigh);
  // Writes back the target reached.
  void SetSelectedColorEditTarget(int32_t& targetHue, int32_t& targetSat);
  void ToggleColorEditEnabled(int32_t index);
  // The first edit within `tolerance` of the point in source hue and in
  // source saturation, or -1.
  int32_t FindColorEditNear(int32_t hue, int32_t sat, int32_t tolerance);
  void CopyColorEditsToOtherIlluminant();
  // Illuminant index 0 or 1.
  void ClearColorEdits(int32_t illuminant);
  void ClearColorEdits(bool refresh);
  void ClearAll(bool refresh);

  // The share (0..1) of one edit of the current list at a point.
  float ColorEditWeight(int32_t hue, int32_t sat, const ColorEdit& edit);
  // The adjustment the current list gives at a point.
  void InterpolatedAdjustment(int32_t hue, int32_t sat, float& hueShift,
                              float& satScale, float& valScale);
  // Inverse-distance weighting of the enabled edits, applied to `entry`.
  static void ApplyColorEdits(int32_t hue, int32_t sat,
                              const std::vector<ColorEdit>& edits,
                              TableEntry& entry);
  // The working table of the current illuminant.
  void PreviewTable(int32_t& hueSteps, int32_t& satSteps,
                    const TableEntry*& table);
  void AddLookEdit(const LookEdit& edit);
  void ClearLookEdits() { lookEdits_.clear(); }
  const std::vector<LookEdit>& LookEdits() const { return lookEdits_; }
  // A weight function that gives every point the same weight.
  static float UnitWeight(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                          int32_t) {
    return 1.0f;
  }

  const std::vector<ColorEdit>& CurrentColorEdits();
  const std::vector<ColorEdit>& ColorAdjustments1() const { return edits1_; }
  const std::vector<ColorEdit>& ColorAdjustments2() const { return edits2_; }

  // ---- Matrix tuners (`Tuner`), each -100..100 ----
  int32_t GetMatrixTuner(int32_t index) const;
  void SetMatrixTuner(int32_t index, int32_t value);
  void ClearMatrixTuners(bool refresh);

  // ---- Tone curves ----
  void SetToneCurve(const fk_tone_curve& curve);
  // 0 base profile, 1 default, 2 linear; 3 or more is ignored.
  void SetBaseToneCurve(int32_t choice);
  dng_curve_point_list BaseToneCurvePoints() const;
  static fk_tone_curve LinearToneCurve();
  static dng_curve_point_list DefaultBaseToneCurve();
  const fk_tone_curve& ToneCurve() const { return toneCurve_; }
  // The base curve followed by the user's curve, 96 points.
  const dng_curve_point_list& CombinedToneCurve() const {
    return combinedToneCurve_;
  }
  bool ToneCurveFlag() const { return toneCurveFlag_; }
  int32_t GetBaseToneCurve() const { return baseToneCurve_; }

  // ---- Options and document state ----
  void SetEmbedPolicy(int32_t policy);
  int32_t GetEmbedPolicy() const { return embedPolicy_; }
  void SetCopyright(const char* text);
  const char* GetCopyright() const { return copyright_.Text(); }
  void SetInternalName(const char* text, bool refresh);
  const char* GetInternalName() const { return internalName_.Text(); }
  void SetModified(bool value, bool refresh);
  bool IsModified() const { return modified_; }
  void SetUntitled(bool value, bool refresh);
  bool IsUntitled() const { return untitled_; }
  void SetName(const Ormund::CString& name, bool refresh);
  const Ormund::CString& Name() const { return name_; }
  void SetFolder(const Ormund::CDirectory& folder) { folder_ = folder; }
  const Ormund::CDirectory& Folder() const { return folder_; }

  // ---- Base profiles ----
  bool HasBaseProfile() const { return baseProfile_ != nullptr; }
  const BaseProfileEntry* BaseProfile() const { return baseProfile_.get(); }
  // False, adding nothing, when an entry of the same camera model and
  // profile fingerprint is listed already.
  bool AddBaseProfileToList(const BaseProfileEntry& entry);
  const BaseProfileEntry* FindBaseProfileByUIName(
      const std::string& displayName) const;
  const std::vector<std::unique_ptr<BaseProfileEntry>>& BaseProfiles() const {
    return baseProfiles_;
  }
  void SetBaseProfile(const BaseProfileEntry& entry, bool refresh);
  // Makes the recipe's policy no less restrictive than the base profile's.
  void UpdateEmbedPolicy();

  // ---- Recipe file ----
  // Saves to an existing file, replacing it whole once the new contents
  // are on the disk. Needs a base profile.
  void WriteFile(const Ormund::CString& path);
  // Reads every value first; on any failure the recipe stays as it was.
  void ReadFile(const Ormund::CString& path, bool refresh);

  // ---- Camera profiles ----
  // Builds a profile from the base profile, the tuners, the maps (edited
  // or base), the combined tone curve and the base look table. With a
  // document, illuminants and matrices come from the image's own profile
  // unless the base profile is restricted to the camera `model`.
  void MakeCameraProfile(const char* name, ImageDocumentRecord* document,
                         const char* model, bool useEdits, bool applyToneCurve,
                         dng_camera_profile& output);
  // Gives the image its "Preview" profile and the sampler profile, which
  // replace the negative's profiles.
  void UpdatePreviewProfiles(ImageDocumentRecord& document);
  // The preview profile read through the base maps: no tone curve, no
  // look table.
  std::unique_ptr<dng_camera_profile> MakeSamplerProfile(
      const dng_camera_profile& preview);
  bool TunersAreZero() const;

  // ---- Tables and maps ----
  void RebuildHueSatMaps();
  void BuildHueSatMaps(dng_hue_sat_map& map1, dng_hue_sat_map& map2,
                       bool& identity1, bool& identity2);
  void LoadBaseTables();
  void ResetTables();
  void BuildLookMap();
  // Moves an adjustment toward one edit by that edit's weight at the point.
  void ApplyColorEditToAdjustment(int32_t hue, int32_t sat,
                                  TableEntry& adjustment,
                                  const ColorEdit& edit);

  // Illuminant index 0 or 1; kHueSteps x kSatSteps entries, (h, s) at
  // h + kHueSteps * s.
  const TableEntry* WorkingTable(int32_t illuminant) const;
  const TableEntry* BaseTable(int32_t illuminant) const;
  const dng_hue_sat_map& BaseMap1() const { return baseMap1_; }
  const dng_hue_sat_map& BaseMap2() const { return baseMap2_; }
  bool BaseMap1IsIdentity() const { return baseIdentity1_; }
  bool BaseMap2IsIdentity() const { return baseIdentity2_; }
  const dng_hue_sat_map& EditedMap1() const { return editedMap1_; }
  const dng_hue_sat_map& EditedMap2() const { return editedMap2_; }
  bool EditedMap1IsIdentity() const { return editedIdentity1_; }
  bool EditedMap2IsIdentity() const { return editedIdentity2_; }
  const dng_hue_sat_map& LookMap() const { return lookMap_; }
  bool LookMapFlag() const { return lookMapFlag_; }

 private:
  std::vector<ColorEdit>& CurrentList();
  std::vector<ColorEdit>& OtherList();
  int32_t& CurrentSelection();
  int32_t& OtherSelection();
  // The other list's edit equal to `edit`, when edits go to both lists.
  ColorEdit* FindTwin(const ColorEdit& edit);
  ColorEdit* SelectedEditForChange();
  void RefreshAndRerender(bool refresh);
  void RecomputeCombinedToneCurve();
  TableEntry* Table(int32_t buffer);

  std::unique_ptr<HeadlessRecipeHost> ownHost_;
  RecipeHost* host_;

  int32_t hueSteps_ = kHueSteps;
  int32_t satSteps_ = kSatSteps;
  // Working tables 1, 2, then base tables 1, 2.
  dng_owned_buffer tables_[4];
  dng_hue_sat_map baseMap1_;
  dng_hue_sat_map baseMap2_;
  bool baseIdentity1_ = true;
  bool baseIdentity2_ = true;
  dng_hue_sat_map editedMap1_;
  dng_hue_sat_map editedMap2_;
  bool editedIdentity1_ = true;
  bool editedIdentity2_ = true;
  dng_hue_sat_map lookMap_;
  bool lookMapFlag_ = true;
  int32_t selected1_ = 0;
  int32_t selected2_ = 0;
  std::vector<ColorEdit> edits1_;
  std::vector<ColorEdit> edits2_;
  std::vector<LookEdit> lookEdits_;
  bool toneCurveFlag_ = true;
  fk_tone_curve toneCurve_;
  dng_curve_point_list combinedToneCurve_;
  int32_t baseToneCurve_ = kBaseCurveBaseProfile;
  int32_t tuners_[kTunerCount] = {};
  int32_t embedPolicy_ = 3;
  dng_utf8_string copyright_;
  dng_utf8_string internalName_;
  bool modified_ = false;
  bool untitled_ = true;
  Ormund::CString name_;
  Ormund::CDirectory folder_;
  std::vector<std::unique_ptr<BaseProfileEntry>> baseProfiles_;
  std::unique_ptr<BaseProfileEntry> baseProfile_;
};

// Resamples value division 0 of a map onto a hueSteps x satSteps table;
// a map without divisions leaves the table as it is.
void ResampleHueSatMap(const dng_hue_sat_map& map, TableEntry* table,
                       int32_t hueSteps, int32_t satSteps);
// Bilinear resampling of an H x S table ((h, s) at h + H * s) onto
// hueSteps x satSteps; hue holds its last column rather than wrapping.
void ResampleTable(const TableEntry* source, TableEntry* destination,
                   int32_t hueDivisions, int32_t satDivisions, int32_t hueSteps,
                   int32_t satSteps);

// How much the look map still has to change at one colour.
struct LookEditRecord {
  dng_vector_3 color;  // hue in sextants, saturation, value
  TableEntry adjust;
};
TableEntry InterpolateLookEdits(const dng_vector_3& point,
                                const std::vector<LookEditRecord>& records);
float LookEditDistance(const dng_vector_3& point, const LookEditRecord& record);
// One pixel (each component pinned to [0, 1]) through the map.
dng_vector_3 ApplyHueSatMapToRGB(const dng_hue_sat_map& map,
                                 const dng_vector& rgb);

}  // namespace Project
