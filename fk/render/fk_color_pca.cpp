/*
 * Finds the direction in which an image's colours vary most and turns it into gray-mixer values.
 * The analysis image is first rendered to a 16-bit copy while six colour features are summed; that
 * copy is then read back as floats and the features' products around their means are summed. The
 * second pass needs the first one's means, so their order is fixed. Both summing stages collect a
 * tile in locals and merge it under a mutex, and their results are read once the pipe has run. The
 * resulting axis becomes weights, six hue values and finally slider values, with fixed weights
 * standing in when no axis is found.
 */
#include "fk/render/fk_color_pca.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_1d_function.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/color/fk_color_space_stages.h"
#include "fk/color/fk_gray_mixer.h"
#include "fk/color/fk_stage_ramp.h"
#include "fk/color/fk_tone_curves.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/host/fk_negative.h"
#include "fk/noise/fk_eigen.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_adjust_params.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_hue_bands.h"
#include "fk/settings/fk_params.h"

namespace {

// The fallback mix: 295/1024 red and 729/1024 green.
constexpr double kFixedRed = 0.2880859375;
constexpr double kFixedGreen = 0.7119140625;

// Reduced levels are halvings: the analysis stops at the last one that
// still has a side this long.
constexpr int32_t kAnalysisMinSide = 900;

void FixedGrayAxis(double axis[6]) {
  ColorFeaturesReal(kFixedRed, kFixedGreen, 0.0, axis);
}

}  // namespace

namespace {

// The slot order is a contract: GrayMixPrimaries reads slots 3, 4 and 5 as the red-green,
// green-blue and blue-red pairs, and the covariance is packed by the same indices.
template <class T>
void Features(T r, T g, T b, T out[6]) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = std::min(r, g);
  out[4] = std::min(g, b);
  out[5] = std::min(b, r);
}

}  // namespace

void ColorFeatures16(uint32_t r, uint32_t g, uint32_t b, uint32_t out[6]) {
  Features(r, g, b, out);
}

void ColorFeatures32(float r, float g, float b, float out[6]) {
  Features(r, g, b, out);
}

void ColorFeaturesReal(double r, double g, double b, double out[6]) {
  Features(r, g, b, out);
}

// Keeps the caller's pointers and clears the counters here, so the arrays must hold
// kColorHistogramBins entries each and outlive the stage.
fk_stage_ColorHistograms::fk_stage_ColorHistograms(uint32_t* r, uint32_t* g,
                                                   uint32_t* b, uint32_t* y)
    : fHist{r, g, b, y} {
  for (uint32_t* h : fHist) std::fill(h, h + kColorHistogramBins, 0u);
  fSupports16 = true;
  fDstPlanes = 0;
}

void fk_stage_ColorHistograms::Process16(fk_pipe&, uint32_t,
                                         fk_pipe_buffer_16& buf,
                                         const dng_rect_int32& a) {
  // Tiles are counted one at a time: the tables are shared.
  dng_mutex_guard lock(fMutex);
  for (int32_t row = a.t; row < a.b; ++row) {
    const uint16_t* p0 = buf.Unsigned(row, a.l, 0);
    const uint16_t* p1 = buf.Unsigned(row, a.l, 1);
    const uint16_t* p2 = buf.Unsigned(row, a.l, 2);
    for (uint32_t c = 0; c < a.W(); ++c) {
      const uint32_t r = p0[c] >> 1, g = p1[c] >> 1, b = p2[c] >> 1;
      fHist[0][r] += 1;
      fHist[1][g] += 1;
      fHist[2][b] += 1;
      // The weights 64 + 641 + 319 make 1024, so a neutral pixel r = g = b = v lands in bin v
      // exactly, and the largest halved sample, 32767, stays inside the table.
      fHist[3][(64 * b + 641 * g + 319 * r + 512) >> 10] += 1;
    }
  }
}

fk_stage_PCAMeans::fk_stage_PCAMeans() {
  fSupports16 = true;
  fDstPlanes = 3;
}

// Sums in three widths: 32 bits within a row, 64 bits for the tile, and the shared totals at the
// end.
void fk_stage_PCAMeans::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& buf,
                                  const dng_rect_int32& a) {
  uint64_t tile[6] = {};
  for (int32_t row = a.t; row < a.b; ++row) {
    const uint16_t* p0 = buf.Unsigned(row, a.l, 0);
    const uint16_t* p1 = buf.Unsigned(row, a.l, 1);
    const uint16_t* p2 = buf.Unsigned(row, a.l, 2);
    // 32-bit row sums hold 65537 full-scale samples; tiles are narrower.
    uint32_t sums[6] = {};
    for (uint32_t c = 0; c < a.W(); ++c) {
      uint32_t f[6];
      ColorFeatures16(p0[c], p1[c], p2[c], f);
      for (int i = 0; i < 6; ++i) sums[i] += f[i];
    }
    for (int i = 0; i < 6; ++i) tile[i] += sums[i];
  }
  // The lock covers just the merge, so tiles on several threads do their summing in parallel.
  dng_mutex_guard lock(fMutex);
  fCount += a.H() * a.W();
  for (int i = 0; i < 6; ++i) fSum[i] += tile[i];
}

// Takes no lock, so it is to be called after the pipe has finished, as RunColorMeansPipe does.
void fk_stage_PCAMeans::Means(double out[6]) const {
  for (int i = 0; i < 6; ++i)
    out[i] = fCount ? double(fSum[i]) / double(fCount) : 0.0;
}

// The means must be on the scale of the float samples, 0..1, and not in 16-bit units;
// RunColorMeansPipe does that scaling.
fk_stage_PCA::fk_stage_PCA(const double means[6]) {
  std::copy(means, means + 6, fMeans);
  fSupports32 = true;
  fAcceptsUnsigned16 = false;
}

void fk_stage_PCA::Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& buf,
                             const dng_rect_int32& a) {
  float means[6];
  for (int i = 0; i < 6; ++i) means[i] = float(fMeans[i]);
  double tile[21] = {};
  for (int32_t row = a.t; row < a.b; ++row) {
    const float* p0 = buf.Pixel(row, a.l, 0);
    const float* p1 = buf.Pixel(row, a.l, 1);
    const float* p2 = buf.Pixel(row, a.l, 2);
    // One float accumulator for each of the 6 * 7 / 2 = 21 distinct products. They restart at
    // every row and are added to doubles, which keeps small products from being lost against a
    // large running float sum.
    float acc[21] = {};
    for (uint32_t c = 0; c < a.W(); ++c) {
      float f[6];
      ColorFeatures32(p0[c], p1[c], p2[c], f);
      // Centring comes before the products, so the sums are covariance terms and need no later
      // correction for the mean.
      for (int i = 0; i < 6; ++i) f[i] -= means[i];
      int k = 0;
      for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j) acc[k++] += f[i] * f[j];
    }
    for (int k = 0; k < 21; ++k) tile[k] += acc[k];
  }
  dng_mutex_guard lock(fMutex);
  fCount += a.H() * a.W();
  for (int k = 0; k < 21; ++k) fSum[k] += tile[k];
}

// Must walk in the order in which Process32 packs: entries 0 to 5 are row 0 and entry 6 is
// m[1][1]. Entry 1 fills both m[0][1] and m[1][0].
void UnpackSymmetric6(const double packed[21], double m[6][6]) {
  int k = 0;
  for (int i = 0; i < 6; ++i)
    for (int j = i; j < 6; ++j) {
      m[i][j] = packed[k];
      m[j][i] = packed[k];
      ++k;
    }
}

void Normalize6(double v[6]) {
  double s = 0.0;
  for (int i = 0; i < 6; ++i) s += v[i] * v[i];
  s = std::sqrt(s);
  // The zero vector has no direction, and dividing by its length would fill it with NaN.
  if (s == 0.0) return;
  for (int i = 0; i < 6; ++i) v[i] /= s;
}

// Writes `out` just on success, so after a false return the caller has to supply an axis, which
// ComputeColorPCA does.
bool fk_stage_PCA::PrincipalAxis(double out[6]) const {
  // The sample covariance divides by count - 1; raising the count to 2 first keeps the divisor at
  // 1 for an image of no or one pixel.
  const double n = double(std::max<uint32_t>(fCount, 2) - 1);
  double packed[21];
  for (int k = 0; k < 21; ++k) packed[k] = fSum[k] / n;
  double m[6][6];
  UnpackSymmetric6(packed, m);
  double vm[6][6] = {};
  double* rows[6];
  double* vrows[6];
  for (int i = 0; i < 6; ++i) {
    rows[i] = m[i];
    vrows[i] = vm[i];
  }
  double d[6];
  uint32_t rotations = 0;
  if (!fk_eigen::JacobiEigen(rows, 6, d, vrows, rotations)) return false;
  const uint32_t j = fk_eigen::IndexOfMaxAbs(d, 6);
  // Eigenvectors are the columns of vm, so the component index runs over the rows.
  for (int i = 0; i < 6; ++i) out[i] = vm[i][j];
  Normalize6(out);
  return true;
}

std::unique_ptr<dng_image> MakeAutoAnalysisImage(const fk_negative& negative) {
  if (!negative.HasLevel(0)) ThrowProgramError("no image levels to analyse");
  uint32_t level = 0;
  // Goes down the levels while the longer side still reaches 900. With a 6000 x 4000 level 0 and
  // halvings, 1500 x 1000 is kept and 750 x 500 ends the search. When level 1 is already too
  // small, level 0 is used.
  for (uint32_t next = 1; negative.HasLevel(next); ++next) {
    const dng_rect_int32 b = negative.LevelBounds(next);
    if (b.W() < kAnalysisMinSide && b.H() < kAnalysisMinSide) break;
    level = next;
  }
  // Trimming alters the image, so it is done on a clone and the negative's own level stays whole.
  std::unique_ptr<dng_image> image = negative.LevelImage(level)->Clone();
  const dng_rect_int32 crop =
      IntersectRects(negative.LevelCropArea(1.0, 1.0, level), image->Bounds());
  if (crop.IsEmpty()) ThrowProgramError("empty analysis area");
  image->TrimTo(crop);
  return image;
}

// The order matters: samples are made linear before the camera conversion, and the ramp comes last
// because it takes its channel offsets from `setup` after the camera step has worked on it.
void AppendAutoAnalysisStages(dng_host& host, fk_pipe& pipe,
                              const dng_image& image,
                              const fk_negative& negative,
                              const fk_params& settings, fk_tone_setup& setup) {
  const uint32_t planes = image.Planes();
  // Later stages read three planes; no other count has a camera stage.
  if (planes != 1 && planes != 3 && planes != 4)
    ThrowProgramError("no analysis rendering for this plane count");
  if (planes == 1) AppendGrayToRGBStage(host, pipe);
  if (planes != 4) {
    const dng_1d_function& encoding = negative.DefaultToneCurve();
    // An identity encoding leaves the samples linear already, so the extra stage is saved.
    if (!encoding.IsIdentity()) {
      const dng_1d_inverse inverse(encoding);
      AppendRGBToneStage(host, pipe, inverse, false);
    }
  }
  if (planes == 4)
    AppendABCDToRGBStage(host, pipe, negative, settings, setup, false, false);
  else if (planes == 3)
    AppendABCToRGBStage(host, pipe, negative, settings, setup, false, false);
  else
    setup.ApplyHeadroom(0.0);  // gray has no camera colour to convert
  const double scales[3] = {1.0, 1.0, 1.0};
  AppendRampStage(host, pipe, setup.fChannelOffset, scales);
}

void RunColorMeansPipe(dng_host& host, const dng_image& analysis,
                       dng_image& output, double means[6],
                       const ColorRenderStages& render) {
  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(analysis));
  if (render) render(pipe);
  // The statistics stage sits just before the stage that writes the image, so the means describe
  // the same rendered samples that RunColorPCAPipe later reads from `output`.
  fk_stage_PCAMeans stats;
  fk_stage_put_image put(output, false);
  pipe.Append(&stats, false);
  pipe.Append(&put, false);
  pipe.Run(host, analysis.Bounds());
  stats.Means(means);
  // From 16-bit units to 0..1: a mean of 65535 becomes 1.0.
  for (int i = 0; i < 6; ++i) means[i] *= 1.0 / 65535.0;
}

void RunColorMeansPipe(dng_host& host, const fk_negative& negative,
                       const fk_params& settings, const dng_image& analysis,
                       dng_image& output, double means[6]) {
  // The tone set-up lives in this frame because the lambda hands it to the stages by reference,
  // and it has to last until the inner call has run the pipe.
  fk_tone_setup setup;
  setup.Init(0.0, 0.0);
  RunColorMeansPipe(host, analysis, output, means, [&](fk_pipe& pipe) {
    AppendAutoAnalysisStages(host, pipe, analysis, negative, settings, setup);
  });
}

bool RunColorPCAPipe(const dng_image& rendered, dng_host& host,
                     const double means[6], double axis[6]) {
  fk_stage_get_image get(rendered);
  fk_stage_PCA pca(means);
  fk_pipe pipe;
  pipe.Append(&get, false);
  pipe.Append(&pca, false);
  // Asks for float buffers, since fk_stage_PCA implements the 32-bit form of processing.
  pipe.Run(host, rendered.Bounds(), kPipeBufferKind32, 0);
  return pca.PrincipalAxis(axis);
}

// Leaves a usable axis in both cases; the return value just tells a measured one from the fixed
// one. Without colour no image is allocated and no pipe is run.
bool ComputeColorPCA(dng_host& host, bool hasColor, const dng_image& analysis,
                     double axis[6], const ColorRenderStages& render) {
  if (hasColor) {
    std::unique_ptr<dng_image> rendered =
        host.MakeImage(analysis.Bounds(), 3, kPixelType_uint16);
    double means[6];
    RunColorMeansPipe(host, analysis, *rendered, means, render);
    if (RunColorPCAPipe(*rendered, host, means, axis)) return true;
  }
  FixedGrayAxis(axis);
  return false;
}

bool ComputeColorPCA(dng_host& host, const fk_negative& negative,
                     const fk_params& settings, const dng_image& analysis,
                     double axis[6]) {
  fk_tone_setup setup;
  setup.Init(0.0, 0.0);
  return ComputeColorPCA(host, negative.HasColor(), analysis, axis,
                         [&](fk_pipe& pipe) {
                           AppendAutoAnalysisStages(host, pipe, analysis,
                                                    negative, settings, setup);
                         });
}

// Each value is the gray of a fully saturated colour, its 0-or-1 features times the weights.
// Yellow (1, 1, 0) has features 1, 1, 0, 1, 0, 0, hence w0 + w1 + w3.
void GrayMixPrimaries(const double w[6], double p[6]) {
  p[0] = w[0];
  p[1] = w[0] + w[1] + w[3];
  p[2] = w[1];
  p[3] = w[1] + w[2] + w[4];
  p[4] = w[2];
  p[5] = w[0] + w[2] + w[5];
}

void GrayMixWeights(const double axis[6], double w[6]) {
  std::copy(axis, axis + 6, w);
  // An axis may come out with either sign; a wholly non-negative one is
  // squared so that its weights sum like a partition of the gray.
  if (std::none_of(w, w + 6, [](double v) { return v < 0.0; }))
    for (int i = 0; i < 6; ++i) w[i] *= w[i];
  double s = 0.0;
  for (int i = 0; i < 6; ++i) s += w[i];
  // Entries of mixed sign may nearly cancel, and dividing by such a sum would blow the weights up.
  // From 0.01 on, the division enlarges them at most a hundredfold.
  if (std::fabs(s) < 0.01) {
    const double fixed[6] = {295, 729, 0, 295, 0, 0};
    std::copy(fixed, fixed + 6, w);
    s = 1024.0;
  }
  // Dividing by the signed sum also turns a wholly negative axis positive: -0.6 and -0.8 over -1.4
  // give about 0.43 and 0.57.
  for (int i = 0; i < 6; ++i) w[i] /= s;
}

void GrayMixFromAxis(const double axis[6], fk_adjust_set& set) {
  double w[6];
  GrayMixWeights(axis, w);
  double primaries[6];
  GrayMixPrimaries(w, primaries);
  fk_hue_bands bands = HueBandsFromSextants(primaries);
  // The slider conversion depends on the band number, so it follows the step from six primaries to
  // hue bands.
  for (uint32_t n = 0; n < kHueBandCount; ++n)
    bands.band[n].value = GrayMixSlider(n, bands.band[n].value);
  SetHueBands(set, kAdjustGrayMixerFirst, bands, 100.0);
}

void AutoGrayMix(dng_host& host, const fk_negative& negative,
                 fk_adjust_set& set) {
  double axis[6] = {};
  if (negative.HasColor()) {
    const std::unique_ptr<dng_image> analysis = MakeAutoAnalysisImage(negative);
    // The analysis works on a copy of the settings as they came in; `set` itself is changed at the
    // very end, after the image has been measured.
    fk_params settings(negative.DefaultsMode());
    settings.fAdjust = set;
    // On failure the axis holds the fixed mix, which is what is wanted.
    (void)ComputeColorPCA(host, negative, settings, *analysis, axis);
  } else {
    // A monochrome negative's mix needs no look at the image.
    FixedGrayAxis(axis);
  }
  GrayMixFromAxis(axis, set);
}

bool AutoInputsEqual(const fk_adjust_set& a, const fk_adjust_set& b) {
  if (!a.fWhiteBalance.IsEqual(b.fWhiteBalance, false)) return false;
  // Compares a contiguous run of setting ids, both ends included, so an id added between these two
  // joins the comparison by its place in the enumeration.
  for (uint32_t i = kAdjustShadowTint; i <= kAdjustBlueSaturation; ++i)
    if (a.fValues[i] != b.fValues[i]) return false;
  return a.fCameraProfile == b.fCameraProfile;
}
