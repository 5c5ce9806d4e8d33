/*
 * Exercises the numeric helpers: variable-size matrices and vectors, the singular value
 * decomposition and the solvers built on it, polynomial roots, tone encodings, curve shapes, a
 * random table and digest text. Most tests compare with values worked out by hand or apply a
 * function and then its inverse. MakeNR and Roots move data between plain lists and the library
 * types, and ErrorOf turns a thrown error into a code that can be compared. The square root tables
 * are the one piece of state that outlives a test, so their test depends on whether it has run
 * before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_matrix_nr.h"
#include "dng/color/dng_numerics.h"
#include "dng_test_util.h"

namespace numerics_test {

using twtest::ErrorOf;

// Fills row by row: with 2 rows and 3 columns, the fourth value lands in m[1][0]. The list must
// hold at least rows * cols values, since the iterator is not compared with its end.
dng_matrix_nr MakeNR(uint32_t rows, uint32_t cols,
                     std::initializer_list<double> values) {
  dng_matrix_nr m(rows, cols);
  auto it = values.begin();
  for (uint32_t r = 0; r < rows; r++)
    for (uint32_t c = 0; c < cols; c++) m[r][c] = *it++;
  return m;
}

// Copies into a std::vector so that the count and order of the roots can be compared with a plain
// list; no real roots gives an empty one.
std::vector<double> Roots(const dng_vector& v) {
  std::vector<double> r;
  for (uint32_t i = 0; i < v.Count(); i++) r.push_back(v[i]);
  return r;
}

TEST(DngMatrixNR, StorageIsOneBased) {
  dng_matrix_nr m(2, 3);
  // Row 0 and column 0 are allocated but unused, which gives (2 + 1) * (3 + 1) = 12 doubles.
  // Element (r, c), counted from one, sits at r * 4 + c, so (1, 1) is at 5 and (2, 3) at 11. The
  // bracket operators still count from zero.
  EXPECT_EQ(m.Storage().size(), 12u);
  m[0][0] = 7.0;
  EXPECT_EQ(m.Storage()[5], 7.0);  // element (1, 1)
  m[1][2] = 9.0;
  EXPECT_EQ(m.Storage()[11], 9.0);  // element (2, 3)

  std::vector<double*> rows;
  // Gives one pointer per stored row, including the unused row 0, so that rows[r][c] can be
  // indexed from one.
  m.RowPointers(rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][1], 7.0);
  EXPECT_EQ(rows[2][3], 9.0);
  EXPECT_EQ(rows[0][0], 0.0);

  EXPECT_EQ(ErrorOf([] { dng_matrix_nr(0, 2); }), dng_error_program);
  EXPECT_EQ(ErrorOf([] { dng_matrix_nr(2, 0); }), dng_error_program);
  EXPECT_EQ(ErrorOf([] { dng_vector_nr(0u); }), dng_error_program);

  // Sizes beyond the fixed matrices are fine.
  dng_matrix_nr big;
  big.SetIdentity(6);
  EXPECT_EQ(big.Rows(), 6u);
  EXPECT_EQ(big[5][5], 1.0);

  const dng_matrix_nr fromFixed{dng_matrix_3by3(1, 2, 3, 4, 5, 6, 7, 8, 9)};
  EXPECT_EQ(fromFixed[2][1], 8.0);
}

TEST(DngMatrixNR, Products) {
  const dng_matrix_nr a = MakeNR(2, 3, {1, 2, 3, 4, 5, 6});
  const dng_matrix_nr t = MatrixNRTranspose(a);
  EXPECT_EQ(t.Rows(), 3u);
  EXPECT_EQ(t[2][1], 6.0);
  const dng_matrix_nr p = MatrixNRMultiply(a, t);
  // The diagonal of a times its transpose holds the squared row lengths: 1 + 4 + 9 = 14 and 16 +
  // 25 + 36 = 77.
  EXPECT_EQ(p[0][0], 14.0);
  EXPECT_EQ(p[1][1], 77.0);
  // The inner sizes differ, 3 columns against 2 rows. A shape mismatch is a matrix error, whereas
  // a zero size in a constructor is a program error.
  EXPECT_EQ(ErrorOf([&] { MatrixNRMultiply(a, a); }), dng_error_matrix);
  EXPECT_EQ(ErrorOf([&] { MatrixNRTimesVector(a, dng_vector_nr(2u)); }),
            dng_error_matrix);

  const dng_vector_nr v(std::vector<double>{1, 0, -1});
  const dng_vector_nr r = MatrixNRTimesVector(a, v);
  EXPECT_EQ(r[0], -2.0);
  EXPECT_EQ(r[1], -2.0);
}

TEST(DngVectorNR, InPlaceAndQueries) {
  dng_vector_nr v(std::vector<double>{2, -1, 4});
  EXPECT_EQ(v.Sum(), 5.0);
  double lo = 0.0, hi = 0.0;
  v.MinMax(lo, hi);
  EXPECT_EQ(lo, -1.0);
  EXPECT_EQ(hi, 4.0);
  // Scales first and then adds, giving {5, -1, 9}. Adding first would turn the middle entry into 0
  // instead of -1.
  v.ScaleAndAdd(2.0, 1.0);
  EXPECT_EQ(v[1], -1.0);
  // Works on the result of the step above: {6, 0, 10}, then {3, 0, 5} after halving.
  v.AddScalar(1.0);
  v.Scale(0.5);
  EXPECT_EQ(v[2], 5.0);
  EXPECT_EQ(v.AsDiagonalMatrix()[2][2], 5.0);
  EXPECT_EQ(v.AsColumn().Cols(), 1u);

  const dng_vector_nr empty;
  EXPECT_EQ(empty.MaxEntry(), 0.0);
  EXPECT_EQ(empty.MinEntry(), 0.0);
  EXPECT_EQ(empty.Sum(), 0.0);
  // lo and hi still hold -1 and 4 from the earlier call, so this shows that an empty vector
  // overwrites both with 0.
  empty.MinMax(lo, hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 0.0);

  const dng_vector_nr fromFixed{dng_vector_3(1, 2, 3)};
  EXPECT_EQ(fromFixed.Count(), 3u);
  EXPECT_EQ(fromFixed[2], 3.0);
}

TEST(DngSVD, ReconstructsTheMatrix) {
  const dng_matrix_nr a = MakeNR(3, 2, {1, 2, 3, 4, 5, 7});
  dng_matrix_nr U, V;
  dng_vector_nr w;
  // For 3 rows and 2 columns U keeps the shape of a, w has one value per column and V is square.
  // The ASSERT checks on these sizes stop the test before the loops index out of range.
  SingularValueDecomposition(a, U, w, V);
  ASSERT_EQ(U.Rows(), 3u);
  ASSERT_EQ(U.Cols(), 2u);
  ASSERT_EQ(w.Count(), 2u);
  ASSERT_EQ(V.Rows(), 2u);
  ASSERT_EQ(V.Cols(), 2u);
  EXPECT_GE(w.MinEntry(), 0.0);

  // Multiplies the factors back together as U * diag(w) * transpose(V). This holds whatever order
  // or signs the factors come in, so neither is fixed by the test.
  const dng_matrix_nr back = MatrixNRMultiply(
      MatrixNRMultiply(U, w.AsDiagonalMatrix()), MatrixNRTranspose(V));
  for (uint32_t r = 0; r < 3; r++)
    for (uint32_t c = 0; c < 2; c++) EXPECT_NEAR(back[r][c], a[r][c], 1e-12);

  // U has orthonormal columns, V is orthogonal.
  const dng_matrix_nr utu = MatrixNRMultiply(MatrixNRTranspose(U), U);
  const dng_matrix_nr vtv = MatrixNRMultiply(MatrixNRTranspose(V), V);
  for (uint32_t r = 0; r < 2; r++)
    for (uint32_t c = 0; c < 2; c++) {
      EXPECT_NEAR(utu[r][c], r == c ? 1.0 : 0.0, 1e-12);
      EXPECT_NEAR(vtv[r][c], r == c ? 1.0 : 0.0, 1e-12);
    }

  // A larger one exercises several QR sweeps.
  dng_matrix_nr big(7, 4);
  // A fixed seed and wrapping unsigned arithmetic give the same matrix on each run. The top 16
  // bits divided by 65536, less 0.5, fall in [-0.5, 0.5).
  uint32_t seed = 12345;
  for (uint32_t r = 0; r < 7; r++)
    for (uint32_t c = 0; c < 4; c++) {
      seed = seed * 1103515245u + 12345u;
      big[r][c] = double(seed >> 16) / 65536.0 - 0.5;
    }
  // U, w and V still have the sizes of the 3 by 2 case, so the call also has to resize its
  // outputs.
  SingularValueDecomposition(big, U, w, V);
  const dng_matrix_nr back3 = MatrixNRMultiply(
      MatrixNRMultiply(U, w.AsDiagonalMatrix()), MatrixNRTranspose(V));
  for (uint32_t r = 0; r < 7; r++)
    for (uint32_t c = 0; c < 4; c++) EXPECT_NEAR(back3[r][c], big[r][c], 1e-12);

  // A wide matrix works too.
  const dng_matrix_nr wide = MakeNR(2, 3, {3, 1, 2, -1, 4, 0.5});
  SingularValueDecomposition(wide, U, w, V);
  const dng_matrix_nr back2 = MatrixNRMultiply(
      MatrixNRMultiply(U, w.AsDiagonalMatrix()), MatrixNRTranspose(V));
  for (uint32_t r = 0; r < 2; r++)
    for (uint32_t c = 0; c < 3; c++)
      EXPECT_NEAR(back2[r][c], wide[r][c], 1e-12);
}

TEST(DngSVD, NonConvergenceIsAMatrixError) {
  dng_matrix_nr a = MakeNR(3, 2, {1, 2, 3, 4, 5, 6});
  // One NaN entry is enough: the call must end with an error, not loop on or return factors full
  // of NaN.
  a[1][0] = std::numeric_limits<double>::quiet_NaN();
  dng_matrix_nr U, V;
  dng_vector_nr w;
  EXPECT_EQ(ErrorOf([&] { SingularValueDecomposition(a, U, w, V); }),
            dng_error_matrix);
}

TEST(DngSVD, PseudoInverseAndLeastSquares) {
  // Rank one: the zero singular value stays zero instead of being inverted.
  const dng_matrix_nr a = MakeNR(3, 2, {1, 0, 2, 0, 3, 0});
  // The only nonzero column is (1, 2, 3) with squared length 14, so the first row of the result is
  // (1, 2, 3) / 14. The second row must be exactly 0, as inverting a tiny singular value would
  // fill it with huge numbers.
  const dng_matrix_nr p = PseudoInverseNR(a);
  ASSERT_EQ(p.Rows(), 2u);
  ASSERT_EQ(p.Cols(), 3u);
  for (uint32_t c = 0; c < 3; c++) {
    EXPECT_NEAR(p[0][c], (c + 1) / 14.0, 1e-15);
    EXPECT_EQ(p[1][c], 0.0);
  }

  // The line through (0, 1), (1, 3), (2, 5).
  const dng_matrix_nr design = MakeNR(3, 2, {1, 0, 1, 1, 1, 2});
  const dng_vector_nr b(std::vector<double>{1, 3, 5});
  const dng_vector_nr x = SolveLeastSquaresNR(design, b);
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[1], 2.0, 1e-12);
}

TEST(DngRoots, Cubic) {
  struct Case {
    std::vector<double> coefficients;
    std::vector<double> roots;
  };
  // Coefficients run from the highest power down, and leading zeros lower the degree. Roots are
  // compared index by index, so their order is part of what is checked: (x - 1)(x - 2)(x - 3) must
  // give 1, 3, 2.
  const Case cases[] = {
      {{1, -6, 11, -6}, {1, 3, 2}},  // the trigonometric order
      {{2, -12, 22, -12}, {1, 3, 2}},
      {{1, 0, 0, -8}, {2}},  // one real root
      {{1, 0, 0, 0}, {0}},
      {{0, 1, -3, 2}, {2, 1}},  // quadratic path
      {{0, 1, -2, 1}, {1}},     // double root given once
      {{0, 1, 0, 1}, {}},
      {{0, 0, 2, -4}, {2}},  // linear
      {{0, 0, 0, 5}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<double> roots = Roots(SolveCubic(c.coefficients));
    ASSERT_EQ(roots.size(), c.roots.size())
        << c.coefficients[0] << " " << c.coefficients[1];
    for (size_t i = 0; i < roots.size(); i++)
      EXPECT_NEAR(roots[i], c.roots[i], 1e-12);
  }
  EXPECT_EQ(ErrorOf([] { SolveCubic({1, 2, 3}); }), dng_error_program);
  EXPECT_EQ(ErrorOf([] { SolveCubic({1, 2, 3, 4, 5}); }), dng_error_program);
}

TEST(DngRoots, Quadratic) {
  struct Case {
    std::vector<double> coefficients;
    std::vector<double> roots;
  };
  // Unlike the quadratic path of SolveCubic, a double root is listed twice here: {1, -2, 1} gives
  // 1 and 1. A zero leading coefficient leaves a linear equation with one root, or a constant with
  // none.
  const Case cases[] = {
      {{1, -2, 1}, {1, 1}}, {{1, -3, 2}, {2, 1}},
      {{1, 0, 0}, {0, 0}},  // b = c = 0: both roots 0, not 0 / 0
      {{3, 0, 0}, {0, 0}},  {{1, 0, 1}, {}},
      {{0, 2, -4}, {2}},    {{0, 0, 1}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<double> roots = Roots(SolveQuadratic(c.coefficients));
    ASSERT_EQ(roots.size(), c.roots.size())
        << c.coefficients[0] << " " << c.coefficients[1];
    for (size_t i = 0; i < roots.size(); i++) {
      EXPECT_FALSE(std::isnan(roots[i]));
      EXPECT_NEAR(roots[i], c.roots[i], 1e-12);
    }
  }
  EXPECT_EQ(ErrorOf([] { SolveQuadratic({1, 2}); }), dng_error_program);
}

TEST(DngEncodings, EndsAndRoundTrips) {
  EXPECT_NEAR(SqrtEncode(0.0f), 0.0f, 1e-7f);
  EXPECT_NEAR(SqrtEncode(1.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(LogEncodeWithOffset(0.0), 0.0, 1e-14);
  EXPECT_NEAR(LogEncodeWithOffset(1.0), 1.0, 1e-14);
  for (double x : {0.0, 0.02, 0.18, 0.5, 1.0}) {
    // The square root pair takes a float, hence a far looser tolerance than for the double
    // versions below.
    EXPECT_NEAR(SqrtDecode(SqrtEncode(float(x))), x, 2e-6) << x;
    EXPECT_NEAR(LogDecodeWithOffset(LogEncodeWithOffset(x)), x, 1e-12) << x;
    EXPECT_NEAR(LStarDecode(LStarEncode(x)), x, 1e-12) << x;
    EXPECT_NEAR(LStarDecodeUnit(LStarEncodeUnit(x)), x, 1e-12) << x;
  }

  // Both branches of L* meet at the threshold.
  const double knee = 0.008856451679035631;
  EXPECT_NEAR(LStarEncode(knee), 8.0, 1e-12);
  // Exact equality shows that the threshold itself belongs to the linear branch. The next check
  // steps just above it, into the other branch, and must still land on 8.
  EXPECT_EQ(LStarEncode(knee), 903.2962962962963 * knee);
  EXPECT_NEAR(LStarEncode(knee * (1 + 1e-12)), 8.0, 1e-9);
  EXPECT_NEAR(LStarEncode(1.0), 100.0, 1e-12);
  EXPECT_NEAR(LStarEncodeUnit(1.0), 1.0, 1e-14);
}

TEST(DngEncodings, SqrtTables) {
  // The tables are process-wide: null only before the first build, which
  // a repeated run (--gtest_repeat) has already done.
  static bool firstRun = true;
  // Expects that no earlier test in the same process has built the tables.
  if (firstRun) {
    EXPECT_EQ(SqrtEncodeTable16(), nullptr);
  }
  firstRun = false;
  BuildSqrtEncodeTables();
  const float* enc32 = SqrtEncodeTable32();
  const uint16_t* enc = SqrtEncodeTable16();
  const uint16_t* dec = SqrtDecodeTable16();
  ASSERT_NE(enc32, nullptr);
  EXPECT_EQ(enc[0], 0);
  EXPECT_EQ(enc[65535], 65535);
  EXPECT_EQ(dec[0], 0);
  EXPECT_EQ(dec[65535], 65535);
  // Neither table may ever step down, so a larger code never maps to a smaller one.
  for (uint32_t i = 1; i < 65536; i++) {
    ASSERT_LE(enc[i - 1], enc[i]) << i;
    ASSERT_LE(dec[i - 1], dec[i]) << i;
  }
  // Decoding undoes encoding to within a code value or two.
  for (uint32_t i = 0; i < 65536; i += 97)
    EXPECT_NEAR(dec[enc[i]], i, 2.0) << i;
  // A second build must leave the table at the same address, so that pointers already handed out
  // stay good.
  BuildSqrtEncodeTables();
  EXPECT_EQ(SqrtEncodeTable16(), enc);
}

TEST(DngCurveShapes, SlopeToeCurve) {
  // The last argument is the output at which the line ends, so with slope 2 the straight part
  // stops at x = 0.2 / 2 = 0.1.
  for (double x : {0.0, 0.05, 0.1})
    EXPECT_DOUBLE_EQ(SlopeToeCurve(x, 2.0, 0.2), 2.0 * x);
  EXPECT_DOUBLE_EQ(SlopeToeCurve(1.0, 2.0, 0.2), 1.0);
  // Continuous in value and slope at the knee (0.1, 0.2).
  const double h = 1e-7;
  // A slope off by d just past the knee would shift the value by d * 1e-7, so this tolerance
  // catches a mismatch above about 1e-5.
  EXPECT_NEAR(SlopeToeCurve(0.1 + h, 2.0, 0.2), 0.2 + 2.0 * h, 1e-12);
  EXPECT_GT(SlopeToeCurve(0.5, 2.0, 0.2), 0.5);
  // Slope 1 must return the input unchanged, hence the exact comparison.
  EXPECT_EQ(SlopeToeCurve(0.37, 1.0, 0.2), 0.37);
  // Without a knee: slope s at 0, 0 -> 0 and 1 -> 1.
  EXPECT_DOUBLE_EQ(SlopeToeCurve(1.0, 3.0, 0.0), 1.0);
  EXPECT_NEAR(SlopeToeCurve(h, 3.0, 0.0) / h, 3.0, 1e-5);
  // A slope below 1 with a knee holds the line up to k.
  EXPECT_DOUBLE_EQ(SlopeToeCurve(0.2, 0.5, 0.3), 0.1);
}

TEST(DngCurveShapes, InversesUndoTheirFunctions) {
  for (double x : {-0.8, -0.2, 0.0, 0.3, 0.9}) {
    for (double b : {0.0, 0.25, 0.5}) {
      EXPECT_NEAR(SoftQuadraticInverse(SoftQuadratic(x, b), b), x, 1e-12)
          << x << " " << b;
    }
    // The compound form accepts strengths beyond 0.5, the largest tried on the single pass above.
    for (double b : {0.3, 1.0, 1.3}) {
      EXPECT_NEAR(SoftQuadraticCompoundInverse(SoftQuadraticCompound(x, b), b),
                  x, 1e-12)
          << x << " " << b;
    }
  }
  // Compound of 1.3 is three passes: 0.5, 0.5 and 0.3.
  EXPECT_DOUBLE_EQ(
      SoftQuadraticCompound(0.6, 1.3),
      SoftQuadratic(SoftQuadratic(SoftQuadratic(0.6, 0.5), 0.5), 0.3));

  struct Parabola {
    double a, b, c;
  };
  // The curve passes through (-1, a), (0, b) and (1, c). The cases are rising, falling, a straight
  // line whose squared term (a + c) / 2 - b is 0, and one that turns at t = -0.7. In that last
  // case t = -0.5 and t = -0.9 both give 0.1875, and the inverse must pick -0.5.
  for (const Parabola& p : {Parabola{0.0, 0.4, 1.0}, Parabola{1.0, 0.4, 0.0},
                            Parabola{0.0, 0.5, 1.0}, Parabola{0.2, 0.3, 0.9}}) {
    EXPECT_NEAR(ParabolaThroughThree(-1, p.a, p.b, p.c), p.a, 1e-15);
    EXPECT_EQ(ParabolaThroughThree(0, p.a, p.b, p.c), p.b);
    EXPECT_NEAR(ParabolaThroughThree(1, p.a, p.b, p.c), p.c, 1e-15);
    for (double t : {-0.5, 0.25, 0.75}) {
      const double v = ParabolaThroughThree(t, p.a, p.b, p.c);
      EXPECT_NEAR(ParabolaThroughThreeInverse(v, p.a, p.b, p.c), t, 1e-9)
          << p.a << " " << t;
    }
  }

  EXPECT_DOUBLE_EQ(Hypotenuse(3, -4), 5.0);
  EXPECT_DOUBLE_EQ(Hypotenuse(-4, 3), 5.0);
  EXPECT_EQ(Hypotenuse(0, 0), 0.0);
  // Positive zero counts as a positive sign, so the result is 2 and not 0.
  EXPECT_EQ(CopySign(-2.0, 0.0), 2.0);
  EXPECT_EQ(CopySign(2.0, -1.0), -2.0);
  EXPECT_EQ(Square(-3.0), 9.0);
}

TEST(DngCurveShapes, Falloff) {
  for (double b : {0.0, 0.3, 1.0}) {
    EXPECT_DOUBLE_EQ(ShapedFalloff(0.0, b), 1.0);
    EXPECT_DOUBLE_EQ(ShapedFalloff(1.0, b), 0.0);
    // The falloff drops from 1 to 0 as its argument goes from 0 to 1, and the inverse must recover
    // 0.4 at each strength.
    const double a = ShapedFalloffInverse(ShapedFalloff(0.4, b), b, 24);
    EXPECT_NEAR(a, 0.4, 1e-5) << b;
  }
  EXPECT_DOUBLE_EQ(TripleHalfSquare(0.0), 1.0);
  EXPECT_DOUBLE_EQ(TripleHalfSquare(1.0), 0.0);

  double p75 = 0.0, p30 = 0.0;
  // Finds the positions where the falloff has dropped to 0.75 and to 0.3; the higher level is
  // reached first, so p75 is the smaller. The strength passed to ShapedFalloff is
  // TripleHalfSquare(0.5), not 0.5 itself.
  CachedFalloffPoints(0.5, p75, p30);
  EXPECT_LT(p75, p30);
  EXPECT_NEAR(ShapedFalloff(p75, TripleHalfSquare(0.5)), 0.75, 1e-3);
  EXPECT_NEAR(ShapedFalloff(p30, TripleHalfSquare(0.5)), 0.3, 1e-3);
  EXPECT_DOUBLE_EQ(FalloffRatio(2.0, 0.5), 2.0 / p30);
  double scaled = 0.0, blended = 0.0;
  FalloffRatioBlend(2.0, 0.5, scaled, blended);
  // The ratio maps p30 onto the radius 2, and scaled is p75 under that same ratio.
  EXPECT_DOUBLE_EQ(scaled, p75 * (2.0 / p30));
  EXPECT_GT(blended, 0.0);
}

TEST(DngRandomTable, MinimalStandardSequence) {
  const RandomUInt16Table& t = RandomUInt16Table::Get();
  // The generator starts at 1 and multiplies by 16807 modulo 2^31 - 1, and the table keeps the low
  // 16 bits. The second value is 16807 * 16807 = 282475249 before the cut.
  EXPECT_EQ(t[0], 16807);
  EXPECT_EQ(t[1], 282475249u & 0xFFFF);
  EXPECT_EQ(t[2], 1622650073u & 0xFFFF);
  EXPECT_EQ(&t, &RandomUInt16Table::Get());
}

TEST(DngFoldedHex, Text) {
  uint8_t digest[16] = {};
  EXPECT_STREQ(FingerprintToFoldedHex(digest).Text(), "0000000000000000");
  // Gives 0x00, 0x11 up to 0xFF. Bytes eight apart differ only by 0x88, so the 16 bytes fold into
  // 8 equal ones, or 16 digits.
  for (int i = 0; i < 16; i++) digest[i] = uint8_t(i * 17);
  // byte i ^ byte i + 8: 0x00 ^ 0x88, 0x11 ^ 0x99, ...
  EXPECT_STREQ(FingerprintToFoldedHex(digest, "Cache", ".dat").Text(),
               "Cache8888888888888888.dat");
  // 0xAB ^ 0x01 = 0xAA, which also shows that letters are printed in upper case.
  digest[0] = 0xAB;
  digest[8] = 0x01;
  EXPECT_EQ(std::string(FingerprintToFoldedHex(digest).Text()).substr(0, 2),
            "AA");
}

}  // namespace numerics_test
