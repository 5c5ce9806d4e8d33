/*
 * Checks how one-dimensional curve tables are built, stored, evaluated and written out. Factory
 * functions turn gammas, offset powers, encoding curves or 16-bit samples into steps, either
 * parametric or sampled, and a chain holds each step while a test looks at it. The stored floats,
 * the curve type and the kernel record have to agree, since Evaluate runs a kernel on that record
 * while EvaluateAt and GetEntry read the table. The last tests cover unloading and reloading, the
 * PostScript form and the kernels themselves.
 */
#include "chrel/icc/icc_step_1d_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chrel/icc/icc_step_matrix.h"
#include "chrel/text/chrel_ps_buffer.h"
#include "chrel_fixture.h"

namespace one_d_table_test {

using namespace chrel;
using chreltest::CodeOf;

class OneDTableTest : public chreltest::ChrelContextTest {
 protected:
  // A small sampled table with entry i = f(i / 2048).
  template <class F>
  ICCStepSmall1DTable* Table(uint32_t channel, F&& f) {
    ICCStepSmall1DTable* step =
        MakeICCStepSmall1DTable(context_, channel, kCurveSampled);
    for (uint32_t i = 0; i <= 2048; ++i) step->SetEntry(i, f(i / 2048.0));
    return step;
  }
  ICCStepSmall1DTable* Constant(double v) {
    return Table(0, [v](double) { return v; });
  }
  // The raw storage is shifted by one against the entry numbers: entry i is element i + 1, while
  // element 0 repeats entry 0 and element 2050 repeats entry 2048.
  static const float* Elements(ICCStepSmall1DTable* t) {
    return static_cast<const float*>(t->Data());
  }
};

TEST_F(OneDTableTest, EntrySettersLimitTheirValuesAndKeepTheEndCopies) {
  ICCStepChain chain(MakeIdentityCurve(context_, 0));
  auto* t = static_cast<ICCStepSmall1DTable*>(chain.Get());
  EXPECT_EQ(t->DataSize(), 8224u);
  // SetFixed limits to the range from -1/64 to 1 + 1/64, while SetEntry below allows -1 to 2. The
  // same value can thus be stored differently by the two setters.
  t->SetFixed(5, 2000000);
  EXPECT_EQ(t->GetEntry(5), 1.015625f);
  t->SetFixed(5, -100000);
  EXPECT_EQ(t->GetEntry(5), -0.015625f);
  t->SetEntry(5, 3.0);
  EXPECT_EQ(t->GetEntry(5), 2.0f);
  t->SetEntry(5, -3.0);
  EXPECT_EQ(t->GetEntry(5), -1.0f);
  t->SetEntry(6, 0.3);
  EXPECT_EQ(t->GetFixed(6), 314573);  // 0.3 * 2^20 = 314572.8
  // Negative values are rounded to the nearest step as well; cutting off the fraction would give
  // -314572.
  t->SetEntry(6, -0.3);
  EXPECT_EQ(t->GetFixed(6), -314573);

  // An end entry must be written to both of its places, otherwise the copy beside it would keep
  // the old value.
  t->SetEntry(0, 0.25);
  EXPECT_EQ(Elements(t)[0], 0.25f);
  EXPECT_EQ(Elements(t)[1], 0.25f);
  t->SetEntry(2048, 0.75);
  EXPECT_EQ(Elements(t)[2049], 0.75f);
  EXPECT_EQ(Elements(t)[2050], 0.75f);
  // The kernel record points at entry 0.
  EXPECT_EQ(t->Record().words[1].p, Elements(t) + 1);
  EXPECT_EQ(t->Record().opCode, kOpSmallTableFirst);
}

TEST_F(OneDTableTest, EvaluateAtInterpolatesAndExtrapolates) {
  ICCStepChain chain(Table(0, [](double x) { return x * x; }));
  auto* t = static_cast<ICCStepSmall1DTable*>(chain.Get());
  EXPECT_EQ(t->EvaluateAt(1.0), t->GetEntry(2048));
  EXPECT_EQ(t->EvaluateAt(0.0), 0.0);
  const double e0 = t->GetEntry(2047), e1 = t->GetEntry(2048);
  // Beyond 1 the last interval is continued as a straight line. For 1.25 the position is 2560,
  // which is 513 intervals past entry 2047.
  EXPECT_DOUBLE_EQ(t->EvaluateAt(1.25), e0 + (e1 - e0) * (1.25 * 2048 - 2047));
  const double f0 = t->GetEntry(0), f1 = t->GetEntry(1);
  EXPECT_DOUBLE_EQ(t->EvaluateAt(-0.5), f0 + (f1 - f0) * (-0.5 * 2048));
  EXPECT_NEAR(t->EvaluateAt(0.3), 0.09, 1e-6);
  // NaN must be passed through; converting it to a table index would be undefined.
  EXPECT_TRUE(std::isnan(t->EvaluateAt(std::nan(""))));
}

TEST_F(OneDTableTest, GammaCurvesChooseTheirType) {
  const struct {
    double gamma;
    bool parametric;
    // A parametric 0.5 gets the square root type, other parametric exponents the gamma type, and
    // without the parametric flag the curve is sampled. The opcode is 9 plus the type in each
    // case.
    ICCCurveType type;
  } cases[] = {{0.5, true, kCurveSquareRoot},
               {0.45, true, kCurveGamma},
               {2.2, false, kCurveSampled}};
  for (const auto& c : cases) {
    ICCStepChain chain(
        MakeGammaCurve(context_, 1, c.gamma, c.parametric, false));
    auto* t = static_cast<ICCStepSmall1DTable*>(chain.Get());
    EXPECT_EQ(t->Type(), c.type) << c.gamma;
    EXPECT_EQ(t->Record().opCode, 9 + c.type);
    EXPECT_EQ(t->Channel(), 1u);
    // Parametric curves fill their table too, so the entries can be read whatever the type is.
    EXPECT_NEAR(t->GetEntry(1024), std::pow(0.5, c.gamma), 1e-6);
    if (c.parametric) {
      EXPECT_FLOAT_EQ(t->Parameters()[0], float(c.gamma));
    }
  }
  // The delete runs only if the call returns after all, so that a failing test does not leak the
  // step. An exponent of 0, or a scale of 0 in the next case, would leave a constant curve.
  EXPECT_EQ(CodeOf([&] { delete MakeGammaCurve(context_, 0, 0, true, false); }),
            kChrelBadProfile);
  EXPECT_EQ(CodeOf([&] {
              delete MakeOffsetPowerCurve(context_, 0, 2, 0, 0, 0, true, false);
            }),
            kChrelBadProfile);
  ICCStepChain one(MakeGammaCurve(context_, 0, 1, true, false));
  EXPECT_TRUE(one.Get()->IsIdentity());
}

TEST_F(OneDTableTest, ParametricCurvesKeepTwiceTheirValueAtZero) {
  ICCStepChain offset(
      MakeOffsetPowerCurve(context_, 0, 2, 1, 0.2, 0.1, true, false));
  auto* o = static_cast<ICCStepSmall1DTable*>(offset.Get());
  EXPECT_EQ(o->Type(), kCurveOffsetPower);
  // The value at x = 0 is 0.2^2 + 0.1 = 0.14, so the last parameter is 0.28. The sRGB curve below
  // starts at 0 and has 0 there.
  EXPECT_FLOAT_EQ(o->Parameters()[7], float(2 * (0.1 + 0.04)));
  ICCStepChain split(MakeSRGBEncodeCurve(context_, 2, true));
  auto* s = static_cast<ICCStepSmall1DTable*>(split.Get());
  EXPECT_EQ(s->Type(), kCurveSplitPower);
  // The linear part ends at input 0.03928 / 12.92, about 0.00304.
  EXPECT_FLOAT_EQ(s->Parameters()[4], float(0.03928 / 12.92));
  EXPECT_EQ(s->Parameters()[7], 0.0f);
  ICCStepChain sampled(MakeVideoEncodeCurve(context_, 0, false));
  auto* v = static_cast<ICCStepSmall1DTable*>(sampled.Get());
  // 0.01 lies on the linear part near black, whose slope is 4.5.
  EXPECT_NEAR(v->EvaluateAt(0.01), 0.045, 1e-6);
  EXPECT_NEAR(v->GetEntry(2048), 1.0, 1e-6);
  ICCStepChain offsetSampled(
      MakeOffsetPowerCurve(context_, 0, 1, 1, -0.5, 0.1, false, false));
  auto* os = static_cast<ICCStepSmall1DTable*>(offsetSampled.Get());
  EXPECT_FLOAT_EQ(os->GetEntry(512), 0.1f);    // below -b/a: c
  EXPECT_FLOAT_EQ(os->GetEntry(1536), 0.35f);  // 0.1 + 0.25
}

TEST_F(OneDTableTest, SampledCurvesExtendClippedRunsAndFollowTheSamples) {
  // Ten zeros, then a ramp: the slope between samples 9 and 10 continues
  // below 0 instead of the clipped run.
  std::vector<uint16_t> s(256);
  for (int k = 10; k < 256; ++k) s[k] = uint16_t(k * 257);
  ICCStepChain chain(MakeSampledCurve(context_, 0, 256, s.data(), false));
  auto* t = static_cast<ICCStepSmall1DTable*>(chain.Get());
  EXPECT_EQ(t->Type(), kCurveSampled);
  // Samples 9 and 10 are 0 and 2570, a step of 2570 / 65535 = 0.0392. Continued down ten steps
  // from sample 10 this gives 0.0392 - 0.392 = -0.353 for entry 0, where the samples themselves
  // say 0.
  const double slope = 2570.0 / 65535 * 255;  // per unit of input
  EXPECT_NEAR(t->EvaluateAt(9.0 / 255), 2570.0 / 65535 - slope / 255, 1e-6);
  EXPECT_NEAR(t->GetEntry(0), std::max(-1.0, 2570.0 / 65535 - slope * 10 / 255),
              1e-6);
  EXPECT_LT(t->GetEntry(0), 0.0f);

  // Two samples are just the ends of a straight line, here close enough to be recognised as the
  // identity.
  const uint16_t ends[2] = {0, 65535};
  ICCStepChain ramp(MakeSampledCurve(context_, 0, 2, ends, false));
  for (uint32_t i = 0; i <= 2048; i += 7)
    EXPECT_NEAR(static_cast<ICCStepSmall1DTable*>(ramp.Get())->GetEntry(i),
                i / 2048.0, 1e-7);
  EXPECT_TRUE(ramp.Get()->IsIdentity());

  // No samples at all means the identity, so the null pointer is accepted.
  ICCStepChain none(MakeSampledCurve(context_, 0, 0, nullptr, false));
  EXPECT_TRUE(none.Get()->IsIdentity());
  // A single sample is read as a gamma, not as a curve value: 640 / 256 = 2.5.
  const uint16_t gamma = 2 * 256 + 128;  // 2.5 in 8.8
  ICCStepChain one(MakeSampledCurve(context_, 0, 1, &gamma, true));
  auto* g = static_cast<ICCStepSmall1DTable*>(one.Get());
  EXPECT_EQ(g->Type(), kCurveGamma);
  EXPECT_FLOAT_EQ(g->Parameters()[0], 2.5f);
}

TEST_F(OneDTableTest, LargeSampledCurvesHoldOneEntryPerSample) {
  std::vector<uint16_t> s(4096);
  for (uint32_t k = 0; k < 4096; ++k) s[k] = uint16_t(k * 65535 / 4095);
  ICCStepChain chain(MakeLargeSampledCurve(context_, 2, 4096, s.data(), false));
  auto* t = static_cast<ICCStepLarge1DTable*>(chain.Get());
  // LastIndex is an index and not a count: 4096 samples give entries 0 to 4096, with 1.0 at the
  // last.
  EXPECT_EQ(t->LastIndex(), 4096u);
  EXPECT_EQ(t->Record().opCode, kOpLargeTableType0);
  EXPECT_EQ(t->Record().words[1].u, 4096u);
  EXPECT_EQ(t->Channel(), 2u);
  EXPECT_FALSE(t->IsIdentity());
  EXPECT_NEAR(t->EvaluateAt(0.5), 0.5, 1e-4);
  EXPECT_EQ(t->GetEntry(4096), 1.0f);
  EXPECT_EQ(static_cast<const float*>(t->Record().words[2].p)[4097], 1.0f);
  // One sample spans no interval. MakeSampledCurve reads a single sample as a gamma, but the large
  // form refuses it.
  EXPECT_EQ(CodeOf([&] {
              delete MakeLargeSampledCurve(context_, 0, 1, s.data(), false);
            }),
            kChrelBadParameter);
}

TEST_F(OneDTableTest, ReverseTwiceRestoresAndComparisonsSeeEveryEntry) {
  ICCStepChain a(Table(0, [](double x) { return x * x * x; }));
  ICCStepChain b(Table(0, [](double x) { return x * x * x; }));
  auto* t = static_cast<ICCStepSmall1DTable*>(a.Get());
  EXPECT_TRUE(t->SameCurve(b.Get()));
  // Reversing swaps the ends, so x^3 turns into (1 - x)^3. It moves entries without computing new
  // ones, which is why a second call restores the curve exactly.
  t->Reverse();
  EXPECT_TRUE(t->IsDecreasing());
  EXPECT_FALSE(t->SameCurve(b.Get()));
  t->Reverse();
  EXPECT_TRUE(t->SameCurve(b.Get()));
  EXPECT_FALSE(t->Equals(nullptr));
  // Complement changes the values and not their order: 0.5^3 = 0.125 becomes 0.875.
  t->Complement();
  EXPECT_FLOAT_EQ(t->GetEntry(1024), 1 - 0.125f);
  ICCStepChain matrix(MakeICCStep1toNCopy(context_, 3));
  // A step of another kind is simply a different curve, so the comparison must find out the kind
  // before it reads a table.
  EXPECT_FALSE(t->SameCurve(matrix.Get()));
}

TEST_F(OneDTableTest, DroppedTablesAreReloaded) {
  ICCStepChain chain(MakeIdentityCurve(context_, 0));
  auto* t = static_cast<ICCStepSmall1DTable*>(chain.Get());
  t->UnloadData();
  EXPECT_EQ(t->Data(), nullptr);
  // The record has to drop its pointer along with the data, or a kernel would read released
  // memory. LoadData must set it again, to the new address of entry 0.
  EXPECT_EQ(t->Record().words[1].p, nullptr);
  t->LoadData();
  ASSERT_NE(t->Data(), nullptr);
  EXPECT_EQ(t->Record().words[1].p, Elements(t) + 1);
}

TEST_F(OneDTableTest, PostScriptOfTheIdentityInterpolates257Values) {
  ICCStepChain chain(MakeIdentityCurve(context_, 0));
  auto* t = static_cast<ICCStepSmall1DTable*>(chain.Get());
  // The first pass has no memory and only counts the bytes; the second writes into a buffer of
  // exactly that length. Both passes must therefore produce the same text.
  ChrelPSBuffer sizing(nullptr, 0);
  t->WritePostScript(sizing);
  std::vector<uint8_t> bytes(sizing.Length());
  ChrelPSBuffer out(bytes.data(), uint32_t(bytes.size()));
  t->WritePostScript(out);
  const std::string text(bytes.begin(), bytes.end());
  const size_t firstBreak = text.find('\n');
  // Values at index 8 i: i / 256 for the identity.
  EXPECT_EQ(text.substr(0, firstBreak),
            "{0 0.00391 0.00781 0.01172 0.01563 0.01953 0.02344 0.02734 "
            "0.03125 0.03516");
  EXPECT_NE(text.find(" 0.99609 1}\n"), std::string::npos);
  // The procedure limits its input: 1 or more takes value 256 and 0 or less takes value 0, so no
  // index leaves the array. EvaluateAt, in contrast, extrapolates there. In between it
  // interpolates at 256 x.
  const std::string tail =
      "dup 3 -1 roll 0 1 3 copy 3 -1 roll exch ge\n"
      "{pop pop pop pop pop 256 get}\n"
      "{pop 3 copy pop le {pop pop pop pop 0 get}\n"
      "{exch dup 4 -1 roll exch sub 3 1 roll sub div 256 mul dup\n"
      "floor dup 3 1 roll sub exch cvi dup 1 add 4 -1 roll exch\n"
      "get 4 -1 roll 3 -1 roll get dup 4 1 roll sub mul add}\n"
      "ifelse} ifelse\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // With ten values to a line, 257 values fill 25 lines and leave seven for the next; the
  // procedure adds seven lines.
  EXPECT_EQ(lines, 25u + 1 + 7);  // 25 full lines, the rest, the procedure
}

TEST_F(OneDTableTest, StepsRunThroughTheirKernelsOnTheirChannel) {
  std::vector<uint16_t> squares(256);
  for (uint32_t k = 0; k < 256; ++k)
    squares[k] = uint16_t(std::lround(65535.0 * (k / 255.0) * (k / 255.0)));
  const uint16_t big[2] = {0, 65535};
  std::vector<uint16_t> many(3000);
  for (uint32_t k = 0; k < 3000; ++k)
    many[k] = uint16_t(std::lround(65535.0 * k / 2999));
  // Inputs outside 0 to 1 show how curves go on there: a gamma curve is mirrored, so -0.5 gives
  // -(0.5^2.2), and the extended sampled curves follow their fitted extension at 1.2 and 1.5.
  // Tolerances are wider where samples are interpolated or an extension is fitted.
  const struct {
    ICCEngineStep* step;
    float x;
    double want;
    double tolerance;
  } cases[] = {
      {MakeGammaCurve(context_, 1, 2.2, true, false), 0.5f, std::pow(0.5, 2.2),
       1e-5},
      {MakeGammaCurve(context_, 1, 2.2, true, false), -0.5f,
       -std::pow(0.5, 2.2), 1e-5},
      {MakeGammaCurve(context_, 1, 0.5, true, false), 0.25f, 0.5, 1e-7},
      {MakeSRGBEncodeCurve(context_, 1, true), 0.5f,
       1.055 * std::pow(0.5, 1 / 2.4) - 0.055, 1e-5},
      {MakeSRGBEncodeCurve(context_, 1, false), 0.5f,
       1.055 * std::pow(0.5, 1 / 2.4) - 0.055, 1e-4},
      {MakeOffsetPowerCurve(context_, 1, 2, 1, 0, 0.1, true, false), 0.5f, 0.35,
       1e-6},
      // The fitted extension continues x^2 beyond 1, as far as slopes of
      // linearly interpolated samples tell.
      {MakeSampledCurve(context_, 1, 256, squares.data(), true), 1.2f, 1.44,
       0.02},
      {MakeSampledCurve(context_, 1, 2, big, false), 0.3f, 0.3, 1e-6},
      {MakeLargeSampledCurve(context_, 1, 3000, many.data(), false), 0.3f, 0.3,
       1e-5},
      {MakeLargeSampledCurve(context_, 1, 3000, many.data(), true), 1.5f, 1.5,
       0.005},
  };
  for (const auto& c : cases) {
    // The chain takes over the step that was made when the list was filled.
    ICCStepChain chain(c.step);
    // The curves are all on channel 1. Its neighbours hold values far outside the curve range, so
    // a kernel that wrote to the wrong channel would show.
    float pixel[4] = {7, c.x, 8, 9};
    chain.Get()->Evaluate(pixel, 1, 4);
    EXPECT_NEAR(pixel[1], c.want, c.tolerance)
        << "op " << chain.Get()->Record().opCode << " x " << c.x;
    EXPECT_EQ(pixel[0], 7.0f);
    EXPECT_EQ(pixel[2], 8.0f);
  }
}

}  // namespace one_d_table_test
