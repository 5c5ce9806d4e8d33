// The lens-vignetting stage in a pipe: the manual correction's gains at
// each pixel, the ceiling at 1 with no floor, the calculators chosen from
// the settings, and gains that follow a geometric warp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/image/dng_simple_image.h"
#include "fk/host/fk_host.h"
#include "fk/lens/kernels/fk_vignette_kernels.h"
#include "fk/lens/vignette/fk_stage_vignette.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/analysis_test_negative.h"

namespace vignette_stages_test {

// Three float planes, each flat at its own value.
std::unique_ptr<dng_simple_image> Flat(dng_host& host, const dng_rect_int32& r,
                                       const float values[3]) {
  auto image = std::make_unique<dng_simple_image>(r, 3, kPixelType_real32,
                                                  host.Allocator());
  dng_pixel_buffer b;
  image->GetPixelBuffer(b);
  for (int32_t y = r.t; y < r.b; ++y)
    for (int32_t x = r.l; x < r.r; ++x)
      for (uint32_t p = 0; p < 3; ++p)
        *b.DirtyPixel_real32(y, x, p) = values[p];
  return image;
}

float FloatAt(const dng_simple_image& image, int32_t y, int32_t x, uint32_t p) {
  dng_pixel_buffer b;
  image.GetPixelBuffer(b);
  return *b.ConstPixel_real32(y, x, p);
}

// The image through AddVignetteStages (or unchanged when it adds nothing);
// `added` tells whether a stage was appended.
std::unique_ptr<dng_simple_image> RenderVignette(fk_host& host,
                                                 const fk_negative& negative,
                                                 const fk_params& settings,
                                                 const dng_simple_image& source,
                                                 bool& added) {
  const dng_rect_int32 r = source.Bounds();
  auto out = std::make_unique<dng_simple_image>(r, 3, kPixelType_real32,
                                                host.Allocator());
  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(source, 3));
  const uint32_t before = pipe.StageCount();
  AddVignetteStages(host, pipe, negative, settings, r, r);
  added = pipe.StageCount() > before;
  pipe.Append(std::make_unique<fk_stage_put_image>(*out, false));
  pipe.Run(host, r, 2);
  return out;
}

}  // namespace vignette_stages_test

using namespace vignette_stages_test;

TEST(VignetteStage, ManualGainsAtEveryPixel) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 0, 0, 3);
  fk_params settings;
  settings.fAdjust.SetParam(kAdjustVignetteAmount, 100);
  settings.fAdjust.SetParam(kAdjustVignetteMidpoint, 0);
  const dng_rect_int32 r(0, 0, 37, 61);
  const float values[3] = {0.2f, 0.5f, -0.1f};
  auto source = Flat(host, r, values);
  bool added = false;
  auto out = RenderVignette(host, *negative, settings, *source, added);
  ASSERT_TRUE(added);
  // Amount +100 at midpoint 0 is the gain 1 + 3 x over the squared
  // normalised radius x about the area's centre.
  const double cy = (r.t + r.b) * 0.5 - 0.5, cx = (r.l + r.r) * 0.5 - 0.5;
  const double radius = std::hypot(r.H() * 0.5, r.W() * 0.5);
  int past2 = 0;
  for (int32_t y = r.t; y < r.b; ++y)
    for (int32_t x = r.l; x < r.r; ++x) {
      const double dy = (y - cy) / radius, dx = (x - cx) / radius;
      const double gain = 1 + 3 * std::min(dy * dy + dx * dx, 1.0);
      EXPECT_NEAR(FloatAt(*out, y, x, 0), 0.2 * gain, 1e-4) << y << ", " << x;
      // Stops at 1, but is not raised from below 0.
      EXPECT_NEAR(FloatAt(*out, y, x, 1), std::min(0.5 * gain, 1.0), 1e-4);
      EXPECT_NEAR(FloatAt(*out, y, x, 2), -0.1 * gain, 1e-4);
      past2 += gain > 2.01;
    }
  EXPECT_GT(past2, 100);
}

TEST(VignetteStage, NoCalculatorNoStage) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 0, 0, 3);
  const dng_rect_int32 r(0, 0, 8, 8);
  const float values[3] = {0.3f, 0.3f, 0.3f};
  auto source = Flat(host, r, values);
  fk_params settings;
  // Lens-profile vignetting without a profile to read: nothing to do.
  settings.fAdjust.SetParam(kAdjustLensProfileEnable, 1);
  bool added = true;
  auto out = RenderVignette(host, *negative, settings, *source, added);
  EXPECT_FALSE(added);
  EXPECT_EQ(FloatAt(*out, 4, 4, 0), 0.3f);
}

TEST(VignetteStage, GainsFollowTheWarp) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 40, 64, 3);
  fk_params settings;
  settings.fAdjust.SetParam(kAdjustVignetteAmount, -60);
  settings.fAdjust.SetParam(kAdjustVignetteMidpoint, 40);
  const dng_rect_int32 r(0, 0, 40, 64);
  const float values[3] = {0.5f, 0.5f, 0.5f};
  auto source = Flat(host, r, values);
  bool added = false;
  auto plain = RenderVignette(host, *negative, settings, *source, added);
  settings.fAdjust.SetParam(kAdjustPerspectiveHorizontal, 40);
  auto warped = RenderVignette(host, *negative, settings, *source, added);
  // The gains are the calculator's at the warp's source position.
  fk_stage_warp_aware_vignette stage(
      host,
      std::make_unique<fk_manual_vignette_calculator>(host, *negative,
                                                      settings.fAdjust, r),
      nullptr, *negative, settings, r, r);
  ASSERT_TRUE(stage.Warp());
  int moved = 0;
  for (int32_t y = r.t; y < r.b; y += 3)
    for (int32_t x = r.l; x < r.r; x += 5) {
      alignas(16) float row[4] = {float(y)}, col[4] = {float(x)};
      stage.Warp()->MapBlock(row, col, 1, 1, 4, -1);
      float gain[4] = {};
      stage.First().Calculate(row, col, gain, 1, 1, 4);
      EXPECT_NEAR(FloatAt(*warped, y, x, 0), std::min(0.5f * gain[0], 1.0f),
                  1e-5);
      moved += std::fabs(FloatAt(*warped, y, x, 0) - FloatAt(*plain, y, x, 0)) >
               1e-3;
    }
  EXPECT_GT(moved, 10);
  // Positions stay inside the frame: the warp is a real one.
  alignas(16) float row[4] = {20}, col[4] = {32};
  stage.Warp()->MapBlock(row, col, 1, 1, 4, -1);
  EXPECT_NEAR(row[0], 20, 2);
  EXPECT_NEAR(col[0], 32, 2);
}

TEST(VignetteKernels, GainProduct) {
  // Two rows of five, row steps 8 and 6: the tail past four columns too.
  float factor[16], target[12];
  for (int i = 0; i < 16; ++i) factor[i] = 0.5f + 0.25f * i;
  for (int i = 0; i < 12; ++i) target[i] = 0.1f * (i - 4);
  float clamped[12];
  std::copy(target, target + 12, clamped);
  VignetteGainProduct32(factor, 8, target, 6, 2, 5, false);
  VignetteGainProduct32(factor, 8, clamped, 6, 2, 5, true);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) {
      const float t0 = 0.1f * (y * 6 + x - 4);
      const float want = x < 5 ? t0 * factor[y * 8 + x] : t0;
      EXPECT_FLOAT_EQ(target[y * 6 + x], want);
      EXPECT_FLOAT_EQ(clamped[y * 6 + x],
                      x < 5 ? std::clamp(want, -1.0f, 1.0f) : t0);
    }
}

TEST(VignetteKernels, TableLookupFormsAgree) {
  // Rows of 7 (a tail past the groups of four) with a row step of 9;
  // positions inside, beyond the radius and NaN.
  float table[4098];
  for (int i = 0; i < 4098; ++i) table[i] = 1.0f + 0.001f * std::min(i, 4096);
  float rows[27], cols[27];
  for (int i = 0; i < 27; ++i) {
    rows[i] = 0.37f * float(i * i % 23);
    cols[i] = 1.9f * float(i % 9) - 3.1f;
  }
  rows[4] = std::nanf("");
  fk_kernel_suite sse2{};
  AddVignetteKernelsSSE2(sse2);
  float a[27] = {}, b[27] = {};
  VignetteGains32(rows, cols, a, 3, 7, 9, 4.0f, 2.5f, 0.11f, 0.13f, table,
                  4096);
  sse2.VignetteGains32(rows, cols, b, 3, 7, 9, 4.0f, 2.5f, 0.11f, 0.13f, table,
                       4096);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 9; ++c) {
      const int i = r * 9 + c;
      if (c < 7) {
        EXPECT_EQ(a[i], b[i]) << r << ", " << c;
        EXPECT_GE(a[i], 1.0f);
      } else {
        EXPECT_EQ(b[i], 0.0f);  // nothing past the row
      }
    }
  EXPECT_EQ(a[4], table[4096]);  // NaN reads the table's end
}
