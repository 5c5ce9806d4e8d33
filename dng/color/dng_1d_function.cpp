/*
 * Implements curves that evaluate in both directions, plus wrappers that chain or invert other
 * curves by reference. A curve without its own inverse falls back on the base class, which
 * searches numerically through the virtual Evaluate; the 1.8 and 2.2 gammas use that search just
 * for their toe. The piecewise curve must be given its knots before it is evaluated.
 */
#include "dng/color/dng_1d_function.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dng/color/dng_spline.h"

namespace {

double Pin(double lo, double v, double hi) {
  return std::max(lo, std::min(v, hi));
}

}  // namespace

// ----------------------------------------------------------- dng_1d_function

dng_1d_function::~dng_1d_function() = default;

bool dng_1d_function::IsIdentity() const { return false; }

// Secant search starting from both ends of [0, 1]. For a curve x * x and y = 0.25 the estimates
// run 1, 0.25, 0.4 and on towards 0.5. It returns the latest estimate even if 30 steps did not
// reach y.
double dng_1d_function::EvaluateInverse(double y) const {
  double x0 = 0.0;
  double y0 = Evaluate(x0);
  double x1 = 1.0;
  double y1 = Evaluate(x1);

  for (int step = 0; step < 30; step++) {
    // Guards the division below: nearly equal outputs mean the search has settled or the curve is
    // flat there. A constant curve stops at once and returns 1.
    if (std::fabs(y1 - y0) < 1.0e-10) break;
    // Pinning keeps a step along a shallow slope from leaving the range the curves are defined on.
    const double x2 = Pin(0.0, x1 + (y - y1) * (x1 - x0) / (y1 - y0), 1.0);
    const double y2 = Evaluate(x2);
    x0 = x1;
    y0 = y1;
    x1 = x2;
    y1 = y2;
  }
  return x1;
}

// ---------------------------------------------------------- dng_1d_identity

bool dng_1d_identity::IsIdentity() const { return true; }
double dng_1d_identity::Evaluate(double x) const { return x; }
double dng_1d_identity::EvaluateInverse(double y) const { return y; }

// The instance is built on the first call and shared by later callers, so the reference stays
// usable until the program's statics are destroyed.
const dng_1d_function& dng_1d_identity::Get() {
  static const dng_1d_identity instance;
  return instance;
}

// ------------------------------------------------------- dng_1d_concatenate

dng_1d_concatenate::dng_1d_concatenate(const dng_1d_function& first,
                                       const dng_1d_function& second)
    : fFirst(first), fSecond(second) {}

bool dng_1d_concatenate::IsIdentity() const {
  return fFirst.IsIdentity() && fSecond.IsIdentity();
}

double dng_1d_concatenate::Evaluate(double x) const {
  // The intermediate value is pinned because the first curve may overshoot [0, 1], the range the
  // second one expects.
  return fSecond.Evaluate(Pin(0.0, fFirst.Evaluate(x), 1.0));
}

// Undoes the steps in reverse order, second curve first. Unlike Evaluate, it does not pin the
// value passed between them.
double dng_1d_concatenate::EvaluateInverse(double y) const {
  return fFirst.EvaluateInverse(fSecond.EvaluateInverse(y));
}

// ----------------------------------------------------------- dng_1d_inverse

dng_1d_inverse::dng_1d_inverse(const dng_1d_function& function)
    : fFunction(function) {}

bool dng_1d_inverse::IsIdentity() const { return fFunction.IsIdentity(); }
double dng_1d_inverse::Evaluate(double x) const {
  return fFunction.EvaluateInverse(x);
}
double dng_1d_inverse::EvaluateInverse(double y) const {
  return fFunction.Evaluate(y);
}

// ----------------------------------------------------- dng_piecewise_linear

dng_piecewise_linear::dng_piecewise_linear() = default;
dng_piecewise_linear::~dng_piecewise_linear() = default;

void dng_piecewise_linear::Reset() {
  X.clear();
  Y.clear();
}

// X and Y grow together, so one index names one knot in both. The order of x is not checked here,
// yet the binary search in Evaluate relies on it.
void dng_piecewise_linear::Add(double x, double y) {
  X.push_back(x);
  Y.push_back(y);
}

// Recognises just the two-knot line from (0, 0) to (1, 1); the same line with an extra knot at
// (0.5, 0.5) reports false.
bool dng_piecewise_linear::IsIdentity() const {
  return X.size() == 2 && Y.size() == 2 && X[0] == 0.0 && Y[0] == 0.0 &&
         X[1] == 1.0 && Y[1] == 1.0;
}

// Needs at least one knot, since the end knots are read without a check. Outside the knots the end
// outputs are held.
double dng_piecewise_linear::Evaluate(double x) const {
  const size_t n = X.size();
  if (x <= X[0]) return Y[0];
  if (x >= X[n - 1]) return Y[n - 1];

  size_t lo = 1;
  size_t hi = n - 1;
  // Narrows to the first knot at or above x, so the segment is lo - 1 to lo. With knots at 0, 0.5
  // and 1, x = 0.7 moves lo to 2 and picks 0.5 to 1.
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (x == X[mid]) return Y[mid];
    if (x > X[mid])
      lo = mid + 1;
    else
      hi = mid;
  }

  const double a = X[lo - 1];
  const double b = X[lo];
  if (a != b) return Y[lo - 1] + (x - a) / (b - a) * (Y[lo] - Y[lo - 1]);
  return (Y[lo - 1] + Y[lo]) * 0.5;
}

// Searches the outputs instead of the inputs, so Y must not decrease, and at least two knots are
// needed to form a segment. With knots (0, 0) and (1, 0.5), y = 0.6 extends the line to x = 1.2.
double dng_piecewise_linear::EvaluateInverse(double y) const {
  // No clamping at the ends: outside the outputs the first or last segment
  // is extended.
  size_t lo = 1;
  size_t hi = Y.size() - 1;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (y == Y[mid]) return X[mid];
    if (y > Y[mid])
      lo = mid + 1;
    else
      hi = mid;
  }

  const double a = Y[lo - 1];
  const double b = Y[lo];
  // A flat segment has no slope to divide by, so the midpoint of its inputs is returned.
  if (a != b) return X[lo - 1] + (y - a) / (b - a) * (X[lo] - X[lo - 1]);
  return (X[lo - 1] + X[lo]) * 0.5;
}

// ------------------------------------------------------------ gamma curves

double dng_function_GammaEncode_sRGB::Evaluate(double x) const {
  if (x <= 0.0031308) return x * 12.92;
  return 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
}

double dng_function_GammaEncode_sRGB::EvaluateInverse(double y) const {
  // The limit is the linear part's output at its end, 0.0031308 * 12.92, and the factors here are
  // 1 / 12.92 and 1 / 1.055. A change to Evaluate's constants must be carried over.
  if (y <= 0.040449936) return y * 0.07739938080495357;
  return std::pow((y + 0.055) * 0.9478672985781991, 2.4);
}

const dng_1d_function& dng_function_GammaEncode_sRGB::Get() {
  static const dng_function_GammaEncode_sRGB instance;
  return instance;
}

// Gamma 1.8 and 2.2 replace the infinite slope at 0 by a cubic toe of slope
// 32 that meets the power curve in value and slope.

double dng_function_GammaEncode_1_8::Evaluate(double x) const {
  constexpr double kX1 = 0.00082118790552;
  constexpr double kY1 = 0.019310851;
  constexpr double kS1 = 13.064306598;
  // The joint constants belong together: kY1 is kX1 raised to 1 / 1.8, and kS1 is the power
  // curve's slope there. Changing one alone breaks the smooth join.
  if (x <= kX1) return EvaluateHermiteSegment(x, 0.0, 0.0, 32.0, kX1, kY1, kS1);
  return std::pow(x, 0.5555555555555556);
}

double dng_function_GammaEncode_1_8::EvaluateInverse(double y) const {
  // Outputs inside the toe go to the base search, which calls Evaluate above; from the joint up
  // the plain power is the exact inverse. The limit repeats kY1 and has to match it.
  if (y > 0.0 && y < 0.019310851) return dng_1d_function::EvaluateInverse(y);
  return std::pow(y, 1.8);
}

const dng_1d_function& dng_function_GammaEncode_1_8::Get() {
  static const dng_function_GammaEncode_1_8 instance;
  return instance;
}

double dng_function_GammaEncode_2_2::Evaluate(double x) const {
  constexpr double kX1 = 0.0034800731;
  constexpr double kY1 = 0.0763027458;
  constexpr double kS1 = 9.9661890075;
  if (x <= kX1) return EvaluateHermiteSegment(x, 0.0, 0.0, 32.0, kX1, kY1, kS1);
  return std::pow(x, 0.45454545454545453);
}

double dng_function_GammaEncode_2_2::EvaluateInverse(double y) const {
  // Same split as for gamma 1.8, with this curve's own kY1 as the limit.
  if (y > 0.0 && y < 0.0763027458) return dng_1d_function::EvaluateInverse(y);
  return std::pow(y, 2.2);
}

const dng_1d_function& dng_function_GammaEncode_2_2::Get() {
  static const dng_function_GammaEncode_2_2 instance;
  return instance;
}

// --------------------------------------------------------------- helpers

bool Is1DFunctionNearIdentity(const dng_1d_function& function, double tolerance,
                              uint32_t count) {
  if (function.IsIdentity()) return true;
  // The spacing leaves x = 1 unsampled: a count of 3 tests 0, 0.25, 0.5 and 0.75. Adding 1 as a
  // double avoids integer wraparound.
  const double step = 1.0 / (double(count) + 1.0);
  for (uint32_t i = 0; i <= count; i++) {
    const double x = i * step;
    if (std::fabs(x - function.Evaluate(x)) > tolerance) return false;
  }
  return true;
}
