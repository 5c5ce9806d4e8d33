/*
 * Computes the reference HSV colour of a chart patch under an illuminant. The patch's XYZ is
 * adapted to the D50 white, taken to ProPhoto RGB by a matrix, and then turned into HSV. The small
 * functions at the end each fix one chart and one illuminant, so that they share a signature and
 * fit in the tables.
 */
#include "source/tw_chart_targets.h"

#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_color_space.h"

namespace Project {

void AdaptToD50(dng_vector_3& adapted, const Spectrum& illuminant,
                const dng_vector_3& xyz) {
  // The matrix carries the illuminant's own white to D50, so a patch's colour is kept relative to
  // white.
  const dng_matrix_3by3 bradford =
      BradfordAdaptationMatrix(WhitePointOf(illuminant), D50WhiteAsXY());
  adapted = dng_vector_3(MatrixTimesVector(bradford, xyz));
}

void AdaptedPatchXYZ(dng_vector_3& xyz, const ColorChart& chart, int32_t row,
                     int32_t column, const Spectrum& illuminant) {
  // The test goes by the spectrum's class, not by its white point: any other class is adapted.
  chart.PatchXYZAt(xyz, row, column, illuminant);
  // D50 targets are already relative to the D50 white.
  if (dynamic_cast<const Spectrum_D50*>(&illuminant) != nullptr) return;
  // xyz is both input and output here, so the copy keeps the two reference arguments apart.
  const dng_vector_3 unadapted = xyz;
  AdaptToD50(xyz, illuminant, unadapted);
}

void XYZToProPhotoHSV(dng_vector_3& hsv, const dng_vector_3& xyz) {
  // The matrix expects XYZ relative to D50, so adaptation must come first. No tone curve is
  // applied before the HSV step.
  const dng_vector rgb =
      MatrixTimesVector(dng_space_ProPhoto::Get().MatrixFromPCS(), xyz);
  float hue = 0.0f, sat = 0.0f, val = 0.0f;
  RGBToHueSatVal(static_cast<float>(rgb[0]), static_cast<float>(rgb[1]),
                 static_cast<float>(rgb[2]), hue, sat, val);
  hsv = dng_vector_3(hue, sat, val);
}

namespace {

// Everything is recomputed per call; nothing is cached between patches.
dng_vector_3& Target(dng_vector_3& hsv, const ColorChart& chart, int32_t row,
                     int32_t column, const Spectrum& illuminant) {
  dng_vector_3 xyz;
  AdaptedPatchXYZ(xyz, chart, row, column, illuminant);
  XYZToProPhotoHSV(hsv, xyz);
  // This is the caller's own vector, so the reference outlives the call.
  return hsv;
}

}  // namespace

dng_vector_3& Target24D50(dng_vector_3& hsv, int32_t row, int32_t column) {
  return Target(hsv, GetColorChecker24(), row, column, GetSpectrumD50());
}
dng_vector_3& Target24A(dng_vector_3& hsv, int32_t row, int32_t column) {
  return Target(hsv, GetColorChecker24(), row, column, GetSpectrumSA());
}
dng_vector_3& Target24D65(dng_vector_3& hsv, int32_t row, int32_t column) {
  return Target(hsv, GetColorChecker24(), row, column, GetSpectrumD65());
}
dng_vector_3& TargetSGD50(dng_vector_3& hsv, int32_t row, int32_t column) {
  return Target(hsv, GetColorCheckerSG(), row, column, GetSpectrumD50());
}
dng_vector_3& TargetSGA(dng_vector_3& hsv, int32_t row, int32_t column) {
  return Target(hsv, GetColorCheckerSG(), row, column, GetSpectrumSA());
}
dng_vector_3& TargetSGD65(dng_vector_3& hsv, int32_t row, int32_t column) {
  return Target(hsv, GetColorCheckerSG(), row, column, GetSpectrumD65());
}

// Both tables keep the order D50, A, D65, so one index means the same illuminant for either chart.
const ChartTarget kChartTargets24[kChartTargetChoices] = {
    &Target24D50, &Target24A, &Target24D65};
const ChartTarget kChartTargetsSG[kChartTargetChoices] = {
    &TargetSGD50, &TargetSGA, &TargetSGD65};

}  // namespace Project
