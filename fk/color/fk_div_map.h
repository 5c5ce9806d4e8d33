// A one-parameter rational curve on [0, 1] that moves one chosen point to
// a chosen position: the parametric tone curve and split toning place
// their split points with it.
#pragma once

#include "dng/color/dng_1d_function.h"

class fk_div_map : public dng_1d_function {
 public:
  // Maps 0 to 0, 1 to 1 and `a` to `b`.
  fk_div_map(double a, double b);

  bool IsIdentity() const override { return fK == 1.0; }
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

  double K() const { return fK; }

 private:
  double fK;
};
