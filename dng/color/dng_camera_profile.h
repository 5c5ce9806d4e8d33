// A camera profile: colour matrices for up to two calibration illuminants,
// forward and reduction matrices, hue/saturation maps, a look table, a tone
// curve, names and embedding rules. The setters apply the storage rules
// (normalisation, rounding) so that a profile built in memory and the same
// profile read back from a file hold identical data and fingerprint.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_string.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_hue_sat_map.h"
#include "dng/color/dng_matrix.h"
#include "dng/color/dng_profile_extra_tags.h"
#include "dng/color/dng_profile_name_digest.h"
#include "dng/color/dng_tone_curve.h"

class dng_camera_profile_record;
class dng_stream;

class dng_camera_profile {
 public:
  // ProfileEmbedPolicy values.
  enum : uint32_t {
    kEmbedPolicyAllowCopying = 0,
    kEmbedPolicyEmbedIfUsed = 1,
    kEmbedPolicyEmbedNever = 2,
    kEmbedPolicyNoRestrictions = 3
  };

  dng_camera_profile();
  dng_camera_profile(const dng_camera_profile& other);
  dng_camera_profile& operator=(const dng_camera_profile& other);
  virtual ~dng_camera_profile();

  // Names and metadata.
  void SetProfileName(const char* name);
  const dng_utf8_string& ProfileName() const { return fProfileName; }

  void SetProfileCopyright(const char* copyright);
  const dng_utf8_string& Copyright() const { return fCopyright; }

  void SetEmbedPolicy(uint32_t policy);
  uint32_t EmbedPolicy() const { return fEmbedPolicy; }

  // These two leave the fingerprint alone.
  void SetProfileCalibrationSignature(const char* signature);
  const dng_utf8_string& ProfileCalibrationSignature() const {
    return fProfileCalibrationSignature;
  }
  void SetUniqueCameraModelRestriction(const char* model);
  const dng_utf8_string& UniqueCameraModelRestriction() const {
    return fUniqueCameraModelRestriction;
  }

  // Calibration.
  void SetCalibrationIlluminant1(uint32_t light);
  void SetCalibrationIlluminant2(uint32_t light);
  uint32_t CalibrationIlluminant1() const { return fCalibrationIlluminant1; }
  uint32_t CalibrationIlluminant2() const { return fCalibrationIlluminant2; }

  // Colour matrices are normalised to a D50 response peaking at 1 and
  // rounded to 1/10000; forward and reduction matrices are only rounded.
  void SetColorMatrix1(const dng_matrix& m);
  void SetColorMatrix2(const dng_matrix& m);
  void SetForwardMatrix1(const dng_matrix& m);
  void SetForwardMatrix2(const dng_matrix& m);
  void SetReductionMatrix1(const dng_matrix& m);
  void SetReductionMatrix2(const dng_matrix& m);

  const dng_matrix& ColorMatrix1() const { return fColorMatrix1; }
  const dng_matrix& ColorMatrix2() const { return fColorMatrix2; }
  const dng_matrix& ForwardMatrix1() const { return fForwardMatrix1; }
  const dng_matrix& ForwardMatrix2() const { return fForwardMatrix2; }
  const dng_matrix& ReductionMatrix1() const { return fReductionMatrix1; }
  const dng_matrix& ReductionMatrix2() const { return fReductionMatrix2; }

  uint32_t Channels() const { return fColorMatrix1.Rows(); }

  bool HasColorMatrix1() const;
  bool HasColorMatrix2() const;

  // Maps and curve.
  void SetHueSatDeltas1(const dng_hue_sat_map& map);
  void SetHueSatDeltas2(const dng_hue_sat_map& map);
  void SetLookTable(const dng_hue_sat_map& map);
  const dng_hue_sat_map& HueSatDeltas1() const { return fHueSatDeltas1; }
  const dng_hue_sat_map& HueSatDeltas2() const { return fHueSatDeltas2; }
  const dng_hue_sat_map& LookTable() const { return fLookTable; }

  bool HasHueSatDeltas() const { return fHueSatDeltas1.HasValidTable(); }
  bool HasLookTable() const { return fLookTable.HasValidTable(); }

  void SetToneCurve(const dng_curve_point_list& curve);
  const dng_curve_point_list& ToneCurve() const { return fToneCurve; }

  void SetExtraTags(const dng_profile_extra_tags& tags) { fExtraTags = tags; }
  const dng_profile_extra_tags& ExtraTags() const { return fExtraTags; }

  // Flags set by the profile's owners.
  void SetWasReadFromDNG(bool state = true) { fWasReadFromDNG = state; }
  bool WasReadFromDNG() const { return fWasReadFromDNG; }
  void SetWasReadFromDisk(bool state = true) { fWasReadFromDisk = state; }
  bool WasReadFromDisk() const { return fWasReadFromDisk; }
  void SetWasBuiltinMatrix(bool state = true) { fWasBuiltinMatrix = state; }
  bool WasBuiltinMatrix() const { return fWasBuiltinMatrix; }
  bool WasStubbed() const { return fWasStubbed; }

  bool IsValidForChannels(uint32_t channels) const;

  // Computed on first use and cached until a clearing setter runs.
  const dng_md5_fingerprint& GetFingerprint() const;
  void ClearFingerprint() { fFingerprint.Clear(); }
  dng_profile_name_digest NameDigest() const;

  // Same colour data; names, copyright, policy, restriction and flags are
  // not compared.
  bool EqualsData(const dng_camera_profile& other) const;

  // The delta maps blended for a white point; null without a valid map 1.
  std::unique_ptr<dng_hue_sat_map> InterpolatedHueSatMap(
      const dng_chroma_xy& white) const;

  bool IsLegalToEmbed() const;

  // Colour matrices gain a fourth row (a copy of row 1); forward and
  // reduction matrices are dropped. The profile must be valid for 3
  // channels.
  virtual void ExpandForFourColorBayer();

  // Keeps name and fingerprint, drops maps, look table and tone curve.
  void StripToStub();

  // Reads one camera-profile block at the stream's position; false (never
  // a throw) when the block is not a usable profile.
  [[nodiscard]] bool ReadFromStream(dng_stream& stream);

  // Fills the profile from parsed tags, reading the tables from the stream.
  void FillFromRecord(dng_stream& stream,
                      const dng_camera_profile_record& record);

 private:
  void ComputeFingerprint() const;

  dng_utf8_string fProfileName;
  uint32_t fCalibrationIlluminant1 = 0;
  uint32_t fCalibrationIlluminant2 = 0;
  dng_matrix fColorMatrix1;
  dng_matrix fColorMatrix2;
  dng_matrix fForwardMatrix1;
  dng_matrix fForwardMatrix2;
  dng_matrix fReductionMatrix1;
  dng_matrix fReductionMatrix2;
  mutable dng_md5_fingerprint fFingerprint;
  dng_utf8_string fCopyright;
  uint32_t fEmbedPolicy = kEmbedPolicyAllowCopying;
  dng_hue_sat_map fHueSatDeltas1;
  dng_hue_sat_map fHueSatDeltas2;
  dng_hue_sat_map fLookTable;
  dng_curve_point_list fToneCurve;
  dng_profile_extra_tags fExtraTags;
  dng_utf8_string fProfileCalibrationSignature;
  dng_utf8_string fUniqueCameraModelRestriction;
  bool fWasReadFromDNG = false;
  bool fWasReadFromDisk = false;
  bool fWasBuiltinMatrix = false;
  bool fWasStubbed = false;
};

// Scales a colour matrix whose D50 response peaks outside [0.99, 1.01] so
// the peak is 1, then rounds to 1/10000. An empty matrix is left alone.
void NormalizeColorMatrix(dng_matrix& m);

// Makes the all-ones camera value map exactly to D50. No rounding.
void NormalizeForwardMatrix(dng_matrix& m);

// Empty, or maps all-ones to within 0.01 of D50 in each component.
bool IsValidForwardMatrix(const dng_matrix& m);

// EXIF light source to kelvin; 0 for codes without a temperature.
double IlluminantToTemperature(uint32_t light);

// Splits version suffixes (" v2", " beta", " beta 3") off a profile name;
// each " vN" counts 100 N, " beta" -10 and " beta N" N - 10.
void ParseProfileNameVersion(const dng_utf8_string& name,
                             dng_utf8_string& baseName, int32_t& version);

// Serialisation shared by the fingerprint and the tag writer: each entry a
// signed rational over 10000.
void PutMatrixAsRationals(dng_stream& stream, const dng_matrix& m);
void PutHueSatMap(dng_stream& stream, const dng_hue_sat_map& map);
