/*
 * Turns ISO noise tables into noise profiles and settles which single noise function noise
 * reduction works with. Literal rows become table entries, a lookup derives an entry for the
 * wanted ISO by scaling an end row or blending two neighbours, and that entry is normalised into a
 * profile with one function per plane. While a negative is read, a profile found this way is
 * stored on it if it fits. Later the raw noise curve is made from the stored profile, from a
 * substitute model's tables or from the default, in that order of preference.
 */
#include "fk/noise/fk_noise_model.h"

#include <algorithm>
#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_string.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/negative/dng_negative.h"
#include "fk/host/fk_negative.h"
#include "fk/noise/fk_builtin_noise_profiles.h"

namespace {

constexpr double k16BitMax = 65535.0;
constexpr const char* kSubstituteModel = "Canon EOS 5D Mark II";
// The baseline noise the substitute model's tables were measured at.
constexpr double kSubstituteBaselineNoise = 0.8;

bool SameCount(const dng_vector& a, const dng_vector& b) {
  return a.Count() == b.Count();
}

dng_vector Vector1(double value) {
  dng_vector v(1);
  v[0] = value;
  return v;
}

}  // namespace

// Blends at the fraction t of the way from src1 to src2. The offset is a variance, so its square
// root is blended and squared again: offsets 100 and 400 halfway give (10 + 5)^2 = 225, not 250.
fk_noise_data_entry::fk_noise_data_entry(const fk_noise_data_entry& src1,
                                         const fk_noise_data_entry& src2,
                                         double iso) {
  const uint32_t n = src1.fScales.Count();
  // The negated comparison also refuses a NaN ISO, and equal ISOs would divide by zero below.
  // Together the count checks make all four vectors n long, which the loop relies on when it
  // indexes them with one k.
  if (!(src2.fISO > src1.fISO) || n == 0 ||
      !SameCount(src1.fScales, src1.fOffsets) ||
      !SameCount(src1.fScales, src2.fScales) ||
      !SameCount(src1.fScales, src2.fOffsets))
    ThrowProgramError("Bad src1, src2 for fk_noise_data_entry.");
  // An ISO outside the two rows is held at the nearer one; extrapolation is the work of the ratio
  // constructor.
  const double t =
      std::clamp((iso - src1.fISO) / (src2.fISO - src1.fISO), 0.0, 1.0);
  fISO = src1.fISO + (src2.fISO - src1.fISO) * t;
  fScales = dng_vector(n);
  fOffsets = dng_vector(n);
  for (uint32_t k = 0; k < n; ++k) {
    fScales[k] = src1.fScales[k] + (src2.fScales[k] - src1.fScales[k]) * t;
    const double r1 = std::sqrt(src1.fOffsets[k]);
    const double r2 = std::sqrt(src2.fOffsets[k]);
    const double r = r1 + (r2 - r1) * t;
    fOffsets[k] = r * r;
  }
}

// Models a pure gain: a signal multiplied by ratio has its deviation multiplied too. With ratio 2,
// scale 2 becomes 4 and offset 1000 becomes 4000. A ratio of exactly 1 keeps the row's values
// untouched.
fk_noise_data_entry::fk_noise_data_entry(const fk_noise_data_entry& src,
                                         double ratio)
    : fISO(src.fISO), fScales(src.fScales), fOffsets(src.fOffsets) {
  if (ratio == 1.0) return;
  fISO = ratio * src.fISO;
  for (uint32_t k = 0; k < fScales.Count(); ++k) fScales[k] *= ratio;
  for (uint32_t k = 0; k < fOffsets.Count(); ++k) fOffsets[k] *= ratio * ratio;
}

dng_noise_profile fk_noise_data_entry::MakeNoiseProfile() const {
  if (fScales.Count() == 0 || !SameCount(fScales, fOffsets))
    ThrowProgramError("Bad fk_noise_data_entry.");
  dng_noise_profile profile;
  // For a signal x in 0..1 the 16-bit variance is scale * 65535 * x + offset. Dividing it by
  // 65535^2 leaves scale / 65535 as the slope and offset / 65535^2 as the constant, hence the
  // different divisors.
  for (uint32_t k = 0; k < fScales.Count(); ++k) {
    profile.AddFunction(dng_noise_function(
        fScales[k] / k16BitMax, fOffsets[k] / (k16BitMax * k16BitMax)));
  }
  return profile;
}

// Rows are appended in the order given and nothing is checked here; the lookup finds bad order or
// ISOs later, and only in the rows it visits.
void BuildNoiseTable(fk_noise_table& table, const fk_noise_row1* rows,
                     uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    table.Append(fk_noise_data_entry(rows[i].iso, Vector1(rows[i].scale),
                                     Vector1(rows[i].offset)));
  }
}

void BuildNoiseTable3(fk_noise_table& table, const fk_noise_row3* rows,
                      uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // The literal row interleaves scale and offset plane by plane, while the entry takes all
    // scales first and then all offsets.
    const fk_noise_row3& r = rows[i];
    table.Append(
        fk_noise_data_entry(r.iso, dng_vector_3(r.scale0, r.scale1, r.scale2),
                            dng_vector_3(r.offset0, r.offset1, r.offset2)));
  }
}

dng_noise_profile MakeNoiseProfileFromTable(const fk_noise_table& table,
                                            uint32_t iso) {
  const uint32_t count = table.Count();
  if (count == 0) ThrowProgramError("Bad table in MakeNoiseProfileFromTable.");
  // Without this case ISO 0 would reach the scaling below with ratio 0 and yield a profile free of
  // noise.
  if (iso == 0) return table[0].MakeNoiseProfile();

  const double target = iso;
  const fk_noise_data_entry& first = table[0];
  // Below the table the first row is scaled down: for a first row at ISO 100, ISO 50 halves the
  // scale and quarters the offset. An exact match has ratio 1. A table with a single row is
  // answered here or by the last-row case, so the search below has at least two rows.
  if (target <= first.ISO()) {
    if (!(first.ISO() > 0.0))
      ThrowProgramError("Invalid ISO entry in noise table.");
    return fk_noise_data_entry(first, target / first.ISO()).MakeNoiseProfile();
  }
  const fk_noise_data_entry& last = table[count - 1];
  if (target >= last.ISO()) {
    if (!(last.ISO() > 0.0))
      ThrowProgramError("Invalid ISO entry in noise table.");
    return fk_noise_data_entry(last, target / last.ISO()).MakeNoiseProfile();
  }

  // Finds the first row at or above the target. The target lies strictly between the end rows
  // here, so a sorted table stops the loop before count. In rows 100, 200, 400, 800 a target of
  // 400 stops at i = 2 with 200 as the lower row, and the blend at t = 1 gives the 400 row itself.
  uint32_t i = 1;
  for (;; ++i) {
    if (i >= count)
      ThrowProgramError("Error in MakeNoiseProfileFromTable logic.");
    const fk_noise_data_entry& lo = table[i - 1];
    const fk_noise_data_entry& hi = table[i];
    if (!(lo.ISO() > 0.0))
      ThrowProgramError("Invalid ISO entry in noise table.");
    if (!(lo.ISO() < hi.ISO()))
      ThrowProgramError(
          "MakeNoiseProfileFromTable assumes table is sorted in-order of "
          "increasing ISO!");
    if (hi.ISO() >= target) break;
  }
  const fk_noise_data_entry& lo = table[i - 1];
  // Holds for a sorted table: either lo is the first row, already known to be below the target, or
  // the previous step passed over it for being below.
  if (!(lo.ISO() < target))
    ThrowProgramError("Error in MakeNoiseProfileFromTable logic.");
  return fk_noise_data_entry(lo, table[i], target).MakeNoiseProfile();
}

dng_noise_profile MakeDefaultNoiseProfile() {
  static const fk_noise_row1 kRow[] = {{100.0, 2.0, 1000.0}};
  fk_noise_table table;
  BuildNoiseTable(table, kRow, 1);
  // Asking at the row's own ISO makes the ratio 1, so the row's numbers are only normalised.
  return MakeNoiseProfileFromTable(table, 100);
}

dng_noise_profile MakeAdjustedBuiltInNoiseProfile(
    const dng_utf8_string& modelName, const fk_noise_adjust& adjust,
    uint32_t iso) {
  dng_noise_profile profile = MakeBuiltInNoiseProfile(modelName, adjust, iso);
  // At scale 1 the profile is handed on as it came, even when it is empty, so callers must still
  // test its validity.
  if (adjust.noiseScale == 1.0) return profile;
  if (!profile.IsValid()) return dng_noise_profile();
  // The adjustment scales the deviation, but the functions hold variances, so both coefficients
  // take the square: a noise scale of 2 multiplies them by 4.
  const double factor = adjust.noiseScale * adjust.noiseScale;
  dng_noise_profile scaled;
  for (uint32_t k = 0; k < profile.FunctionCount(); ++k) {
    const dng_noise_function& f = profile.NoiseFunction(k);
    scaled.AddFunction(
        dng_noise_function(f.Scale() * factor, f.Offset() * factor));
  }
  return scaled;
}

uint32_t NegativeStatedISO(const dng_negative& negative) {
  const dng_exif* exif = negative.Metadata().GetExif();
  // A negative without EXIF data is treated like one that states ISO 0.
  if (exif && exif->fISOSpeedRatings[0] != 0) return exif->fISOSpeedRatings[0];
  return 100;
}

bool AssignBuiltInNoiseProfile(dng_negative& negative,
                               const fk_noise_adjust& adjust) {
  if (negative.ColorimetricReference() != 0) return false;
  const dng_noise_profile profile = MakeAdjustedBuiltInNoiseProfile(
      negative.ModelName(), adjust, NegativeStatedISO(negative));
  // The fit is tested before anything is stored, so a failure keeps whatever profile the negative
  // already had.
  if (!profile.IsValidForNegative(negative)) return false;
  negative.SetNoiseProfile(profile);
  return true;
}

bool AssignBuiltInNoiseProfile(fk_negative& negative) {
  return AssignBuiltInNoiseProfile(negative, negative.NoiseTableParams());
}

bool HasRawNoiseModel(const dng_negative& negative, bool initialOrParsed) {
  return initialOrParsed && negative.ColorimetricReference() == 0;
}

namespace {

bool InitialOrParsed(const fk_negative& negative) {
  return negative.ParseState() == 0 || negative.ParseState() == 1;
}

}  // namespace

bool HasRawNoiseModel(const fk_negative& negative) {
  return HasRawNoiseModel(negative, InitialOrParsed(negative));
}

namespace fk_noise_utils {

uint32_t GetRelativeStatedISO(const dng_negative& negative,
                              double refBaselineNoise) {
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(refBaselineNoise > 0.0))
    ThrowProgramError(
        "Bad refBaselineNoise in fk_noise_utils::GetRelativeStatedISO");
  const dng_ratio_u32& noise = negative.BaselineNoiseR();
  // A zero denominator counts as no baseline noise, which makes the resulting ISO 0. Otherwise, a
  // baseline of 1.6 against a reference of 0.8 at stated ISO 200 gives 400.
  const double baseline = noise.d == 0 ? 0.0 : noise.AsReal64();
  const double iso =
      baseline / refBaselineNoise * NegativeStatedISO(negative) + 0.5;
  // Converting a double beyond the range of uint32_t is undefined, so the value is clamped first.
  return uint32_t(std::clamp(iso, 0.0, 4294967295.0));
}

std::unique_ptr<fk_flatten_raw_noise_curve> GetRawNoiseCurve(
    const dng_negative& negative, const fk_noise_adjust& adjust,
    bool initialOrParsed, dng_noise_profile& profile,
    dng_noise_function& function, bool& substituted, bool& rawModel) {
  substituted = false;
  rawModel = false;
  dng_noise_profile used;
  if (HasRawNoiseModel(negative, initialOrParsed)) {
    rawModel = true;
    // A profile stored on the negative wins and is used as it is; the adjustment is not applied to
    // it again here.
    if (negative.NoiseProfile().IsValidForNegative(negative)) {
      used = negative.NoiseProfile();
    } else {
      // The substitute's tables are read at the ISO scaled by how much noisier the negative is
      // than the substitute's reference, not at the stated ISO.
      dng_utf8_string model;
      model.AssignText(kSubstituteModel);
      used = MakeAdjustedBuiltInNoiseProfile(
          model, adjust,
          GetRelativeStatedISO(negative, kSubstituteBaselineNoise));
      // Without a usable substitute the default still lets noise reduction
      // run rather than fail every render.
      if (used.IsValid())
        substituted = true;
      else
        used = MakeDefaultNoiseProfile();
    }
  } else {
    used = MakeDefaultNoiseProfile();
  }

  // The plane with the largest normaliser decides. Plane 0 is taken unconditionally, so a choice
  // exists whatever the values are, and a tie keeps the lower plane.
  uint32_t chosen = 0;
  double largest = 0.0;
  for (uint32_t k = 0; k < used.FunctionCount(); ++k) {
    const double n =
        fk_flatten_raw_noise_curve(used.NoiseFunction(k)).Normaliser();
    if (k == 0 || n > largest) {
      largest = n;
      chosen = k;
    }
  }
  const dng_noise_function& noise = used.NoiseFunction(chosen);
  profile = used;
  function = dng_noise_function(noise.Scale(), noise.Offset());
  return std::make_unique<fk_flatten_raw_noise_curve>(noise);
}

std::unique_ptr<fk_flatten_raw_noise_curve> GetRawNoiseCurve(
    const fk_negative& negative, dng_noise_profile& profile,
    dng_noise_function& function, bool& substituted, bool& rawModel) {
  return GetRawNoiseCurve(negative, negative.NoiseTableParams(),
                          InitialOrParsed(negative), profile, function,
                          substituted, rawModel);
}

}  // namespace fk_noise_utils
