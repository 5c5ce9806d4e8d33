// The built-in profiles: handed out by code as shared live objects, each
// with the header and description its code promises; the stored bytes are
// what their makers make today, open in Little CMS, and the built-in sRGB
// agrees with Little CMS's own sRGB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chrel/core/chrel_lightness.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/profiles/chrel_builtin_data.h"
#include "chrel/profiles/chrel_builtin_makers.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/text/chrel_string.h"
#include "chrel/transforms/chrel_own_engine.h"
#include "chrel/transforms/chrel_transform.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace builtin_profiles_test {

using namespace chrel;

// The array parameter accepts only literals of four characters plus the terminator, so a code of
// the wrong length does not compile. Text reached through a pointer goes through Sig instead.
uint32_t Code(const char (&text)[5]) { return ChrelFourCC(text); }

// One row of expected header values. The signature texts must be four characters long, padded with
// spaces as in "RGB ", because Sig reads them without a length check. The version is the raw
// header word: major number in the top byte, minor in the next four bits, so 0x02400000 is 2.4.
struct Expected {
  const char* code;
  const char* description;
  const char* deviceClass;
  const char* space;
  uint32_t version;
};

// Both the header test and the engine test walk this table, so a row added here is checked by
// both.
constexpr Expected kTable[] = {
    {"sRGB", "sRGB IEC61966-2.1", "mntr", "RGB ", 0x02100000},
    {"aRGB", "Apple RGB", "mntr", "RGB ", 0x02100000},
    {"cmat", "ColorMatch RGB", "mntr", "RGB ", 0x02100000},
    {"NL98", "Nelvo RGB (1998)", "mntr", "RGB ", 0x02100000},
    {"LD50", "Lab D50", "spac", "Lab ", 0x02100000},
    {"pXYZ", "PCS XYZ", "spac", "XYZ ", 0x02100000},
    {"fXYZ", "Flat XYZ", "spac", "XYZ ", 0x02100000},
    {"esRG", "e-sRGB", "mntr", "RGB ", 0x04000000},
    {"rRGB", "ROMM-RGB", "prtr", "RGB ", 0x04000000},
    {"lrRG", "Linear ROMM-RGB", "mntr", "RGB ", 0x02100000},
    {"scF4", "scRGB with encoding range [-4.0, 4.0)", "scnr", "RGB ",
     0x04200000},
    {"sYC8", "sYCC 8-bit", "scnr", "YCbr", 0x04000000},
    {"esY8", "e-sYCC 8-bit", "scnr", "YCbr", 0x04000000},
    {"sGra", "sGray", "mntr", "GRAY", 0x02400000},
    {"GG18", "Gray Gamma 1.8", "mntr", "GRAY", 0x02100000},
    {"GG22", "Gray Gamma 2.2", "mntr", "GRAY", 0x02100000},
    {"DG10", "Dot Gain 10%", "prtr", "GRAY", 0x02100000},
    {"DG15", "Dot Gain 15%", "prtr", "GRAY", 0x02100000},
    {"DG20", "Dot Gain 20%", "prtr", "GRAY", 0x02100000},
    {"DG25", "Dot Gain 25%", "prtr", "GRAY", 0x02100000},
    {"DG30", "Dot Gain 30%", "prtr", "GRAY", 0x02100000},
    {"cbpr", "P-type (Protanopia)", "spac", "RGB ", 0x04200000},
    {"cbde", "D-type (Deuteranopia)", "spac", "RGB ", 0x04200000},
};

// Views the pointer as the five-byte array that ChrelFourCC takes. The text must therefore have
// four characters and a terminator behind it; a shorter string would be read past its end.
uint32_t Sig(const char* text) {
  return ChrelFourCC(*reinterpret_cast<const char(*)[5]>(text));
}

// Returns a std::string of its own, so the text stays valid after the ref lets go of the
// ChrelString.
std::string Description(ChrelProfile& profile) {
  ChrelRef<ChrelString> text(profile.Description());
  return text->SingleByte();
}

// Asks for the size first and reads only when it is not 0. A size of 0 gives an empty vector, on
// which Big32 throws rather than reading out of bounds.
std::vector<uint8_t> TagBytes(ChrelProfile& profile, uint32_t signature) {
  std::vector<uint8_t> bytes(profile.TagSize(signature));
  if (!bytes.empty())
    profile.ReadData(profile.FindTag(signature), uint32_t(bytes.size()),
                     bytes.data());
  return bytes;
}

// ICC numbers are stored high byte first. Bytes 00 01 00 00 give 65536, which is 1.0 in
// s15Fixed16. The casts come before the shifts so that a high top byte does not run into the sign
// bit of an int, and at() turns a short tag into a test failure.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b.at(at)) << 24) | (uint32_t(b.at(at + 1)) << 16) |
         (uint32_t(b.at(at + 2)) << 8) | b.at(at + 3);
}

// Holds the profiles a test asks for until the test ends, so tests can compare pointers without
// releasing anything themselves.
class BuiltinProfilesTest : public chreltest::ChrelContextTest {
 protected:
  // Every non-null result is noted for one Release, so asking twice for a code notes the same
  // pointer twice. Null is left out because TearDown calls Release without a check. Callers must
  // not release the result.
  ChrelProfile* Get(uint32_t code) {
    ChrelProfile* p = ChrelGetBuiltinProfile(context_, code);
    if (p) held_.push_back(p);
    return p;
  }
  // The profiles go before the base fixture is torn down, since they were made in its context.
  void TearDown() override {
    for (ChrelProfile* p : held_) p->Release();
    ChrelContextTest::TearDown();
  }
  std::vector<ChrelProfile*> held_;
};

TEST_F(BuiltinProfilesTest, SameCodeGivesTheSameObjectAndUnknownGivesNull) {
  ChrelProfile* first = Get(Code("sRGB"));
  ChrelProfile* second = Get(Code("sRGB"));
  ASSERT_NE(first, nullptr);
  // Both references are still held here, so equal pointers mean one shared object and not an
  // address used again after a release.
  EXPECT_EQ(first, second);
  EXPECT_EQ(Get(Code("ABCD")), nullptr);
  EXPECT_EQ(Get(0), nullptr);
  // The stored profiles without a code are not handed out by one.
  EXPECT_EQ(Get(kChrelKeyLab16), nullptr);
  EXPECT_EQ(Get(kChrelKeySYCC16), nullptr);
  EXPECT_EQ(Get(kChrelKeyESYCC8Second), nullptr);
  // Video profiles are made on request, and shared while alive too.
  ChrelProfile* video = Get(Code("r7hf"));
  ASSERT_NE(video, nullptr);
  // The first video profile is still in held_, which keeps it alive for this comparison.
  EXPECT_EQ(video, Get(Code("r7hf")));
  EXPECT_EQ(Description(*video), "HDTV (Rec. 709)");
  EXPECT_EQ(video->ColorSpace(), Code("RGB "));
  EXPECT_EQ(video->Header().version, 0x04200000u);
}

TEST_F(BuiltinProfilesTest, EveryCodeHasTheTablesHeaderAndDescription) {
  for (const Expected& e : kTable) {
    SCOPED_TRACE(e.code);
    ChrelProfile* p = Get(Sig(e.code));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Description(*p), e.description);
    EXPECT_EQ(p->DeviceClass(), Sig(e.deviceClass));
    EXPECT_EQ(p->ColorSpace(), Sig(e.space));
    // Only the Lab profile connects through Lab; the RGB, GRAY, YCbr and XYZ rows all expect XYZ.
    const uint32_t pcs =
        std::strcmp(e.space, "Lab ") == 0 ? Code("Lab ") : Code("XYZ ");
    EXPECT_EQ(p->ConnectionSpace(), pcs);
    EXPECT_EQ(p->Header().version, e.version);
    EXPECT_TRUE(p->CanConvertToPCS());
    // Our own copyright text, no one else's.
    ChrelRef<ChrelString> copyright(p->Copyright());
    EXPECT_NE(std::string(copyright->SingleByte()).find("Tintwell"),
              std::string::npos);
  }
  // The codeless stored profiles.
  struct Codeless {
    ChrelProfile* (*get)(ChrelGlobals*);
    const char* description;
  };
  const Codeless codeless[] = {
      {ChrelSYCC16Profile, "sYCC 16-bit"},
      {ChrelSecondESYCC8Profile, "e-sYCC 8-bit"},
  };
  for (const Codeless& c : codeless) {
    ChrelRef<ChrelProfile> p(c.get(context_));
    ASSERT_TRUE(p);
    EXPECT_EQ(Description(*p.Get()), c.description);
    EXPECT_EQ(p->ColorSpace(), Code("YCbr"));
    EXPECT_EQ(p->DeviceClass(), Code("scnr"));
    EXPECT_EQ(p->Header().version, 0x04000000u);
  }
  // The coded and the codeless e-sYCC profile share a description, so their 16-byte profile IDs
  // are compared to show that they are different profiles.
  ChrelRef<ChrelProfile> second(ChrelSecondESYCC8Profile(context_));
  ChrelProfile* first = Get(Code("esY8"));
  uint8_t a[16], b[16];
  first->ProfileID(a);
  second->ProfileID(b);
  EXPECT_NE(std::memcmp(a, b, 16), 0) << "the two e-sYCC forms differ";
}

// Each profile is tried as a source into Lab, and as a destination where it can be one, with
// perceptual (0) and relative colorimetric (1) intent.
TEST_F(BuiltinProfilesTest, EveryBuiltinWorksInTheEngine) {
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(context_, true));
  std::vector<uint32_t> codes;
  for (const Expected& e : kTable) codes.push_back(Sig(e.code));
  // The video profiles have no rows in kTable, so their codes are added by hand.
  for (const char* video :
       {"r6nS", "r6nf", "r6ns", "r6pS", "r6pf", "r6ps", "r7hS", "r7hf", "r7hs"})
    codes.push_back(Sig(video));
  for (uint32_t code : codes) {
    SCOPED_TRACE(code);
    ChrelProfile* p = Get(code);
    ASSERT_NE(p, nullptr);
    for (int32_t intent : {0, 1}) {
      ChrelEngineFlags flags;
      ChrelRef<ChrelTransform> to(ChrelMakeOwnEngineTransform(
          context_, p, lab.Get(), intent, 0, 0, flags));
      EXPECT_TRUE(to);
      // A profile that cannot be converted to from the connection space is tested as a source
      // only.
      if (!p->CanConvertFromPCS()) continue;
      ChrelRef<ChrelTransform> from(ChrelMakeOwnEngineTransform(
          context_, lab.Get(), p, intent, 0, 0, flags));
      EXPECT_TRUE(from);
    }
  }
}

TEST_F(BuiltinProfilesTest, LabGetterGivesTheCodedOrTheSixteenBitForm) {
  ChrelRef<ChrelProfile> lab8(ChrelLabD50Profile(context_, false));
  ChrelRef<ChrelProfile> lab16(ChrelLabD50Profile(context_, true));
  EXPECT_EQ(lab8.Get(), Get(Code("LD50")));
  EXPECT_NE(lab8.Get(), lab16.Get());
  EXPECT_EQ(Description(*lab16.Get()), "Lab D50");
  // A tag starts with its type signature: "mft1" is the 8-bit table type and "mft2" the 16-bit
  // one. This tells the two Lab forms apart although their descriptions are the same.
  EXPECT_EQ(Big32(TagBytes(*lab8.Get(), Code("A2B0")), 0), Code("mft1"));
  EXPECT_EQ(Big32(TagBytes(*lab16.Get(), Code("A2B0")), 0), Code("mft2"));
  ChrelRef<ChrelProfile> flat(ChrelBuiltinFlatXYZProfile(context_));
  ChrelRef<ChrelProfile> pcs(ChrelBuiltinPCSXYZProfile(context_));
  EXPECT_EQ(flat.Get(), Get(Code("fXYZ")));
  EXPECT_EQ(pcs.Get(), Get(Code("pXYZ")));
  // Only the flat XYZ profile counts as the reference. The PCS XYZ profile has the same colour
  // space and still answers false, as does null.
  EXPECT_TRUE(ChrelIsReferenceXYZ(context_, flat.Get()));
  EXPECT_FALSE(ChrelIsReferenceXYZ(context_, pcs.Get()));
  EXPECT_FALSE(ChrelIsReferenceXYZ(context_, lab8.Get()));
  EXPECT_FALSE(ChrelIsReferenceXYZ(context_, nullptr));
}

TEST_F(BuiltinProfilesTest, DotGainHalfToneAndFlatXYZMatrices) {
  const std::pair<const char*, uint16_t> dotGain[] = {{"DG10", 26350},
                                                      {"DG15", 23074},
                                                      {"DG20", 19795},
                                                      {"DG25", 16513},
                                                      {"DG30", 13227}};
  for (const auto& [code, value] : dotGain) {
    SCOPED_TRACE(code);
    // A curve tag has its type at byte 0, the entry count at byte 8 and 16-bit entries from byte
    // 12. Entry 128 is thus at bytes 268 and 269.
    const auto trc = TagBytes(*Get(Sig(code)), Code("kTRC"));
    ASSERT_EQ(Big32(trc, 8), 256u);
    // The midtone falls as the dot gain grows: 26350 / 65535 is about 0.40 at 10%, and 13227 /
    // 65535 about 0.20 at 30%.
    EXPECT_EQ((trc.at(12 + 2 * 128) << 8) | trc.at(13 + 2 * 128), value);
    // Black stays black, paper stays white.
    EXPECT_EQ((trc.at(12) << 8) | trc.at(13), 0);
    EXPECT_EQ((trc.at(12 + 2 * 255) << 8) | trc.at(13 + 2 * 255), 65535);
  }
  ChrelProfile* flat = Get(Code("fXYZ"));
  const auto a2b = TagBytes(*flat, Code("A2B0"));
  const auto b2a = TagBytes(*flat, Code("B2A0"));
  // lut16 matrix (s15Fixed16), row by row from byte 12: the diagonal.
  EXPECT_EQ(Big32(a2b, 12), uint32_t(std::lround(0.9642 * 65536)));
  // Each matrix entry takes 4 bytes and each row 12, so the diagonal lies at bytes 12, 28 and 44.
  EXPECT_EQ(Big32(a2b, 12 + 16), 65536u);
  EXPECT_EQ(Big32(a2b, 12 + 32), uint32_t(std::lround(0.82489 * 65536)));
  // The way back scales by the reciprocals: 0.9642 x 1.03712 and 0.82489 x 1.21228 are both about
  // 1.
  EXPECT_EQ(Big32(b2a, 12), uint32_t(std::lround(1.03712 * 65536)));
  EXPECT_EQ(Big32(b2a, 12 + 32), uint32_t(std::lround(1.21228 * 65536)));
  // Byte 16 is the second entry of the first row, off the diagonal.
  EXPECT_EQ(Big32(a2b, 16), 0u);
  // The PCS XYZ profile is an identity.
  const auto identity = TagBytes(*Get(Code("pXYZ")), Code("A2B0"));
  EXPECT_EQ(Big32(identity, 12), 65536u);
  EXPECT_EQ(Big32(identity, 12 + 32), 65536u);
}

TEST_F(BuiltinProfilesTest, CodeListsInTheirOrder) {
  const char* recommended[] = {"LD50", "sRGB", "aRGB", "NL98", "cmat", "GG18",
                               "GG22", "DG10", "DG15", "DG20", "DG25", "DG30"};
  const char* others[] = {"sGra", "rRGB", "esRG", "sYC8", "esY8"};
  // The counts are asserted before the loops because an index at or past the count raises an
  // error.
  ASSERT_EQ(ChrelBuiltinCodeCount(ChrelBuiltinList::kRecommended), 12u);
  ASSERT_EQ(ChrelBuiltinCodeCount(ChrelBuiltinList::kOthers), 5u);
  for (uint32_t i = 0; i < 12; ++i)
    EXPECT_EQ(ChrelBuiltinCodeAt(ChrelBuiltinList::kRecommended, i),
              Sig(recommended[i]));
  for (uint32_t i = 0; i < 5; ++i)
    EXPECT_EQ(ChrelBuiltinCodeAt(ChrelBuiltinList::kOthers, i), Sig(others[i]));
  // Five codes have indices 0 to 4, so 5 is the first index out of range.
  EXPECT_EQ(chreltest::CodeOf(
                [] { (void)ChrelBuiltinCodeAt(ChrelBuiltinList::kOthers, 5); }),
            kChrelBadParameter);
}

TEST_F(BuiltinProfilesTest, SystemProfilesAreNeverKnown) {
  for (const char* code : {"sysC", "sysG", "sysI", "sysO", "sysP", "sysR"})
    EXPECT_EQ(ChrelGetSystemProfile(context_, Sig(code)), nullptr);
}

// Goes by the stored keys instead of kTable, so the profiles without a code are compared too.
TEST_F(BuiltinProfilesTest, StoredBytesAreWhatTheMakersMakeNow) {
  for (uint32_t i = 0; i < ChrelStoredProfileKeyCount(); ++i) {
    const uint32_t key = ChrelStoredProfileKeyAt(i);
    SCOPED_TRACE(key);
    const ChrelStoredProfile* stored = ChrelFindStoredProfile(key);
    ASSERT_NE(stored, nullptr);
    const ChrelProfileBytes made = ChrelMakeStoredProfile(context_, key);
    // The sizes must agree before the memcmp below, which reads made.size() bytes from both sides.
    ASSERT_EQ(made.size(), stored->size)
        << "regenerate with the target regenerate_builtin_profiles";
    EXPECT_EQ(std::memcmp(made.data(), stored->bytes, made.size()), 0);
  }
}

TEST(ColorHelpers, LightnessBothWays) {
  EXPECT_DOUBLE_EQ(ChrelLightness(1.0), 100.0);
  EXPECT_DOUBLE_EQ(ChrelLightness(-1.0), -100.0);
  // At exactly 8 the straight part still applies: 8 x 27 / 24389 is about 0.008856. Just above it
  // the cube of (L + 16) / 116 takes over, and (24 / 116) cubed gives the same value, so the two
  // parts meet. Negative input mirrors the positive result.
  EXPECT_DOUBLE_EQ(ChrelLightnessInverse(8.0), 8.0 * 27 / 24389);
  const double above = (8.0001 + 16) / 116;
  EXPECT_DOUBLE_EQ(ChrelLightnessInverse(8.0001), above * above * above);
  EXPECT_DOUBLE_EQ(ChrelLightnessInverse(-8.0001), -above * above * above);
}

TEST(ColorHelpers, ChannelsOfASpace) {
  // The character before "CLR" is a hexadecimal digit, so "ACLR" has 10 channels and "FCLR" 15.
  const std::pair<const char*, uint32_t> spaces[] = {
      {"GRAY", 1}, {"2CLR", 2},  {"3CLR", 3}, {"Lab ", 3}, {"RGB ", 3},
      {"XYZ ", 3}, {"YCbr", 3},  {"4CLR", 4}, {"CMYK", 4}, {"5CLR", 5},
      {"9CLR", 9}, {"ACLR", 10}, {"FCLR", 15}};
  for (const auto& [space, channels] : spaces)
    EXPECT_EQ(ChrelSpaceChannelCountOrFail(Sig(space)), channels) << space;
  // "GCLR" lies past the last hexadecimal digit, "1CLR" is not accepted as a one-channel space,
  // and letter case counts. The last entry is a signature of 0.
  for (const char* bad : {"GCLR", "1CLR", "rgb ", "\0\0\0\0"})
    EXPECT_EQ(chreltest::CodeOf(
                  [&] { (void)ChrelSpaceChannelCountOrFail(Sig(bad)); }),
              ChrelFourCC("bPro"))
        << bad;
}

#ifndef TW_HAVE_LCMS2

// Takes the place of the comparisons below when the build has no Little CMS, so their absence
// shows in the results.
TEST(BuiltinProfilesReference, NeedsLittleCMS) {
  TW_SKIP_OR_FAIL_IN_CI("Little CMS (liblcms2-dev) is not installed");
}

#else

TEST(BuiltinProfilesReference, EveryStoredProfileOpensInLittleCMS) {
  for (uint32_t i = 0; i < ChrelStoredProfileKeyCount(); ++i) {
    const ChrelStoredProfile* stored =
        ChrelFindStoredProfile(ChrelStoredProfileKeyAt(i));
    ASSERT_NE(stored, nullptr);
    cmsHPROFILE p = cmsOpenProfileFromMem(stored->bytes, stored->size);
    EXPECT_NE(p, nullptr) << i;
    // Goes on to the next profile, so one that does not open does not hide the results of the
    // others.
    if (!p) continue;
    // A Lab conversion through it can be made.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // The stored profiles differ in colour space and channel count, so the 16-bit input format is
    // built from what each profile declares.
    const cmsColorSpaceSignature space = cmsGetColorSpace(p);
    const cmsUInt32Number channels = cmsChannelsOf(space);
    cmsHTRANSFORM t =
        cmsCreateTransform(p,
                           COLORSPACE_SH(_cmsLCMScolorSpace(space)) |
                               CHANNELS_SH(channels) | BYTES_SH(2),
                           lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    EXPECT_NE(t, nullptr) << i;
    // The check above does not end the test, so the handle may be null here.
    if (t) cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(p);
  }
}

TEST(BuiltinProfilesReference, BuiltinSRGBMatchesLittleCMSsRGB) {
  const ChrelStoredProfile* stored = ChrelFindStoredProfile(Code("sRGB"));
  ASSERT_NE(stored, nullptr);
  // ICC profile sizes are padded to a multiple of four bytes.
  EXPECT_EQ(stored->size % 4, 0u);
  cmsHPROFILE ours = cmsOpenProfileFromMem(stored->bytes, stored->size);
  cmsHPROFILE theirs = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Both transforms share the Lab profile, intent and pixel formats, so a difference can come only
  // from the two sRGB profiles.
  cmsHTRANSFORM a = cmsCreateTransform(ours, TYPE_RGB_16, lab, TYPE_Lab_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHTRANSFORM b = cmsCreateTransform(theirs, TYPE_RGB_16, lab, TYPE_Lab_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  double worst = 0;
  for (int r = 0; r <= 16; ++r)
    for (int g = 0; g <= 16; ++g)
      for (int bl = 0; bl <= 16; ++bl) {
        // 17 levels per channel give 4913 colours. The last level, 16 x 4096 = 65536, does not fit
        // 16 bits and would wrap to 0, so it is held at 65535.
        const uint16_t rgb[3] = {uint16_t(std::min(65535, r * 4096)),
                                 uint16_t(std::min(65535, g * 4096)),
                                 uint16_t(std::min(65535, bl * 4096))};
        cmsCIELab x, y;
        cmsDoTransform(a, rgb, &x, 1);
        cmsDoTransform(b, rgb, &y, 1);
        worst = std::max(worst, cmsDeltaE(&x, &y));
      }
  EXPECT_LE(worst, 0.5);
  cmsDeleteTransform(a);
  cmsDeleteTransform(b);
  cmsCloseProfile(lab);
  cmsCloseProfile(theirs);
  cmsCloseProfile(ours);
}

#endif

}  // namespace builtin_profiles_test
