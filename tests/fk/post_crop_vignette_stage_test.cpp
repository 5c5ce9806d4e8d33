// The post-crop vignette stage: its shape over the crop, white and black
// corners, the rounded rectangle's insets and the highlight-priority path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/image/dng_simple_image.h"
#include "fk/host/fk_host.h"
#include "fk/lens/vignette/fk_stage_post_crop_vignette.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/analysis_test_negative.h"

namespace post_crop_vignette_stage_test {

fk_params StageSettings(int32_t amount, int32_t roundness, int32_t style = 3,
                        int32_t highlights = 0) {
  fk_params s;
  s.fAdjust.SetParam(kAdjustPostCropVignetteAmount, amount);
  s.fAdjust.SetParam(kAdjustPostCropVignetteMidpoint, 50);
  s.fAdjust.SetParam(kAdjustPostCropVignetteFeather, 0);
  s.fAdjust.SetParam(kAdjustPostCropVignetteRoundness, roundness);
  s.fAdjust.SetParam(kAdjustPostCropVignetteStyle, style);
  s.fAdjust.SetParam(kAdjustPostCropVignetteHighlightContrast, highlights);
  return s;
}

// A flat 16-bit image of three plane values through the stage.
std::unique_ptr<dng_simple_image> RenderPostCrop(fk_host& host,
                                                 const fk_negative& negative,
                                                 const fk_params& settings,
                                                 const uint16_t values[3]) {
  const dng_rect_int32 r = negative.LevelCropArea(1.0, 1.0, 0);
  dng_simple_image source(r, 3, kPixelType_uint16, host.Allocator());
  dng_pixel_buffer b;
  source.GetPixelBuffer(b);
  for (int32_t y = r.t; y < r.b; ++y)
    for (int32_t x = r.l; x < r.r; ++x)
      for (uint32_t p = 0; p < 3; ++p)
        *b.DirtyPixel_uint16(y, x, p) = values[p];
  auto out = std::make_unique<dng_simple_image>(r, 3, kPixelType_uint16,
                                                host.Allocator());
  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(source, 3));
  AddPostCropVignetteStage(host, pipe, negative, settings, r);
  pipe.Append(std::make_unique<fk_stage_put_image>(*out, false));
  pipe.Run(host, r);
  return out;
}

uint16_t SampleAt(const dng_simple_image& image, int32_t y, int32_t x,
                  uint32_t p) {
  dng_pixel_buffer b;
  image.GetPixelBuffer(b);
  return *b.ConstPixel_uint16(y, x, p);
}

}  // namespace post_crop_vignette_stage_test

using namespace post_crop_vignette_stage_test;

TEST(PostCropVignetteStage, EllipseThroughTheCropCorners) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 40, 60, 3);
  const dng_rect_int32 r = negative->LevelCropArea(1.0, 1.0, 0);
  ASSERT_EQ(r, dng_rect_int32(0, 0, 40, 60));
  // Roundness 0: a circle of radius sqrt(0.5) in the crop's unit square.
  const fk_stage_post_crop_vignette stage(host, *negative, StageSettings(50, 0),
                                          r);
  for (int32_t y : {0, 7, 20, 39})
    for (int32_t x : {0, 13, 30, 59}) {
      const double v = (y + 0.5) / 40 - 0.5, h = (x + 0.5) / 60 - 0.5;
      EXPECT_NEAR(stage.ShapeAt(y, x), 2 * (v * v + h * h), 1e-5)
          << y << ", " << x;
    }
  // Roundness +100: a circle on the image, of radius 0.9 of its height.
  const fk_stage_post_crop_vignette round(host, *negative,
                                          StageSettings(50, 100), r);
  const double rad = 0.5 * std::sqrt(1.5 * 1.5 + 1) * 40;
  for (int32_t y : {0, 20, 33})
    for (int32_t x : {0, 30, 51}) {
      const double dv = y + 0.5 - 20, dh = x + 0.5 - 30;
      EXPECT_NEAR(round.ShapeAt(y, x),
                  std::min(1.0, (dv * dv + dh * dh) / (rad * rad)), 1e-5);
    }
}

TEST(PostCropVignetteStage, WhiteAndBlackCorners) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 40, 60, 3);
  const uint16_t grey[3] = {30000, 20000, 10000};
  auto white = RenderPostCrop(host, *negative, StageSettings(100, 0), grey);
  auto black = RenderPostCrop(host, *negative, StageSettings(-100, 0), grey);
  for (uint32_t p = 0; p < 3; ++p) {
    EXPECT_EQ(SampleAt(*white, 0, 0, p), 65535);
    EXPECT_EQ(SampleAt(*black, 39, 59, p), 0);
    // The pixels at the centre keep their value.
    EXPECT_EQ(SampleAt(*white, 20, 30, p), grey[p]);
    EXPECT_EQ(SampleAt(*black, 19, 29, p), grey[p]);
  }
  // In between, white lightens and black darkens.
  EXPECT_GT(SampleAt(*white, 5, 8, 0), 30000);
  EXPECT_LT(SampleAt(*black, 5, 8, 0), 30000);
}

TEST(PostCropVignetteStage, RoundedRectangleInsets) {
  fk_host host;
  auto square = fktest::AnalysisNegative(host, 40, 40, 3);
  const dng_rect_int32 r(0, 0, 40, 40);
  const fk_stage_post_crop_vignette s(host, *square, StageSettings(-60, -100),
                                      r);
  EXPECT_DOUBLE_EQ(s.VerticalInset(), 0.45);
  EXPECT_DOUBLE_EQ(s.HorizontalInset(), 0.45);
  // Flat inside the inset, rising beyond it.
  EXPECT_EQ(s.ShapeAt(2, 20), 0.0f);
  EXPECT_EQ(s.ShapeAt(37, 37), 0.0f);
  EXPECT_GT(s.ShapeAt(0, 20), 0.0f);
  EXPECT_GT(s.ShapeAt(39, 39), s.ShapeAt(39, 20));
  // A wide crop keeps the inset across and narrows the one down.
  auto wide = fktest::AnalysisNegative(host, 40, 60, 3);
  const fk_stage_post_crop_vignette w(host, *wide, StageSettings(-60, -100),
                                      dng_rect_int32(0, 0, 40, 60));
  EXPECT_DOUBLE_EQ(w.HorizontalInset(), 0.45);
  EXPECT_NEAR(w.VerticalInset(), 0.425, 1e-12);
}

TEST(PostCropVignetteStage, HighlightPriorityKeepsBrightColours) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 40, 60, 3);
  const uint16_t bright[3] = {58981, 39321, 19660};  // 0.9, 0.6, 0.3
  const uint16_t dark[3] = {6553, 4000, 2000};       // value 0.1
  auto lit =
      RenderPostCrop(host, *negative, StageSettings(-100, 0, 1, 50), bright);
  auto dim =
      RenderPostCrop(host, *negative, StageSettings(-100, 0, 1, 50), dark);
  // In a corner the gain is 0: bright colours keep 0.9 x (0.5 x lift)
  // of their value, hue and saturation kept; dark ones go black.
  const double lift = (0.9 - 0.18) / 0.82;
  for (uint32_t p = 0; p < 3; ++p) {
    EXPECT_NEAR(SampleAt(*lit, 0, 0, p), bright[p] * 0.5 * lift, 40) << p;
    EXPECT_EQ(SampleAt(*dim, 0, 0, p), 0);
    EXPECT_NEAR(SampleAt(*lit, 20, 30, p), bright[p], 2);
  }
  // Without highlight contrast the plain gain runs.
  auto plain =
      RenderPostCrop(host, *negative, StageSettings(-100, 0, 1, 0), bright);
  EXPECT_EQ(SampleAt(*plain, 0, 0, 0), 0);
}
