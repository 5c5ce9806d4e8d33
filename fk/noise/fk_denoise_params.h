// The numbers behind the current noise reduction of one render: whether
// luminance and colour noise reduction run, the thresholds and strengths
// of the four luminance pyramid levels, the width, range weights and
// detail factor of the half-size colour filter, the colour-detail coring,
// and the matrix pair between the pipe's RGB and the luminance/colour-
// difference space the denoise stage works in. The installer builds one
// set per render from the settings, the negative's noise model and the
// render geometry, and drops it once the stages are appended.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/color/dng_matrix.h"
#include "dng/image/dng_noise_profile.h"
#include "fk/noise/fk_flatten_noise_curve.h"

class dng_host;
class fk_negative;
class fk_params;
struct fk_render_geometry;

// y0 + Pin01((x - x0) / (x1 - x0)) * (y1 - y0).
double LerpClamped(double x0, double x1, double x, double y0, double y1);

// Whether the colour-detail coring runs in a render mode: mode 0 follows
// the geometry's detail flag, modes 2 and 4 never, every other mode does.
int32_t ColorDetailEnabledForMode(int32_t renderMode,
                                  const fk_render_geometry& geometry);

class fk_denoise_params {
 public:
  static constexpr uint32_t kLevels = 4;

  fk_denoise_params(dng_host& host, const fk_negative& negative,
                    const fk_params& settings,
                    const fk_render_geometry& geometry, uint32_t level);
  ~fk_denoise_params();
  fk_denoise_params(const fk_denoise_params&) = delete;
  fk_denoise_params& operator=(const fk_denoise_params&) = delete;

  // The RGB-to-YCC pair whose luminance best matches the camera-channel
  // mix 0.25, 0.5, 0.25 for three-channel negatives (more channels get the
  // fixed pair); fewer than three channels is the program error. A fit
  // that fails falls back to the fixed pair.
  static void MakeOptimizedYCCMatrix(dng_host& host,
                                     const fk_negative& negative,
                                     const fk_params& settings, double amount,
                                     dng_matrix& toYCC, dng_matrix& fromYCC);
  // Luminance weights (0.29 + 0.009 x, 0.71 - 0.123 x, 0.114 x),
  // normalised: Rec. 601 at amount 1.
  static void MakeFixedYCCMatrix(dng_matrix& toYCC, dng_matrix& fromYCC,
                                 double amount);

  // Coring of the colour detail is on: a rank code, a width and a weight.
  bool HasColorDetail() const;

  double fLuminanceAmount = 0.0;
  double fColorAmount = 0.0;
  double fYCCFit = 1.0;
  double fOutputScale = 1.0;
  double fRawScale = 1.0;
  int32_t fLevel = 0;
  int32_t fRenderMode = 0;
  int32_t fColorDetailEnabled = 0;
  bool fDoLuminance = false;
  bool fDoColor = false;

  dng_noise_profile fNoiseProfile;
  dng_noise_function fNoiseFunction;
  std::unique_ptr<fk_flatten_raw_noise_curve> fFlattenCurve;

  // Per luminance level, finest first; thresholds in 16-bit units.
  float fLumStrongThreshold[kLevels] = {};
  float fLumWeakThreshold[kLevels] = {};
  float fLumRangeWeight[kLevels] = {};
  float fLumStrength[kLevels] = {};
  bool fFastLuminance = false;

  // The colour filter, in samples of the half-size colour differences.
  double fColorWidth = 0.0;
  double fColorRange = 0.0;
  double fColorDetail = 1.0;
  double fCoringWidth = 0.0;
  double fCoringWeight = 0.0;
  int32_t fColorRadius = 0;
  double fColorSpatialWeight = 1.0;
  double fColorRangeWeightY = 1.0;
  double fColorRangeWeightR = 1.0;
  double fColorRangeWeightB = 1.0;
  int32_t fRankCode = 0;

  dng_matrix fToYCC;
  dng_matrix fFromYCC;
};
