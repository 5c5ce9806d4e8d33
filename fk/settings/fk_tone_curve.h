// The settings' point curve: up to 16 integer control points (x, y) in
// 0..255, as the adjustment settings store and edit it. The recipe's user
// tone curve is one of these.
#pragma once

#include <cstdint>

class dng_spline_solver;

class fk_tone_curve {
 public:
  static constexpr int32_t kMaxPoints = 16;

  // One control point; stored y first, as in the settings record.
  struct point {
    int32_t y = 0;
    int32_t x = 0;
  };

  // The linear curve (0, 0), (255, 255).
  fk_tone_curve() { Reset(); }

  void Reset();

  // Count 2..16, every coordinate in 0..255, x strictly increasing.
  bool IsValid() const;

  // Loads the points as (x / 255, y / 255) and solves. A curve that fails
  // IsValid acts as the linear curve: the solver cannot take fewer than two
  // knots or inputs out of order.
  void SetupSpline(dng_spline_solver& solver) const;

  bool operator==(const fk_tone_curve& other) const;
  bool operator!=(const fk_tone_curve& other) const {
    return !(*this == other);
  }

  int32_t fCount = 0;
  point fPoint[kMaxPoints];
};
