// Step chains built from profiles: tag choice and transform keys, chains of
// small hand-made tags, the six shared profiles against Little CMS, and
// damaged copies of them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chrel/icc/icc_pcs_chains.h"
#include "chrel/icc/icc_profile_chain.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "tests/chrel/chain_test_util.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace profile_chain_test {

using namespace chrel;
using chreltest::CodeOf;

using chreltest::Bytes;
using chreltest::Put16;
using chreltest::Put32;
using chreltest::PutFloat;

// Signed 16.16 fixed point, rounded to nearest: 0.9642 * 65536 = 63189.8 becomes 63190, where
// truncation would give 63189.
int32_t S15(double v) { return int32_t(std::lround(v * 65536)); }

Bytes XYZTag(double x, double y, double z) {
  Bytes b;
  Put32(b, 0, ChrelFourCC("XYZ "));
  Put32(b, 4, 0);
  Put32(b, 8, uint32_t(S15(x)));
  Put32(b, 12, uint32_t(S15(y)));
  Put32(b, 16, uint32_t(S15(z)));
  return b;
}
// A curv tag with a count of 1 holds one 8.8 gamma: 2.2 * 256 = 563.2 is stored as 563, so the
// curve's real exponent is about 2.199.
Bytes GammaTag(double gamma) {
  Bytes b;
  Put32(b, 0, ChrelFourCC("curv"));
  Put32(b, 8, 1);
  Put16(b, 12, uint32_t(std::lround(gamma * 256)));
  b.resize(16);
  return b;
}

// The signature must have exactly four characters, because MakeProfileBytes reads it as an array
// of five with the terminator.
struct Tag {
  const char* signature;
  Bytes data;
};

// A profile of the given class and spaces holding the tags.
Bytes MakeProfileBytes(const char* cls, const char* space, const char* pcs,
                       const std::vector<Tag>& tags, uint8_t major = 4) {
  // The 128-byte header comes first, and only the fields set below are nonzero. The tag count
  // follows at 128 and the tag table at 132.
  Bytes b(128, 0);
  b[8] = major;
  // ChrelFourCC takes an array of five characters, as a literal has, so the pointer is cast back
  // to one. A shorter string would be read past its end.
  Put32(b, 12, ChrelFourCC(*reinterpret_cast<const char(*)[5]>(cls)));
  Put32(b, 16, ChrelFourCC(*reinterpret_cast<const char(*)[5]>(space)));
  Put32(b, 20, ChrelFourCC(*reinterpret_cast<const char(*)[5]>(pcs)));
  Put32(b, 36, ChrelFourCC("acsp"));
  Put32(b, 68, uint32_t(S15(0.9642)));
  Put32(b, 72, uint32_t(S15(1.0)));
  Put32(b, 76, uint32_t(S15(0.8249)));
  Put32(b, 128, uint32_t(tags.size()));
  // Tag data starts after 12 bytes of table for each tag: six tags put it at 132 + 72 = 204.
  size_t at = 132 + 12 * tags.size();
  b.resize(at);
  for (size_t i = 0; i < tags.size(); ++i) {
    Put32(b, 132 + 12 * i,
          ChrelFourCC(*reinterpret_cast<const char(*)[5]>(tags[i].signature)));
    Put32(b, 136 + 12 * i, uint32_t(at));
    // The size recorded is that of the data alone. The padding added afterwards only brings the
    // next tag's offset to a multiple of four.
    Put32(b, 140 + 12 * i, uint32_t(tags[i].data.size()));
    b.insert(b.end(), tags[i].data.begin(), tags[i].data.end());
    while (b.size() % 4) b.push_back(0);
    at = b.size();
  }
  // The total size is known only once all tags are in, so the header's first field is written
  // last.
  Put32(b, 0, uint32_t(b.size()));
  return b;
}

Bytes ReadShared(const std::string& name) {
  std::ifstream file(std::string(TW_SHARED_DATA_DIR) + "/icc/" + name,
                     std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Five RGB profiles and one gray one; the tests tell them apart by the colour space in the
// profile.
const char* const kShared[] = {"sRGB-v2-micro.icc", "sRGB-v4.icc",
                               "ProPhoto-v4.icc",   "Rec2020-v4.icc",
                               "DisplayP3-v4.icc",  "sGrey-v4.icc"};

std::vector<ICCStepKind> Kinds(ICCEngineStep* chain) {
  std::vector<ICCStepKind> kinds;
  for (ICCEngineStep* s = chain; s; s = s->Next()) kinds.push_back(s->Kind());
  return kinds;
}

// Takes one pixel through the chain in place, each step reading what the one before it left in px.
// A null chain leaves px unchanged.
void RunChain(ICCEngineStep* chain, float px[16]) {
  for (ICCEngineStep* s = chain; s; s = s->Next()) s->Evaluate(px, 1, 16);
}

class ProfileChainTest : public chreltest::ProfileContextTest {
 protected:
  // Direction 0 leads from device values to the connection space and 1 leads back. The connection
  // space and white that BuildProfileChain reports are dropped. The caller owns the returned chain
  // and must hold or delete it.
  ICCEngineStep* Build(ChrelProfile* p, int32_t direction, int32_t intent,
                       bool precision = false, bool preferFloat = false) {
    uint32_t pcs = 0;
    int32_t white[3];
    return BuildProfileChain(*p, direction, intent, pcs, white, false,
                             precision, preferFloat, 0);
  }
};

// Unscaled, the columns add up to about (0.9642, 1.0, 0.8249), which is the D50 white in the
// header. Scaling red breaks that match by a known amount.
Bytes MatrixProfile(double redScale = 1.0) {
  // sRGB colorants; the red column scaled to move the white off D50.
  return MakeProfileBytes(
      "mntr", "RGB ", "XYZ ",
      {{"rXYZ",
        XYZTag(0.43604 * redScale, 0.22244 * redScale, 0.01390 * redScale)},
       {"gXYZ", XYZTag(0.38510, 0.71693, 0.09708)},
       {"bXYZ", XYZTag(0.14307, 0.06062, 0.71393)},
       {"rTRC", GammaTag(2.2)},
       {"gTRC", GammaTag(2.2)},
       {"bTRC", GammaTag(2.2)}});
}

TEST_F(ProfileChainTest, TagChoice) {
  ChrelProfile* matrix = Load(MatrixProfile());
  // With only matrix and curve tags in the profile, neither the intent nor the direction can
  // change the choice.
  for (int32_t intent = 0; intent < 4; ++intent)
    for (int32_t direction : {0, 1})
      EXPECT_EQ(ChooseTransformTag(intent, true, *matrix, direction),
                ChrelFourCC("rXYZ"));
  // Little more than a signature is enough here, since these checks concern which tag is chosen
  // and never build a chain from it.
  Bytes lut(52, 0);
  Put32(lut, 0, ChrelFourCC("mft2"));
  ChrelProfile* a2b0 = Load(MakeProfileBytes(
      "scnr", "RGB ", "Lab ", {{"A2B0", lut}, {"D2B0", lut}, {"D2B3", lut}}));
  // Intent 3 has no A2B1 to use and falls back to A2B0. The D2B tags are ignored as long as the
  // second argument is false.
  EXPECT_EQ(ChooseTransformTag(3, false, *a2b0, 0), ChrelFourCC("A2B0"));
  EXPECT_EQ(ChooseTransformTag(0, false, *a2b0, 0), ChrelFourCC("A2B0"));
  // The same profile and intent now give D2B3, because the second argument lets the floating-point
  // tags in.
  EXPECT_EQ(ChooseTransformTag(3, true, *a2b0, 0), ChrelFourCC("D2B3"));
  // The profile has tags for direction 0 only, so the opposite direction fails and doesn't borrow
  // one of them.
  EXPECT_EQ(CodeOf([&] { (void)ChooseTransformTag(0, false, *a2b0, 1); }),
            kChrelBadProfile);
  ChrelProfile* both = Load(
      MakeProfileBytes("scnr", "RGB ", "Lab ", {{"A2B0", lut}, {"A2B1", lut}}));
  // With both tags present, intent 3 takes the colorimetric A2B1 over A2B0.
  EXPECT_EQ(ChooseTransformTag(3, false, *both, 0), ChrelFourCC("A2B1"));
  ChrelProfile* grey =
      Load(MakeProfileBytes("mntr", "GRAY", "XYZ ", {{"kTRC", GammaTag(2.2)}}));
  EXPECT_EQ(ChooseTransformTag(0, false, *grey, 0), ChrelFourCC("kTRC"));
  EXPECT_EQ(ChooseTransformTag(2, false, *grey, 1), ChrelFourCC("kTRC"));
  // With true, Lab passes and RGB doesn't, as befits a connection space. With false, the
  // fifteen-channel FCLR passes but 1CLR doesn't.
  EXPECT_TRUE(IsAcceptedSpace(ChrelFourCC("Lab "), true));
  EXPECT_FALSE(IsAcceptedSpace(ChrelFourCC("RGB "), true));
  EXPECT_TRUE(IsAcceptedSpace(ChrelFourCC("FCLR"), false));
  EXPECT_FALSE(IsAcceptedSpace(ChrelFourCC("1CLR"), false));
  const int32_t w1[3] = {1, 2, 3}, w2[3] = {1, 2, 4};
  EXPECT_TRUE(SameTriple(w1, w1));
  EXPECT_FALSE(SameTriple(w1, w2));
}

TEST_F(ProfileChainTest, KeyIgnoresDescription) {
  TW_REQUIRE_SHARED("icc");
  Bytes v4 = ReadShared("sRGB-v4.icc");
  ASSERT_FALSE(v4.empty());
  ChrelProfile* original = Load(v4);
  // The same colour tags with another description.
  ChrelProfile* renamed =
      original->WithTag(ChrelFourCC("desc"), 12, "desc\0\0\0\0\0\0\0\0");
  // This profile didn't come from Load, so it is added to the fixture's list by hand.
  profiles_.push_back(renamed);
  ChrelProfile* micro = Load(ReadShared("sRGB-v2-micro.icc"));
  const uint32_t key = MakeTransformKey(original, 0, 1, false);
  // A zero key is what a null profile gives, so without this check the equality below could hold
  // between two failures.
  EXPECT_NE(key, 0u);
  EXPECT_EQ(MakeTransformKey(renamed, 0, 1, false), key);
  EXPECT_NE(MakeTransformKey(micro, 0, 1, false), key);
  EXPECT_EQ(MakeTransformKey(nullptr, 0, 1, false), 0u);
}

TEST_F(ProfileChainTest, ColorantsRescaledWithinTolerance) {
  struct Case {
    double redScale;
    bool rescaled;
  };
  // The red column's X share of the white sum moves the white by about
  // 0.45 of the scale change.
  for (Case c :
       {Case{1.0 + 0.015 / 0.452, true}, Case{1.0 + 0.025 / 0.452, false}}) {
    ChrelProfile* p = Load(MatrixProfile(c.redScale));
    ICCStepChain chain(Build(p, 0, 1, true));
    float px[16] = {1, 1, 1};
    RunChain(chain.Get(), px);
    // The chain carries XYZ scaled by 32768 / 65535, so the factor is undone before comparing.
    // Device white stays at 1 through the gamma curves, so x is the sum of the three X colorants.
    // A red scale of 1.0332 makes that 0.9787, which is pulled back to 0.9642; 1.0553 makes it
    // 0.9883, which is left alone.
    const double x = px[0] * 65535.0 / 32768.0;
    if (c.rescaled)
      EXPECT_NEAR(x, 0.9642, 1e-4);
    else
      EXPECT_GT(std::fabs(x - 0.9642), 0.005);
  }
}

TEST_F(ProfileChainTest, CurveElementLimits) {
  Bytes big;
  Put32(big, 0, ChrelFourCC("curv"));
  Put32(big, 8, 65537);
  // All 65537 entries are really present, so the tag can't be refused for being cut short.
  big.resize(12 + 2 * 65537);
  ChrelProfile* p =
      Load(MakeProfileBytes("mntr", "GRAY", "XYZ ", {{"kTRC", big}}));
  // The delete matters only if a chain is built after all; a failing call returns nothing to free.
  EXPECT_EQ(CodeOf([&] { delete Build(p, 0, 0); }), kChrelBadProfile);
  Bytes large;
  Put32(large, 0, ChrelFourCC("curv"));
  Put32(large, 8, 4096);
  // A rising ramp from 0 to 4095 * 16 = 65520, which just fits 16 bits.
  for (uint32_t k = 0; k < 4096; ++k) Put16(large, 12 + 2 * k, k * 16);
  ChrelProfile* q =
      Load(MakeProfileBytes("mntr", "GRAY", "XYZ ", {{"kTRC", large}}));
  ICCStepChain chain(Build(q, 0, 0));
  ASSERT_NE(chain.Get(), nullptr);
  // The shared profiles' curves become small tables, while 4096 entries call for the large kind.
  EXPECT_EQ(chain.Get()->Kind(), kStepLarge1DTable);
}

TEST_F(ProfileChainTest, HugeLut16GridIsRefused) {
  // 15 inputs of 255 points cannot fit any tag.
  Bytes lut(52 + 2 * 15 * 2, 0);
  // In an mft2 tag, bytes 8 to 10 hold the inputs, outputs and grid points, and 48 and 50 the
  // entry counts of the input and output tables. The grid would need 255^15 * 3 values, far beyond
  // 64 bits, so a size product that wrapped round could look small enough to pass.
  Put32(lut, 0, ChrelFourCC("mft2"));
  lut[8] = 15;
  lut[9] = 3;
  lut[10] = 255;
  Put16(lut, 48, 2);
  Put16(lut, 50, 2);
  // Each two-entry input table runs from 0 to 65535, so the input tables themselves are well
  // formed.
  for (size_t k = 0; k < 15; ++k) Put16(lut, 52 + 4 * k + 2, 65535);
  ChrelProfile* p =
      Load(MakeProfileBytes("scnr", "FCLR", "Lab ", {{"A2B0", lut}}));
  EXPECT_EQ(CodeOf([&] { delete Build(p, 0, 0); }), kChrelBadProfile);
}

TEST_F(ProfileChainTest, SharedProfilesGiveCurvesAndMatrices) {
  TW_REQUIRE_SHARED("icc");
  for (const char* name : kShared) {
    SCOPED_TRACE(name);
    Bytes bytes = ReadShared(name);
    ASSERT_FALSE(bytes.empty());
    ChrelProfile* p = Load(bytes);
    const bool grey = p->ColorSpace() == ChrelFourCC("GRAY");
    ICCStepChain in(Build(p, 0, 1));
    ICCStepChain out(Build(p, 1, 1));
    const auto curve = kStepSmall1DTable, matrix = kStep3by4Matrix;
    if (grey) {
      // Gray needs a single curve where RGB needs three. The outward chain has the same kinds of
      // step in reverse order.
      EXPECT_EQ(Kinds(in.Get()), (std::vector<ICCStepKind>{curve, matrix}));
      EXPECT_EQ(Kinds(out.Get()), (std::vector<ICCStepKind>{matrix, curve}));
    } else {
      EXPECT_EQ(Kinds(in.Get()),
                (std::vector<ICCStepKind>{curve, curve, curve, matrix}));
      EXPECT_EQ(Kinds(out.Get()),
                (std::vector<ICCStepKind>{matrix, curve, curve, curve}));
      // Out after in gives the colour back.
      float px[16] = {0.2f, 0.5f, 0.8f};
      // The connection-space values stay in px between the two runs, so the second chain starts
      // from exactly what the first one produced.
      RunChain(in.Get(), px);
      RunChain(out.Get(), px);
      EXPECT_NEAR(px[0], 0.2f, 2e-3);
      EXPECT_NEAR(px[1], 0.5f, 2e-3);
      EXPECT_NEAR(px[2], 0.8f, 2e-3);
    }
  }
}

TEST_F(ProfileChainTest, Rec2020NegativeZKeptOnlyWithPrecision) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* p = Load(ReadShared("Rec2020-v4.icc"));
  ICCStepChain exact(Build(p, 0, 1, true));
  ICCStepChain fixed(Build(p, 0, 1, false));
  float a[16] = {1, 0, 0}, b[16] = {1, 0, 0};
  RunChain(exact.Get(), a);
  RunChain(fixed.Get(), b);
  // Full red has a slightly negative Z in this profile. Built with precision, the chain keeps it;
  // without, it comes out as exactly 0, so the two chains aren't interchangeable for such colours.
  EXPECT_NEAR(a[2] * 65535.0 / 32768.0, -0.00194, 1e-5);
  EXPECT_EQ(b[2], 0.0f);
}

// Reference Lab values for a device colour. With lOnly set, the zeros given for a and b are
// placeholders and aren't compared.
struct LabCase {
  const char* file;
  float in[3];
  double lab[3];
  bool lOnly;
};

TEST_F(ProfileChainTest, LabValuesOfTheReference) {
  TW_REQUIRE_SHARED("icc");
  const LabCase cases[] = {
      {"ProPhoto-v4.icc", {1, 0, 0}, {60.6096, 139.1720, 104.4994}, false},
      {"sRGB-v4.icc", {1, 0, 0}, {54.2852, 80.8316, 69.9060}, false},
      {"sRGB-v4.icc", {0, 1, 0}, {87.8208, -79.2847, 80.9921}, false},
      {"sRGB-v4.icc", {0, 0, 1}, {29.5691, 68.2851, -112.0288}, false},
      {"sGrey-v4.icc", {128.0f / 255}, {53.5848, 0, 0}, true},
      {"sRGB-v2-micro.icc",
       {128.0f / 255, 128.0f / 255, 128.0f / 255},
       {53.5909, 0, 0},
       true},
  };
  for (const LabCase& c : cases) {
    SCOPED_TRACE(c.file);
    ChrelProfile* p = Load(ReadShared(c.file));
    ICCStepChain chain(Build(p, 0, 1, true));
    int32_t d50[3];
    for (int k = 0; k < 3; ++k) d50[k] = int32_t(p->Header().illuminant[k]);
    // The Lab conversion is appended to the same holder, so one run goes from device values to
    // Lab. It uses the illuminant from the profile's own header as its white.
    chain.Append(MakeXYZToLabChain(context_, d50, true));
    float px[16] = {c.in[0], c.in[1], c.in[2]};
    RunChain(chain.Get(), px);
    // Undoes the encoding: L is stored over 100, and a and b as (value + 128) / 256, so a stored
    // 0.5 means 0.
    const double lab[3] = {px[0] * 100.0, px[1] * 256.0 - 128,
                           px[2] * 256.0 - 128};
    // The plain Euclidean distance in Lab, or only the difference in lightness for the neutral
    // cases.
    const double dE = c.lOnly ? std::fabs(lab[0] - c.lab[0])
                              : std::sqrt(std::pow(lab[0] - c.lab[0], 2) +
                                          std::pow(lab[1] - c.lab[1], 2) +
                                          std::pow(lab[2] - c.lab[2], 2));
    EXPECT_LT(dE, 0.5) << lab[0] << " " << lab[1] << " " << lab[2];
  }
}

#ifdef TW_HAVE_LCMS2
TEST_F(ProfileChainTest, InputChainsAgreeWithLittleCMS) {
  TW_REQUIRE_SHARED("icc");
  cmsHPROFILE xyz = cmsCreateXYZProfile();
  for (const char* name : kShared) {
    SCOPED_TRACE(name);
    Bytes bytes = ReadShared(name);
    ChrelProfile* p = Load(bytes);
    const bool grey = p->ColorSpace() == ChrelFourCC("GRAY");
    ICCStepChain chain(Build(p, 0, 1));
    cmsHPROFILE ref =
        cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    ASSERT_NE(ref, nullptr);
    // Relative colorimetric corresponds to the intent 1 passed to Build. The flags turn off
    // optimisation and caching, so each point goes through the library's full pipeline.
    cmsHTRANSFORM t = cmsCreateTransform(
        ref, grey ? TYPE_GRAY_DBL : TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(t, nullptr);
    std::vector<std::array<double, 3>> points;
    // A 9 x 9 x 9 grid gives 729 points in steps of 1/8. For the gray profile only the first
    // coordinate is read by the reference.
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j)
        for (int k = 0; k < 9; ++k)
          points.push_back({i / 8.0, j / 8.0, k / 8.0});
    points.push_back({1, 0, 0});
    points.push_back({0, 1, 0});
    points.push_back({0, 0, 1});
    double worst = 0;
    for (const auto& pt : points) {
      double in[3] = {pt[0], pt[1], pt[2]}, expect[3];
      cmsDoTransform(t, in, expect, 1);
      float px[16] = {float(pt[0]), float(pt[1]), float(pt[2])};
      RunChain(chain.Get(), px);
      for (int c = 0; c < 3; ++c) {
        const double got = px[c] * 65535.0 / 32768.0;
        // One largest deviation is kept over all points and channels, so a profile is judged once
        // and not in thousands of separate checks.
        worst = std::max(worst, std::fabs(got - expect[c]));
      }
    }
    EXPECT_LT(worst, 0.002);
    cmsDeleteTransform(t);
    cmsCloseProfile(ref);
  }
  cmsCloseProfile(xyz);
}
#else
// Keeps the comparison visible in the test list when the library isn't there.
TEST(ProfileChainReference, NeedsLittleCMS) {
  TW_SKIP_OR_FAIL_IN_CI("Little CMS (liblcms2-dev) is not installed");
}
#endif

TEST_F(ProfileChainTest, DamagedSharedProfilesFailCleanly) {
  TW_REQUIRE_SHARED("icc");
  // The fixed seed makes each run damage the files in the same way, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are dropped. The
    // unsigned multiplication above wraps, which is well defined.
    return seed >> 8;
  };
  int built = 0, refused = 0;
  for (const char* name : kShared) {
    const Bytes original = ReadShared(name);
    for (int trial = 0; trial < 300; ++trial) {
      Bytes b = original;
      if (trial % 3 == 0) {
        // Every third trial shortens the file, but never below the 128-byte header. The others
        // flip one to eight bits anywhere, the header included.
        b.resize(128 + next() % (b.size() - 128));
      } else {
        const int flips = 1 + int(next() % 8);
        for (int f = 0; f < flips; ++f)
          b[next() % b.size()] ^= uint8_t(1u << (next() % 8));
      }
      ChrelProfile* p = nullptr;
      const uint32_t loadCode = CodeOf([&] {
        // b stays alive until after the release at the end of the trial, so the profile never
        // outlasts its bytes.
        p = ChrelMakeMemoryProfile(context_, b.data(), uint32_t(b.size()),
                                   true);
      });
      // A copy that fails to load is skipped and counts as neither built nor refused.
      if (loadCode) continue;
      for (int32_t direction : {0, 1}) {
        const uint32_t code = CodeOf([&] {
          // The trial number picks the intent, and even trials ask for precision, so precision is
          // combined with intents 0 and 2 only. The chain is also run, so that evaluation is
          // covered as well as building.
          ICCStepChain chain(Build(p, direction, trial % 4, trial % 2 == 0));
          float px[16] = {0.5f, 0.25f, 0.75f};
          RunChain(chain.Get(), px);
        });
        if (code == 0)
          ++built;
        else {
          ++refused;
          // Damage may surface only as one of these two codes; a different failure fails the test.
          EXPECT_TRUE(code == kChrelBadProfile ||
                      code == kChrelUnsupportedProfile)
              << std::hex << code;
        }
      }
      // The profile was made directly and not through Load, so the test releases it itself.
      p->Release();
    }
  }
  // Both outcomes must occur; otherwise the damage was too mild or too severe for the loop to
  // prove anything.
  EXPECT_GT(built, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace profile_chain_test
