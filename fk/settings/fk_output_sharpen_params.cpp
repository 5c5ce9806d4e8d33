/*
 * Fills and compares the output sharpening record; Set replaces all fields together and copies the
 * eight window bytes, so the caller's array need not outlive the call.
 */
#include "fk/settings/fk_output_sharpen_params.h"

#include <algorithm>

void fk_output_sharpen_params::Set(double amount, double radius,
                                   int32_t threshold, double lumaBlend,
                                   double bandRadius, const uint8_t window[8],
                                   double opacity) {
  fAmount = amount;
  fRadius = radius;
  fThreshold = threshold;
  fLumaBlend = lumaBlend;
  fBandRadius = bandRadius;
  std::copy_n(window, 8, fWindow);
  fOpacity = opacity;
}

// Doubles are compared exactly, so the smallest rounding difference makes two records unequal.
bool fk_output_sharpen_params::operator==(
    const fk_output_sharpen_params& other) const {
  return fAmount == other.fAmount && fRadius == other.fRadius &&
         fThreshold == other.fThreshold && fLumaBlend == other.fLumaBlend &&
         fBandRadius == other.fBandRadius && fOpacity == other.fOpacity;
}
