/*
 * Converts between eight consecutive integer settings and hue bands, and turns bands into a table
 * over the colour circle. GetHueBands and SetHueBands match band i to the setting at firstIndex +
 * i and share one range check. HueBandsFromSextants fills the same structure from values spaced 60
 * degrees apart. SampleHueBands reads the hues stored in the bands, so these must be filled in
 * ascending order before it is called.
 */
#include "fk/settings/fk_hue_bands.h"

#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "fk/settings/fk_adjust_set.h"

namespace {

const double kCentres[kHueBandCount] = {0.0,   30.0,  55.0,  95.0,
                                        160.0, 230.0, 275.0, 330.0};

// Subtracting from the total, instead of adding eight to firstIndex, keeps a huge index from
// wrapping round and passing the check.
void CheckFamily(uint32_t firstIndex) {
  if (firstIndex > kAdjustParamCount - kHueBandCount)
    ThrowProgramError("Bad hue band family");
}

}  // namespace

double HueBandCentre(uint32_t i) {
  return i < kHueBandCount ? kCentres[i] : 0.0;
}

// The result is judged on the stored integers before division, and the bands are filled even when
// it is false. The divisor must not be 0.
bool GetHueBands(const fk_adjust_set& set, uint32_t firstIndex, double divisor,
                 fk_hue_bands& bands) {
  CheckFamily(firstIndex);
  bool any = false;
  for (uint32_t i = 0; i < kHueBandCount; ++i) {
    const int32_t value = set.fValues[firstIndex + i];
    if (value != 0) any = true;
    bands.band[i].hue = kCentres[i];
    bands.band[i].value = value / divisor;
  }
  return any;
}

// Only the band values are written; their hues are ignored, since position alone selects the
// setting.
void SetHueBands(fk_adjust_set& set, uint32_t firstIndex,
                 const fk_hue_bands& bands, double factor) {
  CheckFamily(firstIndex);
  for (uint32_t i = 0; i < kHueBandCount; ++i) {
    const uint32_t index = firstIndex + i;
    const double lo = AdjustParamMin(index);
    const double hi = AdjustParamMax(index);
    double v = std::round(factor * bands.band[i].value);
    // Written so that a NaN lands on the minimum instead of reaching the
    // integer conversion.
    if (!(v >= lo)) v = lo;
    // Pinning has to come before the cast, because converting a double outside the int32_t range
    // is undefined.
    if (v > hi) v = hi;
    set.fValues[index] = int32_t(v);
  }
}

fk_hue_bands HueBandsFromSextants(const double sextants[6]) {
  fk_hue_bands bands;
  for (uint32_t i = 0; i < kHueBandCount; ++i) {
    // The centre at 95 gives 1.583, so the result lies 0.583 of the way from sextants[1] to
    // sextants[2]. The centre at 330 gives 5.5, where the modulo makes sextants[0] the upper
    // neighbour.
    const double position = kCentres[i] / 60.0;
    const uint32_t below = uint32_t(position);
    const double t = position - below;
    const double a = sextants[below % 6];
    const double b = sextants[(below + 1) % 6];
    bands.band[i].hue = kCentres[i];
    bands.band[i].value = a + t * (b - a);
  }
  return bands;
}

std::vector<float> SampleHueBands(const fk_hue_bands& bands, uint32_t count,
                                  uint32_t extra) {
  std::vector<float> samples;
  // Without this return, a nonzero extra would take a remainder by zero in the last loop.
  if (count == 0) return samples;
  samples.reserve(size_t(count) + extra);
  // The band index is kept between samples and only moves forward, which works because the sampled
  // hues rise.
  uint32_t band = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const double hue = double(i) / count * 360.0;
    while (band + 1 < kHueBandCount && hue >= bands.band[band + 1].hue) ++band;
    const fk_hue_band& lo = bands.band[band];
    const fk_hue_band& hi = bands.band[(band + 1) % kHueBandCount];
    // Past the last centre the upper neighbour is the first band one turn on. Hue 345 lies between
    // 330 and 0 + 360, so t is 0.5.
    const double hiHue = band + 1 < kHueBandCount ? hi.hue : hi.hue + 360.0;
    const double span = hiHue - lo.hue;
    // Two bands at the same hue would give a zero span; the lower value is then used.
    const double t = span > 0.0 ? (hue - lo.hue) / span : 0.0;
    samples.push_back(float(lo.value + t * (hi.value - lo.value)));
  }
  // The sample at index count stands for 360 degrees and so equals the one at 0. The modulo lets
  // extra exceed count.
  for (uint32_t i = 0; i < extra; ++i) samples.push_back(samples[i % count]);
  return samples;
}
