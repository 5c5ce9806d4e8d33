/*
 * Converts an RGB display between colorants and chromaticities. PrimariesToXYZ solves for the
 * luminances at which the three primaries add up to the white; XYZToPrimaries projects each colour
 * to x, y and then runs PrimariesToXYZ on its own result to learn whether anything was lost on the
 * way.
 */
#include "chrel/icc/chrel_display_parameters.h"

#include <cmath>

namespace chrel {

namespace {

bool SameDoubleTriple(const double a[3], const double b[3]) {
  for (int k = 0; k < 3; ++k)
    if (!NearlyEqual(a[k], b[k], 0.001)) return false;
  return true;
}

// Scales a chromaticity to the given Y. The last line is Y * (1 - x - y) / y, so y must not be 0;
// PrimariesToXYZ rejects such primaries first.
void PrimaryXYZ(const double xy[2], double luminance, double out[3]) {
  const double x = xy[0], y = xy[1];
  out[0] = x * luminance / y;
  out[1] = luminance;
  out[2] = luminance * ((1 - x) / y - 1);
}

}  // namespace

bool NearlyEqual(double a, double b, double tolerance) {
  return std::fabs(a - b) < tolerance;
}

bool SameRGBDisplayParameters(const ChrelRGBDisplayParameters& a,
                              const ChrelRGBDisplayParameters& b) {
  for (int k = 0; k < 3; ++k)
    if (!NearlyEqual(a.gamma[k], b.gamma[k], 0.005)) return false;
  return SameDoubleTriple(a.red, b.red) && SameDoubleTriple(a.green, b.green) &&
         SameDoubleTriple(a.blue, b.blue) &&
         SameDoubleTriple(a.white, b.white) &&
         SameDoubleTriple(a.black, b.black);
}

bool PrimariesToXYZ(const ChrelRGBPrimaries& p,
                    ChrelRGBDisplayParameters& out) {
  const double xr = p.red[0], yr = p.red[1];
  const double xg = p.green[0], yg = p.green[1];
  const double xb = p.blue[0], yb = p.blue[1];
  const double xw = p.white[0], yw = p.white[1];
  if (yr < 1e-6 || yg < 1e-6 || yb < 1e-6) return false;
  const double d = (yr * (xg - xb) - yg * (xr - xb) + yb * (xr - xg)) * yw;
  // Primaries on one line, or a white y of 0, bring d to about 0. The negated test also turns away
  // NaN, which a plain d < 1e-6 would let through.
  if (!(std::fabs(d) >= 1e-6)) return false;
  const double lr = yr * ((xg - xb) * yw - yg * (xw - xb) + yb * (xw - xg)) / d;
  const double lg =
      -yg * ((xr - xb) * yw - yr * (xw - xb) + yb * (xw - xr)) / d;
  const double lb = yb * ((xr - xg) * yw - yr * (xw - xg) + yg * (xw - xr)) / d;
  PrimaryXYZ(p.red, lr, out.red);
  PrimaryXYZ(p.green, lg, out.green);
  PrimaryXYZ(p.blue, lb, out.blue);
  for (int k = 0; k < 3; ++k) {
    out.white[k] = out.red[k] + out.green[k] + out.blue[k];
    out.black[k] = 0;
    out.gamma[k] = p.gamma;
  }
  return true;
}

void XYToChromaticity(double x, double y, double z, double xy[2]) {
  double s = x + y + z;
  if (s == 0) s = 1;
  double cy = y / s;
  // y is clamped before x because the upper bound of x depends on it. An all-zero triple ends as x
  // = 0, y = 0.0001, so later divisions by y stay finite.
  cy = cy < 0.0001 ? 0.0001 : (cy > 1 ? 1 : cy);
  double cx = x / s;
  cx = cx < 0 ? 0 : cx;
  cx = cx > 1 - cy ? 1 - cy : cx;
  xy[0] = cx;
  xy[1] = cy;
}

bool XYZToPrimaries(const ChrelRGBDisplayParameters& parameters,
                    ChrelRGBPrimaries& primaries, bool& exact) {
  primaries.gamma = parameters.gamma[1];
  XYToChromaticity(parameters.red[0], parameters.red[1], parameters.red[2],
                   primaries.red);
  XYToChromaticity(parameters.green[0], parameters.green[1],
                   parameters.green[2], primaries.green);
  XYToChromaticity(parameters.blue[0], parameters.blue[1], parameters.blue[2],
                   primaries.blue);
  XYToChromaticity(parameters.white[0], parameters.white[1],
                   parameters.white[2], primaries.white);
  ChrelRGBDisplayParameters rebuilt;
  if (!PrimariesToXYZ(primaries, rebuilt)) return false;
  // Differing gammas, a white Y other than 1 or a black above 0 cannot survive the round trip:
  // they clear `exact`, yet the call still succeeds.
  exact = SameRGBDisplayParameters(parameters, rebuilt);
  return true;
}

}  // namespace chrel
