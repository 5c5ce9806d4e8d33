// The colour transforms of one negative under one camera profile: the
// camera's neutral for a white point and the matrices between camera space
// and the profile connection space (XYZ, D50 white). The profile's two
// calibrations are blended by inverse temperature; whites are adapted with
// the linearised Bradford transform.
#pragma once

#include <cstdint>

#include "dng/base/dng_utils.h"
#include "dng/color/dng_matrix.h"

class dng_camera_profile;
class dng_negative;

class dng_color_spec {
 public:
  // Takes the colour matrices from the profile with the negative's analog
  // balance and (when the signatures match) camera calibration folded in.
  // The white is not set: callers follow with SetWhiteChromaticity. Bad
  // format for a missing or unfit profile when the negative has more than
  // one channel.
  dng_color_spec(const dng_negative& negative,
                 const dng_camera_profile* profile);
  virtual ~dng_color_spec();

  uint32_t Channels() const { return fChannels; }

  void SetWhiteChromaticity(const dng_chroma_xy& white);

  const dng_chroma_xy& WhiteChromaticity() const { return fWhiteXY; }
  const dng_vector& CameraWhiteVector() const { return fCameraWhite; }
  const dng_matrix& CameraToPCSMatrix() const { return fCameraToPCS; }
  const dng_matrix& PCSToCameraMatrix() const { return fPCSToCamera; }

  // The white whose camera white is `neutral`.
  dng_chroma_xy NeutralToChromaticity(const dng_vector& neutral) const;

  // The colour matrix for a white; the optional outputs receive the
  // forward and reduction matrices (empty when the profile has none) and
  // the camera calibration for that white.
  dng_matrix MatricesForWhite(const dng_chroma_xy& white,
                              dng_matrix* forwardMatrix = nullptr,
                              dng_matrix* reductionMatrix = nullptr,
                              dng_matrix* cameraCalibration = nullptr) const;

  double Temperature1() const { return fTemperature1; }
  double Temperature2() const { return fTemperature2; }
  const dng_matrix& ColorMatrix1() const { return fColorMatrix1; }
  const dng_matrix& ColorMatrix2() const { return fColorMatrix2; }

 private:
  uint32_t fChannels = 0;

  double fTemperature1 = 0.0;
  double fTemperature2 = 0.0;

  dng_matrix fColorMatrix1;
  dng_matrix fColorMatrix2;
  dng_matrix fForwardMatrix1;
  dng_matrix fForwardMatrix2;
  dng_matrix fReductionMatrix1;
  dng_matrix fReductionMatrix2;
  dng_matrix fCameraCalibration1;
  dng_matrix fCameraCalibration2;
  dng_matrix fAnalogBalance;

  dng_chroma_xy fWhiteXY;
  dng_vector fCameraWhite;
  dng_matrix fCameraToPCS;
  dng_matrix fPCSToCamera;
};

// Linearised Bradford adaptation from one white to another (XYZ to XYZ).
dng_matrix_3by3 BradfordAdaptationMatrix(const dng_chroma_xy& white1,
                                         const dng_chroma_xy& white2);
