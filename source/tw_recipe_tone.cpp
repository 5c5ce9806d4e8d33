/*
 * Takes a tone curve back off an RGB triple while holding its hue, and measures what that does to
 * saturation. The map builder curves only the value of each sampled colour, converts it to RGB,
 * passes it through the inverse step and compares the resulting saturation with the starting one.
 * The triple is changed in place.
 */
#include "source/tw_recipe_tone.h"

#include <algorithm>
#include <cmath>

#include "dng/color/dng_spline.h"
#include "source/tw_recipe.h"
#include "source/tw_text_error.h"
#include "source/tw_utils.h"

namespace Project {

void FixHue(dng_vector_3& p, const dng_1d_function& curve) {
  uint32_t imax = 0;
  uint32_t imin = 0;
  for (uint32_t i = 1; i < 3; ++i) {
    if (p[i] > p[imax]) imax = i;
    if (p[i] < p[imin]) imin = i;
  }
  // Ties keep the first index, so (1, 1, 0) gives imax 0, imin 2 and imid 1.
  uint32_t imid = 0;
  while (imid == imax || imid == imin) ++imid;

  if (p[imax] == p[imin]) {
    const double grey = curve.EvaluateInverse(p[imin]);
    p[0] = p[1] = p[2] = grey;
    return;
  }

  const double hi = p[imax];
  const double mid = p[imid];
  const double lo = p[imin];
  const double HI = curve.EvaluateInverse(hi);
  const double LO = curve.EvaluateInverse(lo);
  // Both checks come before p is written, so a throw leaves the triple unchanged.
  if (std::fabs(curve.Evaluate(HI) - hi) > 0.01 ||
      std::fabs(curve.Evaluate(LO) - lo) > 0.01)
    throw TextError("Tone curve inverse failed!");
  if (LO > HI)
    throw TextError("Violated assumptions about monotonic tone curve");

  // In 16-bit units, as the renderer works.
  const double S = 65535.0;
  const double hiS = S * HI;
  const double loS = S * LO;
  const double w = S * (HI - LO);
  const double range = S * (hi - lo);
  double midS = loS + ((S * mid - S * lo) * w - w / 2.0) / range;
  // When mid equals lo, the w / 2 term puts midS just under loS; the clamp restores the order.
  midS = std::clamp(midS, loS, hiS);
  p[imax] = hiS * (1.0 / S);
  p[imid] = midS * (1.0 / S);
  p[imin] = loS * (1.0 / S);
}

dng_hue_sat_map MakeToneCurveCompensationMap() {
  dng_spline_solver spline;
  Recipe::DefaultBaseToneCurve().SolveInto(spline);
  dng_hue_sat_map map;
  map.SetDivisions(4, 8, 32);
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t j = 0; j < 8; ++j) {
      for (uint32_t k = 1; k < 32; ++k) {
        // Grey has no saturation to compare: the ratio below would divide by zero.
        if (j == 0) {
          map.SetDelta(i, 0, k, dng_hue_sat_map::HSBModify{0.0f, 1.0f, 1.0f});
          continue;
        }
        const dng_vector_3 c(6.0 * i / 4, double(j) / 7, double(k) / 31);
        const dng_vector_3 curved(c[0], c[1], spline.Evaluate(float(c[2])));
        dng_vector_3 rgb = HSVVectorToRGB(curved, false);
        FixHue(rgb, spline);
        const dng_vector_3 d = RGBVectorToHSV(rgb, false);
        const float ratio = float(d[1]) / float(c[1]);
        // Half the loss is kept: a ratio of 0.6 gives 0.8, while 1.2 is capped and gives 1.
        const dng_hue_sat_map::HSBModify entry{
            0.0f, (std::min(ratio, 1.0f) + 1.0f) / 2.0f, 1.0f};
        map.SetDelta(i, j, k, entry);
        if (k == 1) map.SetDelta(i, j, 0, entry);
      }
    }
  }
  return map;
}

}  // namespace Project
