// Installing the current noise reduction: when it applies, the stages it
// appends, the luminance/colour-difference matrix stages, and a real
// camera file rendered through camera-to-RGB and the denoise stages.
#include "fk/noise/fk_denoise_stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/color/fk_table_stages.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/noise/fk_denoise_params.h"
#include "fk/noise/fk_stage_denoise.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"
#include "noise_filter_test_support.h"
#include "pipe_test_support.h"
#include "tests/dng/dng_test_util.h"
#include "tests/outside_data.h"

namespace denoise_install_test {

// The baseline for the tests below: process version 5.7, both sliders given, render mode 0 unless
// named. A test that needs an older version overwrites just that word afterwards, so a refusal can
// be pinned on the one value that changed.
fk_params Settings(int32_t luminance, int32_t color, int32_t mode = 0) {
  fk_params settings;
  settings.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_7);
  settings.fAdjust.SetParam(kAdjustLuminanceSmoothing, luminance);
  settings.fAdjust.SetParam(kAdjustColorNoiseReduction, color);
  settings.fRenderOptions.fRenderMode = mode;
  return settings;
}

TEST(UseCurrentNoiseReduction, ProcessVersionAndRenderModeDecide) {
  for (int32_t mode : {0, 2, 3, 4, 5})
    EXPECT_TRUE(UseCurrentNoiseReduction(Settings(50, 25, mode))) << mode;
  EXPECT_FALSE(UseCurrentNoiseReduction(Settings(50, 25, 1)));
  fk_params old = Settings(50, 25);
  old.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_0);
  EXPECT_FALSE(UseCurrentNoiseReduction(old));
  old.fAdjust.fProcessVersion.SetWord(fk_process_version::kUnset);
  EXPECT_FALSE(UseCurrentNoiseReduction(old));
  // Caught by hand because EXPECT_THROW can't look at the error code. The version here is the
  // accepted one, so the mode alone causes the error; ADD_FAILURE is reached only when the call
  // returns normally.
  for (int32_t mode : {7, 6, -1}) {
    try {
      UseCurrentNoiseReduction(Settings(50, 25, mode));
      ADD_FAILURE() << "no error for mode " << mode;
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_program) << mode;
    }
  }
}

// Mode 1 turns RGB into luminance and two colour differences, mode 2 turns it back. The matrices
// must come from the same MakeFixedYCCMatrix call, since the round trip holds only if they are
// inverses.
TEST(MatrixOffsetStage, ModesOneAndTwoRoundTripRGB) {
  dng_matrix to, from;
  fk_denoise_params::MakeFixedYCCMatrix(to, from, 1.0);
  fk_stage_matrix_offset forward((dng_matrix_3by3(to)), 1);
  fk_stage_matrix_offset back((dng_matrix_3by3(from)), 2);
  EXPECT_EQ(forward.Mode(), 1u);
  // The stage handles signed 16-bit samples only and overwrites its input, which is why one buffer
  // serves both directions below.
  EXPECT_TRUE(forward.fSupports16 && forward.fAcceptsSigned16);
  EXPECT_FALSE(forward.fSupports32 || forward.fAcceptsUnsigned16);
  EXPECT_TRUE(forward.fInPlace);
  EXPECT_EQ(forward.fDstPlanes, 3u);
  EXPECT_ANY_THROW(fk_stage_matrix_offset(dng_matrix_3by3(to), 3));

  const dng_rect_int32 area(0, 0, 4, 16);
  fktest::ExactBlock block(fk_pipe_buffer_16::SpaceNeeded(area.Size(), 3));
  fk_pipe_buffer_16 b;
  b.Initialize(area, 3, block, true);
  std::mt19937 rng(2);
  std::vector<int16_t> rgb;
  for (int32_t r = 0; r < 4; ++r)
    for (uint32_t p = 0; p < 3; ++p)
      for (int32_t c = 0; c < 16; ++c) {
        // Greys in column 0, colours elsewhere.
        const int16_t v =
            c == 0 ? int16_t(r * 9000 - 20000) : int16_t(rng() % 50001 - 25000);
        *b.Signed(r, c, p) = v;
        // Samples are stored in row, plane, column order. The final comparison walks the buffer
        // with the same nesting and a running index, so the loops have to change together.
        rgb.push_back(v);
      }
  fk_pipe pipe;
  forward.Process16(pipe, 0, b, area);
  // Column 0 holds -20000, -11000, -2000 and 7000 in all three planes. Each must reappear in plane
  // 0 and leave planes 1 and 2 at zero, give or take one code of rounding.
  for (int32_t r = 0; r < 4; ++r) {
    // A grey has no colour difference; its luminance is the grey.
    EXPECT_NEAR(*b.Signed(r, 0, 0), r * 9000 - 20000, 1);
    EXPECT_NEAR(*b.Signed(r, 0, 1), 0, 1);
    EXPECT_NEAR(*b.Signed(r, 0, 2), 0, 1);
  }
  back.Process16(pipe, 0, b, area);
  size_t n = 0;
  // Both passes store whole 16-bit codes, so their rounding errors add up; a tolerance of 3 covers
  // the two conversions together.
  for (int32_t r = 0; r < 4; ++r)
    for (uint32_t p = 0; p < 3; ++p)
      for (int32_t c = 0; c < 16; ++c, ++n)
        ASSERT_NEAR(*b.Signed(r, c, p), rgb[n], 3) << r << ", " << c;
}

// A raw three-channel negative with a noise profile.
std::unique_ptr<fk_negative> TestNegative(dng_host& host) {
  // The identity colour matrix keeps the camera's channels apart, and a single noise function
  // serves the three of them. With scale 4e-4 and offset 1e-8 the modelled deviation at signal
  // 0.25 is sqrt(1e-4 + 1e-8), about 0.01.
  auto negative = fk_negative::Make(host);
  negative->SetColorChannels(3);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Test");
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  negative->AddProfile(std::move(profile));
  negative->SetNoiseProfile(
      dng_noise_profile({dng_noise_function(4e-4, 1e-8)}));
  return negative;
}

// Either slider above zero is enough for the full set of five stages; the set isn't shortened when
// only one kind of noise is treated. Nothing is appended when both are zero or the render mode
// declines.
TEST(AppendDenoiseStages, FiveStagesInOrderOrNone) {
  fk_host host;
  auto negative = TestNegative(host);
  fk_render_geometry geometry;
  geometry.detail = true;
  struct Case {
    const char* what;
    fk_params settings;
    uint32_t stages;
  } cases[] = {
      {"both", Settings(50, 25), 5},
      {"luminance", Settings(40, 0), 5},
      {"colour", Settings(0, 25), 5},
      {"neither", Settings(0, 0), 0},
      {"render mode 1", Settings(50, 25, 1), 0},
  };
  for (const Case& c : cases) {
    // A new pipe for each case, so the stage count reflects this one call.
    fk_pipe pipe;
    fk_render_context context(host, pipe, *negative, c.settings, 0);
    AppendDenoiseStages(context, geometry);
    ASSERT_EQ(pipe.StageCount(), c.stages) << c.what;
    if (!c.stages) continue;
    EXPECT_NE(dynamic_cast<fk_stage_1d_table*>(pipe.Stage(0)), nullptr);
    // The order is a sandwich: table, matrix mode 1, denoise, matrix mode 2, table. The denoise
    // stage sits between the two matrices because it works on luminance and colour differences, so
    // moving either matrix would feed it RGB or leave the output unconverted.
    auto* to = dynamic_cast<fk_stage_matrix_offset*>(pipe.Stage(1));
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->Mode(), 1u);
    auto* denoise = dynamic_cast<fk_stage_denoise*>(pipe.Stage(2));
    ASSERT_NE(denoise, nullptr);
    // The level count follows the luminance slider alone: 4 levels for "both" and "luminance", 2
    // for "colour", where it is zero.
    EXPECT_EQ(denoise->Levels(),
              c.settings.fAdjust.Param(kAdjustLuminanceSmoothing) > 0 ? 4 : 2)
        << c.what;
    auto* from = dynamic_cast<fk_stage_matrix_offset*>(pipe.Stage(3));
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->Mode(), 2u);
    EXPECT_NE(dynamic_cast<fk_stage_1d_table*>(pipe.Stage(4)), nullptr);
  }
  // An older process version takes the other noise reduction.
  fk_params old = Settings(50, 25);
  old.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_0);
  fk_pipe pipe;
  fk_render_context context(host, pipe, *negative, old, 0);
  AppendDenoiseStages(context, geometry);
  EXPECT_EQ(pipe.StageCount(), 0u);
}

// The shared chart rendered to linear working RGB with and without the
// denoise stages: the grey patches get smoother and keep their level.
// Only `area` is rendered (the stages read what they need around it).
class DenoiseRealData : public ::testing::Test {
 protected:
  // Builds the pipe in the order get, camera-to-RGB, optional denoise, put, and runs it over
  // `area`. The returned image has the full stage 3 bounds so that coordinates match the source,
  // but only the pixels inside `area` are rendered; read nothing outside it.
  std::unique_ptr<dng_simple_image> Render(const fk_negative& negative,
                                           const fk_params& settings,
                                           bool denoise,
                                           const dng_rect_int32& area) {
    const dng_image& stage3 = *negative.Stage3Image();
    auto out = std::make_unique<dng_simple_image>(
        stage3.Bounds(), 3, kPixelType_uint16, fHost.Allocator());
    // Both image stages are declared before the pipe that refers to them, so they are destroyed
    // after it.
    fk_stage_get_image get(stage3);
    fk_stage_put_image put(*out, false);
    fk_pipe pipe;
    // Large tiles: the result does not depend on them, and the pipe's own
    // choice for the denoise stage's wide border is the smallest tile.
    pipe.fTileSize = 512;
    pipe.Append(&get, false);
    fk_tone_setup setup;
    setup.Init(0.0, 1.0);
    AppendABCToRGBStage(fHost, pipe, negative, settings, setup, false, false);
    if (denoise) {
      fk_render_context context(fHost, pipe, negative, settings, 0);
      fk_render_geometry geometry;
      geometry.area = stage3.Bounds();
      geometry.detail = true;
      geometry.scale = 1.0;
      AppendDenoiseStages(context, geometry);
      // Two stages are already in place, the image reader and camera-to-RGB, and the denoise set
      // adds five. The writer isn't counted because it must come last and is appended below.
      EXPECT_EQ(pipe.StageCount(), 2u + 5u);
    }
    pipe.Append(&put, false);
    pipe.Run(fHost, area, 1, 0);
    return out;
  }

  fk_host fHost;
};

struct WindowStats {
  double mean[3];
  double sd[3];
};

// Mean and deviation per plane over the 41 by 41 samples centred on (row, col). There is no bounds
// check: the centre must lie at least 20 samples inside the rendered area.
WindowStats Window(const dng_simple_image& im, int32_t row, int32_t col) {
  WindowStats s{};
  for (uint32_t p = 0; p < 3; ++p) {
    double sum = 0, sum2 = 0;
    for (int32_t r = row - 20; r <= row + 20; ++r)
      for (int32_t c = col - 20; c <= col + 20; ++c) {
        const double v = fktest::ImageSample<uint16_t>(im, r, c, p);
        sum += v;
        sum2 += v * v;
      }
    const double n = 41.0 * 41.0;
    s.mean[p] = sum / n;
    // For a nearly flat window the two terms almost cancel and rounding can leave a tiny negative
    // variance; clamping it to zero keeps the square root from returning NaN.
    s.sd[p] = std::sqrt(std::max(0.0, sum2 / n - s.mean[p] * s.mean[p]));
  }
  return s;
}

TEST_F(DenoiseRealData, ChartGreyPatchesGetSmootherAndKeepTheirLevel) {
  const std::string path = twtest::CameraDngPath();
  TW_REQUIRE_FILE(path);
  dng_file_stream stream(path.c_str());
  std::unique_ptr<fk_negative> negative = ReadNegative(fHost, stream);
  ASSERT_NE(negative->Stage3Image(), nullptr);
  // The patch positions below are fixed pixel coordinates, meaningful only at this image size.
  ASSERT_EQ(negative->Stage3Image()->Bounds(),
            dng_rect_int32(0, 0, 1156, 1734));
  fk_params settings = Settings(50, 25);
  // The band of the windows below.
  const dng_rect_int32 band(900, 680, 955, 1280);
  // The two renders differ in the denoise stages alone. The windows span rows 907 to 947 and
  // columns 690 to 1272, so the band's rows 900 to 954 and columns 680 to 1279 contain them;
  // moving a window may require a larger band.
  auto plain = Render(*negative, settings, false, band);
  auto smooth = Render(*negative, settings, true, band);

  // The chart's bottom row: patches 19 (white) to 24 (black).
  const int32_t cols[] = {710, 821, 927, 1036, 1144, 1252};
  for (int i = 0; i < 6; ++i) {
    const WindowStats a = Window(*plain, 927, cols[i]);
    const WindowStats b = Window(*smooth, 927, cols[i]);
    for (uint32_t p = 0; p < 3; ++p) {
      EXPECT_LT(b.sd[p], a.sd[p]) << "patch " << 19 + i << " plane " << p;
      // The level is compared relative to its own mean, so a mean of 20000 may move by 100. Only
      // patches 19 to 22 are held to it; the two darkest are checked for smoothness alone.
      if (i < 4) {
        EXPECT_NEAR(b.mean[p], a.mean[p], 0.005 * a.mean[p])
            << "patch " << 19 + i << " plane " << p;
      }
    }
  }
}

}  // namespace denoise_install_test
