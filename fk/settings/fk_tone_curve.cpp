#include "fk/settings/fk_tone_curve.h"

#include <algorithm>

#include "dng/base/dng_string.h"
#include "dng/color/dng_spline.h"
#include "fk/settings/fk_settings_io.h"

namespace {

struct BuiltInCurve {
  const char* name;
  const char* key;
  int32_t count;
  int32_t xy[6][2];  // (input, output)
};

const BuiltInCurve kBuiltIn[kBuiltInCurvePresetCount] = {
    {"Linear",
     "$$$/FKrc/ToneCurvePreset/Linear=Linear",
     2,
     {{0, 0}, {255, 255}}},
    {"Medium Contrast",
     "$$$/FKrc/ToneCurvePreset/MediumContrast=Medium Contrast",
     6,
     {{0, 0}, {32, 22}, {64, 56}, {128, 128}, {192, 196}, {255, 255}}},
    {"Strong Contrast",
     "$$$/FKrc/ToneCurvePreset/StrongContrast=Strong Contrast",
     6,
     {{0, 0}, {32, 16}, {64, 50}, {128, 128}, {192, 202}, {255, 255}}},
};

const char* const kCustomName = "Custom";
const char* const kCustomKey = "$$$/FKrc/ToneCurvePreset/Custom=Custom";

}  // namespace

void fk_tone_curve::Reset() {
  for (point& p : fPoint) p = point();
  SetLinear();
}

void fk_tone_curve::SetLinear() {
  fCount = 2;
  fPoint[0] = point();
  fPoint[1].x = 255;
  fPoint[1].y = 255;
}

void fk_tone_curve::SetStandard() { GetBuiltInCurvePreset(*this, 1); }

bool fk_tone_curve::IsValid() const {
  if (fCount < 2 || fCount > kMaxPoints) return false;
  for (int32_t i = 0; i < fCount; ++i) {
    const point& p = fPoint[i];
    if (p.x < 0 || p.x > 255 || p.y < 0 || p.y > 255) return false;
    if (i > 0 && p.x <= fPoint[i - 1].x) return false;
  }
  return true;
}

bool fk_tone_curve::IsDefault() const { return *this == fk_tone_curve(); }

void fk_tone_curve::SetupSpline(dng_spline_solver& solver) const {
  solver.Reset();
  if (IsValid()) {
    for (int32_t i = 0; i < fCount; ++i)
      solver.Add(fPoint[i].x / 255.0, fPoint[i].y / 255.0);
  } else {
    solver.Add(0.0, 0.0);
    solver.Add(1.0, 1.0);
  }
  solver.Solve();
}

void fk_tone_curve::MakeTable8(uint8_t table[256]) const {
  dng_spline_solver solver;
  SetupSpline(solver);
  for (int32_t i = 0; i < 256; ++i) {
    const double y = std::clamp(solver.Evaluate(i / 255.0), 0.0, 1.0);
    table[i] = uint8_t(y * 255.0 + 0.5);
  }
}

bool fk_tone_curve::ReadToneCurve(const fk_params_reader& reader) {
  return reader.GetToneCurve("ToneCurve", *this);
}

void fk_tone_curve::WriteToneCurve(fk_params_writer& writer,
                                   const dng_utf8_string& displayName) const {
  if (IsValid())
    writer.SetToneCurve("ToneCurve", *this, "ToneCurveName", displayName);
}

bool fk_tone_curve::operator==(const fk_tone_curve& other) const {
  if (fCount != other.fCount) return false;
  const int32_t n = std::clamp(fCount, 0, kMaxPoints);
  for (int32_t i = 0; i < n; ++i)
    if (fPoint[i].x != other.fPoint[i].x || fPoint[i].y != other.fPoint[i].y)
      return false;
  return true;
}

void GetBuiltInCurvePreset(fk_tone_curve& curve, uint32_t index) {
  curve.Reset();
  if (index >= kBuiltInCurvePresetCount) return;
  const BuiltInCurve& preset = kBuiltIn[index];
  curve.fCount = preset.count;
  for (int32_t i = 0; i < preset.count; ++i) {
    curve.fPoint[i].x = preset.xy[i][0];
    curve.fPoint[i].y = preset.xy[i][1];
  }
}

const char* BuiltInCurvePresetName(uint32_t index, bool asKey) {
  if (index >= kBuiltInCurvePresetCount)
    return asKey ? kCustomKey : kCustomName;
  return asKey ? kBuiltIn[index].key : kBuiltIn[index].name;
}

uint32_t BuiltInCurvePresetIndex(const fk_tone_curve& curve) {
  for (uint32_t i = 0; i < kBuiltInCurvePresetCount; ++i) {
    fk_tone_curve preset;
    GetBuiltInCurvePreset(preset, i);
    if (preset == curve) return i;
  }
  return kBuiltInCurvePresetCount;
}
