// Black preservation and black-only grey: the ramp matching (with a flat
// start), the two colour corrections on their own, and the rebuilt
// transforms between presses made with the engine's CMYK profile maker.
#include "chrel/icc/chrel_black_preservation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/icc/chrel_engine_transform.h"
#include "optimize_test_util.h"
#include "tests/outside_data.h"
#include "transform_test_util.h"

namespace black_preservation_test {

using namespace chrel;
using chreltest::C;

TEST(MatchRamp, EqualRampsMatchLevelForLevel) {
  uint16_t src[16], dst[256], out[16];
  for (int u = 0; u < 16; ++u) src[u] = uint16_t(u * 2000);
  for (int j = 0; j < 256; ++j) dst[j] = uint16_t(j * 2000 / 17);
  MatchRamp(16, src, 256, dst, out);
  for (int u = 0; u < 16; ++u) EXPECT_NEAR(out[u], u * 32768.0 / 15, 1.0) << u;
}

TEST(MatchRamp, RampsAreMovedToStartAtZero) {
  // Both ramps start at 1500; after the shift the ends still meet.
  const uint16_t src[4] = {1500, 2000, 3000, 4000};
  const uint16_t dst[4] = {1500, 2500, 3500, 4000};
  uint16_t out[4];
  MatchRamp(4, src, 4, dst, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[3], 32768);
  // Source 2000 - 500 x 2 = 1000 lies at 1 + 0 of the shifted destination
  // (0, 1500, 3000, 4000) ... at 1000 / 1500 of the first step.
  EXPECT_EQ(out[1], uint16_t(1000.0 / 1500 * 32768 / 3 + 0.5));
}

TEST(MatchRamp, AFlatStartAnswersTheLowerPosition) {
  // Full black and the next two levels print the same: no division by 0.
  uint16_t dst[8] = {0, 0, 0, 1000, 2000, 3000, 4000, 5000};
  const uint16_t src[3] = {0, 500, 5000};
  uint16_t out[3];
  MatchRamp(3, src, 8, dst, out);
  EXPECT_EQ(out[0], 0) << "j - 1 at the first equal pair";
  EXPECT_EQ(out[1], uint16_t(2.5 * 32768 / 7 + 0.5));
  EXPECT_EQ(out[2], 32768);
  // A flat stretch in the middle: a value equal to it takes its start.
  uint16_t mid[6] = {0, 1000, 2000, 2000, 2000, 3000};
  const uint16_t v[2] = {0, 2000};
  MatchRamp(2, v, 6, mid, out);
  EXPECT_EQ(out[1], uint16_t(2 * 32768.0 / 5 + 0.5));
}

ChrelFloat4 F4(float c, float m, float y, float k) {
  return ChrelFloat4::Make(c, m, y, k);
}

TEST(BlackCorrections, ShiftTowardPrimaryFadesOverAQuarter) {
  const ChrelFloat4 ref = F4(0.8f, 0.1f, 0.05f, 0.1f);
  const ChrelFloat4 target = F4(0.9f, 0, 0, 0);
  struct Case {
    ChrelFloat4 colour;
    float w;
  };
  const Case cases[] = {{ref, 1.0f},
                        {F4(0.8f, 0.2f, 0.05f, 0.1f), 0.6f},
                        {F4(0.8f, 0.35f, 0.05f, 0.1f), 0.0f},
                        {F4(0.2f, 0.1f, 0.05f, 0.1f), 0.0f}};
  for (const Case& c : cases) {
    const ChrelFloat4 r = ShiftTowardPrimary(c.colour, ref, target);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(r.v[i],
                  std::clamp(c.colour.v[i] + c.w * (target.v[i] - ref.v[i]),
                             0.0f, 1.0f),
                  1e-6f)
          << i;
  }
}

TEST(BlackCorrections, PullTowardBlackOnly) {
  const ChrelFloat4 ref = F4(0.3f, 0.25f, 0.25f, 0.6f);
  const ChrelFloat4 target = F4(0, 0, 0, 0.8f);
  // The black-only colour itself goes all the way.
  const ChrelFloat4 r = PullTowardBlackOnly(ref, 0.0f, ref, target);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.v[i], target.v[i], 1e-5f) << i;
  // More black than the target: left alone.
  const ChrelFloat4 dark = F4(0.3f, 0.2f, 0.2f, 0.9f);
  const ChrelFloat4 same = PullTowardBlackOnly(dark, 0.0f, ref, target);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(same.v[i], dark.v[i]);
  // A reference with less ink than the target in C, M or Y: left alone.
  const ChrelFloat4 other =
      PullTowardBlackOnly(ref, 0.0f, F4(0, 0, 0, 0.5f), F4(0.1f, 0, 0, 0.8f));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(other.v[i], ref.v[i]);
  // A saturated colour (weight large against its distance): left alone.
  const ChrelFloat4 vivid = F4(0.9f, 0.1f, 0.2f, 0.5f);
  const ChrelFloat4 kept = PullTowardBlackOnly(vivid, 1.0f, ref, target);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(kept.v[i], vivid.v[i]);
  // A colour near the reference moves toward the target, no ink rises
  // except black.
  const ChrelFloat4 near = F4(0.32f, 0.26f, 0.25f, 0.6f);
  const ChrelFloat4 moved = PullTowardBlackOnly(near, 0.02f, ref, target);
  EXPECT_GT(moved.v[3], near.v[3]);
  for (int i = 0; i < 3; ++i) EXPECT_LE(moved.v[i], near.v[i]);
}

class BlackPreservationTest : public chreltest::OptimizeFixture {
 protected:
  // "CMYK" pixels of grid levels (c, m, y, k) of 15.
  static std::vector<uint16_t> Levels(
      const std::vector<std::array<int, 4>>& levels) {
    std::vector<uint16_t> p;
    for (const auto& l : levels)
      for (int ch = 0; ch < 4; ++ch)
        p.push_back(uint16_t(0x8000 - std::lround(l[ch] * 32768.0 / 15)));
    return p;
  }
  static double Ink(uint16_t v) { return (32768.0 - v) / 32768.0; }
  // The Y of "CMYK" pixels in `profile`.
  std::vector<double> Luminance(ChrelProfile* profile,
                                const std::vector<uint16_t>& cmyk) {
    ChrelRef<ChrelProfile> xyz(ChrelBuiltinPCSXYZProfile(context_));
    std::vector<uint16_t> out(cmyk.size());
    Engine(profile, xyz.Get())
        ->ApplyToBuffers(cmyk.data(), out.data(), uint32_t(cmyk.size() / 4),
                         C("CMYK"), C("PXYZ"), false);
    std::vector<double> y;
    for (size_t i = 0; i < out.size(); i += 4) y.push_back(out[i + 2]);
    return y;
  }
  ChrelTransform* Preserving(ChrelProfile* a, ChrelProfile* b, bool primaries) {
    ChrelEngineRequest r;
    r.source = a;
    r.destination = b;
    r.intent = 1;
    r.preserveBlack = 1;
    r.preservePrimaries = primaries;
    return Engine(r);
  }
};

TEST_F(BlackPreservationTest, BlackOnlyStaysBlackOnlyAtEqualLuminance) {
  // The destination's black is the stronger, so every black-only colour's
  // plain conversion has less black than its target.
  ChrelProfile* a = Press(0.8);
  ChrelProfile* b = Press(0.95);
  ChrelTransform* t = Preserving(a, b, false);
  auto* engine = dynamic_cast<ChrelEngineTransform*>(t);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->fKeys.preserveBlack, 1);
  // The levels of equal luminance, from black ramps of both presses
  // (index u is black ink 1 - u / (count - 1)).
  auto ramp = [&](ChrelProfile* p, int count) {
    std::vector<uint16_t> cmyk;
    for (int u = 0; u < count; ++u)
      cmyk.insert(cmyk.end(),
                  {0x8000, 0x8000, 0x8000,
                   uint16_t(std::lround(u * 32768.0 / (count - 1)))});
    std::vector<uint16_t> y;
    for (double v : Luminance(p, cmyk)) y.push_back(uint16_t(v));
    return y;
  };
  const std::vector<uint16_t> ya = ramp(a, 16), yb = ramp(b, 256);
  uint16_t match[16];
  MatchRamp(16, ya.data(), 256, yb.data(), match);

  std::vector<std::array<int, 4>> levels;
  for (int k = 0; k < 16; ++k) levels.push_back({0, 0, 0, k});
  const std::vector<uint16_t> in = Levels(levels);
  std::vector<uint16_t> out(in.size());
  t->ApplyToBuffers(in.data(), out.data(), 16, C("CMYK"), C("CMYK"), false);
  const std::vector<double> yOut = Luminance(b, out);
  for (int k = 0; k < 16; ++k) {
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_LT(Ink(out[size_t(k) * 4 + size_t(ch)]), 0.002) << k << " " << ch;
    EXPECT_NEAR(Ink(out[size_t(k) * 4 + 3]), 1.0 - match[15 - k] / 32768.0,
                0.002)
        << k;
    if (k > 0) {
      EXPECT_LT(yOut[size_t(k)], yOut[size_t(k) - 1]) << k;
    }
  }
  EXPECT_GT(Ink(out[15 * 4 + 3]), 0.99) << "full black to full black";
  EXPECT_LT(Ink(out[3]), 0.002) << "paper to paper";
}

TEST_F(BlackPreservationTest, CyanFollowsItsRampOnlyWhenAsked) {
  ChrelProfile* a = Press(1.0);
  ChrelProfile* b = Press(0.8);
  ChrelEngineRequest plainRequest;
  plainRequest.source = a;
  plainRequest.destination = b;
  plainRequest.intent = 1;
  ChrelTransform* plain = Engine(plainRequest);
  ChrelTransform* blackOnly = Preserving(a, b, false);
  ChrelTransform* primaries = Preserving(a, b, true);
  EXPECT_EQ(
      dynamic_cast<ChrelEngineTransform*>(primaries)->fKeys.preservePrimaries,
      1);
  const std::vector<uint16_t> cyan = Levels({{10, 0, 0, 0}, {15, 0, 0, 0}});
  std::vector<uint16_t> p(8), o(8), q(8);
  plain->ApplyToBuffers(cyan.data(), p.data(), 2, C("CMYK"), C("CMYK"), false);
  blackOnly->ApplyToBuffers(cyan.data(), o.data(), 2, C("CMYK"), C("CMYK"),
                            false);
  primaries->ApplyToBuffers(cyan.data(), q.data(), 2, C("CMYK"), C("CMYK"),
                            false);
  for (size_t i = 0; i < 8; ++i)
    EXPECT_NEAR(o[i], p[i], 8) << "without primaries: the plain result " << i;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_GT(Ink(q[i * 4]), 0.5) << i;
    for (int ch = 1; ch < 4; ++ch)
      EXPECT_LT(Ink(q[i * 4 + size_t(ch)]), 0.002) << "cyan only " << i;
  }
}

TEST_F(BlackPreservationTest, ALivePlainTransformIsRebuiltFrom) {
  ChrelProfile* a = Press(1.0);
  ChrelProfile* b = Press(0.8);
  ChrelEngineRequest r;
  r.source = a;
  r.destination = b;
  r.intent = 1;
  ChrelTransform* plain = Engine(r);
  r.preserveBlack = 1;
  ChrelTransform* rebuilt = Engine(r);
  EXPECT_NE(rebuilt, plain);
  auto* engine = dynamic_cast<ChrelEngineTransform*>(rebuilt);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->fKeys.preserveBlack, 1);
  EXPECT_EQ(Engine(r), rebuilt) << "the rebuild is cached in turn";
}

TEST_F(BlackPreservationTest, RGBGreysPrintWithBlackAlone) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* press = Press(1.0);
  ChrelEngineRequest r;
  r.source = srgb;
  r.destination = press;
  r.intent = 1;
  ChrelTransform* plain = Engine(r);
  r.blackOnlyGray = 1;
  ChrelTransform* grey = Engine(r);
  ASSERT_NE(grey, plain);
  // Greys and pure yellow on grid nodes (value k x 1024).
  std::vector<uint16_t> in;
  for (int g : {0, 8, 16, 24, 31}) {
    const uint16_t v = uint16_t(g * 1024);
    in.insert(in.end(), {0, v, v, v});
  }
  in.insert(in.end(), {0, 32768, 32768, 0});
  const uint32_t n = uint32_t(in.size() / 4);
  std::vector<uint16_t> out(in.size()), ref(in.size());
  grey->ApplyToBuffers(in.data(), out.data(), n, C("PRGB"), C("CMYK"), false);
  plain->ApplyToBuffers(in.data(), ref.data(), n, C("PRGB"), C("CMYK"), false);
  for (uint32_t i = 0; i + 1 < n; ++i)
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_LT(Ink(out[i * 4 + size_t(ch)]), 0.002) << i << " " << ch;
  EXPECT_GT(Ink(out[3]), 0.9) << "black is full black ink";
  for (int ch = 0; ch < 4; ++ch)
    EXPECT_NEAR(out[(n - 1) * 4 + size_t(ch)], ref[(n - 1) * 4 + size_t(ch)], 4)
        << "yellow keeps its separation " << ch;
}

TEST_F(BlackPreservationTest, ABlackThatLightensGivesThePlainTransform) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  // Black ink that makes the paper lighter: full black is not darker.
  ChrelProfile* odd = Press(-0.5);
  ChrelTransform* plain = Engine(srgb, odd);
  ChrelTransform* same =
      Hold(MakeBlackOnlyGrayRGBToCMYK(*plain, *srgb, *odd, 1));
  EXPECT_EQ(same, plain);
  // Spaces other than RGB to CMYK: the plain transform too.
  ChrelProfile* press = Press(1.0);
  ChrelTransform* cmyk = Engine(press, press);
  EXPECT_EQ(Hold(MakeBlackOnlyGrayRGBToCMYK(*cmyk, *press, *press, 1)), cmyk);
}

}  // namespace black_preservation_test
