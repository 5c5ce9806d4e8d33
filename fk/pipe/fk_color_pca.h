// Colour statistics of a rendered image and the automatic black-and-white
// mix built on them: histograms of R, G, B and a luminance, the means and
// covariance of six colour features, the covariance's principal axis, and
// the gray-mixer values that axis gives.
#pragma once

#include <cstdint>
#include <functional>

#include "dng/base/dng_mutex.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_image;
class fk_adjust_set;
class fk_pipe;

inline constexpr uint32_t kColorFeatureCount = 6;
inline constexpr uint32_t kColorHistogramBins = 32769;

// R, G, B, min(R, G), min(G, B), min(B, R).
void ColorFeatures16(uint32_t r, uint32_t g, uint32_t b, uint32_t out[6]);
void ColorFeatures32(float r, float g, float b, float out[6]);
void ColorFeaturesReal(double r, double g, double b, double out[6]);

// Counts R, G, B and luminance at half the sample resolution into the
// caller's four arrays of kColorHistogramBins counters.
class fk_stage_ColorHistograms : public fk_pipe_stage {
 public:
  fk_stage_ColorHistograms(uint32_t* r, uint32_t* g, uint32_t* b, uint32_t* y);
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  uint32_t* fHist[4];
  dng_mutex fMutex{"fk_stage_ColorHistograms", kDngMutexLevelLeaf};
};

class fk_stage_PCAMeans : public fk_pipe_stage {
 public:
  fk_stage_PCAMeans();
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
  // Each feature's mean in sample units; 0 before any pixel.
  void Means(double out[6]) const;
  uint32_t Count() const { return fCount; }
  uint64_t Sum(uint32_t i) const { return fSum[i]; }

 private:
  uint32_t fCount = 0;
  uint64_t fSum[6] = {};
  dng_mutex fMutex{"fk_stage_PCAMeans", kDngMutexLevelLeaf};
};

class fk_stage_PCA : public fk_pipe_stage {
 public:
  explicit fk_stage_PCA(const double means[6]);
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;
  // The unit eigenvector of the covariance's eigenvalue of largest
  // magnitude; false when the decomposition fails.
  [[nodiscard]] bool PrincipalAxis(double out[6]) const;
  uint32_t Count() const { return fCount; }
  double Sum(uint32_t i) const { return fSum[i]; }

 private:
  double fMeans[6];
  uint32_t fCount = 0;
  double fSum[21] = {};
  dng_mutex fMutex{"fk_stage_PCA", kDngMutexLevelLeaf};
};

// The full symmetric matrix from its upper triangle, row by row.
void UnpackSymmetric6(const double packed[21], double m[6][6]);
// Divides by the Euclidean length (left as is when that is 0).
void Normalize6(double v[6]);

// Appends the stages that render the analysis image towards linear
// working RGB; none until the render chain offers them.
using ColorRenderStages = std::function<void(fk_pipe& pipe)>;

// Means of the features of the rendered analysis image, in 0..1; the
// rendering is also written to `output` (three planes, 16-bit).
void RunColorMeansPipe(dng_host& host, const dng_image& analysis,
                       dng_image& output, double means[6],
                       const ColorRenderStages& render = {});
// The principal axis of a rendered image's features around `means`.
[[nodiscard]] bool RunColorPCAPipe(const dng_image& rendered, dng_host& host,
                                   const double means[6], double axis[6]);
// The principal axis, or the fixed weights (false) for a one-channel
// negative or a failed decomposition.
[[nodiscard]] bool ComputeColorPCA(dng_host& host, bool hasColor,
                                   const dng_image& analysis, double axis[6],
                                   const ColorRenderStages& render = {});

// Red, yellow, green, aqua, blue, magenta from normalised feature weights.
void GrayMixPrimaries(const double w[6], double primaries[6]);
// An axis's feature weights: squared when none is negative, then divided
// by their sum (the fixed mix when that sum is near 0).
void GrayMixWeights(const double axis[6], double w[6]);
// The gray-mixer values of a principal axis, written to the set.
void GrayMixFromAxis(const double axis[6], fk_adjust_set& set);
// The automatic gray mix of an analysis image (a reduced level cropped
// to the negative's crop) into the eight gray-mixer values.
void AutoGrayMix(dng_host& host, bool hasColor, const dng_image& analysis,
                 fk_adjust_set& set, const ColorRenderStages& render = {});
// The settings that change what the automatic analyses look at are equal.
[[nodiscard]] bool AutoInputsEqual(const fk_adjust_set& a,
                                   const fk_adjust_set& b);
