// Merging the two photodiode readings of SR sensors into one image with a
// longer highlight range: the sensitive S reading is brought to the R
// reading's scale through a response curve fitted per image, and blended
// into R towards S's clipping point. Also the short pipes and the stages
// that do the per-pixel work.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_mutex.h"
#include "dng/base/dng_point.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_area_task.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_image;

struct FujiSRParams {
  double fFractionLevel = 0.8;
  double fMaxFraction = 0.999;
  double fMinRScale = 0.9;
  bool fSmoothR = false;
  dng_matrix_3by3 fRMatrix;
  dng_point_int32 fROffset;
  double fDefaultRatio = 12.0;
  double fMinRatio = 6.0;
  double fMaxRatio = 24.0;
  double fFitLimit = 0.5;
  double fCurveLimit = 0.9;
  double fSlopeFraction = 0.33;
};

// The merged image; both holders are empty afterwards.
std::unique_ptr<dng_image> MergeFujiSR(dng_host& host,
                                       std::unique_ptr<dng_image>& s,
                                       std::unique_ptr<dng_image>& r,
                                       const FujiSRParams& params);
// The camera groups' settings; `reduced` when demosaicked below full size.
std::unique_ptr<dng_image> MergeFujiSR_F700(dng_host& host,
                                            std::unique_ptr<dng_image>& s,
                                            std::unique_ptr<dng_image>& r,
                                            bool reduced);
std::unique_ptr<dng_image> MergeFujiSR_S3Pro(dng_host& host,
                                             std::unique_ptr<dng_image>& s,
                                             std::unique_ptr<dng_image>& r,
                                             bool reduced);
std::unique_ptr<dng_image> MergeFujiSR_S5Pro(dng_host& host,
                                             std::unique_ptr<dng_image>& s,
                                             std::unique_ptr<dng_image>& r,
                                             bool reduced);
// The settings each entry point uses.
FujiSRParams FujiSRParams_F700(bool reduced);
FujiSRParams FujiSRParams_S3Pro(bool reduced);
FujiSRParams FujiSRParams_S5Pro(bool reduced);
// The entry point for a camera model (ASCII case ignored), or null.
using FujiSRMerge = std::unique_ptr<dng_image> (*)(dng_host&,
                                                   std::unique_ptr<dng_image>&,
                                                   std::unique_ptr<dng_image>&,
                                                   bool);
FujiSRMerge FujiSRMergeForModel(const char* model);

// Fraction of S's pixels whose three planes are all below `level`.
double FujiFractionBelow(double level, const dng_image& s, dng_host& host);
// Every sample of S's first three planes times `factor`, in place.
void RunFujiScale(double factor, dng_image& s, dng_host& host);
// Normalises R, smooths and shifts it as the settings ask; may replace it.
void PrepareFujiR(dng_host& host, const FujiSRParams& params,
                  std::unique_ptr<dng_image>& r);
// Fits S against R, maps S through the curve in place; the R limit.
double FitFujiCurve(const FujiSRParams& params, dng_host& host, dng_image& s,
                    const dng_image& r);
// Blends R into S (already on R's scale) towards S's clipping point.
void RunFujiMerge(dng_image& s, const dng_image& r, double rLimit,
                  dng_host& host);

// The second fit's outcome and the curve limits, for FitFujiCurve and its
// tests: k1 the first slope, s = a r + b r^2 the second fit.
struct FujiCurveFit {
  double k1 = 0.0;
  double a = 0.0;
  double b = 0.0;
  double rL = 0.0;
  double sL = 0.0;
};
// Both fits from the joint histogram (count and S total per R level).
FujiCurveFit FitFujiHistogram(const FujiSRParams& params,
                              const uint32_t* counts, const uint64_t* sums);
// The 65536-entry curve for a fit.
void MakeFujiCurve(const FujiCurveFit& fit, uint16_t* curve);

class fk_stage_fuji_fraction_below : public fk_pipe_stage {
 public:
  explicit fk_stage_fuji_fraction_below(double level);
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
  double Fraction() const;

 private:
  double fLevel;
  uint32_t fCount[kMaxDngThreads] = {};
  uint32_t fTotal[kMaxDngThreads] = {};
};

class fk_stage_fuji_scale : public fk_pipe_stage {
 public:
  explicit fk_stage_fuji_scale(double factor);
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  double fFactor;
};

// Pulls dark samples towards their binomial 3 by 3 mean; signed-offset.
class fk_stage_fuji_smooth_r : public fk_pipe_stage {
 public:
  fk_stage_fuji_smooth_r();
  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;
};

// Joint histogram of S (planes 0..2) against R (planes 3..5).
class fk_stage_fuji_plot_sr : public fk_pipe_stage {
 public:
  fk_stage_fuji_plot_sr(uint32_t* counts, uint64_t* sums);
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  uint32_t* fCounts;
  uint64_t* fSums;
  dng_mutex fMutex{"fk_stage_fuji_plot_sr", kDngMutexLevelLeaf};
};

class fk_stage_fuji_curve : public fk_pipe_stage {
 public:
  explicit fk_stage_fuji_curve(const uint16_t* curve);
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  const uint16_t* fCurve;
};

class fk_stage_fuji_merge_sr : public fk_pipe_stage {
 public:
  explicit fk_stage_fuji_merge_sr(double rLimit);
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  double fRLimit;
};

// One merged sample: S and R unsigned, with the stage's constants.
uint16_t FujiMergeSample(uint32_t s, uint32_t r, uint32_t k, uint32_t e);
