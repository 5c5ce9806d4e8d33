#include "fk/settings/fk_white_balance_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/base/dng_string.h"
#include "dng/color/dng_temperature.h"

namespace {

// The tint scale's offset: a relative tint of 0 lands on this tint.
constexpr double kTintOffset = 9.562965;

int32_t RoundTemperature(double v) {
  return int32_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

}  // namespace

double TemperatureToSlider(double t) {
  if (t <= 2000) return 0;
  if (t <= 7900) return (t - 2000) / 50;
  if (t <= 10000) return 118 + (t - 7900) / 100;
  if (t <= 17000) return 139 + (t - 10000) / 250;
  if (t <= 50000) return 167 + (t - 17000) / 1000;
  return 200;
}

double SliderToTemperature(double s) {
  if (s <= 118) return 2000 + 50 * s;
  if (s <= 139) return 7900 + 100 * (s - 118);
  if (s <= 167) return 10000 + 250 * (s - 139);
  return 50000 + 1000 * (s - 200);
}

int32_t QuantizeTemperature(double kelvin) {
  return RoundTemperature(TemperatureToSlider(RoundTemperature(kelvin)));
}

double RelativeToTemperature(double relative) {
  const double a = std::clamp(relative / 100, -1.0, 1.0);
  return 50000 / (a * (3 * a - 12) + 10);
}

double TemperatureToRelative(double kelvin) {
  const double q = std::clamp(50000 / kelvin, 1.0, 25.0);
  const double r = (12 - std::sqrt(144 - 12 * (10 - q))) / 6 * 100;
  return std::clamp(r, -kMaxRelative, kMaxRelative);
}

double RelativeToTint(double relative) {
  const double a = std::clamp(relative / 100, -1.0, 1.0);
  const double s = a * (1 + std::fabs(a)) / 2;
  return s * (150 - kTintOffset * s) + kTintOffset;
}

double TintToRelative(double tint) {
  const double t = std::clamp(tint, -kMaxTint, kMaxTint);
  const double w =
      (std::sqrt(22500 + 38.25186 * (kTintOffset - t)) - 150) / -19.12593;
  if (w > 0) return (std::sqrt(8 * w + 1) - 1) * 50;
  if (w < 0) return (std::sqrt(1 - 8 * w) - 1) * -50;
  return 0;
}

std::pair<int32_t, int32_t> WhiteBalanceToNumbers(const dng_chroma_xy& white,
                                                  bool relative) {
  const dng_temperature_tint tt(white);
  const double t =
      std::clamp(tt.Temperature(), kMinTemperature, kMaxTemperature);
  const double tint = std::clamp(tt.Tint(), -kMaxTint, kMaxTint);
  if (relative)
    return {RoundTemperature(TemperatureToRelative(t)),
            RoundTemperature(TintToRelative(tint))};
  return {RoundTemperature(t), RoundTemperature(tint)};
}

dng_chroma_xy NumbersToWhiteBalance(int32_t a, int32_t b, bool relative) {
  if (relative) {
    a = std::clamp(a, -100, 100);
    b = std::clamp(b, -100, 100);
    if (a == 0 && b == 0) return D50WhitePoint();
    return dng_temperature_tint(RelativeToTemperature(a), RelativeToTint(b))
        .ToChromaticity();
  }
  const double t = std::clamp(double(a), kMinTemperature, kMaxTemperature);
  const double tint = std::clamp(double(b), -kMaxTint, kMaxTint);
  return dng_temperature_tint(t, tint).ToChromaticity();
}

dng_chroma_xy SnapWhiteBalance(const dng_chroma_xy& white, bool relative) {
  std::pair<int32_t, int32_t> n = WhiteBalanceToNumbers(white, relative);
  if (!relative)
    n.first =
        RoundTemperature(SliderToTemperature(QuantizeTemperature(n.first)));
  return NumbersToWhiteBalance(n.first, n.second, relative);
}

dng_chroma_xy WhiteBalanceFromTemperatureTint(double kelvin, double tint) {
  return SnapWhiteBalance(dng_temperature_tint(kelvin, tint).ToChromaticity(),
                          false);
}

dng_chroma_xy PresetWhiteBalance(uint32_t kind) {
  static const dng_chroma_xy kPresets[] = {{0.3324, 0.3474}, {0.3127, 0.329},
                                           {0.299, 0.3149},  {0.4476, 0.4074},
                                           {0.3956, 0.4013}, {0.3324, 0.3408}};
  if (kind < kWhiteBalanceDaylight || kind > kWhiteBalanceFlash)
    return dng_chroma_xy(0, 0);
  return SnapWhiteBalance(kPresets[kind - kWhiteBalanceDaylight], false);
}

dng_chroma_xy DaylightWhiteBalance() {
  return PresetWhiteBalance(kWhiteBalanceDaylight);
}

namespace {

const char* const kNames[] = {"As Shot", "Auto",     "Daylight",    "Cloudy",
                              "Shade",   "Tungsten", "Fluorescent", "Flash",
                              "Custom",  "As Shot"};

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
    const char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

const char* WhiteBalanceName(uint32_t kind) {
  return kind <= kWhiteBalanceAsShotAlias ? kNames[kind] : nullptr;
}

uint32_t WhiteBalanceKindFromName(const char* name) {
  if (!name) return kWhiteBalanceUnknown;
  for (uint32_t kind = 0; kind <= kWhiteBalanceCustom; ++kind)
    if (EqualIgnoringAsciiCase(name, kNames[kind])) return kind;
  return kWhiteBalanceUnknown;
}

uint32_t WhiteBalanceKindFromString(const dng_utf8_string& name) {
  for (uint32_t kind = 0; kind <= kWhiteBalanceCustom; ++kind)
    if (name.EqualsText(kNames[kind], false)) return kind;
  return kWhiteBalanceUnknown;
}
