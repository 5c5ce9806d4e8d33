// The green-split limits of a Bayer camera: how far the two kinds of green
// sample may differ, as ratios of one to the other or as absolute
// differences, optionally with three coefficients of a per-camera model.
// The green-balance stage keeps a copy and corrects only within them.
#pragma once

#include "dng/color/dng_matrix.h"

class fk_green_split_params {
 public:
  bool fAbsolute = false;  // differences rather than ratios
  double fMinSplit = 0.0;
  double fMaxSplit = 0.0;
  // Empty, or the three coefficients of the split model.
  dng_vector fCoefficients;

  // No split correction at all.
  fk_green_split_params() = default;

  // Program error ("Max split ratio must be at least min split ratio.")
  // unless minSplit <= maxSplit; a limit that is not a number fails too.
  fk_green_split_params(bool absolute, double minSplit, double maxSplit,
                        const dng_vector& coefficients);

  // Exactly three coefficients, not all zero (NaN counts as not zero).
  [[nodiscard]] bool HasCoefficients() const;

  // No limits: ratios, 0 and 0, no coefficients.
  void Clear();
  // Limits to apply: an ordered range with a positive end, or a model.
  [[nodiscard]] bool IsActive() const;
};

// Ratios from 1/r to r without a model; program error ("Invalid max
// split.") unless r > 1.
fk_green_split_params MakeSymmetricGreenSplit(double r);
