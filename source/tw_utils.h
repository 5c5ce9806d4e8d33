// Colour utilities shared by the recipe, profile building and the editor
// panes: RGB <-> hue/saturation/value in the program's number forms, hue
// arithmetic on the 360-degree circle and on the 6-sextant circle, linear
// interpolation, EXIF light sources to kelvin, and text conversions between
// the framework's, the DNG layer's and standard strings. No state.
//
// Units: hue in degrees (0..359 integers, [0, 360) floats) or in sextants
// ([0, 6), the DNG layer's unit); saturation and value in percent in the
// integer and 16-bit forms, as fractions in the vector forms.
#pragma once

#include <cstdint>
#include <string>

#include "dng/base/dng_string.h"
#include "dng/color/dng_matrix.h"
#include "ormund/core/CString.h"

namespace Project {

// max(low, min(value, high)).
int32_t PinInt32(int32_t low, int32_t value, int32_t high);

// (r, g, b) in 0..1 -> (hue in sextants, saturation, value). With `pin` the
// inputs are pinned to [0, 1] first.
dng_vector_3 RGBVectorToHSV(const dng_vector& rgb, bool pin);
// The inverse. With `pin` the hue is wrapped once into [0, 6) and the
// saturation and value are pinned to [0, 1].
dng_vector_3 HSVVectorToRGB(const dng_vector& hsv, bool pin);

// 8-bit RGB -> hue 0..359, saturation and value in percent, rounded.
void RGB255ToHSV(int32_t r, int32_t g, int32_t b, int32_t& hue, int32_t& sat,
                 int32_t& val);
// Hue in degrees (360 counts as 0), percent saturation and value -> 8-bit
// RGB, rounded.
void HSVToRGB255(int32_t hue, int32_t sat, int32_t val, int32_t& r, int32_t& g,
                 int32_t& b);
// The same in the editor's single-precision integer steps (truncated; a
// value of 100 gives 254). A hue outside the sextant table leaves the
// outputs unchanged.
void HsvPercentToRgb255(int32_t hue, int32_t sat, int32_t val, int32_t& r,
                        int32_t& g, int32_t& b);
// 16-bit RGB held in floats (0..65535) -> hue in degrees, saturation and
// value in percent, unrounded.
void RGB16ToHSV(float r, float g, float b, float& hue, float& sat, float& val);

// x - y folded into [-180, 180).
float HueDifference(float x, float y);
// hue + delta, corrected once into 0..359.
int32_t WrapHueAdd(int32_t hue, int32_t delta);
// a + b, corrected once into [0, 6).
float SextantAdd(float a, float b);
float Lerp(float a, float b, float t);
double LerpDouble(double a, double b, double t);
// Circular distance, 0..180.
int32_t HueDistance(int32_t a, int32_t b);
// Circular distance, 0..3.
float SextantDistance(float a, float b);
float RadiansToDegrees(float x);
// Kelvin of an EXIF LightSource code, or 0 for codes without one.
int32_t LightSourceTemperature(uint32_t lightSource);
// True when the hue lies from low to high; high < low wraps through 0.
bool HueInRange(int32_t hue, int32_t low, int32_t high);
// Brings any hue into 0..359.
void WrapHue(int32_t& hue);
int32_t WrappedHue(int32_t hue);
// x folded once into [-180, 180].
float FoldAngle(float x);

// Text conversions; the UTF-8 bytes are copied unchanged.
dng_utf8_string DngStringFromCString(const Ormund::CString& text);
Ormund::CString CStringFromDngString(const dng_utf8_string& text);
Ormund::CString CStringFromStdString(const std::string& text);
Ormund::CString CStringFromText(const char* text);

}  // namespace Project
