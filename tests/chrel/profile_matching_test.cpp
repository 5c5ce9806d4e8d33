// Profiles and transforms compared by test colours, and the classification
// queries on top: sRGB, ColorMatch RGB, dim white.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "chrel/core/chrel_pooled.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_profile_matching.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"
#include "tests/chrel/transform_test_util.h"
#include "tests/outside_data.h"

namespace profile_matching_test {

using namespace chrel;
using chreltest::C;

// Each helper passes its object through Hold and returns a plain reference, so the tests below use
// profiles and transforms without releasing them. All of the objects are made in the fixture's
// context_.
class ProfileMatchingTest : public chreltest::ChrelHoldingTest {
 protected:
  // An empty read is reported under the file's name but does not stop the helper. The tests that
  // call it therefore run TW_REQUIRE_SHARED("icc") first.
  ChrelProfile& Shared(const std::string& name) {
    const std::vector<uint8_t> bytes = chreltest::SharedICCBytes(name);
    EXPECT_FALSE(bytes.empty()) << name;
    return *Hold(ChrelMakeMemoryProfileCopy(context_, bytes.data(),
                                            uint32_t(bytes.size())));
  }
  // The parameter is a reference to five chars, so only a literal of four characters plus its
  // terminator compiles. A code of another length is refused at build time, not looked up and
  // missed.
  ChrelProfile& Builtin(const char (&code)[5]) {
    ChrelProfile* p = Hold(ChrelGetBuiltinProfile(context_, C(code)));
    EXPECT_NE(p, nullptr);
    return *p;
  }
  // Callers hand over a freshly built byte vector that ends with their statement, while the held
  // profile lives on. That is why the copying maker is used.
  ChrelProfile& FromBytes(const ChrelProfileBytes& bytes) {
    return *Hold(ChrelMakeMemoryProfileCopy(context_, bytes.data(),
                                            uint32_t(bytes.size())));
  }
  // A transform of the spaces whose output is its input (4 words, or 1
  // for gray) with `delta` added to channel `channel`.
  ChrelTransform& Shifted(uint32_t from, uint32_t to, int channel,
                          int32_t delta) {
    auto* t = Hold(chreltest::LambdaTransform::Make(context_, 0, int32_t(from),
                                                    int32_t(to)));
    const bool grayIn = from == C("GRAY"), grayOut = to == C("GRAY");
    // The lambda is stored in the transform and runs after Shifted has returned, so it captures by
    // value. Captured references to grayIn, delta and the others would dangle.
    t->pixels = [=](const void* s, void* d, uint32_t n) {
      const auto* in = static_cast<const uint16_t*>(s);
      auto* out = static_cast<uint16_t*>(d);
      for (uint32_t i = 0; i < n; ++i) {
        uint16_t pixel[4];
        // A gray input has one word per pixel, which is repeated into all four slots. The shift
        // below can then index any channel without a special case for gray.
        for (int k = 0; k < 4; ++k) pixel[k] = grayIn ? in[i] : in[4 * i + k];
        // The sum is formed in 32 bits and cut to 16, so it wraps: 65000 + 656 is stored as 120,
        // and 0 - 656 as 64880.
        pixel[channel] = uint16_t(int32_t(pixel[channel]) + delta);
        // A gray output takes the slot that was shifted, so the delta reaches the one word written
        // whatever channel is named. Other outputs get all four words.
        for (int k = 0; k < (grayOut ? 1 : 4); ++k)
          out[(grayOut ? 1 : 4) * i + k] = pixel[grayOut ? channel : k];
      }
    };
    return *t;
  }
};

// Each pair of neighbouring deltas pins one limit. For device spaces 655 passes and 656 fails,
// because one percent of 65535 is 655.35. Lab output has its own limits: word 1 passes at 627 and
// fails at 628, word 2 passes at 256 and word 3 fails at 257. For XYZ output even 5000 passes. The
// limit follows the destination space, not the source.
TEST_F(ProfileMatchingTest, TransformsMatchWithinTheirTolerance) {
  struct Case {
    const char* from;
    const char* to;
    int channel;
    int32_t delta;
    bool match;
  };
  const Case cases[] = {
      {"RGB ", "RGB ", 2, 655, true},   {"RGB ", "RGB ", 2, 656, false},
      {"RGB ", "RGB ", 3, -656, false}, {"CMYK", "CMYK", 3, 655, true},
      {"CMYK", "CMYK", 0, 656, false},  {"GRAY", "GRAY", 0, 655, true},
      {"GRAY", "GRAY", 0, 656, false},  {"RGB ", "Lab ", 1, 627, true},
      {"RGB ", "Lab ", 1, 628, false},  {"XYZ ", "Lab ", 2, 256, true},
      {"Lab ", "Lab ", 3, 257, false},  {"RGB ", "XYZ ", 1, 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " channel " +
                 std::to_string(c.channel) + " by " + std::to_string(c.delta));
    // The table keeps the codes as plain pointers, but ChrelFourCC wants an array of five chars.
    // The cast back holds because every code in the table has four characters, trailing spaces
    // included, plus the terminator.
    const uint32_t from =
        ChrelFourCC(*reinterpret_cast<const char(*)[5]>(c.from));
    const uint32_t to = ChrelFourCC(*reinterpret_cast<const char(*)[5]>(c.to));
    // The unshifted transform is the baseline. Both transforms run the same code on the same
    // input, so delta is the only difference the comparison can see.
    ChrelTransform& plain = Shifted(from, to, c.channel, 0);
    ChrelTransform& moved = Shifted(from, to, c.channel, c.delta);
    EXPECT_EQ(ChrelTransformsMatch(plain, moved), c.match);
    EXPECT_TRUE(ChrelTransformsMatch(plain, plain));
  }
  // A source space without test colours never matches.
  ChrelTransform& two = Shifted(C("2CLR"), C("RGB "), 1, 0);
  // The same object stands on both sides, so identity alone does not make a match.
  EXPECT_FALSE(ChrelTransformsMatch(two, two));
}

TEST_F(ProfileMatchingTest, ProfilesMatchByTheirColours) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile& builtin = Builtin("sRGB");
  ChrelProfile& v4 = Shared("sRGB-v4.icc");
  EXPECT_TRUE(ChrelProfilesMatch(builtin, v4));
  // Matching must not depend on which profile comes first.
  EXPECT_TRUE(ChrelProfilesMatch(v4, builtin));
  EXPECT_TRUE(ChrelProfilesMatch(v4, v4));
  EXPECT_FALSE(ChrelProfilesMatch(builtin, Shared("ProPhoto-v4.icc")));
  EXPECT_FALSE(ChrelProfilesMatch(builtin, Shared("DisplayP3-v4.icc")));
  EXPECT_FALSE(ChrelProfilesMatch(builtin, Builtin("GG22")));
  // Two gray profiles with different curves must differ, while the same code asked for twice on
  // the next line must match.
  EXPECT_FALSE(ChrelProfilesMatch(Builtin("GG22"), Builtin("GG18")));
  EXPECT_TRUE(ChrelProfilesMatch(Builtin("GG22"), Builtin("GG22")));
}

TEST_F(ProfileMatchingTest, IsSRGB) {
  TW_REQUIRE_SHARED("icc");
  EXPECT_TRUE(ChrelProfileIsSRGB(Builtin("sRGB")));
  EXPECT_TRUE(ChrelProfileIsSRGB(Shared("sRGB-v4.icc")));
  EXPECT_TRUE(ChrelProfileIsSRGB(Shared("sRGB-v2-micro.icc")));
  EXPECT_FALSE(ChrelProfileIsSRGB(Shared("DisplayP3-v4.icc")));
  EXPECT_FALSE(ChrelProfileIsSRGB(Shared("ProPhoto-v4.icc")));
  EXPECT_FALSE(ChrelProfileIsSRGB(Shared("sGrey-v4.icc")));
  EXPECT_FALSE(
      ChrelProfileIsSRGB(Builtin("esRG")));  // no matrix, other colours
  // By parameters alone: sRGB primaries with a plain gamma of 2.25.
  ChrelRGBPrimaries primaries = chreltest::SRGBPrimaries();
  // 2.25 is accepted and 2.35 refused, so the gamma limit lies between them. The primaries stay
  // the same, which leaves gamma as the sole reason for the second answer.
  primaries.gamma = 2.25;
  EXPECT_TRUE(
      ChrelProfileIsSRGB(FromBytes(ChrelMakeRGBDisplayProfileFromPrimaries(
          context_, primaries, 0, nullptr, nullptr))));
  primaries.gamma = 2.35;
  EXPECT_FALSE(
      ChrelProfileIsSRGB(FromBytes(ChrelMakeRGBDisplayProfileFromPrimaries(
          context_, primaries, 0, nullptr, nullptr))));
}

TEST_F(ProfileMatchingTest, IsColorMatchRGB) {
  EXPECT_TRUE(ChrelProfileIsColorMatchRGB(Builtin("cmat")));
  EXPECT_FALSE(ChrelProfileIsColorMatchRGB(Builtin("aRGB")));
  EXPECT_FALSE(ChrelProfileIsColorMatchRGB(Builtin("sRGB")));
  EXPECT_FALSE(ChrelProfileIsColorMatchRGB(Builtin("GG18")));
  // Gamma comes first, then the x and y of red, green, blue and white; 0.3457, 0.3585 is D50. A
  // profile built from these numbers has to be recognised just like the built-in one.
  ChrelRGBPrimaries other{
      1.8, {0.63, 0.34}, {0.295, 0.605}, {0.155, 0.077}, {0.3457, 0.3585}};
  EXPECT_TRUE(ChrelProfileIsColorMatchRGB(
      FromBytes(ChrelMakeRGBDisplayProfileFromPrimaries(context_, other, 0,
                                                        nullptr, nullptr))));
}

TEST_F(ProfileMatchingTest, MatrixParametersComeBackToTheirOwnWhite) {
  TW_REQUIRE_SHARED("icc");
  ChrelRGBDisplayParameters read;
  ASSERT_TRUE(ChrelReadMatrixTRCParameters(Builtin("sRGB"), read));
  ChrelRGBDisplayParameters reference;
  // The reference comes straight from the chromaticities and never passes through a profile.
  // Colorants left adapted to the D50 connection space would miss it by far more than 0.001.
  ASSERT_TRUE(PrimariesToXYZ(chreltest::SRGBPrimaries(), reference));
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(read.red[k], reference.red[k], 0.001);
    EXPECT_NEAR(read.white[k], reference.white[k], 0.001);
    // At half scale the sRGB curve gives ((0.5 + 0.055) / 1.055)^2.4 = 0.2140, and ln 0.2140 / ln
    // 0.5 = 2.224, which is within 0.01 of 2.22.
    EXPECT_NEAR(read.gamma[k], 2.22, 0.01);  // the sRGB curve at half scale
  }
  // A version 4 profile's 'chad' leads back to D65 as well.
  ASSERT_TRUE(ChrelReadMatrixTRCParameters(Shared("sRGB-v4.icc"), read));
  // Z tells the whites apart best: about 1.089 for D65 against 0.825 for D50. A white that was not
  // adapted back would fail clearly even at this wider tolerance.
  EXPECT_NEAR(read.white[2], reference.white[2], 0.002);
  // Exact gammas from gamma curves.
  ASSERT_TRUE(ChrelReadMatrixTRCParameters(Builtin("aRGB"), read));
  // A one-entry curve stores gamma in 256ths, so the value read is exactly 461 / 256 = 1.80078125
  // and not 1.8. That is why no tolerance is needed.
  EXPECT_DOUBLE_EQ(read.gamma[0], 461.0 / 256);
  EXPECT_FALSE(ChrelReadMatrixTRCParameters(Builtin("esRG"), read));
  EXPECT_FALSE(ChrelReadMatrixTRCParameters(Builtin("GG22"), read));
}

TEST_F(ProfileMatchingTest, DimWhiteAndLightBlack) {
  // The illuminant's Y is 1.0 (65536): dim below 64880.
  ChrelProfile& gray = Builtin("GG22");
  EXPECT_FALSE(ChrelProfileHasDimWhite(gray));
  // 0.99 x 65536 is 64880.64, so 64880 is that limit without its fraction. The limit itself is not
  // dim, one unit less is, and a Y above 1.0 is not dim either.
  for (const auto& [y, dim] : {std::pair<uint32_t, bool>{64879, true},
                               {64880, false},
                               {70000, false}}) {
    // An XYZ element is the type signature, four zero bytes and three big-endian 16.16 numbers, 20
    // bytes in all. Y is written high byte first: 64879 becomes 00 00 FD 6F. X and Z stay at their
    // D50 values so that only Y varies.
    const uint8_t xyz[20] = {'X',
                             'Y',
                             'Z',
                             ' ',
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0xF6,
                             0xD6,  // X 0.9642
                             uint8_t(y >> 24),
                             uint8_t(y >> 16),
                             uint8_t(y >> 8),
                             uint8_t(y),
                             0,
                             0,
                             0xD3,
                             0x2D};
    // The old white point is taken out before the new one is appended, so that the profile has a
    // single 'wtpt'. Both calls return a new profile and leave gray as it was for the next round.
    ChrelRef<ChrelProfile> without(gray.WithoutTag(C("wtpt")));
    ChrelRef<ChrelProfile> changed(without->WithTag(C("wtpt"), 20, xyz));
    EXPECT_EQ(ChrelProfileHasDimWhite(*changed.Get()), dim) << y;
  }
  // Without black points from the transforms between profiles every black
  // is L* 0.
  EXPECT_FALSE(ChrelProfileHasLightBlack(Builtin("sRGB")));
}

}  // namespace profile_matching_test
