// The engine's noise model: ISO noise tables (rows of per-plane noise
// scale and offset in 16-bit units) turned into noise profiles for any
// ISO by interpolation or extrapolation, the default profile, the
// built-in profile a negative receives while it is read, and the choice
// of the one noise function that noise reduction works with.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/color/dng_matrix.h"
#include "dng/image/dng_noise_profile.h"
#include "fk/noise/fk_flatten_noise_curve.h"
#include "fk/noise/fk_noise_adjust.h"

class dng_negative;
class dng_utf8_string;
class fk_negative;

// One table row. Scales and offsets are per plane, in 16-bit units: the
// standard deviation of a signal s (0..65535) is sqrt(scale * s + offset).
class fk_noise_data_entry {
 public:
  fk_noise_data_entry(double iso, const dng_vector& scales,
                      const dng_vector& offsets)
      : fISO(iso), fScales(scales), fOffsets(offsets) {}
  // Between two rows, src1 the lower: scale linear in ISO, the offset's
  // square root (the read-noise deviation) linear too.
  fk_noise_data_entry(const fk_noise_data_entry& src1,
                      const fk_noise_data_entry& src2, double iso);
  // Scaled to ratio times the ISO: scales by ratio, offsets by its square.
  fk_noise_data_entry(const fk_noise_data_entry& src, double ratio);
  fk_noise_data_entry(const fk_noise_data_entry&) = default;
  fk_noise_data_entry& operator=(const fk_noise_data_entry&) = default;

  double ISO() const { return fISO; }
  const dng_vector& Scales() const { return fScales; }
  const dng_vector& Offsets() const { return fOffsets; }

  // One normalised noise function per plane.
  dng_noise_profile MakeNoiseProfile() const;

 private:
  double fISO;
  dng_vector fScales;
  dng_vector fOffsets;
};

// Rows in increasing ISO order.
class fk_noise_table {
 public:
  void Append(const fk_noise_data_entry& entry) { fEntries.push_back(entry); }
  uint32_t Count() const { return uint32_t(fEntries.size()); }
  const fk_noise_data_entry& operator[](uint32_t i) const {
    return fEntries[i];
  }

 private:
  std::vector<fk_noise_data_entry> fEntries;
};

// Literal rows {iso, scale, offset} and
// {iso, scale0, offset0, scale1, offset1, scale2, offset2}.
struct fk_noise_row1 {
  double iso, scale, offset;
};
struct fk_noise_row3 {
  double iso, scale0, offset0, scale1, offset1, scale2, offset2;
};
void BuildNoiseTable(fk_noise_table& table, const fk_noise_row1* rows,
                     uint32_t count);
void BuildNoiseTable3(fk_noise_table& table, const fk_noise_row3* rows,
                      uint32_t count);

// ISO 0 gives the first row unscaled; beyond either end the end row is
// scaled; between rows they are blended. Bad tables are program errors.
dng_noise_profile MakeNoiseProfileFromTable(const fk_noise_table& table,
                                            uint32_t iso);

// One function: scale 2/65535, offset 1000/65535^2.
dng_noise_profile MakeDefaultNoiseProfile();

// The built-in profile of a model, its functions scaled by the square of
// the adjustment's noise scale when that is not 1; empty when none.
dng_noise_profile MakeAdjustedBuiltInNoiseProfile(
    const dng_utf8_string& modelName, const fk_noise_adjust& adjust,
    uint32_t iso);

// The first EXIF ISO speed when not 0, else 100.
uint32_t NegativeStatedISO(const dng_negative& negative);

// Gives a scene-referred negative the built-in profile of its model at its
// stated ISO when that profile fits it; false leaves the negative as it was.
bool AssignBuiltInNoiseProfile(dng_negative& negative,
                               const fk_noise_adjust& adjust);

// The engine negative's form: its own noise-table parameters.
bool AssignBuiltInNoiseProfile(fk_negative& negative);

// A negative whose noise model is the raw data's: its parse state is
// initial or parsed, and it is scene-referred.
bool HasRawNoiseModel(const dng_negative& negative, bool initialOrParsed);
bool HasRawNoiseModel(const fk_negative& negative);

namespace fk_noise_utils {

// BaselineNoise / refBaselineNoise times the stated ISO, rounded half up.
uint32_t GetRelativeStatedISO(const dng_negative& negative,
                              double refBaselineNoise);

// The flattening curve of the noisiest plane of the negative's noise
// profile (its own, a substitute from a reference camera, or the
// default), with the profile and function used and how they were found.
std::unique_ptr<fk_flatten_raw_noise_curve> GetRawNoiseCurve(
    const dng_negative& negative, const fk_noise_adjust& adjust,
    bool initialOrParsed, dng_noise_profile& profile,
    dng_noise_function& function, bool& substituted, bool& rawModel);
// The engine negative's form: its parse state and noise-table parameters.
std::unique_ptr<fk_flatten_raw_noise_curve> GetRawNoiseCurve(
    const fk_negative& negative, dng_noise_profile& profile,
    dng_noise_function& function, bool& substituted, bool& rawModel);

}  // namespace fk_noise_utils
