// Variance-stabilising curves for noise reduction: a curve whose slope is
// inversely proportional to the noise standard deviation maps the signal
// so that its noise is the same everywhere; the denoise stages threshold
// in that space and map back through the inverse. Both curves run 0 to 1
// on [0, 1]; the normaliser is the noise level after the mapping.
#pragma once

#include "dng/color/dng_1d_function.h"
#include "dng/image/dng_noise_profile.h"

// Noise standard deviation proportional to a + b * sqrt(x).
class fk_flatten_noise_curve : public dng_1d_function {
 public:
  fk_flatten_noise_curve(double a, double b);

  double Evaluate(double x) const override;

  double Normaliser() const { return fNormaliser; }

 private:
  double Integral(double x) const;

  double fA;
  double fB;
  double fZeroValue;
  double fNormaliser;
};

// The noise of a camera's noise function, sqrt(scale * x + offset).
class fk_flatten_raw_noise_curve : public dng_1d_function {
 public:
  explicit fk_flatten_raw_noise_curve(const dng_noise_function& noise);

  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

  const dng_noise_function& Noise() const { return fNoise; }
  double Normaliser() const { return fNormaliser; }

 private:
  double Integral(double x) const;

  dng_noise_function fNoise;
  // Without a signal-dependent part the noise is constant: the curve is the
  // identity and the normaliser that constant.
  bool fConstant;
  double fZeroValue = 0.0;
  double fNormaliser;
};
