// The engine's global tone: the exposure, brightness, contrast, slope-map
// and parametric curves, and the tone-stage curve that chains them with
// the camera profile's tone and the point curve, each part in the
// encoding it was designed in. Also the stage that applies such a curve
// to RGB while keeping each pixel's hue.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_spline.h"
#include "fk/color/fk_div_map.h"
#include "fk/color/fk_lookup16.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_adjust_set;
class fk_negative;
class fk_params;
class fk_pipe;
class fk_tone_setup;

class fk_curve_exposure : public dng_1d_function {
 public:
  explicit fk_curve_exposure(double stops);
  double Evaluate(double x) const override;

 private:
  double fA, fB, fC1, fC0;
};

class fk_curve_brightness_part : public dng_1d_function {
 public:
  explicit fk_curve_brightness_part(double amount);
  double Evaluate(double x) const override;

 private:
  double fSlope, fEndSlope, fKnee, fWidth;
};

// Up to four parts of at most 2 each; a negative amount applies their
// inverses in reverse order.
class fk_curve_brightness : public dng_1d_function {
 public:
  explicit fk_curve_brightness(double amount);
  double Evaluate(double x) const override;

  uint32_t PartCount() const { return fCount; }

 private:
  bool fNegative;
  double fAmount;
  uint32_t fCount = 0;
  std::unique_ptr<fk_curve_brightness_part> fParts[4];
};

class fk_curve_contrast : public dng_1d_function {
 public:
  explicit fk_curve_contrast(double amount) : fAmount(amount) {}
  double Evaluate(double x) const override;

 private:
  double fAmount;
};

class fk_slope_map : public dng_1d_function {
 public:
  explicit fk_slope_map(double slope, double knee = 0.5)
      : fSlope(slope), fKnee(knee) {}
  bool IsIdentity() const override { return fSlope == 1.0; }
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

 private:
  double fSlope, fKnee;
};

// x when slope is 1; a straight start of that slope bending into 1.
double SlopeMapFunction(double x, double slope, double knee);

struct fk_parametric_params {
  double shadows = 0.0;
  double darks = 0.0;
  double lights = 0.0;
  double highlights = 0.0;
  double shadowSplit = 25.0;
  double midtoneSplit = 50.0;
  double highlightSplit = 75.0;
};

// The settings' parametric values; true when any amount is not 0.
bool ReadParametricParams(const fk_adjust_set& settings,
                          fk_parametric_params& params);

class fk_curve_parametric : public dng_1d_function {
 public:
  explicit fk_curve_parametric(const fk_parametric_params& params);
  double Evaluate(double x) const override;

  struct slopes {
    double main;
    double second;
  };
  // A slider value -100..100 to the slopes of one region.
  static slopes RegionSlopes(double v);
  // The three splits (0..1, any order) spread into a usable order:
  // p < q < r with room between them.
  static void ComputeSplits(double& p, double& q, double& r);

  double Midpoint() const { return fMid; }

 private:
  slopes fDarks, fLights, fShadows, fHighlights;
  double fMid;
  std::unique_ptr<fk_div_map> fShadowMap;
  std::unique_ptr<fk_div_map> fMidMap;
  std::unique_ptr<fk_div_map> fHighlightMap;
};

// Tone encodings of the curve parts.
enum : uint32_t { kToneLinear = 0, kToneGamma22 = 1, kToneSRGB = 2 };

// Converts `value` from encoding `state` to `target` and records the
// target in `state`.
double ConvertToneEncoding(double value, uint32_t& state, uint32_t target);

class fk_tone_stage_curve : public dng_1d_function {
 public:
  fk_tone_stage_curve();
  ~fk_tone_stage_curve() override;

  void Initialize(const fk_params& params, const fk_tone_setup& setup,
                  const fk_negative& negative, bool omitCurves);
  double Evaluate(double x) const override;

  bool HasProfileTone() const { return fProfileSpline != nullptr; }
  bool HasParametric() const { return fParametric != nullptr; }
  bool HasPointCurve() const { return fPointSpline != nullptr; }

 private:
  const dng_1d_function* fEncoding = nullptr;
  std::unique_ptr<fk_curve_exposure> fExposure;
  std::unique_ptr<fk_curve_brightness> fShadowBrightness;
  std::unique_ptr<fk_curve_brightness> fBrightness;
  std::unique_ptr<fk_slope_map> fSlopeMap;
  std::unique_ptr<fk_curve_contrast> fContrast;
  std::unique_ptr<fk_curve_contrast> fDefaultContrast;
  std::unique_ptr<fk_curve_brightness> fDefaultBrightness;
  std::unique_ptr<dng_spline_solver> fProfileSpline;
  std::unique_ptr<dng_spline_solver> fDefaultPointSpline;
  std::unique_ptr<fk_curve_parametric> fParametric;
  std::unique_ptr<dng_spline_solver> fPointSpline;
  bool fOmitCurves = false;
};

std::unique_ptr<fk_tone_stage_curve> MakeToneStageCurve(
    const fk_params& params, const fk_tone_setup& setup,
    const fk_negative& negative, bool omitCurves);

// The linear value the exposure, shadow, brightness and encoding parts
// send to 0.5 in gamma-2.2 encoding.
double FindMidGrayInput(const fk_tone_setup& setup,
                        const fk_negative& negative);

class fk_stage_rgb_tone : public fk_pipe_stage {
 public:
  fk_stage_rgb_tone();
  ~fk_stage_rgb_tone() override;

  void Initialize(dng_host& host, const dng_1d_function& function,
                  bool subdivide);
  const uint16_t* Lookup() const;

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  fk_lookup16 fLookup;
};

void AppendRGBToneStage(dng_host& host, fk_pipe& pipe,
                        const dng_1d_function& function, bool subdivide);
