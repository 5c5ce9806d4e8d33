// Colour statistics stages and the automatic gray mix: the fixed fallback,
// a grey image's equal weights, totals independent of threads and tiles,
// the histogram's spare bin and the written gray-mixer values.
#include "fk/render/fk_color_pca.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "../dng/dng_test_util.h"
#include "analysis_test_negative.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/negative/dng_negative.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_image.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/settings/fk_adjust_params.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"
#include "pipe_test_stages.h"

namespace color_pca_test {

using fktest::TestPipe;
using fktest::ThreadedHost;
using SampleFn = std::function<uint32_t(int32_t, int32_t, uint32_t)>;

// Builds a three-plane 16-bit image from a function of row, column and plane. The function's
// result is cut to its low 16 bits, so f should stay within 0..65535 unless wrapping is wanted.
std::unique_ptr<fk_image> MakeRGB(int32_t rows, int32_t cols,
                                  const SampleFn& f) {
  auto image =
      std::make_unique<fk_image>(dng_rect_int32(0, 0, rows, cols), 3,
                                 kPixelType_uint16, DefaultMemoryAllocator());
  // Samples are interleaved: with column step 3 and plane step 1, the sample at (r, c, p) sits at
  // r * cols * 3 + c * 3 + p. In a 4 x 8 image, row 1, column 2, plane 1 is element 24 + 6 + 1 =
  // 31. The steps count samples, not bytes.
  std::vector<uint16_t> data(size_t(rows) * cols * 3);
  dng_pixel_buffer b;
  b.fArea = image->Bounds();
  b.fPlanes = 3;
  b.fColStep = 3;
  b.fPlaneStep = 1;
  b.fRowStep = cols * 3;
  b.fPixelType = kPixelType_uint16;
  b.fPixelSize = 2;
  b.fData = data.data();
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        *b.DirtyPixel_uint16(r, c, p) = uint16_t(f(r, c, p));
  image->StorePixels(b);
  return image;
}

// A repeatable pattern whose planes are out of step, so the image has real colour variation. For
// the largest image here, 300 x 410, the product peaks at 361540 * 37 = 13376980, which fits
// int32_t; a much larger image would need wider arithmetic before the mask.
uint32_t Colourful(int32_t r, int32_t c, uint32_t p) {
  return uint32_t((r * 977 + c * 131 + int32_t(p) * 7919) * 37) & 0xFFFF;
}

TEST(ColorPCA, MonochromeNegativeTakesTheFixedWeights) {
  ThreadedHost host;
  auto image = MakeRGB(16, 16, Colourful);
  int renders = 0;
  double axis[6] = {};
  // The false argument selects the monochrome path. The result is false although the axis is
  // filled in, so callers can use the weights without having had an analysis. The callback counts
  // how often render stages are requested.
  EXPECT_FALSE(
      ComputeColorPCA(host, false, *image, axis, [&](fk_pipe&) { ++renders; }));
  EXPECT_EQ(renders, 0);
  // Multiples of 1/1024 are exact in binary, which is why the comparison below needs no tolerance.
  const double expected[6] = {
      295.0 / 1024, 729.0 / 1024, 0, 295.0 / 1024, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(axis[i], expected[i]) << i;
}

TEST(ColorPCA, GreyImageGivesEqualWeights) {
  ThreadedHost host;
  // The function ignores the plane, so all three planes are equal. The brightest sample is 39 *
  // 1200 + 49 * 300 = 61500, so the modulus does not wrap and the ramp stays smooth.
  auto grey = MakeRGB(40, 50, [](int32_t r, int32_t c, uint32_t) {
    return uint32_t(r * 1200 + c * 300) % 65536;
  });
  double axis[6];
  ASSERT_TRUE(ComputeColorPCA(host, true, *grey, axis));
  // Six quantities that vary in step share one direction, and a unit vector with six equal entries
  // has 1 / sqrt(6), about 0.408, in each. An eigenvector's sign is arbitrary, hence the absolute
  // value.
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(std::fabs(axis[i]), 1 / std::sqrt(6.0), 1e-6) << i;
  double w[6];
  GrayMixWeights(axis, w);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(w[i], 1.0 / 6, 1e-9) << i;
  // Both signs of the axis give the same weights.
  double negated[6];
  // Forces the negative sign whichever one the decomposition returned. Dividing by the sum cancels
  // it: -0.408 / -2.449 is again 1/6.
  for (int i = 0; i < 6; ++i) negated[i] = -std::fabs(axis[i]);
  GrayMixWeights(negated, w);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(w[i], 1.0 / 6, 1e-9) << i;
}

TEST(ColorPCA, WeightsFallBackWhenTheySumToNothing) {
  // The entries sum to 0.001, not to zero, so the fallback has to work with a tolerance. Dividing
  // by that sum would give weights of 500, -500 and 1.
  const double axis[6] = {0.5, -0.5, 0.001, 0, 0, 0};
  double w[6];
  GrayMixWeights(axis, w);
  const double expected[6] = {
      295.0 / 1024, 729.0 / 1024, 0, 295.0 / 1024, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(w[i], expected[i]) << i;
}

// Copies of what the three statistics stages gathered, kept so that runs can be compared after
// their stages are gone. The 21 product sums match the distinct entries of a symmetric 6 x 6
// matrix, 6 * 7 / 2.
struct Totals {
  // Four histograms back to back, kColorHistogramBins entries apiece and zeroed at the start; the
  // stage gets a pointer to the beginning of each.
  std::vector<uint32_t> hist = std::vector<uint32_t>(4 * kColorHistogramBins);
  uint32_t meanCount = 0;
  uint64_t meanSums[6] = {};
  uint32_t pcaCount = 0;
  double pcaSums[21] = {};
};

// Runs the three statistics passes one after the other over the whole image. The order matters for
// the last two: the product pass takes the means in its constructor, so the means pass must have
// finished. Each pipe is declared after the stages it refers to and so is destroyed before them.
Totals Gather(dng_host& host, const dng_image& image, uint32_t threads,
              int32_t tile) {
  Totals t;
  uint32_t* h = t.hist.data();
  {
    fk_stage_get_image get(image);
    fk_stage_ColorHistograms stats(h, h + kColorHistogramBins,
                                   h + 2 * kColorHistogramBins,
                                   h + 3 * kColorHistogramBins);
    TestPipe pipe(threads);
    pipe.fTileSize = tile;
    pipe.Append(&get, false);
    pipe.Append(&stats, false);
    pipe.Run(host, image.Bounds());
  }
  double means[6];
  {
    fk_stage_get_image get(image);
    fk_stage_PCAMeans stats;
    TestPipe pipe(threads);
    pipe.fTileSize = tile;
    pipe.Append(&get, false);
    pipe.Append(&stats, false);
    pipe.Run(host, image.Bounds());
    t.meanCount = stats.Count();
    for (uint32_t i = 0; i < 6; ++i) t.meanSums[i] = stats.Sum(i);
    stats.Means(means);
    // The means come out in 16-bit sample units, while the product stage is given them on a 0..1
    // scale. A mean of 32767.5 becomes 0.5.
    for (double& m : means) m /= 65535.0;
  }
  {
    fk_stage_get_image get(image);
    fk_stage_PCA pca(means);
    TestPipe pipe(threads);
    pipe.fTileSize = tile;
    pipe.Append(&get, false);
    pipe.Append(&pca, false);
    pipe.Run(host, image.Bounds(), 2, 0);
    t.pcaCount = pca.Count();
    for (uint32_t k = 0; k < 21; ++k) t.pcaSums[k] = pca.Sum(k);
  }
  return t;
}

TEST(ColorPCA, TotalsIndependentOfThreadsAndTiles) {
  ThreadedHost host;
  auto image = MakeRGB(300, 410, Colourful);
  // The 300 x 410 image fits whole within 512, while 32 cuts it into many tiles, with partial ones
  // at the right and bottom since neither side is a multiple of 32.
  for (int32_t tile : {32, 512}) {
    const Totals ref = Gather(host, *image, 1, tile);
    // A total of 123000 shows that no pixel was dropped or counted twice where tiles meet.
    EXPECT_EQ(ref.meanCount, 300u * 410u);
    EXPECT_EQ(ref.pcaCount, 300u * 410u);
    uint64_t counted = 0;
    // Sums the first histogram alone; the other three are covered by the whole-vector comparison
    // below.
    for (uint32_t i = 0; i < kColorHistogramBins; ++i) counted += ref.hist[i];
    EXPECT_EQ(counted, 300u * 410u);
    for (uint32_t threads : {2u, 8u}) {
      const Totals t = Gather(host, *image, threads, tile);
      EXPECT_EQ(t.hist, ref.hist) << threads << " " << tile;
      EXPECT_EQ(t.meanCount, ref.meanCount);
      for (int i = 0; i < 6; ++i) EXPECT_EQ(t.meanSums[i], ref.meanSums[i]);
      EXPECT_EQ(t.pcaCount, ref.pcaCount);
      // Here the tile size is the same on both sides and just the thread count differs, so the
      // bound is ten times tighter than in the last comparison, where both change.
      for (int k = 0; k < 21; ++k)
        EXPECT_NEAR(t.pcaSums[k], ref.pcaSums[k],
                    1e-7 * std::fabs(ref.pcaSums[k]))
            << threads << " " << tile << " " << k;
    }
  }
  // Threads and tile sizes cut the rows into other runs of float
  // accumulators: the integer totals stay exact, the products agree to
  // float precision.
  const Totals small = Gather(host, *image, 8, 32);
  const Totals large = Gather(host, *image, 1, 512);
  EXPECT_EQ(small.hist, large.hist);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(small.meanSums[i], large.meanSums[i]);
  for (int k = 0; k < 21; ++k)
    EXPECT_NEAR(small.pcaSums[k], large.pcaSums[k],
                1e-6 * std::fabs(large.pcaSums[k]))
        << k;
}

TEST(ColorPCA, HistogramsHalveSamplesAndLeaveTheSpareBin) {
  ThreadedHost host;
  // Row 0 is white, 8 pixels. The other three rows hold 24 pixels with red 1000, green 3001 and a
  // small blue equal to the column.
  auto image = MakeRGB(4, 8, [](int32_t r, int32_t c, uint32_t p) {
    if (r == 0) return 65535u;
    return p == 0 ? 1000u : p == 1 ? 3001u : uint32_t(c);
  });
  Totals t = Gather(host, *image, 1, 512);
  const uint32_t* R = t.hist.data();
  const uint32_t* G = R + kColorHistogramBins;
  const uint32_t* Y = R + 3 * kColorHistogramBins;
  // Halving the largest sample, 65535, gives 32767, so bin 32768 has to stay empty in all four
  // histograms.
  for (int h = 0; h < 4; ++h)
    EXPECT_EQ(t.hist[h * kColorHistogramBins + 32768], 0u) << h;
  // The 8 white pixels land in the top reachable bin, in the fourth histogram too: the weighted
  // sum for white must neither fall short of full scale nor run past it.
  EXPECT_EQ(R[32767], 8u);
  EXPECT_EQ(Y[32767], 8u);
  EXPECT_EQ(R[500], 24u);
  // An odd sample rounds down: 3001 / 2 goes to bin 1500, not 1501.
  EXPECT_EQ(G[1500], 24u);
}

TEST(ColorPCA, FailedDecompositionReportsFalse) {
  ThreadedHost host;
  auto image = MakeRGB(8, 8, Colourful);
  // NaN means turn every deviation, and with it every product sum, into NaN, which leaves the
  // decomposition nothing to solve. The call has to report that by returning false; the axis is
  // not read here.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double means[6] = {nan, nan, nan, nan, nan, nan};
  double axis[6];
  EXPECT_FALSE(RunColorPCAPipe(*image, host, means, axis));
}

// Expects a set that began as MarkedSet(): a value still at 12345 means that the mixer entry was
// not written at all, which the range checks alone might not reveal clearly.
void ExpectGrayMixInRange(const fk_adjust_set& set) {
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t n = kAdjustGrayMixerFirst + i;
    EXPECT_NE(set.fValues[n], 12345) << n;
    EXPECT_GE(set.fValues[n], AdjustParamMin(n)) << n;
    EXPECT_LE(set.fValues[n], AdjustParamMax(n)) << n;
  }
}

// Standard defaults with the eight gray-mixer values overwritten by a marker, so that a later
// check can tell written entries from untouched ones.
fk_adjust_set MarkedSet() {
  fk_adjust_set set(kAdjustDefaultsStandard);
  for (uint32_t i = 0; i < 8; ++i)
    set.fValues[kAdjustGrayMixerFirst + i] = 12345;
  return set;
}

// Compares the eight mixer values alone; differences in other settings go unnoticed.
void ExpectSameGrayMix(const fk_adjust_set& a, const fk_adjust_set& b) {
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t n = kAdjustGrayMixerFirst + i;
    EXPECT_EQ(a.fValues[n], b.fValues[n]) << n;
  }
}

TEST(ColorPCA, AutoGrayMixWritesValuesInRange) {
  fk_host host;
  for (uint32_t planes : {3u, 1u}) {
    auto negative = fktest::AnalysisNegative(host, 60, 70, planes);
    fk_adjust_set set = MarkedSet();
    AutoGrayMix(host, *negative, set);
    ExpectGrayMixInRange(set);
  }
}

TEST(ColorPCA, MonochromeAutoGrayMixIsTheFixedMixWithoutAnImage) {
  fk_host host;
  // The same fixed weights as above, 295/1024 and 729/1024, in exact decimal form.
  const double fixed[6] = {0.2880859375, 0.7119140625, 0, 0.2880859375, 0, 0};
  fk_adjust_set expected = MarkedSet();
  // The expectation goes through the same conversion as the real call, so this test checks which
  // weights are chosen, not how they become mixer values.
  GrayMixFromAxis(fixed, expected);
  // Levels or none: nothing is rendered, so nothing is needed.
  for (uint32_t rows : {0u, 40u}) {
    auto negative = fktest::AnalysisNegative(host, rows, 50, 1);
    fk_adjust_set set = MarkedSet();
    AutoGrayMix(host, *negative, set);
    ExpectSameGrayMix(set, expected);
  }
  // A colour negative without an image has nothing to analyse.
  auto empty = fktest::AnalysisNegative(host);
  fk_adjust_set set = MarkedSet();
  try {
    AutoGrayMix(host, *empty, set);
    ADD_FAILURE() << "no error";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
}

TEST(ColorPCA, AutoGrayMixLooksAtTheAnalysisLevel) {
  fk_host host;
  // Level 1 (500 x 1000) is the last with a side of 900.
  auto negative = fktest::AnalysisNegative(host, 1000, 2000);
  // Another halving would give 250 x 500, with both sides under 900, so the choice has to stop at
  // level 1.
  const std::unique_ptr<dng_image> analysis = MakeAutoAnalysisImage(*negative);
  EXPECT_EQ(analysis->Bounds(), negative->LevelBounds(1));

  fk_adjust_set set = MarkedSet();
  fk_params settings(negative->DefaultsMode());
  settings.fAdjust = set;
  double axis[6];
  ASSERT_TRUE(ComputeColorPCA(host, *negative, settings, *analysis, axis));
  // Copied before AutoGrayMix runs, because that call writes into set in place.
  fk_adjust_set expected = set;
  GrayMixFromAxis(axis, expected);
  AutoGrayMix(host, *negative, set);
  ExpectSameGrayMix(set, expected);
  ExpectGrayMixInRange(set);
}

TEST(ColorPCA, AnalysisRendersWithTheSettings) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 30, 40);
  const std::unique_ptr<dng_image> analysis = MakeAutoAnalysisImage(*negative);
  // Averages for render stages supplied by the caller; with an empty argument nothing is added,
  // which gives the baseline for the unrendered image.
  auto means = [&](const ColorRenderStages& render) {
    std::unique_ptr<dng_image> out =
        host.MakeImage(analysis->Bounds(), 3, kPixelType_uint16);
    std::vector<double> m(6);
    RunColorMeansPipe(host, *analysis, *out, m.data(), render);
    return m;
  };
  // The same measurement through the overload that builds its render stages from the negative and
  // the settings.
  auto rendered = [&](const fk_params& settings) {
    std::unique_ptr<dng_image> out =
        host.MakeImage(analysis->Bounds(), 3, kPixelType_uint16);
    std::vector<double> m(6);
    RunColorMeansPipe(host, *negative, settings, *analysis, *out, m.data());
    return m;
  };
  fk_params warm(negative->DefaultsMode()), cool(negative->DefaultsMode());
  // These points lie on either side of D50 (0.3457, 0.3585), one towards red and one towards blue,
  // so the two renderings must differ.
  warm.fAdjust.SetCustomWhiteBalance(dng_chroma_xy(0.40, 0.39));
  cool.fAdjust.SetCustomWhiteBalance(dng_chroma_xy(0.30, 0.32));
  const std::vector<double> raw = means({});
  const std::vector<double> a = rendered(warm), b = rendered(cool);
  // The camera stage changes the colours, and follows the white balance.
  EXPECT_NE(a, raw);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, rendered(warm));
  for (double v : a) {
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
  }
}

TEST(ColorPCA, AnalysisRenderingTakesOneThreeOrFourPlanes) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 8, 8);
  fk_params settings(negative->DefaultsMode());
  // 2 falls in the gap between the accepted counts 1, 3 and 4, and 5 lies just above them.
  for (uint32_t planes : {2u, 5u}) {
    std::unique_ptr<dng_image> image =
        host.MakeImage(dng_rect_int32(0, 0, 8, 8), planes, kPixelType_uint16);
    fk_tone_setup setup;
    setup.Init(0.0, 0.0);
    // A fresh pipe for each count, so stages appended before a throw cannot carry over into the
    // next case.
    fk_pipe pipe;
    try {
      AppendAutoAnalysisStages(host, pipe, *image, *negative, settings, setup);
      ADD_FAILURE() << planes;
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_program) << planes;
    }
  }
}

TEST(ColorPCA, AutoInputsCompareWhatTheAnalysesSee) {
  fk_adjust_set a, b;
  EXPECT_TRUE(AutoInputsEqual(a, b));
  // The mixer is what the analysis writes. If it counted as an input, storing a result would make
  // that result look out of date.
  b.fValues[kAdjustGrayMixerFirst] += 10;  // not an input
  EXPECT_TRUE(AutoInputsEqual(a, b));
  // Relies on the parameter numbers being contiguous: a parameter inserted between these two
  // becomes one that the comparison must notice.
  for (uint32_t i = kAdjustShadowTint; i <= kAdjustBlueSaturation; ++i) {
    fk_adjust_set c;
    c.fValues[i] += 1;
    EXPECT_FALSE(AutoInputsEqual(a, c)) << i;
  }
  // The white-balance choice, a custom point and the profile count too.
  fk_adjust_set warm, warm2, cool, automatic, profiled;
  warm.SetCustomWhiteBalance(dng_chroma_xy(0.40, 0.39));
  // Built separately from warm, so equality has to come from the values.
  warm2.SetCustomWhiteBalance(dng_chroma_xy(0.40, 0.39));
  cool.SetCustomWhiteBalance(dng_chroma_xy(0.30, 0.32));
  automatic.fWhiteBalance.SetMode(fk_white_balance::kAuto);
  profiled.fCameraProfile = dng_profile_name_digest("Plain");
  EXPECT_TRUE(AutoInputsEqual(warm, warm2));
  EXPECT_FALSE(AutoInputsEqual(warm, cool));
  EXPECT_FALSE(AutoInputsEqual(a, warm));
  EXPECT_FALSE(AutoInputsEqual(a, automatic));
  EXPECT_FALSE(AutoInputsEqual(a, profiled));
}

TEST(ColorPCA, AutoGrayMixOnTheChartIsInRangeAndThreadIndependent) {
  fk_host host;
  std::unique_ptr<fk_negative> negative = fktest::ChartNegative(host);
  // Has to come before the first use of negative, which may hold nothing when the chart is absent.
  TW_SKIP_WITHOUT_CHART(negative);
  ASSERT_TRUE(negative->HasColor());
  const std::unique_ptr<dng_image> analysis = MakeAutoAnalysisImage(*negative);
  fk_params settings(negative->DefaultsMode());
  double axis[6];
  // Proves that the chart yields a real axis; otherwise both runs below could agree merely by
  // taking the fixed weights.
  ASSERT_TRUE(ComputeColorPCA(host, *negative, settings, *analysis, axis));

  dng_host single;
  fk_adjust_set first = MarkedSet(), second = MarkedSet();
  AutoGrayMix(single, *negative, first);
  {
    const fktest::ScopedWorkerThreads eight(8);
    ThreadedHost threaded;
    AutoGrayMix(threaded, *negative, second);
  }
  ExpectGrayMixInRange(first);
  // Threads may change the last bits of the product sums, but the written mixer values must still
  // match exactly.
  ExpectSameGrayMix(first, second);
}

}  // namespace color_pca_test
