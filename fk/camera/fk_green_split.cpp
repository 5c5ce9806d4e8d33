/*
 * Checks and classifies the limits on green split: construction rejects a reversed range, and the
 * queries tell whether there is anything to correct.
 */
#include "fk/camera/fk_green_split.h"

#include "dng/base/dng_exceptions.h"

fk_green_split_params::fk_green_split_params(bool absolute, double minSplit,
                                             double maxSplit,
                                             const dng_vector& coefficients)
    : fAbsolute(absolute),
      fMinSplit(minSplit),
      fMaxSplit(maxSplit),
      fCoefficients(coefficients) {
  // Written so that a NaN limit fails as well.
  if (!(fMinSplit <= fMaxSplit))
    ThrowProgramError("Max split ratio must be at least min split ratio.");
}

bool fk_green_split_params::HasCoefficients() const {
  // An empty vector or one of another length counts as no model.
  if (fCoefficients.Count() != 3) return false;
  for (uint32_t i = 0; i < 3; ++i) {
    if (fCoefficients[i] != 0.0) return true;
  }
  return false;
}

void fk_green_split_params::Clear() { *this = fk_green_split_params(); }

bool fk_green_split_params::IsActive() const {
  // The order is tested again because the fields are public and can change after construction.
  return fMinSplit <= fMaxSplit &&
         (fMinSplit > 0.0 || fMaxSplit > 0.0 || HasCoefficients());
}

fk_green_split_params MakeSymmetricGreenSplit(double r) {
  // Negated so that NaN fails too; r = 2 gives limits 0.5 and 2.
  if (!(r > 1.0)) ThrowProgramError("Invalid max split.");
  return fk_green_split_params(false, 1.0 / r, r, dng_vector());
}
