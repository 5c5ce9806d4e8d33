// JPX CIELAB profiles: limits, the locus whites, the tags written and, with
// Little CMS, the Lab that encoded values map to.
#include "chrel/profiles/chrel_jpx_profiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace jpx_profiles_test {

using namespace chrel;
using chreltest::Big16;
using chreltest::Big32;
using chreltest::CodeOf;
using chreltest::TagElement;
using Bytes = std::vector<uint8_t>;

// Reads the first record of the multi-language text element: its byte length is at 20 and its text
// offset, counted from the start of the element, at 24. Each UTF-16 unit is cut to its low byte,
// which is enough for the ASCII descriptions compared here. An element too short to hold a record
// gives an empty string.
std::string Description(const Bytes& profile) {
  const Bytes desc = TagElement(profile, ChrelFourCC("desc"));
  std::string text;
  if (desc.size() < 28) return text;
  const uint32_t length = Big32(desc, 20), at = Big32(desc, 24);
  for (uint32_t i = 0; i + 1 < length; i += 2)
    text.push_back(char(Big16(desc, at + i)));
  return text;
}

class JPXProfileTest : public chreltest::ChrelContextTest {};

TEST_F(JPXProfileTest, LocusWhites) {
  // A y of 0 marks the row whose white has to be interpolated. 1000 K expects the same white as
  // 1515 K, not an extrapolated one.
  const struct {
    double kelvin, x, y;
  } cases[] = {
      {5000, 0.3451, 0.35162},    {1000, 0.583, 0.395},
      {1515, 0.583, 0.395},       {2857, 0.4476, 0.40742},
      {100000, 0.24258, 0.23802}, {4500, 0, 0},  // interpolated
  };
  for (const auto& c : cases) {
    double w[3];
    ChrelTemperatureWhite(c.kelvin, w);
    // The function gives XYZ with Y equal to 1, so dividing by the sum yields the x and y
    // chromaticities of the table.
    const double sum = w[0] + w[1] + w[2];
    EXPECT_DOUBLE_EQ(w[1], 1.0);
    if (c.y == 0) {
      // Between the rows of 4444 K and 5000 K.
      const double t = (4500.0 - 4444) / (5000 - 4444);
      // t is 56 / 556, about 0.1007, so x should be about 0.3610: the interpolation is linear in
      // kelvin and acts on x itself.
      EXPECT_NEAR(w[0] / sum, 0.36276 + (0.3451 - 0.36276) * t, 1e-9);
      continue;
    }
    EXPECT_NEAR(w[0] / sum, c.x, 1e-9) << c.kelvin;
    EXPECT_NEAR(w[1] / sum, c.y, 1e-9) << c.kelvin;
  }
}

TEST_F(JPXProfileTest, LimitsAreBadParameters) {
  const uint8_t good[3] = {8, 8, 8};
  // The nearest values outside the accepted bit depths; 38 is accepted by the deep case further
  // down.
  for (uint8_t bad : {0, 39}) {
    const uint8_t bits[3] = {8, bad, 8};
    EXPECT_EQ(
        CodeOf([&] { (void)ChrelMakeJPXLabProfile(context_, bits, nullptr); }),
        kChrelBadParameter)
        << int(bad);
  }
  // This set must pass by itself, so that a failure in the cases below can only come from the one
  // field each of them changes.
  ChrelJPXLabParameters base{100, 0, 170, 128, 200, 96, kChrelJPXIlluminantD50};
  EXPECT_EQ(
      CodeOf([&] { (void)ChrelMakeJPXLabProfile(context_, good, &base); }), 0u);
  const struct {
    const char* what;
    void (*change)(ChrelJPXLabParameters&);
  } cases[] = {
      {"RL 0", [](ChrelJPXLabParameters& p) { p.rangeL = 0; }},
      {"Ra 0", [](ChrelJPXLabParameters& p) { p.rangeA = 0; }},
      {"Rb 0", [](ChrelJPXLabParameters& p) { p.rangeB = 0; }},
      {"RL too big", [](ChrelJPXLabParameters& p) { p.rangeL = 25501; }},
      {"OL too big", [](ChrelJPXLabParameters& p) { p.offsetL = 256; }},
      {"Oa too big", [](ChrelJPXLabParameters& p) { p.offsetA = 1006; }},
      {"unknown illuminant",
       [](ChrelJPXLabParameters& p) { p.illuminant = 0x12345678; }},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps the changes from adding up.
    ChrelJPXLabParameters p = base;
    c.change(p);
    EXPECT_EQ(CodeOf([&] { (void)ChrelMakeJPXLabProfile(context_, good, &p); }),
              kChrelBadParameter)
        << c.what;
  }
  // Deep channels: the limits are worked out in 64 bits.
  const uint8_t deep[3] = {38, 38, 38};
  // The largest 38-bit code, 2^38 - 1, already needs more than 32 bits, so a limit computed in 32
  // bits would wrap and could reject these values.
  ChrelJPXLabParameters wide{4000000000u, 0, 4000000000u,           0,
                             4000000000u, 0, kChrelJPXIlluminantD50};
  EXPECT_EQ(
      CodeOf([&] { (void)ChrelMakeJPXLabProfile(context_, deep, &wide); }), 0u);
}

TEST_F(JPXProfileTest, TagsAndDescriptions) {
  const uint8_t bits[3] = {8, 8, 8};
  const Bytes profile = ChrelMakeJPXLabProfile(context_, bits, nullptr);
  // The ICC header keeps the version at byte 8, the data colour space at 16, the connection space
  // at 20 and the creation date from 24. The date is compared with constants, so it must not come
  // from the clock.
  EXPECT_EQ(Big32(profile, 8), 0x04000000u);
  EXPECT_EQ(Big32(profile, 16), ChrelFourCC("3CLR"));
  EXPECT_EQ(Big32(profile, 20), ChrelFourCC("XYZ "));
  EXPECT_EQ(Big16(profile, 24), 2002);
  EXPECT_EQ(Big16(profile, 26), 9);
  EXPECT_EQ(Description(profile),
            "JPX CIELAB bits/ch:(8,8,8) default parameters");
  // A2B0 and A2B2 share one element; A2B1 has its own.
  const auto a0 = chreltest::FindTag(profile, ChrelFourCC("A2B0"));
  const auto a2 = chreltest::FindTag(profile, ChrelFourCC("A2B2"));
  const auto a1 = chreltest::FindTag(profile, ChrelFourCC("A2B1"));
  ASSERT_TRUE(a0.found && a1.found && a2.found);
  EXPECT_EQ(a0.offset, a2.offset);
  EXPECT_NE(a0.offset, a1.offset);
  // D50: the colorimetric matrix is diagonal.
  const Bytes lut = TagElement(profile, ChrelFourCC("A2B1"));
  // The element stores the position of its matrix at byte 16, counted from the element's own
  // start. Nine 4-byte fixed-point coefficients follow there in row order.
  const uint32_t matrix = Big32(lut, 16);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      if (r != k) {
        EXPECT_EQ(Big32(lut, matrix + 4 * (3 * r + k)), 0u);
      }

  // The low half of the illuminant, 0x1388, is 5000 and appears in the description as the
  // temperature in kelvin.
  ChrelJPXLabParameters p{100, 0, 170, 128, 200, 96, 0x43541388};
  const Bytes warm = ChrelMakeJPXLabProfile(context_, bits, &p);
  EXPECT_EQ(Description(warm),
            "JPX CIELAB bits/ch:(8,8,8) RL:100 OL:0 Ra:170 Oa:128 Rb:200 "
            "Ob:96 IL:5000K");
  p.illuminant = 0x5341;
  const std::string named =
      Description(ChrelMakeJPXLabProfile(context_, bits, &p));
  ASSERT_GE(named.size(), 5u);
  EXPECT_EQ(named.substr(named.size() - 5), " IL:A");
}

#ifdef TW_HAVE_LCMS2
double DeltaE(const cmsCIELab& a, const cmsCIELab& b) {
  return std::sqrt((a.L - b.L) * (a.L - b.L) + (a.a - b.a) * (a.a - b.a) +
                   (a.b - b.b) * (a.b - b.b));
}

TEST_F(JPXProfileTest, LittleCMSMapsEncodedValuesToTheirLab) {
  const uint8_t bits[3] = {8, 8, 8};
  // The first two cases must map alike: without parameters the ranges 100, 170, 200 and the
  // offsets 0, 128, 96 apply.
  const struct {
    bool withParameters;
    ChrelJPXLabParameters p;
  } cases[] = {
      {false, {}},
      {true, {100, 0, 170, 128, 200, 96, kChrelJPXIlluminantD50}},
      {true, {90, 10, 200, 100, 150, 120, kChrelJPXIlluminantD50}},
  };
  for (const auto& c : cases) {
    const Bytes bytes = ChrelMakeJPXLabProfile(
        context_, bits, c.withParameters ? &c.p : nullptr);
    cmsHPROFILE jpx =
        cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    ASSERT_NE(jpx, nullptr);
    cmsUInt8Number id[16];
    cmsGetHeaderProfileID(jpx, id);
    // The profile ID occupies 16 bytes of the header from offset 84.
    EXPECT_EQ(std::memcmp(id, bytes.data() + 84, 16), 0);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Three generic channels as doubles in 0..1.
    const cmsUInt32Number kThreeChannels =
        FLOAT_SH(1) | COLORSPACE_SH(PT_MCH3) | CHANNELS_SH(3) | BYTES_SH(0);
    // In the input format a byte size of 0 together with the float flag means double. Turning
    // optimisation off keeps Little CMS from replacing the profile's stages by a resampled table,
    // whose error would count against the tolerance.
    cmsHTRANSFORM t =
        cmsCreateTransform(jpx, kThreeChannels, lab, TYPE_Lab_DBL,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(t, nullptr);
    const double rL = c.withParameters ? c.p.rangeL : 100;
    const double rA = c.withParameters ? c.p.rangeA : 170;
    const double rB = c.withParameters ? c.p.rangeB : 200;
    // Offsets are 8-bit codes while the channels run from 0 to 1, hence the division by 255.
    const double oL = c.withParameters ? c.p.offsetL / 255.0 : 0;
    const double oA = c.withParameters ? c.p.offsetA / 255.0 : 128 / 255.0;
    const double oB = c.withParameters ? c.p.offsetB / 255.0 : 96 / 255.0;
    for (double L : {0.3, 0.5, 0.9, 1.0})
      for (double a : {0.3, 0.5, 0.6})
        for (double b : {0.2, 0.4, 0.7}) {
          // With the defaults, 0.5, 0.5, 0.4 stands for L 50, a 170 * (0.5 - 128/255) = -0.33 and
          // b 200 * (0.4 - 96/255) = 4.71.
          cmsCIELab want{rL * (L - oL), rA * (a - oA), rB * (b - oB)};
          // L outside 0 to 100 would be limited on the way and could not be compared. The present
          // cases stay inside, from about 23.5 to 100.
          if (want.L < 0 || want.L > 100) continue;
          const double in[3] = {L, a, b};
          cmsCIELab got;
          cmsDoTransform(t, in, &got, 1);
          EXPECT_LT(DeltaE(got, want), 0.5)
              << L << " " << a << " " << b << " -> " << got.L << " " << got.a
              << " " << got.b;
        }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(jpx);
  }
}
#endif

}  // namespace jpx_profiles_test
