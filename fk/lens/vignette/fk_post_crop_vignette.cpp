/*
 * Turns a distance x from 0 to 1 into a gain. The constructor reduces midpoint and feather to fQ
 * and fPower once, and Evaluate then bends x, steepens it and decodes the result through the
 * inverse sRGB curve. The free functions read the settings directly to place the vignette and to
 * tell whether highlight contrast counts.
 */
#include "fk/lens/vignette/fk_post_crop_vignette.h"

#include <cmath>

#include "fk/settings/fk_adjust_set.h"

fk_post_crop_vignette_function::fk_post_crop_vignette_function(double amount,
                                                               double midpoint,
                                                               double feather,
                                                               bool style)
    : fAmount(amount),
      fFeather(feather),
      fStyle(style),
      fInner(amount, midpoint, 5.0) {
  const double q0 = std::sqrt(0.5) + (std::sqrt(0.5) - std::sqrt(0.2)) *
                                         (2.0 * midpoint - 1.0) *
                                         (0.25 * midpoint + 0.75);
  // Makes x = q0 * q0 bend to exactly 0.5 in Evaluate; midpoint 0.5 gives fQ = 1, hence y = x.
  fQ = (1.0 - q0 * q0) / (q0 * q0);
  const double fe = 1.5 * feather / (0.5 * feather + 1.0);
  const double ge = fe + (1.0 - fe) * 0.125;
  // Runs from 64 at feather 0, nearly a step, down to 1 at feather 1, a straight line.
  fPower = (1.0 / ge) * (1.0 / ge);
}

double fk_post_crop_vignette_function::Evaluate(double x) const {
  // The midpoint bends the distance, the feather steepens an S-curve
  // around its middle.
  const double y = x * fQ / ((fQ - 1.0) * x + 1.0);
  const double v = 2.0 * y - 1.0;
  const double s = v <= 0 ? std::pow(v + 1.0, fPower) - 1.0
                          : 1.0 - std::pow(1.0 - v, fPower);
  const double shaped = (s + 1.0) * 0.5;
  const dng_1d_function& gamma = dng_function_GammaEncode_sRGB::Get();
  auto linear = [&](double t) { return gamma.EvaluateInverse(t); };
  // Brightening gains fall from 1 too: amount 1 reaches 0 at the edge.
  if (fAmount >= 0) return 1.0 - linear(fAmount) * linear(shaped);
  // Falls from 1 at the centre to linear(fAmount + 1) at the edge.
  const double r =
      1.0 - (1.0 - linear(fAmount + 1.0)) * (1.0 - linear(1.0 - shaped));
  if (!fStyle) return r;
  return r + linear(fFeather) * (fInner.Evaluate(x) - r);
}

bool PostCropVignetteAtPosition(const fk_adjust_set& settings, int32_t position,
                                bool suppressed) {
  return !suppressed && settings.Param(kAdjustPostCropVignetteAmount) != 0 &&
         settings.Param(kAdjustPostCropVignetteStyle) == position;
}

bool PostCropVignetteUsesHighlightContrast(const fk_adjust_set& settings) {
  const int32_t style = settings.Param(kAdjustPostCropVignetteStyle);
  return (style == 1 || style == 2) &&
         settings.Param(kAdjustPostCropVignetteAmount) < 0;
}
