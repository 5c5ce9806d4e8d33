/*
 * Checks the operations that rewrite one-dimensional curve steps in place: inverting, merging with
 * later steps, enforcing a slope, smoothing and fitting an extension. The tests sample a function
 * into a small table of 2049 entries or a large one of chosen size, put it in an ICCStepChain, run
 * the operation and read back entries, parameters or the kernel record. Merging is called on the
 * first step of a chain and reaches forward through its successors; a step whose work has moved
 * elsewhere stays in the chain as an identity until Simplify drops it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel_fixture.h"

namespace one_d_algorithms_test {

using namespace chrel;
using chreltest::CodeOf;

// Table and Large return raw steps that the tests pass straight to a chain, by its constructor or
// by Append, and never delete themselves.
class OneDAlgorithmTest : public chreltest::ChrelContextTest {
 protected:
  template <class F>
  ICCStepSmall1DTable* Table(uint32_t channel, F&& f,
                             ICCCurveType type = kCurveSampled) {
    ICCStepSmall1DTable* step =
        MakeICCStepSmall1DTable(context_, channel, type);
    // Index 2048 is included because it stands for x = 1; the table has 2048 intervals and thus
    // 2049 entries.
    for (uint32_t i = 0; i <= 2048; ++i) step->SetEntry(i, f(i / 2048.0));
    return step;
  }
  template <class F>
  ICCStepLarge1DTable* Large(uint32_t n, F&& f,
                             ICCCurveType type = kCurveSampled) {
    // Steps are allocated from the context. The argument n is the last index, not the number of
    // entries: 4096 means entries 0 to 4096, with entry 1024 at x = 0.25.
    auto* step =
        new (context_->Allocator()) ICCStepLarge1DTable(context_, 0, n, type);
    for (uint32_t i = 0; i <= n; ++i) step->SetEntry(i, f(double(i) / n));
    return step;
  }
  static ICCStepSmall1DTable* Small(const ICCStepChain& chain) {
    // An unchecked cast, valid only while the first step of the chain is a small table.
    return static_cast<ICCStepSmall1DTable*>(chain.Get());
  }
  static int Length(const ICCEngineStep* step) {
    int n = 0;
    for (; step; step = step->Next()) ++n;
    return n;
  }
};

TEST_F(OneDAlgorithmTest, InvertingTheIdentityGivesTheIdentity) {
  ICCStepChain chain(MakeIdentityCurve(context_, 0));
  Small(chain)->Invert();
  for (uint32_t i = 0; i <= 2048; ++i)
    EXPECT_NEAR(Small(chain)->GetEntry(i), i / 2048.0, 1e-7) << i;

  ICCStepChain large(Large(4096, [](double x) { return x; }));
  static_cast<ICCStepLarge1DTable*>(large.Get())->Invert();
  for (uint32_t i = 0; i <= 4096; i += 3)
    EXPECT_NEAR(static_cast<ICCStepLarge1DTable*>(large.Get())->GetEntry(i),
                i / 4096.0, 1e-7);
}

TEST_F(OneDAlgorithmTest, AFlatCurveInvertsSteeplyToTheEntryLimits) {
  // No input maps back uniquely here, so the inverse becomes two steep lines that meet at 0.5.
  // Below it the line runs down from 0, above it up from 1, both with slope 512, which is 512 /
  // 2048 = 0.25 per entry. Entry 1023 is therefore -0.25, entry 1024 is 1 and entry 1025 is 1.25.
  ICCStepChain chain(Table(0, [](double) { return 0.5; }));
  auto* t = Small(chain);
  t->Invert();
  for (uint32_t k = 0; k < 1024; ++k)
    EXPECT_FLOAT_EQ(t->GetEntry(k),
                    float(std::max(-1.0, (k / 2048.0 - 0.5) * 512)))
        << k;
  // From here each entry adds 0.25 until the upper entry limit of 2 is reached at 1028, where the
  // rest of the table stays. The lower line stops likewise at -1, from entry 1020 down.
  EXPECT_EQ(t->GetEntry(1024), 1.0f);
  EXPECT_EQ(t->GetEntry(1025), 1.25f);
  EXPECT_EQ(t->GetEntry(1026), 1.5f);
  EXPECT_EQ(t->GetEntry(1027), 1.75f);
  EXPECT_EQ(t->GetEntry(1028), 2.0f);
  EXPECT_EQ(t->GetEntry(2048), 2.0f);
}

TEST_F(OneDAlgorithmTest, ADecreasingRampInvertsToItself) {
  // Solving y = 1 - x for x gives the same formula. The search through the table must cope with
  // falling values: entry 512 holds 0.75 before and after.
  ICCStepChain chain(Table(0, [](double x) { return 1 - x; }));
  Small(chain)->Invert();
  for (uint32_t i = 0; i <= 2048; ++i)
    EXPECT_NEAR(Small(chain)->GetEntry(i), 1 - i / 2048.0, 1e-6) << i;
}

TEST_F(OneDAlgorithmTest, ParametricCurvesInvertTheirParameters) {
  // An exponent of 0.5 has a type of its own, so inverting must change the type as well as the
  // parameter: the square root becomes a gamma curve of 1 / 0.5 = 2. The opcode in the kernel
  // record has to follow, or the wrong kernel would run.
  ICCStepChain root(MakeGammaCurve(context_, 0, 0.5, true, false));
  ASSERT_EQ(Small(root)->Type(), kCurveSquareRoot);
  Small(root)->Invert();
  EXPECT_EQ(Small(root)->Type(), kCurveGamma);
  EXPECT_EQ(Small(root)->Record().opCode, 10);
  EXPECT_EQ(Small(root)->Parameters()[0], 2.0f);
  for (uint32_t i = 0; i <= 2048; i += 16)
    EXPECT_NEAR(Small(root)->GetEntry(i), std::pow(i / 2048.0, 2), 1e-3) << i;

  // The curve is x^2 + 0.1. Its inverse is (y - 0.1)^0.5 from y = 0.1 upwards and a linear piece
  // of slope 0 below, which takes a split power: exponent 0.5, scale 1, offset -0.1, slope 0,
  // break at 0.1.
  ICCStepChain offset(
      MakeOffsetPowerCurve(context_, 0, 2, 1, 0, 0.1, true, false));
  Small(offset)->Invert();
  EXPECT_EQ(Small(offset)->Type(), kCurveSplitPower);
  EXPECT_EQ(Small(offset)->Record().opCode, 13);
  const float expected[8] = {0.5f, 1, -0.1f, 0, 0.1f, 0, 0, 0};
  for (int k = 0; k < 8; ++k)
    EXPECT_FLOAT_EQ(Small(offset)->Parameters()[k], expected[k]) << k;

  // Split power: inverting twice gives the curve back.
  ICCStepChain split(MakeSRGBEncodeCurve(context_, 0, true));
  // Copied out, because Invert overwrites the parameters in place.
  const std::vector<float> before(Small(split)->Parameters(),
                                  Small(split)->Parameters() + 7);
  Small(split)->Invert();
  // Encoding uses the exponent 1 / 2.4 and the slope 12.92 near black, so the inverse has their
  // reciprocals.
  EXPECT_FLOAT_EQ(Small(split)->Parameters()[0], 2.4f);
  EXPECT_FLOAT_EQ(Small(split)->Parameters()[3], float(1 / 12.92));
  Small(split)->Invert();
  for (int k = 0; k < 7; ++k)
    EXPECT_NEAR(Small(split)->Parameters()[k], before[k], 1e-5) << k;

  ICCStepChain bad(MakeGammaCurve(context_, 0, 2, true, false));
  // With exponent 0 the curve is constant and 1 / 0 would be the inverse exponent. Invert has to
  // refuse before it writes anything, which the unchanged entry 100 shows.
  Small(bad)->SetParameter(0, 0);
  const float entry = Small(bad)->GetEntry(100);
  EXPECT_EQ(CodeOf([&] { Small(bad)->Invert(); }), kChrelBadProfile);
  EXPECT_EQ(Small(bad)->GetEntry(100), entry);
}

TEST_F(OneDAlgorithmTest, AnExtendedCurveInvertsItsExtension) {
  ICCStepChain chain(Table(
      0, [](double x) { return x * x; }, kCurveSampledExtended));
  // The extension is (1 x + 0)^2 + 0, the same square that the table samples. Inverting must treat
  // both parts, or the curve would break at the end of the table.
  Small(chain)->SetExtension(2, 1, 0, 0);
  Small(chain)->Invert();
  const float* e = Small(chain)->Extension();
  EXPECT_FLOAT_EQ(e[0], 0.5f);
  EXPECT_FLOAT_EQ(e[1], 1);
  EXPECT_FLOAT_EQ(e[2], 0);
  EXPECT_FLOAT_EQ(e[3], 0);
  EXPECT_NEAR(Small(chain)->GetEntry(1024), std::sqrt(0.5), 1e-3);
}

TEST_F(OneDAlgorithmTest, CurvesOfOneChannelComposeAcrossOtherChannels) {
  ICCStepChain chain(Table(0, [](double x) { return x * x; }));
  chain.Append(Table(1, [](double x) { return 1 - x; }));
  chain.Append(Table(0, [](double x) { return std::sqrt(x); }));
  // The table on channel 1 does not touch channel 0, so the merge may reach past it. The first
  // table takes the composition, for example entry 1024: 0.5^2 = 0.25, then sqrt(0.25) = 0.5. The
  // third becomes the identity and the middle one keeps its values.
  EXPECT_TRUE(chain.Get()->MergeWithNext());
  auto* second = static_cast<ICCStepSmall1DTable*>(chain.Get()->Next());
  auto* third = static_cast<ICCStepSmall1DTable*>(second->Next());
  EXPECT_TRUE(third->IsIdentity());
  EXPECT_FLOAT_EQ(second->GetEntry(0), 1.0f);
  for (uint32_t i = 0; i <= 2048; i += 64)
    EXPECT_NEAR(Small(chain)->GetEntry(i), i / 2048.0, 2e-3) << i;
  // Removes the identity left at the end of the chain, so second and third must not be used after
  // this call.
  chain.Simplify();
  EXPECT_EQ(Length(chain.Get()), 2);

  // A following curve of another type stops the merge.
  ICCStepChain stop(Table(0, [](double x) { return x * x; }));
  stop.Append(MakeGammaCurve(context_, 0, 2.2, true, false));
  EXPECT_FALSE(stop.Get()->MergeWithNext());
}

TEST_F(OneDAlgorithmTest, SmallAndLargeTablesFoldIntoEachOther) {
  ICCStepChain chain(Table(0, [](double x) { return 0.5 * x; }));
  chain.Append(Large(4096, [](double x) { return x * x; }));
  // The result goes into the larger table, here the later one: (0.5 x)^2 gives 0.25 at x = 1 and
  // 0.0625 at x = 0.5. The small table is left as the identity.
  EXPECT_TRUE(chain.Get()->MergeWithNext());
  EXPECT_TRUE(chain.Get()->IsIdentity());
  auto* large = static_cast<ICCStepLarge1DTable*>(chain.Get()->Next());
  EXPECT_NEAR(large->GetEntry(4096), 0.25, 1e-6);
  EXPECT_NEAR(large->EvaluateAt(0.5), 0.0625, 1e-4);

  ICCStepChain back(Large(4096, [](double x) { return x; }));
  back.Append(Table(1, [](double x) { return x; }));
  back.Append(Table(0, [](double x) { return 1 - x; }));
  // With the large table in front, the result stays there, again across a step on another channel:
  // entry 1024 is x = 0.25 and becomes 1 - 0.25 = 0.75.
  EXPECT_TRUE(back.Get()->MergeWithNext());
  EXPECT_NEAR(static_cast<ICCStepLarge1DTable*>(back.Get())->GetEntry(1024),
              0.75, 1e-6);

  ICCStepChain same(Large(4096, [](double x) { return x; }));
  same.Append(Large(4096, [](double x) { return x; }));
  EXPECT_FALSE(same.Get()->MergeWithNext());
}

TEST_F(OneDAlgorithmTest, CurvesFoldIntoMatricesThatTheyFeedAlone) {
  // Column 1 of the matrix is zero: the curve on channel 1 does not matter.
  ChrelMatrix3by4 ignores;
  ignores.c[0][0] = 1;
  ignores.c[2][2] = 1;
  ICCStepChain chain(Table(1, [](double x) { return x * x; }));
  chain.Append(MakeICCStep3by4Matrix(context_, ignores, false));
  EXPECT_TRUE(chain.Get()->MergeWithNext());
  EXPECT_TRUE(chain.Get()->IsIdentity());

  // Row 0 computes 2 x + 0.1 from channel 0 alone, so the curve can absorb it: 2 * 0.25 x + 0.1 is
  // 0.6 at x = 1 and 0.35 at x = 0.5. The row must then become 1 and 0, or scale and offset would
  // be applied twice.
  ChrelMatrix3by4 diagonal;
  diagonal.SetIdentity();
  diagonal.c[0][0] = 2;
  diagonal.c[0][3] = 0.1;
  ICCStepChain fold(Table(0, [](double x) { return 0.25 * x; }));
  fold.Append(MakeICCStep3by4Matrix(context_, diagonal, false));
  EXPECT_TRUE(fold.Get()->MergeWithNext());
  EXPECT_FLOAT_EQ(Small(fold)->GetEntry(2048), 0.6f);
  EXPECT_FLOAT_EQ(Small(fold)->GetEntry(1024), 0.35f);
  auto* m = static_cast<ICCStep3by4Matrix*>(fold.Get()->Next());
  EXPECT_EQ(m->Matrix().c[0][0], 1);
  EXPECT_EQ(m->Matrix().c[0][3], 0);
  EXPECT_TRUE(m->IsIdentity());
  // Folded once; a second pass changes nothing.
  EXPECT_FALSE(fold.Get()->MergeWithNext());

  // Float matrices, mixing rows and a matrix behind the matrix refuse.
  ICCStepChain floating(Table(0, [](double x) { return x; }));
  floating.Append(MakeICCStep3by4Matrix(context_, diagonal, true));
  EXPECT_FALSE(floating.Get()->MergeWithNext());
  ChrelMatrix3by4 mixing = diagonal;
  // Channel 0 now feeds output 1 as well, so a scale taken into the curve would change that output
  // too.
  mixing.c[1][0] = 0.5;
  ICCStepChain mixed(Table(0, [](double x) { return x; }));
  mixed.Append(MakeICCStep3by4Matrix(context_, mixing, false));
  EXPECT_FALSE(mixed.Get()->MergeWithNext());
  ICCStepChain twoMatrices(Table(0, [](double x) { return x; }));
  twoMatrices.Append(MakeICCStep3by4Matrix(context_, diagonal, false));
  twoMatrices.Append(MakeICCStep3by4Matrix(context_, diagonal, false));
  EXPECT_FALSE(twoMatrices.Get()->MergeWithNext());
}

TEST_F(OneDAlgorithmTest, EnforceSlopeMakesAFlatCurveRiseBySixteenUnits) {
  ICCStepChain whole(Table(0, [](double) { return 0.5; }));
  Small(whole)->EnforceSlope(true);
  // In fixed point 1.0 is 2^20, so 0.5 is 524288. The last entry stays and the others are lowered
  // towards the start by 16 per step: entry 0 becomes 524288 - 32768 = 491520, about 0.469.
  for (uint32_t i = 0; i <= 2048; ++i)
    ASSERT_EQ(Small(whole)->GetFixed(i), 524288 - int32_t(2048 - i) * 16) << i;

  ICCStepChain ends(Table(0, [](double) { return 0.5; }));
  // With false the only entry to move is 2047, down to 524272, which makes the last step rise by
  // 16.
  Small(ends)->EnforceSlope(false);
  for (uint32_t i = 0; i <= 2048; ++i)
    ASSERT_EQ(Small(ends)->GetFixed(i), i == 2047 ? 524288 - 16 : 524288) << i;

  // Steep steps are limited to 1/64 and the curve still ends at its end.
  ICCStepChain steep(Table(0, [](double x) { return x < 0.5 ? 0 : 1; }));
  // The largest step, 16384, is 2^20 / 64, so the jump from 0 to 1 has to be spread over at least
  // 64 steps.
  Small(steep)->EnforceSlope(true);
  for (uint32_t i = 1; i <= 2048; ++i) {
    const int32_t step =
        Small(steep)->GetFixed(i) - Small(steep)->GetFixed(i - 1);
    ASSERT_GE(step, 16) << i;
    ASSERT_LE(step, 16384) << i;
  }
  EXPECT_EQ(Small(steep)->GetFixed(2048), 1 << 20);

  // A decreasing curve is handled mirrored.
  ICCStepChain falling(Table(0, [](double) { return 0.5; }));
  // Raising the first entry above the last makes the curve count as decreasing; the entirely flat
  // curve above was treated as rising.
  Small(falling)->SetEntry(0, 0.6);
  Small(falling)->EnforceSlope(true);
  EXPECT_TRUE(Small(falling)->IsDecreasing());
  EXPECT_EQ(Small(falling)->GetFixed(2047) - Small(falling)->GetFixed(2048),
            16);
}

TEST_F(OneDAlgorithmTest, SmoothingAveragesInsideTheCurvedPart) {
  ICCStepChain still(Table(0, [](double x) { return std::pow(x, 2.2); }));
  std::vector<float> before;
  for (uint32_t i = 0; i <= 2048; ++i)
    before.push_back(Small(still)->GetEntry(i));
  // With a first argument of 0 the entries must come back exactly equal, not just close.
  Small(still)->Smooth(0, 3);
  for (uint32_t i = 0; i <= 2048; ++i)
    ASSERT_EQ(Small(still)->GetEntry(i), before[i]) << i;

  // A kink is spread out; a straight line stays straight.
  ICCStepChain kink(Table(0, [](double x) { return x < 0.5 ? x : 0.5; }));
  // Without this the curve would end in a flat run from entry 1024 on, with the kink at its very
  // start.
  Small(kink)->SetEntry(2048, 0.6);
  Small(kink)->Smooth(4, 1);
  // Entry 1024 drops because its lower neighbours enter the average. At entry 500 the neighbours
  // on both sides cancel out on the straight line.
  EXPECT_LT(Small(kink)->GetEntry(1024), 0.5f);
  EXPECT_NEAR(Small(kink)->GetEntry(500), 500 / 2048.0, 1e-6);
  EXPECT_FLOAT_EQ(Small(kink)->GetEntry(0), 0);
}

TEST_F(OneDAlgorithmTest, FitExtensionStartsBelowTheFlatTop) {
  // The last 40 entries equal: entry 2009 is the last distinct one.
  ICCStepChain chain(Table(
      0, [](double x) { return std::pow(std::min(x, 2009 / 2048.0), 2.0); },
      kCurveSampledExtended));
  Small(chain)->FitExtension();
  EXPECT_EQ(Small(chain)->LastDistinct(), 2009u);
  EXPECT_EQ(Small(chain)->Record().words[3].u, 2009u);
  // The four values are exponent, scale, offset and addend. About 2, 1, 0 and 0 means that x^2 is
  // continued: the flat run above entry 2009 must not enter the fit, or its zero slope would spoil
  // it.
  const float* e = Small(chain)->Extension();
  EXPECT_NEAR(e[0], 2.0, 0.05);
  EXPECT_NEAR(e[1], 1.0, 0.02);
  EXPECT_EQ(e[2], 0.0f);
  EXPECT_NEAR(e[3], 0.0, 0.01);

  // A flat curve continues flat.
  ICCStepChain flat(Table(
      0, [](double) { return 0.3; }, kCurveSampledExtended));
  Small(flat)->FitExtension();
  // The search finds no distinct entry and stops at its lower bound, 2048 / 200 + 20 = 30 in whole
  // numbers. A scale of 0 with the addend 0.3 then gives the constant 0.3.
  EXPECT_EQ(Small(flat)->LastDistinct(), 30u);
  EXPECT_EQ(Small(flat)->Extension()[1], 0.0f);
  EXPECT_FLOAT_EQ(Small(flat)->Extension()[3], 0.3f);
}

TEST_F(OneDAlgorithmTest, LargeFitExtensionKeepsItsWindowsInsideTheTable) {
  // Flat above entry 25: the search for the last distinct entry stops
  // where the lower slope window still fits, N/200 + 20 = 40.
  ICCStepChain chain(Large(
      4096, [](double x) { return std::min(x, 25 / 4096.0); },
      kCurveSampledExtended));
  auto* t = static_cast<ICCStepLarge1DTable*>(chain.Get());
  t->FitExtension();
  EXPECT_EQ(t->LastDistinct(), 40u);
  EXPECT_EQ(t->Record().opCode, kOpLargeTableType5);

  ICCStepChain power(Large(
      4096, [](double x) { return std::pow(x, 2.0); }, kCurveSampledExtended));
  auto* p = static_cast<ICCStepLarge1DTable*>(power.Get());
  p->FitExtension();
  // No two entries at the top are equal, so the search ends at once on the last index.
  EXPECT_EQ(p->LastDistinct(), 4096u);
  EXPECT_NEAR(p->Extension()[0], 2.0, 0.05);
}

}  // namespace one_d_algorithms_test
