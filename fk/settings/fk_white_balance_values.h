// White balance as the settings present it: a temperature in kelvin and a
// tint for raw images, two slider values from -100 to 100 for images whose
// white balance is relative. Conversions between those numbers, the white
// point (xy chromaticity) they stand for, the temperature slider's steps,
// the fixed presets, and the kinds' setting names.
#pragma once

#include <cstdint>
#include <utility>

#include "dng/base/dng_utils.h"

class dng_utf8_string;

inline constexpr double kMinTemperature = 2000.0;
inline constexpr double kMaxTemperature = 50000.0;
inline constexpr double kMaxTint = 150.0;
inline constexpr double kMaxRelative = 100.0;

// The temperature slider: 0..200 over 2000..50000 K in four step sizes.
double TemperatureToSlider(double kelvin);
double SliderToTemperature(double slider);
// The nearest whole slider position of the kelvin rounded to an integer.
int32_t QuantizeTemperature(double kelvin);

double RelativeToTemperature(double relative);
double TemperatureToRelative(double kelvin);
double RelativeToTint(double relative);
double TintToRelative(double tint);

// (temperature or relative temperature, tint or relative tint), rounded
// half away from zero after clamping to the limits.
std::pair<int32_t, int32_t> WhiteBalanceToNumbers(const dng_chroma_xy& white,
                                                  bool relative);
dng_chroma_xy NumbersToWhiteBalance(int32_t a, int32_t b, bool relative);
// The white point the numbers can express exactly.
dng_chroma_xy SnapWhiteBalance(const dng_chroma_xy& white, bool relative);
dng_chroma_xy WhiteBalanceFromTemperatureTint(double kelvin, double tint);

// Kinds of the white-balance setting.
enum fk_white_balance_kind : uint32_t {
  kWhiteBalanceAsShot = 0,
  kWhiteBalanceAuto = 1,
  kWhiteBalanceDaylight = 2,
  kWhiteBalanceCloudy = 3,
  kWhiteBalanceShade = 4,
  kWhiteBalanceTungsten = 5,
  kWhiteBalanceFluorescent = 6,
  kWhiteBalanceFlash = 7,
  kWhiteBalanceCustom = 8,
  kWhiteBalanceAsShotAlias = 9,  // writes "As Shot" too
  kWhiteBalanceUnknown = 10
};

// The preset's snapped white point; (0, 0) for kinds without one.
dng_chroma_xy PresetWhiteBalance(uint32_t kind);
dng_chroma_xy DaylightWhiteBalance();

// The setting name of a kind, or null outside 0..9.
const char* WhiteBalanceName(uint32_t kind);
// Names compare ignoring ASCII case; null or unknown text gives 10.
uint32_t WhiteBalanceKindFromName(const char* name);
uint32_t WhiteBalanceKindFromString(const dng_utf8_string& name);

// The white point of D50, used where no neutral can be measured.
inline dng_chroma_xy D50WhitePoint() { return dng_chroma_xy(0.3457, 0.3585); }
