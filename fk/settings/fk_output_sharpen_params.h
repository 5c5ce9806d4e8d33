// The parameter record of output sharpening: strength, the two blur
// radii, coring threshold, luminance blend, tonal window and overlay
// opacity. Settings and render options carry one; the output-sharpening
// stage is built from it.
#pragma once

#include <cstdint>

class fk_output_sharpen_params {
 public:
  fk_output_sharpen_params() = default;

  void Set(double amount, double radius, int32_t threshold, double lumaBlend,
           double bandRadius, const uint8_t window[8], double opacity);

  // The window does not take part.
  bool operator==(const fk_output_sharpen_params& other) const;
  bool operator!=(const fk_output_sharpen_params& other) const {
    return !(*this == other);
  }
  bool IsNone() const { return fAmount == 0.0; }

  double fAmount = 0.0;      // a0
  double fRadius = 1.0;      // w1
  int32_t fThreshold = 0;    // in 1/255
  double fLumaBlend = 0.0;   // beta
  double fBandRadius = 1.0;  // w2
  // Two groups of lower start, lower end, upper start, upper end (1/255);
  // only the second group is used.
  uint8_t fWindow[8] = {0, 0, 255, 255, 0, 0, 255, 255};
  double fOpacity = 0.0;  // alpha
};
