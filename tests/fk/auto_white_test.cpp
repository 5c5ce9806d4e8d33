// Automatic white balance: the summing stage and the white point it gives.
#include "fk/pipe/fk_auto_white.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_temperature.h"
#include "dng/dng_test_util.h"
#include "dng/image/dng_simple_image.h"
#include "dng/negative/dng_negative.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/settings/fk_white_balance_values.h"
#include "pipe_test_stages.h"
#include "pipe_test_support.h"

namespace auto_white_test {

using fktest::ThreadedHost;

// Checks automatic white balance from the sums its kernels form up to the white point returned for
// a whole negative. The synthetic cases build a small negative with one profile, store a stage-3
// image whose pixels are all alike, and compare the computed white with a known one. Camera values
// can be made by running the profile forwards from a temperature and tint, so the computation has
// to find its way back. An image must be stored before a white is asked for, and storing another
// replaces it, so one negative serves several cases. The kernel and stage tests skip the negative
// and use raw buffers.
const dng_matrix_3by3 kMatrix(0.7, -0.1, -0.05, -0.45, 1.25, 0.2, -0.1, 0.25,
                              0.55);

// The negative comes back without a stage-3 image, a state the error case relies on. The profile
// name has to match the digest the other helpers pass.
std::unique_ptr<dng_negative> Negative(dng_host& host) {
  auto negative = host.MakeNegative();
  negative->SetColorChannels(3);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Test");
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(kMatrix);
  negative->AddProfile(std::move(profile));
  return negative;
}

// A stage-3 image whose every pixel is `v` (camera values 0..65535).
void SetImage(dng_negative& negative, const std::vector<uint16_t>& v,
              int32_t rows = 60, int32_t cols = 80) {
  // The plane count is the length of v, so a vector of one or two values gives an image of one or
  // two planes, whatever the negative's channel count.
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, rows, cols), uint32_t(v.size()), kPixelType_uint16,
      DefaultMemoryAllocator());
  std::vector<uint16_t> data(size_t(rows) * cols * v.size());
  // Samples are interleaved: with {65535, 100, 100} the indices 0, 3, 6 and so on get 65535, which
  // is plane 0 under the steps set below.
  for (size_t i = 0; i < data.size(); ++i) data[i] = v[i % v.size()];
  dng_pixel_buffer buffer;
  buffer.fArea = image->Bounds();
  buffer.fPlanes = uint32_t(v.size());
  buffer.fColStep = int32_t(v.size());
  buffer.fPlaneStep = 1;
  buffer.fRowStep = int32_t(cols * v.size());
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fData = data.data();
  image->StorePixels(buffer);
  negative.SetStage3Image(std::move(image));
}

// The camera values of the white at (kelvin, tint), scaled to `level`.
std::vector<uint16_t> CameraWhite(const dng_negative& negative, double kelvin,
                                  double tint, double level) {
  auto spec = negative.MakeColorSpec(dng_profile_name_digest("Test"));
  spec->SetWhiteChromaticity(
      dng_temperature_tint(kelvin, tint).ToChromaticity());
  const dng_vector& w = spec->CameraWhiteVector();
  std::vector<uint16_t> v;
  // Adding 0.5 rounds to nearest before the cast truncates. A component of 0.5 at level 30000
  // becomes 15000.
  for (uint32_t i = 0; i < w.Count(); ++i)
    v.push_back(uint16_t(w[i] * level + 0.5));
  return v;
}

dng_temperature_tint Auto(dng_host& host, const dng_negative& negative) {
  return dng_temperature_tint(
      ComputeAutoWhiteBalance(host, negative, dng_profile_name_digest("Test")));
}

TEST(AutoWhiteKernels, ClippedPixelsAddToNoSum) {
  alignas(16) uint16_t row[4 * 16] = {};
  const int32_t step = 16;
  // Samples are planar: pixel c of plane p sits at p * 16 + c. A plane holds one value throughout,
  // so its sum shows how many pixels were counted.
  for (int c = 0; c < 3; ++c)
    for (int p = 0; p < 4; ++p) row[p * step + c] = uint16_t(1000 * (p + 1));
  row[1 * step + 1] = 64511;  // the second pixel clips in plane 1
  row[2 * step + 2] = 64510;  // the third does not
  uint32_t sums[4] = {};
  PortableKernelSuite().AutoWhiteSums3(row, 3, step, kAutoWhiteClipLimit, sums);
  // The clipped pixel drops out of all planes, not just its own: plane 0 keeps 2 * 1000, plane 1
  // keeps 2 * 2000, and plane 2 keeps 3000 plus the 64510 that is still within the limit.
  EXPECT_EQ(sums[0], 2000u);
  EXPECT_EQ(sums[1], 4000u);
  EXPECT_EQ(sums[2], 3000u + 64510);
  PortableKernelSuite().AutoWhiteSums4(row, 3, step, kAutoWhiteClipLimit, sums);
  // The sums are not cleared between the calls, so only plane 3 is checked here: 2 * 4000 from the
  // two pixels that count.
  EXPECT_EQ(sums[3], 8000u);
}

TEST(AutoWhiteStage, TakesUnsignedSamplesAndOnlyThreeOrFourPlanes) {
  fk_stage_AutoWhite stage;
  EXPECT_FALSE(stage.fAcceptsSigned16);
  EXPECT_FALSE(stage.fAcceptsUnsigned16);
  EXPECT_EQ(stage.fDstPlanes, 0u);
  fktest::ExactBlock block(fk_pipe_buffer_16::SpaceNeeded({2, 2}, 2));
  fk_pipe_buffer_16 b;
  b.Initialize({0, 0, 2, 2}, 2, block, false);
  fk_pipe pipe;
  EXPECT_EQ(twtest::ErrorOf([&] { stage.Process16(pipe, 0, b, b.Area()); }),
            100000);
}

TEST(AutoWhite, EqualCameraValuesGiveTheirNeutralMovedAndSnapped) {
  dng_host host;
  auto negative = Negative(host);
  SetImage(*negative, {20000, 20000, 20000});
  auto spec = negative->MakeColorSpec(dng_profile_name_digest("Test"));
  dng_vector third(3);
  // Equal sums make each plane a third of the total, which is the neutral handed to the profile.
  third[0] = third[1] = third[2] = 1.0 / 3;
  const dng_temperature_tint neutral(spec->NeutralToChromaticity(third));
  // The shift is 20 in units of a million over kelvin: 5000 K is 200, becomes 180 and gives about
  // 5556 K. Clamping follows the shift and snapping comes last; near the limits another order
  // would give another white.
  double kelvin = 1e6 / (1e6 / neutral.Temperature() - 20);
  kelvin = std::clamp(kelvin, 2850.0, 7500.0);
  const double tint = std::clamp(neutral.Tint(), 0.0, 30.0);
  const dng_chroma_xy expected = SnapWhiteBalance(
      dng_temperature_tint(kelvin, tint).ToChromaticity(), false);
  const dng_chroma_xy got =
      ComputeAutoWhiteBalance(host, *negative, dng_profile_name_digest("Test"));
  EXPECT_NEAR(got.x, expected.x, 1e-12);
  EXPECT_NEAR(got.y, expected.y, 1e-12);
}

TEST(AutoWhite, LimitsForRawNegatives) {
  dng_host host;
  auto negative = Negative(host);
  // 2000 K is 500 in reciprocal units and 480 after the shift, about 2083 K, which is still under
  // the floor of 2850.
  SetImage(*negative, CameraWhite(*negative, 2000, 5, 30000));
  dng_temperature_tint tt = Auto(host, *negative);
  EXPECT_NEAR(tt.Temperature(), 2850, 1.0);
  SetImage(*negative, CameraWhite(*negative, 5000, -10, 30000));
  tt = Auto(host, *negative);
  EXPECT_NEAR(tt.Tint(), 0, 0.5);
  // 20000 K shifts from 50 to 30, about 33333 K, so both the temperature and the tint of 50 are
  // cut to their upper limits.
  SetImage(*negative, CameraWhite(*negative, 20000, 50, 30000));
  tt = Auto(host, *negative);
  EXPECT_NEAR(tt.Temperature(), 7500, 1.0);
  EXPECT_NEAR(tt.Tint(), 30, 0.5);
}

TEST(AutoWhite, RelativeNegativesStayWithinHalfTheRelativeRange) {
  dng_host host;
  auto negative = Negative(host);
  // With this set, the bounds are on the relative numbers, 50 and 25 either way, in place of the
  // kelvin and tint limits.
  negative->SetColorimetricReference(1);
  for (double kelvin : {2000.0, 40000.0})
    for (double tint : {-100.0, 100.0}) {
      SetImage(*negative, CameraWhite(*negative, kelvin, tint, 20000));
      const auto n = WhiteBalanceToNumbers(
          ComputeAutoWhiteBalance(host, *negative,
                                  dng_profile_name_digest("Test")),
          true);
      EXPECT_LE(std::abs(n.first), 50) << kelvin;
      EXPECT_LE(std::abs(n.second), 25) << tint;
    }
}

TEST(AutoWhite, NothingToMeasureGivesD50) {
  dng_host host;
  auto negative = Negative(host);
  // Plane 0 clips in every pixel, so nothing is summed and there is no ratio to take.
  SetImage(*negative, {65535, 100, 100});
  EXPECT_TRUE(ComputeAutoWhiteBalance(host, *negative, {}) == D50WhitePoint());
  // One plane carries no colour and is answered with D50, while two planes are an error.
  SetImage(*negative, {100});
  EXPECT_TRUE(ComputeAutoWhiteBalance(host, *negative, {}) == D50WhitePoint());
  auto none = Negative(host);
  EXPECT_EQ(twtest::ErrorOf([&] { ComputeAutoWhiteBalance(host, *none, {}); }),
            100000);
  SetImage(*negative, {100, 100});
  EXPECT_EQ(
      twtest::ErrorOf([&] { ComputeAutoWhiteBalance(host, *negative, {}); }),
      100000)
      << "two planes";
}

TEST(AutoWhite, TheCameraDngLiesInsideTheLimitsAtAnyThreadCount) {
  dng_host host;
  TW_CAMERA_DNG_OR_SKIP(camera, host, twtest::CameraStage::kStage3);
  const dng_negative& negative = *camera->negative;
  const dng_chroma_xy one =
      ComputeAutoWhiteBalance(host, negative, dng_profile_name_digest());
  ThreadedHost threaded;
  const dng_chroma_xy many =
      ComputeAutoWhiteBalance(threaded, negative, dng_profile_name_digest());
  // Exact equality is asked for: the way the work is shared among threads must not change even the
  // last bit.
  EXPECT_TRUE(one == many);
  const dng_temperature_tint tt(one);
  EXPECT_GE(tt.Temperature(), 2850 - 1);
  EXPECT_LE(tt.Temperature(), 7500 + 1);
  EXPECT_GE(tt.Tint(), -0.5);
  EXPECT_LE(tt.Tint(), 30.5);
}

}  // namespace auto_white_test
