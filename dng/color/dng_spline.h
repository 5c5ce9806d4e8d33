// Cubic spline with continuous second derivative through a list of knots.
#pragma once

#include <vector>

#include "dng/color/dng_1d_function.h"

class dng_spline_solver : public dng_1d_function {
 public:
  dng_spline_solver();
  ~dng_spline_solver() override;

  void Reset();
  // Knots are added in increasing x.
  void Add(double x, double y);
  // Needs at least two knots.
  void Solve();

  bool IsIdentity() const override;
  // Held flat beyond the end knots.
  double Evaluate(double x) const override;

 protected:
  std::vector<double> X;
  std::vector<double> Y;
  std::vector<double> S;
};

// Cubic Hermite segment from (x0, y0) with slope s0 to (x1, y1) with slope s1.
double EvaluateHermiteSegment(double x, double x0, double y0, double s0,
                              double x1, double y1, double s1);
