/*
 * Checks how a request for a pair of profiles becomes a transform: which intent, black points and
 * ink flags end up in the engine's keys, when the result is an identity or a concatenation, and
 * what pixels come out. The fixture builds profiles from shared ICC files or from small synthetic
 * models, keeps one reference to each until teardown, and hands them to `Make`, which fills a pair
 * request. Tests then look inside the result through `AsEngine` or a dynamic cast, or push a few
 * pixels through it. Black point estimation is tested apart from profiles, on transforms whose
 * pixel function is a lambda. Lightness in these 16-bit buffers runs from 0 to 0x8000 for L* 100.
 */
#include "chrel/icc/chrel_pair_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chrel/icc/chrel_black_point.h"
#include "chrel/icc/chrel_engine_transform.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_modified_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "chrel/transforms/chrel_hdr_toning.h"
#include "chrel/transforms/chrel_mixer_transforms.h"
#include "chrel/transforms/chrel_special_transforms.h"
#include "chrel/transforms/chrel_wrapper_transforms.h"
#include "chrel_fixture.h"
#include "icc_bytes.h"
#include "profile_test_util.h"
#include "tests/outside_data.h"
#include "transform_test_util.h"

namespace pair_transform_test {

using namespace chrel;
using chreltest::C;
using chreltest::CodeOf;
using chreltest::LambdaTransform;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened yields an empty vector, not an error, so tests that call `Shared`
// begin with TW_REQUIRE_SHARED.
Bytes ReadShared(const std::string& name) {
  std::ifstream file(std::string(TW_SHARED_DATA_DIR) + "/icc/" + name,
                     std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// A fixed creation date for the profile makers, so that the bytes they produce do not depend on
// the clock.
constexpr ChrelCalendarTime kDate{2024, 5, 6, 7, 8, 9};

// Ink to Lab of a made-up press: K darkens to `blackL`, C, M, Y a little.
double gBlackL = 0;
// K is linear in L*: with `gBlackL` 20, half K gives 100 - 80 * 0.5 = 60 and full K gives 20. Full
// C, M and Y together take off another fifth, so without K they stop at L* 80. The result is
// neutral for every ink mix. The black level comes from a global because the callback has no
// context argument.
void PressToLab(const double device[4], double lab[3]) {
  const double cmy = (device[0] + device[1] + device[2]) / 3;
  const double l = 100 - (100 - gBlackL) * device[3];
  lab[0] = l * (1 - 0.2 * cmy), lab[1] = 0, lab[2] = 0;
}
// The inverse uses K alone and ignores a* and b*. With `gBlackL` 20, L* 60 gives 40 / 80 = 0.5; L*
// 10 would need 1.125 and is clamped to full K. `gBlackL` must stay below 100 or the division has
// a zero divisor.
void LabToPress(const double lab[3], double device[4], uint8_t*) {
  device[0] = device[1] = device[2] = 0;
  device[3] = std::clamp((100 - lab[0]) / (100 - gBlackL), 0.0, 1.0);
}

class PairTransformTest : public chreltest::ChrelContextTest {
 protected:
  // Takes over the one reference the caller got with a new profile; `TearDown` gives it back. Pass
  // each new profile once only, since a pointer held twice would be released twice.
  ChrelProfile* Adopt(ChrelProfile* p) {
    held_.push_back(p);
    return p;
  }
  ChrelProfile* Shared(const char* name) {
    const Bytes b = ReadShared(name);
    return Adopt(
        ChrelMakeMemoryProfileCopy(context_, b.data(), uint32_t(b.size())));
  }
  ChrelProfile* FromBytes(const ChrelProfileBytes& b) {
    return Adopt(
        ChrelMakeMemoryProfileCopy(context_, b.data(), uint32_t(b.size())));
  }
  // The profile with its header intent replaced.
  ChrelProfile* WithHeaderIntent(ChrelProfile* base, uint8_t intent) {
    // The rendering intent is the big-endian 32-bit number at byte 64 of an ICC header, so the
    // intent goes in the last of the four bytes. The base profile stays as it was; the changed one
    // is a separate object.
    const uint8_t bytes[4] = {0, 0, 0, intent};
    return Adopt(ChrelMakeDeltaProfile(context_, base, 64, 4, bytes));
  }
  ChrelProfile* V2Display() {
    return FromBytes(ChrelMakeRGBDisplayProfileFromPrimaries(
        context_, chreltest::SRGBPrimaries(), 0, nullptr, &kDate));
  }
  ChrelProfile* Press(double blackL) {
    // Must be set before the profile is made, because the callbacks read it while the tables are
    // sampled. The result is finished bytes, so a later call with another black level leaves
    // earlier presses as they were, and a test can hold two at once.
    gBlackL = blackL;
    ChrelCMYKProfileParameters p;
    p.deviceToLab = PressToLab;
    p.labToDevice = LabToPress;
    p.forwardGridPoints = 5;
    p.inverseGridPoints = 9;
    // The D50 white of the ICC connection space.
    p.white[0] = 0.9642, p.white[1] = 1, p.white[2] = 0.8249;
    return FromBytes(ChrelMakeCMYKProfile(context_, p, 0, nullptr, &kDate));
  }
  ChrelProfile* PrinterGray() {
    // A version 2 gray printer profile whose device value is ink: its kTRC
    // maps 0 to paper white.
    ChrelBlackOutputParameters p;
    static const uint16_t kFalling[2] = {0xFFFF, 0};
    p.toneCurve.count = 2;
    p.toneCurve.data = kFalling;
    p.white[0] = 0.9642, p.white[1] = 1, p.white[2] = 0.8249;
    return FromBytes(
        ChrelMakeBlackOutputProfile(context_, p, 1, nullptr, &kDate));
  }
  // Returns a reference the caller owns, which the tests put straight into a ChrelRef. Intent -1
  // means the source header's intent. Kind 0 asks for a color transform and kind 1 for a gamut
  // check that writes an 8-bit mask.
  ChrelTransform* Make(ChrelProfile* s, ChrelProfile* d, int32_t intent,
                       bool kptc = false, ChrelPairFlags flags = {},
                       uint32_t kind = 0) {
    ChrelPairRequest r;
    r.source = s;
    r.destination = d;
    r.intent = intent;
    r.blackPointCompensation = kptc;
    r.flags = flags;
    r.kind = kind;
    return ChrelMakeProfilePairTransform(r);
  }

  void TearDown() override {
    // Profiles go before the base class teardown, as they were made with the fixture's `context_`.
    for (ChrelProfile* p : held_) p->Release();
    held_.clear();
    ChrelContextTest::TearDown();
  }

  std::vector<ChrelProfile*> held_;
};

// Null when the transform is something other than an engine transform, such as a concatenation,
// which lets a test assert on the shape of the result. The pointer is borrowed and lives only as
// long as the caller's reference.
ChrelEngineTransform* AsEngine(ChrelTransform* t) {
  return dynamic_cast<ChrelEngineTransform*>(t);
}

TEST_F(PairTransformTest, SameProfileOrSameContentGivesAnIdentityOfTheKind) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  // Without its texts the content checksum is the same; the bytes are not.
  ChrelProfile* plain = Adopt(srgb->WithoutTag(C("desc")));
  ASSERT_NE(plain, srgb);
  // Covers both ways to match: the very same object, and a different object with equal content.
  // Compensation is requested too and must not stop the shortcut.
  for (ChrelProfile* other : {srgb, plain}) {
    ChrelRef<ChrelTransform> t(Make(srgb, other, 0, true));
    EXPECT_TRUE(t->IsIdentity());
    EXPECT_EQ(t->Kind(), 0u);
    EXPECT_EQ(uint32_t(t->SourceSpace()), C("RGB "));
  }
  ChrelRef<ChrelTransform> gamut(Make(srgb, plain, 1, false, {}, 1));
  ASSERT_TRUE(gamut->IsIdentity());
  EXPECT_EQ(gamut->Kind(), 1u);
  const uint16_t rgb[8] = {0, 0x8000, 0, 0, 0, 0, 0x8000, 0};
  // Preset to 1 so that 255, the mark for a color in gamut, can only come from the transform. An
  // identity can hold every color, so even pure red and pure green pass.
  uint8_t mask[2] = {1, 1};
  gamut->ApplyToBuffers(rgb, mask, 2, C("PRGB"), C("g8k0"), false);
  EXPECT_EQ(mask[0], 255);
  EXPECT_EQ(mask[1], 255);
}

TEST_F(PairTransformTest, HeaderIntentAndTheVersionFourPerceptualBlack) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* prophoto = Shared("ProPhoto-v4.icc");
  // Expected black points as 16-bit lightness: 1028 / 0x8000 is about L* 3.14. It is expected on
  // both sides for intents 0 and 2 between the version 4 profiles, and 0 for relative colorimetric
  // or the version 2 pair. Compensation is off in all these cases, so the blacks come from intent
  // and version, not from a request for scaling.
  struct Case {
    ChrelProfile* source;
    ChrelProfile* destination;
    int32_t intent;
    uint16_t sourceBlack, destinationBlack;
  } cases[] = {
      {srgb, prophoto, 0, 1028, 1028},
      {srgb, prophoto, 2, 1028, 1028},
      {srgb, prophoto, 1, 0, 0},
      // -1 takes the header's: perceptual here, relative below.
      {srgb, prophoto, -1, 1028, 1028},
      {WithHeaderIntent(srgb, 1), prophoto, -1, 0, 0},
      {Shared("sRGB-v2-micro.icc"), V2Display(), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intent);
    ChrelRef<ChrelTransform> t(Make(c.source, c.destination, c.intent));
    ChrelEngineTransform* e = AsEngine(t.Get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->fKeys.sourceBlack, c.sourceBlack);
    EXPECT_EQ(e->fKeys.destinationBlack, c.destinationBlack);
  }
}

TEST_F(PairTransformTest, HeaderAbsoluteIntentTurnsCompensationOff) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* press = Press(20);
  ChrelProfile* absolute = WithHeaderIntent(Shared("ProPhoto-v4.icc"), 3);
  ChrelRef<ChrelTransform> t(Make(absolute, press, -1, true));
  ChrelRef<ChrelTransform> plain(Make(absolute, press, 3, false));
  // Pointer equality shows that both requests resolve to the same key and share one object: header
  // intent 3 with compensation is treated as plain intent 3 without it. `t` is still held while
  // the second is made.
  EXPECT_EQ(t.Get(), plain.Get());
  ASSERT_NE(AsEngine(t.Get()), nullptr);
  EXPECT_FALSE(AsEngine(t.Get())->fKeys.blackScale);
}

TEST_F(PairTransformTest, GrayToKOnlyIntoCMYKFromAnotherSpace) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* press = Press(10);
  // A second press with a different black is needed for the CMYK to CMYK case: equal content would
  // give an identity, and `AsEngine` would return null.
  ChrelProfile* other = Press(15);
  ChrelPairFlags k;
  k.grayToK = true;
  struct Case {
    ChrelProfile* source;
    ChrelProfile* destination;
    uint8_t kept;
  } cases[] = {{srgb, press, 1}, {press, other, 0}, {srgb, V2Display(), 0}};
  for (const Case& c : cases) {
    ChrelRef<ChrelTransform> t(Make(c.source, c.destination, 1, false, k));
    ASSERT_NE(AsEngine(t.Get()), nullptr);
    EXPECT_EQ(AsEngine(t.Get())->fKeys.blackOnlyGray, c.kept);
  }
}

TEST_F(PairTransformTest,
       PreservingInksOnlyBetweenCMYKAndItTurnsOnBlackPoints) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* lightPress = Press(30);
  ChrelProfile* darkPress = Press(5);
  ChrelProfile* srgb = Shared("sRGB-v2-micro.icc");
  ChrelPairFlags keep;
  keep.preserveBlack = true;
  ChrelPairFlags primaries;
  primaries.preservePrimaries = true;
  for (const ChrelPairFlags& f : {keep, primaries}) {
    // Compensation is passed as false, so a true `blackScale` can only come from the flag. Blacks
    // at L* 30 and L* 5 are about 9830 and 1638 in the encoding, which gives the source the larger
    // value.
    ChrelRef<ChrelTransform> cmyk(Make(lightPress, darkPress, 1, false, f));
    ASSERT_NE(AsEngine(cmyk.Get()), nullptr);
    EXPECT_TRUE(AsEngine(cmyk.Get())->fKeys.blackScale);
    EXPECT_GT(AsEngine(cmyk.Get())->fKeys.sourceBlack,
              AsEngine(cmyk.Get())->fKeys.destinationBlack);
    // Anywhere else the flag is dropped and no black point is asked for.
    ChrelRef<ChrelTransform> rgb(Make(srgb, darkPress, 1, false, f));
    ASSERT_NE(AsEngine(rgb.Get()), nullptr);
    EXPECT_FALSE(AsEngine(rgb.Get())->fKeys.blackScale);
  }
}

TEST_F(PairTransformTest, ImagePaneRequestIsOneEngineTransform) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* prophoto = Shared("ProPhoto-v4.icc");
  ChrelProfile* display = Shared("sRGB-v4.icc");
  // Compensation is on here, so the keys hold the black points the profiles really reach. A
  // version 4 perceptual pair without it gets 1028 on both sides instead.
  ChrelRef<ChrelTransform> t(Make(prophoto, display, 0, true));
  ChrelEngineTransform* e = AsEngine(t.Get());
  ASSERT_NE(e, nullptr);
  // Matrix RGB profiles reach L* 0 on both sides.
  EXPECT_EQ(e->fKeys.sourceBlack, 0);
  EXPECT_EQ(e->fKeys.destinationBlack, 0);
  EXPECT_EQ(prophoto->SourceIntentValue(0, 0, 0), 0);
  EXPECT_EQ(display->DestinationIntentValue(0, 0, 0), 0);
}

TEST_F(PairTransformTest, CompensationScalesBetweenDifferentBlacks) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* press = Press(20);
  ChrelProfile* srgb = Shared("sRGB-v2-micro.icc");
  ChrelRef<ChrelTransform> t(Make(press, srgb, 1, true));
  ChrelEngineTransform* e = AsEngine(t.Get());
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->fKeys.blackScale);
  // Black ink at L* 20 is 6554 in the encoding, through the lut's rounding.
  EXPECT_NEAR(e->fKeys.sourceBlack, 6554, 200);
  EXPECT_EQ(e->fKeys.destinationBlack, 0);
  // Black ink comes out as the display's black.
  const uint16_t ink[4] = {0x8000, 0x8000, 0x8000, 0};
  uint16_t rgb[4] = {};
  t->ApplyToBuffers(ink, rgb, 1, C("CMYK"), C("PRGB"), false);
  // Index 0 is the unused first word of the pixel. The limit of 400 is about 1.2 per cent of
  // 0x8000; without scaling, the L* 20 of the ink would come out clearly lighter.
  for (int k = 1; k < 4; ++k) EXPECT_LT(rgb[k], 400) << k;
}

TEST_F(PairTransformTest, AVeryLightCMYKBlackIsLimited) {
  // L* 60 would be about 19661 in the encoding, well above the limit.
  ChrelProfile* milky = Press(60);
  EXPECT_EQ(milky->SourceIntentValue(0, 0, 0), kChrelBlackLimit);
  // The same limit on any transform from CMYK, with a neutral a* and b*.
  ChrelRef<LambdaTransform> fake(LambdaTransform::Make(
      context_, 0, int32_t(C("CMYK")), int32_t(C("Lab "))));
  fake->pixels = [](const void*, void* d, uint32_t n) {
    auto* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i) {
      // Words 1 to 3 of a pixel are L*, a* and b*, and 0x4000 is neutral for the last two. The
      // lightness is above the limit and both chroma values are off neutral, so the checks below
      // show that all three get replaced for a CMYK source.
      out[4 * i + 1] = 20000;
      out[4 * i + 2] = 0x5000;
      out[4 * i + 3] = 0x3000;
    }
  };
  ChrelLabPixel black;
  EXPECT_EQ(BlackOf(*fake.Get(), &black), kChrelBlackLimit);
  EXPECT_EQ(black.l, kChrelBlackLimit);
  EXPECT_EQ(black.a, 0x4000);
  EXPECT_EQ(black.b, 0x4000);
}

TEST_F(PairTransformTest, BlackOfTakesTheDarkerExtremeAndKnowsItsSpaces) {
  ChrelRef<LambdaTransform> lab(LambdaTransform::Make(
      context_, 0, int32_t(C("Lab ")), int32_t(C("Lab "))));
  // Lightness turned round: L* 0 comes back light, L* 100 dark.
  lab->pixels = [](const void* s, void* d, uint32_t n) {
    auto* in = static_cast<const uint16_t*>(s);
    auto* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i) {
      // Input 0 gives 0x8000, and input 0x8000 gives 0x8000 - 0x2000 * 3 = 0x2000. The darker of
      // the two extremes is thus the light end of the input, and 0x2000 (L* 25) is the black
      // expected below.
      out[4 * i + 1] = uint16_t(0x8000 - in[4 * i + 1] / 4 * 3);
      out[4 * i + 2] = 0x4100;
      out[4 * i + 3] = 0x3F00;
    }
  };
  ChrelLabPixel black;
  EXPECT_EQ(BlackOf(*lab.Get(), &black), 0x2000);
  EXPECT_EQ(black.a, 0x4100);  // not CMYK: the chroma stays
  ChrelRef<LambdaTransform> two(LambdaTransform::Make(
      context_, 0, int32_t(C("2CLR")), int32_t(C("Lab "))));
  ChrelLabPixel untouched;
  // A marker value: for a source space it has no extremes for, `BlackOf` returns 0 and must leave
  // the output pixel alone.
  untouched.l = 77;
  EXPECT_EQ(BlackOf(*two.Get(), &untouched), 0);
  EXPECT_EQ(untouched.l, 77);
}

// A Lab round trip whose lightness is f(L*).
LambdaTransform* RoundTrip(ChrelGlobals* context,
                           std::function<uint16_t(uint16_t)> f) {
  auto* t =
      LambdaTransform::Make(context, 0, int32_t(C("Lab ")), int32_t(C("Lab ")));
  t->pixels = [f](const void* s, void* d, uint32_t n) {
    auto* in = static_cast<const uint16_t*>(s);
    auto* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i) {
      const uint16_t l = in[4 * i + 1];
      out[4 * i] = 0;
      out[4 * i + 1] = f(l);
      out[4 * i + 2] = in[4 * i + 2];
      out[4 * i + 3] = in[4 * i + 3];
    }
  };
  return t;
}

TEST_F(PairTransformTest, EstimateBlackOnSyntheticRoundTrips) {
  ChrelLabPixel estimate;  // L* 0, neutral
  // The floors are L* 5 and L* 10. The clip lifts everything darker to the floor and returns the
  // rest unchanged, like a device that cannot print below its black; perceptual and saturation
  // must find that floor.
  for (uint16_t floor : {uint16_t(1638), uint16_t(3277)}) {
    ChrelRef<LambdaTransform> clip(RoundTrip(
        context_, [floor](uint16_t l) { return std::max(l, floor); }));
    for (int32_t intent : {0, 2}) {
      const int got = EstimateBlack(*clip.Get(), estimate, intent);
      EXPECT_NEAR(got, floor, 1) << intent;
    }
    // Relative colorimetric sees the top of the ramp come back as it went,
    // and keeps the estimate.
    EXPECT_EQ(EstimateBlack(*clip.Get(), estimate, 1), estimate.l);
  }
  ChrelRef<LambdaTransform> identity(
      RoundTrip(context_, [](uint16_t l) { return l; }));
  ChrelLabPixel tinted;
  tinted.l = 900;
  tinted.a = 0x4200;
  // A round trip that changes nothing returns the starting estimate, even when it is neither zero
  // nor neutral.
  EXPECT_EQ(EstimateBlack(*identity.Get(), tinted, 1), 900);
  ChrelRef<LambdaTransform> flat(
      RoundTrip(context_, [](uint16_t) { return uint16_t(0x4000); }));
  // A constant response has no ramp to fit a black to, so each intent falls back to 0.
  for (int32_t intent : {0, 1, 2}) {
    EXPECT_EQ(EstimateBlack(*flat.Get(), estimate, intent), 0) << intent;
  }
  // Darkening the top by a lot makes relative colorimetric fit instead.
  ChrelRef<LambdaTransform> squash(RoundTrip(context_, [](uint16_t l) {
    // Squeezes the whole range in a straight line above L* 10: 0 goes to 3277, 0x4000 to 18022,
    // and 0x8000 stays. The floor is the same as in the second clip above, but there is no flat
    // stretch at the dark end, and the expected result is about 0 instead of 3277. The product
    // needs 32 bits, as it reaches about 966 million.
    return uint16_t(3277 + (uint32_t(l) * (0x8000 - 3277)) / 0x8000);
  }));
  EXPECT_NEAR(EstimateBlack(*squash.Get(), estimate, 0), 0, 2);
}

TEST_F(PairTransformTest, AnInvertedPrinterGrayIsTurnedRoundOnItsSide) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* ink = PrinterGray();
  ChrelProfile* monitor = Shared("sGrey-v4.icc");
  EXPECT_TRUE(ChrelIsInvertedGray(*ink, 0, 0));
  EXPECT_FALSE(ChrelIsInvertedGray(*monitor, 0, 0));
  EXPECT_TRUE(ink->IsSubtractive());
  EXPECT_FALSE(monitor->IsSubtractive());

  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  // The inversion belongs next to the gray profile: first in the chain when the gray is the
  // source, last when it is the destination.
  ChrelRef<ChrelTransform> from(Make(ink, srgb, 1));
  auto* concat = dynamic_cast<ChrelConcatTransform*>(from.Get());
  ASSERT_NE(concat, nullptr);
  EXPECT_NE(dynamic_cast<ChrelInvertGrayTransform*>(concat->First()), nullptr);
  ChrelRef<ChrelTransform> to(Make(srgb, ink, 1));
  concat = dynamic_cast<ChrelConcatTransform*>(to.Get());
  ASSERT_NE(concat, nullptr);
  EXPECT_NE(dynamic_cast<ChrelInvertGrayTransform*>(concat->Second()), nullptr);
}

TEST_F(PairTransformTest, GamutCheckMarksWhatTheDestinationCannotHold) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* prophoto = Shared("ProPhoto-v4.icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  for (bool kptc : {false, true}) {
    ChrelRef<ChrelTransform> t(Make(prophoto, srgb, 0, kptc, {}, 1));
    EXPECT_EQ(t->Kind(), 1u);
    // Words are padding, R, G, B, with 0x8000 as full.
    EXPECT_EQ(uint32_t(t->SourceSpace()), C("RGB "));
    // Mid gray, then ProPhoto's pure green far outside sRGB.
    const uint16_t rgb[8] = {0, 0x4000, 0x4000, 0x4000, 0, 0, 0x8000, 0};
    // In the mask 255 means the destination can hold the color and 0 means it cannot. Compensation
    // must not change either answer.
    uint8_t mask[2] = {};
    t->ApplyToBuffers(rgb, mask, 2, C("PRGB"), C("g8k0"), false);
    EXPECT_EQ(mask[0], 255) << kptc;
    EXPECT_EQ(mask[1], 0) << kptc;
  }
}

TEST_F(PairTransformTest, ColorantLabValuesComeThroughTheEngine) {
  TW_REQUIRE_SHARED("icc");
  ChrelColorants record;
  Shared("sRGB-v4.icc")->Colorants(record);
  ASSERT_EQ(record.count, 3u);
  EXPECT_STREQ(record.entries[0].name, "Red");
  // sRGB red is L* 54.3, a* 80.8, b* 69.9 ('plab': L * 255/100, a + 128).
  EXPECT_NEAR(record.entries[0].lab[0], 54.29 * 2.55, 2);
  EXPECT_NEAR(record.entries[0].lab[1], 128 + 80.83, 2);
  EXPECT_NEAR(record.entries[0].lab[2], 128 + 69.91, 2);
  // Blue: L* 29.6, a* 68.3, b* -112.0.
  EXPECT_NEAR(record.entries[2].lab[0], 29.57 * 2.55, 2);
  EXPECT_NEAR(record.entries[2].lab[2], 128 - 112.03, 2);
}

}  // namespace pair_transform_test

namespace pair_transform_test {

TEST_F(PairTransformTest, SpotMixerReadsTheGrayProfilesResponse) {
  TW_REQUIRE_SHARED("icc");
  ChrelXYZPixel ink;
  ink.x = ink.y = ink.z = 0x2000;
  ChrelRef<ChrelTransform> t(
      ChrelSpotMixerXYZ::Make(context_, ink, 1.0, Shared("sGrey-v4.icc")));
  auto* spot = dynamic_cast<ChrelSpotMixerXYZ*>(t.Get());
  ASSERT_NE(spot, nullptr);
  // Solidity 1.0 is stored as 0x8000, the same scale as the coverage table.
  EXPECT_EQ(spot->Solidity(), 0x8000u);
  const uint16_t* coverage = spot->Coverage();
  // The table has one entry for each 8-bit tint, runs from none to full, and must not fall
  // anywhere in between.
  EXPECT_EQ(coverage[0], 0);
  EXPECT_EQ(coverage[255], 0x8000);
  for (int i = 1; i < 256; ++i) EXPECT_LE(coverage[i - 1], coverage[i]) << i;
  // The sRGB curve: tint 128 is about 21.6 per cent of white's Y.
  EXPECT_NEAR(coverage[128], 0.216 * 0x8000, 200);
  // The inverted printer gray is turned round on its way to XYZ; a version 4
  // one is not, and ink on a gray whose Y falls makes no sense.
  ChrelRef<ChrelTransform> turned(
      ChrelSpotMixerXYZ::Make(context_, ink, 1.0, PrinterGray()));
  // Bytes 8 to 11 of an ICC header hold the version. This relabels the same falling gray as
  // version 4, where the curve is taken as it stands, so Y falls with the tint and the profile is
  // refused.
  const uint8_t four[4] = {4, 0x20, 0, 0};
  ChrelProfile* falling =
      Adopt(ChrelMakeDeltaProfile(context_, PrinterGray(), 8, 4, four));
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelTransform> bad(
                  ChrelSpotMixerXYZ::Make(context_, ink, 1.0, falling));
            }),
            kChrelBadProfile);
}

double SRGBToLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

TEST_F(PairTransformTest, ToningChainRunsToneCurvesThenTheProfilePair) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* prophoto = Shared("ProPhoto-v4.icc");
  ChrelToningRecord record;  // exposure 0, gamma 1: values below 1 pass
  record.method = ChrelHDRToningTransform::kExposureGamma;
  // Declared outside the lambda so that it outlives `CodeOf`, and wrapped in a ChrelRef only after
  // the code is known to be 0.
  ChrelTransform* made = nullptr;
  const uint32_t code = CodeOf([&] {
    made = ChrelHDRToningTransform::MakeChain(context_, srgb, prophoto, -1,
                                              record, nullptr);
  });
  ASSERT_EQ(code, 0u) << std::hex << code;
  ChrelRef<ChrelTransform> chain(made);
  // The expected nesting is toning, then a second concatenation of the curve step and the engine
  // transform for the profile pair. The color conversion is therefore `Second()` of the inner one.
  auto* outer = dynamic_cast<ChrelConcatTransform*>(chain.Get());
  ASSERT_NE(outer, nullptr);
  EXPECT_NE(dynamic_cast<ChrelHDRToningTransform*>(outer->First()), nullptr);
  auto* rest = dynamic_cast<ChrelConcatTransform*>(outer->Second());
  ASSERT_NE(rest, nullptr);
  ASSERT_NE(AsEngine(rest->Second()), nullptr);
  EXPECT_EQ(AsEngine(rest->Second())->fKeys.sourceBlack, 1028)
      << "-1 is the header's perceptual intent";

  // The curve step is the source's own tone curve: a gray v leaves as the
  // gray the pair makes of sRGB's curve at v (gamma 1.8 out), not of v.
  for (double v : {0.25, 0.5, 0.8}) {
    SCOPED_TRACE(v);
    const float in[4] = {0, float(v), float(v), float(v)};
    float out[4] = {};
    chain->ApplyToBuffers(in, out, 1, C("fRGB"), C("fRGB"), false);
    // The curve applies twice: once as the chain's own step, and once when the pair decodes its
    // sRGB input. For v = 0.5 that is 0.214, then 0.0377, and encoding with 1 / 1.8 gives about
    // 0.162. Without the curve step the result would be about 0.425, far outside the tolerance.
    const double expected = std::pow(SRGBToLinear(SRGBToLinear(v)), 1 / 1.8);
    for (int c = 1; c < 4; ++c) EXPECT_NEAR(out[c], expected, 0.01) << c;
  }
}

TEST_F(PairTransformTest, TheCurveProfileCarriesTheSourcesToneCurves) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelRef<ChrelProfile> curves(ChrelMakeCurveProfile(context_, *srgb, 0));
  EXPECT_EQ(curves->ColorSpace(), srgb->ColorSpace());
  // Both sides of the profile are the source's device space, so it maps RGB to RGB through the
  // curves and never reaches XYZ or Lab.
  EXPECT_EQ(curves->ConnectionSpace(), srgb->ColorSpace());
  // Only RGB sources have three curves to give.
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelProfile> none(
                  ChrelMakeCurveProfile(context_, *PrinterGray(), 0));
            }),
            kChrelUnsupportedProfile);
}

TEST_F(PairTransformTest, RebuildMakesOutOfDateWrappersWithTheOwnEngine) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* prophoto = Shared("ProPhoto-v4.icc");
  // A placeholder for the wrapper to hold until the rebuild replaces it.
  ChrelRef<ChrelTransform> stand(ChrelNOPTransform::Make(
      context_, kChrelNormalTransform, int32_t(C("RGB ")), false));
  ChrelBinaryKey key;
  key.sourceProfile = srgb;
  key.destinationProfile = prophoto;
  key.intent = 1;
  // A nonzero engine in the key is what the rebuild is expected to clear to 0, the value for the
  // own engine.
  key.engine = C("icm2");
  ChrelRef<ChrelTransform> wrapper(ChrelFindBinaryWrapper(*stand.Get(), key));
  ChrelRebuildWrappers(context_, nullptr, nullptr);
  // The reference taken before the rebuild still points at the same wrapper, whose key and
  // contents were changed in place. Holders of a wrapper need not fetch it again.
  auto* w = static_cast<ChrelBinaryWrapper*>(wrapper.Get());
  EXPECT_EQ(w->Key().engine, 0u);
  ASSERT_NE(AsEngine(w->Wrapped()), nullptr);
  EXPECT_EQ(uint32_t(w->Wrapped()->DestinationSpace()), C("RGB "));
}

}  // namespace pair_transform_test

namespace pair_transform_test {

TEST_F(PairTransformTest, ThreeChannelSpacesAreSubtractiveWhenFullIsDarker) {
  chreltest::TestHeader h;
  h.deviceClass = chreltest::Sig("scnr");
  h.space = chreltest::Sig("3CLR");
  h.pcs = chreltest::Sig("Lab ");
  Bytes forward = chreltest::IdentityMft1();
  Bytes reversed = forward;
  // The first output table (L*) falls: full channels come out black.
  constexpr size_t kOutputTables = 48 + 3 * 256 + 8 * 3;
  for (int j = 0; j < 256; ++j) reversed[kOutputTables + j] = uint8_t(255 - j);
  ChrelProfile* additive = FromBytes(
      chreltest::BuildProfile({{chreltest::Sig("A2B0"), forward}}, h));
  ChrelProfile* subtractive = FromBytes(
      chreltest::BuildProfile({{chreltest::Sig("A2B0"), reversed}}, h));
  EXPECT_FALSE(additive->IsSubtractive());
  EXPECT_TRUE(subtractive->IsSubtractive());
}

TEST_F(PairTransformTest, ColorantTagsWithXYZValuesAreConvertedToLab) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  Bytes clrt;
  // A colorant table is the signature, four reserved zero bytes and the count, then 38 bytes for
  // each entry: a 32-byte name and three 16-bit values in the profile's connection space. Three
  // entries make 12 + 3 * 38 = 126 bytes.
  chreltest::Put32(clrt, chreltest::Sig("clrt"));
  chreltest::Put32(clrt, 0);
  chreltest::Put32(clrt, 3);
  // White, black and the D50 white at half Y, in 16-bit PCS XYZ (1.0 is
  // 0x8000).
  const uint16_t xyz[3][3] = {
      {0x7B6B, 0x8000, 0x6996}, {0, 0, 0}, {0x3DB5, 0x4000, 0x34CB}};
  for (int i = 0; i < 3; ++i) {
    // Names are padded with zeros to 32 bytes, so each reads as a one-letter string: "A", "B" and
    // "C".
    Bytes name(32, 0);
    name[0] = uint8_t('A' + i);
    clrt.insert(clrt.end(), name.begin(), name.end());
    for (uint16_t v : xyz[i]) chreltest::Put16(clrt, v);
  }
  ChrelProfile* tagged = Adopt(srgb->WithTag(
      chreltest::Sig("clrt"), uint32_t(clrt.size()), clrt.data()));
  ChrelColorants record;
  tagged->Colorants(record);
  ASSERT_EQ(record.count, 3u);
  EXPECT_STREQ(record.entries[2].name, "C");
  // White must land on L* 255 with a* and b* at 128, the neutral point of the byte encoding.
  EXPECT_NEAR(record.entries[0].lab[0], 255, 1);
  EXPECT_NEAR(record.entries[0].lab[1], 128, 1);
  EXPECT_NEAR(record.entries[0].lab[2], 128, 1);
  EXPECT_NEAR(record.entries[1].lab[0], 0, 1);
  // Y 0.5 is L* 76.07.
  EXPECT_NEAR(record.entries[2].lab[0], 76.07 * 2.55, 1);
}

}  // namespace pair_transform_test
