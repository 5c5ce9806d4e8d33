// Numeric helpers, HSV conversion, chromaticities and clocks shared by the
// image, opcode and colour code.
#pragma once

#include <cstdint>
#include <string>

#include "dng/base/dng_point.h"

// Rounding. Real-to-integer conversions saturate at the target's range
// (NaN gives 0) instead of wrapping.
int32_t RoundToNearestInt(double x);      // halves away from zero
uint32_t TruncateRealToUInt32(double x);  // truncates max(0, x)
uint32_t RoundHalfUp(double x);           // TruncateRealToUInt32(x + 0.5)

inline double MaxReal64(double a, double b) { return a > b ? a : b; }
inline double MinReal64(double a, double b) { return a < b ? a : b; }
inline double PinReal64(double low, double x, double high) {
  return MaxReal64(low, MinReal64(x, high));
}
inline double AbsReal64(double x) { return x < 0.0 ? -x : x; }
inline float AbsReal32(float x) { return x < 0.0f ? -x : x; }
inline uint64_t MaxUInt64(uint64_t a, uint64_t b) { return a > b ? a : b; }

// RGB <-> hue (0 to 6, in sextants), saturation, value.
void RGBToHueSatVal(float r, float g, float b, float& hue, float& sat,
                    float& val);
void HueSatValToRGB(float hue, float sat, float val, float& r, float& g,
                    float& b);

// A chromaticity; (0, 0) means not set.
class dng_chroma_xy {
 public:
  double x = 0.0;
  double y = 0.0;

  dng_chroma_xy() = default;
  dng_chroma_xy(double xx, double yy) : x(xx), y(yy) {}

  bool IsValid() const { return x > 0.0 && y > 0.0; }

  bool operator==(const dng_chroma_xy& o) const { return x == o.x && y == o.y; }
  bool operator!=(const dng_chroma_xy& o) const { return !(*this == o); }
};

// Tristimulus values X, Y, Z.
struct dng_xyz_value {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

dng_chroma_xy D50WhiteAsXY();
dng_chroma_xy XYZToChromaticity(double X, double Y, double Z);
dng_xyz_value ChromaticityToXYZ(const dng_chroma_xy& xy);
dng_xyz_value D50WhiteAsXYZ();

// Clocks in seconds: a high-resolution one and the millisecond tick count.
double TickTimeInSeconds();
double MillisecondClockInSeconds();

// Writes "<name>: <seconds> sec" to standard error when destroyed.
class dng_timer {
 public:
  explicit dng_timer(const char* name);
  ~dng_timer();
  dng_timer(const dng_timer&) = delete;
  dng_timer& operator=(const dng_timer&) = delete;

 private:
  std::string fName;
  double fStartTime;
};
