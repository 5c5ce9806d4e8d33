/*
 * Pins down the dimension limits, rounding rules, error codes and inverse algorithms of the matrix
 * and vector types with small literal inputs. Each test builds its own values, so no state passes
 * between them. ErrorOf turns a thrown error into a comparable code. Two codes must stay apart:
 * dng_error_program for a size outside the limits, dng_error_matrix for operands or sources whose
 * shape or content does not fit. Inverses are checked by multiplying back and comparing with an
 * identity through ExpectNear.
 */
#include <gtest/gtest.h>

#include <functional>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_matrix.h"
#include "dng_test_util.h"

namespace matrix_test {

using twtest::ErrorOf;

// The shape asserts come first because the loops index b with a's bounds. A failed ASSERT leaves
// only this helper, so the calling test carries on. A tolerance of 0.0 demands equal entries.
void ExpectNear(const dng_matrix& a, const dng_matrix& b, double tolerance) {
  ASSERT_EQ(a.Rows(), b.Rows());
  ASSERT_EQ(a.Cols(), b.Cols());
  for (uint32_t r = 0; r < a.Rows(); r++)
    for (uint32_t c = 0; c < a.Cols(); c++)
      EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "at " << r << ", " << c;
}

dng_matrix Identity(uint32_t n) {
  dng_matrix m;
  m.SetIdentity(n);
  return m;
}

// Dimensions run from 1 to 4: 0 and 5 are refused on either axis, and 4 x 2 is accepted.
TEST(DngMatrix, ConstructionLimits) {
  EXPECT_EQ(ErrorOf([] { dng_matrix m(0, 3); }), dng_error_program);
  EXPECT_EQ(ErrorOf([] { dng_matrix m(5, 1); }), dng_error_program);
  EXPECT_EQ(ErrorOf([] { dng_matrix m(3, 5); }), dng_error_program);
  EXPECT_EQ(ErrorOf([] { dng_vector v(0); }), dng_error_program);
  EXPECT_EQ(ErrorOf([] { dng_vector v(5); }), dng_error_program);
  // A default-constructed matrix can be sized later, and that path must apply the same upper limit
  // as the constructor.
  EXPECT_EQ(ErrorOf([] {
              dng_matrix m;
              m.SetIdentity(5);
            }),
            dng_error_program);
  EXPECT_EQ(ErrorOf([] { dng_vector().AsDiagonalMatrix(); }),
            dng_error_program);

  // Empty values are legal to query: both extremes come back as 0.0 instead of raising an error.
  dng_matrix empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_FALSE(empty.HasEntries());
  EXPECT_EQ(empty.MaxEntry(), 0.0);
  EXPECT_EQ(empty.MinEntry(), 0.0);
  EXPECT_EQ(dng_vector().MaxEntry(), 0.0);
  EXPECT_EQ(dng_vector().MinEntry(), 0.0);

  dng_matrix m(4, 2);
  EXPECT_EQ(m.Rows(), 4u);
  EXPECT_EQ(m.Cols(), 2u);
  EXPECT_EQ(m.MaxEntry(), 0.0);
}

// Converting a general matrix or vector to a fixed shape needs exactly that shape; a larger source
// is not cropped and an empty one is not filled in.
TEST(DngMatrix, FixedShapesCheckTheirSource) {
  EXPECT_EQ(ErrorOf([] { dng_matrix_3by3 m(dng_matrix(4, 3)); }),
            dng_error_matrix);
  // Braces are needed here: with parentheses the line would declare a function named m and nothing
  // would be thrown.
  EXPECT_EQ(ErrorOf([] { dng_matrix_3by3 m{dng_matrix()}; }), dng_error_matrix);
  EXPECT_EQ(ErrorOf([] { dng_matrix_4by3 m(dng_matrix(3, 3)); }),
            dng_error_matrix);
  EXPECT_EQ(ErrorOf([] { dng_vector_3 v(dng_vector(4)); }), dng_error_matrix);

  // Three arguments fill the diagonal, nine fill the matrix row by row, so the sixth argument
  // lands at [1][2].
  const dng_matrix_3by3 diag(2.0, 3.0, 4.0);
  EXPECT_TRUE(diag.IsDiagonal());
  EXPECT_EQ(diag[1][1], 3.0);
  EXPECT_EQ(diag[0][1], 0.0);

  const dng_matrix_3by3 full(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_FALSE(full.IsDiagonal());
  EXPECT_EQ(full[1][2], 6.0);
  EXPECT_EQ(full.MaxEntry(), 9.0);
  EXPECT_EQ(full.MinEntry(), 1.0);

  const dng_matrix_4by3 tall(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
  EXPECT_EQ(tall.Rows(), 4u);
  EXPECT_EQ(tall[3][0], 10.0);
  EXPECT_FALSE(tall.IsDiagonal());  // not square
}

TEST(DngMatrix, CopiesAndEquality) {
  dng_matrix_3by3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
  // The copy owns its entries. If b shared storage with a, the edit of b[2][2] would change both
  // and they would still compare equal.
  dng_matrix b(a);
  EXPECT_TRUE(a == b);
  b[2][2] = 9.5;
  EXPECT_FALSE(a == b);
  // Shape takes part in equality, not just the entries.
  EXPECT_FALSE(dng_matrix(3, 3) == dng_matrix(3, 4));

  dng_matrix c;
  c = a;
  EXPECT_TRUE(c == a);
  c.Clear();
  EXPECT_TRUE(c.IsEmpty());

  dng_vector_3 v(1, 2, 3);
  dng_vector w;
  w = v;
  EXPECT_TRUE(w == v);
  EXPECT_FALSE(w == dng_vector(3));
  w.Clear();
  EXPECT_TRUE(w.IsEmpty());
}

TEST(DngMatrix, RoundAndRoundToStep) {
  dng_matrix m(1, 3);
  m[0][0] = 0.33333;
  m[0][1] = 0.33333;
  m[0][2] = 0.33334;

  // The row sums to 1 and must still do so after rounding. In hundredths the running sums 33.333,
  // 66.666 and 100 round to 33, 67 and 100, whose differences are 33, 34 and 33.
  dng_matrix stepped(m);
  stepped.RoundToStep(100);
  EXPECT_NEAR(stepped[0][0], 0.33, 1e-15);
  EXPECT_NEAR(stepped[0][1], 0.34, 1e-15);
  EXPECT_NEAR(stepped[0][2], 0.33, 1e-15);

  // Plain rounding treats each entry alone, so the same row now adds up to 0.99.
  dng_matrix rounded(m);
  rounded.Round(100);
  EXPECT_NEAR(rounded[0][0], 0.33, 1e-15);
  EXPECT_NEAR(rounded[0][1], 0.33, 1e-15);
  EXPECT_NEAR(rounded[0][2], 0.33, 1e-15);

  // Halves go away from zero.
  dng_matrix half(1, 2);
  // 0.125 is exact in binary, so scaling by 100 gives a true half, 12.5, and not a value slightly
  // to one side.
  half[0][0] = -0.125;
  half[0][1] = 0.125;
  half.Round(100);
  EXPECT_NEAR(half[0][0], -0.13, 1e-15);
  EXPECT_NEAR(half[0][1], 0.13, 1e-15);

  // The product with the reciprocal, as stored profiles were rounded.
  dng_matrix exact(1, 1);
  // 1234.5678 rounds to 1235. The comparison is exact because dividing by 10000 instead of
  // multiplying by its reciprocal can change the last bit in such roundings.
  exact[0][0] = 0.12345678;
  exact.Round(10000);
  EXPECT_EQ(exact[0][0], 1235 * (1.0 / 10000));

  dng_vector v(2);
  v[0] = -0.125;
  v[1] = 0.004;
  v.Round(100);
  EXPECT_NEAR(v[0], -0.13, 1e-15);
  EXPECT_EQ(v[1], 0.0);
}

TEST(DngMatrix, MultiplyShapes) {
  // A product needs the left column count to equal the right row count or vector length; a sum
  // needs both dimensions to agree.
  EXPECT_EQ(ErrorOf([] { MatrixMultiply(dng_matrix(3, 3), dng_matrix(4, 3)); }),
            dng_error_matrix);
  EXPECT_EQ(ErrorOf([] { MatrixTimesVector(dng_matrix(3, 3), dng_vector(4)); }),
            dng_error_matrix);
  EXPECT_EQ(ErrorOf([] { MatrixAdd(dng_matrix(3, 3), dng_matrix(3, 4)); }),
            dng_error_matrix);

  // The top three rows of a are an identity and the last is all ones, so the last row of p holds
  // the column sums of b: 1 + 4 + 7 = 12 and 3 + 6 + 9 = 18.
  const dng_matrix_4by3 a(1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1);
  const dng_matrix_3by3 b(1, 2, 3, 4, 5, 6, 7, 8, 9);
  const dng_matrix p = MatrixMultiply(a, b);
  EXPECT_EQ(p.Rows(), 4u);
  EXPECT_EQ(p.Cols(), 3u);
  EXPECT_EQ(p[3][0], 12.0);
  EXPECT_EQ(p[3][2], 18.0);

  const dng_vector r = b * dng_vector_3(1, 1, 1);
  EXPECT_EQ(r, dng_vector_3(6, 15, 24));

  const dng_matrix t = MatrixTranspose(a);
  EXPECT_EQ(t.Rows(), 3u);
  EXPECT_EQ(t[0][3], 1.0);

  // Small whole numbers are exact in doubles, so these comparisons need no tolerance.
  EXPECT_EQ(MatrixAdd(b, b), ScaleMatrix(2.0, b));
  EXPECT_EQ(ScaleVector(2.0, dng_vector_3(1, 2, 3)), dng_vector_3(2, 4, 6));

  const dng_vector_3 d(2, 3, 4);
  EXPECT_EQ(d.AsDiagonalMatrix(), dng_matrix_3by3(2, 3, 4));
  const dng_matrix col = d.AsColumn();
  EXPECT_EQ(col.Rows(), 3u);
  EXPECT_EQ(col.Cols(), 1u);
  EXPECT_EQ(col[2][0], 4.0);
}

TEST(DngMatrix, InvertRejectsTooSmallAndSingular) {
  // Both dimensions must be at least 2. Even a 1 x 1 matrix, which has a reciprocal, is refused.
  EXPECT_EQ(ErrorOf([] { MatrixInvert(dng_matrix(1, 1)); }), dng_error_matrix);
  EXPECT_EQ(ErrorOf([] { MatrixInvert(dng_matrix(1, 3)); }), dng_error_matrix);
  EXPECT_EQ(ErrorOf([] { MatrixInvert(dng_matrix(3, 1)); }), dng_error_matrix);
  EXPECT_EQ(ErrorOf([] { MatrixInvert(dng_matrix()); }), dng_error_matrix);

  // Determinant 5e-11 counts as singular.
  EXPECT_EQ(ErrorOf([] { MatrixInvert(dng_matrix_3by3(1.0, 1.0, 5e-11)); }),
            dng_error_matrix);
  // Together with the case above, this places the singularity limit between 5e-11 and 2e-10.
  EXPECT_NO_THROW(MatrixInvert(dng_matrix_3by3(1.0, 1.0, 2e-10)));
}

// Swapping two axes is perfectly invertible, yet the 2 x 2 and 4 x 4 paths fail on its zero first
// pivot. Adding row exchanges would turn these errors into results, a visible change of behaviour.
TEST(DngMatrix, EliminationDoesNotExchangeRows) {
  // A zero first pivot fails the 2 x 2 elimination...
  dng_matrix swap2(2, 2);
  swap2[0][1] = 1.0;
  swap2[1][0] = 1.0;
  EXPECT_EQ(ErrorOf([&] { MatrixInvert(swap2); }), dng_error_matrix);

  // ...while the closed 3 x 3 form inverts the same pattern.
  const dng_matrix_3by3 swap3(0, 1, 0, 1, 0, 0, 0, 0, 1);
  EXPECT_EQ(MatrixInvert(swap3), swap3);

  // Only the first two axes are swapped, which is enough to put a zero at [0][0].
  dng_matrix swap4(4, 4);
  swap4[0][1] = swap4[1][0] = swap4[2][2] = swap4[3][3] = 1.0;
  EXPECT_EQ(ErrorOf([&] { MatrixInvert(swap4); }), dng_error_matrix);
}

TEST(DngMatrix, InvertSquare) {
  dng_matrix m2(2, 2);
  m2[0][0] = 4;
  m2[0][1] = 7;
  m2[1][0] = 2;
  m2[1][1] = 6;
  ExpectNear(MatrixMultiply(m2, MatrixInvert(m2)), Identity(2), 1e-14);

  const dng_matrix_3by3 m3(0.8, 0.1, 0.1, 0.2, 0.7, 0.1, 0.05, 0.15, 0.8);
  // The inverse stands on the left here and on the right in the other two cases; a true inverse
  // works on both sides.
  ExpectNear(MatrixMultiply(MatrixInvert(m3), m3), Identity(3), 1e-14);

  // Each diagonal entry outweighs the rest of its row, so elimination meets no zero pivot and
  // needs no row exchange.
  dng_matrix m4(4, 4);
  const double v[4][4] = {
      {5, 1, 0, 2}, {1, 4, 1, 0}, {0, 2, 6, 1}, {1, 0, 1, 3}};
  for (uint32_t r = 0; r < 4; r++)
    for (uint32_t c = 0; c < 4; c++) m4[r][c] = v[r][c];
  ExpectNear(MatrixMultiply(m4, MatrixInvert(m4)), Identity(4), 1e-14);
}

TEST(DngMatrix, PseudoInverseAndHint) {
  const dng_matrix_4by3 a(0.6, 0.3, 0.1, 0.2, 0.7, 0.1, 0.1, 0.2, 0.7, 0.3, 0.3,
                          0.4);
  // A tall 4 x 3 matrix gets a 3 x 4 left inverse. Only p * a can be the identity, since a * p has
  // rank 3 at most.
  const dng_matrix p = MatrixInvert(a);
  EXPECT_EQ(p.Rows(), 3u);
  EXPECT_EQ(p.Cols(), 4u);
  ExpectNear(MatrixMultiply(p, a), Identity(3), 1e-12);

  // A reduction matrix as hint: (H A)^-1 H.
  dng_matrix hint(3, 4);
  // The hint keeps the first two rows of a and averages the last two, giving a 3 x 3 product that
  // can be inverted directly.
  hint[0][0] = 1.0;
  hint[1][1] = 1.0;
  hint[2][2] = 0.5;
  hint[2][3] = 0.5;
  const dng_matrix q = MatrixInvertWithHint(a, hint);
  EXPECT_EQ(q.Rows(), 3u);
  EXPECT_EQ(q.Cols(), 4u);
  // Zero tolerance requires the same operations in the same order as the formula.
  ExpectNear(q, MatrixMultiply(MatrixInvert(MatrixMultiply(hint, a)), hint),
             0.0);
  ExpectNear(MatrixMultiply(q, a), Identity(3), 1e-12);

  // A hint of the wrong shape, or a square matrix, falls back to the plain
  // inverse.
  ExpectNear(MatrixInvertWithHint(a, dng_matrix(4, 3)), p, 0.0);
  const dng_matrix_3by3 sq(2, 3, 4);
  ExpectNear(MatrixInvertWithHint(sq, dng_matrix_3by3(1, 1, 1)),
             dng_matrix_3by3(0.5, 1.0 / 3, 0.25), 1e-15);
}

TEST(DngMatrix, NearIdentity) {
  dng_matrix m = Identity(3);
  EXPECT_TRUE(IsNearIdentityMatrix(m, 0.0));
  // The tolerance is inclusive: an error of 0.001 passes at 0.001 and fails at 0.0005.
  m[0][2] = 0.001;
  EXPECT_FALSE(IsNearIdentityMatrix(m, 0.0005));
  EXPECT_TRUE(IsNearIdentityMatrix(m, 0.001));
  // Shape is decided before tolerance, so not even 10.0 lets a non-square or empty matrix through.
  EXPECT_FALSE(IsNearIdentityMatrix(dng_matrix(3, 4), 10.0));
  EXPECT_FALSE(IsNearIdentityMatrix(dng_matrix(), 10.0));
}

TEST(DngVector, EntriesAndIdentity) {
  dng_vector v;
  // For a vector, identity means all ones, the diagonal of the identity matrix.
  v.SetIdentity(4);
  EXPECT_EQ(v.Count(), 4u);
  EXPECT_EQ(v.MinEntry(), 1.0);
  v[2] = -3.0;
  v[3] = 7.0;
  EXPECT_EQ(v.MaxEntry(), 7.0);
  EXPECT_EQ(v.MinEntry(), -3.0);
  v.Scale(0.5);
  EXPECT_EQ(v[3], 3.5);
  EXPECT_EQ(ErrorOf([] { dng_vector().SetIdentity(0); }), dng_error_program);
}

}  // namespace matrix_test
