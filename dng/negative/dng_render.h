// Exposure and tone functions, the default tone curve, and the reference
// renderer that turns a negative's stage-3 image into an image in an
// output colour space.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_point.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_1d_table.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_filter_task.h"

class dng_color_space;
class dng_host;
class dng_hue_sat_map;
class dng_image;
class dng_negative;
class dng_spline_solver;

// Zero up to the black, a straight ramp to 1 at the white, with a parabola
// joining the two smoothly around the black.
class dng_function_exposure_ramp : public dng_1d_function {
 public:
  dng_function_exposure_ramp(double white, double black, double minBlack);

  double Evaluate(double x) const override;

  double fSlope;
  double fBlack;
  double fRadius;
  double fQScale;
};

// Negative exposure: linear below 0.25, a quadratic above that keeps 1 at
// 1. Positive exposure leaves values alone.
class dng_function_exposure_tone : public dng_1d_function {
 public:
  explicit dng_function_exposure_tone(double exposure);

  double Evaluate(double x) const override;

  bool fIsNOP;
  double fSlope;
  double a;
  double b;
  double c;
};

// The default tone curve, held as two 1025-entry tables (curve and
// inverse) sampled at i / 1024.
class dng_tone_curve_fnk3_default : public dng_1d_function {
 public:
  static constexpr uint32_t kTableSize = 1025;

  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

  static const dng_1d_function& Get();

  const float* CurveTable() const { return fCurve; }
  const float* InverseTable() const { return fInverse; }

 private:
  dng_tone_curve_fnk3_default();

  float fCurve[kTableSize];
  float fInverse[kTableSize];
};

class dng_render {
 public:
  dng_render(dng_host& host, const dng_negative& negative);
  virtual ~dng_render();
  dng_render(const dng_render&) = delete;
  dng_render& operator=(const dng_render&) = delete;

  // (0, 0) uses the negative's white.
  void SetWhiteXY(const dng_chroma_xy& white) { fWhiteXY = white; }
  const dng_chroma_xy& WhiteXY() const { return fWhiteXY; }

  // In stops.
  void SetExposure(double exposure) { fExposure = exposure; }
  double Exposure() const { return fExposure; }

  void SetShadows(double shadows) { fShadows = shadows; }
  double Shadows() const { return fShadows; }

  // The function must outlive the renderer.
  void SetToneCurve(const dng_1d_function& curve) { fToneCurve = &curve; }
  const dng_1d_function& ToneCurve() const { return *fToneCurve; }

  void SetFinalSpace(const dng_color_space& space) { fFinalSpace = &space; }
  const dng_color_space& FinalSpace() const { return *fFinalSpace; }

  void SetFinalPixelType(uint32_t pixelType) { fFinalPixelType = pixelType; }
  uint32_t FinalPixelType() const { return fFinalPixelType; }

  // 0 means no limit.
  void SetMaximumSize(uint32_t size) { fMaximumSize = size; }
  uint32_t MaximumSize() const { return fMaximumSize; }

  // The output size Render makes for the negative's default output and
  // the maximum size.
  dng_point_int32 OutputSize() const;

  // A new image owned by the caller.
  virtual std::unique_ptr<dng_image> Render();

 protected:
  dng_host& fHost;
  const dng_negative& fNegative;
  dng_chroma_xy fWhiteXY;
  double fExposure = 0.0;
  double fShadows = 5.0;
  const dng_1d_function* fToneCurve;
  const dng_color_space* fFinalSpace;
  uint32_t fFinalPixelType = 1;
  uint32_t fMaximumSize = 0;
  std::unique_ptr<dng_spline_solver> fProfileToneCurve;
};

class dng_render_task : public dng_filter_task {
 public:
  dng_render_task(const dng_image& srcImage, dng_image& dstImage,
                  const dng_negative& negative, const dng_render& params,
                  const dng_point_int32& srcOffset);
  ~dng_render_task() override;

  dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea) const override;
  void BeginTask(uint32_t threadCount, const dng_point_int32& tileSize,
                 dng_memory_allocator& allocator,
                 dng_abort_sniffer* sniffer) override;
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;

  // Tables, matrices and maps for the render, and one row buffer per
  // thread.
  virtual void PrepareThreadBuffers(uint32_t threadCount,
                                    const dng_point_int32& tileSize,
                                    dng_memory_allocator& allocator,
                                    dng_abort_sniffer* sniffer);

 private:
  const dng_negative& fNegative;
  const dng_render& fParams;
  dng_point_int32 fSrcOffset;
  dng_vector fCameraWhite;
  dng_matrix fCameraToRGB;
  std::unique_ptr<dng_hue_sat_map> fHueSatMap;
  dng_1d_table fExposureRamp;
  std::unique_ptr<dng_hue_sat_map> fLookTable;
  dng_1d_table fToneCurve;
  dng_matrix fRGBToFinal;
  dng_1d_table fEncodeGamma;
  // Profiles may state that their maps are indexed by sRGB-encoded values.
  bool fHueSatMapSRGB = false;
  bool fLookTableSRGB = false;
  dng_1d_table fSRGBEncode;
  dng_1d_table fSRGBDecode;
  std::unique_ptr<dng_memory_block> fTempBuffer[kMaxDngThreads];
};
