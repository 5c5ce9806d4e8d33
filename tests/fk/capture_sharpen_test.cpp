// Capture sharpening of the current process: the tests that choose it,
// its derived numbers, the kernels in both forms and the stage in a pipe.
#include "fk/detail/fk_capture_sharpen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "fk/detail/fk_sharpen_kernels.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_local_kernels.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/settings/fk_params.h"
#include "sharpen_test_support.h"

namespace capture_sharpen_test {

using fk_sharpen_kernels::Offset16ToUnit;
using fktest::At;
using fktest::KernelForm;
using fktest::PaddedRows;

// Converts 0..1 to the signed 16-bit form used by the kernels, which is the unsigned code less
// 32768. So 0 gives -32768, 0.5 gives 0 and 1 gives 32767; values outside the range are clamped.
int16_t Code(double unit) {
  return int16_t(std::clamp<int32_t>(int32_t(unit * 65535.0 + 0.5), 0, 65535) -
                 32768);
}

// ---------------------------------------------------------------------------
// Choosing the stage.

class CaptureSharpenChoice : public testing::Test {
 protected:
  // The baseline is a process that supports the stage with Sharpness at 0, so each test turns on
  // just the condition it is about.
  void SetUp() override {
    negative_ = fk_negative::Make(host_);
    params_.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_7);
    params_.fAdjust.SetParam(kAdjustSharpness, 0);
  }
  // Builds a fresh pipe on each call and returns how many stages were appended, so calls do not
  // add up. The answer reflects params_ and negative_ as they stand at that moment.
  uint32_t Appended() {
    fk_pipe pipe;
    fk_render_context context(host_, pipe, *negative_, params_, 0);
    fk_render_geometry geometry;
    geometry.detail = true;
    AppendCaptureSharpenStage(context, geometry);
    return pipe.StageCount();
  }
  // Adds one paint-based correction that carries a sharpness amount. It stays in params_ until the
  // lists are cleared.
  void AddLocalSharpness(float amount) {
    fk_local_correction correction;
    correction.SetParameter(fk_local_sharpness, amount);
    params_.fAdjust.fLocalCorrections.List(fk_local_corrections::kPaintBased)
        .Append(correction);
  }

  // Declared before negative_, which is made from it, so that the host is destroyed after the
  // negative.
  fk_host host_;
  std::unique_ptr<fk_negative> negative_;
  fk_params params_;
};

TEST_F(CaptureSharpenChoice, SharpnessZeroWithoutLocalOrPreviewAppendsNothing) {
  EXPECT_TRUE(IsSharpeningOff(params_));
  EXPECT_FALSE(WantsCaptureSharpening(true, *negative_, params_));
  EXPECT_EQ(Appended(), 0u);
  // The same settings with a nonzero Sharpness must add the stage, which shows that the zero alone
  // had kept it out.
  params_.fAdjust.SetParam(kAdjustSharpness, 40);
  EXPECT_TRUE(WantsCaptureSharpening(true, *negative_, params_));
  EXPECT_EQ(Appended(), 1u);
}

TEST_F(CaptureSharpenChoice, LocalSharpnessOrAPreviewTurnsItOn) {
  AddLocalSharpness(0.5f);
  EXPECT_FALSE(IsSharpeningOff(params_));
  EXPECT_EQ(Appended(), 1u);
  // With the lists cleared the stage goes away again, so the local amount was its sole cause and
  // the preview flag below starts from a clean state.
  params_.fAdjust.fLocalCorrections.ClearLists();
  EXPECT_EQ(Appended(), 0u);
  params_.fRenderOptions.fShowSharpenMask = true;
  EXPECT_TRUE(IsModernSharpenPreview(params_));
  EXPECT_EQ(Appended(), 1u);
}

TEST_F(CaptureSharpenChoice, OlderProcessRenderModeOneAndPreviewNegativesSkip) {
  params_.fAdjust.SetParam(kAdjustSharpness, 40);
  params_.fRenderOptions.fRenderMode = 1;
  EXPECT_FALSE(WantsCaptureSharpening(true, *negative_, params_));
  // Each condition is undone before the next one is tried. Otherwise an earlier refusal would hide
  // whether the later condition refuses by itself.
  params_.fRenderOptions.fRenderMode = 0;
  negative_->SetIsPreview(true);
  EXPECT_FALSE(WantsCaptureSharpening(true, *negative_, params_));
  negative_->SetIsPreview(false);
  for (uint32_t word :
       {fk_process_version::kUnset, fk_process_version::kVersion5_0}) {
    params_.fAdjust.fProcessVersion.SetWord(word);
    EXPECT_FALSE(WantsCaptureSharpening(true, *negative_, params_));
    EXPECT_EQ(Appended(), 0u);
    // The preview flag is on just for this check, because a preview does not count as a modern one
    // under an older process. It is cleared so that the next process word is tested without it.
    params_.fRenderOptions.fShowSharpenDetail = true;
    EXPECT_FALSE(IsModernSharpenPreview(params_));
    params_.fRenderOptions.fShowSharpenDetail = false;
  }
}

TEST(SharpenPreviewMode, FirstFlagInRadiusMaskDetailGrayOrderWins) {
  struct Case {
    bool radius, mask, detail, gray;
    uint32_t mode;
  };
  // The mode numbers do not follow the priority. Mask is tested before detail but yields 4, while
  // detail yields 2 and grayscale 3, so reordering the tests or renumbering the modes would break
  // a case here.
  const Case cases[] = {
      {false, false, false, false, 0}, {true, true, true, true, 1},
      {false, true, true, true, 4},    {false, false, true, true, 2},
      {false, false, false, true, 3},
  };
  for (const Case& c : cases) {
    fk_params p;
    p.fRenderOptions.fShowSharpenRadius = c.radius;
    p.fRenderOptions.fShowSharpenMask = c.mask;
    p.fRenderOptions.fShowSharpenDetail = c.detail;
    p.fRenderOptions.fShowSharpenGrayscale = c.gray;
    EXPECT_EQ(SharpenPreviewMode(p), c.mode);
  }
}

// ---------------------------------------------------------------------------
// Derived numbers.

fk_stage_sharpen_3 MakeStage(dng_host& host, const fk_sharpen_3_inputs& in) {
  // The stage gets an empty correction list, so the tests built on this see the effect of the
  // inputs alone. It uses the host's allocator, which is why each test creates the host first.
  return fk_stage_sharpen_3(host.Allocator(), fk_local_corrections(),
                            fk_mask_set(dng_rect_int32(0, 0, 64, 64), 1.0), in);
}

TEST(CaptureSharpenStage, EdgeMaskingSetsTheMaskFloor) {
  dng_host host;
  // The floor falls from 1 at edge 0 through 0.25 at 5 to 0 at 10, and stays 0 beyond that.
  const std::pair<int32_t, float> cases[] = {
      {0, 1.0f}, {5, 0.25f}, {10, 0.0f}, {60, 0.0f}};
  for (const auto& [edge, m0] : cases) {
    fk_sharpen_3_inputs in;
    in.edge = edge;
    fk_stage_sharpen_3 stage = MakeStage(host, in);
    EXPECT_NEAR(stage.MaskFloor(), m0, 1e-6) << edge;
    EXPECT_EQ(stage.UsesEdgeMask(), edge > 0) << edge;
    // For edge 60, l is 0.95 - 0.48 = 0.47 and the gain 8 * 0.47 / 0.53, about 7.1. For edge 5 it
    // is 8 * 0.91 / 0.09, about 81. A higher setting thus needs stronger edges to open the mask.
    const double l = 0.95 - 0.8 * edge * 0.01;
    if (edge > 0) {
      EXPECT_NEAR(stage.MaskGain(), 8 * l / (1 - l), 1e-4);
    }
  }
}

TEST(CaptureSharpenStage, GainBorderAndCapabilities) {
  dng_host host;
  fk_sharpen_3_inputs in;
  in.sharpness = 40;
  in.radius = 10;
  in.baseline = 1.5;
  fk_stage_sharpen_3 stage = MakeStage(host, in);
  EXPECT_NEAR(stage.Radius(), 1.24, 1e-12);
  // Weights are stored for one half of the symmetric kernel, the centre and 60 neighbours, hence
  // 61 entries.
  int16_t a[61];
  MakeGaussianWeights(a, 60, 1.24);
  // Sharpness 40 enters as 0.4, so the gain is 1.5 * 5.2 * 0.4 = 3.12 times the centre pair
  // weight. The halo factor below is 2 * 3.12 + 1 = 7.24 and does not depend on the radius.
  EXPECT_NEAR(stage.BaseGain(), CentrePairWeight(a) * 1.5 * 5.2 * 0.4, 1e-12);
  EXPECT_NEAR(stage.HaloFactor(), 1.5 * 5.2 * 2 * 0.4 + 1, 1e-12);
  EXPECT_EQ(stage.Border(),
            std::max({4 * stage.RadiusA(), stage.RadiusB() + 1}));
  // The source area must reach one border further on each side, or the filters would lack
  // neighbours at the edge of a tile.
  EXPECT_EQ(stage.SrcArea({10, 10, 20, 20}),
            dng_rect_int32(
                10 - int32_t(stage.Border()), 10 - int32_t(stage.Border()),
                20 + int32_t(stage.Border()), 20 + int32_t(stage.Border())));
  EXPECT_TRUE(stage.fAcceptsSigned16);
  EXPECT_FALSE(stage.fAcceptsUnsigned16);
  EXPECT_TRUE(stage.fInPlace);
  EXPECT_EQ(stage.fDstPlanes, 3u);

  // A reduced render without detail: divided by the scale, then halved.
  in.detailFlag = false;
  in.renderScale = 0.5;
  // At scale 0.5 the two steps cancel, 1 / 0.5 / 2 = 1, and the gain equals that of the full
  // render.
  EXPECT_NEAR(MakeStage(host, in).BaseGain(), stage.BaseGain(), 1e-12);
  in.renderScale = 2.0;
  // At scale 2 the expected factor is 1/2 and not 1/4, so a scale above 1 does not lower the gain
  // any further.
  EXPECT_NEAR(MakeStage(host, in).BaseGain(), stage.BaseGain() / 2, 1e-12);
  // The detail preview has a gain of its own.
  in.previewMode = 2;
  // The reduced scale and the missing detail flag are still set from above, yet the preview gain
  // is exactly 3.5: neither they nor Sharpness 40 affect it.
  EXPECT_EQ(MakeStage(host, in).BaseGain(), 3.5);
  // Local sharpness widens the border to 16 pixels at level 0, 4 at 2.
  in = fk_sharpen_3_inputs();
  // Starting over from default inputs drops the preview mode, scale and radius set earlier, so the
  // border below depends on local sharpness and level.
  in.usesLocalSharpness = true;
  EXPECT_GE(MakeStage(host, in).Border(), 16u);
  in.level = 2;
  // The 16 pixels halve with each level: 16 / 2 / 2 = 4.
  EXPECT_EQ(MakeStage(host, in).LocalBorder(), 4.0);
}

TEST(CaptureSharpenStage, ForwardsItsGrowthAndLocalSharpnessChanges) {
  dng_host host;
  fk_stage_sharpen_3 stage = MakeStage(host, fk_sharpen_3_inputs());
  const int32_t g = int32_t(stage.Border());
  fk_area_list list{{0, 0, 4, 4}};
  fk_local_change_lists changes;
  // The sharpness change must come through and the clarity change must not, because this stage
  // does not depend on clarity.
  changes.fLists[fk_local_sharpness].push_back({50, 50, 60, 60});
  changes.fLists[fk_local_clarity].push_back({70, 70, 80, 80});
  stage.ForwardAreaList(list, changes);
  ASSERT_EQ(list.size(), 2u);
  // The area already in the list grows by the border on all four sides, since a changed pixel
  // affects that neighbourhood. The sharpness change is appended at its original size.
  EXPECT_EQ(list[0], dng_rect_int32(-g, -g, 4 + g, 4 + g));
  EXPECT_EQ(list[1], dng_rect_int32(50, 50, 60, 60));
}

TEST(CentrePairWeights, SumsOfTheTwoCentreWeights) {
  int16_t identity[8], a[8], b[8];
  MakeGaussianWeights(identity, 7, 0.0);
  // Weights are fixed point with 16384 for 1.0. Without any blur the whole weight sits in the
  // centre pair, so the sum is exactly 1.
  EXPECT_EQ(CentrePairWeight(identity), 1.0);
  MakeGaussianWeights(a, 7, 0.5);
  MakeGaussianWeights(b, 7, 2.0);
  EXPECT_NEAR(CentrePairWeight(a), (a[0] + a[1]) / 16384.0, 1e-15);
  EXPECT_NEAR(InverseCentrePairWeight(b), 16384.0 / (b[0] + b[1]), 1e-12);
  // The narrower kernel a keeps more of its weight in the centre than b, so the difference is
  // positive and can be inverted.
  EXPECT_NEAR(InverseCentrePairDifference(a, b),
              16384.0 / (a[0] + a[1] - b[0] - b[1]), 1e-12);
}

// ---------------------------------------------------------------------------
// Kernels.

TEST(UnsharpIterate16, FixedPointMatchesTheFormulaAndBothFormsAgree) {
  // A fixed seed makes every run use the same samples, so a failure can be repeated.
  std::mt19937 rng(3);
  // The gains run from below 1 up to 127, just under the 128 where the float path takes over, and
  // include a negative one.
  for (float gain : {0.25f, 1.0f, 1.7f, 5.0f, 37.5f, 127.0f, -0.75f}) {
    for (uint32_t phase : {0u, 3u}) {
      // A width of 29 is not a multiple of eight, the number of 16-bit lanes in an SSE2 register,
      // so the leftover columns are compared as well.
      PaddedRows base(3, 29, phase), blur(3, 29, phase), dst(3, 29, phase);
      for (uint32_t r = 0; r < 3; ++r)
        for (int32_t c = -8; c < 37; ++c) {
          base.Row(r)[c] = int16_t(rng());
          blur.Row(r)[c] = int16_t(rng());
          dst.Row(r)[c] = int16_t(rng());
        }
      // The kernel overwrites its dst rows, so the copy must be taken before the first call to
      // give both forms the same input.
      PaddedRows dst2 = dst;
      PortableKernelSuite().UnsharpIterate16(base.Row(0), blur.Row(0),
                                             dst.Row(0), 3, 29, base.Step(),
                                             blur.Step(), dst.Step(), gain);
      SSE2KernelSuite().UnsharpIterate16(base.Row(0), blur.Row(0), dst2.Row(0),
                                         3, 29, base.Step(), blur.Step(),
                                         dst2.Step(), gain);
      uint32_t shift;
      int32_t q;
      fk_sharpen_kernels::UnsharpFixedPoint(gain, shift, q);
      // The gain is held as q / 2^shift. The limit keeps q within a signed 16-bit factor, and the
      // next check bounds the error by one step of that fraction.
      EXPECT_LE(q, 16384);
      EXPECT_NEAR(double(q) / double(1 << shift), gain, 1.0 / (1 << shift));
      for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 29; ++c) {
          // Both forms use the same integer arithmetic, so the comparison is exact and has no
          // tolerance.
          ASSERT_EQ(dst.At(r, c), dst2.At(r, c)) << gain << " " << c;
        }
    }
  }
  // One sample by hand: 100 + 0.5 * (300 - 100) = 200.
  PaddedRows base(1, 1), blur(1, 1), dst(1, 1);
  // The result is base + gain * (dst - blur), with dst serving as both input and output.
  base.At(0, 0) = 100;
  blur.At(0, 0) = 100;
  dst.At(0, 0) = 300;
  PortableKernelSuite().UnsharpIterate16(base.Row(0), blur.Row(0), dst.Row(0),
                                         1, 1, 0, 0, 0, 0.5f);
  EXPECT_EQ(dst.At(0, 0), 200);
}

TEST(UnsharpIterate16, GainsOf128AndMoreRunInFloatInBothForms) {
  for (bool sse2 : {false, true}) {
    const fk_kernel_suite& k = sse2 ? SSE2KernelSuite() : PortableKernelSuite();
    PaddedRows base(1, 4), blur(1, 4), dst(1, 4);
    // The columns test a rise, no change, a rise at high values and a fall below the range. A
    // difference of one code times 200 moves the result by 200 codes.
    const int16_t b[4] = {0, -100, 20000, -32768};
    const int16_t u[4] = {0, 0, 10, 5};
    const int16_t d[4] = {1, 0, 11, 4};
    for (uint32_t c = 0; c < 4; ++c) {
      base.At(0, c) = b[c];
      blur.At(0, c) = u[c];
      dst.At(0, c) = d[c];
    }
    k.UnsharpIterate16(base.Row(0), blur.Row(0), dst.Row(0), 1, 4, 0, 0, 0,
                       200.0f);
    for (uint32_t c = 0; c < 4; ++c) {
      // For column 0 this is 200 + 32768 + 0.5, which truncates to 32968 and gives 200 after the
      // offset is removed. Column 2 gives 20000 + 200 = 20200. Column 3 would land 200 below the
      // minimum and is clamped to -32768.
      const double v = (200.0 * (Offset16ToUnit(d[c]) - Offset16ToUnit(u[c])) +
                        Offset16ToUnit(b[c])) *
                           65535.0 +
                       0.5;
      const double want =
          std::clamp(std::trunc(v) - 32768.0, -32768.0, 32767.0);
      EXPECT_EQ(dst.At(0, c), int16_t(want)) << sse2 << " " << c;
    }
  }
}

// One row of 40 samples for each buffer the kernel takes. Copying the struct copies all of them,
// which is how the tests give two runs identical input or keep the state from before a run.
struct CaptureRow {
  PaddedRows p0{1, 40}, p1{1, 40}, p2{1, 40};
  PaddedRows y{1, 40}, it{1, 40}, bd{1, 40}, mk{1, 40}, lo{1, 40}, hi{1, 40};
  // There is a single row, so the row steps are 0. The kernel writes its result over the three
  // plane rows, so a second run on the same object would start from changed pixels.
  void Run(const fk_kernel_suite& k, const fk_capture_sharpen_params& p,
           uint32_t n = 40) {
    k.ApplyCaptureSharpen16(p0.Row(0), p1.Row(0), p2.Row(0), 0, y.Row(0),
                            it.Row(0), bd.Row(0), mk.Row(0), lo.Row(0),
                            hi.Row(0), 0, 1, n, &p);
  }
};

// Builds the kernel parameters from a few test numbers. The halo moves from 1 at detail 0 to h0 at
// detail 1: detail 0.5 with h0 = 4 gives halo 3 * 0.5 + 1 = 2.5 and q = 0.33 + 0.335 = 0.665.
fk_capture_sharpen_params Params(double detail, double h0, float m0,
                                 uint32_t preview = 0) {
  fk_capture_sharpen_params p;
  p.detail = float(detail);
  p.halo = float((h0 - 1) * detail + 1);
  p.q = 0.33f + 0.67f * float(detail);
  p.m0 = m0;
  p.previewMode = preview;
  return p;
}

// Fills all rows over the full 16-bit range. With neutral set, the second and third planes repeat
// the first, so each pixel is gray.
void FillRandom(CaptureRow& row, std::mt19937& rng, bool neutral = false) {
  std::uniform_int_distribution<int32_t> any(-32768, 32767);
  for (uint32_t c = 0; c < 40; ++c) {
    const int16_t r = int16_t(any(rng));
    row.p0.At(0, c) = r;
    row.p1.At(0, c) = neutral ? r : int16_t(any(rng));
    row.p2.At(0, c) = neutral ? r : int16_t(any(rng));
    row.y.At(0, c) = int16_t(any(rng));
    row.it.At(0, c) = int16_t(any(rng));
    row.bd.At(0, c) = int16_t(any(rng));
    row.mk.At(0, c) = int16_t(any(rng));
    // The two random values are sorted because the kernel takes them as the ends of a range, and
    // the lower end must not exceed the upper.
    const int16_t a = int16_t(any(rng)), b = int16_t(any(rng));
    row.lo.At(0, c) = std::min(a, b);
    row.hi.At(0, c) = std::max(a, b);
  }
}

TEST(ApplyCaptureSharpen16, NeutralStaysNeutralAndSSE2IsWithinOneCode) {
  std::mt19937 rng(11);
  int32_t worst = 0;
  for (int trial = 0; trial < 200; ++trial) {
    for (bool neutral : {true, false}) {
      CaptureRow a;
      FillRandom(a, rng, neutral);
      CaptureRow b = a;
      // The settings cycle with the trial number: detail and mask floor from 0 to 1 in quarters,
      // h0 from 1 to 7. As 5 and 7 share no factor, 200 trials meet all 35 pairs.
      const auto p =
          Params(trial % 5 * 0.25, 1 + trial % 7, 0.25f * (trial % 5));
      a.Run(PortableKernelSuite(), p);
      b.Run(SSE2KernelSuite(), p);
      for (uint32_t c = 0; c < 40; ++c) {
        if (neutral) {
          // A gray pixel must come out exactly gray, since even one code of difference between
          // planes would be a tint.
          ASSERT_EQ(a.p0.At(0, c), a.p1.At(0, c));
          ASSERT_EQ(a.p0.At(0, c), a.p2.At(0, c));
        }
        PaddedRows* pa[3] = {&a.p0, &a.p1, &a.p2};
        PaddedRows* pb[3] = {&b.p0, &b.p1, &b.p2};
        for (uint32_t i = 0; i < 3; ++i)
          worst = std::max(worst, std::abs(int32_t(pa[i]->At(0, c)) -
                                           int32_t(pb[i]->At(0, c))));
      }
    }
  }
  // The two forms may round differently in floating point, so one code is allowed, measured over
  // all planes and trials.
  EXPECT_LE(worst, 1);
}

TEST(ApplyCaptureSharpen16, BlackAndBrightHighlightsAreUnchanged) {
  std::mt19937 rng(5);
  for (bool sse2 : {false, true}) {
    CaptureRow row;
    FillRandom(row, rng);
    // Y0 = 0 everywhere, then Y0 at 0.97 and above in the second half.
    for (uint32_t c = 0; c < 40; ++c)
      row.y.At(0, c) =
          c < 20 ? int16_t(-32768) : Code(0.9702 + 0.0298 * (c - 20) / 19.0);
    // The copy is taken after the luminance row is set, so it holds exactly the pixels that go
    // into the kernel.
    CaptureRow before = row;
    row.Run(sse2 ? SSE2KernelSuite() : PortableKernelSuite(),
            Params(0.5, 4.0, 1.0f));
    // The other rows are random and the mask floor is 1, so the sharpening would show if it were
    // applied. The first 20 columns are black and the rest run from 0.9702 to 1.0; all must come
    // back bit for bit.
    for (uint32_t c = 0; c < 40; ++c) {
      EXPECT_EQ(row.p0.At(0, c), before.p0.At(0, c)) << sse2 << " " << c;
      EXPECT_EQ(row.p1.At(0, c), before.p1.At(0, c)) << sse2 << " " << c;
      EXPECT_EQ(row.p2.At(0, c), before.p2.At(0, c)) << sse2 << " " << c;
    }
  }
}

TEST(ApplyCaptureSharpen16, AtDetailOneTheHaloClampDoesNothing) {
  std::mt19937 rng(8);
  CaptureRow row;
  FillRandom(row, rng);
  // Both rows start from the same random data and will differ just in their clamp range.
  CaptureRow wide = row;
  for (uint32_t c = 0; c < 40; ++c) {
    // A narrow range that would clamp, and one that never does.
    row.lo.At(0, c) = row.y.At(0, c);
    // Equal ends leave no room for any change, so a working clamp would undo the sharpening
    // completely here.
    row.hi.At(0, c) = row.y.At(0, c);
    wide.lo.At(0, c) = -32768;
    wide.hi.At(0, c) = 32767;
  }
  // With detail 1 and h0 = 3 the halo is 3, so the result would differ if the clamp still had a
  // share in it.
  row.Run(PortableKernelSuite(), Params(1.0, 3.0, 1.0f));
  wide.Run(PortableKernelSuite(), Params(1.0, 3.0, 1.0f));
  for (uint32_t c = 0; c < 40; ++c)
    ASSERT_EQ(row.p0.At(0, c), wide.p0.At(0, c));
}

TEST(ApplyCaptureSharpen16, DetailPreviewShowsTheChangeAroundGray) {
  for (bool sse2 : {false, true}) {
    CaptureRow row;
    for (uint32_t c = 0; c < 40; ++c) {
      row.y.At(0, c) = Code(0.5);
      // Both sharpened rows hold the same value, so the change grows evenly from 0 at column 0 to
      // 0.156 at column 39.
      row.it.At(0, c) = row.bd.At(0, c) = Code(0.5 + 0.004 * c);
      row.lo.At(0, c) = -32768;
      row.hi.At(0, c) = 32767;
      // A full mask and the widest clamp range leave the change itself as the sole thing that
      // shapes the result.
      row.mk.At(0, c) = 32767;
    }
    row.Run(sse2 ? SSE2KernelSuite() : PortableKernelSuite(),
            Params(0.5, 1.0, 1.0f, 2));
    for (uint32_t c = 0; c < 40; ++c) {
      const double d = 0.004 * c;
      // No change shows as 0.7, and larger ones are compressed: at column 25, d = 0.1 gives 0.7 +
      // 0.1 / 1.3, about 0.777. The planes were not filled, as the preview does not depend on
      // them.
      const double want = 0.7 + d / (1 + 3 * d);
      EXPECT_NEAR(Offset16ToUnit(row.p0.At(0, c)), want, 2e-5) << c;
      EXPECT_EQ(row.p1.At(0, c), row.p0.At(0, c));
      EXPECT_EQ(row.p2.At(0, c), row.p0.At(0, c));
    }
  }
}

TEST(EdgeMaskFromMinMax16, FlatIsZeroAndSSE2IsWithinFourCodes) {
  std::mt19937 rng(2);
  int32_t worst = 0;
  for (float gain : {0.5f, 4.0f, 30.0f, 300.0f}) {
    PaddedRows lo(1, 61, 5), a(1, 61, 5), b(1, 61, 5);
    for (uint32_t c = 0; c < 61; ++c) {
      const int16_t x = int16_t(rng()), y = int16_t(rng());
      lo.At(0, c) = std::min(x, y);
      // In every tenth column the maximum equals the minimum, a flat neighbourhood whose mask must
      // be zero at any gain. Elsewhere the two random values are sorted.
      a.At(0, c) = c % 10 == 0 ? lo.At(0, c) : std::max(x, y);
    }
    // The mask is written over the row of maxima, so the second form needs its own copy made
    // beforehand.
    b = a;
    PortableKernelSuite().EdgeMaskFromMinMax16(lo.Row(0), a.Row(0), 61, gain);
    SSE2KernelSuite().EdgeMaskFromMinMax16(lo.Row(0), b.Row(0), 61, gain);
    for (uint32_t c = 0; c < 61; ++c) {
      if (c % 10 == 0) {
        EXPECT_EQ(a.At(0, c), -32768);
      }
      worst = std::max(worst, std::abs(a.At(0, c) - b.At(0, c)));
    }
  }
  EXPECT_LE(worst, 4);
  // The whole range at gain 1 is the full mask.
  PaddedRows lo(1, 1), hi(1, 1);
  lo.At(0, 0) = -32768;
  hi.At(0, 0) = 32767;
  PortableKernelSuite().EdgeMaskFromMinMax16(lo.Row(0), hi.Row(0), 1, 1.0f);
  EXPECT_EQ(hi.At(0, 0), 32767);
}

// ---------------------------------------------------------------------------
// The stage in a pipe.

// The stage with a fixed local-sharpness amount everywhere.
class LocalSharpen3 : public fk_stage_sharpen_3 {
 public:
  // The correction list stays empty, and the amount comes from the two overrides below instead.
  LocalSharpen3(dng_host& host, const fk_sharpen_3_inputs& in, float amount)
      : fk_stage_sharpen_3(host.Allocator(), fk_local_corrections(),
                           fk_mask_set(dng_rect_int32(0, 0, 64, 64), 1.0), in),
        fAmountEverywhere(amount) {}
  // Hands out the fixed amount and returns false. The mask rendering below writes the same number,
  // so the stage sees one amount whichever way it asks.
  bool MaskAmountInArea(uint32_t, const dng_rect_int32&,
                        float& amount) const override {
    amount = fAmountEverywhere;
    return false;
  }
  // Writes the amount into each pixel of the requested area, as a mask would that is uniform
  // across the image.
  bool RenderMaskArea(uint32_t, const dng_rect_int32& area,
                      dng_pixel_buffer& buffer, void*) const override {
    for (int32_t r = area.t; r < area.b; ++r)
      for (int32_t c = area.l; c < area.r; ++c)
        *static_cast<float*>(buffer.DirtyPixel(r, c, 0)) = fAmountEverywhere;
    return true;
  }
  float fAmountEverywhere;
};

// A vertical step edge in gray with a little colour on the bright side.
std::unique_ptr<dng_simple_image> StepImage() {
  // The step lies between columns 39 and 40. The dark side is 12000 in all planes, the bright side
  // 40000, 42000 and 44000.
  return fktest::MakeImage({0, 0, 48, 80}, 3,
                           [](int32_t, int32_t c, uint32_t p) {
                             return uint16_t(c < 40 ? 12000 : 40000 + 2000 * p);
                           });
}

TEST(CaptureSharpenStage, AStepEdgeGainsContrastAndThreadsAgree) {
  dng_host host;
  fk_sharpen_3_inputs in;
  in.sharpness = 80;
  in.detail = 50;
  auto image = StepImage();
  fk_stage_sharpen_3 stage = MakeStage(host, in);
  // One thread and four must give identical pixels, so the output cannot depend on how the work is
  // divided.
  auto one = fktest::RunStage(*image, stage, 1, 32);
  auto four = fktest::RunStage(*image, stage, 4, 24);
  for (int32_t r = 0; r < 48; ++r)
    for (int32_t c = 0; c < 80; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        ASSERT_EQ(At(*one, r, c, p), At(*four, r, c, p));
  // Darker just before the edge, brighter just after it, flat far away.
  EXPECT_LT(At(*one, 20, 39, 0), 12000 - 200);
  EXPECT_GT(At(*one, 20, 40, 0), 40000 + 200);
  // Column 5 is 35 columns away from the edge, so nothing but the rounding of the encoding may
  // show there.
  EXPECT_NEAR(At(*one, 20, 5, 0), 12000, 8);
  // Colour is kept: the planes keep their ratio on the bright side.
  const double ratio = double(At(*one, 20, 40, 2)) / At(*one, 20, 40, 0);
  // The expected ratio is 1.1, that of the source. Sharpening each plane on its own would shift
  // it.
  EXPECT_NEAR(ratio, 44000.0 / 40000.0, 0.01);
}

TEST(CaptureSharpenStage, BothKernelFormsGiveNearlyTheSameImage) {
  dng_host host;
  fk_sharpen_3_inputs in;
  in.sharpness = 100;
  in.edge = 20;
  in.detail = 70;
  auto image = fktest::MakeImage({0, 0, 40, 70}, 3,
                                 [](int32_t r, int32_t c, uint32_t p) {
                                   // Dividing the coordinates makes blocks of three rows by two
                                   // columns, which gives the edge mask both flat spots and steps.
                                   return fktest::Pattern(r / 3, c / 2, p);
                                 });
  std::unique_ptr<dng_simple_image> out[2];
  for (bool sse2 : {false, true}) {
    KernelForm form(sse2);
    fk_stage_sharpen_3 stage = MakeStage(host, in);
    // The bool serves as index: 0 holds the portable result and 1 the SSE2 one.
    out[sse2] = fktest::RunStage(*image, stage, 2, 32);
  }
  int32_t worst = 0;
  for (int32_t r = 0; r < 40; ++r)
    for (int32_t c = 0; c < 70; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        worst = std::max(worst, std::abs(int32_t(At(*out[0], r, c, p)) -
                                         int32_t(At(*out[1], r, c, p))));
  // A code of the gamma 1.8 encoding is several linear codes in the light.
  EXPECT_LE(worst, 64);
}

TEST(CaptureSharpenStage, EveryPreviewIsGray) {
  dng_host host;
  auto image = StepImage();
  for (uint32_t mode = 1; mode <= 4; ++mode) {
    fk_sharpen_3_inputs in;
    in.previewMode = mode;
    // A nonzero edge setting switches the edge mask on, so the mask preview has something to show.
    in.edge = 30;
    fk_stage_sharpen_3 stage = MakeStage(host, in);
    auto out = fktest::RunStage(*image, stage);
    for (int32_t r = 0; r < 48; r += 7)
      for (int32_t c = 0; c < 80; ++c) {
        // The bright side of the source is coloured, so equal planes must come from the preview
        // itself and not from the input.
        ASSERT_EQ(At(*out, r, c, 0), At(*out, r, c, 1)) << mode;
        ASSERT_EQ(At(*out, r, c, 0), At(*out, r, c, 2)) << mode;
      }
  }
}

TEST(CaptureSharpenStage, LocalAmountsBlurKeepOrSharpen) {
  dng_host host;
  auto image = StepImage();
  fk_sharpen_3_inputs in;
  // The global Sharpness is 0 for all three stages, so any change in the image comes from the
  // local amount.
  in.sharpness = 0;
  in.usesLocalSharpness = true;
  // Exactly -0.5: unsharpened, only the encoding round trip.
  LocalSharpen3 keep(host, in, -0.5f);
  auto kept = fktest::RunStage(*image, keep);
  // The expected pixels pass through the stage's own encode and decode tables, because the round
  // trip can move a code slightly even when nothing is filtered.
  const uint16_t* enc = keep.EncodeTable();
  const uint16_t* dec = keep.DecodeTable();
  for (int32_t r = 0; r < 48; r += 5)
    for (int32_t c = 0; c < 80; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        ASSERT_EQ(At(*kept, r, c, p), dec[enc[At(*image, r, c, p)]]);
  // Strongly negative: the edge is blurred, so the dark side brightens.
  LocalSharpen3 blur(host, in, -4.0f);
  auto blurred = fktest::RunStage(*image, blur);
  // Column 39 is the last dark one. A blur mixes in the bright side and lifts it, whereas
  // sharpening, tested below, pushes it down.
  EXPECT_GT(At(*blurred, 20, 39, 0), At(*kept, 20, 39, 0) + 1000);
  // Positive with Sharpness 0 still sharpens.
  LocalSharpen3 more(host, in, 1.0f);
  auto sharpened = fktest::RunStage(*image, more);
  EXPECT_LT(At(*sharpened, 20, 39, 0), At(*kept, 20, 39, 0) - 100);
  EXPECT_GT(At(*sharpened, 20, 40, 0), At(*kept, 20, 40, 0) + 100);
}

TEST(CaptureSharpenStage, BlackStaysBlackAndFlatGrayStaysNeutral) {
  dng_host host;
  fk_sharpen_3_inputs in;
  in.sharpness = 150;
  // No edge mask is used, so the strong setting acts on the flat areas too and would reveal any
  // drift.
  in.edge = 0;
  for (uint16_t v : {uint16_t(0), uint16_t(30000)}) {
    auto image = fktest::MakeImage(
        {0, 0, 20, 30}, 3, [v](int32_t, int32_t, uint32_t) { return v; });
    fk_stage_sharpen_3 stage = MakeStage(host, in);
    auto out = fktest::RunStage(*image, stage);
    // In a flat image there is nothing to sharpen, so the round trip through the tables is the
    // whole effect, borders included.
    const uint16_t want = stage.DecodeTable()[stage.EncodeTable()[v]];
    for (int32_t r = 0; r < 20; ++r)
      for (int32_t c = 0; c < 30; ++c)
        for (uint32_t p = 0; p < 3; ++p) ASSERT_EQ(At(*out, r, c, p), want);
    if (v == 0) {
      EXPECT_EQ(want, 0);
    }
  }
}

TEST(BlurByNegativeLocalSharpness, MinusHalfCopiesAndLowerAmountsAverageADisk) {
  const dng_rect_int32 area(0, 0, 1, 3);
  // The three target pixels grown by 16 on each side, which is the largest radius the blur may
  // use.
  const dng_rect_int32 src(-16, -16, 17, 19);
  // The scratch buffer has 11 planes because the blurred result goes into planes 8 to 10.
  fktest::ExactBlock ib(fk_pipe_buffer_16::SpaceNeeded(src.Size(), 3));
  fktest::ExactBlock sb(fk_pipe_buffer_16::SpaceNeeded(src.Size(), 11));
  fktest::ExactBlock mb(fk_pipe_buffer_32::SpaceNeeded(src.Size(), 1));
  fk_pipe_buffer_16 image, scratch;
  fk_pipe_buffer_32 amounts;
  image.Initialize(src, 3, ib, true);
  scratch.Initialize(src, 11, sb, true);
  amounts.Initialize(src, 1, mb);
  // One bright pixel at (0, 0) on a background of -1000: how far it lifts a mean tells how many
  // pixels were averaged.
  for (int32_t r = src.t; r < src.b; ++r)
    for (int32_t c = src.l; c < src.r; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        *image.Signed(r, c, p) = int16_t(r == 0 && c == 0 ? 10000 : -1000);
  *amounts.Pixel(0, 0) = -0.5f;
  *amounts.Pixel(0, 1) = -1.0f;
  *amounts.Pixel(0, 2) = -30.0f;
  fk_stage_sharpen_3::BlurByNegativeLocalSharpness(image, amounts, scratch, 8,
                                                   area, 16.0);
  // At -0.5 the radius is 16 * sqrt(1 - 2^0.5 * 2^-0.5) = 0, so the pixel is copied unchanged.
  EXPECT_EQ(*scratch.Signed(0, 0, 8), 10000);
  // Amount -1: radius 16 sqrt(1 - 2^-0.5); the disk counted here.
  const double rad = 16.0 * std::sqrt(1.0 - FastPow2(0.5f) * FastPow2(-1.0f));
  // The radius works out as 16 * sqrt(1 - 0.7071), about 8.66. Offsets are taken from the pixel
  // (0, 1), so the bright one sits at k = 0, l = -1.
  int32_t count = 0;
  bool hit = false;
  for (int32_t k = -16; k <= 16; ++k)
    for (int32_t l = -16; l <= 16; ++l)
      if ((k * k + l * l) <= rad * rad + 1e-6) {
        ++count;
        hit = hit || (k == 0 && l == -1);
      }
  // The mean below assumes that exactly one pixel of the disk is bright, so this must hold first.
  ASSERT_TRUE(hit);
  const double mean = (10000.0 + (count - 1) * -1000.0) / count;
  for (uint32_t p = 8; p < 11; ++p)
    EXPECT_NEAR(*scratch.Signed(0, 1, p), mean, 0.5 + 1.0);
  // The widest disk: radius 16 around (0, 2).
  EXPECT_GT(*scratch.Signed(0, 2, 8), -1000);
  // At amount -30 the radius is practically 16 and the disk holds about 800 pixels. The bright one
  // lifts the mean by roughly 11000 / 800, or 14 codes, which lies between the two limits.
  EXPECT_LT(*scratch.Signed(0, 2, 8), -900);
}

}  // namespace capture_sharpen_test
