/*
 * Converts between CIE xy chromaticity and a temperature and tint pair by way of the (u, v) plane.
 * Both directions interpolate between neighbouring rows of one table, in reciprocal temperature,
 * and measure tint as a distance along the blended line direction. Their tint scales, -3000 and
 * -1/3000, must stay reciprocal for a round trip to hold.
 */
#include "dng/color/dng_temperature.h"

#include <cmath>

namespace {

// Robertson's isotemperature lines in CIE 1960 (u, v): reciprocal
// megakelvin, the black-body point, and the slope of the line.
struct IsotempRow {
  double r;
  double u;
  double v;
  double t;
};

constexpr IsotempRow kIsotemp[31] = {
    {0, 0.18006, 0.26352, -0.24341},
    {10, 0.18066, 0.26589, -0.25479},
    {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},
    {40, 0.18293, 0.27407, -0.30470},
    {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},
    {70, 0.18611, 0.28342, -0.37915},
    {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},
    {100, 0.19032, 0.29326, -0.47888},
    {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471},
    {175, 0.20525, 0.31647, -0.84901},
    {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},
    {250, 0.22511, 0.33439, -1.4512},
    {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},
    {325, 0.24792, 0.34655, -2.4681},  // the published value; 0.24702 is a typo
    {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},
    {400, 0.27218, 0.35407, -4.3633},
    {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},
    {475, 0.29685, 0.35823, -8.5955},
    {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},
    {550, 0.32129, 0.36011, -23.325},
    {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};

// Unit direction (1, t) / |(1, t)| of an isotemperature line.
void LineDirection(const IsotempRow& row, double& du, double& dv) {
  const double len = std::sqrt(1.0 + row.t * row.t);
  du = 1.0 / len;
  dv = row.t / len;
}

}  // namespace

dng_temperature_tint::dng_temperature_tint(const dng_chroma_xy& xy) {
  SetFromChromaticity(xy);
}

void dng_temperature_tint::SetFromChromaticity(const dng_chroma_xy& xy) {
  const double d = 1.5 - xy.x + 6.0 * xy.y;
  const double u = 2.0 * xy.x / d;
  const double v = 3.0 * xy.y / d;

  double lastDt = 0.0;
  double lastDu = 0.0;
  double lastDv = 0.0;

  for (int j = 1; j <= 30; j++) {
    double du = 0.0;
    double dv = 0.0;
    LineDirection(kIsotemp[j], du, dv);

    // Signed distance of the point from line j. It is positive until the search reaches the line
    // or passes it, so the first value at or below 0 closes the bracket.
    double dt = (v - kIsotemp[j].v) * du - (u - kIsotemp[j].u) * dv;

    if (dt <= 0.0 || j == 30) {
      // A point beyond the last line is pinned to it, which gives 1.0e6 / 600, about 1667 K.
      if (dt > 0.0) dt = 0.0;
      dt = -dt;

      const double f = (j == 1) ? 0.0 : dt / (lastDt + dt);

      fTemperature =
          1.0e6 / (kIsotemp[j - 1].r * f + kIsotemp[j].r * (1.0 - f));

      const double uu = u - (kIsotemp[j - 1].u * f + kIsotemp[j].u * (1.0 - f));
      const double vv = v - (kIsotemp[j - 1].v * f + kIsotemp[j].v * (1.0 - f));

      double Du = du * (1.0 - f) + lastDu * f;
      double Dv = dv * (1.0 - f) + lastDv * f;
      // A blend of two unit vectors is shorter than 1, so it is rescaled before it measures a
      // length.
      const double len = std::sqrt(Du * Du + Dv * Dv);
      Du /= len;
      Dv /= len;

      // Displacement towards larger v and smaller u gives positive tint; 0.01 along the direction
      // gives -30.
      fTint = (uu * Du + vv * Dv) * -3000.0;
      return;
    }

    lastDt = dt;
    lastDu = du;
    lastDv = dv;
  }
}

dng_chroma_xy dng_temperature_tint::ToChromaticity() const {
  // The temperature must not be 0.
  const double r = 1.0e6 / fTemperature;

  // Stays at the last pair when r is 600 or more, and w then goes to 0 or below and extrapolates.
  // At 5000 K, r is 200, i is 14 and w is 1, so zero tint gives about (0.3451, 0.3516).
  int i = 29;
  for (int k = 0; k <= 29; k++) {
    if (r < kIsotemp[k + 1].r) {
      i = k;
      break;
    }
  }

  const IsotempRow& a = kIsotemp[i];
  const IsotempRow& b = kIsotemp[i + 1];
  const double w = (b.r - r) / (b.r - a.r);

  const double ub = a.u * w + b.u * (1.0 - w);
  const double vb = a.v * w + b.v * (1.0 - w);

  double du1 = 0.0, dv1 = 0.0, du2 = 0.0, dv2 = 0.0;
  LineDirection(a, du1, dv1);
  LineDirection(b, du2, dv2);
  double Du = du1 * w + du2 * (1.0 - w);
  double Dv = dv1 * w + dv2 * (1.0 - w);
  const double len = std::sqrt(Du * Du + Dv * Dv);
  Du /= len;
  Dv /= len;

  const double offset = fTint * -0.0003333333333333333;
  const double u = ub + Du * offset;
  const double v = vb + Dv * offset;

  dng_chroma_xy xy;
  xy.x = 1.5 * u / (u - 4.0 * v + 2.0);
  xy.y = v / (u - 4.0 * v + 2.0);
  return xy;
}
