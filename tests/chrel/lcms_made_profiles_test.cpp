// The engine against Little CMS on profiles whose encodings are easy to get
// wrong: a version 2 Lab space held in 16-bit tables, on either side, and a
// transform with no destination, which ends in the source's connection
// space.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/transforms/chrel_transform.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace lcms_made_profiles_test {

using namespace chrel;

#ifndef TW_HAVE_LCMS2

TEST(LcmsMadeProfiles, NeedsLittleCMS) {
  TW_SKIP_OR_FAIL_IN_CI("Little CMS (liblcms2-dev) is not installed");
}

#else

using Bytes = std::vector<uint8_t>;

Bytes ReadShared(const std::string& name) {
  std::ifstream file(std::string(TW_SHARED_DATA_DIR) + "/icc/" + name,
                     std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// sRGB colours as 0..1 triples: the yellow has b* near 94.
const double kColours[][3] = {{1, 1, 0},      {0.2, 0.5, 0.9}, {0.9, 0.1, 0.3},
                              {0, 0, 0},      {1, 1, 1},       {0.5, 0.5, 0.5},
                              {0.1, 0.8, 0.2}};

class LcmsMadeProfilesTest : public chreltest::ChrelContextTest {
 protected:
  void SetUp() override {
    ChrelContextTest::SetUp();
    // Each test reads the shared profiles.
    TW_REQUIRE_SHARED("icc");
  }
  void TearDown() override {
    for (ChrelProfile* p : held_) p->Release();
    for (cmsHPROFILE p : lcms_) cmsCloseProfile(p);
    ChrelContextTest::TearDown();
  }
  ChrelProfile* Ours(const Bytes& b) {
    held_.push_back(
        ChrelMakeMemoryProfileCopy(context_, b.data(), uint32_t(b.size())));
    return held_.back();
  }
  cmsHPROFILE Lcms(cmsHPROFILE p) {
    lcms_.push_back(p);
    return p;
  }
  cmsHPROFILE Lcms(const Bytes& b) {
    return Lcms(cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size())));
  }
  ChrelRef<ChrelTransform> Make(ChrelProfile* source,
                                ChrelProfile* destination) {
    ChrelPairRequest r;
    r.source = source;
    r.destination = destination;
    r.intent = 1;
    r.flags = ChrelPairFlags::Internal();
    ChrelTransform* t = nullptr;
    EXPECT_EQ(chreltest::CodeOf([&] { t = ChrelMakeProfilePairTransform(r); }),
              0u);
    return ChrelRef<ChrelTransform>(t);
  }
  // Little CMS's double transform of one colour.
  void Reference(cmsHPROFILE from, cmsUInt32Number inFormat, cmsHPROFILE to,
                 cmsUInt32Number outFormat, const double* in, double* out) {
    cmsHTRANSFORM x =
        cmsCreateTransform(from, inFormat, to, outFormat,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(x, nullptr);
    cmsDoTransform(x, in, out, 1);
    cmsDeleteTransform(x);
  }

  std::vector<ChrelProfile*> held_;
  std::vector<cmsHPROFILE> lcms_;
  ChrelCalendarTime date_{2026, 12, 16, 10, 0, 0};
};

// The Lab D50 space in 8-bit and 16-bit tables; the 16-bit form is version
// 2 Lab (L* 100 at 0xFF00, a* and b* 0 at 0x8000).
TEST_F(LcmsMadeProfilesTest, LabSpacesOfEitherTableDepthGiveTheSameLab) {
  const Bytes srgb = ReadShared("sRGB-v4.icc");
  cmsHPROFILE lcmsSRGB = Lcms(srgb);
  cmsHPROFILE lcmsLab = Lcms(cmsCreateLab4Profile(nullptr));
  for (bool lut16 : {false, true}) {
    SCOPED_TRACE(lut16 ? "16-bit tables" : "8-bit tables");
    ChrelProfile* lab =
        Ours(ChrelMakeLabD50Profile(context_, lut16, 0, nullptr, &date_));
    ChrelRef<ChrelTransform> in = Make(Ours(srgb), lab);
    ChrelRef<ChrelTransform> out = Make(lab, Ours(srgb));
    ASSERT_TRUE(in.Get() && out.Get());
    for (const auto& c : kColours) {
      SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2]);
      double expected[3];
      Reference(lcmsSRGB, TYPE_RGB_DBL, lcmsLab, TYPE_Lab_DBL, c, expected);
      // Into Lab: 'PLAB' holds L* 100 at 0x8000 and a*, b* 0 at 0x4000.
      uint16_t rgb[4] = {0, uint16_t(std::lround(c[0] * 65535)),
                         uint16_t(std::lround(c[1] * 65535)),
                         uint16_t(std::lround(c[2] * 65535))};
      uint16_t pixel[4] = {};
      in->ApplyToBuffers(rgb, pixel, 1, ChrelFourCC("XRGB"),
                         ChrelFourCC("PLAB"), false);
      EXPECT_NEAR(pixel[1] / 327.68, expected[0], 0.1);
      EXPECT_NEAR(pixel[2] / 128.0 - 128, expected[1], 0.1);
      EXPECT_NEAR(pixel[3] / 128.0 - 128, expected[2], 0.1);
      // Out of Lab: the reference's Lab back to sRGB.
      double back[3];
      Reference(lcmsLab, TYPE_Lab_DBL, lcmsSRGB, TYPE_RGB_DBL, expected, back);
      const uint16_t lab16[4] = {
          0, uint16_t(std::lround(expected[0] * 327.68)),
          uint16_t(std::lround((expected[1] + 128) * 128)),
          uint16_t(std::lround((expected[2] + 128) * 128))};
      uint16_t result[4] = {};
      out->ApplyToBuffers(lab16, result, 1, ChrelFourCC("PLAB"),
                          ChrelFourCC("XRGB"), false);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(result[k + 1] / 65535.0, std::clamp(back[k], 0.0, 1.0),
                    0.004);
    }
  }
}

// With no destination the transform ends in the source's connection space
// (XYZ for these profiles; 'PXYZ' holds 1.0 at 0x8000).
TEST_F(LcmsMadeProfilesTest, NoDestinationEndsInTheConnectionSpace) {
  cmsHPROFILE lcmsXYZ = Lcms(cmsCreateXYZProfile());
  struct Row {
    const char* file;
    bool grey;
  };
  for (const Row& row :
       {Row{"sRGB-v4.icc", false}, Row{"sGrey-v4.icc", true}}) {
    SCOPED_TRACE(row.file);
    const Bytes bytes = ReadShared(row.file);
    ChrelRef<ChrelTransform> t = Make(Ours(bytes), nullptr);
    ASSERT_TRUE(t.Get());
    cmsHPROFILE source = Lcms(bytes);
    for (const auto& c : kColours) {
      SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2]);
      double expected[3];
      uint16_t pixel[4] = {};
      if (row.grey) {
        Reference(source, TYPE_GRAY_DBL, lcmsXYZ, TYPE_XYZ_DBL, c, expected);
        const uint16_t grey = uint16_t(std::lround(c[0] * 32768));
        t->ApplyToBuffers(&grey, pixel, 1, ChrelFourCC("G15K"),
                          ChrelFourCC("PXYZ"), false);
      } else {
        Reference(source, TYPE_RGB_DBL, lcmsXYZ, TYPE_XYZ_DBL, c, expected);
        const uint16_t rgb[4] = {0, uint16_t(std::lround(c[0] * 65535)),
                                 uint16_t(std::lround(c[1] * 65535)),
                                 uint16_t(std::lround(c[2] * 65535))};
        t->ApplyToBuffers(rgb, pixel, 1, ChrelFourCC("XRGB"),
                          ChrelFourCC("PXYZ"), false);
      }
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(pixel[k + 1] / 32768.0, expected[k], 0.002);
    }
  }
}

#endif

}  // namespace lcms_made_profiles_test
