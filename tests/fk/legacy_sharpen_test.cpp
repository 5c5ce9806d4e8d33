// Capture sharpening of the older process versions: the installer's
// derived numbers, the step-response sums, the kernel in both forms and
// the stage in a pipe on a YCC tile.
#include "fk/detail/fk_legacy_sharpen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "dng/base/dng_host.h"
#include "fk/detail/fk_capture_sharpen.h"
#include "fk/pipe/fk_blur.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/settings/fk_params.h"
#include "sharpen_test_support.h"

namespace legacy_sharpen_test {

using fktest::At;
using fktest::KernelForm;
using fktest::PaddedRows;

// Version 5.0 is written first so that fk_params::IsLegacyProcessVersion accepts the result. The
// default edge of 0 leaves masking off, so a test that passes just a sharpness gets a stage
// without the edge flag.
fk_params LegacySettings(int32_t sharpness, int32_t radius = 10,
                         int32_t detail = 25, int32_t edge = 0) {
  fk_params p;
  p.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_0);
  p.fAdjust.SetParam(kAdjustSharpness, sharpness);
  p.fAdjust.SetParam(kAdjustSharpenRadius, radius);
  p.fAdjust.SetParam(kAdjustSharpenDetail, detail);
  p.fAdjust.SetParam(kAdjustSharpenEdgeMasking, edge);
  return p;
}

// Sets the one preview flag of mode `type` (0 none).
void ShowPreview(fk_params& p, uint32_t type) {
  // All four flags are assigned, so a mode set earlier on the same params is cleared; type 0
  // equals none of the numbers and turns every preview off.
  p.fRenderOptions.fShowSharpenRadius = type == 1;
  p.fRenderOptions.fShowSharpenDetail = type == 2;
  p.fRenderOptions.fShowSharpenGrayscale = type == 3;
  p.fRenderOptions.fShowSharpenMask = type == 4;
}

// The appended stage, or none.
std::unique_ptr<fk_pipe> Install(const fk_params& p) {
  dng_host host;
  auto pipe = std::make_unique<fk_pipe>();
  // The stage is appended only if the params want it, so an empty pipe is a valid result that
  // callers check through StageCount().
  AppendLegacySharpenStage(host, *pipe, 3, p, 1.0);
  return pipe;
}

// The reference points into the pipe, so the caller must keep the pipe alive while using it. The
// cast is to a reference and throws std::bad_cast if the stage has another type.
const fk_stage_sharpen_2& Only(const fk_pipe& pipe) {
  EXPECT_EQ(pipe.StageCount(), 1u);
  return dynamic_cast<const fk_stage_sharpen_2&>(*pipe.Stage(0));
}

TEST(LegacySharpenChoice, ProcessVersionsAndTheDetailFlag) {
  fk_params p = LegacySettings(0);
  EXPECT_EQ(Install(p)->StageCount(), 0u);
  EXPECT_FALSE(WantsLegacySharpening(true, p));
  // Sharpness is still 0 here, so the preview flag alone has to bring the stage in. The first
  // argument of WantsLegacySharpening still overrules it when false.
  p.fRenderOptions.fShowSharpenGrayscale = true;
  EXPECT_TRUE(HasLegacySharpenPreview(p));
  EXPECT_TRUE(WantsLegacySharpening(true, p));
  EXPECT_FALSE(WantsLegacySharpening(false, p));
  EXPECT_EQ(Install(p)->StageCount(), 1u);
  // Fresh settings drop the preview flag, which leaves the sharpness of 30 as the sole reason for
  // the stage.
  p = LegacySettings(30);
  EXPECT_TRUE(WantsLegacySharpening(true, p));
  // An unset version counts as legacy just as 5.0 does.
  for (uint32_t word :
       {fk_process_version::kUnset, fk_process_version::kVersion5_0}) {
    p.fAdjust.fProcessVersion.SetWord(word);
    EXPECT_TRUE(fk_params::IsLegacyProcessVersion(p));
  }
  // Sharpness stays at 30, so the missing stage can come from the version change alone.
  p.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_7);
  EXPECT_FALSE(fk_params::IsLegacyProcessVersion(p));
  EXPECT_FALSE(WantsLegacySharpening(true, p));
  EXPECT_EQ(Install(p)->StageCount(), 0u);
}

TEST(LegacySharpenInstaller, RadiusSetsTheBlend) {
  // The expected values follow (10 - radius) / 5 held at zero: radius 7 gives 3 / 5 = 0.6, and
  // from radius 10 upwards the result stays 0.
  const std::pair<int32_t, float> cases[] = {
      {5, 1.0f}, {7, 0.6f}, {10, 0.0f}, {25, 0.0f}};
  for (const auto& [radius, e] : cases) {
    auto pipe = Install(LegacySettings(50, radius));
    EXPECT_NEAR(Only(*pipe).Params().e, e, 1e-6) << radius;
  }
}

TEST(LegacySharpenInstaller, EdgeMaskingZeroNeedsNoMaskWork) {
  auto pipe = Install(LegacySettings(50, 10, 25, 0));
  const fk_stage_sharpen_2& plain = Only(*pipe);
  EXPECT_EQ(plain.Params().w, 1.0f);
  EXPECT_FALSE(plain.EdgeFlag());
  EXPECT_EQ(plain.ScratchPlanes(), 5u);
  // Without a mask the border is the largest single reach, and RadiusS() counts with one extra
  // sample.
  EXPECT_EQ(plain.Border(), std::max({1u, plain.RadiusS(), plain.RadiusR(),
                                      plain.RadiusS() + 1}));
  for (int32_t edge : {3, 40}) {
    auto masked = Install(LegacySettings(50, 10, 25, edge));
    const fk_stage_sharpen_2& s = Only(*masked);
    EXPECT_TRUE(s.EdgeFlag());
    EXPECT_EQ(s.ScratchPlanes(), 7u);
    // Edge 3 keeps 9.7, which gives 0.7 squared = 0.49; edge 40 keeps 6, which is not above 9 and
    // gives 0. Edge 0 would keep 10 and give 1, in line with the unmasked stage above.
    const double keep = (1 - edge / 100.0) * 10;
    EXPECT_NEAR(s.Params().w, keep > 9 ? (keep - 9) * (keep - 9) : 0.0, 1e-6);
    // The mask's reaches add up instead of taking their maximum, since each step reads the
    // neighbours produced by the one before it.
    EXPECT_GE(s.Border(),
              s.Dilation() + s.Radius3() + s.Radius4() + s.MaskWindow());
  }
}

TEST(LegacySharpenInstaller, DetailPreviewForcesAmountAndDropsTheMask) {
  // Sharpness 40 and edge 50 are chosen to be overridden: the preview must still report an amount
  // of 1 and no edge flag.
  fk_params p = LegacySettings(40, 10, 25, 50);
  p.fRenderOptions.fShowSharpenDetail = true;
  auto pipe = Install(p);
  const fk_stage_sharpen_2& s = Only(*pipe);
  EXPECT_EQ(s.Type(), 2u);
  EXPECT_EQ(s.Amount(), 1.0f);
  EXPECT_FALSE(s.EdgeFlag());
  EXPECT_EQ(s.Params().w, 1.0f);
}

TEST(StepResponse, SumsAndGainFromTheTables) {
  int16_t s[32], r[32];
  MakeGaussianWeights(s, 31, 0.5);
  const uint32_t rr = MakeGaussianWeights(r, 31, 2.0);
  double want = 0.0;
  // At distance i from a unit step, a symmetric blur misses the weights beyond i. Each term is
  // therefore 1 minus the tail of the table, where 16384 stands for 1.0. For i = 0 the tail is
  // entries 1 to rr, for i = rr - 1 just entry rr.
  for (uint32_t i = 0; i < rr; ++i) {
    double as = 1.0, ar = 1.0;
    for (uint32_t j = i + 1; j <= rr; ++j) {
      as -= s[j] / 16384.0;
      ar -= r[j] / 16384.0;
    }
    want += as - ar;
  }
  EXPECT_NEAR(StepResponseSum(s, r, rr, 0.0), want, 1e-12);
  // The narrow blur gets back to full height sooner than the wide one, so the summed difference is
  // positive.
  EXPECT_GT(want, 0.0);
  EXPECT_NEAR(StepResponseGain(s, r, rr, 0.0), 1.0, 1e-12);
  // A last argument of 1 takes the wide blur's shortfall, the sum of 1 - ar, off the plain sum.
  // What remains is the sum of as - 1, in which the wide table cancels out.
  EXPECT_NEAR(
      StepResponseSum(s, r, rr, 1.0),
      StepResponseSum(s, r, rr, 0.0) -
          [&] {
            double t = 0.0;
            for (uint32_t i = 0; i < rr; ++i) {
              double ar = 1.0;
              for (uint32_t j = i + 1; j <= rr; ++j) ar -= r[j] / 16384.0;
              t += 1.0 - ar;
            }
            return t;
          }(),
      1e-12);
}

TEST(ApplyLegacySharpen16, SSE2IsWithinOnePercentOfFullScale) {
  // The fixed seed repeats the same samples on each run, so the printed worst difference can be
  // compared between runs of one build.
  std::mt19937 rng(21);
  std::uniform_int_distribution<int32_t> any(-32768, 32767);
  std::uniform_int_distribution<int32_t> near(-3000, 3000);
  int32_t worst = 0;
  for (int32_t edge : {0, 30}) {
    for (int32_t sharp : {25, 150}) {
      for (uint32_t type = 0; type <= 4; ++type) {
        // The radius grows with the preview type, from 10 for type 0 to 30 for type 4, so one loop
        // varies both.
        fk_params p = LegacySettings(sharp, 10 + 5 * int32_t(type), 40, edge);
        ShowPreview(p, type);
        auto pipe = Install(p);
        const fk_stage_sharpen_2& s = Only(*pipe);
        // An SSE2 register holds eight 16-bit samples, so 53 makes six full registers and a
        // remainder of five that has to be handled too.
        const uint32_t n = 53;
        PaddedRows x(1, n, 2), sm(1, n, 2), rd(1, n, 2), lo(1, n, 2),
            hi(1, n, 2), mk(1, n, 2), a(1, n, 2), b(1, n, 2);
        for (int trial = 0; trial < 20; ++trial) {
          for (uint32_t c = 0; c < n; ++c) {
            // One base per column keeps the related inputs within 3000 codes of it, as blurs of
            // one neighbourhood would be; the clamp holds sums such as 32767 + 3000 inside 16
            // bits.
            const int32_t base = any(rng);
            auto around = [&] {
              return int16_t(std::clamp(base + near(rng), -32768, 32767));
            };
            x.At(0, c) = around();
            sm.At(0, c) = around();
            rd.At(0, c) = around();
            const int16_t u = around(), v = around();
            // Including sm in both the minimum and the maximum keeps lo <= sm <= hi, while x is
            // free to fall outside that range.
            lo.At(0, c) = std::min({u, v, sm.At(0, c)});
            hi.At(0, c) = std::max({u, v, sm.At(0, c)});
            mk.At(0, c) = int16_t(any(rng));
          }
          PortableKernelSuite().ApplyLegacySharpen16(
              x.Row(0), sm.Row(0), rd.Row(0), lo.Row(0), hi.Row(0), mk.Row(0),
              a.Row(0), n, &s.Params(), s.Type());
          SSE2KernelSuite().ApplyLegacySharpen16(
              x.Row(0), sm.Row(0), rd.Row(0), lo.Row(0), hi.Row(0), mk.Row(0),
              b.Row(0), n, &s.Params(), s.Type());
          for (uint32_t c = 0; c < n; ++c)
            worst = std::max(worst, std::abs(a.At(0, c) - b.At(0, c)));
        }
      }
    }
  }
  std::printf("ApplyLegacySharpen16: largest SSE2 difference %d codes\n",
              worst);
  RecordProperty("LargestDifference", worst);
  // One percent of the 65535 code range is 655.35, rounded down.
  EXPECT_LE(worst, 655);
}

// A luminance step with colour differences around it.
std::unique_ptr<dng_simple_image> YccStep() {
  return fktest::MakeImage({0, 0, 40, 64}, 3,
                           [](int32_t, int32_t c, uint32_t p) {
                             // Both colour planes are constant and away from 32768, so a preview
                             // that resets them to the middle can be told from a stage that leaves
                             // them alone.
                             if (p > 0) return uint16_t(p == 1 ? 30000 : 36000);
                             return uint16_t(c < 32 ? 15000 : 45000);
                           });
}

TEST(LegacySharpenStage, SharpensTheLuminanceStepAndThreadsAgree) {
  auto image = YccStep();
  auto pipe = Install(LegacySettings(100, 10, 25, 20));
  fk_stage_sharpen_2& s = const_cast<fk_stage_sharpen_2&>(Only(*pipe));
  auto one = fktest::RunStage(*image, s, 1, 32);
  // The second run changes the last argument as well as the thread count, and every sample of all
  // three planes must still match.
  auto four = fktest::RunStage(*image, s, 4, 16);
  for (int32_t r = 0; r < 40; ++r)
    for (int32_t c = 0; c < 64; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        ASSERT_EQ(At(*one, r, c, p), At(*four, r, c, p));
  // Columns 31 and 32 touch the step. Sharpening has to overshoot on both sides, so the dark side
  // falls below 14900 and the bright side rises above 45100.
  EXPECT_LT(At(*one, 10, 31, 0), 15000 - 100);
  EXPECT_GT(At(*one, 10, 32, 0), 45000 + 100);
  // No preview: the colour differences pass untouched.
  EXPECT_EQ(At(*one, 10, 31, 1), 30000);
  EXPECT_EQ(At(*one, 10, 31, 2), 36000);
}

TEST(LegacySharpenStage, EveryPreviewClearsTheColourDifferences) {
  auto image = YccStep();
  // Type 0 is left out because without a preview the colour planes keep their values, as the test
  // above checks.
  for (uint32_t type = 1; type <= 4; ++type) {
    fk_params p = LegacySettings(60, 10, 25, 20);
    ShowPreview(p, type);
    auto pipe = Install(p);
    fk_stage_sharpen_2& s = const_cast<fk_stage_sharpen_2&>(Only(*pipe));
    auto out = fktest::RunStage(*image, s);
    for (int32_t r = 0; r < 40; ++r)
      for (int32_t c = 0; c < 64; ++c) {
        ASSERT_EQ(At(*out, r, c, 1), 32768) << type;
        ASSERT_EQ(At(*out, r, c, 2), 32768) << type;
      }
  }
}

TEST(LegacySharpenStage, DetailPreviewOfAFlatAreaIsMidGray) {
  auto flat = fktest::MakeImage(
      {0, 0, 20, 24}, 3,
      [](int32_t, int32_t, uint32_t p) { return uint16_t(p ? 30000 : 21000); });
  fk_params p = LegacySettings(20);
  p.fRenderOptions.fShowSharpenDetail = true;
  auto pipe = Install(p);
  fk_stage_sharpen_2& s = const_cast<fk_stage_sharpen_2&>(Only(*pipe));
  // The form object lives for one pass of the loop, so the same stage and image go through the
  // portable and the SSE2 kernel in turn.
  for (bool sse2 : {false, true}) {
    KernelForm form(sse2);
    auto out = fktest::RunStage(*flat, s);
    // A flat area has no detail and sits at 0.5 before this curve, whatever its luminance of
    // 21000. The curve takes 0 to 0 and 1 to 1; 0.5 gives t = 0.5322 and a gray of about 18308.
    const double t = 0.9394512 * 0.5 + 0.0625;
    const double gray = (t * t - 1.0 / 256.0) * 65535.0;
    for (int32_t r = 0; r < 20; ++r)
      for (int32_t c = 0; c < 24; ++c)
        ASSERT_NEAR(At(*out, r, c, 0), gray, 1.0) << sse2;
  }
}

}  // namespace legacy_sharpen_test
