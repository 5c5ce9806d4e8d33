// The engine's own transform as the core asks for it: the option flags
// fill the build request, an over-range RGB pair describes itself in float
// form, grey prints with black ink alone on request, the flat XYZ profile
// is recognised, and the video adjustment routes through the built-in
// profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chrel/core/chrel_lightness.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/icc/chrel_engine_transform.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/transforms/chrel_own_engine.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"
#include "tests/outside_data.h"

namespace own_engine_test {

using namespace chrel;

// The parameter type is a five-character array, so a code that is not four characters plus the
// terminator does not compile.
uint32_t C(const char (&text)[5]) { return ChrelFourCC(text); }

// An ideal printer: ink darkens evenly, neutral where C = M = Y; its
// separation prints neutrals with C, M and Y, black only past their reach.
void LabOfInk(const double ink[4], double lab[3]) {
  // Lightness falls with the mean of the three inks: full C, M and Y without black give L* 15, and
  // black then scales that down to 0.
  const double cmy = (ink[0] + ink[1] + ink[2]) / 3;
  lab[0] = 100 * (1 - ink[3]) * (1 - 0.85 * cmy);
  lab[1] = 60 * (ink[1] - ink[0]);
  lab[2] = 60 * (ink[2] - ink[1]);
}
void InkOfLab(const double lab[3], double ink[4], uint8_t*) {
  // Undoes the lightness formula for zero black: L* 57.5 gives 0.425 / 0.85 = 0.5 of each ink.
  // Below L* 15 the value clamps at 1. The a* and b* inputs are not read, so colours separate like
  // the neutral of the same lightness.
  const double cmy = std::clamp((1 - lab[0] / 100) / 0.85, 0.0, 1.0);
  ink[0] = ink[1] = ink[2] = cmy;
  // Black takes over the range L* 15 to 0 once the other inks are full: L* 7.5 gives 0.5, which
  // LabOfInk turns back into 100 x 0.5 x 0.15 = 7.5. The comparison acts as a factor of 0 or 1.
  ink[3] = std::clamp(1 - lab[0] / 100 / 0.15, 0.0, 1.0) * (cmy >= 1);
}

class OwnEngineTest : public chreltest::ChrelHoldingTest {
 protected:
  ChrelProfile* Shared(const std::string& name) {
    const std::vector<uint8_t> b = chreltest::SharedICCBytes(name);
    return Hold(
        ChrelMakeMemoryProfileCopy(context_, b.data(), uint32_t(b.size())));
  }
  ChrelProfile* Builtin(const char (&code)[5]) {
    return Hold(ChrelGetBuiltinProfile(context_, C(code)));
  }
  // Builds a CMYK profile in memory from the two ink functions above, so the tests know its exact
  // answers. LabOfInk is linear in any single ink, which suits a coarse forward grid; InkOfLab
  // bends at L* 15, where black sets in.
  ChrelProfile* Printer() {
    ChrelCMYKProfileParameters p;
    p.deviceToLab = LabOfInk;
    p.labToDevice = InkOfLab;
    p.forwardGridPoints = 9;
    p.inverseGridPoints = 17;
    std::copy(kChrelD50White, kChrelD50White + 3, p.white);
    const ChrelProfileBytes b =
        ChrelMakeCMYKProfile(context_, p, 0, nullptr, nullptr);
    return Hold(
        ChrelMakeMemoryProfileCopy(context_, b.data(), uint32_t(b.size())));
  }
  // Gives null when the transform is of another class. The video test relies on that to tell a
  // concatenation from a single engine transform, so a null here is not always a failure.
  ChrelEngineTransform* Engine(ChrelTransform* t) {
    return dynamic_cast<ChrelEngineTransform*>(t);
  }
};

// Turns on one flag at a time and looks at the key it should set in the finished transform, then
// checks the default flags and the over-range flag separately.
TEST_F(OwnEngineTest, FlagsFillTheRequest) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* a = Shared("ProPhoto-v4.icc");
  ChrelProfile* b = Shared("sRGB-v4.icc");
  struct Case {
    bool ChrelEngineFlags::*flag;
    uint8_t ChrelEngineKeys::*key;
  };
  // Flag and key names differ in places: grayToK sets blackOnlyGray and render sets videoAdjust.
  // overRange is listed twice because it has to set two keys, precision and overRange.
  const Case cases[] = {
      {&ChrelEngineFlags::neutralFullK, &ChrelEngineKeys::neutralFullK},
      {&ChrelEngineFlags::grayToK, &ChrelEngineKeys::blackOnlyGray},
      {&ChrelEngineFlags::overRange, &ChrelEngineKeys::precision},
      {&ChrelEngineFlags::overRange, &ChrelEngineKeys::overRange},
      {&ChrelEngineFlags::preferFloat, &ChrelEngineKeys::preferFloat},
      {&ChrelEngineFlags::render, &ChrelEngineKeys::videoAdjust},
  };
  for (const Case& c : cases) {
    ChrelEngineFlags flags;
    // The default flags give evaluationOption 1, as checked after the loop, so run length is
    // cleared here for the 0 expected below.
    flags.runLength = false;
    flags.*c.flag = true;
    auto* t = Engine(
        Hold(ChrelMakeOwnEngineTransform(context_, a, b, 1, 0, 0, flags)));
    ASSERT_NE(t, nullptr);
    // Member access binds tighter than the pointer-to-member operator, so this reads the key c.key
    // out of t->fKeys without parentheses.
    EXPECT_EQ(t->fKeys.*c.key, 1);
    EXPECT_EQ(t->fKeys.evaluationOption, 0);
  }
  ChrelEngineFlags plain;
  // The 1028 passed as the fifth argument must arrive unchanged as the source black, and black
  // scaling must be on with it.
  auto* t = Engine(
      Hold(ChrelMakeOwnEngineTransform(context_, a, b, 1, 1028, 0, plain)));
  EXPECT_EQ(t->fKeys.evaluationOption, 1);
  EXPECT_EQ(t->fRunCompression, 1);
  EXPECT_EQ(t->fKeys.sourceBlack, 1028);
  EXPECT_TRUE(t->fKeys.blackScale);
  EXPECT_FALSE(t->IsOverRange());
  EXPECT_EQ(t->NativeDest(0), C("PRGB"));
  // Over-range: the flag reaches the transform, whose first destination
  // layout is the float one.
  ChrelEngineFlags over;
  over.overRange = true;
  auto* o =
      Engine(Hold(ChrelMakeOwnEngineTransform(context_, a, b, 1, 0, 0, over)));
  EXPECT_TRUE(o->IsOverRange());
  EXPECT_EQ(o->NativeDest(0), C("fRGB"));
  EXPECT_NE(o, t);
}

// Both built-in profiles are matrix profiles with pure gamma curves, so the whole transform fits
// into input curves, one matrix and output curves.
TEST_F(OwnEngineTest, OverRangeMatrixFormOfAMatrixPair) {
  ChrelProfile* apple = Builtin("aRGB");
  ChrelProfile* wide = Builtin("NL98");
  ChrelEngineFlags over;
  over.overRange = true;
  ChrelTransform* t =
      Hold(ChrelMakeOwnEngineTransform(context_, apple, wide, 1, 0, 0, over));
  auto form = std::make_unique<ChrelRGBOverRangeForm>();
  ASSERT_TRUE(t->GetRGBToRGBOverRange(*form));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(form->input.types[c], kCurveGamma);
    // ICC stores a single gamma as a count of 1/256 steps, so 1.8 becomes 461 / 256, about 1.8008.
    // The tolerance is fine enough to tell that from a plain 1.8.
    EXPECT_NEAR(form->input.parameters[c][0], 461.0 / 256, 1e-6);
    EXPECT_EQ(form->output.types[c], kCurveGamma);
    // The destination's gamma is 563 / 256, about 2.199. The output side goes from linear light
    // back to device values, so the exponent is the reciprocal.
    EXPECT_NEAR(form->output.parameters[c][0], 256.0 / 563, 1e-6);
  }
  // Apple RGB to the wider space: a proper matrix, no offsets.
  EXPECT_GT(form->matrix[0], 0.5f);
  EXPECT_NE(form->matrix[1], 0.0f);
  // The matrix is stored as three rows of four, so index 3 is the offset of the first row.
  EXPECT_EQ(form->matrix[3], 0.0f);
  // Without the over-range flag, or for another pair, there is no form.
  ChrelTransform* plain = Hold(ChrelMakeOwnEngineTransform(
      context_, apple, wide, 1, 0, 0, ChrelEngineFlags{}));
  EXPECT_FALSE(plain->GetRGBToRGBOverRange(*form));
  ChrelTransform* toXYZ = Hold(ChrelMakeOwnEngineTransform(
      context_, apple, Builtin("pXYZ"), 1, 0, 0, over));
  EXPECT_FALSE(toXYZ->GetRGBToRGBOverRange(*form));
}

// Builds chains by hand instead of from profiles to pin down how they map to the form: curves
// before the matrix become the input side, those after it the output side, and a channel without a
// curve gets gamma 1.
TEST_F(OwnEngineTest, OverRangeFormByChainShape) {
  const auto rgb = int32_t(C("RGB "));
  auto make = [&] {
    auto* t = Hold(new (context_->Allocator()) ChrelEngineTransform(
        context_, rgb, rgb, false, false, true));
    // The constructor is called directly, so no request flags reach this transform and the
    // over-range state has to be set by hand.
    t->SetOverRange(true);
    return t;
  };
  auto curve = [&](uint32_t channel, ICCCurveType type) {
    ICCStepSmall1DTable* s = MakeICCStepSmall1DTable(context_, channel, type);
    s->SetIdentityRamp();
    return s;
  };
  auto form = std::make_unique<ChrelRGBOverRangeForm>();

  // No steps: default curves and the identity matrix.
  ChrelEngineTransform* empty = make();
  ASSERT_TRUE(empty->GetRGBToRGBOverRange(*form));
  EXPECT_EQ(form->input.types[1], kCurveGamma);
  EXPECT_EQ(form->input.parameters[1][0], 1.0f);
  // Row 1, column 1 is at 1 x 4 + 1 = 5, on the diagonal; index 4 is column 0 of the same row.
  EXPECT_EQ(form->matrix[5], 1.0f);
  EXPECT_EQ(form->matrix[4], 0.0f);

  // An offset power on red, a matrix, a sampled extended curve on green.
  ChrelEngineTransform* shaped = make();
  ICCStepSmall1DTable* power = curve(0, kCurveOffsetPower);
  // These parameters describe (0.5 x + 0.25)^2 + 0.1, and slots 4 to 7 are cleared.
  const float p[8] = {2.0f, 0.5f, 0.25f, 0.1f, 0, 0, 0, 0};
  for (int k = 0; k < 8; ++k) power->SetParameter(k, p[k]);
  ChrelMatrix3by4 m;
  m.SetIdentity();
  m.c[0][1] = 0.25;
  m.c[2][3] = 0.125;
  // The pointer stays on the first step. Both appends are called on it, and the sampled curve must
  // still land behind the matrix, so the order of these calls is the order of the chain.
  ICCEngineStep* chain = power;
  chain->Append(MakeICCStep3by4Matrix(context_, m, true));
  ICCStepSmall1DTable* sampled = curve(1, kCurveSampledExtended);
  chain->Append(sampled);
  // The transform is handed the chain here and the test does not delete it, unlike the chain that
  // BuildGrayToKOnlyChain returns further down.
  shaped->SetChain(chain);
  ASSERT_TRUE(shaped->GetRGBToRGBOverRange(*form));
  EXPECT_EQ(form->input.types[0], kCurveOffsetPower);
  EXPECT_EQ(form->input.parameters[0][1], 0.5f);
  // Twice (0.5 x 0 + 0.25)^2 + 0.1.
  EXPECT_FLOAT_EQ(form->input.parameters[0][7], 2 * (0.0625f + 0.1f));
  // Green has a curve only behind the matrix, so its input side keeps the default gamma.
  EXPECT_EQ(form->input.types[1], kCurveGamma);
  EXPECT_EQ(form->matrix[1], 0.25f);
  // The offset of the third row, c[2][3], lands at 2 x 4 + 3 = 11.
  EXPECT_EQ(form->matrix[11], 0.125f);
  EXPECT_EQ(form->output.types[1], kCurveSampledExtended);
  EXPECT_FLOAT_EQ(form->output.samples[1][2047], 1.0f);
  // The table has 2048 entries and entry i stands for the input i / 2047, so entry 1000 is the
  // curve at about 0.4885.
  EXPECT_FLOAT_EQ(form->output.samples[1][1000],
                  float(sampled->EvaluateAt(1000 / 2047.0)));

  // Two curves for one channel on one side, or two matrices: no form.
  ChrelEngineTransform* twice = make();
  // With no matrix between them both blue curves fall on the same side, where the form has room
  // for one curve per channel.
  ICCEngineStep* doubled = curve(2, kCurveSampled);
  doubled->Append(curve(2, kCurveSampled));
  twice->SetChain(doubled);
  EXPECT_FALSE(twice->GetRGBToRGBOverRange(*form));
  ChrelEngineTransform* matrices = make();
  ICCEngineStep* two = MakeICCStep3by4Matrix(context_, m, true);
  two->Append(MakeICCStep3by4Matrix(context_, m, true));
  matrices->SetChain(two);
  EXPECT_FALSE(matrices->GetRGBToRGBOverRange(*form));
}

// Converts the same greys three ways: to black ink alone, through the printer's ordinary
// separation, and to Lab for the lightness that the black ink should reproduce.
TEST_F(OwnEngineTest, GreyPrintsWithBlackInkAloneOnRequest) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* grey = Shared("sGrey-v4.icc");
  ChrelProfile* printer = Printer();
  ChrelEngineFlags kOnly;
  kOnly.grayToK = true;
  ChrelTransform* black = Hold(
      ChrelMakeOwnEngineTransform(context_, grey, printer, 1, 0, 0, kOnly));
  ChrelTransform* normal = Hold(ChrelMakeOwnEngineTransform(
      context_, grey, printer, 1, 0, 0, ChrelEngineFlags{}));
  ChrelTransform* toLab = Hold(ChrelMakeOwnEngineTransform(
      context_, grey, Builtin("LD50"), 1, 0, 0, ChrelEngineFlags{}));
  double worst = 0;
  for (uint16_t g : {4096, 8192, 16384, 24576, 30000}) {
    SCOPED_TRACE(g);
    uint16_t ink[4] = {}, plain[4] = {}, lab[4] = {};
    black->ApplyToBuffers(&g, ink, 1, C("G15K"), C("CMYK"), false);
    normal->ApplyToBuffers(&g, plain, 1, C("G15K"), C("CMYK"), false);
    toLab->ApplyToBuffers(&g, lab, 1, C("G15K"), C("PLAB"), false);
    // "CMYK" holds 0x8000 for no ink.
    EXPECT_EQ(ink[0], 0x8000);
    EXPECT_EQ(ink[1], 0x8000);
    EXPECT_EQ(ink[2], 0x8000);
    // Ink values fall as ink is added, so this asks for at least 200 / 32768, about 0.6%, of
    // black.
    EXPECT_LT(ink[3], 0x8000 - 200);
    EXPECT_LT(plain[0], 0x8000 - 200) << "the plain separation uses CMY";
    // The black level gives the grey's own lightness.
    const double k = 1 - ink[3] / 32768.0;
    // In this layout L* is the second word, with 32768 standing for 100.
    const double expected = lab[1] * 100.0 / 32768;
    worst = std::max(worst, std::fabs(100 * (1 - k) - expected));
  }
  // Luminance is looked up, not X: X would print about one L* too dark.
  EXPECT_LT(worst, 0.1);
}

TEST_F(OwnEngineTest, GreyToBlackChainAsksForGreyAndCMYK) {
  TW_REQUIRE_SHARED("icc");
  uint16_t black = 0;
  uint32_t pcs = 0;
  int32_t white[3] = {};
  ChrelProfile* grey = Shared("sGrey-v4.icc");
  ChrelProfile* rgb = Shared("sRGB-v4.icc");
  ChrelProfile* printer = Printer();
  // The builder must throw for an RGB source here and for an RGB destination below. Deleting the
  // result frees the chain if it returns one instead, and the test then fails on the code.
  EXPECT_EQ(chreltest::CodeOf([&] {
              delete BuildGrayToKOnlyChain(black, pcs, *rgb, *printer, 1, white,
                                           false);
            }),
            ChrelFourCC("bPro"));
  EXPECT_EQ(chreltest::CodeOf([&] {
              delete BuildGrayToKOnlyChain(black, pcs, *grey, *rgb, 1, white,
                                           false);
            }),
            ChrelFourCC("bPro"));
  // Starts from a value the later check would refuse, so a builder that left black untouched could
  // not pass.
  black = 999;
  ICCEngineStep* chain =
      BuildGrayToKOnlyChain(black, pcs, *grey, *printer, 1, white, false);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(pcs, C("XYZ "));
  // The white array is an output too: it began as zeros and must now hold the printer's
  // illuminant.
  EXPECT_EQ(white[1], int32_t(printer->Header().illuminant[1]));
  EXPECT_LT(black, 100) << "full black ink is L* 0 in this printer";
  EXPECT_EQ(chain->Kind(), kStep3by4Matrix);
  ASSERT_NE(chain->Next(), nullptr);
  EXPECT_EQ(chain->Next()->Kind(), kStep1toNCopy);
  // The caller owns the returned chain, since no transform has taken it over.
  delete chain;
}

// The two transforms differ only in their destination, the built-in fXYZ or pXYZ profile, and just
// the first may be marked as reference XYZ. The source is RGB, so the source mark stays clear.
TEST_F(OwnEngineTest, TheFlatXYZProfileIsTheReferenceXYZ) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* rgb = Shared("sRGB-v4.icc");
  auto* flat = Engine(Hold(ChrelMakeOwnEngineTransform(
      context_, rgb, Builtin("fXYZ"), 1, 0, 0, ChrelEngineFlags{})));
  auto* pcs = Engine(Hold(ChrelMakeOwnEngineTransform(
      context_, rgb, Builtin("pXYZ"), 1, 0, 0, ChrelEngineFlags{})));
  EXPECT_TRUE(flat->fKeys.destinationReferenceXYZ);
  EXPECT_TRUE(flat->DestinationFlatXYZ());
  EXPECT_FALSE(pcs->fKeys.destinationReferenceXYZ);
  EXPECT_FALSE(pcs->DestinationFlatXYZ());
  EXPECT_FALSE(flat->fKeys.sourceReferenceXYZ);
}

TEST_F(OwnEngineTest, LutTagsWithoutACurvesAreRead) {
  // The video profiles' lut tags are "M, matrix, B" alone, both ways.
  ChrelProfile* video = Builtin("r6pf");
  ChrelProfile* lab = Builtin("LD50");
  // Both intents are tried in both directions. Building the transform is the whole check; no
  // pixels are converted.
  for (int32_t intent : {0, 1}) {
    EXPECT_NE(Hold(ChrelMakeOwnEngineTransform(context_, video, lab, intent, 0,
                                               0, ChrelEngineFlags{})),
              nullptr);
    EXPECT_NE(Hold(ChrelMakeOwnEngineTransform(context_, lab, video, intent, 0,
                                               0, ChrelEngineFlags{})),
              nullptr);
  }
}

TEST_F(OwnEngineTest, VideoAdjustmentUsesTheBuiltinProfiles) {
  TW_REQUIRE_SHARED("icc");
  // The built-in Rec. 709 profile is video itself: as a source it is routed
  // through itself and sRGB, so the result is a concatenation.
  ChrelProfile* video = Builtin("r7hf");
  ASSERT_TRUE(video->IsSceneReferredOrVideo());
  ChrelProfile* display = Shared("DisplayP3-v4.icc");
  ChrelEngineFlags render;
  render.render = true;
  ChrelTransform* adjusted = Hold(
      ChrelMakeOwnEngineTransform(context_, video, display, 1, 0, 0, render));
  // The null cast shows that the result is not a single engine transform. The same pair without
  // the render flag, below, does give one, so the flag makes the difference.
  EXPECT_EQ(Engine(adjusted), nullptr);
  ChrelTransform* direct = Hold(ChrelMakeOwnEngineTransform(
      context_, video, display, 1, 0, 0, ChrelEngineFlags{}));
  EXPECT_NE(Engine(direct), nullptr);
  // Two ordinary profiles are left alone.
  ChrelTransform* ordinary = Hold(ChrelMakeOwnEngineTransform(
      context_, Shared("sRGB-v4.icc"), display, 1, 0, 0, render));
  EXPECT_NE(Engine(ordinary), nullptr);
}

}  // namespace own_engine_test
