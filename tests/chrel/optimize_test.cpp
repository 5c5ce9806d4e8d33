// Choosing and building fast forms: which transforms have one, which class
// each pair of spaces becomes, the gray tables, the CMYK grids against the
// transforms they were sampled from, and the gamut tables. Real profiles
// come from the shared data folder and from a CMYK press made here.
#include "chrel/optimized/chrel_optimize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/icc/chrel_engine_transform.h"
#include "chrel/kernels/cmyk_grid_kernels.h"
#include "chrel/kernels/lab_grid_kernels.h"
#include "chrel/optimized/chrel_cmyk_gray_transforms.h"
#include "chrel/optimized/chrel_gamut_tables.h"
#include "chrel/optimized/chrel_grid_transforms.h"
#include "chrel/optimized/chrel_matrix_transforms.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "chrel/transforms/chrel_transform_hooks.h"
#include "chrel_fixture.h"
#include "optimize_test_util.h"
#include "profile_test_util.h"
#include "tests/outside_data.h"
#include "transform_test_util.h"

namespace optimize_test {

using namespace chrel;
using chreltest::C;
using chreltest::LambdaTransform;

constexpr int32_t kRGB = int32_t(ChrelFourCC("RGB "));
constexpr int32_t kLab = int32_t(ChrelFourCC("Lab "));
constexpr int32_t kXYZ = int32_t(ChrelFourCC("XYZ "));
constexpr int32_t kCMYK = int32_t(ChrelFourCC("CMYK"));
constexpr int32_t kGray = int32_t(ChrelFourCC("GRAY"));

class OptimizeTest : public chreltest::OptimizeFixture {};
using chreltest::DeltaE;
using chreltest::Lab3;
using chreltest::Text;

// A transform that claims more input channels than its space has.
class WideInput : public LambdaTransform {
 public:
  using LambdaTransform::LambdaTransform;
  // RGB has three channels, and RGB to RGB is a pair that AnswersByPairOfSpaces finds optimisable,
  // so a refusal here can only come from this count.
  uint32_t InputChannels() override { return 5; }
};

TEST_F(OptimizeTest, KindsAndChannelCountsThatAreNeverOptimised) {
  auto* wide = Hold(new (context_->Allocator())
                        WideInput(context_, kChrelNormalTransform, kRGB, kRGB));
  EXPECT_FALSE(ChrelCanOptimize(*wide));
  // Gray to XYZ is accepted for a normal transform, so here it is the mixer kind that is refused.
  // ChrelMakeOptimized then hands back the transform it was given instead of null, and a caller
  // can compare pointers to learn that nothing was built.
  auto* mixer = Hold(LambdaTransform::Make(context_, kChrelMixer, kGray, kXYZ));
  EXPECT_FALSE(ChrelCanOptimize(*mixer));
  EXPECT_EQ(Hold(ChrelMakeOptimized(*mixer, true)), mixer);
  for (int32_t s : {kCMYK, kLab, kRGB}) {
    // A gamut check names no destination space, hence the 0, so only the source varies here: CMYK,
    // Lab and RGB are accepted, gray below is not.
    auto* check = Hold(LambdaTransform::Make(context_, kChrelGamutCheck, s, 0));
    EXPECT_TRUE(ChrelCanOptimize(*check)) << s;
  }
  auto* grayCheck =
      Hold(LambdaTransform::Make(context_, kChrelGamutCheck, kGray, 0));
  EXPECT_FALSE(ChrelCanOptimize(*grayCheck));
}

TEST_F(OptimizeTest, AnswersByPairOfSpaces) {
  struct Case {
    int32_t from, to;
    // Flat XYZ flags of the source and the destination, set in this table only on a side that is
    // XYZ. XYZ to RGB needs flatFrom and RGB to XYZ needs flatTo here, while XYZ to Lab stays
    // refused even with flatFrom set.
    bool flatFrom, flatTo;
    bool want;
  };
  const int32_t k5 = int32_t(ChrelFourCC("5CLR"));
  // CMYK to flat XYZ has no row: its answer also depends on the pixels the transform produces,
  // which CMYKToXYZWithCyanBeyondLightness100IsNotOptimised covers. The pairs are not symmetric:
  // CMYK to Lab is accepted, Lab to CMYK is not.
  const Case cases[] = {
      {kCMYK, kCMYK, false, false, true}, {kCMYK, kLab, false, false, true},
      {kCMYK, kRGB, false, false, true},  {kCMYK, kXYZ, false, false, false},
      {kLab, kLab, false, false, true},   {kLab, kRGB, false, false, true},
      {kLab, kXYZ, false, false, false},  {kLab, kXYZ, false, true, true},
      {kRGB, kCMYK, false, false, true},  {kRGB, kLab, false, false, true},
      {kRGB, kRGB, false, false, true},   {kRGB, kXYZ, false, false, false},
      {kRGB, kXYZ, false, true, true},    {kXYZ, kCMYK, false, false, false},
      {kXYZ, kCMYK, true, false, true},   {kXYZ, kRGB, false, false, false},
      {kXYZ, kRGB, true, false, true},    {kXYZ, kLab, true, false, false},
      {kLab, kCMYK, false, false, false}, {k5, kRGB, false, false, false},
  };
  for (const Case& c : cases) {
    auto* t =
        Hold(LambdaTransform::Make(context_, kChrelNormalTransform, c.from,
                                   c.to, false, c.flatFrom, c.flatTo));
    EXPECT_EQ(ChrelCanOptimize(*t), c.want)
        << Text(c.from) << " -> " << Text(c.to);
  }
  // Gray goes to every listed space, XYZ without the flat flag too.
  for (uint32_t to : {C("3CLR"), C("4CLR"), C("CMYK"), C("GRAY"), C("Lab "),
                      C("RGB "), C("XYZ "), C("YCbr")}) {
    auto* t = Hold(LambdaTransform::Make(context_, kChrelNormalTransform, kGray,
                                         int32_t(to)));
    EXPECT_TRUE(ChrelCanOptimize(*t)) << Text(int32_t(to));
  }
  auto* grayTo5 =
      Hold(LambdaTransform::Make(context_, kChrelNormalTransform, kGray, k5));
  EXPECT_FALSE(ChrelCanOptimize(*grayTo5));
}

TEST_F(OptimizeTest, GrayToRGBBecomesOneTableOfTheSourceResults) {
  TW_REQUIRE_SHARED("icc");
  ChrelTransform* plain = Engine(Shared("sGrey-v4.icc"), Shared("sRGB-v4.icc"));
  ASSERT_TRUE(plain->CanOptimize());
  ChrelTransform* fast = Hold(plain->MakeOptimized(0));
  ASSERT_NE(dynamic_cast<ChrelOptimizedGrayTo32*>(fast), nullptr);
  uint8_t gray[256];
  // All 256 gray levels in falling order. No level sits at its own index, so a table read by pixel
  // position instead of by value would show.
  for (int i = 0; i < 256; ++i) gray[i] = uint8_t(255 - i);
  std::vector<uint8_t> a(1024), b(1024);
  plain->ApplyToBuffers(gray, a.data(), 256, C("g8k0"), C("prgb"), false);
  fast->ApplyToBuffers(gray, b.data(), 256, C("g8k0"), C("prgb"), false);
  // Each prgb pixel is four bytes with the colours in the last three, so the comparison starts one
  // byte in and the first byte may differ between the two.
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(std::memcmp(&a[size_t(i) * 4 + 1], &b[size_t(i) * 4 + 1], 3), 0)
        << i;
}

TEST_F(OptimizeTest, GrayToGrayAndToXYZTables) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* grey = Shared("sGrey-v4.icc");
  ChrelRef<ChrelProfile> pcs(ChrelBuiltinPCSXYZProfile(context_));
  struct Case {
    ChrelProfile* to;
    uint32_t layout;
    size_t size;
  };
  for (const Case& c :
       {Case{grey, C("g8k0"), 1}, Case{pcs.Get(), C("PXYZ"), 8}}) {
    ChrelTransform* plain = Engine(grey, c.to);
    ChrelTransform* fast = Hold(ChrelMakeOptimized(*plain, false));
    if (c.size == 1)
      EXPECT_NE(dynamic_cast<ChrelOptimizedGrayToGray*>(fast), nullptr);
    else
      EXPECT_NE(dynamic_cast<ChrelOptimizedGrayToXYZ*>(fast), nullptr)
          << "XYZ without the flat flag";
    uint8_t gray[256];
    // Since 7 is odd, i * 7 modulo 256 visits each gray level exactly once, in a scattered order:
    // i = 37 gives 259, stored as 3.
    for (int i = 0; i < 256; ++i) gray[i] = uint8_t(i * 7);
    std::vector<uint8_t> a(256 * c.size), b(256 * c.size);
    plain->ApplyToBuffers(gray, a.data(), 256, C("g8k0"), c.layout, false);
    fast->ApplyToBuffers(gray, b.data(), 256, C("g8k0"), c.layout, false);
    // An XYZ pixel is four 16-bit samples whose first carries no colour, so bytes 2 to 7 are
    // compared; a gray pixel is its single byte. The match has to be exact, as a table of 256
    // entries can hold the result of each possible input.
    for (int i = 0; i < 256; ++i)
      EXPECT_EQ(std::memcmp(&a[size_t(i) * c.size] + (c.size == 8 ? 2 : 0),
                            &b[size_t(i) * c.size] + (c.size == 8 ? 2 : 0),
                            c.size == 8 ? 6 : 1),
                0)
          << i;
  }
}

TEST_F(OptimizeTest, CMYKToXYZChoosesItsKernelAndNeedsAFlatDestination) {
  ChrelProfile* press = Press();
  ChrelRef<ChrelProfile> flat(ChrelBuiltinFlatXYZProfile(context_));
  ChrelRef<ChrelProfile> pcs(ChrelBuiltinPCSXYZProfile(context_));

  // A refusal shows in two ways: CanOptimize answers false, and MakeOptimized returns the source
  // transform rather than null, even when high quality is asked for.
  ChrelTransform* toPCS = Engine(press, pcs.Get());
  EXPECT_FALSE(toPCS->CanOptimize()) << "not flat XYZ";
  EXPECT_EQ(Hold(toPCS->MakeOptimized(1)), toPCS) << "the transform itself";

  ChrelTransform* toFlat = Engine(press, flat.Get());
  ASSERT_TRUE(toFlat->CanOptimize());
  for (bool hq : {false, true}) {
    auto* fast = dynamic_cast<ChrelOptimizedCMYKtoXYZ*>(
        Hold(toFlat->MakeOptimized(hq ? 1 : 0)));
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->HighQuality(), hq);
    EXPECT_TRUE(fast->DestinationFlatXYZ());
    // The kernel it runs is the one its quality names.
    std::vector<uint8_t> inks(4 * 64), a(8 * 64, 0), b(8 * 64, 0);
    // The 256 ink bytes take each value from 0 to 255 once, because 37 is odd: byte 0 is 11, byte
    // 7 is 270 - 256 = 14.
    for (size_t i = 0; i < inks.size(); ++i) inks[i] = uint8_t(i * 37 + 11);
    fast->ApplyToBuffers(inks.data(), a.data(), 64, C("cmyk"), C("PXYZ"),
                         false);
    // The record is read directly here, so the transform stays locked until the kernel that uses
    // its fields has returned. The direct call fills b from the same inks, as the reference for
    // what ApplyToBuffers put in a.
    fast->Lock();
    if (hq)
      ChrelKernelCMYKtoXYZSimplex(inks.data(), b.data(), 64,
                                  &fast->Record().fFields);
    else
      ChrelKernelCMYKtoXYZ(inks.data(), b.data(), 64, &fast->Record().fFields);
    fast->Unlock();
    for (size_t i = 0; i < 64; ++i)
      EXPECT_EQ(std::memcmp(&a[i * 8 + 2], &b[i * 8 + 2], 6), 0) << i;
  }
}

TEST_F(OptimizeTest, XYZToCMYKOnlyFromFlatXYZ) {
  ChrelProfile* press = Press();
  ChrelRef<ChrelProfile> flat(ChrelBuiltinFlatXYZProfile(context_));
  ChrelRef<ChrelProfile> pcs(ChrelBuiltinPCSXYZProfile(context_));
  ChrelTransform* fromPCS = Engine(pcs.Get(), press);
  EXPECT_FALSE(fromPCS->CanOptimize());
  EXPECT_EQ(Hold(fromPCS->MakeOptimized(0)), fromPCS);
  ChrelTransform* fromFlat = Engine(flat.Get(), press);
  EXPECT_NE(
      dynamic_cast<ChrelOptimizedXYZtoCMYK*>(Hold(fromFlat->MakeOptimized(0))),
      nullptr);
}

TEST_F(OptimizeTest, CMYKToXYZWithCyanBeyondLightness100IsNotOptimised) {
  // Cyan alone comes out brighter than white; everything else is grey.
  auto* t = Hold(LambdaTransform::Make(context_, kChrelNormalTransform, kCMYK,
                                       kXYZ, false, false, true));
  t->SetNative(C("CMYK"), C("PXYZ"));
  t->pixels = [](const void* s, void* d, uint32_t n) {
    const auto* in = static_cast<const uint16_t*>(s);
    auto* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i) {
      // In these 16-bit inks 0 is full ink and 0x8000 is none, so this picks the pixel with full
      // cyan and nothing else.
      const bool cyanOnly = in[4 * i] == 0 && in[4 * i + 1] == 0x8000 &&
                            in[4 * i + 2] == 0x8000 && in[4 * i + 3] == 0x8000;
      // XYZ samples count 32768 as 1.0. A Y of 36000 is about 1.099, a lightness near 103.7 and so
      // beyond 100; 16000 is about 0.488, a lightness near 75.
      const uint16_t y = cyanOnly ? 36000 : 16000;
      out[4 * i] = 0;
      out[4 * i + 1] = uint16_t(y * 0.9642);
      out[4 * i + 2] = y;
      out[4 * i + 3] = uint16_t(y * 0.8249);
    }
  };
  EXPECT_TRUE(ChrelCMYKtoXYZLeavesLab(*t));
  EXPECT_FALSE(ChrelCanOptimize(*t));
  // The pixel function is swapped on the same transform and the answers flip with it, so both
  // calls must look at the pixels afresh instead of keeping an earlier verdict. Eight zero bytes
  // per pixel are black.
  t->pixels = [](const void* s, void* d, uint32_t n) {
    std::memset(d, 0, size_t(n) * 8);
    (void)s;
  };
  EXPECT_FALSE(ChrelCMYKtoXYZLeavesLab(*t)) << "black is inside";
  EXPECT_TRUE(ChrelCanOptimize(*t));
}

TEST_F(OptimizeTest, StandardLabToXYZNeedsNoTables) {
  struct Case {
    int offset;
    bool standard;
  };
  // The offsets are added to Y and bracket the tolerance: 10 steps, where 32768 is 1.0, still
  // count as the standard conversion, 11 do not.
  for (const Case& c : {Case{0, true}, Case{10, true}, Case{11, false}}) {
    auto* t = Hold(LambdaTransform::Make(context_, kChrelNormalTransform, kLab,
                                         kXYZ, true, false, true));
    t->SetNative(C("plab"), C("PXYZ"));
    const int offset = c.offset;
    t->pixels = [offset](const void* s, void* d, uint32_t n) {
      ChrelKernelStandardLabToXYZ(s, d, n, nullptr);
      auto* out = static_cast<uint16_t*>(d);
      for (uint32_t i = 0; i < n; ++i)
        out[4 * i + 2] = uint16_t(out[4 * i + 2] + offset);
    };
    EXPECT_EQ(ChrelMatchesStandardLabToXYZ(*t), c.standard) << c.offset;
    // The match check must leave the transform unlocked, whichever answer it gave.
    EXPECT_EQ(t->LockCount(), 0u);
    // Both outcomes are fast forms. A near match becomes the fixed standard conversion, while the
    // offset of 11 falls to ChrelOptimizedLabToXYZ.
    ChrelTransform* fast = Hold(ChrelMakeOptimized(*t, false));
    if (c.standard)
      EXPECT_NE(dynamic_cast<ChrelStandardLabToXYZ*>(fast), nullptr);
    else
      EXPECT_NE(dynamic_cast<ChrelOptimizedLabToXYZ*>(fast), nullptr);
  }
}

TEST_F(OptimizeTest, RGBToXYZWithTablesIsOptimisedWithoutTheFlatFlag) {
  TW_REQUIRE_SHARED("icc");
  ChrelRef<ChrelProfile> pcs(ChrelBuiltinPCSXYZProfile(context_));
  ChrelTransform* plain = Engine(Shared("sRGB-v4.icc"), pcs.Get());
  // Confirms that the PCS profile does not set the flag, so the acceptance on the next line cannot
  // be owed to it.
  EXPECT_FALSE(plain->DestinationFlatXYZ());
  EXPECT_TRUE(plain->CanOptimize());
  auto* fast = dynamic_cast<ChrelOptimizedMatrixRGBtoXYZ*>(
      Hold(plain->MakeOptimized(0)));
  EXPECT_NE(fast, nullptr);
  // Without tables and without the flag: not optimised.
  auto* bare =
      Hold(LambdaTransform::Make(context_, kChrelNormalTransform, kRGB, kXYZ));
  EXPECT_FALSE(ChrelCanOptimize(*bare));
}

// The class MakeOptimized gives each pair of real profiles.
TEST_F(OptimizeTest, EachProfilePairBecomesItsClass) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* pro = Shared("ProPhoto-v4.icc");
  ChrelProfile* grey = Shared("sGrey-v4.icc");
  ChrelProfile* press = Press();
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(context_, false));
  ChrelRef<ChrelProfile> flat(ChrelBuiltinFlatXYZProfile(context_));
  struct Case {
    ChrelProfile* from;
    ChrelProfile* to;
    bool (*is)(ChrelTransform*);
    const char* name;
  };
  // The argument is a null pointer used only for its type: T is the class it points to, and the
  // pointer is never read. The unary plus turns the captureless inner lambda into the plain
  // function pointer that Case stores, which lets rows for different classes share one table.
  auto is = [](auto* sample) {
    using T = std::remove_pointer_t<decltype(sample)>;
    return +[](ChrelTransform* t) { return dynamic_cast<T*>(t) != nullptr; };
  };
  // Direction matters in the first two rows: the same pair of RGB profiles becomes a matrix form
  // one way and a grid the other. Gray to RGB, Lab and CMYK all share one class.
  const Case cases[] = {
      {srgb, pro, is((ChrelOptimizedMatrixRGBtoRGB*)nullptr), "RGB matrices"},
      {pro, srgb, is((ChrelOptimizedRGBtoRGB*)nullptr), "RGB grid"},
      {srgb, lab.Get(), is((ChrelOptimizedRGBtoLab*)nullptr), "RGB to Lab"},
      {lab.Get(), srgb, is((ChrelOptimizedLabToRGB*)nullptr), "Lab to RGB"},
      {lab.Get(), lab.Get(), is((ChrelOptimizedLabToLab*)nullptr), "Lab"},
      {srgb, flat.Get(), is((ChrelOptimizedMatrixRGBtoXYZ*)nullptr), "to XYZ"},
      {flat.Get(), srgb, is((ChrelOptimizedXYZtoMatrixRGB*)nullptr),
       "from XYZ"},
      {grey, srgb, is((ChrelOptimizedGrayTo32*)nullptr), "gray to RGB"},
      {grey, lab.Get(), is((ChrelOptimizedGrayTo32*)nullptr), "gray to Lab"},
      {grey, press, is((ChrelOptimizedGrayTo32*)nullptr), "gray to CMYK"},
      {press, lab.Get(), is((ChrelOptimizedCMYKtoLab*)nullptr), "CMYK to Lab"},
      {press, srgb, is((ChrelOptimizedCMYKtoRGB*)nullptr), "CMYK to RGB"},
      {press, press, is((ChrelOptimizedCMYKtoCMYK*)nullptr), "CMYK"},
      {srgb, press, is((ChrelOptimizedRGBtoCMYK*)nullptr), "RGB to CMYK"},
      {press, flat.Get(), is((ChrelOptimizedCMYKtoXYZ*)nullptr), "CMYK to XYZ"},
      {flat.Get(), press, is((ChrelOptimizedXYZtoCMYK*)nullptr), "XYZ to CMYK"},
  };
  for (const Case& c : cases) {
    ChrelTransform* plain = Engine(c.from, c.to);
    ChrelTransform* fast = Hold(plain->MakeOptimized(1));
    EXPECT_TRUE(c.is(fast)) << c.name;
  }
}

// Every optimised CMYK form within dE 2 of its source over a 9^4 grid.
TEST_F(OptimizeTest, CMYKFormsStayCloseToTheirSources) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* press = Press();
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(context_, false));
  ChrelRef<ChrelProfile> flat(ChrelBuiltinFlatXYZProfile(context_));
  std::vector<uint8_t> inks;
  // Reads i as a four-digit number in base 9, lowest digit first, and turns each digit into an ink
  // step of 32. Digit 8 would give 256 and wrap to 0, so it is held at 255. For example i = 17 has
  // the digits 8, 1, 0, 0 and gives the inks 255, 32, 0, 0.
  for (int i = 0; i < 9 * 9 * 9 * 9; ++i)
    for (int d = 0, v = i; d < 4; ++d, v /= 9)
      inks.push_back(uint8_t(std::min(255, (v % 9) * 32)));
  const uint32_t n = uint32_t(inks.size() / 4);
  struct Case {
    ChrelProfile* to;
    bool hq;
    const char* name;
  };
  const Case cases[] = {
      {lab.Get(), false, "Lab"},   {srgb, false, "RGB"},
      {srgb, true, "RGB simplex"}, {press, false, "CMYK"},
      {flat.Get(), false, "XYZ"},  {flat.Get(), true, "XYZ simplex"}};
  for (const Case& c : cases) {
    ChrelTransform* plain = Engine(press, c.to);
    ChrelTransform* fast = Hold(plain->MakeOptimized(c.hq ? 1 : 0));
    // If the source itself came back, the comparison below would set a transform against itself
    // and pass without proving anything.
    ASSERT_NE(fast, plain) << c.name;
    const std::vector<Lab3> want = ToLab(*plain, inks, n, c.to);
    const std::vector<Lab3> got = ToLab(*fast, inks, n, c.to);
    double worst = 0;
    uint32_t at = 0;
    // Keeps the largest difference and the first pixel that reached it, so that a failure names
    // the inks to look at and not only a distance.
    for (uint32_t i = 0; i < n; ++i)
      if (DeltaE(want[i], got[i]) > worst)
        worst = DeltaE(want[i], got[i]), at = i;
    EXPECT_LE(worst, 2.0) << c.name << " at inks " << int(inks[4 * at]) << " "
                          << int(inks[4 * at + 1]) << " "
                          << int(inks[4 * at + 2]) << " "
                          << int(inks[4 * at + 3]) << ": " << want[at][0] << " "
                          << want[at][1] << " " << want[at][2] << " vs "
                          << got[at][0] << " " << got[at][1] << " "
                          << got[at][2];
  }
}

// A new context points the core's hooks here: a concatenation and a gamut
// loop reach the fast forms through them.
TEST_F(OptimizeTest, TheCoreReachesTheFastFormsThroughItsHooks) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* pro = Shared("ProPhoto-v4.icc");
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(context_, false));
  ChrelTransform* in = Engine(srgb, lab.Get());
  ChrelTransform* out = Engine(lab.Get(), pro);
  // Lab is only the meeting space: the joined transform runs from RGB to RGB and is offered to the
  // factory as that pair.
  ChrelTransform* both = Hold(ChrelConcat(*in, *out));
  EXPECT_TRUE(ChrelOptimizedFactoryAccepts(*both));
  ChrelTransform* fast = Hold(both->MakeOptimized(1));
  EXPECT_TRUE(dynamic_cast<ChrelOptimizedRGBtoRGB*>(fast) ||
              dynamic_cast<ChrelOptimizedMatrixRGBtoRGB*>(fast));

  ChrelTransform* back = Engine(srgb, lab.Get());
  ChrelTransform* to = Engine(lab.Get(), srgb);
  // The loop starts and ends in Lab with sRGB in the middle. A colour that sRGB cannot hold comes
  // back changed, which is what lets a round trip tell what is in gamut. Its input is Lab, so the
  // Lab gamut class is expected.
  ChrelRef<ChrelTransform> loop(ChrelConcat(*to, *back));
  ChrelTransform* gamut = Hold(ChrelOptimizedGamutFromRoundTrip(*loop.Get()));
  EXPECT_NE(dynamic_cast<ChrelOptimizedLabGamut*>(gamut), nullptr);
}

}  // namespace optimize_test
