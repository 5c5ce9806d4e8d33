// Which channel cache a negative gets, from the optional tuning file, and
// the rollover-mask overlay.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/local/cache/fk_cache_image.h"
#include "fk/local/cache/fk_channel_cache_setup.h"
#include "fk/local/cache/fk_mask_cache.h"
#include "fk/local/cache/fk_render_channel_cache_impl.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/local/masks/fk_mask.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/analysis_test_negative.h"
#include "tests/fk/fk_test_support.h"

namespace channel_cache_setup_test {

// Each row gives the text of a tuning file and the four values parsed from it. Mode 2 with a
// budget of 60000000 is the default that a missing or unusable token falls back to, so a changed
// default shows up in several rows at once.
TEST(ChannelCacheSetup, TokensOfTheTuningFile) {
  struct Case {
    const char* text;
    uint32_t mode;
    int64_t budget;
    bool compare, logging;
  };
  // Words match in any case, and tabs and line ends separate them as spaces do. Numbers may be
  // hexadecimal: 0x10 gives 16. After tree, a negative, zero, oversized or non-numeric token
  // leaves the budget as it was. After channel, the 5000 does not reach the budget at all.
  const Case cases[] = {
      {"", 2, 60000000, false, false},
      {"DIRECT", 0, 60000000, false, false},
      {"channel 5000", 1, 60000000, false, false},
      {"tree compare 1000", 2, 1000, true, false},
      {"\t Tree\r\nlogging 0x10", 2, 16, false, true},
      {"tree -5 0 99999999999 abc", 2, 60000000, false, false},
      {"other 1000 compare", 2, 60000000, false, false},  // only after tree
  };
  for (const Case& c : cases) {
    const fk_channel_cache_setup s = fk_channel_cache_setup::FromText(c.text);
    EXPECT_EQ(s.mode, c.mode) << c.text;
    EXPECT_EQ(s.budget, c.budget) << c.text;
    EXPECT_EQ(s.compare, c.compare) << c.text;
    EXPECT_EQ(s.logging, c.logging) << c.text;
  }
}

TEST(ChannelCacheSetup, TheUserFolderPicksTheCache) {
  fktest::EngineFolders folders;
  const std::filesystem::path dir =
      std::filesystem::path(folders.dir() / "config") / "Nelvo" / "Fennick";
  // Returns the same numbers as the parsed mode: 0 for no cache, 1 for the channel cache, 2 for
  // the tree. A cache of another type gives -1, so it cannot pass for one of them.
  auto kindOf = [](const std::shared_ptr<fk_render_channel_cache>& c) {
    if (!c) return 0;
    if (dynamic_cast<fk_render_channel_cache_impl*>(c.get())) return 1;
    if (dynamic_cast<fk_mask_cache*>(c.get())) return 2;
    return -1;
  };
  // No file: the tree with the default budget.
  auto none = MakeRenderChannelCache(100.0, 1);
  // This has to be an ASSERT, because the static_cast below is valid only for an fk_mask_cache.
  ASSERT_EQ(kindOf(none), 2);
  auto* tree = static_cast<fk_mask_cache*>(none.get());
  EXPECT_EQ(tree->Budget(), 60000000);
  EXPECT_FALSE(tree->Compare());
  EXPECT_FALSE(tree->Logging());

  // The folder is made only now, so the checks above ran with no file to find. From here on each
  // rewrite of the file must show in the next cache made, which fails if the parsed setup is kept
  // between calls.
  std::filesystem::create_directories(dir);
  const std::string file =
      (dir / "local_corrections_cache_params.txt").string();
  fktest::WriteFile(file, "DIRECT");
  EXPECT_EQ(kindOf(MakeRenderChannelCache(100.0, 1)), 0);
  fktest::WriteFile(file, "channel 5000");
  EXPECT_EQ(kindOf(MakeRenderChannelCache(100.0, 1)), 1);
  fktest::WriteFile(file, "tree compare 1000");
  auto tuned = MakeRenderChannelCache(100.0, 1);
  ASSERT_EQ(kindOf(tuned), 2);
  EXPECT_EQ(static_cast<fk_mask_cache*>(tuned.get())->Budget(), 1000);
  EXPECT_TRUE(static_cast<fk_mask_cache*>(tuned.get())->Compare());
  // An empty file counts as no file: the budget returns from 1000 to the default.
  fktest::WriteFile(file, "");
  // The temporary shared_ptr lives to the end of the full expression, so the cache still exists
  // when Budget() is read.
  EXPECT_EQ(static_cast<fk_mask_cache*>(MakeRenderChannelCache(1.0, 1).get())
                ->Budget(),
            60000000);

  // The negative makes its cache once.
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 20, 30);
  const auto first = negative->RenderChannelCache();
  EXPECT_EQ(kindOf(first), 2);
  // Compares pointers, not contents: a second cache with equal settings would fail here.
  EXPECT_EQ(negative->RenderChannelCache(), first);
}

// A float image of `area` with every sample 0.5.
std::unique_ptr<dng_image> Grey(dng_host& host, const dng_rect_int32& area) {
  auto image = host.MakeImage(area, 3, kPixelType_real32);
  std::vector<float> data(size_t(area.W()) * area.H() * 3, 0.5f);
  // The planes lie one after another, so plane p starts at p * W * H. RunOverlay reads its result
  // back in the same layout.
  dng_pixel_buffer b = FloatTileBuffer(area, data.data());
  b.fPlanes = 3;
  b.fPlaneStep = area.W() * area.H();
  image->StorePixels(b);
  return image;
}

// Sends a grey image through the overlay stage and returns the samples plane by plane. The mask
// context gets the area as its level, with the matching aspect ratio.
std::vector<float> RunOverlay(dng_host& host, const fk_mask_list& masks,
                              const fk_stage_rollover_mask::overlay& look,
                              const dng_rect_int32& area) {
  auto in = Grey(host, area);
  auto out = host.MakeImage(area, 3, kPixelType_real32);
  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(*in));
  pipe.Append(std::make_unique<fk_stage_rollover_mask>(
      host.Allocator(), masks,
      fk_mask_render_context(area, double(area.W()) / area.H()), look,
      fk_color_mask_ref()));
  // This stage lives on the stack, so it is appended by address with false, unlike the two stages
  // whose ownership moves into the pipe.
  fk_stage_put_image put(*out, false);
  pipe.Append(&put, false);
  pipe.Run(host, area, kPipeBufferKind32, kPipeBufferKind32);
  std::vector<float> data(size_t(area.W()) * area.H() * 3);
  dng_pixel_buffer b = FloatTileBuffer(area, data.data());
  b.fPlanes = 3;
  b.fPlaneStep = area.W() * area.H();
  out->FetchPixels(b);
  return data;
}

TEST(RolloverMask, OverlayWeightsAndTints) {
  // Half coverage weighs 0.75, not 0.5, so the weight is not simply the mask value. Inverted, the
  // ends swap: no coverage gives full weight.
  EXPECT_FLOAT_EQ(RolloverWeight(0.5f, false), 0.75f);
  EXPECT_FLOAT_EQ(RolloverWeight(0.0f, true), 1.0f);
  EXPECT_FLOAT_EQ(RolloverWeight(1.0f, true), 0.0f);

  dng_host host;
  // Eight rows by ten columns, so each plane holds 80 samples.
  const dng_rect_int32 area(0, 0, 8, 10);
  auto far = MakeMask<fk_mask_paint>();
  fk_paint_dab dab;
  dab.center = dng_point_real64(5.0, 5.0);  // far outside the level
  dab.radius = 0.1f;
  dab.flow = 1.0f;
  far->AppendDab(dab);
  far->SetMaskValue(0.5);
  fk_stage_rollover_mask::overlay look;
  look.color[0] = 1.0f;
  look.color[1] = 0.2f;
  look.color[2] = 0.0f;
  look.opacity = 0.4f;
  look.mix = 0.25f;
  // Nothing rendered: untouched, unless inverted, when every pixel takes
  // the tint at the opacity.
  for (bool inverted : {false, true}) {
    look.inverted = inverted;
    const std::vector<float> out = RunOverlay(host, {far}, look, area);
    for (size_t i = 0; i < out.size(); ++i) {
      // The samples are planar, so the index divided by 80 is the plane: sample 100 belongs to
      // plane 1, whose tint is 0.2.
      const uint32_t p = uint32_t(i / size_t(area.W() * area.H()));
      // D is the share of the weight that lays the tint on flat; the rest, w - D, multiplies the
      // tint by the pixel. For plane 0, w = 0.4 and D = 0.1 give 0.5 * 0.6 + 0.3 * 0.5 + 0.1 * 1 =
      // 0.55.
      const float w = 0.4f, D = w * 0.25f, O = look.color[p];
      const float expected =
          inverted ? 0.5f * (1 - w) + (w - D) * (O * 0.5f) + D * O : 0.5f;
      ASSERT_FLOAT_EQ(out[i], expected) << i;
    }
  }
}

TEST(RolloverMask, AppendsOnlyForACorrectionOfTheLists) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 20, 30);
  fk_params settings;
  // List 0 gets the only correction, so kind 0 with index 0 is the one pair that names an entry.
  settings.fAdjust.fLocalCorrections.List(0).Append(
      fk_local_correction(MakeMask<fk_mask_gradient>(), 0, 0.5f));
  struct Case {
    int32_t kind, index;
    uint32_t stages;
  };
  // The rows after the first miss in different ways: an index past the end, two kinds with nothing
  // appended, and a negative index. Each must add no stage rather than read outside a list.
  const Case cases[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {3, 0, 0}, {0, -1, 0}};
  for (const Case& c : cases) {
    settings.fRenderOptions.fRolloverKind = c.kind;
    settings.fRenderOptions.fRolloverMask = c.index;
    // A new pipe for each case, so StageCount() counts only what this call appended.
    fk_pipe pipe;
    fk_render_context context(host, pipe, *negative, settings, 0);
    AppendRolloverMaskStage(context);
    EXPECT_EQ(pipe.StageCount(), c.stages) << c.kind << ", " << c.index;
  }
}

}  // namespace channel_cache_setup_test
