// The settings' point curve: up to 16 integer control points (x, y) in
// 0..255, as the adjustment settings store and edit it, and the three
// curves every installation offers (linear, medium and strong contrast).
// The recipe's user tone curve is one of these.
#pragma once

#include <cstdint>

class dng_spline_solver;
class dng_utf8_string;
class fk_params_reader;
class fk_params_writer;

class fk_tone_curve {
 public:
  static constexpr int32_t kMaxPoints = 16;

  // One control point; stored y first, as in the settings record.
  struct point {
    int32_t y = 0;  // output level
    int32_t x = 0;  // input level
  };

  // The linear curve (0, 0), (255, 255).
  fk_tone_curve() { Reset(); }

  // Every slot zeroed, then the linear curve.
  void Reset();
  // The two end points, other slots left as they are.
  void SetLinear();
  // No points: the undefined curve.
  void Clear() { fCount = 0; }
  // The built-in medium-contrast curve, the standard settings' curve.
  void SetStandard();

  // Count 2..16, every coordinate in 0..255, x strictly increasing.
  bool IsValid() const;
  // Equal to a freshly reset curve.
  bool IsDefault() const;

  // Loads the points as (x / 255, y / 255) and solves. A curve that fails
  // IsValid acts as the linear curve: the solver cannot take fewer than two
  // knots or inputs out of order.
  void SetupSpline(dng_spline_solver& solver) const;
  // The spline at i / 255 for i = 0..255, pinned to [0, 1], as 8-bit
  // levels (rounded).
  void MakeTable8(uint8_t table[256]) const;

  // "ToneCurve": only a valid curve replaces this one.
  bool ReadToneCurve(const fk_params_reader& reader);
  // A valid curve goes under "ToneCurve" with its display name (a preset's
  // name, or the name for a curve no preset matches) under
  // "ToneCurveName"; an invalid one writes nothing.
  void WriteToneCurve(fk_params_writer& writer,
                      const dng_utf8_string& displayName) const;

  // Same count and equal points in order.
  bool operator==(const fk_tone_curve& other) const;
  bool operator!=(const fk_tone_curve& other) const {
    return !(*this == other);
  }

  int32_t fCount = 0;
  point fPoint[kMaxPoints];
};

// The built-in presets: 0 "Linear", 1 "Medium Contrast", 2 "Strong
// Contrast". The user's curve presets follow them at index 3 and up.
inline constexpr uint32_t kBuiltInCurvePresetCount = 3;

// Preset `index`; any other index leaves the linear curve.
void GetBuiltInCurvePreset(fk_tone_curve& curve, uint32_t index);
// The preset's name, or its localisation key text when `asKey`; any other
// index gives the name of a curve that matches no preset ("Custom").
const char* BuiltInCurvePresetName(uint32_t index, bool asKey);
// The first built-in preset equal to the curve, else
// kBuiltInCurvePresetCount (the "Custom" index when no user curves count).
uint32_t BuiltInCurvePresetIndex(const fk_tone_curve& curve);
