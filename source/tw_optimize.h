// A derivative-free minimiser for later fits: Powell's direction-set method
// over line minimisations (bracketing, then Brent's method), and a
// golden-section search for one variable. Everything runs in single
// precision. The line-minimisation state is process-wide, so only one
// minimisation may run at a time and none may start inside an objective.
#pragma once

#include <cstdint>
#include <vector>

namespace Project {

// The objective of n variables: x is 1-based (x[0] is present and ignored,
// x[1..n] hold the variables).
using PowellObjective = float (*)(const float* x, void* user);
// A function of one variable.
using LineObjective = float (*)(float x, void* user);

class PowellOptimizer {
 public:
  // The working vectors hold 4096 floats, element 0 unused.
  static constexpr uint32_t kMaxDimension = 4095;
  // A NaN objective never meets the stopping test; the run ends here with
  // the best point seen.
  static constexpr uint32_t kMaxIterations = 200;

  // 1 <= n <= kMaxDimension, else "PowellOptimizer: bad dim".
  explicit PowellOptimizer(uint32_t n);

  // Exactly n values, else "PowellOptimizer::SetInitialValues (): bad dim".
  void SetInitialValues(const std::vector<float>& values);

  // Runs from the initial values with the current directions (which the
  // run rearranges) and stores the n coordinates of the minimum found.
  bool Minimize(PowellObjective objective, void* user,
                std::vector<float>& result);

  uint32_t Dimension() const { return fDimension; }
  // (n + 1) x (n + 1), element (i, j) at i * (n + 1) + j; direction k is
  // column k.
  const std::vector<float>& Directions() const { return fDirections; }
  // Outer iterations of the last Minimize.
  uint32_t Iterations() const { return fIterations; }

 private:
  uint32_t fDimension;
  std::vector<float> fInitialValues;
  std::vector<float> fDirections;
  float fTolerance = 0.0001f;
  uint32_t fIterations = 0;
};

// Refines the bracket ax < bx < cx (or reversed) around a minimum of g to
// the fractional tolerance tol; stores the abscissa in xmin and returns
// g(xmin).
float GoldenSectionSearch(float ax, float bx, float cx, LineObjective g,
                          float tol, float& xmin, void* user);

}  // namespace Project
