// The post-crop vignette kernel and the manual chromatic-aberration scale
// vector with the lens-settings inequality.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fk/detail/fk_output_detail_kernels.h"
#include "fk/lens/fk_ca_plane_model.h"
#include "fk/lens/fk_lens_profile_setup.h"
#include "fk/lens/fk_manual_ca.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"

namespace lens_kernels_detail_test {

// Three planes of `cols` samples in one row each, the planes one row step
// apart, through the table's entry.
std::vector<int16_t> Vignette(std::vector<int16_t> samples, uint16_t gain,
                              uint32_t shift) {
  const uint32_t cols = uint32_t(samples.size());
  // The three planes start as identical copies laid end to end, so a step of cols leads from one
  // to the next.
  std::vector<int16_t> planes;
  for (int p = 0; p < 3; ++p)
    planes.insert(planes.end(), samples.begin(), samples.end());
  std::vector<uint16_t> gains(cols, gain);
  // The kernel writes its result over the planes it reads, so the vector holds the output after
  // the call.
  PortableKernelSuite().PostCropVignetteApply16(
      planes.data(), planes.data() + cols, planes.data() + 2 * cols,
      gains.data(), 1, cols, int32_t(cols), int32_t(cols), shift);
  // Equal samples under equal gains must give equal planes, which is what allows returning just
  // the first one.
  for (uint32_t i = 0; i < cols; ++i) {
    EXPECT_EQ(planes[i], planes[cols + i]);
    EXPECT_EQ(planes[i], planes[2 * cols + i]);
  }
  planes.resize(cols);
  return planes;
}

// White has to stay last, because the test reads it through out.back(). The rest cover black, both
// sides of zero and values between.
const std::vector<int16_t> kSamples = {-32768, -20000, -1,   0,
                                       1234,   32000,  32767};

TEST(PostCropVignetteKernel, EdgeCasesOfTheGain) {
  struct Case {
    uint16_t gain;
    uint32_t shift;
  };
  for (const Case& c : {Case{0, 15}, Case{16384, 15}, Case{32768, 15},
                        Case{65535, 15}, Case{4096, 12}, Case{9000, 12}}) {
    const auto out = Vignette(kSamples, c.gain, c.shift);
    // White stays white for every gain.
    EXPECT_EQ(out.back(), 32767) << c.gain;
    for (size_t i = 0; i < kSamples.size(); ++i) {
      // The gain scales the distance from white, not the sample itself. For sample 1234, gain
      // 16384 and shift 15 the distance is 31533, which rounds to 15767 after halving and gives
      // 32767 - 15767 = 17000.
      const uint32_t d = uint32_t(32767 - kSamples[i]);
      uint64_t v = (uint64_t(d) * c.gain + (1u << (c.shift - 1))) >> c.shift;
      // Distances past 65535 would run below -32768 and wrap in the 16-bit cast, so they stop at
      // black.
      if (v > 65535) v = 65535;
      EXPECT_EQ(out[i], int16_t(32767 - int32_t(v))) << c.gain << " " << i;
    }
  }
  // A gain of 2^shift changes nothing; 0 makes every sample white; a large
  // gain saturates at black.
  EXPECT_EQ(Vignette(kSamples, 32768, 15), kSamples);
  EXPECT_EQ(Vignette(kSamples, 4096, 12), kSamples);
  for (int16_t v : Vignette(kSamples, 0, 15)) EXPECT_EQ(v, 32767);
  const auto dark = Vignette(kSamples, 65535, 15);
  // The gain is just under 2, so -1 with its distance of 32768 reaches exactly 65535 and turns
  // black. Sample 0 has distance 32767, ends at 65533 and falls short, hence the test for negative
  // samples.
  for (size_t i = 0; i + 1 < dark.size(); ++i)
    if (kSamples[i] < 0) {
      EXPECT_EQ(dark[i], -32768) << i;
    }
}

// Red and blue move in opposite directions and the middle plane has no step of its own. The cases
// below show the steps count per 100 units of the setting: red 100 gives 1 - 0.002 = 0.998.
fk_ca_plane_model ThreePlanes(double w0, double w1, double w2) {
  fk_ca_plane_model m;
  m.fRedPlane = 0;
  m.fBluePlane = 2;
  m.fRedStep = -0.002;
  m.fBlueStep = 0.002;
  m.fWeights = dng_vector(3);
  m.fWeights[0] = w0;
  m.fWeights[1] = w1;
  m.fWeights[2] = w2;
  return m;
}

TEST(ManualCAScaleVector, ScalesAreNormalisedByTheWeights) {
  struct Case {
    double w[3];
    int32_t red, blue;
    double expect[3];
  };
  // This is the weighted sum for red at 100: 0.3 x 0.998 + 0.6 + 0.1 = 0.9994. Dividing by it
  // brings the weighted mean of the scales back to 1.
  const double k = 1.0 / 0.9994;
  // Weights that do not add up to 1 count as they are: three times 0.5 sums to 1.5, so even
  // neutral settings give 1 / 1.5.
  const Case cases[] = {
      {{0.3, 0.6, 0.1}, 0, 0, {1, 1, 1}},
      {{0.5, 0.5, 0.5}, 0, 0, {1 / 1.5, 1 / 1.5, 1 / 1.5}},
      {{0.3, 0.6, 0.1}, 100, 0, {0.998 * k, k, k}},
      {{0.2, 0.5, 0.3},
       -50,
       40,
       {1.001 / 1.00044, 1 / 1.00044, 1.0008 / 1.00044}},
  };
  for (const Case& c : cases) {
    const dng_vector v =
        ManualCAScaleVector(ThreePlanes(c.w[0], c.w[1], c.w[2]), c.red, c.blue);
    ASSERT_EQ(v.Count(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
      EXPECT_NEAR(v[i], c.expect[i], 1e-12) << c.red << " " << i;
  }
  // The last case: 0.2 x 1.001 + 0.5 + 0.3 x 1.0008 = 1.00044.
}

TEST(ManualCAScaleVector, FewerThanThreeWeightsGiveAnEmptyVector) {
  fk_ca_plane_model m = ThreePlanes(0.3, 0.6, 0.1);
  // The blue plane is still 2, an index that two weights cannot serve. The answer is an empty
  // vector, not a partly filled one, and a default model gets the same.
  m.fWeights = dng_vector(2);
  m.fWeights[0] = m.fWeights[1] = 0.5;
  EXPECT_EQ(ManualCAScaleVector(m, 100, 100).Count(), 0u);
  EXPECT_EQ(ManualCAScaleVector(fk_ca_plane_model(), 10, 10).Count(), 0u);
}

TEST(ManualCAScaleVector, FourPlanesWithoutABluePlane) {
  fk_ca_plane_model m;
  m.fRedPlane = 1;
  m.fRedStep = -0.002;
  m.fWeights = dng_vector(4);
  for (uint32_t i = 0; i < 4; ++i) m.fWeights[i] = 0.25;
  // The blue amount of 100 is passed although no blue plane was set, and it must have no effect on
  // planes 0, 2 and 3 beyond the shared division.
  const dng_vector v = ManualCAScaleVector(m, 100, 100);
  ASSERT_EQ(v.Count(), 4u);
  // Three planes keep a scale of 1 and the red one has 0.998, so the sum is 0.25 x 3.998 = 0.9995.
  const double sum = 0.25 * (3 + 0.998);
  EXPECT_NEAR(v[1], 0.998 / sum, 1e-12);
  for (uint32_t i : {0u, 2u, 3u}) EXPECT_NEAR(v[i], 1 / sum, 1e-12);
}

TEST(LensSettingsDiffer, IsTheNegationOfEquality) {
  fk_lens_profile_setup a, b;
  EXPECT_FALSE(LensSettingsDiffer(a, b));
  // A cleared setup is not the same as a default-constructed one, which gives the test an unequal
  // pair without setting any field by hand.
  b.Clear();
  EXPECT_EQ(LensSettingsDiffer(a, b), !(a == b));
  EXPECT_TRUE(LensSettingsDiffer(a, b));
}

}  // namespace lens_kernels_detail_test
