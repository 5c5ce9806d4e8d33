// The colours the patches of a photographed chart should have, for the
// chart fit: a patch's tristimulus values under the chosen illuminant,
// adapted to D50 when needed, as hue (sextants), saturation and value of
// linear ProPhoto RGB, the space the fit compares colours in.
#pragma once

#include <cstdint>

#include "dng/color/dng_matrix.h"
#include "source/tw_color_chart.h"
#include "source/tw_spectrum.h"

namespace Project {

// (output, row, column) -> output holding (hue, saturation, value).
using ChartTarget = dng_vector_3& (*)(dng_vector_3& hsv, int32_t row,
                                      int32_t column);

// The 24-patch chart (averaged data set) and the SG chart under D50,
// illuminant A and D65. Rows and columns outside the chart stop with
// "bad row or col".
dng_vector_3& Target24D50(dng_vector_3& hsv, int32_t row, int32_t column);
dng_vector_3& Target24A(dng_vector_3& hsv, int32_t row, int32_t column);
dng_vector_3& Target24D65(dng_vector_3& hsv, int32_t row, int32_t column);
dng_vector_3& TargetSGD50(dng_vector_3& hsv, int32_t row, int32_t column);
dng_vector_3& TargetSGA(dng_vector_3& hsv, int32_t row, int32_t column);
dng_vector_3& TargetSGD65(dng_vector_3& hsv, int32_t row, int32_t column);

// Indexed by the fit's colour-table choice: 0 "Both color tables" (D50),
// 1 "2850 K only" (A), 2 "6500 K only" (D65).
constexpr uint32_t kChartTargetChoices = 3;
extern const ChartTarget kChartTargets24[kChartTargetChoices];
extern const ChartTarget kChartTargetsSG[kChartTargetChoices];

// The patch's XYZ, adapted from the illuminant's white to D50 unless the
// illuminant is D50 itself.
void AdaptedPatchXYZ(dng_vector_3& xyz, const ColorChart& chart, int32_t row,
                     int32_t column, const Spectrum& illuminant);
// Bradford adaptation from the illuminant's white to D50.
void AdaptToD50(dng_vector_3& adapted, const Spectrum& illuminant,
                const dng_vector_3& xyz);
// XYZ (D50) -> linear ProPhoto RGB, unclipped, rounded to single precision
// -> (hue, saturation, value).
void XYZToProPhotoHSV(dng_vector_3& hsv, const dng_vector_3& xyz);

}  // namespace Project
