// The profile object the built-in camera table fills: setters that store a
// colour or forward matrix together with its fixed calibration illuminant,
// and a calibration tuning (the six hue and saturation values of the
// settings) baked into the colour matrices. Also the calibration matrix
// itself and forward matrices derived from colour matrices, for profiles
// that carry none.
#pragma once

#include <cstdint>

#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"

// Calibration illuminant codes (EXIF light sources) used by the table.
enum : uint32_t {
  kIlluminantUnknown = 0,
  kIlluminantStandardA = 17,
  kIlluminantD65 = 21
};

class fk_camera_profile : public dng_camera_profile {
 public:
  fk_camera_profile() = default;
  fk_camera_profile(const fk_camera_profile&) = default;
  fk_camera_profile& operator=(const fk_camera_profile&) = default;
  ~fk_camera_profile() override = default;

  // Nine values by rows: ColorMatrix1 with illuminant 0.
  void SetSingleColorMatrix(const double (&m)[9]);
  void SetColorMatrixA(const double (&m)[9]);
  void SetColorMatrixA4by3(const double (&m)[12]);
  void SetColorMatrixD65(const double (&m)[9]);
  void SetColorMatrixD65_4by3(const double (&m)[12]);
  void SetForwardMatrixA(const double (&m)[9]);
  void SetForwardMatrixD65(const double (&m)[9]);

  // Bakes the calibration into every colour matrix with three columns.
  void ApplyCalibration(int32_t redHue, int32_t redSat, int32_t greenHue,
                        int32_t greenSat, int32_t blueHue, int32_t blueSat);
};

// The calibration on linear RGB: saturation times hue, rows summing to 1.
dng_matrix_3by3 CalibrationMatrix(int32_t redHue, int32_t redSat,
                                  int32_t greenHue, int32_t greenSat,
                                  int32_t blueHue, int32_t blueSat);
// The same calibration carried to D50 XYZ through linear ProPhoto RGB, in
// the direction a colour matrix (XYZ to camera) is multiplied by.
dng_matrix_3by3 CalibrationMatrixXYZ(int32_t redHue, int32_t redSat,
                                     int32_t greenHue, int32_t greenSat,
                                     int32_t blueHue, int32_t blueSat);

// The white of a calibration illuminant: A, D65, else D50.
dng_chroma_xy IlluminantWhiteXY(uint32_t illuminant);

// A forward matrix (3 rows, one column per camera channel) equivalent to
// the colour matrix under the illuminant; `reduction` may be empty.
dng_matrix ForwardMatrixFromColorMatrix(const dng_matrix& colorMatrix,
                                        const dng_matrix& reduction,
                                        uint32_t illuminant);

// Derives both forward matrices from the colour matrices unless
// ForwardMatrix1 is there already.
void ComputeForwardMatrices(dng_camera_profile& profile);
