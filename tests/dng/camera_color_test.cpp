/*
 * Checks dng_color_spec, which combines a negative's channel count, analog balance and camera
 * calibration with a profile's matrices. Most tests build a negative and a profile, construct the
 * spec from both, set a white, and compare the resulting matrices and camera white with values
 * worked out separately. The channel count, balance, calibrations and signatures are set before
 * the spec is constructed, since its constructor takes them in. The last tests cover the Bradford
 * white adaptation by itself.
 */
#include <gtest/gtest.h>

#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_temperature.h"
#include "dng/negative/dng_negative.h"

namespace camera_color_test {

// Paired below with illuminant 17, as kMatrixD65 is with 21. Both peak near 0.98 for D50, and the
// profile's setter rescales such a matrix, so expected values are taken from
// profile->ColorMatrix1() or ColorMatrix2() and not from these constants.
const dng_matrix_3by3 kMatrixA(0.8, -0.2, -0.1, -0.4, 1.2, 0.2, -0.05, 0.2,
                               0.6);
const dng_matrix_3by3 kMatrixD65(0.7, -0.1, -0.05, -0.45, 1.25, 0.2, -0.1, 0.25,
                                 0.55);

// Either light may go in either slot, which lets a test store them in descending temperature. No
// forward matrices are set, so unless a test adds them the camera-to-PCS matrix has to come from
// the colour matrices.
std::unique_ptr<dng_camera_profile> TwoIlluminantProfile(uint32_t light1,
                                                         const dng_matrix& m1,
                                                         uint32_t light2,
                                                         const dng_matrix& m2) {
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Camera Standard");
  profile->SetCalibrationIlluminant1(light1);
  profile->SetColorMatrix1(m1);
  profile->SetCalibrationIlluminant2(light2);
  profile->SetColorMatrix2(m2);
  return profile;
}

std::unique_ptr<dng_negative> ThreeChannelNegative(dng_host& host) {
  std::unique_ptr<dng_negative> negative = host.MakeNegative();
  // The spec checks the profile against this count, so it has to be set before a spec is built.
  negative->SetColorChannels(3);
  return negative;
}

void ExpectMatrixNear(const dng_matrix& a, const dng_matrix& b, double tol) {
  // A failed ASSERT leaves this helper but not the calling test. It keeps the loops from indexing
  // past a smaller matrix. A tolerance of 0.0 asks for exact equality.
  ASSERT_EQ(a.Rows(), b.Rows());
  ASSERT_EQ(a.Cols(), b.Cols());
  for (uint32_t r = 0; r < a.Rows(); ++r)
    for (uint32_t c = 0; c < a.Cols(); ++c)
      EXPECT_NEAR(a[r][c], b[r][c], tol) << r << "," << c;
}

dng_chroma_xy WhiteAt(double kelvin) {
  return dng_temperature_tint(kelvin, 0.0).ToChromaticity();
}

dng_vector_3 D50Vector() {
  const dng_xyz_value d50 = D50WhiteAsXYZ();
  return dng_vector_3(d50.X, d50.Y, d50.Z);
}

TEST(ColorSpec, LowerTemperatureBecomesIndexOne) {
  dng_host host;
  auto negative = ThreeChannelNegative(host);
  // Illuminant 21 is D65 (6500 K), 17 standard light A (2850 K).
  auto profile = TwoIlluminantProfile(21, kMatrixD65, 17, kMatrixA);
  dng_color_spec spec(*negative, profile.get());

  EXPECT_EQ(spec.Temperature1(), 2850.0);
  EXPECT_EQ(spec.Temperature2(), 6500.0);
  // The profile holds D65 first, so the spec swaps the matrices along with the temperatures. With
  // no balance or calibration set, they come through unchanged.
  ExpectMatrixNear(spec.ColorMatrix1(), profile->ColorMatrix2(), 0.0);
  ExpectMatrixNear(spec.ColorMatrix2(), profile->ColorMatrix1(), 0.0);
}

TEST(ColorSpec, AnalogBalanceIsFoldedIntoTheColourMatrices) {
  dng_host host;
  auto negative = ThreeChannelNegative(host);
  negative->SetAnalogBalance(dng_vector_3(2.0, 1.0, 1.5));
  auto profile = TwoIlluminantProfile(17, kMatrixA, 21, kMatrixD65);
  dng_color_spec spec(*negative, profile.get());

  // A diagonal matrix on the left scales rows, and each row belongs to one camera channel: channel
  // 0 is doubled, channel 1 kept and channel 2 multiplied by 1.5.
  const dng_matrix expected =
      dng_vector_3(2.0, 1.0, 1.5).AsDiagonalMatrix() * profile->ColorMatrix1();
  ExpectMatrixNear(spec.ColorMatrix1(), expected, 1e-12);
}

TEST(ColorSpec, WhitesOutsideTheCalibrationsUseOneMatrix) {
  dng_host host;
  auto negative = ThreeChannelNegative(host);
  auto profile = TwoIlluminantProfile(17, kMatrixA, 21, kMatrixD65);
  dng_color_spec spec(*negative, profile.get());

  // 2000 K lies below the 2850 K calibration and 8000 K above the 6500 K one. The matrix is held
  // at the nearer end and not extrapolated, hence the zero tolerance.
  ExpectMatrixNear(spec.MatricesForWhite(WhiteAt(2000)), spec.ColorMatrix1(),
                   0.0);
  ExpectMatrixNear(spec.MatricesForWhite(WhiteAt(8000)), spec.ColorMatrix2(),
                   0.0);

  // Between them the blend goes by inverse temperature.
  const dng_chroma_xy mid = WhiteAt(4000);
  // The temperature is derived again from the chromaticity, as the spec is given no more than
  // that, and the conversion need not return exactly 4000. The weight g comes to about 0.49 here;
  // a blend linear in kelvin would give about 0.68.
  const double t = dng_temperature_tint(mid).Temperature();
  const double g = (1.0 / t - 1.0 / 6500.0) / (1.0 / 2850.0 - 1.0 / 6500.0);
  const dng_matrix expected =
      g * spec.ColorMatrix1() + (1.0 - g) * spec.ColorMatrix2();
  ExpectMatrixNear(spec.MatricesForWhite(mid), expected, 1e-12);
}

TEST(ColorSpec, SingleCalibrationUsesOneMatrixEverywhere) {
  dng_host host;
  auto negative = ThreeChannelNegative(host);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(kMatrixD65);
  dng_color_spec spec(*negative, profile.get());

  // Both ends read 5000 K although illuminant 21 stands for 6500 K. With one calibration there is
  // no range to blend across, so the light's own temperature is not used.
  EXPECT_EQ(spec.Temperature1(), 5000.0);
  EXPECT_EQ(spec.Temperature2(), 5000.0);
  for (double kelvin : {2000.0, 5000.0, 9000.0})
    ExpectMatrixNear(spec.MatricesForWhite(WhiteAt(kelvin)),
                     profile->ColorMatrix1(), 0.0);
}

TEST(ColorSpec, CameraCalibrationNeedsAMatchingSignature) {
  const dng_matrix_3by3 calibration(1.1, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0,
                                    0.9);
  struct Case {
    const char* negativeSignature;
    const char* profileSignature;
    bool applied;
  };
  const Case cases[] = {
      {"", "", true},  // two empty signatures are equal
      {"sig A", "sig A", true},
      {"sig A", "sig B", false},
      {"sig A", "", false},
  };
  for (const Case& c : cases) {
    dng_host host;
    auto negative = ThreeChannelNegative(host);
    negative->SetCameraCalibration1(calibration);
    negative->SetCameraCalibration2(calibration);
    negative->SetCameraCalibrationSignature(c.negativeSignature);
    auto profile = TwoIlluminantProfile(17, kMatrixA, 21, kMatrixD65);
    profile->SetProfileCalibrationSignature(c.profileSignature);
    dng_color_spec spec(*negative, profile.get());

    // The calibration acts on camera values, so it multiplies from the left. Without a match the
    // profile's matrix stands alone.
    const dng_matrix expected = c.applied
                                    ? calibration * profile->ColorMatrix1()
                                    : profile->ColorMatrix1();
    ExpectMatrixNear(spec.ColorMatrix1(), expected, 1e-12);
    dng_matrix k;
    // The last argument returns the camera calibration used, and the two null pointers skip
    // results not needed here. An unmatched signature gives the identity, so callers can multiply
    // by it in either case.
    spec.MatricesForWhite(WhiteAt(2000), nullptr, nullptr, &k);
    dng_matrix identity;
    identity.SetIdentity(3);
    ExpectMatrixNear(k, c.applied ? dng_matrix(calibration) : identity, 1e-12);
  }
}

TEST(ColorSpec, NeutralOfAWhiteLeadsBackToThatWhite) {
  dng_host host;
  auto negative = ThreeChannelNegative(host);
  auto profile = TwoIlluminantProfile(17, kMatrixA, 21, kMatrixD65);
  dng_color_spec spec(*negative, profile.get());

  // The neutral depends on the matrix, and the matrix on the very white being sought, so the way
  // back must settle on a consistent pair. Three of the temperatures fall in the blended range,
  // and 7000 K lies beyond it.
  for (double kelvin : {3000.0, 4500.0, 5500.0, 7000.0}) {
    const dng_chroma_xy white = WhiteAt(kelvin);
    spec.SetWhiteChromaticity(white);
    const dng_chroma_xy back =
        spec.NeutralToChromaticity(spec.CameraWhiteVector());
    EXPECT_NEAR(back.x, white.x, 1e-7) << kelvin;
    EXPECT_NEAR(back.y, white.y, 1e-7) << kelvin;
  }
}

TEST(ColorSpec, PcsMatricesMapTheWhiteAndTheD50White) {
  dng_host host;
  auto negative = ThreeChannelNegative(host);
  auto profile = TwoIlluminantProfile(17, kMatrixA, 21, kMatrixD65);
  dng_color_spec spec(*negative, profile.get());
  spec.SetWhiteChromaticity(WhiteAt(4200));

  // The first channel to saturate does so at the PCS white, which is the
  // camera white.
  const dng_vector camera = spec.PCSToCameraMatrix() * D50Vector();
  EXPECT_NEAR(camera.MaxEntry(), 1.0, 1e-12);
  for (uint32_t j = 0; j < 3; ++j)
    EXPECT_NEAR(camera[j], spec.CameraWhiteVector()[j], 1e-9) << j;

  // The opposite direction: the camera white must land on D50 itself, at the same scale, and not
  // merely on a multiple of it.
  const dng_vector pcs = spec.CameraToPCSMatrix() * spec.CameraWhiteVector();
  for (uint32_t j = 0; j < 3; ++j)
    EXPECT_NEAR(pcs[j], D50Vector()[j], 1e-9) << j;
}

TEST(ColorSpec, ForwardMatrixMapsTheCameraWhiteToD50) {
  dng_host host;
  auto negative = ThreeChannelNegative(host);
  negative->SetAnalogBalance(dng_vector_3(1.0, 1.2, 1.1));
  auto profile = TwoIlluminantProfile(17, kMatrixA, 21, kMatrixD65);
  // Rows summing to 1, scaled so that all-ones maps to D50.
  const dng_matrix d50 = D50Vector().AsDiagonalMatrix();
  profile->SetForwardMatrix1(
      d50 * dng_matrix_3by3(0.6, 0.3, 0.1, 0.25, 0.7, 0.05, 0.05, 0.1, 0.85));
  profile->SetForwardMatrix2(
      d50 * dng_matrix_3by3(0.65, 0.25, 0.1, 0.3, 0.65, 0.05, 0.0, 0.1, 0.9));
  dng_color_spec spec(*negative, profile.get());

  // The analog balance changes the camera white, so the result stays at D50 only if that same
  // white is divided out before the forward matrix applies.
  for (double kelvin : {2500.0, 4000.0, 7500.0}) {
    spec.SetWhiteChromaticity(WhiteAt(kelvin));
    const dng_vector pcs = spec.CameraToPCSMatrix() * spec.CameraWhiteVector();
    for (uint32_t j = 0; j < 3; ++j)
      EXPECT_NEAR(pcs[j], D50Vector()[j], 1e-9) << kelvin << " " << j;
  }
}

TEST(ColorSpec, CameraWhiteEntriesArePinnedAboveZero) {
  dng_host host;
  auto negative = ThreeChannelNegative(host);
  // The third row gives (almost) nothing for any real white.
  const dng_matrix_3by3 m(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, -0.01, 0.001);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(m);
  dng_color_spec spec(*negative, profile.get());
  // At D50 the third row gives about -0.01 + 0.001 * 0.825 = -0.009, which is raised to 0.001. The
  // second row gives the peak of 1.
  spec.SetWhiteChromaticity(D50WhiteAsXY());
  EXPECT_EQ(spec.CameraWhiteVector()[2], 0.001);
  EXPECT_EQ(spec.CameraWhiteVector().MaxEntry(), 1.0);
}

TEST(ColorSpec, MonochromeNegativeUsesTheD50Column) {
  dng_host host;
  std::unique_ptr<dng_negative> negative = host.MakeNegative();
  negative->SetColorChannels(1);
  // One channel needs no profile, whereas the three-channel negative in the next test is refused
  // without one.
  dng_color_spec spec(*negative, nullptr);
  // A white far from D50 shows that the single column does not follow the chosen white.
  spec.SetWhiteChromaticity(WhiteAt(3000));

  ASSERT_EQ(spec.CameraWhiteVector().Count(), 1u);
  EXPECT_EQ(spec.CameraWhiteVector()[0], 1.0);
  const dng_matrix& m = spec.CameraToPCSMatrix();
  ASSERT_EQ(m.Rows(), 3u);
  ASSERT_EQ(m.Cols(), 1u);
  for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(m[j][0], D50Vector()[j]);
  const dng_chroma_xy d50 =
      spec.NeutralToChromaticity(spec.CameraWhiteVector());
  EXPECT_EQ(d50, D50WhiteAsXY());
}

TEST(ColorSpec, RefusesMissingUnfitAndStubbedProfiles) {
  dng_host host;
  auto negative = ThreeChannelNegative(host);
  // Reaching the line after the constructor means nothing was thrown, so ADD_FAILURE is what stops
  // a missing exception from passing unnoticed.
  try {
    dng_color_spec spec(*negative, nullptr);
    ADD_FAILURE() << "no profile accepted";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_malformed);
  }

  negative->SetColorChannels(4);
  auto profile = TwoIlluminantProfile(17, kMatrixA, 21, kMatrixD65);
  try {
    dng_color_spec spec(*negative, profile.get());
    ADD_FAILURE() << "3-channel profile accepted for 4 channels";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_malformed);
  }

  // Back to three channels, so that the error below comes from the stub and not from the channel
  // count. It has its own code: a stub is a misuse by the program, not malformed data.
  negative->SetColorChannels(3);
  profile->StripToStub();
  try {
    dng_color_spec spec(*negative, profile.get());
    ADD_FAILURE() << "stubbed profile accepted";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
}

TEST(ColorSpec, BradfordAdaptsOneWhiteToTheOther) {
  const dng_chroma_xy from = WhiteAt(3000);
  const dng_chroma_xy to = D50WhiteAsXY();
  const dng_matrix_3by3 m = BradfordAdaptationMatrix(from, to);
  const dng_xyz_value a = ChromaticityToXYZ(from);
  const dng_xyz_value b = ChromaticityToXYZ(to);
  const dng_vector mapped = m * dng_vector_3(a.X, a.Y, a.Z);
  EXPECT_NEAR(mapped[0], b.X, 1e-12);
  EXPECT_NEAR(mapped[1], b.Y, 1e-12);
  EXPECT_NEAR(mapped[2], b.Z, 1e-12);

  dng_matrix identity;
  identity.SetIdentity(3);
  ExpectMatrixNear(BradfordAdaptationMatrix(to, to), identity, 1e-12);
}

TEST(ColorSpec, BradfordScalesArePinned) {
  // Cone responses of the Bradford matrix for an (x, y) white.
  auto cones = [](const dng_chroma_xy& xy) {
    const dng_matrix_3by3 bradford(0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                                   0.0367, 0.0389, -0.0685, 1.0296);
    const dng_xyz_value v = ChromaticityToXYZ(xy);
    return bradford * dng_vector_3(v.X, v.Y, v.Z);
  };
  // A white far in the blue makes the third cone's ratio exceed 10 one way
  // and fall below 0.1 the other way.
  const dng_chroma_xy blue(0.16, 0.03);
  const dng_chroma_xy red(0.64, 0.34);
  const dng_vector cb = cones(blue);
  const dng_vector cr = cones(red);
  // With Y = 1 the third cone is about 28 for the blue white and 0.065 for the red one, a ratio
  // above 400. The guard ensures that the limits are really reached.
  ASSERT_GT(cb[2] / cr[2], 10.0);

  auto diagonalOf = [](const dng_chroma_xy& w1, const dng_chroma_xy& w2) {
    const dng_matrix_3by3 bradford(0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                                   0.0367, 0.0389, -0.0685, 1.0296);
    // The adaptation is inverse(B) * D * B for the Bradford matrix B, so multiplying by B on the
    // left and its inverse on the right leaves the diagonal of cone scales D.
    const dng_matrix d =
        bradford * BradfordAdaptationMatrix(w1, w2) * MatrixInvert(bradford);
    return dng_vector_3(d[0][0], d[1][1], d[2][2]);
  };
  EXPECT_NEAR(diagonalOf(red, blue)[2], 10.0, 1e-9);
  EXPECT_NEAR(diagonalOf(blue, red)[2], 0.1, 1e-9);
}

}  // namespace camera_color_test
