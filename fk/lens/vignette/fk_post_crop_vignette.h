// The creative post-crop vignette: its gain curve over the crop-shaped
// distance (0 at the centre, 1 at the shape's edge and beyond) and the
// questions the render set-up and the settings ask about it.
#pragma once

#include <cstdint>

#include "dng/color/dng_1d_function.h"
#include "fk/lens/vignette/fk_vignette_calculator.h"

class fk_adjust_set;

class fk_post_crop_vignette_function : public dng_1d_function {
 public:
  // amount, midpoint and feather as fractions (settings / 100); style is
  // set for the highlight-priority styles 1 and 2.
  fk_post_crop_vignette_function(double amount, double midpoint, double feather,
                                 bool style);
  double Evaluate(double x) const override;

 private:
  double fAmount;
  double fFeather;
  bool fStyle;
  double fQ;
  double fPower;
  fk_vignette_function fInner;
};

// Whether the post-crop vignette goes at pipe position 1, 2 or 3.
[[nodiscard]] bool PostCropVignetteAtPosition(const fk_adjust_set& settings,
                                              int32_t position,
                                              bool suppressed);

// Highlight contrast only matters for a darkening vignette of style 1 or 2.
[[nodiscard]] bool PostCropVignetteUsesHighlightContrast(
    const fk_adjust_set& settings);
