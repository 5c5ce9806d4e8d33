// Local corrections: values and the toning pair, neutrality and weights,
// digests, and their XMP form through the settings readers and writers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/metadata/dng_xmp.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/settings/fk_xmp_settings_io.h"
#include "settings_test_support.h"
#include "xmp/XMPNamespaces.h"

namespace local_corrections_test {

constexpr const char* kNS = fktest::kSettingsNS;

class LocalCorrections : public fktest::SettingsRecordTest {
 protected:
  // One correction item under "PaintBasedCorrections[1]".
  void Field(const char* name, const char* text) {
    xmp.SetStructFieldValue(kNS, "PaintBasedCorrections[1]", kNS, name, text);
  }
  void MakeItem(const char* what = "Correction") {
    xmp.AppendArrayItem(kNS, "PaintBasedCorrections", nullptr, false, true);
    Field("What", what);
  }
  bool Read(fk_local_correction_list& list) {
    return reader.GetLocalCorrections("PaintBasedCorrections", list);
  }
};

TEST_F(LocalCorrections, OnlyCorrectionItemsInRangeAreRead) {
  MakeItem("correction");  // case counts: skipped
  fk_local_correction_list list;
  EXPECT_TRUE(Read(list));
  EXPECT_TRUE(list.IsEmpty());

  xmp.RemoveProperty(kNS, "PaintBasedCorrections");
  MakeItem();
  Field("CorrectionAmount", "2.5");
  Field("CorrectionActive", "false");
  Field("LocalExposure", "1.5");
  Field("LocalContrast", "-0.25");
  Field("LocalToningLuminance", "0.3");
  Field("LocalToningSaturation", "-0.2");
  ASSERT_TRUE(Read(list));
  ASSERT_EQ(list.Count(), 1u);
  const fk_local_correction& c = list[0];
  EXPECT_FLOAT_EQ(c.Amount(), 1.0f);
  EXPECT_FALSE(c.Active());
  EXPECT_TRUE(c.IsUnset(fk_local_exposure));
  EXPECT_FLOAT_EQ(c.Value(fk_local_contrast), -0.25f);
  EXPECT_FLOAT_EQ(c.Value(fk_local_brightness), 0.3f);
  EXPECT_TRUE(c.IsUnset(fk_local_toning_saturation));

  // Written back, the brightness has its own name.
  writer.SetLocalCorrections("GradientBasedCorrections", list);
  EXPECT_EQ(Value("GradientBasedCorrections[1]/fks:LocalBrightness"),
            "0.300000");
  EXPECT_EQ(Value("GradientBasedCorrections[1]/fks:LocalToningLuminance"),
            "(none)");
  EXPECT_EQ(Value("GradientBasedCorrections[1]/fks:What"), "Correction");
  EXPECT_EQ(Value("GradientBasedCorrections[1]/fks:CorrectionActive"), "false");
  EXPECT_EQ(Value("GradientBasedCorrections[1]/fks:LocalExposure"), "(none)");
  fk_local_correction_list again;
  ASSERT_TRUE(reader.GetLocalCorrections("GradientBasedCorrections", again));
  EXPECT_EQ(again, list);
  // Writing again replaces rather than appends.
  writer.SetLocalCorrections("GradientBasedCorrections", list);
  EXPECT_EQ(xmp.CountArrayItems(kNS, "GradientBasedCorrections"), 1);
}

TEST_F(LocalCorrections, AToningHueMustBeANumberAndStaysOnTheWheel) {
  struct Case {
    const char* text;
    bool read;
    float value;
  } cases[] = {{"120.5", true, 120.5f}, {"nan", false, 0},
               {"inf", false, 0},       {"-inf", false, 0},
               {"1e30", true, 360.0f},  {"-5", true, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    xmp.RemoveProperty(kNS, "PaintBasedCorrections");
    MakeItem();
    Field("LocalToningHue", c.text);
    Field("LocalToningSaturation", "0.5");
    fk_local_correction_list list;
    ASSERT_TRUE(Read(list));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(!list[0].IsUnset(fk_local_toning_hue), c.read);
    if (c.read) {
      EXPECT_FLOAT_EQ(list[0].Value(fk_local_toning_hue), c.value);
      EXPECT_TRUE(std::isfinite(list[0].Value(fk_local_toning_blue_yellow)));
    } else {
      EXPECT_TRUE(list[0].IsUnset(fk_local_toning_blue_yellow));
    }
  }
}

TEST_F(LocalCorrections, AMaskIsRefusedUntilMasksExist) {
  MakeItem();
  xmp.AppendArrayItem(kNS, "PaintBasedCorrections[1]/fks:CorrectionMasks",
                      nullptr, false, true);
  fk_local_correction_list list;
  list.Append(fk_local_correction());
  EXPECT_FALSE(Read(list));
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(reader.GetLocalCorrections("Absent", list));
}

TEST(LocalCorrection, TheToningPairFollowsHueAndSaturation) {
  fk_local_correction c;
  c.SetParameter(fk_local_toning_hue, 48.75f);
  EXPECT_TRUE(c.IsUnset(fk_local_toning_blue_yellow));
  EXPECT_TRUE(c.IsUnset(fk_local_toning_magenta_green));
  c.SetParameter(fk_local_toning_saturation, 0.5f);
  const float f = 1.0f * 0.5f * 1.9375f / std::sqrt(3.75390625f - 0.25f);
  EXPECT_FLOAT_EQ(c.Value(fk_local_toning_blue_yellow), f);
  EXPECT_NEAR(c.Value(fk_local_toning_magenta_green), 0.0f, 1e-7f);
  c.SetParameter(fk_local_toning_hue, 138.75f);  // a quarter turn on
  EXPECT_NEAR(c.Value(fk_local_toning_blue_yellow), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(c.Value(fk_local_toning_magenta_green), f);
}

TEST(LocalCorrection, InactiveOrZeroAmountIsNeutralForEveryParameter) {
  fk_local_correction c(nullptr, fk_local_exposure, 0.5f);
  c.SetAmount(0.5f);
  EXPECT_FALSE(c.IsNeutral(fk_local_exposure));
  EXPECT_FLOAT_EQ(c.WeightedValue(fk_local_exposure), 0.25f);
  EXPECT_TRUE(c.IsNeutral(fk_local_contrast));
  EXPECT_FLOAT_EQ(c.WeightedValue(fk_local_contrast), 0.0f);

  fk_local_correction inactive = c;
  inactive.SetActive(false);
  fk_local_correction none = c;
  none.SetAmount(0.0f);
  for (uint32_t n = 0; n < fk_local_parameter_count; ++n) {
    EXPECT_TRUE(inactive.IsNeutral(n)) << n;
    EXPECT_TRUE(none.IsNeutral(n)) << n;
    EXPECT_FLOAT_EQ(inactive.WeightedValue(n), 0.0f);
  }
  fk_local_correction_list list;
  list.Append(inactive);
  list.Append(none);
  EXPECT_FALSE(list.UsesParameter(fk_local_exposure));
  EXPECT_FALSE(list.IsParameterUnset(fk_local_exposure));
  EXPECT_TRUE(list.IsParameterUnset(fk_local_clarity));
  list.Append(c);
  EXPECT_TRUE(list.UsesParameter(fk_local_exposure));
}

TEST(LocalCorrectionsSet, ListsByKindEqualityAndDigests) {
  fk_local_corrections a;
  EXPECT_THROW(a.List(3), dng_exception);
  EXPECT_THROW(a.CopyListFrom(2, fk_local_correction_list()), dng_exception);
  fk_local_correction c(nullptr, fk_local_saturation, -0.5f);
  a.List(fk_local_corrections::kGradientBased).Append(c);
  EXPECT_TRUE(a.UsesParameter(fk_local_saturation));
  EXPECT_FALSE(a.IsParameterUnset(fk_local_saturation));

  fk_local_corrections b;
  b.List(2).Append(c);  // the third list never counts
  EXPECT_NE(a, b);
  b.CopyListsFrom(a);
  EXPECT_EQ(a, b);

  // The digest follows the weighted value; corrections without masks are
  // left out except for the toning channel's full record.
  const dng_md5_fingerprint empty =
      fk_local_corrections().ParameterFingerprint(fk_local_saturation);
  EXPECT_EQ(a.ParameterFingerprint(fk_local_saturation), empty);
  EXPECT_NE(
      a.ParameterFingerprint(fk_local_toning_blue_yellow),
      fk_local_corrections().ParameterFingerprint(fk_local_toning_blue_yellow));

  b.List(fk_local_corrections::kGradientBased)[0].SetAmount(0.5f);
  EXPECT_NE(a, b);
  b.DisableLists();
  EXPECT_FALSE(b.ListsEnabled());
  a.CopyListsFrom(b);  // nothing enabled, nothing copied
  EXPECT_FLOAT_EQ(a.List(1)[0].Amount(), 1.0f);
  a.ClearLists();
  EXPECT_TRUE(a.List(1).IsEmpty());
}

TEST_F(LocalCorrections, AnEmptyListWritesNoArray) {
  writer.SetLocalCorrections("PaintBasedCorrections",
                             fk_local_correction_list());
  EXPECT_FALSE(xmp.HasProperty(kNS, "PaintBasedCorrections"));
}

}  // namespace local_corrections_test
