// The profile object of the built-in table: setters, the baked calibration
// and forward matrices derived from colour matrices.
#include <gtest/gtest.h>

#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_color.h"
#include "fk/camera/fk_camera_profile.h"

namespace camera_profile_calibration_test {

// Colour matrices in row order with four decimals, the precision to which the derived matrices
// below are rounded.
constexpr double kCM[9] = {0.6957, -0.0271, -0.1083, -0.6018, 1.4293,
                           0.183,  -0.1587, 0.2727,  0.835};
constexpr double kCM2[9] = {0.6906, -0.0278, -0.1017, -0.6649, 1.5074,
                            0.1621, -0.2848, 0.3897,  0.7611};
// Four rows of three columns, for a camera with four colour channels.
constexpr double kCM4[12] = {-0.5069, 1.1567, 0.4024, 0.7034,  -0.1785, 0.5955,
                             -0.5457, 1.2196, 0.9532, -0.0161, 1.3038,  0.1576};

void ExpectNear(const dng_matrix& m, const dng_matrix& expected, double tol) {
  // A fatal assertion leaves this helper but not the calling test. It keeps the loops from
  // indexing matrices of different sizes.
  ASSERT_EQ(m.Rows(), expected.Rows());
  ASSERT_EQ(m.Cols(), expected.Cols());
  for (uint32_t r = 0; r < m.Rows(); ++r)
    for (uint32_t c = 0; c < m.Cols(); ++c)
      EXPECT_NEAR(m[r][c], expected[r][c], tol) << r << "," << c;
}

TEST(CameraProfileCalibration, MatrixOfRedHueAndSaturation) {
  // Only the first two arguments are set, and the first row stays that of the identity. The other
  // rows still sum to 1: 0.07168 + 0.92832 and 0.00832 + 0.99168.
  ExpectNear(CalibrationMatrix(10, -10, 0, 0, 0, 0),
             dng_matrix_3by3(1, 0, 0, 0.07168, 0.92832, 0, 0.00832, 0, 0.99168),
             1e-12);
  dng_matrix identity;
  identity.SetIdentity(3);
  ExpectNear(CalibrationMatrix(0, 0, 0, 0, 0, 0), identity, 0);
  ExpectNear(CalibrationMatrixXYZ(0, 0, 0, 0, 0, 0), identity, 1e-9);
  // Every row sums to 1, so neutrals stay neutral.
  const dng_matrix m = CalibrationMatrix(7, -3, 12, 20, -9, 4);
  for (uint32_t r = 0; r < 3; ++r)
    EXPECT_NEAR(m[r][0] + m[r][1] + m[r][2], 1.0, 1e-12);
}

TEST(CameraProfileCalibration, SettersSetIlluminantsAndRound) {
  fk_camera_profile p;
  p.SetColorMatrixD65(kCM2);
  p.SetSingleColorMatrix(kCM);
  // The numbers are EXIF light source codes: 0 is unknown, 17 standard light A and 21 D65. The
  // single matrix goes into the first slot and leaves the D65 entry in the second alone.
  EXPECT_EQ(p.CalibrationIlluminant1(), 0u);
  EXPECT_EQ(p.CalibrationIlluminant2(), 21u);
  p.SetColorMatrixA(kCM);
  EXPECT_EQ(p.CalibrationIlluminant1(), 17u);
  p.SetForwardMatrixD65(kCM);
  EXPECT_EQ(p.ForwardMatrix2()[0][0], 0.6957);
  p.SetColorMatrixA4by3(kCM4);
  EXPECT_EQ(p.ColorMatrix1().Rows(), 4u);
}

TEST(CameraProfileCalibration, ApplyTunesEveryThreeColumnColourMatrix) {
  fk_camera_profile oneMatrix;
  oneMatrix.SetColorMatrixA(kCM);
  const dng_matrix before = oneMatrix.ColorMatrix1();
  oneMatrix.ApplyCalibration(10, -10, 0, 0, 0, 0);
  EXPECT_NE(oneMatrix.ColorMatrix1(), before);
  // Tuning must not invent a second matrix where the profile has none.
  EXPECT_TRUE(oneMatrix.ColorMatrix2().IsEmpty());

  fk_camera_profile untuned;
  untuned.SetColorMatrixA(kCM);
  untuned.ApplyCalibration(0, 0, 0, 0, 0, 0);
  // Zero settings may still move an entry through recalculation and rounding. The tolerance admits
  // one step in the fourth decimal, but not two.
  ExpectNear(untuned.ColorMatrix1(), before, 1.5e-4);

  fk_camera_profile four;
  four.SetColorMatrixA4by3(kCM4);
  four.SetColorMatrixD65_4by3(kCM4);
  const dng_matrix a = four.ColorMatrix1(), b = four.ColorMatrix2();
  four.ApplyCalibration(10, -10, 0, 0, 0, 0);
  EXPECT_NE(four.ColorMatrix1(), a);
  EXPECT_NE(four.ColorMatrix2(), b);
  // The calibration changes the values and keeps the four camera rows.
  EXPECT_EQ(four.ColorMatrix1().Rows(), 4u);
}

TEST(CameraProfileCalibration, ForwardMatricesFollowTheIlluminantWhite) {
  fk_camera_profile single;
  single.SetSingleColorMatrix(kCM);
  ComputeForwardMatrices(single);
  // This reference points into the profile, so it shows what the profile holds now.
  const dng_matrix& fm = single.ForwardMatrix1();
  ASSERT_EQ(fm.Rows(), 3u);
  EXPECT_TRUE(single.ForwardMatrix2().IsEmpty());
  // Illuminant 0 derives with the D50 white.
  dng_matrix expected =
      ForwardMatrixFromColorMatrix(single.ColorMatrix1(), dng_matrix(), 0);
  // The stored matrix is rounded to four decimals, so the expected one must be too before an exact
  // comparison.
  expected.Round(10000);
  EXPECT_EQ(fm, expected);
  // Deriving with illuminant 17 must give something else; otherwise the check above could not tell
  // which white was used.
  EXPECT_NE(fm, [&] {
    dng_matrix a =
        ForwardMatrixFromColorMatrix(single.ColorMatrix1(), dng_matrix(), 17);
    a.Round(10000);
    return a;
  }());
  EXPECT_TRUE(IsValidForwardMatrix(fm));

  fk_camera_profile pair;
  pair.SetColorMatrixA(kCM);
  pair.SetColorMatrixD65(kCM2);
  ComputeForwardMatrices(pair);
  EXPECT_TRUE(IsValidForwardMatrix(pair.ForwardMatrix1()));
  EXPECT_TRUE(IsValidForwardMatrix(pair.ForwardMatrix2()));

  // A forward matrix already there keeps the profile as it is.
  fk_camera_profile stored;
  stored.SetColorMatrixA(kCM);
  stored.SetColorMatrixD65(kCM2);
  stored.SetForwardMatrixA(kCM);
  ComputeForwardMatrices(stored);
  // One stored forward matrix stops the derivation for both slots, so the second stays empty
  // although its colour matrix is there.
  EXPECT_TRUE(stored.ForwardMatrix2().IsEmpty());
  EXPECT_EQ(stored.ForwardMatrix1()[0][0], 0.6957);

  // Four-colour matrices give a 3 x 4 forward matrix.
  dng_matrix four = ForwardMatrixFromColorMatrix(
      dng_matrix_4by3(kCM4[0], kCM4[1], kCM4[2], kCM4[3], kCM4[4], kCM4[5],
                      kCM4[6], kCM4[7], kCM4[8], kCM4[9], kCM4[10], kCM4[11]),
      dng_matrix(), 21);
  // A 4 x 3 colour matrix takes XYZ to four camera channels. The forward matrix runs the other
  // way, from four channels to three, hence the swapped shape.
  EXPECT_EQ(four.Rows(), 3u);
  EXPECT_EQ(four.Cols(), 4u);
}

}  // namespace camera_profile_calibration_test
