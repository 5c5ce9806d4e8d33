// The render: level choice, tile size, the chain of stages for monochrome
// and skip-adjustment renders, failure leaving no pipe, and rendering a
// negative into new images (crop, gray output, 16-bit output).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/color/fk_clip_display.h"
#include "fk/color/fk_color_space_stages.h"
#include "fk/color/fk_hsl_tuner.h"
#include "fk/color/fk_split_tone.h"
#include "fk/color/fk_tone_curves.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/detail/fk_capture_sharpen.h"
#include "fk/detail/fk_defringe.h"
#include "fk/detail/fk_legacy_sharpen.h"
#include "fk/detail/fk_local_contrast.h"
#include "fk/detail/fk_output_sharpen.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/fk_stage_skew.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/render/fk_grain.h"
#include "fk/render/fk_render.h"
#include "fk/render/fk_render_negative.h"
#include "fk/settings/fk_params.h"
#include "platform/topology.h"
#include "tests/dng/dng_test_util.h"

namespace render_test {

using namespace fk_render_negative;

// A raw negative of `channels` colours whose stage 3 is a smooth ramp of
// rows x cols, with its reduced levels.
std::unique_ptr<fk_negative> RenderNegative(fk_host& host, uint32_t rows,
                                            uint32_t cols,
                                            uint32_t channels = 3) {
  auto negative = fk_negative::Make(host);
  negative->SetColorChannels(channels);
  // Only the three-colour negative gets a camera profile. Its identity matrix adds no channel
  // mixing of its own. A one-channel negative goes without a profile, and the monochrome tests
  // depend on that.
  if (channels == 3) {
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName("Test");
    profile->SetCalibrationIlluminant1(21);
    profile->SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    negative->AddProfile(std::move(profile));
  }
  // The arguments run width then height, the reverse of the rows-then-columns order of the
  // rectangle below. Swapping them would go unnoticed on square negatives and break the others.
  negative->SetDefaultCropSize(cols, rows);
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, rows, cols), channels, kPixelType_uint16,
      host.Allocator());
  std::vector<uint16_t> samples(size_t(rows) * cols * channels);
  // Each value is a brightness ramp along the diagonal plus 3000 per plane. For 64 x 128 the last
  // pixel has r + c = 190, so plane 0 gets 4000 + 40000 * 190 / 192 = 43583 and plane 2 gets
  // 49583. The sum stays below 50000 and so fits 16 bits, while the 32-bit product is far from
  // overflow at the sizes used here.
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c)
      for (uint32_t p = 0; p < channels; ++p)
        samples[(size_t(r) * cols + c) * channels + p] =
            uint16_t(4000 + 40000 * (r + c) / (rows + cols) + 3000 * p);
  dng_pixel_buffer buffer;
  buffer.fArea = image->Bounds();
  buffer.fPlanes = channels;
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  // Samples are interleaved by pixel, and the steps count samples, not bytes: a row of 128
  // three-colour pixels has a row step of 384. The steps must match the index used to fill the
  // vector, or the ramp is sheared.
  buffer.fPlaneStep = 1;
  buffer.fColStep = int32_t(channels);
  buffer.fRowStep = int32_t(cols * channels);
  // The buffer points into the vector without owning it, so the vector has to stay alive until
  // WritePixels returns.
  buffer.fData = samples.data();
  image->WritePixels(buffer);
  negative->SetStage3Image(std::move(image));
  // The levels are built from stage 3, so this has to follow SetStage3Image. Code that replaces
  // stage 3 later has to build them again, as BandNegative does.
  negative->BuildLevelImages(host);
  return negative;
}

// Neutral settings that keep the chain short.
fk_params Neutral() {
  // Only these three parameters are forced to zero; the rest keep their defaults, so the chain is
  // short but not empty. Tests that count stages start from here and switch on just what they
  // measure.
  fk_params settings;
  settings.fAdjust.SetParam(kAdjustLuminanceSmoothing, 0);
  settings.fAdjust.SetParam(kAdjustColorNoiseReduction, 0);
  settings.fAdjust.SetParam(kAdjustSharpness, 0);
  return settings;
}

// Collects nothing; stands at the end of a pipe.
class NullSink : public fk_pipe_stage {
 public:
  // Accepts both 16-bit and 32-bit data so that it can end a pipe of either precision. The plane
  // count defaults to three, which suits monochrome renders too, since those are turned into RGB
  // early in the chain.
  explicit NullSink(uint32_t planes = 3) {
    fSupports16 = true;
    fSupports32 = true;
    fDstPlanes = planes;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16&,
                 const dng_rect_int32&) override {}
  void Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32&,
                 const dng_rect_int32&) override {}
};

template <class T>
uint32_t CountStages(const fk_pipe& pipe) {
  // The dynamic cast matches by type, so a stage derived from T counts as well. Stages are only
  // looked at, never run.
  uint32_t n = 0;
  for (uint32_t i = 0; i < pipe.StageCount(); ++i)
    if (dynamic_cast<const T*>(pipe.Stage(i))) ++n;
  return n;
}

// The output scale of level `level` for an output of `size`.
double LevelScale(const fk_negative& negative, uint32_t level,
                  const dng_point_int32& size) {
  // The result is the root mean square of the vertical and horizontal scales. For a 1024 x 1536
  // crop and a 10 x 15 output both are about 0.0098, and so is the result, which is below 1/64
  // (about 0.0156). A level of half the size would double it to about 0.0195 and pass.
  const dng_rect_int32 a = negative.LevelCropArea(1, 1, level);
  return std::hypot(double(size.v) / a.H(), double(size.h) / a.W()) /
         std::sqrt(2.0);
}

TEST(Render, SmallRendersClimbTheLevels) {
  fk_host host;
  auto negative = RenderNegative(host, 1024, 1536);
  // The first three sizes are too small for level 0 and must climb. The last, 40 x 60, has a scale
  // of about 0.039 and must stay at level 0, which shows that climbing does not happen needlessly.
  // The 1 x 1 size also has unequal scales on its two axes.
  const dng_point_int32 sizes[] = {{10, 15}, {4, 6}, {1, 1}, {40, 60}};
  for (const dng_point_int32& size : sizes) {
    NullSink sink;
    fk_render render(*negative, sink);
    uint32_t level = 0;
    render.Initialize(host, Neutral(), size, size, level);
    // The smallest level whose scale reaches 1/64, or the last one.
    uint32_t expected = 0;
    // The scale is tested before the next level is looked up, so the search stops at the first
    // level that is large enough in scale, or at the last existing one when none is.
    while (LevelScale(*negative, expected, size) < kRenderSmallestScale &&
           negative->HasLevel(expected + 1))
      ++expected;
    EXPECT_EQ(level, expected) << size.v;
    if (LevelScale(*negative, 0, size) < kRenderSmallestScale) {
      EXPECT_GT(level, 0u);
      // Climbing drops detail: no explicit full-detail tiles.
      EXPECT_EQ(render.Pipe()->fTileSize, 0);
    }
    // No pixels are checked here; the run shows that the chain built for the chosen level can
    // execute at these tiny sizes without throwing.
    render.Perform(host, dng_rect_int32(0, 0, size.v, size.h));
  }
}

// Pretends the machine has `cores` cores while it lives: on more than one,
// the workers' bands narrow the tiles.
class ScopedCores {
 public:
  explicit ScopedCores(uint32_t cores) {
    platform::SetProcessorCountsForTesting(cores, cores);
  }
  // The count is process-wide state, and the destructor clears the override instead of putting
  // back an earlier one. Two overlapping instances would therefore disturb each other, and a copy
  // would end the override too early.
  ~ScopedCores() { platform::SetProcessorCountsForTesting(0, 0); }
  ScopedCores(const ScopedCores&) = delete;
  ScopedCores& operator=(const ScopedCores&) = delete;
};

TEST(Render, FullDetailTileFollowsTheScale) {
  fk_host host;
  // A single core keeps worker bands from narrowing the tile, so the result depends on scale
  // alone, whatever machine runs the test.
  ScopedCores one(1);
  // Scale 1 asks for 384; scale 2 asks for 768, which becomes 512.
  struct Case {
    uint32_t source;
    int32_t output;
    int32_t tile;
  } cases[] = {{512, 512, 384}, {256, 512, 512}};
  // Both outputs are 512 square, so only the source size changes the scale: 512 / 512 = 1 and 512
  // / 256 = 2. The two expected tiles can then differ for no other reason.
  for (const Case& c : cases) {
    auto negative = RenderNegative(host, c.source, c.source);
    NullSink sink;
    fk_render render(*negative, sink);
    uint32_t level = 0;
    const dng_point_int32 size(c.output, c.output);
    render.Initialize(host, Neutral(), size, size, level);
    EXPECT_EQ(render.Pipe()->TileSize().v, c.tile) << c.source;
    EXPECT_EQ(render.Pipe()->TileSize().h, c.tile) << c.source;
  }
}

// A stage that reads a wide border, like the denoise stage.
class WideBorder : public fk_pipe_stage {
 public:
  WideBorder() {
    // Reading 158 pixels beyond each edge means that source and destination areas differ, so the
    // stage cannot work in place and takes separate buffers through Process16Into.
    fSupports16 = true;
    fInPlace = false;
    fDstPlanes = 3;
  }
  dng_rect_int32 SrcArea(const dng_rect_int32& d) const override {
    // Each side grows by 158, which adds 316 to both dimensions. A 32 x 32 tile reads 348 x 348,
    // about 118 times its own area, while a 256 x 256 tile reads 572 x 572, about 5 times. This is
    // the cost that larger tiles avoid.
    return dng_rect_int32(d.t - 158, d.l - 158, d.b + 158, d.r + 158);
  }
  void Process16Into(fk_pipe&, uint32_t, fk_pipe_buffer_16&,
                     fk_pipe_buffer_16&) override {}
};

class AppendWideBorder : public fk_render_extra_stages {
 public:
  uint32_t Append(dng_host&, fk_pipe& pipe, uint32_t planes) override {
    pipe.Append(std::make_unique<WideBorder>());
    // The plane count goes back unchanged because the added stage neither adds nor drops planes.
    return planes;
  }
};

TEST(Render, AutomaticTilesGrowForWideBorders) {
  fk_host host;
  auto negative = RenderNegative(host, 1024, 1024);
  fk_params settings = Neutral();
  // With full detail off the tile size is chosen automatically, which is the path this test is
  // about; the fixed size for full detail would hide the effect of the border.
  settings.fRenderOptions.fFullDetail = false;
  settings.fRenderOptions.fExtraStages = std::make_shared<AppendWideBorder>();
  NullSink sink;
  fk_render render(*negative, sink);
  uint32_t level = 0;
  const dng_point_int32 size(1024, 1024);
  {
    // The inner block ends this override before the eight-core one is created, so the two never
    // overlap.
    ScopedCores one(1);
    render.Initialize(host, settings, size, size, level);
  }
  // The plain budget would give 32 x 32 tiles reading 348 x 348 each.
  EXPECT_GE(render.Pipe()->TileSize().v, 256);
  EXPECT_GE(render.Pipe()->TileSize().h, 256);

  // On eight cores each worker takes a band of 128 columns: the tile and
  // what the stages are prepared for are that narrow.
  ScopedCores eight(8);
  // Initialize is called again on the same render to build a new chain. The image is 1024 columns
  // wide, so eight workers get 1024 / 8 = 128 columns each. Only the width shrinks; the height
  // must still be at least 256.
  render.Initialize(host, settings, size, size, level);
  EXPECT_EQ(render.Pipe()->TileSize().h, 128);
  EXPECT_GE(render.Pipe()->TileSize().v, 256);
}

TEST(Render, MonochromeChainStartsWithGrayToRGB) {
  fk_host host;
  auto negative = RenderNegative(host, 128, 192, 1);
  fk_params settings = Neutral();
  // Colour noise reduction and defringe are switched on to show that neither places a stage ahead
  // of the gray-to-RGB conversion.
  settings.fAdjust.SetParam(kAdjustColorNoiseReduction, 50);
  settings.fAdjust.SetParam(kAdjustDefringe, 2);
  NullSink sink;
  fk_render render(*negative, sink);
  uint32_t level = 0;
  const dng_point_int32 size(128, 192);
  render.Initialize(host, settings, size, size, level);
  const fk_pipe& pipe = *render.Pipe();
  // An assertion rather than an expectation, because the next check indexes stage 1 and must not
  // run on a shorter pipe.
  ASSERT_GT(pipe.StageCount(), 2u);
  EXPECT_NE(dynamic_cast<const fk_stage_gray_rgb*>(pipe.Stage(1)), nullptr);
  EXPECT_EQ(CountStages<fk_stage_camera_to_rgb>(pipe), 0u);
  render.Perform(host, dng_rect_int32(0, 0, size.v, size.h));
}

TEST(Render, SkipAdjustmentsLeavesOutTheAdjustments) {
  fk_host host;
  auto negative = RenderNegative(host, 128, 128);
  fk_params settings = Neutral();
  settings.fAdjust.SetParam(kAdjustSaturation, 40);
  settings.fAdjust.SetParam(kAdjustContrast, 50);
  settings.fAdjust.SetParam(kAdjustVibrance, 30);
  const dng_point_int32 size(128, 128);
  struct Result {
    uint32_t ycc, tone, hsl, all;
  };
  auto build = [&](bool skip) {
    // Each build changes its own copy of the settings, so the skip flag is the only difference
    // between the two chains. Only counts leave the lambda, since the render and its pipe are
    // destroyed when it returns.
    fk_params s = settings;
    s.fRenderOptions.fSkipAdjustments = skip;
    NullSink sink;
    fk_render render(*negative, sink);
    uint32_t level = 0;
    render.Initialize(host, s, size, size, level);
    const fk_pipe& pipe = *render.Pipe();
    return Result{CountStages<fk_stage_RGBtoYCC>(pipe),
                  CountStages<fk_stage_rgb_tone>(pipe),
                  CountStages<fk_stage_HSLTuner>(pipe), pipe.StageCount()};
  };
  const Result with = build(false);
  const Result without = build(true);
  EXPECT_EQ(with.ycc, 1u);
  EXPECT_GE(with.tone, 1u);
  EXPECT_EQ(with.hsl, 1u);
  EXPECT_EQ(without.ycc, 0u);
  EXPECT_EQ(without.tone, 0u);
  EXPECT_EQ(without.hsl, 0u);
  // Skipping must remove the counted stages and exactly one further stage, and touch nothing else.
  // With one tone stage the difference is 1 + 1 + 1 + 1 = 4. A new adjustment stage that these
  // settings switch on would change this sum.
  EXPECT_EQ(with.all - without.all, with.ycc + with.tone + with.hsl + 1);
}

TEST(Render, SharpeningDefringeAndGrainJoinTheChain) {
  fk_host host;
  auto negative = RenderNegative(host, 128, 128);
  const dng_point_int32 size(128, 128);
  auto count = [&](bool on) {
    fk_params s = Neutral();
    if (on) {
      s.fAdjust.SetParam(kAdjustSharpness, 40);
      s.fAdjust.SetParam(kAdjustDefringe, 1);
      s.fAdjust.SetParam(kAdjustGrainAmount, 30);
    }
    NullSink sink;
    fk_render render(*negative, sink);
    uint32_t level = 0;
    render.Initialize(host, s, size, size, level);
    const fk_pipe& pipe = *render.Pipe();
    // The two sharpening types are added together because the test does not care which one the
    // render picks. The expected total of 3 then stands for one sharpening stage, one defringe
    // stage and one grain stage.
    const uint32_t n = CountStages<fk_stage_sharpen_3>(pipe) +
                       CountStages<fk_stage_sharpen_2>(pipe) +
                       CountStages<fk_stage_defringe_highlights>(pipe) +
                       CountStages<fk_stage_grain>(pipe);
    render.Perform(host, dng_rect_int32(0, 0, size.v, size.h));
    return n;
  };
  EXPECT_EQ(count(false), 0u);
  EXPECT_EQ(count(true), 3u);
}

TEST(Render, ClarityPicksItsStageAndRenders) {
  fk_host host;
  auto negative = RenderNegative(host, 96, 128);
  const dng_point_int32 size(96, 128);
  struct Case {
    int32_t clarity;
    uint32_t version;
    int32_t localParameter;  // -1: no local correction
    uint32_t global, localized;
  };
  const uint32_t modern = fk_process_version::kVersion5_7;
  const uint32_t older = fk_process_version::kVersion5_0;
  // Positive clarity alone uses the global stage, while negative clarity or a local clarity
  // correction uses the localized one. When global and local clarity meet, the localized stage
  // replaces the global one instead of joining it. Local sharpness needs the localized stage only
  // under the older process version.
  const Case cases[] = {
      {0, modern, -1, 0, 0},
      {40, modern, -1, 1, 0},
      {-40, modern, -1, 0, 1},
      {0, modern, fk_local_clarity, 0, 1},
      {40, modern, fk_local_clarity, 0, 1},
      {0, modern, fk_local_sharpness, 0, 0},
      {0, older, fk_local_sharpness, 0, 1},
      {30, older, -1, 1, 0},
  };
  for (const Case& c : cases) {
    fk_params s = Neutral();
    s.fAdjust.fProcessVersion.SetWord(c.version);
    s.fAdjust.SetParam(kAdjustClarity, c.clarity);
    // The parameter is kept signed so that -1 can mean none; it is cast to unsigned only after
    // this check.
    if (c.localParameter >= 0) {
      fk_local_correction correction;
      correction.SetParameter(uint32_t(c.localParameter), 0.5f);
      s.fAdjust.fLocalCorrections.List(fk_local_corrections::kPaintBased)
          .Append(correction);
    }
    NullSink sink;
    fk_render render(*negative, sink);
    uint32_t level = 0;
    render.Initialize(host, s, size, size, level);
    EXPECT_EQ(CountStages<fk_stage_local_contrast>(*render.Pipe()), c.global)
        << c.clarity << " " << c.localParameter;
    EXPECT_EQ(CountStages<fk_stage_localized_detail>(*render.Pipe()),
              c.localized)
        << c.clarity << " " << c.localParameter;
    render.Perform(host, dng_rect_int32(0, 0, size.v, size.h));
  }
}

// Where the output-sharpening stage and the skew stages sit in a pipe.
struct SharpenLayout {
  int32_t sharpen = -1;   // index of the output-sharpening stage
  uint32_t sharpens = 0;  // how many there are
  uint32_t skews = 0;
  uint32_t skewsAfter = 0;  // skew stages after the sharpening
};

SharpenLayout LayoutOf(const fk_pipe& pipe) {
  // A skew counts as after only once a sharpening stage has been met, so the walk must go in pipe
  // order. The sequence skew, sharpen, skew, skew gives sharpen = 1, skews = 3 and skewsAfter = 2.
  // With several sharpening stages the index is that of the last.
  SharpenLayout l;
  for (uint32_t i = 0; i < pipe.StageCount(); ++i) {
    if (dynamic_cast<const fk_stage_output_sharpen*>(pipe.Stage(i))) {
      l.sharpen = int32_t(i);
      ++l.sharpens;
    }
    if (dynamic_cast<const fk_stage_skew*>(pipe.Stage(i))) {
      ++l.skews;
      if (l.sharpen >= 0) ++l.skewsAfter;
    }
  }
  return l;
}

TEST(Render, OutputSharpeningFollowsTheSettingsAndTheRenderOptions) {
  fk_params settings;
  EXPECT_TRUE(RenderOutputSharpenParams(settings).IsNone());
  // Switched on in the settings: the generic record for the strength.
  settings.fOutputSharpening.fEnabled = true;
  settings.fOutputSharpening.fMode = fk_output_sharpen_settings::kMattePaper;
  settings.fOutputSharpening.fAmount = fk_output_sharpen_settings::kHigh;
  // The lookup works per inch, so the record must be fetched with the converted resolution and not
  // the raw setting. Amount and opacity are expected to be the same for both units.
  for (int32_t unit : {fk_params::kPerInch, fk_params::kPerCentimetre}) {
    settings.fResolutionUnit = unit;
    const fk_output_sharpen_params p = RenderOutputSharpenParams(settings);
    EXPECT_EQ(p, GetOutputSharpenParams(fk_output_sharpen_settings::kMattePaper,
                                        fk_output_sharpen_settings::kHigh,
                                        settings.ResolutionPerInch()));
    EXPECT_DOUBLE_EQ(p.fAmount, 1.5);
    EXPECT_DOUBLE_EQ(p.fOpacity, 0.75);
  }
  // Switched off: the render options' own record, whatever it holds.
  settings.fOutputSharpening.fEnabled = false;
  const uint8_t window[8] = {0, 0, 255, 255, 0, 20, 200, 255};
  settings.fRenderOptions.fOutputSharpen.Set(0.8, 0.5, 2, 0.25, 1.5, window,
                                             0.4);
  const fk_output_sharpen_params p = RenderOutputSharpenParams(settings);
  EXPECT_EQ(p, settings.fRenderOptions.fOutputSharpen);
  // One byte from inside the window is compared with a literal as well, so the check does not rest
  // on the record's own equality operator alone.
  EXPECT_EQ(p.fWindow[5], 20);
}

TEST(Render, DeferredOutputSharpeningKeepsThePreScaleAfterIt) {
  fk_host host;
  auto negative = RenderNegative(host, 256, 256);
  // The transform size equals the negative's size, so the transform itself needs no resampling.
  // Skew stages seen in the sharpened chain therefore come from the reduction to the output size.
  const dng_point_int32 transform(256, 256);
  auto build = [&](const fk_params& s, const dng_point_int32& output) {
    NullSink sink;
    fk_render render(*negative, sink);
    uint32_t level = 0;
    render.Initialize(host, s, transform, output, level);
    const SharpenLayout l = LayoutOf(*render.Pipe());
    render.Perform(host, dng_rect_int32(0, 0, output.v, output.h));
    return l;
  };
  const dng_point_int32 half(128, 128);
  fk_params sharp = Neutral();
  sharp.fOutputSharpening.fEnabled = true;

  // Smaller output, sharpening at full detail: the transform runs at its
  // own size, then the sharpening, then the pre-scale as its own stages.
  const SharpenLayout deferred = build(sharp, half);
  EXPECT_EQ(deferred.sharpens, 1u);
  EXPECT_GE(deferred.skewsAfter, 1u);
  // Equal counts mean that no skew stage precedes the sharpening, so it works on pixels at the
  // transform size, before they are reduced to 128 x 128.
  EXPECT_EQ(deferred.skewsAfter, deferred.skews);

  // No sharpening: the pre-scale folds into the transform, one warp.
  const SharpenLayout plain = build(Neutral(), half);
  EXPECT_EQ(plain.sharpens, 0u);
  EXPECT_GE(plain.skews, 1u);

  // Draft renders never sharpen for output.
  fk_params fast = sharp;
  fast.fRenderOptions.fFast = true;
  EXPECT_EQ(build(fast, half).sharpens, 0u);
  fk_params draft = sharp;
  draft.fRenderOptions.fFullDetail = false;
  EXPECT_EQ(build(draft, half).sharpens, 0u);

  // The render options' record sharpens when the settings do not.
  fk_params explicitRecord = Neutral();
  explicitRecord.fRenderOptions.fOutputSharpen =
      GetOutputSharpenParams(0, fk_output_sharpen_settings::kStandard, 300);
  const SharpenLayout byOptions = build(explicitRecord, half);
  EXPECT_EQ(byOptions.sharpens, 1u);
  EXPECT_GE(byOptions.skewsAfter, 1u);

  // At the transform's own size nothing is resampled after it.
  const SharpenLayout full = build(sharp, transform);
  EXPECT_EQ(full.sharpens, 1u);
  EXPECT_EQ(full.skews, 0u);
}

class ThrowingStages : public fk_render_extra_stages {
 public:
  uint32_t Append(dng_host&, fk_pipe&, uint32_t) override {
    ThrowBadFormat("installer");
  }
};

TEST(Render, AFailingInstallerLeavesNoPipe) {
  fk_host host;
  auto negative = RenderNegative(host, 64, 64);
  const dng_point_int32 size(64, 64);
  NullSink sink;
  fk_render render(*negative, sink);
  uint32_t level = 0;
  // A first successful build is needed so that there is an old pipe to lose. Without it, the null
  // check after the failure would pass even if a failed Initialize left the previous pipe in
  // place.
  render.Initialize(host, Neutral(), size, size, level);
  ASSERT_NE(render.Pipe(), nullptr);
  fk_params settings = Neutral();
  settings.fRenderOptions.fExtraStages = std::make_shared<ThrowingStages>();
  EXPECT_EQ(twtest::ErrorOf(
                [&] { render.Initialize(host, settings, size, size, level); }),
            dng_error_malformed);
  EXPECT_EQ(render.Pipe(), nullptr);
  // Performing without a pipe has to raise an error. Only a nonzero code is required here, not a
  // particular one.
  EXPECT_NE(twtest::ErrorOf(
                [&] { render.Perform(host, dng_rect_int32(0, 0, 64, 64)); }),
            0);
}

std::vector<uint32_t> Samples(const dng_image& image) {
  const dng_rect_int32 b = image.Bounds();
  const uint32_t planes = image.Planes();
  // Anything other than 16-bit is read as one byte per sample, so this helper suits only the 8-bit
  // and 16-bit images that these tests render.
  const bool wide = image.PixelType() == kPixelType_uint16;
  std::vector<uint8_t> memory(size_t(b.H()) * b.W() * planes * (wide ? 2 : 1));
  dng_pixel_buffer buffer;
  buffer.fArea = b;
  buffer.fPlanes = planes;
  buffer.fPixelType = image.PixelType();
  buffer.fPixelSize = wide ? 2 : 1;
  buffer.fPlaneStep = 1;
  buffer.fColStep = int32_t(planes);
  buffer.fRowStep = int32_t(b.W() * planes);
  buffer.fData = memory.data();
  image.ReadPixels(buffer);
  std::vector<uint32_t> out;
  // Pixels are visited in image coordinates, but the result is indexed from zero: sample p of the
  // pixel at row r and column c, counted from the top left, is at (r * width + c) * planes + p.
  // The crop and clipping tests rely on this order.
  for (int32_t r = b.t; r < b.b; ++r)
    for (int32_t c = b.l; c < b.r; ++c)
      for (uint32_t p = 0; p < planes; ++p)
        out.push_back(wide ? *buffer.ConstPixel_uint16(r, c, p)
                           : *buffer.ConstPixel_uint8(r, c, p));
  return out;
}

TEST(RenderNegative, OutputPlanesAndDepthFollowTheSettings) {
  fk_host host;
  auto negative = RenderNegative(host, 96, 128);
  struct Case {
    int32_t space;
    int32_t depth;
    uint32_t planes;
    uint32_t pixelType;
  } cases[] = {
      {dng_color_space_type_sRGB, 8, 3, kPixelType_uint8},
      {dng_color_space_type_ProPhoto_Linear, 16, 3, kPixelType_uint16},
      {dng_color_space_type_GrayGamma22, 8, 1, kPixelType_uint8},
      {dng_color_space_type_Gray_Linear, 16, 1, kPixelType_uint16},
  };
  for (const Case& c : cases) {
    fk_params settings = Neutral();
    settings.fOutputSpace = c.space;
    settings.fBitDepth = c.depth;
    auto image = RenderNegativeDefault(host, *negative, settings);
    EXPECT_EQ(image->Bounds(), dng_rect_int32(0, 0, 96, 128)) << c.space;
    EXPECT_EQ(image->Planes(), c.planes) << c.space;
    EXPECT_EQ(image->PixelType(), c.pixelType) << c.space;
    // The ramp stays a ramp: brighter towards the bottom right.
    const std::vector<uint32_t> s = Samples(*image);
    // The first sample is plane 0 of the top-left pixel and the last is the final plane of the
    // bottom-right one. In the source these are 4000 and 49642 for three colours, so the gap is
    // wide enough to survive the tone curve and 8-bit rounding.
    EXPECT_LT(s.front(), s.back()) << c.space;
  }
}

TEST(RenderNegative, AValidCropRendersThroughTheCrop) {
  fk_host host;
  auto negative = RenderNegative(host, 64, 128);
  fk_params settings = Neutral();
  settings.fOutputSpace = dng_color_space_type_ProPhoto_Linear;
  settings.fBitDepth = 16;
  auto full = RenderNegativeAtSize(host, *negative, settings, {64, 128}, 0);
  // The right half, at its own pixel size.
  settings.fCrop.fTop = 0.0;
  // Crop edges are fractions of the image, so 0.5 of 128 columns starts the crop at column 64.
  // Rendering it to 64 x 64 keeps the scale at 1, which makes a pixel-by-pixel comparison with the
  // full render possible.
  settings.fCrop.fLeft = 0.5;
  settings.fCrop.fBottom = 1.0;
  settings.fCrop.fRight = 1.0;
  ASSERT_TRUE(settings.fCrop.IsValid());
  auto half = RenderNegativeAtSize(host, *negative, settings, {64, 64}, 0);
  const std::vector<uint32_t> a = Samples(*full);
  const std::vector<uint32_t> b = Samples(*half);
  // Column c of the crop is column c + 64 of the full image. For r = 7 and c = 5, plane 0 is
  // sample (7 * 64 + 5) * 3 = 1359 in the crop and (7 * 128 + 69) * 3 = 2895 in the full render. A
  // difference of up to 2 out of 65535 is allowed for rounding.
  for (int32_t r = 0; r < 64; r += 7)
    for (int32_t c = 0; c < 64; c += 5)
      for (uint32_t p = 0; p < 3; ++p)
        ASSERT_NEAR(double(b[(r * 64 + c) * 3 + p]),
                    double(a[(r * 128 + c + 64) * 3 + p]), 2.0)
            << r << " " << c << " " << p;

  // An invalid crop renders the whole image at the given size.
  settings.fCrop.SetEmpty();
  auto whole = RenderNegativeAtSize(host, *negative, settings, {64, 128}, 0);
  // Equality is exact here, unlike in the crop comparison, because an empty crop must lead to the
  // very same render as the first one.
  EXPECT_EQ(Samples(*whole), a);
}

TEST(RenderNegative, ClarityChangesTheRenderingBothWays) {
  fk_host host;
  auto negative = RenderNegative(host, 96, 128);
  auto render = [&](int32_t clarity) {
    fk_params s = Neutral();
    s.fAdjust.SetParam(kAdjustClarity, clarity);
    s.fOutputSpace = dng_color_space_type_ProPhoto_Linear;
    s.fBitDepth = 16;
    return Samples(*RenderNegativeDefault(host, *negative, s));
  };
  const std::vector<uint32_t> plain = render(0);
  for (int32_t clarity : {60, -60}) {
    const std::vector<uint32_t> out = render(clarity);
    // The size is asserted first so that the inequality below can only come from sample values,
    // not from images of different dimensions.
    ASSERT_EQ(out.size(), plain.size());
    EXPECT_NE(out, plain) << clarity;
    // Still a ramp.
    EXPECT_LT(out.front(), out.back()) << clarity;
  }
}

// Three columns of bands: black, mid-grey and full-scale white.
std::unique_ptr<fk_negative> BandNegative(fk_host& host) {
  // The ramp negative supplies the profile and the crop size; only its stage 3 is replaced. The
  // new image must therefore keep the same 32 x 96 bounds.
  auto negative = RenderNegative(host, 32, 96);
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, 32, 96), 3, kPixelType_uint16, host.Allocator());
  std::vector<uint16_t> samples(size_t(32) * 96 * 3);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Dividing by 3 turns the sample index into a pixel index, and the remainder by 96 gives the
    // column. Sample 100 is pixel 33, so it gets 12000; sample 290 is pixel 96, which wraps to
    // column 0 of the next row and gets 0.
    const size_t col = (i / 3) % 96;
    samples[i] = col < 32 ? 0 : col < 64 ? 12000 : 65535;
  }
  dng_pixel_buffer buffer;
  buffer.fArea = image->Bounds();
  buffer.fPlanes = 3;
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fPlaneStep = 1;
  buffer.fColStep = 3;
  buffer.fRowStep = 96 * 3;
  buffer.fData = samples.data();
  image->WritePixels(buffer);
  negative->SetStage3Image(std::move(image));
  // Without this second build the reduced levels would still hold the ramp instead of the bands.
  negative->BuildLevelImages(host);
  return negative;
}

TEST(Render, ClippingDisplayPaintsClippedAreas) {
  fk_host host;
  auto negative = BandNegative(host);
  const dng_point_int32 size(32, 96);
  auto render = [&](const fk_clipping_display& clipping) {
    fk_params settings = Neutral();
    settings.fOutputSpace = dng_color_space_type_sRGB;
    settings.fRenderOptions.fClipping = clipping;
    return Samples(*RenderNegativeAtSize(host, *negative, settings, size, 0));
  };
  auto at = [](const std::vector<uint32_t>& s, int32_t col) {
    // Reads the middle row. The columns used below, 10, 48 and 80, lie well inside the bands 0-31,
    // 32-63 and 64-95, so filtering across a band edge cannot affect them.
    const size_t i = (size_t(16) * 96 + col) * 3;
    return std::vector<uint32_t>{s[i], s[i + 1], s[i + 2]};
  };
  const std::vector<uint32_t> plain = render({});
  fk_clipping_display both;
  both.shadowWarning = true;
  both.highlightWarning = true;
  const std::vector<uint32_t> warned = render(both);
  // Blue shadows, red highlights, sRGB output.
  EXPECT_EQ(at(warned, 10), (std::vector<uint32_t>{0, 0, 255}));
  EXPECT_EQ(at(warned, 80), (std::vector<uint32_t>{255, 0, 0}));
  // The mid-grey band is clipped at neither end, so the warning must leave it exactly as in the
  // plain render.
  EXPECT_EQ(at(warned, 48), at(plain, 48));
  EXPECT_NE(at(plain, 10), at(warned, 10));
  EXPECT_NE(at(plain, 80), at(warned, 80));

  auto stages = [&](const fk_clipping_display& clipping) {
    fk_params settings = Neutral();
    settings.fRenderOptions.fClipping = clipping;
    NullSink sink;
    fk_render r(*negative, sink);
    uint32_t level = 0;
    r.Initialize(host, settings, size, size, level);
    // The two types are summed, so one expression covers warnings and thresholds. Shadow and
    // highlight warnings together must still give a single stage, not one for each.
    return CountStages<fk_stage_clip_warning>(*r.Pipe()) +
           CountStages<fk_stage_threshold>(*r.Pipe());
  };
  fk_clipping_display threshold;
  threshold.highlightThreshold = true;
  EXPECT_EQ(stages({}), 0u);
  EXPECT_EQ(stages(both), 1u);
  EXPECT_EQ(stages(threshold), 1u);
}

TEST(Render, SplitTonePreviewReachesTheChain) {
  fk_host host;
  auto negative = RenderNegative(host, 64, 64);
  const dng_point_int32 size(64, 64);
  for (uint32_t preview : {0u, 1u, 2u, 3u}) {
    fk_params settings = Neutral();
    // The neutral settings set no split toning themselves, so the preview value alone must bring
    // the stage in. Each nonzero value gives one stage, and zero gives none.
    settings.fRenderOptions.fSplitTonePreview = preview;
    NullSink sink;
    fk_render render(*negative, sink);
    uint32_t level = 0;
    render.Initialize(host, settings, size, size, level);
    EXPECT_EQ(CountStages<fk_stage_SplitTone>(*render.Pipe()),
              preview ? 1u : 0u)
        << preview;
  }
}

// Drafts take the interpolated (subdivided) tone table, full renders the
// table of every step.
TEST(Render, ToneTablesSubdivideOnlyForDrafts) {
  fk_host host;
  auto negative = RenderNegative(host, 64, 64, 1);
  const dng_point_int32 size(64, 64);
  const fk_params settings = Neutral();
  fk_tone_setup setup;
  // This repeats by hand the tone setup expected of the render, with exposure in hundredths and
  // brightness in fiftieths: a stored exposure of 150 becomes 1.5. If the render scales these
  // values differently, the table comparison at the end fails.
  setup.Init(settings.fAdjust.Value(kAdjustExposure) / 100.0,
             settings.fAdjust.Value(kAdjustBrightness) / 50.0);
  const auto curve = MakeToneStageCurve(settings, setup, *negative, false);
  fk_stage_rgb_tone plain, subdivided;
  plain.Initialize(host, *curve, false);
  subdivided.Initialize(host, *curve, true);
  // The two reference tables must differ, otherwise the loop below could not tell which one the
  // render used. Each has 65536 entries, one for every 16-bit input.
  ASSERT_FALSE(
      std::equal(plain.Lookup(), plain.Lookup() + 65536, subdivided.Lookup()));
  for (bool fast : {false, true}) {
    fk_params s = settings;
    s.fRenderOptions.fFast = fast;
    NullSink sink;
    fk_render render(*negative, sink);
    uint32_t level = 0;
    render.Initialize(host, s, size, size, level);
    // The walk keeps the last tone stage it finds. The pointer belongs to the pipe, so it is valid
    // only while this render lives and is not initialized again.
    const fk_stage_rgb_tone* tone = nullptr;
    for (uint32_t i = 0; i < render.Pipe()->StageCount(); ++i)
      if (auto* t =
              dynamic_cast<const fk_stage_rgb_tone*>(render.Pipe()->Stage(i)))
        tone = t;
    ASSERT_NE(tone, nullptr);
    const uint16_t* want = fast ? subdivided.Lookup() : plain.Lookup();
    EXPECT_TRUE(std::equal(want, want + 65536, tone->Lookup())) << fast;
  }
}

}  // namespace render_test
