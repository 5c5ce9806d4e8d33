// The eight hue bands the colour families of the settings address (gray
// mixer, hue, saturation and luminance adjustments): centres at 0, 30, 55,
// 95, 160, 230, 275 and 330 degrees (red, orange, yellow, green, aqua,
// blue, purple, magenta). The render stages turn the bands into a
// periodic function of hue sampled into tables.
#pragma once

#include <cstdint>
#include <vector>

class fk_adjust_set;

inline constexpr uint32_t kHueBandCount = 8;

struct fk_hue_band {
  double hue = 0.0;  // degrees
  double value = 0.0;
};

struct fk_hue_bands {
  fk_hue_band band[kHueBandCount];
};

// The centre hue of band i, in degrees.
double HueBandCentre(uint32_t i);

// The eight values from `firstIndex`, each divided by `divisor`; true when
// any is not 0. A family that does not fit in the set is a program error.
bool GetHueBands(const fk_adjust_set& set, uint32_t firstIndex, double divisor,
                 fk_hue_bands& bands);
// Writes the eight values back as factor × value, rounded half away from
// zero and pinned to each value's range.
void SetHueBands(fk_adjust_set& set, uint32_t firstIndex,
                 const fk_hue_bands& bands, double factor);
// Six values given at 0, 60, ..., 300 degrees, interpolated linearly at
// each band's centre (from 300 back towards the first across 360).
fk_hue_bands HueBandsFromSextants(const double sextants[6]);
// The periodic piecewise-linear function through the bands at `count`
// hues i / count × 360, followed by its first `extra` samples again.
std::vector<float> SampleHueBands(const fk_hue_bands& bands, uint32_t count,
                                  uint32_t extra);
