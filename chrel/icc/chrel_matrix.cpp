/*
 * Provides the 3-by-4 matrix arithmetic for colour conversion, Bradford white adaptation, and
 * numeric helpers for curves, point lists and four-float vectors. A matrix maps a triple by its
 * 3-by-3 part and then adds column 3 as an offset; Concat and Invert treat it as that whole map.
 * MakeBradfordAdaptation builds on both. Invert, ScaleRowsToWhite and MakeBradfordAdaptation leave
 * their target untouched when they return false.
 */
#include "chrel/icc/chrel_matrix.h"

#include <algorithm>
#include <cmath>

namespace chrel {

namespace {

constexpr double kBradford[3][3] = {{0.8951, 0.2664, -0.1614},
                                    {-0.7502, 1.7135, 0.0367},
                                    {0.0389, -0.0685, 1.0296}};

}  // namespace

// Depends on a default-constructed matrix being all zero, as the diagonal in
// MakeBradfordAdaptation does too.
void ChrelMatrix3by4::SetZero() { *this = ChrelMatrix3by4(); }

void ChrelMatrix3by4::SetIdentity() {
  SetZero();
  for (int r = 0; r < 3; ++r) c[r][r] = 1.0;
}

void ChrelMatrix3by4::SetBradford() {
  SetZero();
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) c[r][k] = kBradford[r][k];
}

void ChrelMatrix3by4::SetLCompandedToLab() {
  SetZero();
  c[0][1] = 1.6;
  c[1][0] = 625.0 / 232.0;
  c[1][1] = -625.0 / 232.0;
  c[1][3] = 0.5;
  c[2][1] = 125.0 / 116.0;
  c[2][2] = -125.0 / 116.0;
  c[2][3] = 0.5;
}

bool ChrelMatrix3by4::SetLabToLCompanded() {
  SetLCompandedToLab();
  return Invert();
}

void ChrelMatrix3by4::SetFromColumns(const double values[9]) {
  SetZero();
  // The input is listed column by column: values[1] lands in row 1, column 0.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) c[r][k] = values[3 * k + r];
}

bool ChrelMatrix3by4::Invert() {
  using L = long double;
  const L a = c[0][0], b = c[0][1], d = c[0][2];
  const L e = c[1][0], f = c[1][1], g = c[1][2];
  const L h = c[2][0], i = c[2][1], j = c[2][2];
  const L cof00 = f * j - g * i, cof01 = -(e * j - g * h),
          cof02 = e * i - f * h;
  const L det = a * cof00 + b * cof01 + d * cof02;
  // Written as a negated comparison so that a NaN determinant is refused as well. The limit is
  // absolute, so a matrix of very small entries also fails: 0.005 times the identity has a
  // determinant of 1.25e-7.
  if (!(std::fabs(det) > 1e-6L)) return false;
  ChrelMatrix3by4 inv;
  inv.c[0][0] = double(cof00 / det);
  inv.c[0][1] = double(-(b * j - d * i) / det);
  inv.c[0][2] = double((b * g - d * f) / det);
  inv.c[1][0] = double(cof01 / det);
  inv.c[1][1] = double((a * j - d * h) / det);
  inv.c[1][2] = double(-(a * g - d * e) / det);
  inv.c[2][0] = double(cof02 / det);
  inv.c[2][1] = double(-(a * i - b * h) / det);
  inv.c[2][2] = double((a * f - b * e) / det);
  // From y = Mx + t follows x = M⁻¹y − M⁻¹t. This reads the old offsets, so it must come before
  // the assignment to *this.
  for (int r = 0; r < 3; ++r)
    inv.c[r][3] = -(inv.c[r][0] * c[0][3] + inv.c[r][1] * c[1][3] +
                    inv.c[r][2] * c[2][3]);
  *this = inv;
  return true;
}

void ChrelMatrix3by4::Concat(ChrelMatrix3by4& result, const ChrelMatrix3by4& a,
                             const ChrelMatrix3by4& b) {
  // Built in a local so that `result` may be the same object as `a` or `b`.
  ChrelMatrix3by4 out;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 4; ++k) {
      double v = 0;
      for (int m = 0; m < 3; ++m) v += a.c[r][m] * b.c[m][k];
      // The product applies b first and then a. The implied fourth row is 0 0 0 1, so a's own
      // offset enters only the last column.
      if (k == 3) v += a.c[r][3];
      out.c[r][k] = v;
    }
  }
  result = out;
}

void ChrelMatrix3by4::Apply(double& x, double& y, double& z) const {
  const double in[3] = {x, y, z};
  double out[3];
  for (int r = 0; r < 3; ++r)
    out[r] = c[r][0] * in[0] + c[r][1] * in[1] + c[r][2] * in[2] + c[r][3];
  x = out[0];
  y = out[1];
  z = out[2];
}

bool ChrelMatrix3by4::ScaleRowsToWhite(double x, double y, double z,
                                       double tolerance) {
  const double white[3] = {x, y, z};
  double factor[3];
  for (int r = 0; r < 3; ++r) {
    const double sum = c[r][0] + c[r][1] + c[r][2];
    if (!(sum > 0.1)) return false;
    // Scales the row so that input (1, 1, 1) lands exactly on the white, offset included. A row
    // sum of 0.95 with no offset and a white of 0.9642 gives 1.0149, which a tolerance of 0.01
    // refuses.
    factor[r] = (white[r] - c[r][3]) / sum;
  }
  // All three factors are checked before any row changes, so a refusal leaves no half-scaled
  // matrix.
  for (int r = 0; r < 3; ++r)
    if (!(factor[r] >= 1 - tolerance && factor[r] <= 1 + tolerance))
      return false;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) c[r][k] *= factor[r];
  return true;
}

void ChrelMatrix3by4::Quantize(double steps) {
  for (int r = 0; r < 3; ++r) {
    const double offset = std::round(c[r][3] * steps) / steps;
    // The rounding error moves along the row, starting with the offset. At 10 steps, an offset of
    // 0.04 becomes 0 and a following 0.32 is rounded as 0.36, to 0.4. The result for (1, 1, 1)
    // thus stays within half a step.
    double carry = c[r][3] - offset;
    c[r][3] = offset;
    for (int k = 0; k < 3; ++k) {
      const double wanted = c[r][k] + carry;
      const double stored = std::round(wanted * steps) / steps;
      carry = wanted - stored;
      c[r][k] = stored;
    }
  }
}

bool MakeBradfordAdaptation(ChrelMatrix3by4& result,
                            const double sourceWhite[3],
                            const double destinationWhite[3]) {
  ChrelMatrix3by4 bradford;
  bradford.SetBradford();
  double s[3] = {sourceWhite[0], sourceWhite[1], sourceWhite[2]};
  double d[3] = {destinationWhite[0], destinationWhite[1], destinationWhite[2]};
  bradford.Apply(s);
  bradford.Apply(d);
  // The scale factors are ratios of these responses, so zero, negative or NaN values cannot be
  // used.
  for (int k = 0; k < 3; ++k)
    if (!(s[k] > 0) || !(d[k] > 0)) return false;
  ChrelMatrix3by4 diagonal;
  for (int k = 0; k < 3; ++k) diagonal.c[k][k] = d[k] / s[k];
  ChrelMatrix3by4 inverse = bradford;
  if (!inverse.Invert()) return false;
  ChrelMatrix3by4 scaled;
  // Applied right to left: into the Bradford space, scaled there, then back, so the source white
  // lands on the destination white.
  ChrelMatrix3by4::Concat(scaled, diagonal, bradford);
  ChrelMatrix3by4::Concat(result, inverse, scaled);
  return true;
}

double ProjectOntoSegment(const double a[3], const double p[3],
                          const double b[3]) {
  double d = 0, dot = 0;
  for (int k = 0; k < 3; ++k) {
    d += (b[k] - a[k]) * (b[k] - a[k]);
    dot += (p[k] - a[k]) * (b[k] - a[k]);
  }
  // Coinciding end points have no direction; the position is then 0. Otherwise, for a = (0,0,0), b
  // = (2,0,0) and p = (0.5,1,0), the result is 1/4.
  if (d == 0) return 0;
  return std::clamp(dot / d, 0.0, 1.0);
}

void ProjectPointsOntoSegment(const double (*points)[3], uint32_t count,
                              double* out) {
  if (count == 0) return;
  // The first and last points define the segment, so they yield 0 and 1 unless they coincide.
  for (uint32_t i = 0; i < count; ++i)
    out[i] = ProjectOntoSegment(points[0], points[i], points[count - 1]);
}

double EstimateCurveGamma(const double* v, uint32_t n, uint8_t& flag) {
  // `flag` is only ever cleared, never set, so the caller must set it beforehand to learn whether
  // a pure power fits.
  if (n < 2) {
    flag = 0;
    return 2.2;
  }
  auto x = [n](uint32_t i) { return double(i) / double(n - 1); };
  bool srgb = true;
  // Skips both end points. Two samples therefore leave nothing to test and count as sRGB, giving
  // 2.2.
  for (uint32_t i = 1; i + 1 < n; ++i) {
    const double xi = x(i);
    const double curve =
        xi <= 0.03928 ? xi / 12.92 : std::pow((xi + 0.055) / 1.055, 2.4);
    if (std::fabs(v[i] - curve) > 0.001) {
      srgb = false;
      break;
    }
  }
  if (srgb) {
    flag = 0;
    return 2.2;
  }
  double sum = 0;
  uint32_t used = 0;
  for (uint32_t i = 1; i + 1 < n; ++i) {
    const double xi = x(i);
    // Dark samples at or below x/8 are left out of the average, which also keeps the logarithm's
    // argument positive. A sample of 0.25 at x = 0.5 contributes an exponent of 2.
    if (v[i] > xi / 8) {
      sum += std::log(v[i]) / std::log(xi);
      ++used;
    }
  }
  const double exponent = used ? sum / used : 1.0;
  for (uint32_t i = 1; i + 1 < n; ++i) {
    const double xi = x(i);
    // Both curves are raised to at least x/8, so differences below that line do not clear the
    // flag.
    const double a = std::max(v[i], xi / 8);
    const double b = std::max(std::pow(xi, exponent), xi / 8);
    if (std::fabs(a - b) > 0.001) flag = 0;
  }
  return exponent;
}

bool IsStraightAlongY(const double (*p)[3], uint32_t n) {
  if (n == 0) return false;
  const double dy = p[n - 1][1] - p[0][1];
  // Also refuses a single point, whose Y range is zero.
  if (!(dy > 0)) return false;
  const double slope0 = (p[n - 1][0] - p[0][0]) / dy;
  const double slope2 = (p[n - 1][2] - p[0][2]) / dy;
  for (uint32_t i = 0; i < n; ++i) {
    const double t = p[i][1] - p[0][1];
    // Deviation is measured at equal Y from the line through the end points, not at right angles
    // to it.
    if (std::fabs(p[i][0] - (p[0][0] + slope0 * t)) > 0.001) return false;
    if (std::fabs(p[i][2] - (p[0][2] + slope2 * t)) > 0.001) return false;
  }
  return true;
}

ChrelFloat4 ChrelFloat4::Clamped(float a, float b, float c, float d, float low,
                                 float high) {
  auto limit = [&](float x) {
    // A NaN fails both comparisons and passes through unchanged.
    x = x < low ? low : x;
    return x > high ? high : x;
  };
  return Make(limit(a), limit(b), limit(c), limit(d));
}

void ChrelFloat4::Add(const ChrelFloat4& other) {
  for (int k = 0; k < 4; ++k) v[k] += other.v[k];
}

ChrelFloat4 ChrelFloat4::Sum(const ChrelFloat4& a, const ChrelFloat4& b) {
  ChrelFloat4 r = a;
  r.Add(b);
  return r;
}

ChrelFloat4 ChrelFloat4::Difference(const ChrelFloat4& a,
                                    const ChrelFloat4& b) {
  ChrelFloat4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = a.v[k] - b.v[k];
  return r;
}

void ChrelFloat4::Scale(float factor) {
  for (float& x : v) x *= factor;
}

float ChrelFloat4::Largest() const {
  return std::max({v[0], v[1], v[2], v[3]});
}

float ChrelFloat4::Smallest() const {
  return std::min({v[0], v[1], v[2], v[3]});
}

float ChrelFloat4::LargestAbsolute() const {
  return std::max(
      {std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2]), std::fabs(v[3])});
}

float ChrelPowInt(float x, int n) {
  const bool negative = n < 0;
  // In unsigned arithmetic so the most negative exponent has a magnitude.
  unsigned m = negative ? 0u - unsigned(n) : unsigned(n);
  float result = 1.0f;
  float base = x;
  while (m) {
    // Multiplies in the squares named by the exponent's bits: 5 is binary 101, so the result is x
    // times x⁴. An exponent of 0 gives 1 for any x.
    if (m & 1) result *= base;
    base *= base;
    m >>= 1;
  }
  return negative ? 1.0f / result : result;
}

}  // namespace chrel
