// Colour-mask sampling: means and selectivities on uniform, nearly uniform
// and off-image areas, the choice of level, the sample cache under
// threads, the plane limit, the SSE2 selectivity against the portable one,
// and the render context's shared reference.
#include <gtest/gtest.h>

#include <cmath>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/local/fk_mask_geometry.h"
#include "fk/pipe/fk_color_mask.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "tests/fk/color_test_support.h"

namespace color_mask_test {

// Each sample is its plane's value plus a whole number from -noise to +noise; noise 1 on 30000
// gives 29999 to 30001. The value must lie at least that far from 0 and 65535, or the cast to 16
// bits wraps. A fourth plane takes the first value again.
std::unique_ptr<dng_image> LabImage(dng_host& host, int32_t side,
                                    const uint16_t value[3], uint32_t noise,
                                    uint32_t planes = 3) {
  const dng_rect_int32 bounds(0, 0, side, side);
  std::unique_ptr<dng_image> image =
      host.MakeImage(bounds, planes, kPixelType_uint16);
  std::vector<uint16_t> data(size_t(side) * side * planes);
  fktest::Noise n(3);
  for (uint32_t p = 0; p < planes; ++p)
    for (size_t i = 0; i < size_t(side) * side; ++i)
      data[p * size_t(side) * side + i] = uint16_t(
          value[p % 3] + (noise ? n.Next() % (2 * noise + 1) : 0) - noise);
  dng_pixel_buffer b;
  b.fArea = bounds;
  b.fPlanes = planes;
  // Steps count samples, not bytes: one row is `side` samples on, and the planes lie one after
  // another, side x side apart.
  b.fRowStep = side;
  b.fColStep = 1;
  b.fPlaneStep = side * side;
  b.fPixelType = kPixelType_uint16;
  b.fPixelSize = 2;
  b.fData = data.data();
  image->StorePixels(b);
  return image;
}

// The bounds are read before the images are moved away. Each level gets a mask set at the same
// index, and level 0 comes first.
fk_color_mask_ref MakeData(std::vector<std::unique_ptr<dng_image>> levels) {
  std::vector<fk_mask_set> sets;
  for (const auto& l : levels) sets.emplace_back(l->Bounds(), 1.0);
  return fk_color_mask_ref::Adopt(
      new fk_color_mask_data(std::move(levels), std::move(sets)));
}

const uint16_t kValue[3] = {30000, 20000, 40000};

TEST(ColorMask, UniformAreaKeepsDefaultsAndGivesItsMeans) {
  dng_host host;
  std::vector<std::unique_ptr<dng_image>> levels;
  levels.push_back(LabImage(host, 64, kValue, 0));
  fk_color_mask_ref data = MakeData(std::move(levels));
  fk_color_mask_sample s;
  data->Sample(s, dng_point_real64(0.5, 0.5), 0.1);
  const fk_color_mask_sample d = DefaultColorMaskSample();
  for (int k = 0; k < 3; ++k) {
    // A sample interleaves its numbers: the means sit at 0, 2 and 4, the selectivities at 1, 3 and
    // 5. With no spread there is nothing to derive a selectivity from, so the defaults stay; the
    // mean of 30000 is about 0.4578.
    EXPECT_NEAR(s.v[2 * k], kValue[k] / 65535.0, 1e-5);
    EXPECT_EQ(s.v[2 * k + 1], d.v[2 * k + 1]);
  }
}

TEST(ColorMask, NearlyUniformAreaIsVerySelective) {
  dng_host host;
  std::vector<std::unique_ptr<dng_image>> levels;
  levels.push_back(LabImage(host, 64, kValue, 1));
  fk_color_mask_ref data = MakeData(std::move(levels));
  fk_color_mask_sample s;
  data->Sample(s, dng_point_real64(0.5, 0.5), 0.2);
  // A spread of about one code in 65535 is tiny but not zero, so it is measured, and the result
  // lies well above the defaults of 8 and 16.
  for (int k = 0; k < 3; ++k) EXPECT_GT(s.v[2 * k + 1], 31.0f);
}

TEST(ColorMask, CircleOutsideTheImageKeepsDefaultSelectivities) {
  dng_host host;
  std::vector<std::unique_ptr<dng_image>> levels;
  levels.push_back(LabImage(host, 32, kValue, 200));
  fk_color_mask_ref data = MakeData(std::move(levels));
  fk_color_mask_sample s;
  // The image spans 0 to 1 in these coordinates, so a circle of radius 0.05 around (5, -4) holds
  // no pixels at all.
  data->Sample(s, dng_point_real64(5.0, -4.0), 0.05);
  EXPECT_EQ(s.v[1], 8.0f);
  EXPECT_EQ(s.v[3], 16.0f);
  EXPECT_EQ(s.v[5], 16.0f);
  // Far beyond any integer range: still the defaults, no overflow.
  data->Sample(s, dng_point_real64(1e300, 1e300), 0.05);
  EXPECT_EQ(s.v[1], 8.0f);
}

TEST(ColorMask, SmallCircleOnLevelOneIsMeasuredOnLevelZero) {
  dng_host host;
  std::vector<std::unique_ptr<dng_image>> levels;
  levels.push_back(LabImage(host, 200, kValue, 0));
  levels.push_back(LabImage(host, 100, kValue, 3000));
  fk_color_mask_ref data = MakeData(std::move(levels));
  fk_color_mask_sample s;
  // Level 1 semi-axes 10 x 10: below 4000, so uniform level 0 decides.
  data->Sample(s, dng_point_real64(0.5, 0.5), 0.1);
  EXPECT_EQ(s.v[1], 8.0f);
  // Level 1 semi-axes 90 x 90: the noisy level is measured.
  data->Sample(s, dng_point_real64(0.5, 0.5), 0.9);
  EXPECT_NE(s.v[1], 8.0f);
}

// Counts how often a sample is really computed, as opposed to found in the cache. The counter is
// atomic because threads call this at once, and mutable because the method is const.
class CountingData : public fk_color_mask_data {
 public:
  using fk_color_mask_data::fk_color_mask_data;
  void ComputeSample(fk_color_mask_sample& out, const dng_point_real64& p,
                     double r) const override {
    ++calls;
    fk_color_mask_data::ComputeSample(out, p, r);
  }
  mutable std::atomic<int> calls{0};
};

TEST(ColorMask, OneKeyComputesOnceAndRacingThreadsLeaveOneEntry) {
  dng_host host;
  std::vector<std::unique_ptr<dng_image>> levels;
  levels.push_back(LabImage(host, 64, kValue, 100));
  std::vector<fk_mask_set> sets{fk_mask_set(levels[0]->Bounds(), 1.0)};
  // The reference owns the object; the plain pointer is kept only to read the counter and is valid
  // as long as `data` lives.
  auto* raw = new CountingData(std::move(levels), std::move(sets));
  fk_color_mask_ref data = fk_color_mask_ref::Adopt(raw);
  fk_color_mask_sample a, b;
  data->Sample(a, dng_point_real64(0.3, 0.4), 0.1);
  data->Sample(b, dng_point_real64(0.3, 0.4), 0.1);
  EXPECT_EQ(raw->calls.load(), 1);
  EXPECT_EQ(data->CacheSize(), 1u);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a.v[k], b.v[k]);

  // All four threads ask for one new key. Several may compute it before the first result is
  // stored, so the count of calls has only a lower bound, while the cache must end with one more
  // entry.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      fk_color_mask_sample s;
      data->Sample(s, dng_point_real64(0.7, 0.2), 0.15);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(data->CacheSize(), 2u);
  EXPECT_GE(raw->calls.load(), 2);
}

TEST(ColorMask, MoreThanThreePlanesIsAProgramError) {
  dng_host host;
  std::vector<std::unique_ptr<dng_image>> levels;
  levels.push_back(LabImage(host, 16, kValue, 0, 4));
  fk_color_mask_ref data = MakeData(std::move(levels));
  fk_color_mask_sample s;
  try {
    // The four-plane image is accepted when the data is built; the error comes from computing. The
    // direct call bypasses the cache.
    data->ComputeSample(s, dng_point_real64(0.5, 0.5), 0.1);
    FAIL() << "no error";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 100000);
  }
}

TEST(ColorMask, ReferencesCountAndRelease) {
  dng_host host;
  std::vector<std::unique_ptr<dng_image>> levels;
  levels.push_back(LabImage(host, 8, kValue, 0));
  fk_color_mask_ref a = MakeData(std::move(levels));
  // Adopting takes over the count a new object starts with and adds none, so it stands at 1, not
  // 2.
  EXPECT_EQ(a->RefCount(), 1);
  {
    fk_color_mask_ref b = a;
    EXPECT_EQ(a->RefCount(), 2);
  }
  EXPECT_EQ(a->RefCount(), 1);
}

TEST(ColorMask, SelectivitySSE2MatchesPortable) {
  const uint32_t rows = 17, cols = 23;
  // 23 columns round up to 24, plus 8 makes a row step of 32, so rows have unused samples at their
  // end.
  const int32_t rowStep = int32_t(((cols + 7) & ~7u) + 8);
  const int32_t planeStep = rowStep * int32_t(rows);
  std::vector<float> data(size_t(planeStep) * 3 + 8);
  fktest::Noise n(11);
  for (float& v : data) v = 0.4f + 0.2f * n.Unit();
  const float means[3] = {0.5f, 0.45f, 0.55f};
  // Offsets and semi-axes chosen so no sample lies on the rim.
  float a[3] = {8, 16, 16}, b[3] = {8, 16, 16};
  PortableKernelSuite().ColorSpreadInWindow32(data.data(), rows, cols, rowStep,
                                              planeStep, 8.37, 11.21, -8.13,
                                              -11.29, means, a);
  SSE2KernelSuite().ColorSpreadInWindow32(data.data(), rows, cols, rowStep,
                                          planeStep, 8.37, 11.21, -8.13, -11.29,
                                          means, b);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NE(a[k], 16.0f);
    EXPECT_NEAR(a[k], b[k], 1e-4f * a[k]);
  }
}

// Rows that end where the buffer ends, with no-number samples between
// rows: the four-column form reads only the window's own samples.
TEST(ColorMask, SelectivitySSE2ReadsOnlyTheWindow) {
  const float means[3] = {0.5f, 0.45f, 0.55f};
  for (uint32_t cols : {1u, 5u, 6u, 23u}) {
    const uint32_t rows = 9;
    const int32_t rowStep = int32_t(cols + 1);
    const int32_t planeStep = rowStep * int32_t(rows);
    // The buffer stops right after the last sample of the last row of plane 2. For 5 columns the
    // row step is 6 and the plane step 54, which gives 108 + 48 + 5 = 161 samples.
    std::vector<float> data(size_t(planeStep) * 2 +
                            size_t(rowStep) * (rows - 1) + cols);
    fktest::Noise n(cols);
    // The plane step is a multiple of the row step, so the remainder gives the column in every
    // plane. One such sample taken into a sum would turn the whole result into no number.
    for (size_t i = 0; i < data.size(); ++i)
      data[i] =
          (i % size_t(rowStep)) < cols ? 0.4f + 0.2f * n.Unit() : std::nanf("");
    float a[3] = {8, 16, 16}, b[3] = {8, 16, 16};
    const double radiusH = cols / 2.0 + 0.37;
    PortableKernelSuite().ColorSpreadInWindow32(
        data.data(), rows, cols, rowStep, planeStep, 4.61, radiusH, -4.13,
        -(cols / 2.0) + 0.09, means, a);
    SSE2KernelSuite().ColorSpreadInWindow32(data.data(), rows, cols, rowStep,
                                            planeStep, 4.61, radiusH, -4.13,
                                            -(cols / 2.0) + 0.09, means, b);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FALSE(std::isnan(b[k])) << cols;
      EXPECT_NEAR(a[k], b[k], 1e-4f * a[k]) << cols << " " << k;
    }
  }
}

TEST(MaskGeometry, CirclesBecomeEllipsesOfTheOutputAspect) {
  fk_ellipse e;
  // The area is 100 high and 200 wide, so the centre is 10 + 0.5 x 100 = 60 down and 20 + 0.25 x
  // 200 = 70 across. Both semi-axes are 0.1 of the longer side, 20 pixels.
  e.SetFromNormalized(dng_point_real64(0.5, 0.25), 0.1,
                      dng_rect_int32(10, 20, 110, 220), 2.0);
  EXPECT_EQ(e.center.v, 60.0);
  EXPECT_EQ(e.center.h, 70.0);
  EXPECT_EQ(e.radiusH, 20.0);
  EXPECT_EQ(e.radiusV, 20.0);
  e.SetFromNormalized(dng_point_real64(0, 0), 0.1,
                      dng_rect_int32(0, 0, 200, 100), 0.5);
  EXPECT_EQ(e.radiusV, 20.0);
  EXPECT_EQ(e.radiusH, 20.0);
  fk_mask_set set(dng_rect_int32(4, 8, 104, 208), 2.0);
  // The mask set's origin counts too: 4 + 0.5 x 100 = 54 and 8 + 0.5 x 200 = 108.
  const dng_point_real64 p = set.PixelPoint(dng_point_real64(0.5, 0.5));
  EXPECT_EQ(p.v, 54.0);
  EXPECT_EQ(p.h, 108.0);
}

}  // namespace color_mask_test
