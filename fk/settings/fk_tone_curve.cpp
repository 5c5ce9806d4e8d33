#include "fk/settings/fk_tone_curve.h"

#include "dng/color/dng_spline.h"

void fk_tone_curve::Reset() {
  fCount = 2;
  for (point& p : fPoint) p = point();
  fPoint[1].x = 255;
  fPoint[1].y = 255;
}

bool fk_tone_curve::IsValid() const {
  if (fCount < 2 || fCount > kMaxPoints) return false;
  for (int32_t i = 0; i < fCount; ++i) {
    const point& p = fPoint[i];
    if (p.x < 0 || p.x > 255 || p.y < 0 || p.y > 255) return false;
    if (i > 0 && p.x <= fPoint[i - 1].x) return false;
  }
  return true;
}

void fk_tone_curve::SetupSpline(dng_spline_solver& solver) const {
  solver.Reset();
  if (IsValid()) {
    for (int32_t i = 0; i < fCount; ++i)
      solver.Add(fPoint[i].x / 255.0, fPoint[i].y / 255.0);
  } else {
    solver.Add(0.0, 0.0);
    solver.Add(1.0, 1.0);
  }
  solver.Solve();
}

bool fk_tone_curve::operator==(const fk_tone_curve& other) const {
  if (fCount != other.fCount) return false;
  const int32_t n =
      fCount < 0 ? 0 : (fCount > kMaxPoints ? kMaxPoints : fCount);
  for (int32_t i = 0; i < n; ++i)
    if (fPoint[i].x != other.fPoint[i].x || fPoint[i].y != other.fPoint[i].y)
      return false;
  return true;
}
