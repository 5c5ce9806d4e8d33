// Camera noise model: per plane, the noise standard deviation as a function
// of the signal level.
#pragma once

#include <cstdint>
#include <vector>

#include "dng/color/dng_1d_function.h"

// noise(x) = sqrt(scale * x + offset) for a signal x in 0..1.
class dng_noise_function : public dng_1d_function {
 public:
  dng_noise_function() = default;
  dng_noise_function(double scale, double offset)
      : fScale(scale), fOffset(offset) {}
  dng_noise_function(const dng_noise_function&) = default;
  dng_noise_function& operator=(const dng_noise_function&) = default;

  double Evaluate(double x) const override;

  double Scale() const { return fScale; }
  double Offset() const { return fOffset; }
  void SetScale(double scale) { fScale = scale; }
  void SetOffset(double offset) { fOffset = offset; }

  bool IsValid() const { return fScale > 0.0 && fOffset >= 0.0; }

 private:
  double fScale = 0.0;
  double fOffset = 0.0;
};

// One function for all planes, or one per plane; empty means no model.
class dng_noise_profile {
 public:
  dng_noise_profile() = default;
  explicit dng_noise_profile(const std::vector<dng_noise_function>& functions);
  dng_noise_profile(const dng_noise_profile&) = default;
  dng_noise_profile& operator=(const dng_noise_profile&) = default;

  void AddFunction(const dng_noise_function& function);

  uint32_t FunctionCount() const { return uint32_t(fFunctions.size()); }

  // The only function when there is one; a plane beyond the list is a
  // program error.
  const dng_noise_function& NoiseFunction(uint32_t plane) const;

  // 1 to 4 functions, each valid.
  bool IsValid() const;

  // Valid, with one function or one per colour channel.
  bool IsValidForChannels(uint32_t colorChannels) const;

  template <class Negative>
  bool IsValidForNegative(const Negative& negative) const {
    return IsValidForChannels(negative.ColorChannels());
  }

 private:
  std::vector<dng_noise_function> fFunctions;
};
