/*
 * Stores table matrices in a camera profile and does the matrix arithmetic around them. The
 * setters write slot 1 for a single or A matrix and slot 2 for D65, tagging the slot with its
 * illuminant. ApplyCalibration then multiplies the stored colour matrices, so it has to run after
 * the setters that fill them. Forward matrices are derived from the colour matrices as they stand
 * at that moment, with the slot's illuminant supplying the white.
 */
#include "fk/camera/fk_camera_profile.h"

#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_color_space.h"

namespace {

// Scale of one settings step: a hue value of 100 becomes 0.33, a saturation value of 100 becomes
// 0.4.
constexpr double kHueUnit = 0.0033;
constexpr double kSatUnit = 0.004;

dng_matrix Matrix3(const double (&m)[9]) {
  return dng_matrix_3by3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

dng_matrix Matrix4by3(const double (&m)[12]) {
  return dng_matrix_4by3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8],
                         m[9], m[10], m[11]);
}

}  // namespace

// Shares slot 1 with SetColorMatrixA, so whichever is called last decides both matrix and
// illuminant.
void fk_camera_profile::SetSingleColorMatrix(const double (&m)[9]) {
  SetCalibrationIlluminant1(kIlluminantUnknown);
  ClearFingerprint();
  SetColorMatrix1(Matrix3(m));
}

void fk_camera_profile::SetColorMatrixA(const double (&m)[9]) {
  SetCalibrationIlluminant1(kIlluminantStandardA);
  ClearFingerprint();
  SetColorMatrix1(Matrix3(m));
}

void fk_camera_profile::SetColorMatrixA4by3(const double (&m)[12]) {
  SetCalibrationIlluminant1(kIlluminantStandardA);
  ClearFingerprint();
  SetColorMatrix1(Matrix4by3(m));
}

void fk_camera_profile::SetColorMatrixD65(const double (&m)[9]) {
  SetCalibrationIlluminant2(kIlluminantD65);
  ClearFingerprint();
  SetColorMatrix2(Matrix3(m));
}

void fk_camera_profile::SetColorMatrixD65_4by3(const double (&m)[12]) {
  SetCalibrationIlluminant2(kIlluminantD65);
  ClearFingerprint();
  SetColorMatrix2(Matrix4by3(m));
}

void fk_camera_profile::SetForwardMatrixA(const double (&m)[9]) {
  SetCalibrationIlluminant1(kIlluminantStandardA);
  ClearFingerprint();
  SetForwardMatrix1(Matrix3(m));
}

void fk_camera_profile::SetForwardMatrixD65(const double (&m)[9]) {
  SetCalibrationIlluminant2(kIlluminantD65);
  ClearFingerprint();
  SetForwardMatrix2(Matrix3(m));
}

// Multiplying on the right makes P act on XYZ before the camera conversion. Repeated calls
// compound, and forward matrices stay as they were.
void fk_camera_profile::ApplyCalibration(int32_t redHue, int32_t redSat,
                                         int32_t greenHue, int32_t greenSat,
                                         int32_t blueHue, int32_t blueSat) {
  const dng_matrix P = CalibrationMatrixXYZ(redHue, redSat, greenHue, greenSat,
                                            blueHue, blueSat);
  // An empty matrix has no columns and is skipped, while a four-channel 4 by 3 matrix passes.
  if (ColorMatrix1().Cols() == 3)
    SetColorMatrix1(MatrixMultiply(ColorMatrix1(), P));
  if (ColorMatrix2().Cols() == 3)
    SetColorMatrix2(MatrixMultiply(ColorMatrix2(), P));
}

dng_matrix_3by3 CalibrationMatrix(int32_t redHue, int32_t redSat,
                                  int32_t greenHue, int32_t greenSat,
                                  int32_t blueHue, int32_t blueSat) {
  const double A = redHue * kHueUnit;
  const double C = greenHue * kHueUnit;
  const double E = blueHue * kHueUnit;
  const double B = redSat * kSatUnit;
  const double D = greenSat * kSatUnit;
  const double F = blueSat * kSatUnit;
  // The offsets in a row cancel, so greys stay unchanged. With redHue 10 and the rest 0, A is
  // 0.033 and the rows are (1, 0, 0), (0.033, 0.967, 0) and (-0.033, 0, 1.033).
  const dng_matrix_3by3 H(1 + C - E, -C, E,  //
                          A, 1 + E - A, -E,  //
                          -A, C, 1 + A - C);
  const dng_matrix_3by3 S(1 + D + F, -D, -F,  //
                          -B, 1 + B + F, -F,  //
                          -B, -D, 1 + B + D);
  // Hue acts on the colour first, then saturation; swapping the factors would change the result.
  return dng_matrix_3by3(MatrixMultiply(S, H));
}

dng_matrix_3by3 CalibrationMatrixXYZ(int32_t redHue, int32_t redSat,
                                     int32_t greenHue, int32_t greenSat,
                                     int32_t blueHue, int32_t blueSat) {
  const dng_matrix T =
      CalibrationMatrix(redHue, redSat, greenHue, greenSat, blueHue, blueSat);
  const dng_color_space& space = dng_space_ProPhoto::Get();
  // T is inverted because a colour matrix runs from XYZ to camera. Inverting the product for the
  // way back to XYZ turns it into T again, applied in ProPhoto RGB.
  return dng_matrix_3by3(
      MatrixMultiply(MatrixMultiply(space.MatrixToPCS(), MatrixInvert(T)),
                     space.MatrixFromPCS()));
}

dng_chroma_xy IlluminantWhiteXY(uint32_t illuminant) {
  switch (illuminant) {
    case kIlluminantStandardA:
      return dng_chroma_xy(0.4476, 0.4074);
    case kIlluminantD65:
      return dng_chroma_xy(0.3127, 0.3290);
    default:
      return D50WhiteAsXY();
  }
}

dng_matrix ForwardMatrixFromColorMatrix(const dng_matrix& colorMatrix,
                                        const dng_matrix& reduction,
                                        uint32_t illuminant) {
  const dng_chroma_xy white = IlluminantWhiteXY(illuminant);
  // B carries D50 XYZ to the illuminant's white, so M takes D50-based XYZ straight to camera
  // values.
  const dng_matrix B = BradfordAdaptationMatrix(D50WhiteAsXY(), white);
  const dng_matrix M = MatrixMultiply(colorMatrix, B);
  const dng_xyz_value d50 = D50WhiteAsXYZ();
  const dng_vector v = MatrixTimesVector(M, dng_vector_3(d50.X, d50.Y, d50.Z));
  dng_matrix diagonal(v.Count(), v.Count());
  for (uint32_t i = 0; i < v.Count(); ++i) diagonal[i][i] = v[i];
  // The diagonal holds the camera's response to white, so balanced camera values of all ones
  // become that response, and the inverse of M returns it to D50 white. The reduction matrix
  // guides the inversion when M has more than three rows.
  dng_matrix F = MatrixMultiply(MatrixInvertWithHint(M, reduction), diagonal);
  NormalizeForwardMatrix(F);
  return F;
}

void ComputeForwardMatrices(dng_camera_profile& profile) {
  // Only the first forward matrix is tested: if present, the second is left alone even when empty;
  // if absent, an existing second one can be overwritten.
  if (profile.ForwardMatrix1().HasEntries()) return;
  profile.SetForwardMatrix1(ForwardMatrixFromColorMatrix(
      profile.ColorMatrix1(), profile.ReductionMatrix1(),
      profile.CalibrationIlluminant1()));
  const dng_matrix& cm2 = profile.ColorMatrix2();
  // A missing second colour matrix, or one with another channel count than the first, yields no
  // second forward matrix.
  if (cm2.Cols() == 3 && cm2.Rows() == profile.ColorMatrix1().Rows()) {
    profile.SetForwardMatrix2(ForwardMatrixFromColorMatrix(
        cm2, profile.ReductionMatrix2(), profile.CalibrationIlluminant2()));
  }
}
