// Lens-profile records in XMP: one item per record with the header
// repeated, and the reads that need a complete header and records.
#include <gtest/gtest.h>

#include <string>

#include "dng/base/dng_memory.h"
#include "dng/metadata/dng_xmp_sdk.h"
#include "fk/lens/fk_lens_profile.h"
#include "fk/settings/fk_xmp.h"
#include "settings_test_support.h"

namespace lens_profile_xmp_test {

constexpr const char* kNS = kXMP_NS_Graviel;

// Distortion with two terms, vignetting with one, chromatic with one per
// channel.
class TestFactory : public fk_lens_part_factory {
 public:
  std::unique_ptr<fk_lens_model_part> MakeDistortion() const override {
    return std::make_unique<fk_lens_named_reals_part>(
        std::vector<std::string>{"RadialDistortParam1", "RadialDistortParam2"});
  }
  std::unique_ptr<fk_lens_model_part> MakeVignette() const override {
    return std::make_unique<fk_lens_named_reals_part>(
        std::vector<std::string>{"VignetteModelParam1"});
  }
  std::unique_ptr<fk_lens_model_part> MakeChromatic(uint32_t) const override {
    return std::make_unique<fk_lens_named_reals_part>(
        std::vector<std::string>{"ScaleFactor"});
  }
};

using fktest::Text;

fk_lens_profile TwoRecords(const TestFactory& factory) {
  fk_lens_profile profile(factory);
  profile.fHeader.fMake = Text("Canon");
  profile.fHeader.fCameraPrettyName = Text("Canon EOS 5D");
  profile.fHeader.fRawProfile = true;
  profile.fHeader.fModelVersion = 2;
  profile.fHeader.fImageWidth = 4368;
  profile.fHeader.fImageLength = 2912;
  for (double focal : {24.0, 0.0}) {
    fk_lens_profile_record record(factory);
    record.fFocalLength = focal;
    record.fApertureValue = 4;
    static_cast<fk_lens_named_reals_part&>(*record.fDistortion)
        .SetValues({0.01, -0.002});
    profile.fRecords.push_back(record);
  }
  return profile;
}

class LensProfileXMP : public ::testing::Test {
 protected:
  std::string Value(const char* path) const {
    dng_utf8_string s;
    if (!xmp.GetStringValue(kNS, path, s)) return "(none)";
    return s.Text();
  }

  TestFactory factory;
  fk_xmp xmp{DefaultMemoryAllocator()};
};

TEST_F(LensProfileXMP, WriteRepeatsTheHeader) {
  EXPECT_EQ(xmp.WriteLensProfiles(TwoRecords(factory)), 2u);
  EXPECT_EQ(xmp.CountArrayItems(kNS, "CameraProfiles"), 2);
  for (const char* item : {"CameraProfiles[1]", "CameraProfiles[2]"}) {
    const std::string p = std::string(item) + "/stCamera:";
    EXPECT_EQ(Value((p + "Make").c_str()), "Canon");
    EXPECT_EQ(Value((p + "FennickProfile").c_str()), "True");
    EXPECT_EQ(Value((p + "PerspectiveModel/stCamera:Version").c_str()), "2");
    EXPECT_EQ(Value((p + "ImageWidth").c_str()), "4368");
  }
  EXPECT_EQ(Value("CameraProfiles[1]/stCamera:FocalLength"), "24");
  EXPECT_EQ(Value("CameraProfiles[2]/stCamera:FocalLength"), "(none)");
  EXPECT_EQ(Value("CameraProfiles[1]/stCamera:PerspectiveModel/"
                  "stCamera:RadialDistortParam2"),
            "-0.002");

  fk_lens_profile back(factory);
  ASSERT_TRUE(xmp.ReadLensProfiles(back, 7));
  EXPECT_EQ(back.fSource, 7u);
  ASSERT_EQ(back.fRecords.size(), 2u);
  EXPECT_EQ(back.fRecords[0].fFocalLength, 24.0);
  EXPECT_EQ(back.fRecords[1].fFocalLength, 0.0);  // the record's default
  EXPECT_EQ(back.fRecords[0].fFocusDistance, 10000.0);
  EXPECT_EQ(back.fHeader.fLensPrettyName, Text("Canon EOS 5D"));
  EXPECT_EQ(back.fHeader.fModelVersion, 2);

  fk_lens_profile empty(factory);
  EXPECT_EQ(xmp.WriteLensProfiles(empty), 0u);
  EXPECT_FALSE(xmp.HasProperty(kNS, "CameraProfiles"));
}

TEST_F(LensProfileXMP, HeaderNeedsItsFields) {
  xmp.WriteLensProfiles(TwoRecords(factory));
  fk_lens_profile_header header;
  ASSERT_TRUE(xmp.ReadLensProfileHeader(header));

  xmp.SetStringValue(kNS, "CameraProfiles[1]/stCamera:ImageWidth", "4367.6");
  ASSERT_TRUE(xmp.ReadLensProfileHeader(header));
  EXPECT_EQ(header.fImageWidth, 4368u);
  xmp.SetStringValue(kNS, "CameraProfiles[1]/stCamera:ImageWidth", "-5");
  ASSERT_TRUE(xmp.ReadLensProfileHeader(header));
  EXPECT_EQ(header.fImageWidth, 0u);

  // Both model structures: the first kind wins.
  xmp.SetStringValue(
      kNS, "CameraProfiles[1]/stCamera:FisheyeModel/stCamera:Version", "9");
  ASSERT_TRUE(xmp.ReadLensProfileHeader(header));
  EXPECT_EQ(header.fModelKind, 0u);
  EXPECT_EQ(header.fModelVersion, 2);

  xmp.RemoveProperty(kNS, "CameraProfiles[1]/stCamera:FennickProfile");
  EXPECT_FALSE(xmp.ReadLensProfileHeader(header));
  fk_lens_profile profile(factory);
  EXPECT_FALSE(xmp.ReadLensProfiles(profile, 0));

  fk_xmp none(DefaultMemoryAllocator());
  EXPECT_FALSE(none.ReadLensProfileHeader(header));
}

TEST_F(LensProfileXMP, RecordsStopOnBadValues) {
  xmp.WriteLensProfiles(TwoRecords(factory));
  xmp.SetStringValue(kNS, "CameraProfiles[2]/stCamera:FocalLength", "0");
  fk_lens_profile profile(factory);
  EXPECT_FALSE(xmp.ReadLensProfiles(profile, 0));
  EXPECT_EQ(profile.fRecords.size(), 1u);  // what was read stays

  // A record with no model at all ends the read.
  xmp.WriteLensProfiles(TwoRecords(factory));
  xmp.RemoveProperty(kNS,
                     "CameraProfiles[2]/stCamera:PerspectiveModel/"
                     "stCamera:RadialDistortParam1");
  EXPECT_FALSE(xmp.ReadLensProfiles(profile, 0));

  // Without a factory's fields nothing reads as a model.
  xmp.WriteLensProfiles(TwoRecords(factory));
  fk_lens_profile plain;
  EXPECT_FALSE(xmp.ReadLensProfiles(plain, 0));
}

TEST(LensModelKind, Names) {
  EXPECT_STREQ(LensModelKindName(0), "PerspectiveModel");
  EXPECT_STREQ(LensModelKindName(1), "FisheyeModel");
  EXPECT_ANY_THROW(LensModelKindName(2));
}

}  // namespace lens_profile_xmp_test
