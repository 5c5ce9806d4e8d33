/*
 * Evaluates y = Kx / (Kx + 1 - x) and its inverse, which has the same form with 1 / K.
 */
#include "fk/color/fk_div_map.h"

// For a = 0.5 and b = 0.75, K is 3. `a` must not be 0 nor `b` 1.
fk_div_map::fk_div_map(double a, double b)
    : fK((1.0 - a) * b / (a * (1.0 - b))) {}

double fk_div_map::Evaluate(double x) const {
  const double kx = fK * x;
  return kx / (kx + 1.0 - x);
}

double fk_div_map::EvaluateInverse(double y) const {
  const double q = y / fK;
  return q / (q + 1.0 - y);
}
