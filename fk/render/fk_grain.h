// Synthetic film grain. The pattern is fixed to image coordinates: each
// row starts at a place in a process-wide table of Gaussian noise chosen
// by the row's own number, so tiles join without seams and every render
// of an image sees the same grain. Colour mode synthesises the grain per
// tile; overlay mode resamples one pattern image made at the negative's
// default output size (pattern mode makes that image). The grain is added
// to sRGB-gamma values, weighted down towards black and white.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_rect.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/settings/fk_adjust_set.h"

class dng_host;
class dng_image;
class fk_negative;
class fk_pipe;
class fk_render_context;
class fk_stage_skew_h;
class fk_stage_skew_v;
struct fk_render_geometry;

// The noise every grain stage reads: 65536 signed-offset samples of
// 0.5 + 0.1 g (g standard normal) and 65536 random 31-bit integers.
struct fk_grain_noise_tables {
  static constexpr uint32_t kSize = 65536;
  int16_t gauss[kSize];
  uint32_t rand[kSize];
};

// Built on first use from the fixed seed, the same in every run.
const fk_grain_noise_tables& GetGrainNoiseTables();

inline constexpr uint32_t kGrainSeed = 0xDEADBEEFu;

// x * 16807 mod (2^31 - 1), exact for every 32-bit x.
uint32_t NextMinStdRandom(uint32_t x);
// The low 28 bits scaled to [0, 1] in single precision.
float Random28ToUnit(uint32_t n);
// sqrt(w^2 + h^2); a negative side counts as 0.
double AreaDiagonal(const dng_rect_int32& area);

// Sample conversions of signed-offset 16-bit data; inline, as the grain
// kernels call them for every sample.
inline int32_t PinInt16Range(int64_t n) {
  return int32_t(std::clamp<int64_t>(n, -32768, 32767));
}

inline float Offset16ToUnit(int32_t s) {
  return float(s + 32768) * (1.0f / 65535.0f);
}

inline int32_t UnitToOffset16(double x) {
  const double v = x * 65535.0 + 0.5;
  if (!(v > -1.0e9)) return -32768;
  if (!(v < 1.0e9)) return 32767;
  return PinInt16Range(int64_t(v) - 32768);
}

inline float PinUnitFloat32(float x) {
  return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

inline double PinUnitFloat64(double x) {
  return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// Nearest, ties to even.
inline int32_t RoundFloat32ToInt32(float x) {
  if (!(x > -2147483648.0f)) return std::isnan(x) ? 0 : INT32_MIN;
  if (!(x < 2147483648.0f)) return INT32_MAX;
  return int32_t(std::nearbyint(x));
}

// Gaussian grain weights of width `w` into `table` (resized); the radius.
// A negative or undefined width is the program error "Bad radius.".
uint32_t MakeGrainWeights(double w, std::vector<int16_t>& table);

struct fk_grain_params {
  enum : uint32_t { kPattern = 0, kOverlay = 1, kColor = 2 };

  void Set(const fk_negative& negative, const fk_adjust_set& set, uint32_t mode,
           uint32_t level, double scale, const dng_rect_int32& imageArea);

  uint32_t fMode = kPattern;
  fk_adjust_set fAdjust{kAdjustDefaultsUnset};
  double fAmount = 0.0;
  double fSize = 0.0;
  double fFrequency = 0.0;
  double fStrength = 0.0;
  // Rising line (slope, intercept), falling line (slope, intercept).
  double fRiseSlope = 0.0;
  double fRiseIntercept = 0.0;
  double fFallSlope = 0.0;
  double fFallIntercept = 0.0;
  dng_rect_int32 fImageArea;
  double fDiagonal = 0.0;
  double fWidthA = 0.0;
  double fWidthB = 0.0;
  double fWidthC = 0.0;
  // Softening blur of the image before the grain is weighted.
  double fSoften = 0.0;
  int32_t fRowOffset = 0;
  int32_t fColOffset = 0;

  // The part of Set that needs no negative: D is the full-size crop's
  // diagonal.
  void SetFromValues(const fk_adjust_set& set, uint32_t mode, uint32_t level,
                     double scale, const dng_rect_int32& imageArea,
                     double diagonal);
};

class fk_stage_grain : public fk_pipe_stage {
 public:
  explicit fk_stage_grain(const fk_grain_params& params);
  ~fk_stage_grain() override;

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  uint32_t Margin() const { return fMargin; }
  uint32_t RadiusD() const { return fRadiusD; }
  int32_t StrengthK() const { return fKS; }
  int32_t FrequencyK() const { return fKF; }
  int32_t BandK() const { return fKB; }
  int32_t LowK() const { return fKL; }

 private:
  int32_t fRowOffset;
  int32_t fColOffset;
  bool fColor;
  int32_t fKS;
  int32_t fKF;
  const int16_t* fGauss;
  const uint32_t* fRand;
  float fTrapezoid[4];
  std::vector<int16_t> fA, fB, fC, fD;
  uint32_t fRadiusA = 0, fRadiusB = 0, fRadiusC = 0, fRadiusD = 0;
  int32_t fKB = 0;
  int32_t fKL = 0;
  uint32_t fMargin = 0;
  uint32_t fScratchBytes = 0;
};

class fk_stage_overlay_grain : public fk_pipe_stage {
 public:
  fk_stage_overlay_grain(dng_host& host, std::unique_ptr<dng_image> grain,
                         const fk_grain_params& params);
  ~fk_stage_overlay_grain() override;

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  bool Resamples() const { return fResample; }
  uint32_t RadiusD() const { return fRadiusD; }

 private:
  int32_t fKS;
  std::unique_ptr<dng_image> fGrain;
  dng_rect_int32 fImageArea;
  bool fResample = false;
  std::unique_ptr<fk_stage_skew_h> fSkewH;
  std::unique_ptr<fk_stage_skew_v> fSkewV;
  fk_grain_params fParams;
  float fTrapezoid[4];
  std::vector<int16_t> fD;
  uint32_t fRadiusD = 0;
  uint32_t fBytes1 = 0, fBytes2 = 0, fBytes3 = 0, fBytes4 = 0;
};

// Nothing without grain; otherwise the grain stage between a conversion
// to sRGB gamma and back.
void AppendGrainStage(fk_render_context& context, bool detail, double scale,
                      const fk_render_geometry& geometry);

// The pattern stage of the negative's pre-render grain image.
void AppendPrerenderGrainStage(const fk_negative& negative, fk_pipe& pipe,
                               const fk_adjust_set& set);
