// Little CMS as an independent reader of the profiles the engine writes:
// it must open them, accept their profile identifiers and convert through
// them as their parameters say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chrel/icc/chrel_matrix.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_video_profiles.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#include <lcms2_plugin.h>
#endif

namespace icc_reference_test {

using namespace chrel;

#ifndef TW_HAVE_LCMS2

// Without the library this one test stands in for the rest, so the gap shows up in the results.
TEST(IccReference, NeedsLittleCMS) {
  TW_SKIP_OR_FAIL_IN_CI("Little CMS (liblcms2-dev) is not installed");
}

#else

// Profiles opened or created during a test are kept in profiles_ and closed together in TearDown,
// so an assertion that leaves the test early does not leak them.
class IccReferenceTest : public chreltest::ChrelContextTest {
 protected:
  // Opens the bytes and checks what every written profile must pass.
  cmsHPROFILE Open(const ChrelProfileBytes& bytes) {
    // Little CMS copies the block when it opens it for reading, so a caller may pass a temporary
    // and go on using the handle.
    cmsHPROFILE profile =
        cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    // A non-fatal check, because ASSERT macros need a function returning void; callers assert on
    // the returned handle before using it.
    EXPECT_NE(profile, nullptr);
    if (profile) profiles_.push_back(profile);
    return profile;
  }
  void TearDown() override {
    for (cmsHPROFILE p : profiles_) cmsCloseProfile(p);
    ChrelContextTest::TearDown();
  }
  // Converts one triple through a double transform.
  void Convert(cmsHPROFILE in, cmsUInt32Number inFormat, cmsHPROFILE out,
               cmsUInt32Number outFormat, const double source[3],
               double result[3], cmsUInt32Number intent) {
    // Without these flags the library may replace the profile's steps by a precalculated table,
    // and its interpolation error would mix with the differences measured here.
    cmsHTRANSFORM t =
        cmsCreateTransform(in, inFormat, out, outFormat, intent,
                           cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    // Fatal assertions are allowed here because the function returns void; the converted triple
    // goes out through the result parameter.
    ASSERT_NE(t, nullptr);
    cmsDoTransform(t, source, result, 1);
    cmsDeleteTransform(t);
  }

  // Tests also push the profiles they create through the library directly, which hands over the
  // duty to close them.
  std::vector<cmsHPROFILE> profiles_;
  ChrelCalendarTime date_{2026, 12, 16, 10, 0, 0};
};

// Collects one profile from each call first, then puts all of them through the same two checks:
// that the library opens them, and that a stored identifier matches the MD5 digest of the bytes.
TEST_F(IccReferenceTest, EveryWrittenProfileOpens) {
  std::vector<ChrelProfileBytes> all;
  all.push_back(ChrelMakeXYZProfile(context_, true, 0, nullptr, &date_));
  all.push_back(ChrelMakeXYZProfile(context_, false, 0, nullptr, &date_));
  all.push_back(ChrelMakeLabD50Profile(context_, true, 0, nullptr, &date_));
  all.push_back(ChrelMakeLabD50Profile(context_, false, 0, nullptr, &date_));
  ChrelGrayDisplayParameters gray;
  gray.gamma = 1.8;
  // The D50 white point, with Y scaled to 1.
  gray.white[0] = 0.9642, gray.white[1] = 1, gray.white[2] = 0.8249;
  // Only Y is set, which gives a black at one hundredth of the white's luminance.
  gray.black[1] = 0.01;
  all.push_back(
      ChrelMakeGrayDisplayProfile(context_, gray, 1, nullptr, &date_));
  ChrelLabProfileParameters lab;
  lab.white[0] = 0.9642, lab.white[1] = 1, lab.white[2] = 0.8249;
  all.push_back(ChrelMakeLabProfile(context_, lab, 1, nullptr, &date_));
  for (const char* code : {"r6nS", "r6nf", "r6ns", "r6pS", "r6pf", "r6ps",
                           "r7hS", "r7hf", "r7hs"}) {
    // The loop variable is a plain pointer and has lost the array length that ChrelFourCC is
    // called with, so it is cast back. This holds because each code in the list is four characters
    // and a NUL.
    all.push_back(ChrelMakeVideoProfile(
        context_, ChrelFourCC(*reinterpret_cast<const char(*)[5]>(code))));
  }
  all.push_back(ChrelMakePrintingDensityProfile(context_));
  for (const ChrelProfileBytes& bytes : all) {
    cmsHPROFILE p = Open(bytes);
    ASSERT_NE(p, nullptr);
    uint8_t stored[16];
    cmsGetHeaderProfileID(p, stored);
    bool hasID = false;
    for (uint8_t b : stored) hasID |= b != 0;
    // An all-zero identifier means that none was computed, so such a profile is checked only for
    // opening.
    if (!hasID) continue;
    // cmsMD5computeID digests the profile as the library would save it,
    // not these bytes; its digest over the bytes themselves is the check.
    ChrelProfileBytes zeroed = bytes;
    // The ICC standard computes the identifier with the flags at 44, the rendering intent at 64
    // and the identifier itself at 84 set to zero. The copy is cleared the same way, or the
    // digests could not agree.
    std::memset(zeroed.data() + 44, 0, 4);
    std::memset(zeroed.data() + 64, 0, 4);
    std::memset(zeroed.data() + 84, 0, 16);
    cmsHANDLE md5 = cmsMD5alloc(nullptr);
    ASSERT_NE(md5, nullptr);
    cmsMD5add(md5, zeroed.data(), cmsUInt32Number(zeroed.size()));
    cmsProfileID computed;
    // Finishing also frees the MD5 handle, so it must not be used or released afterwards.
    cmsMD5finish(&computed, md5);
    EXPECT_EQ(std::memcmp(stored, computed.ID8, 16), 0);
  }
}

// Works out the expected red from the primaries with the engine's own matrix code, then compares
// it with what the library reads out of the written profile.
TEST_F(IccReferenceTest, RGBDisplayGivesTheAdaptedRed) {
  ChrelRGBPrimaries srgb = chreltest::SRGBPrimaries();
  auto bytes = ChrelMakeRGBDisplayProfileFromPrimaries(context_, srgb, 1,
                                                       nullptr, &date_);
  cmsHPROFILE p = Open(bytes);
  ASSERT_NE(p, nullptr);
  cmsHPROFILE xyz = cmsCreateXYZProfile();
  profiles_.push_back(xyz);

  ChrelRGBDisplayParameters params;
  ASSERT_TRUE(PrimariesToXYZ(srgb, params));
  ChrelMatrix3by4 adaptation;
  // Profile colorants are relative to D50, so the display's red has to be adapted from its own
  // white before it can be compared.
  ASSERT_TRUE(MakeBradfordAdaptation(adaptation, params.white, kChrelD50White));
  double want[3] = {params.red[0], params.red[1], params.red[2]};
  adaptation.Apply(want);
  double rgb[3] = {1, 0, 0}, got[3];
  Convert(p, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, rgb, got,
          INTENT_RELATIVE_COLORIMETRIC);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 0.0005) << i;

  // Equal channels give a neutral whose Y is the curve's value alone: 0.5 to the power 2.2 is
  // about 0.218. The piecewise sRGB curve would give 0.214 and miss the tolerance.
  double half[3] = {0.5, 0.5, 0.5};
  Convert(p, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, half, got,
          INTENT_RELATIVE_COLORIMETRIC);
  EXPECT_NEAR(got[1], std::pow(0.5, 2.2), 0.001);
}

// Both table forms must return Lab values unchanged when converted to the library's own Lab
// profile, whose white is D50 by default.
TEST_F(IccReferenceTest, LabD50IsTheIdentity) {
  for (bool lut16 : {false, true}) {
    cmsHPROFILE p =
        Open(ChrelMakeLabD50Profile(context_, lut16, 0, nullptr, &date_));
    ASSERT_NE(p, nullptr);
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
    profiles_.push_back(lab);
    // Two neutrals, then two colours that give a and b each a positive and a negative value, so a
    // swapped or mirrored axis would show.
    const double colours[][3] = {
        {50, 0, 0}, {100, 0, 0}, {20, 40, -60}, {75, -30, 50}};
    for (const auto& c : colours) {
      double got[3];
      Convert(p, TYPE_Lab_DBL, lab, TYPE_Lab_DBL, c, got, INTENT_PERCEPTUAL);
      // cmsDeltaE is the plain Euclidean distance in Lab, so one limit bounds the error of all
      // three channels together.
      cmsCIELab a{c[0], c[1], c[2]}, b{got[0], got[1], got[2]};
      EXPECT_LT(cmsDeltaE(&a, &b), 0.1) << lut16 << " " << c[0];
    }
  }
}

TEST_F(IccReferenceTest, XYZProfilesMapAsTheirMatricesSay) {
  cmsHPROFILE xyz = cmsCreateXYZProfile();
  profiles_.push_back(xyz);
  double in[3] = {0.5, 0.4, 0.3}, got[3];
  // With the flag false, XYZ has to come through unchanged.
  cmsHPROFILE pcs =
      Open(ChrelMakeXYZProfile(context_, false, 0, nullptr, &date_));
  ASSERT_NE(pcs, nullptr);
  Convert(pcs, TYPE_XYZ_DBL, xyz, TYPE_XYZ_DBL, in, got, INTENT_PERCEPTUAL);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], in[i], 0.001) << i;

  // With the flag true, each channel is relative to white, so the result is scaled by D50: 0.5,
  // 0.4, 0.3 becomes about 0.482, 0.4, 0.247.
  cmsHPROFILE flat =
      Open(ChrelMakeXYZProfile(context_, true, 0, nullptr, &date_));
  ASSERT_NE(flat, nullptr);
  Convert(flat, TYPE_XYZ_DBL, xyz, TYPE_XYZ_DBL, in, got, INTENT_PERCEPTUAL);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(got[i], in[i] * kChrelD50White[i], 0.001) << i;
  }
}

TEST_F(IccReferenceTest, Rec709VideoGivesItsColorants) {
  cmsHPROFILE p = Open(ChrelMakeVideoProfile(context_, ChrelFourCC("r7hf")));
  ASSERT_NE(p, nullptr);
  cmsHPROFILE xyz = cmsCreateXYZProfile();
  profiles_.push_back(xyz);
  // One row per channel, already adapted to D50: the columns add up to about 0.9642, 1 and 0.8249.
  const double colorants[3][3] = {
      {0.4360504150390625, 0.2224884033203125, 0.013916015625},
      {0.385101318359375, 0.7169036865234375, 0.097076416015625},
      {0.1430511474609375, 0.06060791015625, 0.713897705078125}};
  for (int c = 0; c < 3; ++c) {
    double rgb[3] = {0, 0, 0}, got[3];
    // One channel at full and the others at zero isolates a single matrix column, so the output is
    // that channel's colorant.
    rgb[c] = 1;
    Convert(p, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, rgb, got,
            INTENT_RELATIVE_COLORIMETRIC);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got[i], colorants[c][i], 0.001) << c << " " << i;
    }
  }
  // Studio range: code 16 is black, 235 white.
  cmsHPROFILE studio =
      Open(ChrelMakeVideoProfile(context_, ChrelFourCC("r7hs")));
  ASSERT_NE(studio, nullptr);
  // Device values run from 0 to 1 over codes 0 to 255, so code 16 is about 0.063; it must still
  // come out with no luminance.
  double black[3] = {16.0 / 255, 16.0 / 255, 16.0 / 255}, got[3];
  Convert(studio, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, black, got,
          INTENT_RELATIVE_COLORIMETRIC);
  EXPECT_NEAR(got[1], 0, 0.001);
  // Code 235 is about 0.92, yet has to reach a luminance of 1, which checks the upper end of the
  // range expansion.
  double white[3] = {235.0 / 255, 235.0 / 255, 235.0 / 255};
  Convert(studio, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, white, got,
          INTENT_RELATIVE_COLORIMETRIC);
  EXPECT_NEAR(got[1], 1, 0.001);
}

#endif

}  // namespace icc_reference_test
