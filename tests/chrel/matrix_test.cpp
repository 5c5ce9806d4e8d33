/*
 * Checks the numeric behaviour of the colour matrix and its helpers: inversion, concatenation,
 * white scaling, quantising, chromatic adaptation, segment projection, gamma estimation and
 * four-float vectors. Inputs are built in place or by two small helpers, one for diagonal matrices
 * and one for sampled curves. Results are compared with values worked out by hand or with the
 * identity matrix. Exact comparison is kept for results that doubles or floats can hold exactly,
 * and a small tolerance is used where rounding may enter. The refusal cases matter as much as the
 * results, since callers learn of unusable input through a false return or a cleared flag.
 */
#include "chrel/icc/chrel_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace matrix_test {

using namespace chrel;

// Writes just the diagonal, so the tests rely on a default-constructed matrix holding zeros in its
// other entries, the offset column included.
ChrelMatrix3by4 Diagonal(double a, double b, double c) {
  ChrelMatrix3by4 m;
  m.c[0][0] = a;
  m.c[1][1] = b;
  m.c[2][2] = c;
  return m;
}

TEST(ChrelMatrix3by4, InvertsOnlyAboveTheDeterminantThreshold) {
  // The determinant here is 1e-6, which still counts as singular, while 2e-6 further down is
  // accepted.
  ChrelMatrix3by4 m = Diagonal(1e-6, 1, 1);
  // A nonzero offset makes a partly written result visible, because a refused inversion must leave
  // all twelve entries as they were.
  m.c[0][3] = 5;
  const ChrelMatrix3by4 before = m;
  EXPECT_FALSE(m.Invert());
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m.c[r][k], before.c[r][k]);

  m = Diagonal(2e-6, 1, 1);
  m.c[0][3] = 1;
  ASSERT_TRUE(m.Invert());
  // 1 / 2e-6 is 500000, and the offset of 1 is scaled by the same factor and negated.
  EXPECT_NEAR(m.c[0][0], 500000, 1e-6);
  EXPECT_NEAR(m.c[0][3], -500000, 1e-6);

  // A general matrix times its inverse is the identity.
  ChrelMatrix3by4 g;
  const double values[12] = {0.4,  0.35, 0.18, 0.1,  0.21, 0.72,
                             0.07, -0.2, 0.02, 0.12, 0.95, 0.3};
  // The list is row by row with four entries to a row, so k = 6 lands in row 1, column 2 and holds
  // 0.07.
  for (int k = 0; k < 12; ++k) g.c[k / 4][k % 4] = values[k];
  ChrelMatrix3by4 inverse = g;
  ASSERT_TRUE(inverse.Invert());
  ChrelMatrix3by4 product;
  // The offset column is part of the check: it must cancel to zero, which fails if the inverse
  // handles the 3 by 3 part alone.
  ChrelMatrix3by4::Concat(product, inverse, g);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(product.c[r][k], (r == k) ? 1.0 : 0.0, 1e-12);
}

TEST(ChrelMatrix3by4, ConcatAppliesTheSecondFirst) {
  ChrelMatrix3by4 translate;
  translate.SetIdentity();
  translate.c[0][3] = 1;
  translate.c[1][3] = 2;
  ChrelMatrix3by4 scale = Diagonal(2, 3, 4);
  ChrelMatrix3by4 both;
  // The point is scaled and then moved, giving 1 * 2 + 1 = 3 in the first component. The other
  // order would give (1 + 1) * 2 = 4.
  ChrelMatrix3by4::Concat(both, translate, scale);
  double p[3] = {1, 1, 1};
  both.Apply(p);
  EXPECT_EQ(p[0], 3);  // 1 * 2 + 1
  EXPECT_EQ(p[1], 5);  // 1 * 3 + 2
  EXPECT_EQ(p[2], 4);
}

TEST(ChrelMatrix3by4, FixedMatricesAndColumns) {
  ChrelMatrix3by4 toLab;
  toLab.SetLCompandedToLab();
  ChrelMatrix3by4 fromLab;
  ASSERT_TRUE(fromLab.SetLabToLCompanded());
  ChrelMatrix3by4 round;
  // Going to Lab and back must cancel out, which ties the two fixed matrices to each other.
  ChrelMatrix3by4::Concat(round, fromLab, toLab);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(round.c[r][k], (r == k) ? 1.0 : 0.0, 1e-12);
  // L* = 100 for all three components (white) is Lab (1, 0.5, 0.5).
  double white[3] = {100.0 / 160, 100.0 / 160, 100.0 / 160};
  toLab.Apply(white);
  EXPECT_NEAR(white[0], 1, 1e-12);
  EXPECT_NEAR(white[1], 0.5, 1e-12);
  EXPECT_NEAR(white[2], 0.5, 1e-12);

  const double columns[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ChrelMatrix3by4 m;
  // Three consecutive numbers fill one column, so entry 3 * k + r goes to row r, column k. The
  // offset column ends up zero.
  m.SetFromColumns(columns);
  EXPECT_EQ(m.c[0][1], 4);
  EXPECT_EQ(m.c[2][0], 3);
  EXPECT_EQ(m.c[1][3], 0);
}

TEST(ChrelMatrix3by4, ScaleRowsToWhiteKeepsOffsetsAndRefusesBadRows) {
  ChrelMatrix3by4 m;
  m.SetIdentity();
  m.c[0][1] = 0.5;  // row 0 sums to 1.5
  m.c[2][3] = 0.1;
  // The factor of a row is (white - offset) / row sum. Row 0 gives 1.53 / 1.5 = 1.02, and row 2
  // gives (1.05 - 0.1) / 1 = 0.95, so that with its untouched offset it reaches 1.05.
  ASSERT_TRUE(m.ScaleRowsToWhite(1.53, 1.0, 1.05, 0.05));
  EXPECT_NEAR(m.c[0][0], 1.02, 1e-12);
  EXPECT_NEAR(m.c[0][1], 0.51, 1e-12);
  EXPECT_NEAR(m.c[2][2], 0.95, 1e-12);
  EXPECT_EQ(m.c[2][3], 0.1);

  ChrelMatrix3by4 small = Diagonal(1, 1, 0.1);
  // The last row would need a factor of exactly 1, well inside the tolerance, yet it is refused
  // because its sum of 0.1 is too small to divide by.
  EXPECT_FALSE(small.ScaleRowsToWhite(1, 1, 0.1, 0.5));
  ChrelMatrix3by4 far;
  far.SetIdentity();
  const ChrelMatrix3by4 before = far;
  // Rows 0 and 1 fit, but row 2 needs a factor of 1.2 where at most 1.1 is allowed.
  EXPECT_FALSE(far.ScaleRowsToWhite(1.0, 1.0, 1.2, 0.1));
  EXPECT_EQ(far.c[0][0], before.c[0][0]) << "nothing changes";
  // In doubles 1.1 - 1 comes out slightly above 0.1 while 1 + 0.1 equals 1.1, so the way the limit
  // is compared decides this case.
  EXPECT_TRUE(far.ScaleRowsToWhite(1.0, 1.0, 1.1, 0.1)) << "bounds count";
}

TEST(ChrelMatrix3by4, QuantizeKeepsEachRowTotal) {
  ChrelMatrix3by4 m;
  const double values[12] = {0.41245643, 0.35757608, 0.18043748, 0.00001,
                             0.21267285, 0.71515217, 0.07217500, -0.3333333,
                             0.01933390, 0.11919203, 0.95030407, 1e-9};
  for (int k = 0; k < 12; ++k) m.c[k / 4][k % 4] = values[k];
  const ChrelMatrix3by4 before = m;
  m.Quantize(65536);
  for (int r = 0; r < 3; ++r) {
    double sumBefore = 0, sumAfter = 0;
    for (int k = 0; k < 4; ++k) {
      // Multiplying by a power of two is exact, so the comparison with the rounded value needs no
      // tolerance.
      const double scaled = m.c[r][k] * 65536;
      EXPECT_EQ(scaled, std::round(scaled)) << r << "," << k;
      sumBefore += before.c[r][k];
      sumAfter += m.c[r][k];
    }
    // The limit is half of one 1/65536 step for the whole row, offset included. Rounding the four
    // entries independently could miss the total by up to two steps.
    EXPECT_LE(std::fabs(sumAfter - sumBefore), 1.0 / 131072) << r;
  }
}

TEST(ChrelMatrixMaths, BradfordBetweenEqualWhitesIsTheIdentity) {
  const double d50[3] = {0.9642, 1.0, 0.8249};
  ChrelMatrix3by4 m;
  ASSERT_TRUE(MakeBradfordAdaptation(m, d50, d50));
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(m.c[r][k], (r == k) ? 1.0 : 0.0, 1e-12);
  const double d65[3] = {0.9505, 1.0, 1.0891};
  ASSERT_TRUE(MakeBradfordAdaptation(m, d65, d50));
  double white[3] = {d65[0], d65[1], d65[2]};
  m.Apply(white);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(white[k], d50[k], 1e-12);
  // A black source white has zero cone responses, which leaves nothing to divide by.
  const double black[3] = {0, 0, 0};
  EXPECT_FALSE(MakeBradfordAdaptation(m, black, d50));
}

TEST(ChrelMatrixMaths, ProjectionsAreClampedAlongTheSegment) {
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
  const double mid[3] = {1, 5, 0}, before[3] = {-1, 0, 0}, past[3] = {3, 0, 0};
  // The arguments are start, point, end. The point's distance of 5 from the segment drops out: (1
  // * 2 + 5 * 0) / 4 = 0.5.
  EXPECT_DOUBLE_EQ(ProjectOntoSegment(a, mid, b), 0.5);
  EXPECT_EQ(ProjectOntoSegment(a, before, b), 0.0);
  EXPECT_EQ(ProjectOntoSegment(a, past, b), 1.0);
  // Start and end coincide here, and the position is 0 instead of a division by zero length.
  EXPECT_EQ(ProjectOntoSegment(a, mid, a), 0.0);
  const double points[3][3] = {{0, 0, 0}, {1, 5, 0}, {2, 0, 0}};
  double out[3];
  // The segment runs from the first point of the list to the last, so those two give 0 and 1.
  ProjectPointsOntoSegment(points, 3, out);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_DOUBLE_EQ(out[1], 0.5);
  EXPECT_EQ(out[2], 1.0);
}

// Samples f evenly over 0 to 1 with both ends included. It needs n of at least 2, because n - 1 is
// the divisor.
std::vector<double> Samples(uint32_t n, double (*f)(double)) {
  std::vector<double> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = f(double(i) / (n - 1));
  return v;
}

TEST(ChrelMatrixMaths, EstimateCurveGammaRecognisesSRGBAndPowers) {
  const auto srgb = Samples(256, [](double x) {
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  });
  // The flag goes in as 1 before each call, so that a 0 afterwards can only come from the
  // estimate.
  uint8_t flag = 1;
  EXPECT_EQ(EstimateCurveGamma(srgb.data(), 256, flag), 2.2);
  EXPECT_EQ(flag, 0);

  const auto power = Samples(256, [](double x) { return std::pow(x, 1.8); });
  flag = 1;
  EXPECT_NEAR(EstimateCurveGamma(power.data(), 256, flag), 1.8, 1e-9);
  EXPECT_EQ(flag, 1);

  // Two points fit any power, so the estimate falls back to 2.2 and clears the flag.
  const double two[2] = {0, 1};
  flag = 1;
  EXPECT_EQ(EstimateCurveGamma(two, 2, flag), 2.2);
  EXPECT_EQ(flag, 0);

  // An S-curve fits no power: the flag is cleared.
  const auto s = Samples(64, [](double x) { return x * x * (3 - 2 * x); });
  flag = 1;
  (void)EstimateCurveGamma(s.data(), 64, flag);
  EXPECT_EQ(flag, 0);
}

TEST(ChrelMatrixMaths, IsStraightAlongYFollowsTheSecondComponent) {
  // At a second component of 0.25 the straight line passes through 0.25 * 2 = 0.5 and 1 - 0.25 =
  // 0.75. The bent case moves the first of these to 0.6.
  const double line[3][3] = {{0, 0, 1}, {0.5, 0.25, 0.75}, {2, 1, 0}};
  EXPECT_TRUE(IsStraightAlongY(line, 3));
  const double bent[3][3] = {{0, 0, 1}, {0.6, 0.25, 0.75}, {2, 1, 0}};
  EXPECT_FALSE(IsStraightAlongY(bent, 3));
  const double flat[2][3] = {{0, 1, 0}, {1, 1, 1}};
  EXPECT_FALSE(IsStraightAlongY(flat, 2)) << "no rise in the second";
}

TEST(ChrelFloat4, VectorOperations) {
  ChrelFloat4 a = ChrelFloat4::Make(1, -2, 3, 0.5f);
  const ChrelFloat4 b = ChrelFloat4::Make(0.5f, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(ChrelFloat4::Sum(a, b).v[1], -1.5f);
  EXPECT_EQ(ChrelFloat4::Difference(a, b).v[2], 2.5f);
  EXPECT_EQ(a.Largest(), 3);
  EXPECT_EQ(a.Smallest(), -2);
  // The vector becomes (-2, 4, -6, -1), so the largest absolute value comes from a negative entry.
  a.Scale(-2);
  EXPECT_EQ(a.LargestAbsolute(), 6);
  a.Add(b);
  EXPECT_EQ(a.v[0], -1.5f);
  const ChrelFloat4 c = ChrelFloat4::Clamped(-1, 0.5f, 2, 0, 0, 1);
  EXPECT_EQ(c.v[0], 0);
  EXPECT_EQ(c.v[1], 0.5f);
  EXPECT_EQ(c.v[2], 1);
  // Lower bound first, then the upper: an inverted range gives the upper.
  EXPECT_EQ(ChrelFloat4::Clamped(5, 5, 5, 5, 2, 1).v[0], 1);
  EXPECT_EQ(ChrelPowInt(2, 10), 1024);
  // A negative exponent gives the reciprocal: 1 / (2 * 2) = 0.25.
  EXPECT_EQ(ChrelPowInt(2, -2), 0.25f);
  EXPECT_EQ(ChrelPowInt(7, 0), 1);
}

}  // namespace matrix_test
