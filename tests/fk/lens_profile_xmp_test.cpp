// Lens profiles in the engine's XMP: one item per node with the
// descriptive fields repeated, and the reads that need a complete item 1
// and complete nodes.
#include <gtest/gtest.h>

#include <string>

#include "dng/base/dng_memory.h"
#include "dng/metadata/dng_xmp_sdk.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/settings/fk_xmp.h"
#include "settings_test_support.h"

namespace lens_profile_xmp_test {

// Writes a two-node profile into XMP, alters single properties and reads it back. Writing makes
// one array item per node and repeats the description in each; reading takes the description from
// item 1 and then goes through the nodes in order. The tests therefore begin with a complete
// write, so that a later failure comes from the property they changed. A failed read can leave the
// nodes read so far in the profile.
constexpr const char* kNS = kXMP_NS_Graviel;

using fktest::Text;

// The lens name, the focus distances and the second focal length are left unset on purpose, with
// -1 standing for unknown, so the tests can see what the writer omits and what the reader fills
// in.
fk_lens_profile TwoNodes() {
  fk_lens_profile profile;
  fk_lens_profile_info info;
  info.fMake = Text("Canon");
  info.fCameraPrettyName = Text("Canon EOS 5D");
  info.fImageWidth = 4368;
  info.fImageLength = 2912;
  profile.SetInfo(info);
  for (double focal : {24.0, -1.0}) {
    fk_lens_profile_node node;
    node.fFocalLength = focal;
    node.fApertureValue = 4;
    node.fDistortion.fRadial[0] = 0.01;
    node.fDistortion.fRadial[1] = -0.002;
    profile.AppendNode(node);
  }
  return profile;
}

class LensProfileXMP : public ::testing::Test {
 protected:
  // A missing property becomes "(none)", which lets absence be checked by the same text comparison
  // as a value.
  std::string Value(const char* path) const {
    dng_utf8_string s;
    if (!xmp.GetStringValue(kNS, path, s)) return "(none)";
    return s.Text();
  }

  fk_xmp xmp{DefaultMemoryAllocator()};
};

TEST_F(LensProfileXMP, WriteRepeatsTheDescriptiveFields) {
  EXPECT_EQ(xmp.WriteLensProfiles(TwoNodes()), 2u);
  EXPECT_EQ(xmp.CountArrayItems(kNS, "CameraProfiles"), 2);
  // XMP arrays count from 1, so these two items are nodes 0 and 1 of the profile.
  for (const char* item : {"CameraProfiles[1]", "CameraProfiles[2]"}) {
    const std::string p = std::string(item) + "/stCamera:";
    EXPECT_EQ(Value((p + "Make").c_str()), "Canon");
    EXPECT_EQ(Value((p + "FennickProfile").c_str()), "True");
    EXPECT_EQ(Value((p + "PerspectiveModel/stCamera:Version").c_str()), "2");
    EXPECT_EQ(Value((p + "ImageWidth").c_str()), "4368");
  }
  EXPECT_EQ(Value("CameraProfiles[1]/stCamera:FocalLength"), "24");
  // An unknown focal length is left out instead of being written as -1; reading the item gives the
  // default of -1 back.
  EXPECT_EQ(Value("CameraProfiles[2]/stCamera:FocalLength"), "(none)");
  EXPECT_EQ(Value("CameraProfiles[1]/stCamera:FocusDistance"), "(none)");
  EXPECT_EQ(Value("CameraProfiles[1]/stCamera:PerspectiveModel/"
                  "stCamera:RadialDistortParam2"),
            "-0.002");

  fk_lens_profile back;
  ASSERT_TRUE(xmp.ReadLensProfiles(back, Text("a.lcp")));
  // The file name is the one passed to the read, so callers decide what the identity records.
  EXPECT_STREQ(back.Identity().fFileName.Text(), "a.lcp");
  // The lens pretty name defaults to the camera's.
  EXPECT_STREQ(back.Identity().fProfileName.Text(),
               "Canon EOS 5D - Canon EOS 5D");
  // Stops the test here on a wrong count, since the lines below index both nodes.
  ASSERT_EQ(back.Nodes().size(), 2u);
  EXPECT_EQ(back.Nodes()[0].fFocalLength, 24.0);
  EXPECT_EQ(back.Nodes()[1].fFocalLength, -1.0);  // the node's default
  EXPECT_EQ(back.Nodes()[0].fFocusDistance, 10000.0);
  EXPECT_EQ(back.Info().fLensPrettyName, Text("Canon EOS 5D"));
  EXPECT_EQ(back.Info().fVersion, 2u);

  // Writing a profile without nodes also removes the array left from the earlier write.
  EXPECT_EQ(xmp.WriteLensProfiles(fk_lens_profile()), 0u);
  EXPECT_FALSE(xmp.HasProperty(kNS, "CameraProfiles"));
}

TEST_F(LensProfileXMP, HeaderNeedsItsFields) {
  xmp.WriteLensProfiles(TwoNodes());
  fk_lens_profile_info info;
  ASSERT_TRUE(xmp.ReadLensProfileHeader(info));

  // Sizes are read as real numbers and rounded, so 4367.6 becomes 4368. A negative size becomes 0,
  // and neither makes the header fail.
  xmp.SetStringValue(kNS, "CameraProfiles[1]/stCamera:ImageWidth", "4367.6");
  ASSERT_TRUE(xmp.ReadLensProfileHeader(info));
  EXPECT_EQ(info.fImageWidth, 4368u);
  xmp.SetStringValue(kNS, "CameraProfiles[1]/stCamera:ImageWidth", "-5");
  ASSERT_TRUE(xmp.ReadLensProfileHeader(info));
  EXPECT_EQ(info.fImageWidth, 0u);

  // Both model structures: the first type wins.
  xmp.SetStringValue(
      kNS, "CameraProfiles[1]/stCamera:FisheyeModel/stCamera:Version", "9");
  // The perspective structure from the first write is still there, so the fisheye version of 9 is
  // ignored and version 2 stays.
  ASSERT_TRUE(xmp.ReadLensProfileHeader(info));
  EXPECT_EQ(info.fModelType, 0u);
  EXPECT_EQ(info.fVersion, 2u);

  // This one property in item 1 is required: without it the header and the full read are both
  // refused.
  xmp.RemoveProperty(kNS, "CameraProfiles[1]/stCamera:FennickProfile");
  EXPECT_FALSE(xmp.ReadLensProfileHeader(info));
  fk_lens_profile profile;
  EXPECT_FALSE(xmp.ReadLensProfiles(profile, Text("")));

  fk_xmp none(DefaultMemoryAllocator());
  EXPECT_FALSE(none.ReadLensProfileHeader(info));
}

TEST_F(LensProfileXMP, NodesStopOnBadValues) {
  xmp.WriteLensProfiles(TwoNodes());
  // A focal length of 0 is refused, although a missing one is accepted as unknown. Item 1 had
  // already been read by then, so callers must go by the result and not by the node count.
  xmp.SetStringValue(kNS, "CameraProfiles[2]/stCamera:FocalLength", "0");
  fk_lens_profile profile;
  EXPECT_FALSE(xmp.ReadLensProfiles(profile, Text("")));
  EXPECT_EQ(profile.Nodes().size(), 1u);  // what was read stays

  // A node with no model at all ends the read.
  xmp.WriteLensProfiles(TwoNodes());
  // These are the only distortion terms TwoNodes sets, so with both gone the second node has no
  // model left.
  for (const char* n : {"RadialDistortParam1", "RadialDistortParam2"})
    xmp.RemoveProperty(kNS, (std::string("CameraProfiles[2]/stCamera:"
                                         "PerspectiveModel/stCamera:") +
                             n)
                                .c_str());
  EXPECT_FALSE(xmp.ReadLensProfiles(profile, Text("")));
}

}  // namespace lens_profile_xmp_test
