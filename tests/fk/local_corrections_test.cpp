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
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_xmp_settings_io.h"
#include "settings_test_support.h"
#include "xmp/XMPNamespaces.h"

namespace local_corrections_test {

constexpr const char* kNS = fktest::kSettingsNS;

class LocalCorrections : public fktest::SettingsRecordTest {
 protected:
  // One correction item under "PaintBasedCorrections[1]".
  void Field(const char* name, const char* text) {
    // XMP array items count from 1, and this path always names the first. MakeItem must have
    // created it beforehand.
    xmp.SetStructFieldValue(kNS, "PaintBasedCorrections[1]", kNS, name, text);
  }
  void MakeItem(const char* what = "Correction") {
    // This appends, so a second call would make item 2 while Field() went on writing to item 1.
    // Tests that need a fresh item remove the whole array first.
    xmp.AppendArrayItem(kNS, "PaintBasedCorrections", nullptr, false, true);
    Field("What", what);
  }
  bool Read(fk_local_correction_list& list) {
    // The result says whether the list could be read, not whether it holds anything: an array
    // whose only item is skipped gives true and an empty list, a missing array gives false.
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
  // Out-of-range values are treated in two ways: the amount of 2.5 is clamped to 1, while an
  // exposure of 1.5 and a toning saturation of -0.2 are dropped and stay unset.
  // LocalToningLuminance is read into the brightness.
  Field("CorrectionAmount", "2.5");
  Field("CorrectionActive", "false");
  Field("LocalExposure", "1.5");
  Field("LocalContrast", "-0.25");
  Field("LocalToningLuminance", "0.3");
  Field("LocalToningSaturation", "-0.2");
  ASSERT_TRUE(Read(list));
  // The count is asserted, not just expected, because list[0] is used right after it.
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
  // Values are written with six decimals, so 0.3 comes back as this text. The helper gives
  // "(none)" for a field that is absent.
  EXPECT_EQ(Value("GradientBasedCorrections[1]/fks:LocalBrightness"),
            "0.300000");
  EXPECT_EQ(Value("GradientBasedCorrections[1]/fks:LocalToningLuminance"),
            "(none)");
  EXPECT_EQ(Value("GradientBasedCorrections[1]/fks:What"), "Correction");
  EXPECT_EQ(Value("GradientBasedCorrections[1]/fks:CorrectionActive"), "false");
  EXPECT_EQ(Value("GradientBasedCorrections[1]/fks:LocalExposure"), "(none)");
  fk_local_correction_list again;
  ASSERT_TRUE(reader.GetLocalCorrections("GradientBasedCorrections", again));
  // The dropped values were never written, so reading back yields the same list, unset parameters
  // included.
  EXPECT_EQ(again, list);
  // Writing again replaces rather than appends.
  writer.SetLocalCorrections("GradientBasedCorrections", list);
  EXPECT_EQ(xmp.CountArrayItems(kNS, "GradientBasedCorrections"), 1);
}

TEST_F(LocalCorrections, AToningHueIsKeptAsReadWhenItIsANumber) {
  // A hue wraps: -5 degrees is 355 and is written back as -5.
  struct Case {
    // 1e300 is a finite double but too large for a float, so it is refused like the infinities,
    // while 1e30 fits. A hue outside 0 to 360, such as 725, is stored without being reduced.
    const char* text;
    bool read;
    float value;
  } cases[] = {{"120.5", true, 120.5f}, {"nan", false, 0},
               {"inf", false, 0},       {"-inf", false, 0},
               {"1e300", false, 0},     {"1e30", true, 1e30f},
               {"-5", true, -5.0f},     {"725", true, 725.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    xmp.RemoveProperty(kNS, "PaintBasedCorrections");
    MakeItem();
    Field("LocalToningHue", c.text);
    // With the saturation present, whether the toning pair gets derived depends only on the hue
    // being accepted.
    Field("LocalToningSaturation", "0.5");
    fk_local_correction_list list;
    ASSERT_TRUE(Read(list));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(!list[0].IsUnset(fk_local_toning_hue), c.read);
    if (c.read) {
      EXPECT_FLOAT_EQ(list[0].Value(fk_local_toning_hue), c.value);
      // Even a hue of 1e30 has to give a finite toning value, since the pair is what gets
      // rendered.
      EXPECT_TRUE(std::isfinite(list[0].Value(fk_local_toning_blue_yellow)));
      writer.SetLocalCorrections("GradientBasedCorrections", list);
      fk_local_correction_list again;
      ASSERT_TRUE(
          reader.GetLocalCorrections("GradientBasedCorrections", again));
      ASSERT_EQ(again.Count(), 1u);
      EXPECT_FLOAT_EQ(again[0].Value(fk_local_toning_hue), c.value);
    } else {
      EXPECT_TRUE(list[0].IsUnset(fk_local_toning_blue_yellow));
    }
  }
  // -5 degrees tones as 355 does.
  fk_local_correction a, b;
  // Saturation is set before hue here, so the pair must also be derived when the hue arrives last.
  for (fk_local_correction* c : {&a, &b})
    c->SetParameter(fk_local_toning_saturation, 0.5f);
  a.SetParameter(fk_local_toning_hue, -5.0f);
  b.SetParameter(fk_local_toning_hue, 355.0f);
  for (uint32_t n :
       {fk_local_toning_blue_yellow, fk_local_toning_magenta_green})
    EXPECT_NEAR(a.Value(n), b.Value(n), 1e-5f);
}

// A record with a brush, a graduated and a radial correction, and one
// clipped mask.
fk_local_corrections MaskedCorrections() {
  // The masks are chosen so that each carries something a reader or writer could lose: differing
  // dabs, a mask value of zero, a negative one, an angle, and clips with and without a second
  // mask.
  auto brush = MakeMask<fk_mask_paint>();
  brush->SetRadius(0.04);
  brush->SetFlow(1.0 / 9.0);
  brush->SetCenterWeight(0.5);
  for (int i = 0; i < 3; ++i) {
    fk_paint_dab dab;
    dab.center = dng_point_real64(0.25, (i + 1) / 10.0);
    // The last dab's radius differs from the brush's own 0.04 and only the middle dab is
    // auto-masked, so both have to be kept per dab.
    dab.radius = i == 2 ? 0.06f : 0.04f;
    dab.flow = float(1.0 / 9.0);
    dab.centerWeight = 0.5f;
    dab.autoMask = i == 1;
    brush->AppendDab(dab);
  }
  auto eraser = MakeMask<fk_mask_paint>();
  eraser->AppendDab(brush->Dab(0));
  // A mask value of zero must survive as an explicit value and not be taken for one that is
  // missing.
  eraser->SetMaskValue(0.0);
  auto gradient = MakeMask<fk_mask_gradient>();
  gradient->SetZeroPoint(dng_point_real64(0.2, 0.5));
  gradient->SetFullPoint(dng_point_real64(0.6, 0.5));
  auto radial = MakeMask<fk_mask_ellipse>();
  radial->SetCenter(dng_point_real64(0.5, 0.4));
  radial->SetRadii(dng_point_real64(0.3, 0.2));
  radial->SetAngle(15.0);
  radial->SetCenterValue(1.0);
  radial->SetMaskValue(-1.0);

  fk_local_corrections set;
  fk_local_correction painted(brush, fk_local_exposure, 0.5f);
  painted.AddMask(eraser);
  set.List(fk_local_corrections::kPaintBased).Append(painted);
  fk_local_correction graduated(gradient, fk_local_contrast, -0.25f);
  graduated.SetAmount(0.75f);
  set.List(fk_local_corrections::kGradientBased).Append(graduated);
  // This becomes item 1 of the gradient-based list, behind the graduated correction. Its three
  // masks are the ellipse, a clip of the gradient by the ellipse, and a clip with nothing to clip
  // by.
  fk_local_correction round(radial, fk_local_toning_hue, 200.0f);
  round.SetParameter(fk_local_toning_saturation, 0.5f);
  round.AddMask(MakeMask<fk_mask_clip>(gradient, radial));
  round.AddMask(MakeMask<fk_mask_clip>(radial, nullptr));
  set.List(fk_local_corrections::kGradientBased).Append(round);
  return set;
}

TEST_F(LocalCorrections, MasksSurviveReadWriteRead) {
  fk_adjust_set written;
  written.fLocalCorrections = MaskedCorrections();
  written.Write(writer, false, false, true);
  EXPECT_EQ(Value("PaintBasedCorrections[1]/fks:CorrectionMasks[1]/fks:What"),
            "Mask/Paint");
  // XMP paths count from 1, so this is the second correction's second mask: the clip, whose inner
  // mask is the gradient.
  EXPECT_EQ(Value("GradientBasedCorrections[2]/fks:CorrectionMasks[2]/fks:Mask/"
                  "fks:What"),
            "Mask/Gradient");
  // The third mask was built with a null clip, so no Clip field is written for it.
  EXPECT_EQ(Value("GradientBasedCorrections[2]/fks:CorrectionMasks[3]/fks:Clip/"
                  "fks:What"),
            "(none)");

  fk_adjust_set first;
  first.Read(reader, true);
  EXPECT_EQ(first.fLocalCorrections, written.fLocalCorrections);

  // The second packet is written from what was read, not from the original, so anything lost on
  // the way in would be missing from the final comparison.
  dng_xmp again(DefaultMemoryAllocator());
  fk_xmp_params_writer againWriter(again, kNS);
  first.Write(againWriter, false, false, true);
  fk_xmp_params_reader againReader(again, kNS);
  fk_adjust_set second;
  second.Read(againReader, true);
  EXPECT_EQ(second.fLocalCorrections, written.fLocalCorrections);

  // Mask by mask, with the values the order leaves to the lists.
  const fk_local_correction& round =
      second.fLocalCorrections.List(fk_local_corrections::kGradientBased)[1];
  ASSERT_EQ(round.Masks().size(), 3u);
  EXPECT_EQ(round.Masks()[0]->MaskValue(), -1.0);
  // The cast is not checked at run time. It relies on MaskedCorrections() putting the ellipse
  // first among this correction's masks.
  EXPECT_EQ(static_cast<const fk_mask_ellipse&>(*round.Masks()[0]).Angle(),
            15.0);
  const fk_local_correction& painted =
      second.fLocalCorrections.List(fk_local_corrections::kPaintBased)[0];
  EXPECT_EQ(painted.Masks()[1]->MaskValue(), 0.0);
  // One auto-masked dab among three is enough to make the whole paint mask depend on the image.
  EXPECT_TRUE(painted.Masks()[0]->DependsOnImage());
  EXPECT_EQ(second.fLocalCorrections.ParameterFingerprint(fk_local_exposure),
            written.fLocalCorrections.ParameterFingerprint(fk_local_exposure));
}

std::string Packet(const dng_xmp& xmp) {
  const auto block = xmp.SerializeToBlock(false, 0, 0, false);
  // The length is passed along with the pointer, so the string takes the whole block and does not
  // rely on a terminating zero.
  return std::string(reinterpret_cast<const char*>(block->Buffer_uint8()),
                     block->ByteCount());
}

TEST_F(LocalCorrections, ACorrectionThatCannotBeReadIsWrittenBackAsItWas) {
  // List 1 is the gradient-based one. It is kept by value because the record it comes from is a
  // temporary that ends with this statement.
  const fk_local_correction_list list = MaskedCorrections().List(1);
  writer.SetLocalCorrections("PaintBasedCorrections", list);
  // The second correction's radial mask loses its angle.
  xmp.RemoveProperty(
      kNS, "PaintBasedCorrections[2]/fks:CorrectionMasks[1]/fks:Angle");
  // The snapshot is taken after the angle is removed, so the comparison further down is with the
  // damaged packet, not the complete one.
  const std::string before = Packet(xmp);

  fk_local_correction_list read;
  ASSERT_TRUE(Read(read));
  // The unreadable correction keeps its place in the list, so the indices still match those in the
  // packet.
  ASSERT_EQ(read.Count(), 2u);
  EXPECT_EQ(read[0], list[0]);
  ASSERT_TRUE(read[1].KeptItem());
  // A kept item carries its stored form for writing back but must affect no parameter, or an
  // unreadable correction would change the rendering.
  for (uint32_t n = 0; n < fk_local_parameter_count; ++n)
    EXPECT_TRUE(read[1].IsNeutral(n)) << n;
  // Nor does it change what the render's caches are keyed by.
  fk_local_corrections withKept;
  withKept.CopyListFrom(fk_local_corrections::kGradientBased, read);
  fk_local_corrections readable;
  readable.List(fk_local_corrections::kGradientBased).Append(read[0]);
  // The toning digest is the strictest one to compare, because it also covers corrections without
  // masks; a kept item that counted at all would be likeliest to show here.
  EXPECT_EQ(withKept.ParameterFingerprint(fk_local_toning_blue_yellow),
            readable.ParameterFingerprint(fk_local_toning_blue_yellow));

  // Written over the record it came from, the packet is what it was.
  writer.SetLocalCorrections("PaintBasedCorrections", read);
  EXPECT_EQ(Packet(xmp), before);
  fk_local_correction_list again;
  ASSERT_TRUE(Read(again));
  EXPECT_EQ(again, read);
  // The list still holds two corrections from the read above, yet a missing array is reported as
  // false.
  EXPECT_FALSE(reader.GetLocalCorrections("Absent", again));
}

TEST_F(LocalCorrections, AMaskOfAnUnknownKindTravelsWithItsCorrection) {
  MakeItem();
  // The exposure itself is readable. The unknown mask alone makes the whole correction a kept
  // item, because applying it without its mask would change what it covers.
  Field("LocalExposure", "0.5");
  xmp.AppendArrayItem(kNS, "PaintBasedCorrections[1]/fks:CorrectionMasks",
                      nullptr, false, true);
  const char* mask = "PaintBasedCorrections[1]/fks:CorrectionMasks[1]";
  xmp.SetStructFieldValue(kNS, mask, kNS, "What", "Mask/Spiral");
  xmp.SetStructFieldValue(kNS, mask, kNS, "Turns", "3");
  // This field belongs to another namespace, so carrying the item over must copy more than the
  // settings' own fields.
  xmp.SetStructFieldValue(kNS, mask, kXMP_NS_DC, "format", "spiral/v2");

  fk_local_correction_list read;
  ASSERT_TRUE(Read(read));
  ASSERT_EQ(read.Count(), 1u);
  ASSERT_TRUE(read[0].KeptItem());
  // The stored item still says LocalExposure 0.5, but as a kept item it does not count as using
  // the parameter.
  EXPECT_FALSE(read.UsesParameter(fk_local_exposure));

  // Into a record that has no such list yet, behind a readable one.
  fk_local_correction_list both = MaskedCorrections().List(0);
  // The readable correction becomes item 1 and the kept one item 2, so a kept item is also tested
  // away from the front of an array.
  both.Append(read[0]);
  dng_xmp other(DefaultMemoryAllocator());
  fk_xmp_params_writer otherWriter(other, kNS);
  otherWriter.SetLocalCorrections("GradientBasedCorrections", both);
  otherWriter.SetLocalCorrections("PaintBasedCorrections", read);
  auto value = [&](const char* path) {
    dng_utf8_string s;
    return other.GetStringValue(kNS, path, s) ? std::string(s.Text())
                                              : std::string("(none)");
  };
  for (const char* item :
       {"GradientBasedCorrections[2]", "PaintBasedCorrections[1]"}) {
    SCOPED_TRACE(item);
    const std::string masks = std::string(item) + "/fks:CorrectionMasks[1]";
    // The text is still "0.5" and not "0.500000", which shows that the stored item was copied and
    // not formatted again from a number.
    EXPECT_EQ(value((std::string(item) + "/fks:LocalExposure").c_str()), "0.5");
    EXPECT_EQ(value((masks + "/fks:What").c_str()), "Mask/Spiral");
    EXPECT_EQ(value((masks + "/fks:Turns").c_str()), "3");
    dng_utf8_string format;
    EXPECT_TRUE(other.GetStructFieldValue(kNS, masks.c_str(), kXMP_NS_DC,
                                          "format", format));
    EXPECT_STREQ(format.Text(), "spiral/v2");
  }
  fk_xmp_params_reader otherReader(other, kNS);
  fk_local_correction_list back;
  ASSERT_TRUE(
      otherReader.GetLocalCorrections("GradientBasedCorrections", back));
  EXPECT_EQ(back, both);
}

TEST(LocalCorrection, TheToningPairFollowsHueAndSaturation) {
  fk_local_correction c;
  // A hue without a saturation is not enough to derive the pair, so both values stay unset until
  // the saturation is set.
  c.SetParameter(fk_local_toning_hue, 48.75f);
  EXPECT_TRUE(c.IsUnset(fk_local_toning_blue_yellow));
  EXPECT_TRUE(c.IsUnset(fk_local_toning_magenta_green));
  c.SetParameter(fk_local_toning_saturation, 0.5f);
  // This works out to 0.96875 / 1.87187 = 0.51753. The same magnitude moves to the magenta-green
  // value once the hue is turned by 90 degrees, from 48.75 to 138.75.
  const float f = 1.0f * 0.5f * 1.9375f / std::sqrt(3.75390625f - 0.25f);
  EXPECT_FLOAT_EQ(c.Value(fk_local_toning_blue_yellow), f);
  EXPECT_NEAR(c.Value(fk_local_toning_magenta_green), 0.0f, 1e-7f);
  c.SetParameter(fk_local_toning_hue, 138.75f);  // a quarter turn on
  EXPECT_NEAR(c.Value(fk_local_toning_blue_yellow), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(c.Value(fk_local_toning_magenta_green), f);
}

TEST(LocalCorrection, InactiveOrZeroAmountIsNeutralForEveryParameter) {
  // No mask is needed here: neutrality and the weighted value depend on the active flag, the
  // amount and the parameter values.
  fk_local_correction c(nullptr, fk_local_exposure, 0.5f);
  c.SetAmount(0.5f);
  EXPECT_FALSE(c.IsNeutral(fk_local_exposure));
  // The weighted value is the amount times the parameter: 0.5 * 0.5 = 0.25. A parameter that was
  // never set weighs 0 and is neutral.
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
  // Unset and unused are different things: both corrections do hold an exposure, so it is not
  // unset, but neither has any effect, so the list does not use it. Clarity was never given at
  // all.
  EXPECT_FALSE(list.IsParameterUnset(fk_local_exposure));
  EXPECT_TRUE(list.IsParameterUnset(fk_local_clarity));
  list.Append(c);
  EXPECT_TRUE(list.UsesParameter(fk_local_exposure));
}

TEST(LocalCorrectionsSet, ListsByKindEqualityAndDigests) {
  fk_local_corrections a;
  // List() accepts indices 0 to 2, while CopyListFrom() refuses 2 as well and takes only the
  // paint-based and gradient-based kinds.
  EXPECT_THROW(a.List(3), dng_exception);
  EXPECT_THROW(a.CopyListFrom(2, fk_local_correction_list()), dng_exception);
  fk_local_correction c(nullptr, fk_local_saturation, -0.5f);
  a.List(fk_local_corrections::kGradientBased).Append(c);
  EXPECT_TRUE(a.UsesParameter(fk_local_saturation));
  EXPECT_FALSE(a.IsParameterUnset(fk_local_saturation));

  fk_local_corrections b;
  b.List(2).Append(c);  // the third list never counts
  // The records differ because only a has a gradient-based correction; the same correction in b's
  // third list does not make up for it.
  EXPECT_NE(a, b);
  b.CopyListsFrom(a);
  EXPECT_EQ(a, b);

  // The digest follows the weighted value; corrections without masks are
  // left out except for the toning channel's full record.
  const dng_md5_fingerprint empty =
      fk_local_corrections().ParameterFingerprint(fk_local_saturation);
  // The correction in a has no mask, so for saturation the record digests like an empty one.
  EXPECT_EQ(a.ParameterFingerprint(fk_local_saturation), empty);
  EXPECT_NE(
      a.ParameterFingerprint(fk_local_toning_blue_yellow),
      fk_local_corrections().ParameterFingerprint(fk_local_toning_blue_yellow));

  // The amount is part of equality, and 0.5 also marks b's version of the correction for the copy
  // check below.
  b.List(fk_local_corrections::kGradientBased)[0].SetAmount(0.5f);
  EXPECT_NE(a, b);
  b.DisableLists();
  EXPECT_FALSE(b.ListsEnabled());
  a.CopyListsFrom(b);  // nothing enabled, nothing copied
  // The amount is still 1, not the 0.5 held by b, so copying from a record with its lists disabled
  // leaves the target as it was.
  EXPECT_FLOAT_EQ(a.List(1)[0].Amount(), 1.0f);
  a.ClearLists();
  EXPECT_TRUE(a.List(1).IsEmpty());
}

TEST_F(LocalCorrections, AnEmptyListWritesNoArray) {
  // An empty list must leave the property absent, not present with no items, because a read tells
  // the two apart.
  writer.SetLocalCorrections("PaintBasedCorrections",
                             fk_local_correction_list());
  EXPECT_FALSE(xmp.HasProperty(kNS, "PaintBasedCorrections"));
}

}  // namespace local_corrections_test
