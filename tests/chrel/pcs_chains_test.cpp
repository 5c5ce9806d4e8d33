/*
 * Builds the step chains that convert between working Lab, PCS XYZ and compressed relative XYZ,
 * runs pixels through them and compares the results with known colours. A factory call returns the
 * head of a linked chain, which an ICCStepChain holder takes so that a test can append to it,
 * simplify it or walk it. The helpers pass one float buffer through the steps in link order, so a
 * step works in place on what the step before it left. Other tests look at chain shape, refused
 * white points and single matrices or curves.
 */
#include "chrel/icc/icc_pcs_chains.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chrel/core/chrel_lightness.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel_fixture.h"

namespace pcs_chains_test {

using namespace chrel;
using chreltest::CodeOf;

// White points are 16.16 fixed-point integers in X, Y, Z order: 65536 is 1.0, so 63190 is about
// 0.9642 and 54061 about 0.8249.
const int32_t kD50[3] = {63190, 65536, 54061};

class PCSChainTest : public chreltest::ChrelContextTest {
 protected:
  // Runs every step of a chain over pixels of stride 4.
  static void RunChain(const ICCEngineStep* first, std::vector<float>& data) {
    for (const ICCEngineStep* s = first; s; s = s->Next())
      s->Evaluate(data.data(), uint32_t(data.size() / 4), 4);
  }
  static int Length(const ICCEngineStep* step) {
    int n = 0;
    for (; step; step = step->Next()) ++n;
    return n;
  }
  // A pair needs a step and its successor, so an empty or one-step chain gives false.
  static bool AdjacentMatrices(const ICCEngineStep* step) {
    for (; step && step->Next(); step = step->Next())
      if (step->Kind() == kStep3by4Matrix &&
          step->Next()->Kind() == kStep3by4Matrix)
        return true;
    return false;
  }
  // A grid of working Lab values, one pixel each.
  static std::vector<float> LabGrid() {
    std::vector<float> data;
    // Repeated float additions gather rounding error, which decides whether the top value still
    // passes the limit. Callers therefore loop to data.size() and do not rely on a fixed pixel
    // count.
    for (float l = 0.05f; l <= 1.0f; l += 0.19f)
      for (float a = 0.3f; a <= 0.7f; a += 0.1f)
        for (float b = 0.3f; b <= 0.7f; b += 0.1f)
          data.insert(data.end(), {l, a, b, 0});
    return data;
  }
};

TEST(ChrelLightnessTest, IsOddAndInvertsItself) {
  EXPECT_DOUBLE_EQ(ChrelLightness(1), 100);
  EXPECT_DOUBLE_EQ(ChrelLightness(-1), -100);
  EXPECT_DOUBLE_EQ(ChrelLightness(0.001), 0.9032962962962963);
  // The second value is 216/24389, where the straight part of slope 903.296 meets the cube root at
  // lightness 8. The inverse is thus tried below the join, on it, above it and beyond 1.
  for (double t : {0.0005, 0.008856451679035631, 0.2, 1.0, 2.5})
    EXPECT_NEAR(ChrelLightnessInverse(ChrelLightness(t)), t, 1e-12) << t;
  EXPECT_DOUBLE_EQ(ChrelLightnessInverse(-8), -8 / 903.2962962962963);
}

TEST_F(PCSChainTest, WorkingLabWhiteBecomesTheWhiteInPCSXYZ) {
  for (bool floatMode : {false, true}) {
    ICCStepChain chain(MakeLabToXYZChain(kD50, context_, floatMode));
    EXPECT_EQ(Length(chain.Get()), 5);
    std::vector<float> pixel = {1, 0.5f, 0.5f, 0};
    RunChain(chain.Get(), pixel);
    // PCS XYZ stores 1.0 as 32768 of 65535, so the white's Y must come out near 0.50001 and its X
    // near 0.4821.
    const double scale = 32768.0 / 65535;
    EXPECT_NEAR(pixel[0], 0.9642 * scale, 1e-4) << floatMode;
    EXPECT_NEAR(pixel[1], 1.0 * scale, 1e-4) << floatMode;
    EXPECT_NEAR(pixel[2], 0.8249 * scale, 1e-4) << floatMode;
  }
}

TEST_F(PCSChainTest, LabToXYZAndBackMeetInOneMatrixAndReturnTheGrid) {
  for (bool floatMode : {true, false}) {
    ICCStepChain chain(MakeLabToXYZChain(kD50, context_, floatMode));
    chain.Append(MakeXYZToLabChain(context_, kD50, floatMode));
    EXPECT_EQ(Length(chain.Get()), 10);
    // Joining the two chains puts two matrix steps side by side. Simplify has to merge them, which
    // takes the ten steps down to eight or fewer.
    EXPECT_TRUE(AdjacentMatrices(chain.Get()));
    chain.Simplify();
    EXPECT_FALSE(AdjacentMatrices(chain.Get())) << floatMode;
    EXPECT_LE(Length(chain.Get()), 8);
    // The integer chain is checked for shape alone; the 0.001 round trip is asked of the float
    // chain.
    if (!floatMode) continue;
    std::vector<float> data = LabGrid();
    const std::vector<float> before = data;
    RunChain(chain.Get(), data);
    for (size_t k = 0; k < data.size(); ++k)
      ASSERT_NEAR(data[k], before[k], 0.001) << "pixel " << k / 4;
  }
}

TEST_F(PCSChainTest, WhitesOutsideTheirRangeAreRefused) {
  const int32_t twice[3] = {131072, 65536, 65536};
  const int32_t zero[3] = {63190, 0, 54061};
  EXPECT_EQ(CodeOf([&] { delete MakeLabToXYZChain(twice, context_, false); }),
            kChrelBadProfile);
  EXPECT_EQ(CodeOf([&] { delete MakeXYZToLabChain(context_, twice, true); }),
            kChrelBadProfile);
  EXPECT_EQ(CodeOf([&] { delete MakeXYZToLabChain(context_, zero, true); }),
            kChrelBadProfile);
  // One unit below 2.0 and one unit above 0 are still accepted, which together with the refusals
  // above puts both limits just outside the range. The delete disposes of the result when nothing
  // is thrown.
  const int32_t most[3] = {131071, 1, 65536};
  EXPECT_EQ(CodeOf([&] { delete MakeLabToXYZChain(most, context_, false); }),
            0u);
  EXPECT_EQ(
      CodeOf([&] { delete MakeWhiteScaleMatrix(kD50, zero, context_, false); }),
      kChrelBadProfile);
}

TEST_F(PCSChainTest, WhiteScaleMapsOneWhiteOntoTheOther) {
  const int32_t d65[3] = {62289, 65536, 71372};
  // The target white is the second argument, so the diagonal holds target over source: for X 62289
  // / 63190, about 0.9857.
  ICCStepChain chain(MakeWhiteScaleMatrix(kD50, d65, context_, true));
  auto* m = static_cast<ICCStep3by4Matrix*>(chain.Get());
  for (int k = 0; k < 3; ++k)
    EXPECT_DOUBLE_EQ(m->Matrix().c[k][k], double(d65[k]) / kD50[k]);
  ICCStepChain same(MakeWhiteScaleMatrix(kD50, kD50, context_, false));
  same.Simplify();
  EXPECT_EQ(same.Get(), nullptr);
}

TEST_F(PCSChainTest, BlackPointScalingMovesBlackAndKeepsWhite) {
  ICCStepChain same(MakeBlackPointScaleMatrix(1028, context_, 1028, false));
  EXPECT_TRUE(same.Get()->IsIdentity());
  same.Simplify();
  EXPECT_EQ(same.Get(), nullptr);

  // A black at L* 10 goes to L* 0; the white at 0.375 stays.
  const uint16_t b = uint16_t(std::lround(10 * 32768 / 100.0));
  // The first argument is the black to reach and the third the black to move. Here b is 3277,
  // since 32768 stands for L* 100.
  ICCStepChain chain(MakeBlackPointScaleMatrix(0, context_, b, true));
  const float black = float(0.375 * ChrelLightnessInverse(b * 100.0 / 32768));
  std::vector<float> data = {black, black, black, 0, 0.375f, 0.375f, 0.375f, 0};
  RunChain(chain.Get(), data);
  EXPECT_NEAR(data[1], 0, 1e-6);
  EXPECT_NEAR(data[5], 0.375, 1e-6);
}

TEST_F(PCSChainTest, CompressedFormsInvertEachOther) {
  // PCS XYZ to compressed relative XYZ and back.
  ICCStepChain xyz(MakeXYZToCompressedXYZMatrix(kD50, context_, true));
  xyz.Append(MakeCompressedXYZToXYZMatrix(kD50, context_, true));
  // Dividing by 131070 combines two scalings, 1/65536 for the fixed point and 32768/65535 for PCS
  // XYZ.
  std::vector<float> white = {float(kD50[0] / 131070.0),
                              float(kD50[1] / 131070.0),
                              float(kD50[2] / 131070.0), 0};
  std::vector<float> w = white;
  // Running the two matrices one at a time exposes the compressed value halfway, where the white
  // must sit at 0.375.
  xyz.Get()->Evaluate(w.data(), 1, 4);
  EXPECT_NEAR(w[0], 0.375, 1e-6);
  EXPECT_NEAR(w[1], 0.375, 1e-6);
  xyz.Get()->Next()->Evaluate(w.data(), 1, 4);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[k], white[k], 1e-6);

  // Working Lab through compressed XYZ and back.
  for (bool floatMode : {false, true}) {
    ICCStepChain lab(MakeLabToCompressedXYZChain(context_, floatMode));
    EXPECT_EQ(Length(lab.Get()), 4);
    lab.Append(MakeCompressedXYZToLabChain(context_, floatMode));
    std::vector<float> data = LabGrid();
    const std::vector<float> before = data;
    RunChain(lab.Get(), data);
    for (size_t k = 0; k < data.size(); ++k)
      ASSERT_NEAR(data[k], before[k], 0.002)
          << "pixel " << k / 4 << " float " << floatMode;
  }
  // Lab white is compressed relative white 0.125 + 0.25.
  ICCStepChain toXYZ(MakeLabToCompressedXYZChain(context_, true));
  std::vector<float> labWhite = {1, 0.5f, 0.5f, 0};
  RunChain(toXYZ.Get(), labWhite);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(labWhite[k], 0.375, 1e-4);
}

TEST_F(PCSChainTest, CompandingCurvesFollowTheLightnessFunction) {
  ICCStepChain toXYZ(MakeLStarToXYZCurve(context_, 0, false));
  ICCStepChain toL(MakeXYZToLStarCurve(context_, 1, true));
  auto* a = static_cast<ICCStepSmall1DTable*>(toXYZ.Get());
  auto* b = static_cast<ICCStepSmall1DTable*>(toL.Get());
  // The last factory argument picks the curve type: false gives the plain sampled curve, true the
  // extended one.
  EXPECT_EQ(a->Type(), kCurveSampled);
  EXPECT_EQ(b->Type(), kCurveSampledExtended);
  EXPECT_NEAR(a->EvaluateAt(0.625), 0.375, 1e-6);
  EXPECT_NEAR(b->EvaluateAt(0.375), 0.625, 1e-4);
  ICCStepChain cToXYZ(MakeCompressedLStarToXYZCurve(context_, 0, false));
  ICCStepChain cToL(MakeCompressedXYZToLStarCurve(context_, 0, false));
  EXPECT_NEAR(static_cast<ICCStepSmall1DTable*>(cToXYZ.Get())->EvaluateAt(0.5),
              0.375, 1e-6);
  EXPECT_NEAR(static_cast<ICCStepSmall1DTable*>(cToL.Get())->EvaluateAt(0.375),
              0.5, 1e-4);
}

}  // namespace pcs_chains_test
