// The decomposed chain (slots, refusals, evaluation) and the profile
// analyses on the shared ICC profiles.
#include "chrel/icc/chrel_profile_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_display_parameters.h"
#include "chrel/icc/icc_decomposed_chain.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/icc/icc_step_mpe_curve.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/outside_data.h"

namespace profile_analysis_test {

using namespace chrel;
using chreltest::CodeOf;
using Bytes = std::vector<uint8_t>;

// A file that can't be opened yields an empty vector, not an error, so callers have to check for
// emptiness.
Bytes ReadShared(const std::string& name) {
  std::ifstream file(std::string(TW_SHARED_DATA_DIR) + "/icc/" + name,
                     std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The D50 white in 16.16 fixed point: 63190 / 65536 is about 0.9642, 65536 is exactly 1, and 54061
// / 65536 is about 0.8249.
const int32_t kD50[3] = {63190, 65536, 54061};

class DecomposedChainTest : public chreltest::ChrelContextTest {
 protected:
  // The new step belongs to nobody until a test puts it into an ICCStepChain, directly or through
  // Link.
  ICCEngineStep* Matrix() {
    ChrelMatrix3by4 m;
    m.SetIdentity();
    m.c[0][3] = 0.125;  // not an identity, so nothing drops it
    return MakeICCStep3by4Matrix(context_, m, false);
  }
  ICCEngineStep* Curve(uint32_t channel) {
    return MakeGammaCurve(context_, channel, 2.0, false, false);
  }
  ICCEngineStep* Table() { return MakeICCStep1toNCopy(context_, 3); }
  // The chain of the steps, in order (owned by the returned holder).
  static ICCEngineStep* Link(std::initializer_list<ICCEngineStep*> steps) {
    // The first step stays the head and later ones are appended to it, so the holder needs only
    // this one pointer. An empty list gives null.
    ICCEngineStep* first = nullptr;
    for (ICCEngineStep* s : steps) {
      if (!first)
        first = s;
      else
        first->Append(s);
    }
    return first;
  }
  // Returns 0 when the chain fits the slots, otherwise the failure code. The holder takes the
  // steps, so they are freed on either outcome. The decomposition is declared after the holder and
  // therefore destroyed before it, while the steps its slots point to still exist.
  uint32_t ClassifyCode(ICCEngineStep* first) {
    ICCStepChain chain(first);
    ICCDecomposedChain d;
    d.ClearOwned();
    return CodeOf([&] {
      d.Classify(context_, kChrelSpaceRGB, kChrelSpaceXYZ, kD50, chain.Get());
    });
  }
};

TEST_F(DecomposedChainTest, EmptyChainLeavesEverySlotEmpty) {
  ICCDecomposedChain d;
  d.ClearOwned();
  // A null chain is valid input and means that there are no steps at all.
  d.Classify(context_, kChrelSpaceRGB, kChrelSpaceXYZ, kD50, nullptr);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(d.fCurvesA[c], nullptr);
    EXPECT_EQ(d.fCurvesB[c], nullptr);
    EXPECT_EQ(d.fCurvesC[c], nullptr);
    EXPECT_EQ(d.fCurvesD[c], nullptr);
  }
  EXPECT_EQ(d.fMatrixA, nullptr);
  EXPECT_EQ(d.fTable, nullptr);
  EXPECT_EQ(d.fMatrixB, nullptr);
  EXPECT_EQ(d.fMatrixC, nullptr);
  // The white is stored as real numbers even when there are no steps.
  EXPECT_DOUBLE_EQ(d.fWhiteReal[0], 63190 / 65536.0);
  double r[3];
  d.Evaluate(r, 0.5, 0.5, 0.5);
  // Empty slots pass the value on, but the result is still scaled by 65535 / 32768 =
  // 1.999969482421875, so 0.5 comes out just below 1.
  for (double v : r) EXPECT_DOUBLE_EQ(v, 0.5 * 1.999969482421875);
}

TEST_F(DecomposedChainTest, StepsLandInTheirSlots) {
  {
    ICCEngineStep* m = Matrix();
    ICCEngineStep* t = Table();
    ICCStepChain chain(Link({m, t}));
    ICCDecomposedChain d;
    d.ClearOwned();
    d.Classify(context_, kChrelSpaceRGB, kChrelSpaceXYZ, kD50, chain.Get());
    // A matrix ahead of the table takes slot A.
    EXPECT_EQ(d.fMatrixA, m);
    EXPECT_EQ(d.fTable, t);
  }
  {
    ICCEngineStep* t = Table();
    ICCEngineStep* m1 = Matrix();
    ICCEngineStep* m2 = Matrix();
    ICCStepChain chain(Link({t, m1, m2}));
    ICCDecomposedChain d;
    d.ClearOwned();
    d.Classify(context_, kChrelSpaceRGB, kChrelSpaceXYZ, kD50, chain.Get());
    EXPECT_EQ(d.fTable, t);
    // The table came first, so slot A is already behind and must stay empty; the two matrices move
    // on to B and C.
    EXPECT_EQ(d.fMatrixA, nullptr);
    EXPECT_EQ(d.fMatrixB, m1);
    EXPECT_EQ(d.fMatrixC, m2);
  }
  {
    // A curve after matrix B goes to group D even with group C empty.
    ICCEngineStep* m1 = Matrix();
    ICCEngineStep* m2 = Matrix();
    ICCEngineStep* c = Curve(0);
    ICCStepChain chain(Link({m1, m2, c}));
    ICCDecomposedChain d;
    d.ClearOwned();
    d.Classify(context_, kChrelSpaceRGB, kChrelSpaceXYZ, kD50, chain.Get());
    // Without a table, the second matrix still takes slot B: the slots advance in a fixed order
    // and may be left empty on the way.
    EXPECT_EQ(d.fMatrixB, m2);
    EXPECT_EQ(d.fCurvesC[0], nullptr);
    EXPECT_EQ(static_cast<ICCEngineStep*>(d.fCurvesD[0]), c);
  }
}

TEST_F(DecomposedChainTest, MisfitsAreGeneralFailures) {
  const uint32_t gen = kChrelGeneralFailure;
  // There are three matrix slots, so a fourth matrix has nowhere to go.
  EXPECT_EQ(ClassifyCode(Link({Matrix(), Matrix(), Matrix(), Matrix()})), gen);
  // Two curves for the same channel in direct succession are refused, not merged.
  EXPECT_EQ(ClassifyCode(Link({Curve(1), Curve(1)})), gen);
  EXPECT_EQ(ClassifyCode(Link({Table(), Table()})), gen);
  // The second matrix has already moved past the table slot, and a chain can't go back to it.
  EXPECT_EQ(ClassifyCode(Link({Matrix(), Matrix(), Table()})), gen);
  // The coefficients are a 3x3 identity followed by zero offsets, so the refusal comes from the
  // kind of step and not from its values.
  const float values[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  ICCQxPMatrixSpec spec;
  spec.Init(context_, 3, 3, values);
  EXPECT_EQ(ClassifyCode(MakeICCStepQxPMatrix(context_, spec)), gen);
  EXPECT_EQ(ClassifyCode(MakeMPECurve(context_, 0, 1, nullptr)), gen);
  // Curves for four different channels share one group, so this chain fits and the code is 0.
  EXPECT_EQ(ClassifyCode(Link({Curve(0), Curve(1), Curve(2), Curve(3)})), 0u);
}

// Input (0.5, 0.25, 0.125) shows the order: the curve squares x to 0.25, then the matrix adds it
// to y, giving 0.25 + 0.25 = 0.5. With the matrix first, y would be 0.75. The third channel meets
// no curve, hence its much tighter tolerance.
TEST_F(DecomposedChainTest, EvaluatesTheSlotsInOrder) {
  ICCEngineStep* c = Curve(0);  // x^2
  ChrelMatrix3by4 m;
  m.SetIdentity();
  m.c[1][0] = 1;  // y += x
  ICCEngineStep* mat = MakeICCStep3by4Matrix(context_, m, false);
  ICCStepChain chain(Link({c, mat}));
  ICCDecomposedChain d;
  d.ClearOwned();
  d.Classify(context_, kChrelSpaceRGB, kChrelSpaceXYZ, kD50, chain.Get());
  double r[3];
  d.Evaluate(r, 0.5, 0.25, 0.125);
  const double s = 1.999969482421875;
  EXPECT_NEAR(r[0], 0.25 * s, 1e-3);
  EXPECT_NEAR(r[1], 0.5 * s, 1e-3);
  EXPECT_NEAR(r[2], 0.125 * s, 1e-9);
}

class ProfileAnalysisTest : public chreltest::ChrelHoldingTest {
 protected:
  void SetUp() override {
    ChrelHoldingTest::SetUp();
    // Each test reads the shared profiles.
    TW_REQUIRE_SHARED("icc");
  }
  // The byte buffer dies when this returns, so the profile is made with the copying call. Hold
  // keeps the profile for the fixture, and the tests use the pointer without releasing it. An
  // empty file is recorded as a failure, but the call goes on.
  ChrelProfile* Shared(const char* name) {
    Bytes bytes = ReadShared(name);
    EXPECT_FALSE(bytes.empty()) << name;
    return Hold(ChrelMakeMemoryProfileCopy(context_, bytes.data(),
                                           uint32_t(bytes.size())));
  }
};

// An expected result with its own switches: the white pair counts only with checkWhite, a gamma of
// 0 means that it isn't compared, and flag counts only with checkFlag.
struct PrimariesCase {
  const char* file;
  double xy[8];  // red, green, blue, white
  bool checkWhite;
  double gamma;
  bool flag;
  bool checkFlag;
};

TEST_F(ProfileAnalysisTest, RGBProfilesGiveTheirChromaticities) {
  // The sRGB rows expect a D65 white, the ProPhoto row a D50 white. The last two rows check only
  // the three primaries.
  const PrimariesCase cases[] = {
      {"sRGB-v4.icc",
       {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290},
       true,
       2.2,
       false,
       true},
      {"sRGB-v2-micro.icc",
       {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290},
       true,
       2.2,
       false,
       true},
      {"ProPhoto-v4.icc",
       {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585},
       true,
       1.8,
       true,
       true},
      {"DisplayP3-v4.icc",
       {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0, 0},
       false,
       0,
       false,
       false},
      {"Rec2020-v4.icc",
       {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0, 0},
       false,
       0,
       false,
       false},
  };
  for (const PrimariesCase& c : cases) {
    SCOPED_TRACE(c.file);
    ChrelProfile* profile = Shared(c.file);
    ASSERT_NE(profile, nullptr);
    ChrelRGBAnalysis analysis;
    bool flag = false;
    ASSERT_EQ(
        CodeOf([&] { flag = ChrelAnalyzeRGBProfile(*profile, analysis); }), 0u);
    const ChrelRGBDisplayParameters& parameters = analysis;
    ChrelRGBPrimaries primaries;
    bool exact = false;
    ASSERT_TRUE(XYZToPrimaries(parameters, primaries, exact));
    const double* got[4] = {primaries.red, primaries.green, primaries.blue,
                            primaries.white};
    // Point k has its x at 2k and its y at 2k + 1, so blue (k = 2) is read from entries 4 and 5.
    // Stopping at 3 leaves out the white.
    for (int k = 0; k < (c.checkWhite ? 4 : 3); ++k) {
      EXPECT_NEAR(got[k][0], c.xy[2 * k], 0.001) << k;
      EXPECT_NEAR(got[k][1], c.xy[2 * k + 1], 0.001) << k;
    }
    if (c.gamma > 0) {
      for (double g : analysis.gamma) EXPECT_NEAR(g, c.gamma, 0.01);
    }
    if (c.checkFlag) {
      EXPECT_EQ(flag, c.flag);
    }
  }
}

TEST_F(ProfileAnalysisTest, SecondAnalysisComesFromTheCache) {
  ChrelProfile* profile = Shared("sRGB-v4.icc");
  ChrelRGBAnalysis first;
  const bool flag = ChrelAnalyzeRGBProfile(*profile, first);
  // Kind 1 marks a cached RGB result; the gray analysis below leaves kind 2.
  EXPECT_EQ(profile->AnalysisCache().kind, 1);
  // A planted result shows the second call reads the cache alone.
  ChrelRGBAnalysis planted = first;
  planted.gamma[0] = 9.5;
  // The cache holds the result as raw bytes, so ChrelRGBAnalysis has to remain trivially copyable
  // for this to work.
  std::memcpy(profile->AnalysisCache().result, &planted, sizeof planted);
  ChrelRGBAnalysis second;
  // The returned flag has to survive in the cache as well as the figures.
  EXPECT_EQ(ChrelAnalyzeRGBProfile(*profile, second), flag);
  EXPECT_EQ(second.gamma[0], 9.5);
  EXPECT_EQ(second.red[0], first.red[0]);
}

TEST_F(ProfileAnalysisTest, GrayProfileGamma) {
  ChrelProfile* profile = Shared("sGrey-v4.icc");
  ChrelGrayAnalysis gray;
  ASSERT_EQ(CodeOf([&] { (void)ChrelAnalyzeGrayProfile(*profile, gray); }), 0u);
  EXPECT_NEAR(gray.gamma, 2.2, 0.01);
  EXPECT_NEAR(gray.white[1], 1.0, 0.002);
  EXPECT_EQ(profile->AnalysisCache().kind, 2);
  // Not an RGB profile.
  ChrelRGBAnalysis rgb;
  // The cache now holds a gray result, which must not be handed out as an RGB one: the call still
  // fails with a bad profile.
  EXPECT_EQ(CodeOf([&] { (void)ChrelAnalyzeRGBProfile(*profile, rgb); }),
            kChrelBadProfile);
}

TEST_F(ProfileAnalysisTest, GrayToneTableAndTRC) {
  ChrelProfile* profile = Shared("sGrey-v4.icc");
  uint16_t entries[3] = {};
  ChrelGrayToneRecord record;
  // Three entries sample the curve at 0, 0.5 and 1.
  record.table = {2, 3, entries};
  (void)ChrelSampleGrayProfile(*profile, record);
  EXPECT_EQ(entries[0], 0);
  EXPECT_NEAR(entries[1], 65535 * 0.214, 700);  // sRGB curve at 0.5
  EXPECT_EQ(entries[2], 65535);

  ChrelGrayTRCData trc;
  ASSERT_TRUE(ChrelMakeGrayTRCFromProfile(*profile, 1, trc));
  EXPECT_EQ(trc.curve.count, 256u);  // the sRGB curve is no pure gamma
  // The caller owns the curves made by these calls and gives them back through FreeToneCurves.
  FreeToneCurves(context_, &trc.curve, 1);
  ChrelGrayTRCData none;
  // An RGB profile is answered with false here, not with a failure code.
  EXPECT_FALSE(ChrelMakeGrayTRCFromProfile(*Shared("sRGB-v4.icc"), 1, none));
}

TEST_F(ProfileAnalysisTest, MatrixTRCFromProfiles) {
  {
    ChrelMatrixTRCData data;
    ASSERT_TRUE(
        ChrelMakeMatrixTRCFromProfile(*Shared("ProPhoto-v4.icc"), 1, data));
    for (const ChrelCurveTable& c : data.curves) {
      // A count of 1 means that the single entry is the gamma itself: 1.8 * 256 = 460.8, which
      // rounds to 461.
      ASSERT_EQ(c.count, 1u);  // a pure 1.8 gamma as 8.8
      EXPECT_NEAR(*static_cast<const uint16_t*>(c.data), 461, 1);
    }
    // The colorants add up to the D50 white.
    EXPECT_NEAR(data.colorants.c[1][0] + data.colorants.c[1][1] +
                    data.colorants.c[1][2],
                1.0, 0.002);
    FreeToneCurves(context_, data.curves, 3);
  }
  {
    ChrelCurveTable inverse[3];
    ASSERT_TRUE(
        ChrelMakeInverseTRCFromProfile(*Shared("sRGB-v4.icc"), 1, inverse));
    // The inverse curve goes from linear to encoded values in 256 entries, so index 55 stands for
    // linear 0.216 and encodes to about 0.502.
    const auto* e = static_cast<const uint16_t*>(inverse[0].data);
    EXPECT_EQ(e[0], 0);
    EXPECT_NEAR(e[55], 0.5 * 65535, 400);  // 55/255 ~ sRGB of 0.5
    EXPECT_EQ(e[255], 65535);
    FreeToneCurves(context_, inverse, 3);
  }
  ChrelMatrixTRCData none;
  EXPECT_FALSE(ChrelMakeMatrixTRCFromProfile(*Shared("sGrey-v4.icc"), 1, none));
}

TEST_F(ProfileAnalysisTest, EstimatedGamma) {
  EXPECT_NEAR(ChrelEstimateProfileGamma(*Shared("ProPhoto-v4.icc")), 1.8, 0.01);
  // The sRGB curve is only close to a power of 2.2, so its tolerance is wider than that of the
  // pure 1.8 curve.
  EXPECT_NEAR(ChrelEstimateProfileGamma(*Shared("sRGB-v4.icc")), 2.2, 0.05);
}

}  // namespace profile_analysis_test
