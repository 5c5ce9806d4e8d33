/*
 * Keeps an ordered list of curve points and hands it to a spline solver. Points are stored as
 * given, without sorting or checking, so IsValid should be asked before SolveInto.
 */
#include "dng/color/dng_tone_curve.h"

#include <cstddef>

#include "dng/color/dng_spline.h"

dng_curve_point_list::dng_curve_point_list() { SetLinear(); }

dng_curve_point_list::~dng_curve_point_list() = default;

void dng_curve_point_list::SetLinear() {
  fPoints.clear();
  fPoints.push_back(dng_point_real64(0.0, 0.0));
  fPoints.push_back(dng_point_real64(1.0, 1.0));
}

void dng_curve_point_list::Clear() { fPoints.clear(); }

void dng_curve_point_list::Add(const dng_point_real64& point) {
  fPoints.push_back(point);
}

bool dng_curve_point_list::IsValid() const {
  if (fPoints.size() < 2) return false;
  for (size_t i = 0; i < fPoints.size(); i++) {
    const dng_point_real64& p = fPoints[i];
    // Written so that NaN coordinates fail.
    if (!(p.h >= 0.0 && p.h <= 1.0 && p.v >= 0.0 && p.v <= 1.0)) return false;
    // Equal inputs fail too, since the solver divides by the difference between neighbours.
    if (i > 0 && !(p.h > fPoints[i - 1].h)) return false;
  }
  return true;
}

bool dng_curve_point_list::IsLinear() const {
  // Compares the points, not the shape: (0, 0), (0.5, 0.5), (1, 1) is straight but not linear
  // here.
  return *this == dng_curve_point_list();
}

bool dng_curve_point_list::operator==(const dng_curve_point_list& other) const {
  if (fPoints.size() != other.fPoints.size()) return false;
  for (size_t i = 0; i < fPoints.size(); i++)
    if (!(fPoints[i] == other.fPoints[i])) return false;
  return true;
}

void dng_curve_point_list::SolveInto(dng_spline_solver& solver) const {
  // Drops knots left from an earlier curve.
  solver.Reset();
  for (const dng_point_real64& p : fPoints) solver.Add(p.h, p.v);
  solver.Solve();
}
