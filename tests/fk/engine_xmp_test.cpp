// The engine XMP object: raw settings, crop, file-level properties and the
// saved-settings array.
#include <gtest/gtest.h>

#include <string>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/metadata/dng_xmp_sdk.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"
#include "fk/settings/fk_xmp.h"
#include "settings_test_support.h"

namespace engine_xmp_test {

// Checks an fk_xmp in both directions: typed setters are verified by reading the stored text back,
// and typed getters by planting text with SetStringValue, which lets a test supply values the
// setters would refuse. Each test gets a fresh object from the fixture, but the steps inside a
// test build on one another, since many expectations concern what an earlier write left behind.
// Reordering them changes what is tested.
constexpr const char* kFKS = kXMP_NS_FennickSettings;
constexpr const char* kFKSS = kXMP_NS_FennickSavedSettings;

using fktest::Text;

class EngineXMP : public ::testing::Test {
 protected:
  // Gives "(none)" for an absent property, so an expectation can tell absence from a property that
  // holds an empty string.
  std::string Value(const char* ns, const char* path) const {
    dng_utf8_string s;
    if (!xmp.GetStringValue(ns, path, s)) return "(none)";
    return s.Text();
  }

  fk_xmp xmp{DefaultMemoryAllocator()};
};

TEST_F(EngineXMP, HasSettingsFollowsTheRecord) {
  EXPECT_FALSE(xmp.HasAdjustSet());
  xmp.SetRawFileName("IMG_0001.dng");
  EXPECT_FALSE(xmp.HasAdjustSet());  // fks properties, none of them settings

  fk_adjust_set set;
  xmp.SetAdjustSet(set, false, false);
  EXPECT_TRUE(xmp.HasAdjustSet());
  EXPECT_EQ(Value(kFKS, "HasSettings"), "True");
  EXPECT_EQ(Value(kFKS, "RawFileName"), "IMG_0001.dng");

  // Built from the neutral defaults, unlike set, so the comparison rests on what GetAdjustSet
  // reads and not on two objects constructed alike.
  fk_adjust_set back(kAdjustDefaultsNeutral);
  xmp.GetAdjustSet(back);
  EXPECT_TRUE(back.IsEqual(set, false));

  // Removal reaches further than HasAdjustSet does: the raw file name goes too, although it never
  // counted as a setting.
  xmp.RemoveRawSettings();
  EXPECT_FALSE(xmp.HasAdjustSet());
  EXPECT_EQ(Value(kFKS, "RawFileName"), "(none)");
}

TEST_F(EngineXMP, AlreadyAppliedAndSavedSettings) {
  // With nothing recorded the answer is the opposite of the argument. Once the property is stored
  // as True, as at the end of this test, passing true gives true.
  EXPECT_FALSE(xmp.GetAlreadyApplied(true));
  EXPECT_TRUE(xmp.GetAlreadyApplied(false));

  fk_params params;
  xmp.AddSavedSetting(Text("one"), Text("Snapshot"), params, false, false);
  // Changed after the first save, so settings 1 and 2 differ only in exposure. The parameter
  // counts hundredths: 75 is stored as "+0.75".
  params.fAdjust.SetParam(kAdjustExposure, 75);
  xmp.AddSavedSetting(Text("two"), Text("Preset"), params, false, false);
  EXPECT_EQ(xmp.CountSavedSettings(), 2);
  dng_utf8_string name, type;
  // Saved settings are numbered from 1, as XMP array items are.
  xmp.GetSavedSettingInfo(2, name, type);
  EXPECT_STREQ(name.Text(), "two");
  EXPECT_STREQ(type.Text(), "Preset");
  fk_params read;
  xmp.GetSavedSetting(2, read);
  EXPECT_EQ(read.fAdjust.Param(kAdjustExposure), 75);
  // The same object still holds 75 from setting 2, so reading 0 here shows that the stored value
  // replaces it.
  xmp.GetSavedSetting(1, read);
  EXPECT_EQ(read.fAdjust.Param(kAdjustExposure), 0);
  EXPECT_EQ(Value(kFKSS, "SavedSettings[2]/fkss:Parameters/fks:Exposure"),
            "+0.75");
  // The full crop is not written into a saved setting.
  EXPECT_EQ(Value(kFKSS, "SavedSettings[1]/fkss:Parameters/fks:CropTop"),
            "(none)");

  xmp.RemoveSavedSettings(false);
  EXPECT_EQ(xmp.CountSavedSettings(), 0);
  // A count of zero is not the same as having no saved settings: after this removal
  // HasSavedSettings still answers true.
  EXPECT_TRUE(xmp.HasSavedSettings());
  xmp.AddSavedSetting(Text("three"), Text("Snapshot"), params, false, false);
  // Marking the settings as applied also discards the saved settings, including the one just
  // added.
  xmp.SetAlreadyApplied(true);
  EXPECT_FALSE(xmp.HasSavedSettings());
  EXPECT_EQ(Value(kFKS, "AlreadyApplied"), "True");
  EXPECT_TRUE(xmp.GetAlreadyApplied(true));
}

TEST_F(EngineXMP, NeedsSettingsApplied) {
  EXPECT_FALSE(xmp.NeedsSettingsApplied(true));
  fk_crop_params crop;
  crop.SetFull();
  // A crop alone, with no adjust settings, is enough to need applying until the packet is marked
  // as already applied.
  crop.fTop = 0.1;
  xmp.SetCrop(crop);
  EXPECT_EQ(Value(kFKS, "HasCrop"), "True");
  EXPECT_TRUE(xmp.HasCrop());
  EXPECT_TRUE(xmp.NeedsSettingsApplied(true));
  xmp.SetAlreadyApplied(true);
  EXPECT_FALSE(xmp.NeedsSettingsApplied(true));
}

TEST_F(EngineXMP, Rating) {
  xmp.SetRating(-1);
  EXPECT_EQ(Value(kXMP_NS_XMP, "Rating"), "-1");
  // An out-of-range rating removes the property; the earlier -1 does not survive.
  xmp.SetRating(7);
  EXPECT_EQ(Value(kXMP_NS_XMP, "Rating"), "(none)");
  struct Case {
    const char* text;
    double want;
  };
  // Planted as text to get past SetRating. A negative fraction reads as -1, while 6, "nan" and "x"
  // all give -999999, the result for an unusable rating.
  for (const Case& c : {Case{"-0.5", -1}, Case{"6", -999999}, Case{"3", 3},
                        Case{"nan", -999999}, Case{"x", -999999}}) {
    xmp.SetStringValue(kXMP_NS_XMP, "Rating", c.text);
    EXPECT_EQ(xmp.GetRating(), c.want) << c.text;
  }
}

TEST_F(EngineXMP, LabelRightsCaption) {
  // An empty label creates no property, but it does overwrite an existing one with empty text.
  // Rights behave differently: empty text removes them.
  xmp.SetLabel(Text(""));
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_XMP, "Label"));
  xmp.SetLabel(Text("Red"));
  EXPECT_STREQ(xmp.GetLabel().Text(), "Red");
  xmp.SetLabel(Text(""));
  EXPECT_TRUE(xmp.HasProperty(kXMP_NS_XMP, "Label"));
  EXPECT_STREQ(xmp.GetLabel().Text(), "");

  xmp.SetRights(Text("(c) Me"));
  EXPECT_STREQ(xmp.GetRights().Text(), "(c) Me");
  xmp.SetRights(Text(""));
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_DC, "rights"));
  xmp.SetStringValue(kXMP_NS_Graviel, "Caption", "Harbour");
  EXPECT_STREQ(xmp.GetCaption().Text(), "Harbour");
}

TEST_F(EngineXMP, OutputOptions) {
  fk_params options;
  xmp.SetStringValue(kFKS, "BitDepth", "12");
  xmp.GetBitDepth(options);
  EXPECT_EQ(options.fBitDepth, 8);
  xmp.SetBitDepth(16);
  xmp.GetBitDepth(options);
  EXPECT_EQ(options.fBitDepth, 16);

  xmp.SetStringValue(kFKS, "ResolutionValue", "300");
  xmp.SetStringValue(kFKS, "ResolutionUnit", "3");
  // The unit 3 is not accepted, and that rejects the pair: the 300 is ignored as well, leaving 240
  // and 1. With unit 2 both are taken.
  xmp.GetResolution(options);
  EXPECT_EQ(options.fResolution, 240);
  EXPECT_EQ(options.fResolutionUnit, 1);
  xmp.SetStringValue(kFKS, "ResolutionUnit", "2");
  xmp.SetStringValue(kFKS, "Scale", "0.5");
  xmp.GetResolution(options);
  EXPECT_EQ(options.fResolution, 300);
  EXPECT_EQ(options.fResolutionUnit, 2);
  EXPECT_EQ(options.fScale, 0.5);
  fk_params written;
  written.fScale = 0.25;
  xmp.SetResolution(written);
  EXPECT_EQ(Value(kFKS, "Scale"), "0.25");
  EXPECT_EQ(Value(kFKS, "ResolutionValue"), "240");

  // The name matches without regard to case. The unknown name that follows leaves the earlier 5 in
  // place.
  xmp.SetStringValue(kFKS, "ColorSpace", "srgb");
  xmp.GetColorSpace(options);
  EXPECT_EQ(options.fOutputSpace, 5);
  xmp.SetStringValue(kFKS, "ColorSpace", "Nelvo");
  xmp.GetColorSpace(options);
  EXPECT_EQ(options.fOutputSpace, 5);
  xmp.SetColorSpace(4);
  EXPECT_EQ(Value(kFKS, "ColorSpace"), "ProPhoto RGB");
  // A space with no name to write leaves the stored text alone.
  xmp.SetColorSpace(7);
  EXPECT_EQ(Value(kFKS, "ColorSpace"), "ProPhoto RGB");

  EXPECT_FALSE(xmp.GetIsCopiedSettings());
  xmp.SetIsCopiedSettings(true);
  EXPECT_TRUE(xmp.GetIsCopiedSettings());
}

TEST_F(EngineXMP, CloneAdoptAppend) {
  xmp.SetRawFileName("a.dng");
  std::unique_ptr<dng_xmp> clone = xmp.Clone();
  // The copy must keep the derived type behind the base pointer, and its later change must not
  // reach the original.
  ASSERT_NE(dynamic_cast<fk_xmp*>(clone.get()), nullptr);
  clone->SetStringValue(kFKS, "RawFileName", "b.dng");
  EXPECT_EQ(Value(kFKS, "RawFileName"), "a.dng");

  fk_xmp other(DefaultMemoryAllocator());
  other.SetStringValue(kFKS, "RawFileName", "c.dng");
  other.SetStringValue(kFKS, "HasCrop", "False");
  // Appending overwrites a property both packets hold and adds the one that was missing.
  xmp.AppendPacket(other);
  EXPECT_EQ(Value(kFKS, "RawFileName"), "c.dng");
  EXPECT_EQ(Value(kFKS, "HasCrop"), "False");

  fk_xmp source(DefaultMemoryAllocator());
  source.SetStringValue(kFKS, "Label", "x");
  // Adopting replaces the whole packet, so the old file name disappears, and leaves the source
  // without its metadata.
  xmp.AdoptPacket(source);
  EXPECT_FALSE(source.HasMeta());
  EXPECT_EQ(Value(kFKS, "RawFileName"), "(none)");
  EXPECT_EQ(Value(kFKS, "Label"), "x");
}

}  // namespace engine_xmp_test
