// Colour statistics of a rendered image and the automatic black-and-white
// mix built on them: histograms of R, G, B and a luminance, the means and
// covariance of six colour features, the covariance's principal axis, and
// the gray-mixer values that axis gives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "dng/base/dng_mutex.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_image;
class fk_adjust_set;
class fk_negative;
class fk_params;
class fk_pipe;
class fk_tone_setup;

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

// The automatic analyses look at the last reduced level with a side of at
// least 900 pixels, trimmed to the negative's crop at that level. A
// negative without image levels has nothing to look at: program error.
std::unique_ptr<dng_image> MakeAutoAnalysisImage(const fk_negative& negative);

// The analyses' small rendering of `image`, appended after its source
// stage: gray to RGB for one plane, the inverse of the negative's encoding,
// camera colour to linear working RGB with the settings' white balance and
// profile, and the black-level ramp. `setup` must outlive the pipe's
// preparation; it holds the exposure and headroom the camera stage chose.
void AppendAutoAnalysisStages(dng_host& host, fk_pipe& pipe,
                              const dng_image& image,
                              const fk_negative& negative,
                              const fk_params& settings, fk_tone_setup& setup);

// Appends the stages that render the analysis image; none leaves it as
// it is (tests of the statistics alone).
using ColorRenderStages = std::function<void(fk_pipe& pipe)>;

// Means of the features of the rendered analysis image, in 0..1; the
// rendering is also written to `output` (three planes, 16-bit).
void RunColorMeansPipe(dng_host& host, const dng_image& analysis,
                       dng_image& output, double means[6],
                       const ColorRenderStages& render = {});
// The same through the analyses' small rendering for the settings.
void RunColorMeansPipe(dng_host& host, const fk_negative& negative,
                       const fk_params& settings, const dng_image& analysis,
                       dng_image& output, double means[6]);
// The principal axis of a rendered image's features around `means`.
[[nodiscard]] bool RunColorPCAPipe(const dng_image& rendered, dng_host& host,
                                   const double means[6], double axis[6]);
// The principal axis, or the fixed weights (false) for a one-channel
// negative or a failed decomposition.
[[nodiscard]] bool ComputeColorPCA(dng_host& host, bool hasColor,
                                   const dng_image& analysis, double axis[6],
                                   const ColorRenderStages& render = {});
// The same for a negative's analysis image rendered for the settings; a
// monochrome negative renders nothing.
[[nodiscard]] bool ComputeColorPCA(dng_host& host, const fk_negative& negative,
                                   const fk_params& settings,
                                   const dng_image& analysis, double axis[6]);

// Red, yellow, green, aqua, blue, magenta from normalised feature weights.
void GrayMixPrimaries(const double w[6], double primaries[6]);
// An axis's feature weights: squared when none is negative, then divided
// by their sum (the fixed mix when that sum is near 0).
void GrayMixWeights(const double axis[6], double w[6]);
// The gray-mixer values of a principal axis, written to the set.
void GrayMixFromAxis(const double axis[6], fk_adjust_set& set);
// The automatic gray mix of the negative as `set` renders it: the eight
// gray-mixer values of `set` are overwritten.
void AutoGrayMix(dng_host& host, const fk_negative& negative,
                 fk_adjust_set& set);
// The settings that change what the automatic analyses look at are equal.
[[nodiscard]] bool AutoInputsEqual(const fk_adjust_set& a,
                                   const fk_adjust_set& b);
