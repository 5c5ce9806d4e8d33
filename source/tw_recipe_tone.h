// The tone curve and colour: undoing a curve on an RGB triple while
// keeping its hue, and a small map that scales saturation by how much the
// default base curve and that inverse change it.
#pragma once

#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_hue_sat_map.h"
#include "dng/color/dng_matrix.h"

namespace Project {

// The largest and smallest components go through the curve's inverse; the
// middle one keeps its place between them. Throws TextError when the curve
// cannot be inverted or is not increasing.
void FixHue(dng_vector_3& rgb, const dng_1d_function& curve);

// 4 hue x 8 saturation x 32 value divisions, saturation scales in [0.5, 1].
dng_hue_sat_map MakeToneCurveCompensationMap();

}  // namespace Project
