// White balance as colour temperature (kelvin) and tint.
#pragma once

#include "dng/base/dng_utils.h"

// Holds the pair as plain numbers without range checks and converts it to and from chromaticity. A
// default object has temperature 0, so set one before calling ToChromaticity, which divides by it.
class dng_temperature_tint {
 public:
  dng_temperature_tint() = default;
  dng_temperature_tint(double temperature, double tint)
      : fTemperature(temperature), fTint(tint) {}
  explicit dng_temperature_tint(const dng_chroma_xy& xy);

  double Temperature() const { return fTemperature; }
  double Tint() const { return fTint; }
  void SetTemperature(double temperature) { fTemperature = temperature; }
  void SetTint(double tint) { fTint = tint; }

  void SetFromChromaticity(const dng_chroma_xy& xy);
  dng_chroma_xy ToChromaticity() const;

 private:
  double fTemperature = 0.0;
  double fTint = 0.0;
};
