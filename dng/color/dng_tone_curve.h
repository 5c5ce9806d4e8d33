// A tone curve as control points in the unit square (h = input, v = output).
#pragma once

#include <cstdint>
#include <vector>

#include "dng/base/dng_point.h"

class dng_spline_solver;

class dng_curve_point_list {
 public:
  // A new list is the linear curve (0, 0), (1, 1).
  dng_curve_point_list();
  dng_curve_point_list(const dng_curve_point_list& other) = default;
  dng_curve_point_list& operator=(const dng_curve_point_list& other) = default;
  ~dng_curve_point_list();

  void SetLinear();
  void Clear();
  void Add(const dng_point_real64& point);

  uint32_t Count() const { return uint32_t(fPoints.size()); }
  const dng_point_real64& Point(uint32_t index) const { return fPoints[index]; }
  const std::vector<dng_point_real64>& Points() const { return fPoints; }
  std::vector<dng_point_real64>& Points() { return fPoints; }

  // At least two points, all coordinates in [0, 1], inputs strictly
  // increasing.
  bool IsValid() const;
  bool IsLinear() const;
  bool IsNull() const { return fPoints.empty(); }

  bool operator==(const dng_curve_point_list& other) const;
  bool operator!=(const dng_curve_point_list& other) const {
    return !(*this == other);
  }

  // Resets the solver, adds every point and solves. The list must be valid.
  void SolveInto(dng_spline_solver& solver) const;

 private:
  std::vector<dng_point_real64> fPoints;
};
