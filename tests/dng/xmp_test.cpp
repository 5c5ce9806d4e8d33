/*
 * Exercises dng_xmp, which reads and writes XMP properties as typed values and keeps them in step
 * with native metadata. The fixture holds one dng_xmp per test, and Value and Items turn its
 * properties into text for comparison. In the synchronisation tests a native value meets a
 * property, and the options decide which side wins and what is written back. The IPTC tests put a
 * dng_metadata beside the XMP: IptcBlock makes the legacy block, and the digest stored in the XMP
 * tells SyncIPTC whether that block is already known. The last two tests go the other way and turn
 * XMP into an IPTC block and into a tag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dng/base/dng_date_time.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_resolution.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_writer.h"
#include "dng/metadata/dng_iptc.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/metadata/dng_xmp.h"
#include "xmp_test_util.h"

namespace xmp_test {

dng_utf8_string Text(const char* s) {
  dng_utf8_string t;
  t.AssignText(s);
  return t;
}

class DngXmp : public ::testing::Test {
 protected:
  // Keeps a property that cannot be read as a string apart from one that holds an empty text.
  std::string Value(const char* ns, const char* path) const {
    dng_utf8_string s;
    if (!xmp.GetStringValue(ns, path, s)) return "(none)";
    return s.Text();
  }

  // Joins the items with a bar, so three items of 16 read as 16|16|16. A failed list read gives
  // "(none)", which differs from the empty text of a list without items.
  std::string Items(const char* ns, const char* path) const {
    dng_utf8_string_list list;
    if (!xmp.GetStringListValue(ns, path, list)) return "(none)";
    std::string all;
    for (uint32_t i = 0; i < list.Count(); ++i)
      all += std::string(i ? "|" : "") + list[i].Text();
    return all;
  }

  // Google Test constructs the fixture anew for each test, so no property carries over from one
  // test to the next.
  dng_xmp xmp{DefaultMemoryAllocator()};
};

// Typed values ----------------------------------------------------------------

TEST_F(DngXmp, TypedReadersAcceptOnlyTheirForm) {
  // The two expected values only count where the matching Ok flag is true.
  struct Case {
    const char* text;
    bool boolOk;
    bool boolValue;
    bool int32Ok;
    int32_t int32Value;
    bool uratOk;
  };
  // Each text is offered to three readers. The integer reader takes the leading number and ignores
  // what follows, so 3/4 gives 3. The rational reader needs both parts and a denominator other
  // than zero, so -12 and 1/0 fail there. The boolean reader takes true and false in the upper or
  // lower case shown, but not yes.
  const Case cases[] = {
      {"TRUE", true, true, false, 0, false},
      {"false", true, false, false, 0, false},
      {"yes", false, false, false, 0, false},
      {"-12", false, false, true, -12, false},
      {"+7", false, false, true, 7, false},
      {"3/4", false, false, true, 3, true},
      {"1/0", false, false, true, 1, false},
      {"", false, false, false, 0, false},
  };
  for (const Case& c : cases) {
    xmp.SetStringValue(kXMP_NS_XMP, "Rating", c.text);
    bool b = false;
    EXPECT_EQ(xmp.GetBooleanValue(kXMP_NS_XMP, "Rating", b), c.boolOk)
        << c.text;
    if (c.boolOk) {
      EXPECT_EQ(b, c.boolValue) << c.text;
    }
    // 99 here and 5/6 below are marker values: a reader that fails must leave the caller's
    // variable as it was.
    int32_t i = 99;
    EXPECT_EQ(xmp.GetInt32Value(kXMP_NS_XMP, "Rating", i), c.int32Ok) << c.text;
    EXPECT_EQ(i, c.int32Ok ? c.int32Value : 99) << c.text;
    dng_ratio_u32 r(5, 6);
    EXPECT_EQ(xmp.GetURationalValue(kXMP_NS_XMP, "Rating", r), c.uratOk)
        << c.text;
    if (!c.uratOk) {
      EXPECT_EQ(r, dng_ratio_u32(5, 6)) << c.text;
    }
  }
  dng_ratio_s32 s;
  xmp.SetStringValue(kXMP_NS_XMP, "Rating", "-3/2");
  ASSERT_TRUE(xmp.GetSRationalValue(kXMP_NS_XMP, "Rating", s));
  EXPECT_EQ(s, dng_ratio_s32(-3, 2));
  double real = 0;
  // The real reader also stops at the slash, so -3/2 gives -3 and not -1.5.
  ASSERT_TRUE(xmp.GetRealValue(kXMP_NS_XMP, "Rating", real));
  EXPECT_EQ(real, -3.0);
  EXPECT_FALSE(xmp.GetRealValue(kXMP_NS_XMP, "Absent", real));
}

TEST_F(DngXmp, WritersUseFixedForms) {
  struct RealCase {
    double value;
    uint32_t places;
    bool trim;
    bool plus;
    const char* text;
  };
  // The places set the number of decimals, trimming removes trailing zeros and then a bare point,
  // and the plus flag marks positive values only. So 2.0 with two places is 2.00 and trims to 2,
  // while 100 with no places keeps its zeros because they are not decimals. 0.126 is rounded to
  // 0.13, and zero gets no plus.
  const RealCase reals[] = {
      {1.5, 3, true, false, "1.5"},   {1.5, 3, true, true, "+1.5"},
      {-1.5, 3, true, true, "-1.5"},  {1.5, 3, false, false, "1.500"},
      {2.0, 2, true, false, "2"},     {0.0, 2, true, true, "0"},
      {100.0, 0, true, false, "100"}, {0.126, 2, false, false, "0.13"},
  };
  for (const RealCase& c : reals) {
    xmp.SetRealValue(kXMP_NS_FennickSettings, "Exposure", c.value, c.places,
                     c.trim, c.plus);
    EXPECT_EQ(Value(kXMP_NS_FennickSettings, "Exposure"), c.text) << c.value;
  }

  xmp.SetInt32Value(kXMP_NS_FennickSettings, "Tint", 5, true);
  EXPECT_EQ(Value(kXMP_NS_FennickSettings, "Tint"), "+5");
  // Zero gets no sign here either, the same rule as for real values.
  xmp.SetInt32Value(kXMP_NS_FennickSettings, "Tint", 0, true);
  EXPECT_EQ(Value(kXMP_NS_FennickSettings, "Tint"), "0");
  xmp.SetInt32Value(kXMP_NS_FennickSettings, "Tint", -3, true);
  EXPECT_EQ(Value(kXMP_NS_FennickSettings, "Tint"), "-3");
  // Lies above the range of a signed 32-bit integer, so a detour through one would show up as a
  // wrong text.
  xmp.SetUInt32Value(kXMP_NS_TIFF, "Orientation", 4000000000u);
  EXPECT_EQ(Value(kXMP_NS_TIFF, "Orientation"), "4000000000");
  xmp.SetBooleanValue(kXMP_NS_FennickSettings, "AutoTone", true);
  EXPECT_EQ(Value(kXMP_NS_FennickSettings, "AutoTone"), "True");
  // The fraction is stored as given: 28/10 is not reduced to 14/5.
  xmp.SetURationalValue(kXMP_NS_EXIF, "FNumber", dng_ratio_u32(28, 10));
  EXPECT_EQ(Value(kXMP_NS_EXIF, "FNumber"), "28/10");
  xmp.SetSRationalValue(kXMP_NS_EXIF, "ExposureBiasValue",
                        dng_ratio_s32(-2, 3));
  EXPECT_EQ(Value(kXMP_NS_EXIF, "ExposureBiasValue"), "-2/3");
}

TEST_F(DngXmp, Fingerprints) {
  dng_md5_fingerprint f;
  // Bytes A0 to AF are all different, so a swapped or missing byte would show in the text, and
  // they cover the upper-case hex digits.
  for (int i = 0; i < 16; ++i) f.data[i] = uint8_t(0xA0 + i);
  xmp.SetFingerprintValue(kXMP_NS_Graviel, "LegacyIPTCDigest", f);
  EXPECT_EQ(Value(kXMP_NS_Graviel, "LegacyIPTCDigest"),
            "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
  dng_md5_fingerprint back;
  ASSERT_TRUE(
      xmp.GetFingerprintValue(kXMP_NS_Graviel, "LegacyIPTCDigest", back));
  EXPECT_EQ(back, f);
  EXPECT_EQ(xmp.GetLegacyIPTCDigest(), f);

  // The first text has 31 digits instead of 32, and the second begins with G, which is no hex
  // digit. The output starts as a valid fingerprint to show that a failed read does not touch it.
  for (const char* bad :
       {"A0A1A2A3A4A5A6A7A8A9AAABACADAEA", "G0A1A2A3A4A5A6A7A8A9AAABACADAEAF",
        "00000000000000000000000000000000"}) {
    xmp.SetStringValue(kXMP_NS_Graviel, "LegacyIPTCDigest", bad);
    dng_md5_fingerprint out = f;
    EXPECT_FALSE(
        xmp.GetFingerprintValue(kXMP_NS_Graviel, "LegacyIPTCDigest", out))
        << bad;
    EXPECT_EQ(out, f);
  }

  // Writing a default-constructed fingerprint removes the property instead of storing it, and the
  // missing property then reads back as a null digest.
  xmp.SetFingerprintValue(kXMP_NS_Graviel, "LegacyIPTCDigest",
                          dng_md5_fingerprint());
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_Graviel, "LegacyIPTCDigest"));
  EXPECT_TRUE(xmp.GetLegacyIPTCDigest().IsNull());
}

// The synchronisation rule ----------------------------------------------------

TEST_F(DngXmp, SyncStringFollowsTheOptions) {
  // The result is true when the XMP side supplied the text, and false when the native value was
  // kept or neither side had one.
  struct Case {
    const char* native;
    const char* xmpText;  // null: absent
    uint32_t options;
    bool result;
    const char* nativeAfter;
    const char* xmpAfter;
  };
  // A native text that is not empty wins, unless xmpFirst is given without nativeFirst. An empty
  // one takes the XMP text, except under nativeOnly, which deletes the property. A winning native
  // text is written to the XMP. With asciiOnly the accented text reaches the native side as Cafe,
  // or not at all when nativeFirst is set too, while the XMP keeps its accent in both rows.
  const Case cases[] = {
      {"Native", "Xmp", dng_xmp::nativeFirst, false, "Native", "Native"},
      {"", "Xmp", dng_xmp::nativeFirst, true, "Xmp", "Xmp"},
      {"", nullptr, dng_xmp::nativeFirst, false, "", "(none)"},
      {"Native", "Xmp", dng_xmp::xmpFirst, true, "Xmp", "Xmp"},
      {"Native", nullptr, dng_xmp::xmpFirst, false, "Native", "Native"},
      {"Native", "Xmp", dng_xmp::xmpFirst | dng_xmp::nativeFirst, false,
       "Native", "Native"},
      {"Native", "Xmp", 0, false, "Native", "Native"},
      {"", "Xmp", 0, true, "Xmp", "Xmp"},
      {"Native", "Xmp", dng_xmp::nativeOnly, false, "Native", "Native"},
      {"", "Xmp", dng_xmp::nativeOnly, false, "", "(none)"},
      {"", "Caf\xC3\xA9", dng_xmp::nativeFirst | dng_xmp::asciiOnly, true, "",
       "Caf\xC3\xA9"},
      {"", "Caf\xC3\xA9", dng_xmp::asciiOnly, true, "Cafe", "Caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    dng_xmp x(DefaultMemoryAllocator());
    if (c.xmpText) x.SetStringValue(kXMP_NS_TIFF, "Make", c.xmpText);
    dng_utf8_string native = Text(c.native);
    EXPECT_EQ(x.SyncString(kXMP_NS_TIFF, "Make", native, c.options), c.result)
        << c.native << " " << c.options;
    EXPECT_STREQ(native.Text(), c.nativeAfter) << c.native << " " << c.options;
    dng_utf8_string after;
    // The std::string on the other side makes this a comparison of characters; two plain pointers
    // would be compared by address.
    EXPECT_EQ(
        x.GetStringValue(kXMP_NS_TIFF, "Make", after) ? after.Text() : "(none)",
        std::string(c.xmpAfter))
        << c.native << " " << c.options;
  }
}

TEST_F(DngXmp, SyncOfNumbersAndRationals) {
  // A zero denominator is unset: nativeOnly deletes the property.
  xmp.SetStringValue(kXMP_NS_EXIF, "FocalLength", "50/1");
  dng_ratio_u32 focal;
  EXPECT_FALSE(xmp.SyncURational(kXMP_NS_EXIF, "FocalLength", focal,
                                 dng_xmp::nativeOnly));
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_EXIF, "FocalLength"));

  // Set again, because the nativeOnly call has just deleted it.
  xmp.SetStringValue(kXMP_NS_EXIF, "FocalLength", "50/1");
  EXPECT_TRUE(xmp.SyncURational(kXMP_NS_EXIF, "FocalLength", focal,
                                dng_xmp::nativeFirst));
  EXPECT_EQ(focal, dng_ratio_u32(50, 1));

  // An unreadable text leaves the unset value alone and writes nothing.
  xmp.SetStringValue(kXMP_NS_EXIF, "ExposureBiasValue", "1/0");
  dng_ratio_s32 bias;
  EXPECT_FALSE(xmp.SyncSRational(kXMP_NS_EXIF, "ExposureBiasValue", bias,
                                 dng_xmp::nativeFirst));
  EXPECT_EQ(bias.d, 0);
  EXPECT_EQ(Value(kXMP_NS_EXIF, "ExposureBiasValue"), "1/0");

  uint32_t mode = 3;
  // No uint32_t value means unset by itself, so the caller says so with a flag. With false, the 3
  // is a real value and is written. With true below, 0xFFFFFFFF counts as unset and is replaced by
  // the stored 3.
  EXPECT_FALSE(xmp.SyncUInt32(kXMP_NS_EXIF, "MeteringMode", mode, false,
                              dng_xmp::nativeFirst));
  EXPECT_EQ(Value(kXMP_NS_EXIF, "MeteringMode"), "3");
  uint32_t unset = 0xFFFFFFFFu;
  EXPECT_TRUE(xmp.SyncUInt32(kXMP_NS_EXIF, "MeteringMode", unset, true,
                             dng_xmp::nativeFirst));
  EXPECT_EQ(unset, 3u);
}

TEST_F(DngXmp, SyncUInt32ArrayRebuildsTheValues) {
  // The count decides how much is written, not the array size, so the two zeros at the end do not
  // reach the XMP.
  uint32_t values[4] = {7, 8, 0, 0};
  uint32_t count = 2;
  EXPECT_FALSE(xmp.SyncUInt32Array(kXMP_NS_EXIF, "SubjectArea", values, count,
                                   4, dng_xmp::nativeFirst));
  EXPECT_EQ(Items(kXMP_NS_EXIF, "SubjectArea"), "7|8");

  // Items that do not read are skipped; the values beyond are zeroed.
  dng_utf8_string_list list;
  for (const char* item : {"10", "x", "30", "40", "50", "60"})
    list.Append(Text(item));
  xmp.SetStringListValue(kXMP_NS_EXIF, "SubjectArea", list, false);
  uint32_t read[4] = {1, 2, 3, 4};
  // A count of 0 marks the native side as empty, which lets the XMP items in even under
  // nativeFirst.
  uint32_t readCount = 0;
  // Six items meet four slots. The x is skipped without using a slot, so 10, 30, 40 and 50 are
  // taken and 60 finds no room.
  EXPECT_TRUE(xmp.SyncUInt32Array(kXMP_NS_EXIF, "SubjectArea", read, readCount,
                                  4, dng_xmp::nativeFirst));
  EXPECT_EQ(readCount, 4u);
  EXPECT_EQ(read[0], 10u);
  EXPECT_EQ(read[1], 30u);
  EXPECT_EQ(read[3], 50u);
}

TEST_F(DngXmp, SyncStringListDropsAMalformedArrayFirst) {
  xmp.SetStringValue(kXMP_NS_DC, "creator", "not a list");
  dng_utf8_string_list list;
  // The simple text cannot be read as a list and is removed even though there is no native list to
  // take its place. Nothing was read, so the result is false.
  EXPECT_FALSE(xmp.SyncStringList(kXMP_NS_DC, "creator", list, false,
                                  dng_xmp::nativeFirst));
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_DC, "creator"));

  list.Append(Text("Ann"));
  xmp.SyncStringList(kXMP_NS_DC, "creator", list, false, dng_xmp::nativeFirst);
  EXPECT_EQ(Items(kXMP_NS_DC, "creator"), "Ann");
}

// Image-level members ---------------------------------------------------------

TEST_F(DngXmp, ImageTags) {
  // The sample count comes first and the bit depth second; the depth is repeated as one list item
  // for each sample.
  xmp.SetSampleInfo(3, 16);
  EXPECT_EQ(Items(kXMP_NS_TIFF, "BitsPerSample"), "16|16|16");
  EXPECT_EQ(Value(kXMP_NS_TIFF, "SamplesPerPixel"), "3");
  // The height comes first: 1182 goes to the length and the Y dimension, 1888 to the width and the
  // X dimension. Swapped arguments would compile without complaint.
  xmp.SetImageSize(1182, 1888);
  EXPECT_EQ(Value(kXMP_NS_TIFF, "ImageWidth"), "1888");
  EXPECT_EQ(Value(kXMP_NS_TIFF, "ImageLength"), "1182");
  EXPECT_EQ(Value(kXMP_NS_EXIF, "PixelXDimension"), "1888");
  EXPECT_EQ(Value(kXMP_NS_EXIF, "PixelYDimension"), "1182");
  dng_resolution resolution;
  resolution.fXResolution = dng_ratio_u32(300, 1);
  resolution.fYResolution = dng_ratio_u32(240, 1);
  resolution.fResolutionUnit = 2;
  xmp.SetResolution(resolution);
  EXPECT_EQ(Value(kXMP_NS_TIFF, "XResolution"), "300/1");
  EXPECT_EQ(Value(kXMP_NS_TIFF, "YResolution"), "240/1");
  EXPECT_EQ(Value(kXMP_NS_TIFF, "ResolutionUnit"), "2");
  // Sets up the removal below: the interpretation and the colour mode have to go, the orientation
  // has to stay.
  xmp.SetPhotometricInterpretation(2);
  xmp.SetStringValue(kXMP_NS_Graviel, "ColorMode", "3");
  xmp.SetTiffOrientation(
      dng_image_orientation(dng_image_orientation::kRotate90CW));

  xmp.RemoveTiffImageTags();
  for (const char* name : {"ImageWidth", "ImageLength", "BitsPerSample",
                           "SamplesPerPixel", "PhotometricInterpretation",
                           "XResolution", "YResolution", "ResolutionUnit"})
    EXPECT_FALSE(xmp.HasProperty(kXMP_NS_TIFF, name)) << name;
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_Graviel, "ColorMode"));
  // These two survive the removal, although SetImageSize wrote the EXIF dimensions together with
  // the TIFF ones.
  EXPECT_TRUE(xmp.HasProperty(kXMP_NS_TIFF, "Orientation"));
  EXPECT_TRUE(xmp.HasProperty(kXMP_NS_EXIF, "PixelXDimension"));
}

TEST_F(DngXmp, Orientation) {
  EXPECT_FALSE(xmp.HasOrientation());
  EXPECT_EQ(xmp.GetOrientation(), dng_image_orientation::Normal());
  // TIFF orientations run from 1 to 8, so 0 and 9 lie just outside, and the third text is no
  // number. GetOrientation falls back to normal for all of them, which means that only
  // HasOrientation can tell an unusable value from a stored normal one.
  for (const char* bad : {"0", "9", "six"}) {
    xmp.SetStringValue(kXMP_NS_TIFF, "Orientation", bad);
    EXPECT_FALSE(xmp.HasOrientation()) << bad;
    EXPECT_EQ(xmp.GetOrientation(), dng_image_orientation::Normal()) << bad;
  }
  xmp.SetStringValue(kXMP_NS_TIFF, "Orientation", "6");
  EXPECT_TRUE(xmp.HasOrientation());
  EXPECT_EQ(xmp.GetOrientation(), dng_image_orientation::FromTiffValue(6));
  xmp.SetTiffOrientation(dng_image_orientation::FromTiffValue(8));
  EXPECT_EQ(Value(kXMP_NS_TIFF, "Orientation"), "8");
  xmp.RemoveTiffOrientation();
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_TIFF, "Orientation"));
}

TEST_F(DngXmp, DropMalformedLists) {
  // These two hold simple values where a list is expected and must go. SupplementalCategories
  // below is a real array and must stay.
  xmp.SetStringValue(kXMP_NS_DC, "creator", "plain");
  xmp.SetStringValue(kXMP_NS_Graviel, "Keywords", "plain");
  xmp.AppendArrayItem(kXMP_NS_Graviel, "SupplementalCategories", "ok", true);
  xmp.DropMalformedLists();
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_DC, "creator"));
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_Graviel, "Keywords"));
  EXPECT_EQ(Items(kXMP_NS_Graviel, "SupplementalCategories"), "ok");
}

TEST_F(DngXmp, CloneSharesTheTree) {
  xmp.SetStringValue(kXMP_NS_DC, "format", "a");
  // The clone is a new object on the same tree, so the write of b reaches both. Only after
  // MakeMetaPrivate does the write of c stay with the copy.
  std::unique_ptr<dng_xmp> copy = xmp.Clone();
  copy->SetStringValue(kXMP_NS_DC, "format", "b");
  EXPECT_EQ(Value(kXMP_NS_DC, "format"), "b");
  copy->MakeMetaPrivate();
  copy->SetStringValue(kXMP_NS_DC, "format", "c");
  EXPECT_EQ(Value(kXMP_NS_DC, "format"), "b");
}

TEST_F(DngXmp, DateTimeIsWrittenAsISO8601) {
  dng_calendar_time_info info;
  dng_calendar_time t;
  t.Set(2010, 10, 14, 9, 5, 30);
  info.SetDateTime(t);
  dng_time_zone zone;
  zone.SetOffsetHours(2);
  info.SetZone(zone);
  // The time is written as local time with its zone appended: 09:05:30 at two hours ahead stays
  // 09:05:30 and is not converted to UTC.
  xmp.UpdateDateTime(info);
  EXPECT_EQ(Value(kXMP_NS_TIFF, "DateTime"), "2010-10-14T09:05:30+02:00");
}

// IPTC ------------------------------------------------------------------------

// A block with `zeros` zero bytes after its last dataset.
std::unique_ptr<dng_memory_block> IptcBlock(const char* title, uint32_t zeros) {
  dng_iptc iptc;
  iptc.fTitle = Text(title);
  // The keywords and the urgency are the same in every block and only the title varies; later
  // tests rely on finding red and blue.
  iptc.fKeywords.Append(Text("red"));
  iptc.fKeywords.Append(Text("blue"));
  iptc.fUrgency = 3;
  // Spooled on its own first, because its length must be known before a block with room for the
  // extra zeros can be allocated.
  std::unique_ptr<dng_memory_block> bare =
      iptc.Spool(DefaultMemoryAllocator(), false);
  std::unique_ptr<dng_memory_block> block =
      DefaultMemoryAllocator().NewBlock(bare->ByteCount() + zeros);
  std::memcpy(block->Data(), bare->Data(), bare->ByteCount());
  // Clears the tail explicitly, so the zeros do not depend on what NewBlock leaves in the memory.
  std::memset(block->Buffer_uint8() + bare->ByteCount(), 0, zeros);
  return block;
}

TEST_F(DngXmp, IptcFieldsBothWays) {
  dng_iptc iptc;
  iptc.fTitle = Text("Title");
  iptc.fCity = Text("Oslo");
  iptc.fCountryCode = Text("NOR");
  iptc.fKeywords.Append(Text("red"));
  iptc.fUrgency = 2;
  iptc.fCopyrightNotice = Text("(c) Ann");
  xmp.SyncIPTCFields(iptc, dng_xmp::nativeFirst);

  dng_utf8_string s;
  ASSERT_TRUE(xmp.GetDefaultLangValue(kXMP_NS_DC, "title", s));
  EXPECT_STREQ(s.Text(), "Title");
  ASSERT_TRUE(xmp.GetDefaultLangValue(kXMP_NS_DC, "rights", s));
  EXPECT_STREQ(s.Text(), "(c) Ann");
  EXPECT_EQ(Value(kXMP_NS_Graviel, "City"), "Oslo");
  EXPECT_EQ(Value(kXMP_NS_IPTCCore, "CountryCode"), "NOR");
  EXPECT_EQ(Value(kXMP_NS_Graviel, "Urgency"), "2");
  EXPECT_EQ(Items(kXMP_NS_Graviel, "Keywords"), "red");

  // Back: an urgency outside 0..9 is not stored.
  xmp.SetStringValue(kXMP_NS_Graviel, "Urgency", "12");
  dng_iptc back;
  xmp.SyncIPTCFields(back, dng_xmp::xmpFirst);
  EXPECT_STREQ(back.fTitle.Text(), "Title");
  EXPECT_STREQ(back.fCity.Text(), "Oslo");
  // The 12 is refused outright: it is neither stored nor clamped to 9.
  EXPECT_EQ(back.fUrgency, -1);
  ASSERT_EQ(back.fKeywords.Count(), 1u);
}

TEST_F(DngXmp, IptcBlockMatchingTheStoredDigestIsLeftAlone) {
  dng_host host;
  dng_metadata metadata(host);
  // The offset is a marker value. Finding it unchanged after the sync shows that the block was not
  // replaced.
  metadata.SetIPTC(IptcBlock("Title", 2), 1234);
  // A stored digest equal to the block's own says that the XMP already knows this block.
  xmp.SetLegacyIPTCDigest(metadata.IPTCDigest(true));

  xmp.SyncIPTC(metadata, false);
  EXPECT_NE(metadata.IPTCLength(), 0u);
  EXPECT_EQ(metadata.IPTCOffset(), 1234u);
  // The block does carry a title, so its absence from the XMP proves that the fields were not read
  // in.
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_DC, "title"));
}

TEST_F(DngXmp, IptcDigestWithoutPaddingIsUpgraded) {
  dng_host host;
  dng_metadata metadata(host);
  metadata.SetIPTC(IptcBlock("Title", 2), 0);
  // The two trailing zeros must make the digests differ, or the rest of the test could not tell
  // which one is stored.
  ASSERT_NE(metadata.IPTCDigest(true), metadata.IPTCDigest(false));
  xmp.SetLegacyIPTCDigest(metadata.IPTCDigest(false));

  // The digest without padding counts as a match too: the block stays and its fields are not read,
  // but the stored digest is replaced by the one that includes the padding.
  xmp.SyncIPTC(metadata, false);
  EXPECT_EQ(xmp.GetLegacyIPTCDigest(), metadata.IPTCDigest(true));
  EXPECT_NE(metadata.IPTCLength(), 0u);
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_DC, "title"));
}

TEST_F(DngXmp, ChangedIptcBlockWinsAndIsDropped) {
  dng_host host;
  dng_metadata metadata(host);
  metadata.SetIPTC(IptcBlock("Old", 2), 0);
  // Belongs to the old block, so the one set below is recognised as changed.
  xmp.SetLegacyIPTCDigest(metadata.IPTCDigest(true));
  xmp.SetDefaultLangValue(kXMP_NS_DC, "title", Text("Old"));
  // The block has no city, so this value must survive although the block wins for the fields it
  // does carry.
  xmp.SetStringValue(kXMP_NS_Graviel, "City", "Bergen");

  metadata.SetIPTC(IptcBlock("New", 2), 0);
  // Has to be taken before the sync, which drops the block from the metadata.
  const dng_md5_fingerprint newDigest = metadata.IPTCDigest(true);
  xmp.SyncIPTC(metadata, true);  // the stored digest beats the newer flag

  dng_utf8_string title;
  ASSERT_TRUE(xmp.GetDefaultLangValue(kXMP_NS_DC, "title", title));
  EXPECT_STREQ(title.Text(), "New");
  EXPECT_EQ(Value(kXMP_NS_Graviel, "City"), "Bergen");
  EXPECT_EQ(Items(kXMP_NS_Graviel, "Keywords"), "red|blue");
  EXPECT_EQ(xmp.GetLegacyIPTCDigest(), newDigest);
  EXPECT_EQ(metadata.IPTCLength(), 0u);
}

TEST_F(DngXmp, NewerXmpWinsOverAnUnknownBlock) {
  dng_host host;
  dng_metadata metadata(host);
  metadata.SetIPTC(IptcBlock("FromBlock", 0), 0);
  xmp.SetDefaultLangValue(kXMP_NS_DC, "title", Text("FromXmp"));

  // No digest is stored, so nothing tells whether the block is known and the flag decides: with
  // true, the XMP title wins. Fields that the XMP lacks still come from the block, which is where
  // the keywords below come from.
  xmp.SyncIPTC(metadata, true);
  dng_utf8_string title;
  ASSERT_TRUE(xmp.GetDefaultLangValue(kXMP_NS_DC, "title", title));
  EXPECT_STREQ(title.Text(), "FromXmp");
  EXPECT_EQ(Items(kXMP_NS_Graviel, "Keywords"), "red|blue");
  EXPECT_EQ(metadata.IPTCLength(), 0u);
  // A digest is recorded even though the XMP won and the block itself is gone.
  EXPECT_FALSE(xmp.GetLegacyIPTCDigest().IsNull());
}

TEST_F(DngXmp, UTF8IptcBlockMarksTheMetadata) {
  dng_iptc iptc;
  iptc.fTitle = Text("T");
  iptc.fForceUTF8 = true;
  dng_host host;
  dng_metadata metadata(host);
  metadata.SetIPTC(iptc.Spool(DefaultMemoryAllocator(), false), 0);
  // SetIPTC does not set the flag from the block's contents; it appears only once SyncIPTC has
  // read the block.
  EXPECT_FALSE(metadata.IPTCCharSetUTF8());
  xmp.SyncIPTC(metadata, false);
  EXPECT_TRUE(metadata.IPTCCharSetUTF8());
}

TEST_F(DngXmp, RebuildIptcFromXmp) {
  dng_host host;
  dng_metadata metadata(host);
  dng_xmp empty(DefaultMemoryAllocator());
  // An XMP without any properties must leave the metadata without a block, not with an empty one.
  empty.RebuildIPTC(metadata, DefaultMemoryAllocator(), true, false);
  EXPECT_EQ(metadata.IPTCLength(), 0u);

  // Nothing IPTC-like in the XMP: no block.
  xmp.SetStringValue(kXMP_NS_TIFF, "Make", "Maker");
  xmp.RebuildIPTC(metadata, DefaultMemoryAllocator(), true, false);
  EXPECT_EQ(metadata.IPTCLength(), 0u);

  xmp.SetDefaultLangValue(kXMP_NS_DC, "title", Text("Rebuilt"));
  // The last argument asks for UTF-8 and shows up again as fForceUTF8 in the parsed block.
  xmp.RebuildIPTC(metadata, DefaultMemoryAllocator(), true, true);
  ASSERT_NE(metadata.IPTCLength(), 0u);
  EXPECT_EQ(metadata.IPTCLength() % 4, 0u);
  // A rebuilt block was not read from a file position, so it carries the constant for no offset.
  EXPECT_EQ(metadata.IPTCOffset(), dng_metadata::kNoIPTCOffset);
  dng_iptc parsed;
  parsed.Parse(metadata.IPTCData(), metadata.IPTCLength(), 0);
  EXPECT_STREQ(parsed.fTitle.Text(), "Rebuilt");
  EXPECT_TRUE(parsed.fForceUTF8);
}

TEST_F(DngXmp, XmpTagHoldsThePaddedPacket) {
  // A null pointer and an XMP without properties both give a tag with a count of 0 instead of an
  // error.
  const tag_xmp none(nullptr);
  EXPECT_EQ(none.Code(), tcXMP);
  EXPECT_EQ(none.Count(), 0u);
  const tag_xmp empty(&xmp);
  EXPECT_EQ(empty.Count(), 0u);

  xmp.SetStringValue(kXMP_NS_TIFF, "Make", "Maker");
  const tag_xmp tag(&xmp);
  std::unique_ptr<dng_memory_block> packet = xmp.SerializeToBlock();
  ASSERT_NE(packet, nullptr);
  // Equal lengths require the tag to serialise with the same padding as the default arguments of
  // SerializeToBlock.
  EXPECT_EQ(tag.Count(), packet->ByteCount());
  EXPECT_EQ(tag.Type(), 1u);  // BYTE
  const std::string text = xmptest::BlockText(packet);
  // Nothing in the stored property has such a run of spaces, so it can only be padding.
  EXPECT_NE(text.find(std::string(100, ' ')), std::string::npos);
  EXPECT_EQ(text.rfind("<?xpacket begin=", 0), 0u);
}

}  // namespace xmp_test
