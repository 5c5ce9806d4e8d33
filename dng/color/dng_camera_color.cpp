/*
 * Turns a camera profile and a negative's own calibration into the matrices that carry camera
 * values to D50 XYZ and back. The constructor copies the profile's two calibrations, folds in
 * balance and camera calibration, and orders them by temperature. MatricesForWhite blends the pair
 * for a given white, and both SetWhiteChromaticity and NeutralToChromaticity work from that blend.
 * SetWhiteChromaticity has to run before the camera white and the camera/PCS matrices are read,
 * since the constructor leaves them unset.
 */
#include "dng/color/dng_camera_color.h"

#include <cmath>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_temperature.h"
#include "dng/negative/dng_negative.h"

namespace {

dng_vector_3 XYZVector(const dng_xyz_value& xyz) {
  return dng_vector_3(xyz.X, xyz.Y, xyz.Z);
}

dng_vector_3 ChromaticityAsXYZ(const dng_chroma_xy& xy) {
  return XYZVector(ChromaticityToXYZ(xy));
}

// g is the weight of m1: 1 gives m1 alone, 0 gives m2 alone.
dng_matrix Blend(double g, const dng_matrix& m1, const dng_matrix& m2) {
  return g * m1 + (1.0 - g) * m2;
}

// The forward and reduction matrices may be missing at either calibration.
dng_matrix BlendOptional(double g, const dng_matrix& m1, const dng_matrix& m2) {
  // A matrix present at just one calibration is used at full strength whatever g is.
  if (m1.HasEntries()) {
    if (m2.IsEmpty() || g >= 1.0) return m1;
    if (g <= 0.0) return m2;
    return Blend(g, m1, m2);
  }
  if (m2.HasEntries()) return m2;
  return dng_matrix();
}

}  // namespace

dng_matrix_3by3 BradfordAdaptationMatrix(const dng_chroma_xy& white1,
                                         const dng_chroma_xy& white2) {
  const dng_matrix_3by3 bradford(0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                                 0.0367, 0.0389, -0.0685, 1.0296);

  dng_vector c1 = bradford * ChromaticityAsXYZ(white1);
  dng_vector c2 = bradford * ChromaticityAsXYZ(white2);
  // A negative response would flip the sign of the ratio taken below.
  for (uint32_t k = 0; k < 3; ++k) {
    if (c1[k] < 0.0) c1[k] = 0.0;
    if (c2[k] < 0.0) c2[k] = 0.0;
  }

  // Each ratio is held to 0.1 .. 10 so that an extreme white cannot blow up the matrix. A zero
  // response for white1 takes the upper limit instead of dividing by zero; responses of 0.5 and
  // 0.6 give 1.2.
  dng_vector_3 scale;
  for (uint32_t k = 0; k < 3; ++k)
    scale[k] = PinReal64(0.1, c1[k] > 0.0 ? c2[k] / c1[k] : 10.0, 10.0);

  return dng_matrix_3by3(MatrixInvert(bradford) * scale.AsDiagonalMatrix() *
                         bradford);
}

dng_color_spec::dng_color_spec(const dng_negative& negative,
                               const dng_camera_profile* profile)
    : fChannels(negative.ColorChannels()) {
  // A single-channel negative needs no profile, so a null one is accepted here.
  if (fChannels <= 1) return;

  if (!profile || !profile->IsValidForChannels(fChannels)) ThrowBadFormat();
  if (profile->WasStubbed()) ThrowProgramError("Using stubbed profile");

  fTemperature1 = IlluminantToTemperature(profile->CalibrationIlluminant1());
  fTemperature2 = IlluminantToTemperature(profile->CalibrationIlluminant2());

  fColorMatrix1 = profile->ColorMatrix1();
  fColorMatrix2 = profile->ColorMatrix2();
  fForwardMatrix1 = profile->ForwardMatrix1();
  fForwardMatrix2 = profile->ForwardMatrix2();
  fReductionMatrix1 = profile->ReductionMatrix1();
  fReductionMatrix2 = profile->ReductionMatrix2();

  // Identity remains when the signatures differ or a calibration has the wrong size, so the
  // products below hold either way.
  fCameraCalibration1.SetIdentity(fChannels);
  fCameraCalibration2.SetIdentity(fChannels);
  if (negative.CameraCalibrationSignature() ==
      profile->ProfileCalibrationSignature()) {
    const dng_matrix& k1 = negative.CameraCalibration1();
    const dng_matrix& k2 = negative.CameraCalibration2();
    if (k1.Rows() == fChannels && k1.Cols() == fChannels)
      fCameraCalibration1 = k1;
    if (k2.Rows() == fChannels && k2.Cols() == fChannels)
      fCameraCalibration2 = k2;
  }

  dng_vector balance(fChannels);
  for (uint32_t j = 0; j < fChannels; ++j)
    balance[j] = negative.AnalogBalance(j);
  fAnalogBalance = balance.AsDiagonalMatrix();

  NormalizeForwardMatrix(fForwardMatrix1);
  fColorMatrix1 = fAnalogBalance * fCameraCalibration1 * fColorMatrix1;

  // Without a usable second calibration both slots get the same data, already multiplied through.
  // The equal temperatures also keep MatricesForWhite out of its interpolating branch, where the
  // divisor would be zero.
  if (!profile->HasColorMatrix2() || fTemperature1 <= 0.0 ||
      fTemperature2 <= 0.0 || fTemperature1 == fTemperature2) {
    fTemperature1 = 5000.0;
    fTemperature2 = 5000.0;
    fColorMatrix2 = fColorMatrix1;
    fForwardMatrix2 = fForwardMatrix1;
    fReductionMatrix2 = fReductionMatrix1;
    fCameraCalibration2 = fCameraCalibration1;
    return;
  }

  NormalizeForwardMatrix(fForwardMatrix2);
  fColorMatrix2 = fAnalogBalance * fCameraCalibration2 * fColorMatrix2;

  // Index 1 is always the lower temperature.
  if (fTemperature1 > fTemperature2) {
    // All the indexed members move together, or a temperature would be paired with the other
    // illuminant's matrices.
    std::swap(fTemperature1, fTemperature2);
    std::swap(fColorMatrix1, fColorMatrix2);
    std::swap(fForwardMatrix1, fForwardMatrix2);
    std::swap(fReductionMatrix1, fReductionMatrix2);
    std::swap(fCameraCalibration1, fCameraCalibration2);
  }
}

dng_color_spec::~dng_color_spec() = default;

dng_matrix dng_color_spec::MatricesForWhite(
    const dng_chroma_xy& white, dng_matrix* forwardMatrix,
    dng_matrix* reductionMatrix, dng_matrix* cameraCalibration) const {
  const double temperature = dng_temperature_tint(white).Temperature();

  double g;
  if (temperature <= fTemperature1) {
    g = 1.0;
  } else if (temperature >= fTemperature2) {
    g = 0.0;
  } else {
    // The weight is linear in 1/T, not in T. Between 2850 K and 6500 K a white of 4000 K gives
    // about 0.49, where a weight linear in kelvin would give 0.68.
    const double invT = 1.0 / temperature;
    g = (invT - 1.0 / fTemperature2) /
        (1.0 / fTemperature1 - 1.0 / fTemperature2);
  }

  dng_matrix colorMatrix;
  if (g >= 1.0)
    colorMatrix = fColorMatrix1;
  else if (g <= 0.0)
    colorMatrix = fColorMatrix2;
  else
    colorMatrix = Blend(g, fColorMatrix1, fColorMatrix2);

  if (forwardMatrix)
    *forwardMatrix = BlendOptional(g, fForwardMatrix1, fForwardMatrix2);
  if (reductionMatrix)
    *reductionMatrix = BlendOptional(g, fReductionMatrix1, fReductionMatrix2);

  if (cameraCalibration) {
    if (g >= 1.0)
      *cameraCalibration = fCameraCalibration1;
    else if (g <= 0.0)
      *cameraCalibration = fCameraCalibration2;
    else
      *cameraCalibration = Blend(g, fCameraCalibration1, fCameraCalibration2);
  }

  return colorMatrix;
}

void dng_color_spec::SetWhiteChromaticity(const dng_chroma_xy& white) {
  fWhiteXY = white;

  if (fChannels == 1) {
    dng_vector one(1);
    one[0] = 1.0;
    fCameraWhite = one;
    fCameraToPCS = XYZVector(D50WhiteAsXYZ()).AsColumn();
    return;
  }

  dng_matrix forward;
  dng_matrix reduction;
  dng_matrix calibration;
  const dng_matrix colorMatrix =
      MatricesForWhite(white, &forward, &reduction, &calibration);

  // The camera's response to the white, scaled so the largest channel is 1. The floor of 0.001
  // keeps a channel from reaching zero or going negative.
  fCameraWhite = colorMatrix * ChromaticityAsXYZ(white);
  const double scale = 1.0 / fCameraWhite.MaxEntry();
  for (uint32_t j = 0; j < fCameraWhite.Count(); ++j)
    fCameraWhite[j] = PinReal64(0.001, scale * fCameraWhite[j], 1.0);

  // Read right to left: D50 XYZ is adapted to the scene white, then taken to camera space. The
  // scaling after it makes D50 itself peak at 1.
  fPCSToCamera = colorMatrix * BradfordAdaptationMatrix(D50WhiteAsXY(), white);
  const double peak = (fPCSToCamera * XYZVector(D50WhiteAsXYZ())).MaxEntry();
  fPCSToCamera = (1.0 / peak) * fPCSToCamera;

  // Balance and calibration are undone first, then the division by the reference white turns the
  // camera white into all ones. Both forward matrices map all ones to D50, and so does any blend
  // of them, so the camera white lands on D50.
  if (forward.HasEntries()) {
    const dng_matrix individualToReference =
        MatrixInvert(fAnalogBalance * calibration);
    const dng_vector referenceWhite = individualToReference * fCameraWhite;
    fCameraToPCS = forward * MatrixInvert(referenceWhite.AsDiagonalMatrix()) *
                   individualToReference;
  } else {
    fCameraToPCS = MatrixInvertWithHint(fPCSToCamera, reduction);
  }
}

dng_chroma_xy dng_color_spec::NeutralToChromaticity(
    const dng_vector& neutral) const {
  if (fChannels == 1) return D50WhiteAsXY();

  dng_chroma_xy last = D50WhiteAsXY();
  // The colour matrix depends on the white being sought, so the answer is found by repetition:
  // guess a white, invert its matrix, and use the resulting chromaticity as the next guess until x
  // and y together move less than 1e-7.
  for (uint32_t pass = 0; pass < 30; ++pass) {
    const dng_matrix colorMatrix = MatricesForWhite(last);
    const dng_vector xyz = MatrixInvert(colorMatrix) * neutral;
    dng_chroma_xy next = XYZToChromaticity(xyz[0], xyz[1], xyz[2]);
    if (std::fabs(next.x - last.x) + std::fabs(next.y - last.y) < 1e-7)
      return next;
    // A last pass that still moves is taken as oscillating: settle midway.
    if (pass == 29) {
      next.x = (last.x + next.x) * 0.5;
      next.y = (last.y + next.y) * 0.5;
    }
    last = next;
  }
  return last;
}
