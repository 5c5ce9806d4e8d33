/*
 * Checks fixed-point curve arithmetic in which 32768 stands for full scale and curves have 256 or
 * 1025 entries. The tests fill a table by formula, run the function under test on it, often in
 * place, and compare single entries or the steps between neighbours. Expected values are worked
 * out by hand, so they pin down rounding as well as range. The tests share no state.
 */
#include "chrel/optimized/chrel_curve_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace chrel {
namespace curve_tables_test {

TEST(CurveTables, Lookup256AtTheTopReadsTheLastEntryOnly) {
  // One spare entry past the end holds a value the lookup must not use.
  std::vector<uint16_t> curve(257, 0);
  for (int i = 0; i < 256; ++i) curve[i] = uint16_t(i * 100);
  curve[256] = 65535;
  // 32768 * 255 / 32768 is index 255 with no fraction left, so the result must be 25500 although
  // an interpolation would have entry 256 as its neighbour.
  EXPECT_EQ(ChrelCurve256Lookup(32768, curve.data()), 25500u);
  EXPECT_EQ(ChrelCurve256Lookup(0, curve.data()), 0u);
  // v = 128 lands at fraction 32640 of the first step.
  EXPECT_EQ(ChrelCurve256Lookup(128, curve.data()), 100u);
}

TEST(CurveTables, Lookup1025AtTheTopIsEntry1024) {
  ChrelCurve1025 curve;
  for (int i = 0; i < kCurve1025Size; ++i) curve[i] = uint16_t(i * 7);
  // One step is 32 input units, so 32768 lands exactly on entry 1024 and 32 on entry 1; 16 is half
  // a step, 3.5, which rounds up to 4.
  EXPECT_EQ(ChrelCurve1025Lookup(curve.data(), 32768), 1024u * 7);
  EXPECT_EQ(ChrelCurve1025Lookup(curve.data(), 32), 7u);
  EXPECT_EQ(ChrelCurve1025Lookup(curve.data(), 16), 4u);  // (7*16+16)>>5
}

TEST(CurveTables, IdentityRunsFromZeroToFullScale) {
  ChrelCurve256 c;
  ChrelCurve256Identity(c.data());
  EXPECT_EQ(c[0], 0);
  // A step is 32768 / 255, about 128.502, and each entry is rounded by itself: 128.502 becomes 129
  // but twice that, 257.004, becomes 257.
  EXPECT_EQ(c[1], 129);
  EXPECT_EQ(c[2], 257);
  EXPECT_EQ(c[255], 32768);
  EXPECT_TRUE(ChrelCurve256IsIncreasing(c.data()));
  c[10] = c[9] - 1;
  EXPECT_FALSE(ChrelCurve256IsIncreasing(c.data()));
  // Equal neighbours still count as increasing.
  c[10] = c[9];
  EXPECT_TRUE(ChrelCurve256IsIncreasing(c.data()));
}

TEST(CurveTables, IdentityInvertsToItself) {
  ChrelCurve1025 c;
  for (int i = 0; i < kCurve1025Size; ++i) c[i] = uint16_t(32 * i);
  ChrelCurve1025Invert(c.data());
  for (int j = 0; j < kCurve1025Size; ++j) ASSERT_EQ(c[j], 32 * j) << j;
  // The 256-entry identity goes the same way through the 1025 form.
  ChrelCurve256 id;
  ChrelCurve256Identity(id.data());
  ChrelCurve1025 inv;
  ChrelCurve256Inverse1025(id.data(), inv.data());
  for (int j = 0; j < kCurve1025Size; ++j) ASSERT_NEAR(inv[j], 32 * j, 1) << j;
}

// Entries from 500 on all hold 16000, so no input reaches a higher output, and for those the
// inverse must give full scale. Entry 100 lies below the flat part and still inverts to itself.
TEST(CurveTables, FlatTopInvertsToFullScaleAboveIt) {
  ChrelCurve1025 c;
  for (int i = 0; i < kCurve1025Size; ++i)
    c[i] = uint16_t(std::min(32 * i, 16000));
  ChrelCurve1025Invert(c.data());
  for (int j = 0; j < kCurve1025Size; ++j) {
    if (32 * j > 16000) {
      ASSERT_EQ(c[j], 32768) << j;
    }
  }
  EXPECT_EQ(c[100], 3200);
}

TEST(CurveTables, InvertTakesADecreasingStretchAsFlat) {
  ChrelCurve1025 c;
  for (int i = 0; i < kCurve1025Size; ++i) c[i] = uint16_t(32 * i);
  for (int i = 500; i < 520; ++i) c[i] = 100;  // a dip below its neighbours
  // The copy shows the levelled curve on its own. The inversion below gets the curve with the dip
  // still in it and has to reach a non-decreasing result by itself.
  ChrelCurve1025 t = c;
  ChrelCurve1025MakeIncreasing(t.data());
  for (int i = 1; i < kCurve1025Size; ++i) ASSERT_GE(t[i], t[i - 1]);
  ChrelCurve1025Invert(c.data());
  for (int j = 1; j < kCurve1025Size; ++j) ASSERT_GE(c[j], c[j - 1]);
}

TEST(CurveTables, LimitSlopeSmoothsAJump) {
  struct Case {
    int factor;
    int minStep, maxStep;
  };
  // An even step is about 128.5, so factor 2 allows 64.25 to 257 and factor 8 allows 16.06 to
  // 1028; the table adds a little room for rounding. The input is flat except for one jump between
  // entries 127 and 128, which tests both bounds.
  for (const Case& k : {Case{2, 64, 258}, Case{8, 16, 1032}}) {
    ChrelCurve256 c{};
    for (int i = 128; i < 256; ++i) c[i] = 32768;
    ChrelCurve256LimitSlope(c.data(), k.factor);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[255], 32768);
    for (int i = 1; i < 256; ++i) {
      ASSERT_GE(c[i] - c[i - 1], k.minStep)
          << "factor " << k.factor << " at " << i;
      ASSERT_LE(c[i] - c[i - 1], k.maxStep)
          << "factor " << k.factor << " at " << i;
    }
  }
}

TEST(CurveTables, LimitSlopeKeepsTheIdentity) {
  ChrelCurve256 c, id;
  ChrelCurve256Identity(c.data());
  id = c;
  ChrelCurve256LimitSlope(c.data(), 2);
  EXPECT_EQ(c, id);
}

TEST(CurveTables, EightBitForms) {
  EXPECT_EQ(ChrelTo8Bit(0), 0);
  EXPECT_EQ(ChrelTo8Bit(32768), 255);
  // 16384 * 255 / 32768 is 127.5 and rounds up to 128. The AB form scales by 256 instead, which
  // gives 128 exactly but needs a cap at full scale.
  EXPECT_EQ(ChrelTo8Bit(16384), 128);
  EXPECT_EQ(ChrelTo8BitAB(16384), 128);
  EXPECT_EQ(ChrelTo8BitAB(0), 0);
  EXPECT_EQ(ChrelTo8BitAB(32768), 255);  // 256 is limited
  EXPECT_EQ(ChrelLuma15(32768, 32768, 32768), 32768u);
  EXPECT_EQ(ChrelLuma15(0, 0, 0), 0u);
}

TEST(CurveTables, UniformNodes) {
  EXPECT_EQ(ChrelUniformNode(0, 25), 0u);
  // Node k of n is k * 32768 / (n - 1), rounded: 32768 / 24 is 1365.33, and twice that is 2730.67.
  EXPECT_EQ(ChrelUniformNode(1, 25), 1365u);
  EXPECT_EQ(ChrelUniformNode(2, 25), 2731u);
  EXPECT_EQ(ChrelUniformNode(24, 25), 32768u);
  EXPECT_EQ(ChrelUniformNode(1, 16), 2185u);
  EXPECT_EQ(ChrelUniformNode(15, 16), 32768u);
  EXPECT_EQ(ChrelUniformNode(3, 9), 3u * 4096);
  EXPECT_EQ(ChrelUniformNode(8, 9), 32768u);
}

TEST(CurveTables, AxisNodesOfTheIdentityAreUniform) {
  ChrelCurve1025 inv;
  for (int i = 0; i < kCurve1025Size; ++i) inv[i] = uint16_t(32 * i);
  uint16_t nodes[25];
  ChrelAxisNodes(inv.data(), 25, nodes);
  for (int k = 0; k < 25; ++k) EXPECT_EQ(nodes[k], ChrelUniformNode(k, 25));
}

TEST(CurveTables, OverRangePositionsRunFromMinusOneToSix) {
  float b[kOverRangeBreakpoints];
  float p[kOverRangeNodes];
  ChrelOverRangeBreakpoints(b);
  ChrelOverRangePositions(b, p);
  const float expected[kOverRangeNodes] = {
      -1.0f,      -2.0f / 3,  -1.0f / 3,  0.0f,       1.0f / 16,  2.0f / 16,
      3.0f / 16,  4.0f / 16,  5.0f / 16,  6.0f / 16,  7.0f / 16,  8.0f / 16,
      9.0f / 16,  10.0f / 16, 11.0f / 16, 12.0f / 16, 13.0f / 16, 14.0f / 16,
      15.0f / 16, 1.0f,       1.25f,      1.5f,       1.75f,      2.0f,
      2.5f,       3.0f,       3.5f,       4.0f,       4.5f,       5.0f,
      5.5f,       6.0f};
  for (int i = 0; i < kOverRangeNodes; ++i)
    EXPECT_NEAR(p[i], expected[i], 1e-5) << i;
}

TEST(CurveTables, NeutralAxisFallsBackToTheIdentityWhenDecreasing) {
  ChrelCurve256 identity, samples, curve;
  ChrelCurve256Identity(identity.data());
  for (int i = 0; i < 256; ++i) samples[size_t(i)] = identity[size_t(255 - i)];
  ChrelNeutralAxisCurve(samples.data(), curve.data());
  EXPECT_EQ(curve, identity);
  // An increasing curve is kept, only slope-limited.
  for (int i = 0; i < 256; ++i)
    samples[size_t(i)] = uint16_t(i * i * 32768 / (255 * 255));
  // The largest product above, 65025 * 32768 = 2130739200, just fits an int. The samples start 0,
  // 0, 2, 4, so the steps of at least 64 checked below must come from the slope limit.
  ChrelNeutralAxisCurve(samples.data(), curve.data());
  EXPECT_NE(curve, identity);
  EXPECT_EQ(curve[0], 0);
  EXPECT_EQ(curve[255], 32768);
  for (int i = 1; i < 256; ++i)
    ASSERT_GE(curve[size_t(i)] - curve[size_t(i - 1)], 64);
}

TEST(CurveTables, InkCurves) {
  ChrelCurve256 identity;
  ChrelCurve256Identity(identity.data());
  struct Case {
    const char* what;
    uint16_t (*lightness)(int i);  // L of the pixel with ink i
    bool isIdentity;
  };
  const Case cases[] = {
      {"changes nothing", [](int) { return uint16_t(20000); }, true},
      {"farthest part way",
       [](int i) { return uint16_t(i == 255 ? 30000 : 20000 - i * 10); }, true},
      {"darkens", [](int i) { return uint16_t(32768 - i * i / 2); }, false},
  };
  for (const Case& c : cases) {
    uint16_t lab[256][3];
    for (int i = 0; i < 256; ++i) {
      // In the second case lightness falls to 17460 at ink 254 and then leaps to 30000, so seen
      // from full ink the farthest pixel is ink 254 (12540 away), not ink 0 (10000 away). The
      // third case runs from 32768 down to 256.
      lab[i][0] = c.lightness(i);
      lab[i][1] = lab[i][2] = 16384;
    }
    ChrelCurve256 curve;
    ChrelInkAxisCurve(lab, curve.data());
    EXPECT_EQ(curve == identity, c.isIdentity) << c.what;
    EXPECT_EQ(curve[0], 0) << c.what;
    EXPECT_EQ(curve[255], 32768) << c.what;
  }
}

}  // namespace curve_tables_test
}  // namespace chrel
