/*
 * Both curves integrate the reciprocal of a noise deviation, then shift and scale the integral to
 * give 0 at 0 and 1 at 1. The constructors call Integral themselves, so the noise parameters must
 * be set before that.
 */
#include "fk/noise/fk_flatten_noise_curve.h"

#include <cmath>

fk_flatten_noise_curve::fk_flatten_noise_curve(double a, double b)
    : fA(a), fB(b) {
  fZeroValue = Integral(0.0);
  fNormaliser = 1.0 / (Integral(1.0) - fZeroValue);
}

// The general form divides by fB squared and takes a logarithm, so a zero parameter needs its own
// limit. With fA 0 the normalised curve is the square root: 0.25 maps to 0.5.
double fk_flatten_noise_curve::Integral(double x) const {
  const double s = std::sqrt(x);
  if (fA > 0.0 && fB > 0.0)
    return (2.0 * fB * s - 2.0 * fA * std::log(fB * s + fA)) / (fB * fB);
  if (fB > 0.0) return 2.0 * s / fB;
  if (fA > 0.0) return x / fA;
  return x;
}

double fk_flatten_noise_curve::Evaluate(double x) const {
  return (Integral(x) - fZeroValue) * fNormaliser;
}

fk_flatten_raw_noise_curve::fk_flatten_raw_noise_curve(
    const dng_noise_function& noise)
    : fNoise(noise), fConstant(!(noise.Scale() > 0.0)) {
  if (fConstant) {
    // The limit of the curve as the scale goes to 0.
    fNormaliser = std::sqrt(std::fmax(noise.Offset(), 0.0));
    return;
  }
  fZeroValue = Integral(0.0);
  fNormaliser = 1.0 / (Integral(1.0) - fZeroValue);
}

double fk_flatten_raw_noise_curve::Integral(double x) const {
  return 2.0 * fNoise.Evaluate(x) / fNoise.Scale();
}

double fk_flatten_raw_noise_curve::Evaluate(double x) const {
  if (fConstant) return x;
  return (Integral(x) - fZeroValue) * fNormaliser;
}

// Recovers the noise deviation u, then solves u * u = scale * x + offset. With scale 1 and offset
// 0, y 0.5 gives u 0.5 and x 0.25.
double fk_flatten_raw_noise_curve::EvaluateInverse(double y) const {
  if (fConstant) return y;
  const double u = (y / fNormaliser + fZeroValue) * fNoise.Scale() * 0.5;
  return (u * u - fNoise.Offset()) / fNoise.Scale();
}
