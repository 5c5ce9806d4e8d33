// Local-correction channels rendered from masks, and the stages that act
// on them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/warp/fk_warp_shapes.h"
#include "fk/lens/warp/fk_warp_transform.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/local/masks/fk_mask.h"
#include "fk/local/masks/fk_mask_render_context.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/render/fk_fill_light.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/analysis_test_negative.h"

namespace local_channels_test {

// A float buffer of `planes` planes over `area`, every sample `fill`.
struct Planes {
  std::vector<float> data;
  dng_pixel_buffer buffer;
  Planes(const dng_rect_int32& area, uint32_t planes, float fill = 0.0f)
      : data(size_t(area.H()) * area.W() * planes, fill) {
    // The planes lie one after another, so a plane step is a whole W by H block, a row step is W
    // and a column step is 1, all counted in samples. Only fPixelSize is in bytes.
    buffer.fArea = area;
    buffer.fPlanes = planes;
    buffer.fPlaneStep = int32_t(area.W()) * area.H();
    buffer.fRowStep = int32_t(area.W());
    buffer.fColStep = 1;
    buffer.fPixelType = kPixelType_real32;
    buffer.fPixelSize = 4;
    // The buffer points into this object's own vector, so pass Planes by reference: the samples
    // live only as long as the object does, and resizing data would leave fData behind.
    buffer.fData = data.data();
  }
  float At(int32_t r, int32_t c, uint32_t p = 0) const {
    return *buffer.ConstPixel_real32(r, c, p);
  }
};

fk_mask_ref<fk_mask> Gradient(double zeroV, double fullV) {
  auto g = MakeMask<fk_mask_gradient>();
  // Positions are fractions of the level. Both points share the horizontal 0.5, so the ramp runs
  // straight down: with 40 rows, 0.4 to 0.6 covers rows 16 to 24.
  g->SetZeroPoint(dng_point_real64(zeroV, 0.5));
  g->SetFullPoint(dng_point_real64(fullV, 0.5));
  g->SetMaskValue(1.0);
  return g;
}
// Full coverage over the whole level: the ramp is past 1 everywhere.
fk_mask_ref<fk_mask> Everywhere() { return Gradient(-2.0, -1.0); }

fk_local_correction Correction(uint32_t n, float value,
                               fk_mask_ref<fk_mask> mask) {
  return fk_local_correction(std::move(mask), n, value);
}

struct Channel {
  dng_rect_int32 area;
  fk_mask_render_context context;
  dng_memory_allocator allocator;
  // The default level has 20 rows and 24 columns, which makes (19, 23) its last pixel. The cast
  // keeps the aspect ratio from being an integer division: 24 / 20 gives 1.2, not 1.
  explicit Channel(const dng_rect_int32& level = dng_rect_int32(0, 0, 20, 24))
      : area(level), context(level, double(level.W()) / level.H()) {}

  // The result tells whether a correction took part. On false the output is still written, with
  // zeros, so callers may go on using the plane.
  bool Render(const fk_local_corrections& c, uint32_t n, Planes& out,
              const fk_local_exclusion& excluded = {}) {
    return c.RenderChannelDirect(n, area, out.buffer, context, excluded,
                                 nullptr, allocator);
  }
};

// Float RGB over r with samples 0.05 .. 0.8.
std::unique_ptr<dng_image> Ramp(dng_host& host, const dng_rect_int32& r) {
  auto image = host.MakeImage(r, 3, kPixelType_real32);
  Planes p(r, 3);
  // The index runs on across rows and planes, repeating every 16 samples. Samples above 0.5 pass 1
  // when doubled, so the exposure test meets both plain doubling and the clamp.
  for (size_t i = 0; i < p.data.size(); ++i)
    p.data[i] = 0.05f + float(i % 16) * 0.05f;
  image->StorePixels(p.buffer);
  return image;
}

TEST(LocalChannels, ScreenedValuesMeetAtThreeQuartersAndAddedOnesSum) {
  struct Case {
    uint32_t n;
    float a, b, expected;
  };
  // Toning saturation screens: 1 - (1 - 0.5) * (1 - 0.5) = 0.75, mirrored for two negatives, where
  // a sum would give 1. Exposure and contrast add: 0.25 + 0.5 = 0.75 and 0.5 - 0.25 = 0.25.
  const Case cases[] = {
      {fk_local_toning_saturation, 0.5f, 0.5f, 0.75f},
      {fk_local_toning_saturation, -0.5f, -0.5f, -0.75f},
      {fk_local_exposure, 0.25f, 0.5f, 0.75f},
      {fk_local_contrast, 0.5f, -0.25f, 0.25f},
  };
  for (const Case& k : cases) {
    // One correction in each list: the gradient-based list goes on from
    // the paint-based result.
    fk_local_corrections c;
    c.List(fk_local_corrections::kPaintBased)
        .Append(Correction(k.n, k.a, Everywhere()));
    c.List(fk_local_corrections::kGradientBased)
        .Append(Correction(k.n, k.b, Everywhere()));
    Channel ch;
    // The 9 matches no expected value, so a render that left samples untouched could not pass.
    Planes out(ch.area, 1, 9.0f);
    EXPECT_TRUE(ch.Render(c, k.n, out)) << k.n;
    EXPECT_NEAR(out.At(0, 0), k.expected, 1e-6) << k.n;
    EXPECT_NEAR(out.At(19, 23), k.expected, 1e-6) << k.n;
    float value = 0.0f;
    // With constant masks the same blend must come out as one number, without a plane being
    // rendered.
    EXPECT_TRUE(c.EvaluateInArea(k.n, ch.area, ch.context, {}, value));
    EXPECT_NEAR(value, k.expected, 1e-6) << k.n;

    // Left out (the correction under the pointer): the other one alone.
    const fk_local_exclusion rollover{
        int32_t(fk_local_corrections::kPaintBased), 0};
    // The output buffer is reused, so this render must also replace the blended result of the one
    // before.
    EXPECT_TRUE(ch.Render(c, k.n, out, rollover));
    EXPECT_NEAR(out.At(5, 5), k.b, 1e-6) << k.n;
  }
}

TEST(LocalChannels, NothingTakingPartRendersZerosAndSaysSo) {
  fk_local_corrections c;
  // Two ways of not taking part are combined here: a correction for the right parameter that is
  // switched off, and an active one that sets a different parameter.
  fk_local_correction inactive = Correction(0, 0.5f, Everywhere());
  inactive.SetActive(false);
  c.List(0).Append(inactive);
  c.List(0).Append(Correction(1, 0.5f, Everywhere()));  // another channel
  Channel ch;
  Planes out(ch.area, 2, 3.0f);
  EXPECT_FALSE(ch.Render(c, 0, out));
  for (float v : out.data) ASSERT_EQ(v, 0.0f);  // every plane zeroed
}

TEST(LocalChannels, EvaluateAnswersOnlyOverConstantMasks) {
  const dng_rect_int32 level(0, 0, 40, 30);
  Channel ch(level);
  fk_local_corrections c;
  // Zero above row 16, full below row 24.
  c.List(1).Append(Correction(0, 0.5f, Gradient(0.4, 0.6)));
  float value = -1.0f;
  // The whole level crosses the ramp, so no single value can stand for it and the answer is false.
  EXPECT_FALSE(c.EvaluateInArea(0, level, ch.context, {}, value));
  // Rows 0 to 9 lie wholly before the ramp. A constant zero still counts as an answer, so the call
  // returns true with 0 rather than false.
  EXPECT_TRUE(
      c.EvaluateInArea(0, dng_rect_int32(0, 0, 10, 30), ch.context, {}, value));
  EXPECT_EQ(value, 0.0f);
  EXPECT_TRUE(c.EvaluateInArea(0, dng_rect_int32(30, 0, 40, 30), ch.context, {},
                               value));
  EXPECT_EQ(value, 0.5f);

  // The rendered plane agrees with the constants where they hold.
  Planes out(level, 1);
  EXPECT_TRUE(c.RenderChannelDirect(0, level, out.buffer, ch.context, {},
                                    nullptr, ch.allocator));
  EXPECT_EQ(out.At(5, 7), 0.0f);
  EXPECT_NEAR(out.At(35, 7), 0.5f, 1e-6);
  // Row 20 lies midway along the ramp, so its value must fall strictly between the two constants.
  EXPECT_GT(out.At(20, 7), 0.0f);
  EXPECT_LT(out.At(20, 7), 0.5f);

  // A paint dab inside the area is never constant; one far away is 0.
  fk_paint_dab dab;
  dab.center = dng_point_real64(0.5, 0.5);
  dab.radius = 0.1f;
  dab.flow = 1.0f;
  auto stroke = MakeMask<fk_mask_paint>();
  stroke->AppendDab(dab);
  fk_local_corrections p;
  p.List(0).Append(Correction(3, 0.5f, stroke));
  // The area holds the dab's centre, so coverage varies within it. The 3 by 3 corner below is well
  // outside the 0.1 radius and gets a constant 0.
  EXPECT_FALSE(p.EvaluateInArea(3, level, ch.context, {}, value));
  EXPECT_TRUE(
      p.EvaluateInArea(3, dng_rect_int32(0, 0, 3, 3), ch.context, {}, value));
  EXPECT_EQ(value, 0.0f);
}

TEST(LocalChannels, ToningTurnsGreyWarmThroughTheToningKernel) {
  fk_local_corrections c;
  fk_local_correction t;
  t.AddMask(Everywhere());
  t.SetParameter(fk_local_toning_hue, 48.75f);
  t.SetParameter(fk_local_toning_saturation, 0.5f);
  // The blue-yellow value is never set directly; it is derived from hue and saturation: 0.5 *
  // 1.9375 / sqrt(3.75390625 - 0.25) = 0.51753.
  EXPECT_NEAR(t.Value(fk_local_toning_blue_yellow), 0.5175300f, 1e-6);
  c.List(0).Append(t);
  Channel ch(dng_rect_int32(0, 0, 4, 6));
  Planes by(ch.area, 1), mg(ch.area, 1);
  EXPECT_TRUE(ch.Render(c, fk_local_toning_blue_yellow, by));
  // Hue 48.75 lies on the blue-yellow axis: no magenta-green at all.
  EXPECT_FALSE(ch.Render(c, fk_local_toning_magenta_green, mg));
  Planes rgb(ch.area, 3, 0.5f);
  // The kernel tones the three planes in place over 4 rows of 6 columns. It takes both toning
  // planes, so mg is passed too; the false render above left it all zeros.
  gFkKernels.LocalColorToning32(
      rgb.buffer.DirtyPixel_real32(0, 0, 0),
      rgb.buffer.DirtyPixel_real32(0, 0, 1),
      rgb.buffer.DirtyPixel_real32(0, 0, 2), rgb.buffer.fRowStep,
      by.buffer.ConstPixel_real32(0, 0), by.buffer.fRowStep,
      mg.buffer.ConstPixel_real32(0, 0), mg.buffer.fRowStep, 4, 6);
  // Starting from 0.5, red rises most, green a little and blue falls, which is what makes the grey
  // warm.
  EXPECT_NEAR(rgb.At(2, 3, 0), 0.532738f, 1e-6);
  EXPECT_NEAR(rgb.At(2, 3, 1), 0.514881f, 1e-6);
  EXPECT_NEAR(rgb.At(2, 3, 2), 0.4375f, 1e-6);
}

TEST(LocalChannels, ExposureStageDoublesWhereTheGradientCoversFully) {
  dng_host host;
  const dng_rect_int32 r(0, 0, 40, 12);
  auto source = Ramp(host, r);
  fk_adjust_set set;
  // With the fill light at 0, any change in the output comes from the local exposure alone.
  set.SetParam(kAdjustFillLight, 0);
  // Full coverage everywhere (one constant per tile), then a gradient from
  // row 16 (zero) to row 24 (full), rendered per tile.
  for (bool everywhere : {true, false}) {
    fk_local_corrections c;
    c.List(1).Append(
        Correction(fk_local_exposure, 0.25f,
                   everywhere ? Everywhere() : Gradient(0.4, 0.6)));
    auto dst = host.MakeImage(r, 3, kPixelType_real32);
    fk_pipe pipe;
    // Stages run in the order they are appended: read the source, apply the gain, store the
    // result.
    pipe.Append(std::make_unique<fk_stage_get_image>(*source));
    auto stage = std::make_unique<fk_stage_fill_light_32>(
        host.Allocator(), c, fk_mask_set(r, double(r.W()) / r.H()), nullptr);
    // The gain table has to be built and LocalExposure() checked before the move below, which
    // leaves this pointer empty.
    stage->BuildGainTable(host, set, 0, 0);
    ASSERT_TRUE(stage->LocalExposure());
    pipe.Append(std::move(stage));
    // This stage lives on the stack, so it is appended with false and the pipe does not take
    // ownership of it.
    fk_stage_put_image put(*dst, false);
    pipe.Append(&put, false);
    pipe.Run(host, r, kPipeBufferKind32, kPipeBufferKind32);
    Planes in(r, 3), out(r, 3);
    source->FetchPixels(in.buffer);
    dst->FetchPixels(out.buffer);
    for (uint32_t p = 0; p < 3; ++p)
      for (int32_t y = 0; y < r.b; ++y)
        for (int32_t x = 0; x < r.r; ++x) {
          const float a = in.At(y, x, p), b = out.At(y, x, p);
          // A local exposure of 0.25 at full coverage is a gain of 2, clamped at 1: 0.4 becomes
          // 0.8 and 0.6 becomes 1. The comparisons are exact, so the gain must be precisely 2 here
          // and precisely 1 above the ramp.
          if (everywhere || y >= 24)
            ASSERT_EQ(b, std::fmin(2.0f * a, 1.0f)) << y << ", " << x;
          else if (y < 16)
            ASSERT_EQ(b, a) << y << ", " << x;
          else
            ASSERT_TRUE(b >= a && b <= std::fmin(2.0f * a, 1.0f));
        }
  }
}

TEST(MaskRenderContext, AWarpXorsItsDigestIntoTheRetouchDigest) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 40, 60);
  fk_params settings;
  // A scale of 90 gives the context a warp to build. The assertion on Transform() has to stop the
  // test if there is none, since the pointer is dereferenced below.
  settings.fAdjust.SetParam(kAdjustPerspectiveScale, 90);
  const fk_mask_render_context context(*negative, &settings, nullptr, 0);
  ASSERT_NE(context.Transform(), nullptr);
  const dng_md5_fingerprint retouch = settings.fAdjust.fRetouch.Digest();
  const dng_md5_fingerprint warp = TransformDigest(*context.Transform());
  // All 16 digest bytes are compared. XOR promotes its operands to int, and the cast brings the
  // result back to a byte.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(context.Fingerprint().data[i],
              uint8_t(retouch.data[i] ^ warp.data[i]));
  EXPECT_FALSE(context.Fingerprint() == retouch);
  // Points go through the warp before landing on the level.
  const dng_point_real64 p = context.PixelPoint(dng_point_real64(0.1, 0.1));
  const dng_point_real64 q =
      context.Transform()->MapSrcToDst(dng_point_real64(0.1, 0.1));
  const dng_rect_int32 b = context.Bounds();
  EXPECT_NEAR(p.v, q.v * b.H() + b.t, 1e-9);
  EXPECT_NEAR(p.h, q.h * b.W() + b.l, 1e-9);
  // Copies share the warp the context built.
  const fk_mask_render_context copy = context;
  EXPECT_EQ(copy.Transform(), context.Transform());
}

}  // namespace local_channels_test
