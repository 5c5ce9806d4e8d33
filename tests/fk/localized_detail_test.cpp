// Clarity's localized stage: its blur tables by render level, the blend
// and strength it derives from them, the areas it forwards, the path it
// shares bit for bit with the global stage, negative and painted clarity,
// local sharpness for older process versions, and the kernel entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/detail/fk_local_contrast.h"
#include "fk/pipe/fk_image.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "pipe_test_stages.h"

namespace localized_detail_test {

using fktest::RecordingSink;
using fktest::TestPipe;
using fktest::ThreadedHost;

const dng_rect_int32 kImage(0, 0, 60, 80);

std::unique_ptr<dng_image> SmallImage(int16_t value) {
  auto small =
      std::make_unique<fk_image>(dng_rect_int32(0, 0, 12, 16), 1,
                                 kPixelType_int16, DefaultMemoryAllocator());
  small->FillConstant(uint16_t(value), small->Bounds());
  return small;
}

// The localized stage with constant clarity and sharpness masks (none when
// `hasMask` is false, as the default base reports).
class MaskedDetail : public fk_stage_localized_detail {
 public:
  MaskedDetail(dng_host& host, uint32_t level, bool legacy, double clarity,
               int16_t blur, bool hasMask = false, float clarityMask = 0.0f,
               float sharpnessMask = 0.0f)
      : fk_stage_localized_detail(host, fk_local_corrections(),
                                  fk_mask_set(kImage, 80.0 / 60.0), level,
                                  legacy, clarity, SmallImage(blur), kImage),
        fHasMask(hasMask) {
    fMask[0] = clarityMask;
    fMask[1] = sharpnessMask;
  }
  bool MaskAmountInArea(uint32_t n, const dng_rect_int32& area,
                        float& amount) const override {
    if (!fHasMask)
      return fk_stage_localized_detail::MaskAmountInArea(n, area, amount);
    amount = Mask(n);
    return fUniform;
  }
  bool RenderMaskArea(uint32_t n, const dng_rect_int32& area,
                      dng_pixel_buffer& buffer, void* scratch) const override {
    if (!fHasMask)
      return fk_stage_localized_detail::RenderMaskArea(n, area, buffer,
                                                       scratch);
    for (int32_t r = area.t; r < area.b; ++r)
      for (int32_t c = area.l; c < area.r; ++c)
        *static_cast<float*>(buffer.DirtyPixel(r, c, 0)) = Mask(n);
    return true;
  }
  float Mask(uint32_t n) const {
    return n == fk_local_clarity ? fMask[0]
                                 : (n == fk_local_sharpness ? fMask[1] : 0.0f);
  }
  bool fHasMask;
  // Whether the masks report themselves constant over a tile.
  bool fUniform = true;
  float fMask[2];
};

// A vertical edge with a little colour and a slow vertical ramp.
class EdgeSource : public fk_pipe_stage {
 public:
  EdgeSource() {
    fSupports16 = true;
    fAcceptsSigned16 = true;
    fDstPlanes = 3;
  }
  static int16_t Value(int32_t r, int32_t c, uint32_t p) {
    const int32_t base = c < 40 ? -9000 : 7000;
    return int16_t(base + 40 * r + 600 * int32_t(p));
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    // Without a signed-only stage after it the pipe may pick unsigned.
    const uint16_t flip = b.IsSigned() ? 0 : 0x8000;
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < 3; ++p)
        for (int32_t c = a.l; c < a.r; ++c)
          *b.Unsigned(r, c, p) = uint16_t(Value(r, c, p)) ^ flip;
  }
};

using Samples = std::map<uint64_t, uint16_t>;

Samples RunStage(std::unique_ptr<fk_pipe_stage> stage, uint32_t threads = 1,
                 int32_t tile = 64) {
  ThreadedHost host;
  TestPipe pipe(threads);
  pipe.Append(new EdgeSource(), true);
  if (stage) pipe.Append(std::move(stage));
  auto* sink = new RecordingSink(3, true, false);
  pipe.Append(sink, true);
  pipe.fTileSize = tile;
  pipe.Run(host, kImage, 1);
  return sink->fSamples;
}

uint16_t At(const Samples& s, int32_t r, int32_t c, uint32_t p) {
  return s.at(RecordingSink::Key(r, c, p));
}

int32_t WorstDifference(const Samples& a, const Samples& b) {
  int32_t worst = 0;
  for (const auto& [key, v] : a)
    worst = std::max(worst, std::abs(int32_t(v) - int32_t(b.at(key))));
  return worst;
}

TEST(LocalizedDetailStage, BlurRadiiFollowTheRenderLevel) {
  ThreadedHost host;
  struct Case {
    uint32_t level;
    uint32_t fine, coarse;
  };
  for (const Case& c : {Case{0, 2, 4}, Case{3, 0, 0}, Case{5, 0, 0}}) {
    MaskedDetail stage(host, c.level, false, -0.5, 0);
    EXPECT_EQ(stage.FineRadius(), c.fine) << c.level;
    if (c.level == 0) {
      EXPECT_EQ(stage.CoarseRadius(), c.coarse);
    }
    EXPECT_EQ(stage.Margin(),
              std::max({stage.FineRadius(), 1u, stage.CoarseRadius()}));
    EXPECT_EQ(stage.SrcArea(kImage),
              dng_rect_int32(-int32_t(stage.Margin()), -int32_t(stage.Margin()),
                             60 + int32_t(stage.Margin()),
                             80 + int32_t(stage.Margin())));
  }
  // With both blurs the identity the blend is 0.75 and there is no
  // band-pass to match.
  MaskedDetail flat(host, 6, false, -0.5, 0);
  EXPECT_EQ(flat.FineRadius(), 0u);
  EXPECT_EQ(flat.CoarseRadius(), 0u);
  EXPECT_FLOAT_EQ(flat.Mix(), 0.75f);
  EXPECT_EQ(flat.Strength(), 0.0f);
}

TEST(LocalizedDetailStage, BlendAndStrengthComeFromTheTables) {
  ThreadedHost host;
  MaskedDetail stage(host, 0, false, -0.5, 0);
  EXPECT_FLOAT_EQ(stage.Amount(), -0.25f);
  const int16_t* f = stage.FineTable();
  const int16_t* k = stage.CoarseTable();
  const double c1 = f[0] / 16384.0, K = std::pow(k[0] / 16384.0, 2);
  const double N = float(0.75 * (c1 * c1 - K) / (1.0 - K));
  EXPECT_FLOAT_EQ(stage.Mix(), float(N));
  EXPECT_GT(stage.Mix(), 0.0f);
  EXPECT_LT(stage.Mix(), 0.75f);
  // b_i and a_i: what is left of each table beyond distance i - 1 (within
  // its radius).
  const double b1 = 1.0 - f[1] / 16384.0, b2 = 1.0;
  const double a1 = 1.0 - (k[1] + k[2] + k[3]) / 16384.0;
  const double a2 = 1.0 - (k[2] + k[3]) / 16384.0;
  const double S = ((b1 - a1) + (b2 - a2)) /
                   ((b1 - (N + (1 - N) * a1)) + (b2 - (N + (1 - N) * a2)));
  EXPECT_FLOAT_EQ(stage.Strength(), float(S));
}

TEST(LocalizedDetailStage, ForwardsClarityChangesAndSharpnessWhenLegacy) {
  ThreadedHost host;
  for (bool legacy : {false, true}) {
    MaskedDetail stage(host, 0, legacy, -0.5, 0);
    const int32_t g = int32_t(stage.Margin());
    fk_local_change_lists changes;
    changes.fLists[fk_local_clarity].push_back(dng_rect_int32(1, 2, 3, 4));
    changes.fLists[fk_local_sharpness].push_back(dng_rect_int32(5, 6, 7, 8));
    changes.fLists[0].push_back(dng_rect_int32(9, 9, 10, 10));
    fk_area_list list{dng_rect_int32(10, 10, 20, 20)};
    stage.ForwardAreaList(list, changes);
    fk_area_list expect{dng_rect_int32(10 - g, 10 - g, 20 + g, 20 + g),
                        dng_rect_int32(1, 2, 3, 4)};
    if (legacy) expect.push_back(dng_rect_int32(5, 6, 7, 8));
    EXPECT_EQ(list, expect) << legacy;
  }
}

TEST(LocalizedDetailStage, PositiveClarityWithoutMasksMatchesTheGlobalStage) {
  ThreadedHost host;
  for (int16_t blur : {int16_t(-4000), int16_t(0), int16_t(9000)})
    for (double clarity : {0.35, 1.0}) {
      const Samples global = RunStage(std::make_unique<fk_stage_local_contrast>(
          host, clarity, SmallImage(blur), kImage));
      for (bool legacy : {false, true}) {
        const Samples local = RunStage(
            std::make_unique<MaskedDetail>(host, 0, legacy, clarity, blur), 3,
            13);
        EXPECT_EQ(local, global) << blur << " " << clarity << " " << legacy;
      }
      // Masks that are 0 over the tile take the same path.
      EXPECT_EQ(RunStage(std::make_unique<MaskedDetail>(
                    host, 0, true, clarity, blur, true, 0.0f, 0.0f)),
                global);
      // Masks rendered as zeros without saying so take the kernel's path,
      // which computes the same in single precision on its own table.
      auto rendered = std::make_unique<MaskedDetail>(host, 0, true, clarity,
                                                     blur, true, 0.0f, 0.0f);
      rendered->fUniform = false;
      EXPECT_LE(WorstDifference(RunStage(std::move(rendered)), global), 4);
    }
}

TEST(LocalizedDetailStage, ClarityZeroWithZeroMasksLeavesTheTile) {
  ThreadedHost host;
  const Samples plain = RunStage(nullptr);
  EXPECT_EQ(RunStage(std::make_unique<MaskedDetail>(host, 0, true, 0.0, 5000)),
            plain);
  EXPECT_EQ(RunStage(std::make_unique<MaskedDetail>(host, 0, true, 0.0, 5000,
                                                    true, 0.0f, 0.0f)),
            plain);
}

TEST(LocalizedDetailStage, NegativeClarityPullsTowardsTheBlurAnyTiling) {
  ThreadedHost host;
  const Samples plain = RunStage(nullptr);
  const Samples a =
      RunStage(std::make_unique<MaskedDetail>(host, 0, false, -0.8, 0), 1, 64);
  const Samples b =
      RunStage(std::make_unique<MaskedDetail>(host, 0, false, -0.8, 0), 3, 13);
  EXPECT_EQ(a, b);
  // Against a mid-grey blur the dark half lightens and the bright half
  // darkens, in every channel by one common gain.
  for (int32_t r : {0, 30, 59}) {
    for (uint32_t p = 0; p < 3; ++p) {
      EXPECT_GT(At(a, r, 10, p), At(plain, r, 10, p)) << r << " " << p;
      EXPECT_LT(At(a, r, 70, p), At(plain, r, 70, p)) << r << " " << p;
    }
    const double g0 = double(At(a, r, 10, 0)) / At(plain, r, 10, 0);
    const double g2 = double(At(a, r, 10, 2)) / At(plain, r, 10, 2);
    EXPECT_NEAR(g0, g2, 2e-3);
  }
}

TEST(LocalizedDetailStage, PaintedClarityActsLikeTheGlobalAmount) {
  ThreadedHost host;
  // 0.5859375 q = -1 halves the contrast factor: Clarity -100's.
  const float q = -1.0f / 0.5859375f;
  const Samples global =
      RunStage(std::make_unique<MaskedDetail>(host, 0, false, -1.0, 3000));
  const Samples painted = RunStage(
      std::make_unique<MaskedDetail>(host, 0, false, 0.0, 3000, true, q, 0.0f));
  EXPECT_LE(WorstDifference(painted, global), 1);
  EXPECT_NE(painted, RunStage(nullptr));
}

TEST(LocalizedDetailStage, SkippingTheBlursWithoutSharpnessChangesNothing) {
  ThreadedHost host;
  // Uniform zero masks skip the fine and coarse blurs; zero masks that
  // only show when rendered run them. Both give the same tile.
  for (bool legacy : {false, true})
    for (float q : {0.0f, 0.8f}) {
      const Samples skipped = RunStage(std::make_unique<MaskedDetail>(
          host, 0, legacy, -0.6, 2000, true, q, 0.0f));
      auto rendered = std::make_unique<MaskedDetail>(host, 0, legacy, -0.6,
                                                     2000, true, q, 0.0f);
      rendered->fUniform = false;
      EXPECT_EQ(RunStage(std::move(rendered), 3, 13), skipped)
          << legacy << " " << q;
    }
}

TEST(LocalizedDetailStage, LocalSharpnessOnlyForOlderProcessVersions) {
  ThreadedHost host;
  const Samples plain = RunStage(nullptr);
  // Clarity 0 with a positive sharpness mask: the modern stage leaves the
  // tile alone; the legacy one sharpens the edge and leaves flat parts.
  const Samples modern = RunStage(
      std::make_unique<MaskedDetail>(host, 0, false, 0.0, 0, true, 0.0f, 1.0f));
  EXPECT_EQ(modern, plain);
  const Samples legacy = RunStage(
      std::make_unique<MaskedDetail>(host, 0, true, 0.0, 0, true, 0.0f, 1.0f));
  EXPECT_EQ(legacy, RunStage(std::make_unique<MaskedDetail>(
                                 host, 0, true, 0.0, 0, true, 0.0f, 1.0f),
                             3, 13));
  for (int32_t r : {5, 30}) {
    EXPECT_LT(At(legacy, r, 39, 1), At(plain, r, 39, 1));
    EXPECT_GT(At(legacy, r, 40, 1), At(plain, r, 40, 1));
    for (int32_t c : {10, 70})
      for (uint32_t p = 0; p < 3; ++p)
        EXPECT_NEAR(At(legacy, r, c, p), At(plain, r, c, p), 1);
  }
}

TEST(ApplyLocalizedDetail16, NoAmountNoMaskKeepsAndBlackStaysBlack) {
  struct Case {
    int16_t y;
    float amount, clarity, sharpness;
    bool unchanged;
  };
  const Case cases[] = {
      {-5000, 0.0f, 0.0f, 0.0f, true},   {-32768, -0.5f, 0.0f, 0.0f, true},
      {-32768, 0.0f, 1.0f, 1.0f, true},  {-32768, 0.5f, -1.0f, 2.0f, true},
      {-5000, -0.5f, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    int16_t p[3] = {c.y, c.y, c.y};
    const int16_t y = c.y, blur = 12000, fine = int16_t(c.y + 500),
                  coarse = int16_t(c.y - 500);
    ApplyLocalizedDetail16(&p[0], &p[1], &p[2], 1, &y, 1, &blur, 1, &c.clarity,
                           1, &fine, 1, &coarse, 1, &c.sharpness, 1, 1, 1,
                           c.amount, 0.5f, 1.0f);
    for (int16_t v : p) {
      if (c.unchanged)
        EXPECT_EQ(v, c.y) << c.amount;
      else
        EXPECT_NE(v, c.y) << c.amount;
    }
  }
}

}  // namespace localized_detail_test
