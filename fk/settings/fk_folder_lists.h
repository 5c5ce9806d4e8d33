// The engine's user-extensible lists, each backed by per-user and
// all-users folders through the folder cache: settings presets (and
// local-correction presets), tone-curve presets (three built-in curves
// plus the distinct curves of the "Curves" folder) and external camera
// profiles matched to a negative by their camera-model restriction, with
// the camera profiles the program stores compressed. Each list is a
// process-wide singleton made on first use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/color/dng_camera_profile.h"
#include "fk/lens/fk_file_system_db_cache.h"
#include "fk/settings/fk_tone_curve.h"

class dng_host;
class dng_negative;
class dng_stream;
class fk_adjust_set;

inline constexpr int32_t fk_error_no_adjust_params = 200018;

// Settings files above this size are refused as bad format.
inline constexpr uint64_t kMaxSettingsFileSize = 16u << 20;

// Reads a whole settings file (XMP) into the set. Shorter than 8 bytes or
// above kMaxSettingsFileSize: bad format; no raw settings: 200018.
void ReadSettingsFile(dng_stream& stream, fk_adjust_set& set,
                      bool guessVersion);

// Adds the per-user folder of the kind (made when missing), then the
// all-users one when it exists; hands back the per-user one when asked.
void AddEngineFolders(fk_file_system_db_cache_base& cache, uint32_t kind,
                      std::unique_ptr<fk_directory>* saveFolder = nullptr);

// Settings presets: each loads as the settings it holds, written as this
// engine writes them.
class fk_preset_list : public fk_file_system_db_cache<dng_ref_counted_block> {
 public:
  fk_preset_list(fk_file_system& fileSystem, uint32_t kind);

  // The preset at a sorted position; true when there is one.
  bool GetPresetData(uint32_t position, dng_ref_counted_block& holder);

 protected:
  void ParseFields(const fk_file&, fk_index_fields&) override {}
  std::unique_ptr<dng_ref_counted_block> LoadTyped(
      const fk_file& file) override;
};

// The singletons of kinds 0 ("Settings") and 3 ("LocalCorrections");
// null without a file system.
fk_preset_list* GetSettingsPresetList();
fk_preset_list* GetLocalCorrectionPresetList();
fk_preset_list* GetPresetList(uint32_t kind);

// Tone-curve presets of the "Curves" folders; curves live in the index.
class fk_parsed_curve_list : public fk_file_system_db_cache<fk_tone_curve> {
 public:
  explicit fk_parsed_curve_list(fk_file_system& fileSystem);

  struct user_curve {
    dng_utf8_string name;
    fk_tone_curve curve;
  };
  const std::vector<user_curve>& UserCurves() const { return fUserCurves; }

  // Rescans and collects the distinct curves that match no built-in.
  void Rebuild();

 protected:
  void ParseFields(const fk_file& file, fk_index_fields& fields) override;
  std::unique_ptr<fk_tone_curve> LoadTyped(const fk_file&) override {
    return nullptr;
  }

 private:
  std::vector<user_curve> fUserCurves;
};

// The "curve" key text: "%.10d:%.10d;" per point.
std::string CurveKeyText(const fk_tone_curve& curve);
// Up to 16 points; stops at the first pair that does not parse.
void ParseCurveKeyText(const char* text, fk_tone_curve& curve);

// Rebuilds the list when forced or missing; null without a file system.
fk_parsed_curve_list* RefreshCurvePresets(bool force);
uint32_t CurvePresetCount(bool includeUser);
// Built-ins 0..2, user curves from 3; any other index leaves the curve
// straight.
void GetCurvePreset(fk_tone_curve& curve, uint32_t index);
dng_utf8_string CurvePresetName(uint32_t index, bool asKey);
uint32_t CurvePresetIndex(const fk_tone_curve& curve, bool includeUser);
// The name a settings record's curve is written under: the matching
// preset's (user curves included), else "Custom".
dng_utf8_string CurveDisplayName(const fk_tone_curve& curve);

// Camera profiles of the "CameraProfiles" folder trees.
class fk_external_profile_list
    : public fk_file_system_db_cache<dng_camera_profile> {
 public:
  static constexpr uint32_t kLoadedLimit = 200;

  explicit fk_external_profile_list(fk_file_system& fileSystem);

  // List positions of the profiles restricted to the model (upper case).
  const std::vector<uint32_t>* PositionsForModel(
      const dng_utf8_string& upperModel) const;

 protected:
  void OnIndexRebuilt() override;
  void ParseFields(const fk_file& file, fk_index_fields& fields) override;
  std::unique_ptr<dng_camera_profile> LoadTyped(const fk_file& file) override;

 private:
  std::map<fk_locale_text, std::vector<uint32_t>> fModelMap;
};

// Makes the list when missing; failures leave none.
fk_external_profile_list* EnsureExternalProfileList();
// Rescans (reading the index); true when anything changed.
bool RefreshExternalProfiles();

// Adds to a scene-referred colour negative every external or stored
// profile restricted to its model. Never throws for one profile.
void AddMatchingProfiles(dng_host& host, dng_negative& negative);

// A camera profile the program stores compressed: the model name stored
// scrambled, and the bzip2 data of its DCP file.
struct fk_compressed_profile {
  std::string scrambledModel;
  std::vector<uint8_t> data;
};
// The table ships empty; tests fill it here.
std::vector<fk_compressed_profile>& CompressedProfileTable();

// Deletes every list (engine shut-down).
void DestroyEngineLists();
