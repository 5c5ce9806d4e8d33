// The settings readers and writers: XMP spellings of every value type,
// structured levels and their paths, and the fingerprint writer's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/metadata/dng_xmp.h"
#include "fk/settings/fk_fingerprint_structured_writer.h"
#include "fk/settings/fk_tone_curve.h"
#include "fk/settings/fk_xmp_settings_io.h"
#include "settings_test_support.h"
#include "xmp/XMPNamespaces.h"

namespace settings_io_test {

// Checks the settings readers and writers from both ends. The fixture's writer stores a value in
// an XMP packet, Value looks at the raw text it left, and the reader then parses that text back,
// so a wrong spelling and a wrong parse show up separately. Within a test the packet keeps its
// contents, and several later steps depend on what an earlier one stored. The structured pair does
// the same through nested levels, whose holders close a level when they go out of scope. The
// fingerprint tests need no packet: they compare digests with each other or with a digest of bytes
// laid out by hand.
constexpr const char* kNS = fktest::kSettingsNS;

using fktest::Text;

class SettingsIO : public fktest::SettingsRecordTest {};

// Trimming drops trailing zeros and then a bare point, so -2.0 with three decimals goes from
// "-2.000" to "-2". The plus option marks positive values and leaves zero unsigned, as the "0.00"
// and "0" rows show.
TEST_F(SettingsIO, NumbersAreSpelledAsAsked) {
  struct Case {
    double value;
    uint32_t decimals;
    bool trim;
    bool plus;
    const char* text;
  } reals[] = {
      {1.5, 10, true, false, "1.5"},   {2.0, 10, true, false, "2"},
      {0.25, 2, false, true, "+0.25"}, {-0.5, 2, false, true, "-0.50"},
      {0.0, 2, false, true, "0.00"},   {-2.0, 3, true, true, "-2"},
  };
  for (const Case& c : reals) {
    writer.SetReal("Scale", c.value, c.decimals, c.trim, c.plus);
    EXPECT_EQ(Value("Scale"), c.text) << c.value;
  }
  struct IntCase {
    int32_t value;
    const char* text;
  } ints[] = {{5, "+5"}, {0, "0"}, {-3, "-3"}};
  for (const IntCase& c : ints) {
    writer.SetInteger("Tint", c.value, true);
    EXPECT_EQ(Value("Tint"), c.text);
  }
  writer.SetInteger("Tint", 5, false);
  EXPECT_EQ(Value("Tint"), "5");
  // 4000000000 is above the int32_t maximum of 2147483647, so a writer that went through a signed
  // type would print a negative number here.
  writer.SetUnsigned("Count", 4000000000u);
  EXPECT_EQ(Value("Count"), "4000000000");
  writer.SetBoolean("Flag", true);
  EXPECT_EQ(Value("Flag"), "True");
  writer.SetBoolean("Flag", false);
  EXPECT_EQ(Value("Flag"), "False");
}

TEST_F(SettingsIO, ReadersTakeTheLeadingNumberAndRefuseTheRest) {
  struct Case {
    const char* text;
    bool intRead;
    int32_t intValue;
    bool boolRead;
    bool boolValue;
  } cases[] = {
      {"12abc", true, 12, false, false}, {"+25", true, 25, false, false},
      {"", false, 0, false, false},      {"TRUE", false, 0, true, true},
      {"false", false, 0, true, false},  {"yes", false, 0, false, false},
      {"-7", true, -7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writer.SetText("V", c.text);
    // 99 occurs in no row, so finding it afterwards proves that a refused read left the caller's
    // variable alone.
    int32_t i = 99;
    EXPECT_EQ(reader.GetInteger("V", i), c.intRead);
    EXPECT_EQ(i, c.intRead ? c.intValue : 99);
    // Starting from true makes the "false" row meaningful: the reader has to overwrite the
    // variable, not just return success.
    bool b = true;
    EXPECT_EQ(reader.GetBoolean("V", b), c.boolRead);
    if (c.boolRead) {
      EXPECT_EQ(b, c.boolValue);
    }
  }
  // The exponent belongs to the number, so 0.75e1 reads as 7.5, and parsing stops at the blank
  // before "apples".
  writer.SetText("R", "0.75e1 apples");
  double r = 0;
  EXPECT_TRUE(reader.GetReal("R", r));
  EXPECT_DOUBLE_EQ(r, 7.5);
  writer.SetText("R", "apples");
  EXPECT_FALSE(reader.GetReal("R", r));
  EXPECT_FALSE(reader.HasValue("Missing"));
  EXPECT_FALSE(reader.GetReal("Missing", r));
}

// Each point is stored as one "x, y" text in an array whose indices start at 1, so fPoint[0] is
// found at ToneCurve[1].
TEST_F(SettingsIO, ToneCurvesAreArraysOfPointTexts) {
  fk_tone_curve curve;
  curve.fCount = 3;
  curve.fPoint[1].x = 128;
  curve.fPoint[1].y = 140;
  curve.fPoint[2].x = 255;
  curve.fPoint[2].y = 255;
  writer.SetToneCurve("ToneCurve", curve, "ToneCurveName", Text("Custom"));
  EXPECT_EQ(Value("ToneCurveName"), "Custom");
  EXPECT_EQ(Value("ToneCurve[1]"), "0, 0");
  EXPECT_EQ(Value("ToneCurve[2]"), "128, 140");
  EXPECT_EQ(Value("ToneCurve[3]"), "255, 255");
  EXPECT_EQ(Value("ToneCurve[4]"), "(none)");

  fk_tone_curve back;
  // Start from a different curve, so that equality below can come only from the read.
  back.SetStandard();
  ASSERT_TRUE(reader.GetToneCurve("ToneCurve", back));
  EXPECT_EQ(back, curve);

  // A shorter curve replaces the array whole.
  fk_tone_curve linear;
  writer.SetToneCurve("ToneCurve", linear, "ToneCurveName", Text("Linear"));
  EXPECT_EQ(Value("ToneCurve[3]"), "(none)");
  ASSERT_TRUE(reader.GetToneCurve("ToneCurve", back));
  EXPECT_TRUE(back.IsDefault());

  // Stores arbitrary texts as the array, which lets the cases below hold malformed points that
  // SetToneCurve could not produce from a curve.
  auto store = [&](std::initializer_list<const char*> items) {
    dng_utf8_string_list list;
    for (const char* item : items) list.Append(Text(item));
    writer.SetStringList("Curve", list, false);
  };
  fk_tone_curve keep;
  keep.SetStandard();
  const fk_tone_curve standard = keep;
  struct Case {
    const char* what;
    std::initializer_list<const char*> items;
    // In the first two cases the list ends after "0, 0", which leaves a single point, and a single
    // point is refused just as in the "one point" case. 99999999999 does not fit in 32 bits and
    // must not wrap round to an input that looks valid.
    bool read;
  } cases[] = {
      {"a bad item ends the list", {"0, 0", "x", "255, 255"}, false},
      {"a negative number ends it", {"0, 0", "10, -1", "255, 255"}, false},
      {"inputs must rise", {"0, 0", "128, 10", "128, 20", "255, 255"}, false},
      {"beyond 255", {"0, 0", "256, 255"}, false},
      {"huge numbers stay out of range", {"0, 0", "99999999999, 1"}, false},
      {"one point", {"0, 0"}, false},
      {"blanks and trailing text", {" 0 ,0", "255,  255 x"}, true},
      {"no blank after the comma", {"0,0", "64,80", "255,255"}, true},
  };
  for (const Case& c : cases) {
    store(c.items);
    // Each case gets a fresh copy of the standard curve, so a refused read that had stored some of
    // its points would show in the comparison.
    fk_tone_curve got = keep;
    EXPECT_EQ(reader.GetToneCurve("Curve", got), c.read) << c.what;
    if (!c.read) {
      EXPECT_EQ(got, standard) << c.what;
    }
  }

  // Seventeen good points do not fit the sixteen slots: not read.
  dng_utf8_string_list seventeen;
  // The inputs run 0, 15, ... 240, rising and within 255, so the number of points is the one thing
  // wrong with this list.
  for (int i = 0; i < 17; ++i)
    seventeen.Append(
        Text((std::to_string(i * 15) + ", " + std::to_string(i * 15)).c_str()));
  writer.SetStringList("Curve", seventeen, false);
  fk_tone_curve got = keep;
  EXPECT_FALSE(reader.GetToneCurve("Curve", got));
  EXPECT_EQ(got, standard);
  seventeen.Clear();
  // Sixteen points fill the slots exactly, with inputs from 0 to 15 * 17 = 255. The outputs stay
  // at 3 throughout: inputs must rise, outputs need not.
  for (int i = 0; i < 16; ++i)
    seventeen.Append(Text((std::to_string(i * 17) + ", 3").c_str()));
  writer.SetStringList("Curve", seventeen, false);
  EXPECT_TRUE(reader.GetToneCurve("Curve", got));
  EXPECT_EQ(got.fCount, 16);
  EXPECT_EQ(got.fPoint[15].x, 255);

  EXPECT_FALSE(reader.GetToneCurve("Missing", got));
  // A property that is not an array reads as nothing.
  writer.SetText("Plain", "0, 0");
  // The text would be a good point as an array item, so the refusal comes from the property's form
  // and not from its content.
  EXPECT_FALSE(reader.GetToneCurve("Plain", got));
}

TEST_F(SettingsIO, ASettingsCurveIsWrittenOnlyWhenValid) {
  fk_tone_curve standard;
  standard.SetStandard();
  // The preset name is looked up from the points themselves, so the stored name and the stored
  // array describe the same curve.
  standard.WriteToneCurve(
      writer,
      Text(BuiltInCurvePresetName(BuiltInCurvePresetIndex(standard), false)));
  EXPECT_EQ(Value("ToneCurveName"), "Medium Contrast");
  EXPECT_EQ(Value("ToneCurve[6]"), "255, 255");

  fk_tone_curve invalid;
  invalid.fCount = 4;
  invalid.fPoint[1].x = 128;
  invalid.fPoint[2].x = 128;  // inputs 0, 128, 128, 255
  invalid.fPoint[3].x = 255;
  invalid.WriteToneCurve(writer, Text("Custom"));
  // The name from the earlier write is still there: an invalid curve neither overwrites nor
  // removes what the record holds.
  EXPECT_EQ(Value("ToneCurveName"), "Medium Contrast");

  fk_tone_curve back;
  ASSERT_TRUE(back.ReadToneCurve(reader));
  EXPECT_EQ(back, standard);
  // ToneCurveName stays behind, yet the read fails: the name alone does not bring the points back,
  // and the curve passed in keeps its value.
  writer.Remove("ToneCurve");
  EXPECT_FALSE(back.ReadToneCurve(reader));
  EXPECT_EQ(back, standard);
}

TEST_F(SettingsIO, FingerprintsAndTexts) {
  dng_md5_fingerprint f;
  // Multiples of 17 are 0x00, 0x11, ... 0xFF, so the expected text shows the byte order and the
  // upper-case digits at a glance.
  for (int i = 0; i < 16; ++i) f.data[i] = uint8_t(i * 17);
  writer.SetFingerprint("Digest", f);
  EXPECT_EQ(Value("Digest"), "00112233445566778899AABBCCDDEEFF");
  dng_md5_fingerprint back;
  EXPECT_TRUE(reader.GetFingerprint("Digest", back));
  EXPECT_EQ(back, f);
  // A default-built fingerprint is not stored as digits; writing it removes the digest set above.
  writer.SetFingerprint("Digest", dng_md5_fingerprint());
  EXPECT_FALSE(reader.HasValue("Digest"));
  writer.SetText("Digest", "00112233445566778899AABBCCDDEEF");  // 31
  EXPECT_FALSE(reader.GetFingerprint("Digest", back));
  writer.SetText("Digest", "00000000000000000000000000000000");
  EXPECT_FALSE(reader.GetFingerprint("Digest", back));

  // SetString turns "\r\n" and a lone "\r" into "\n" and drops the control character, while
  // SetText below keeps its tab.
  writer.SetString("Name", Text("a\r\nb\rc\x01"));
  EXPECT_EQ(Value("Name"), "a\nb\nc");
  writer.SetText("Raw", "as\tis");
  EXPECT_EQ(Value("Raw"), "as\tis");
  dng_utf8_string s;
  EXPECT_TRUE(reader.GetString("Raw", s));
  writer.Remove("Raw");
  writer.Remove("Raw");  // absent is no error
  EXPECT_FALSE(reader.GetString("Raw", s));
}

TEST_F(SettingsIO, StringListsAppendAndAnEmptyListLeavesNothing) {
  dng_utf8_string_list list;
  list.Append(Text("one"));
  list.Append(Text("two"));
  writer.SetStringList("Keys", list, false);
  dng_utf8_string_list read;
  // The list is not empty before the read, because GetStringList appends: "zero" stays first and
  // the two stored items follow, making three.
  read.Append(Text("zero"));
  ASSERT_TRUE(reader.GetStringList("Keys", read));
  ASSERT_EQ(read.Count(), 3u);
  EXPECT_STREQ(read[2].Text(), "two");
  writer.SetStringList("Keys", dng_utf8_string_list(), true);
  EXPECT_FALSE(reader.HasValue("Keys"));
  EXPECT_FALSE(reader.GetStringList("Keys", read));
}

TEST_F(SettingsIO, APrefixAddressesRecordsInsideArrays) {
  // The prefix is put in front of each name as it stands, so it must end with the "/fks:" that
  // makes "Inner" a field of "Outer".
  fk_xmp_params_writer nested(xmp, kNS, "Outer/fks:");
  nested.SetInteger("Inner", 3, false);
  EXPECT_EQ(Value("Outer/fks:Inner"), "3");
  fk_xmp_params_reader nestedReader(xmp, kNS, "Outer/fks:");
  int32_t v = 0;
  EXPECT_TRUE(nestedReader.GetInteger("Inner", v));
  EXPECT_EQ(v, 3);
}

TEST_F(SettingsIO, StructuredLevelsComposeToolkitPaths) {
  {
    fk_xmp_structured_writer w(xmp, kNS, "PaintBasedCorrections");
    for (int32_t item = 1; item <= 2; ++item) {
      // The returned holder keeps the level open and closes it on destruction, so it has to be a
      // named local that outlives the writes below.
      auto pop = w.BeginArrayItem(item);
      w.SetReal("CorrectionAmount", item);
      w.SetBoolean("CorrectionActive", item == 1);
      {
        auto inner = w.BeginArray("CorrectionMasks");
        // Locals are destroyed in reverse order, so the mask item closes before its array and the
        // depth is back to 2 after the block.
        auto mask = w.BeginArrayItem(1);
        w.SetText("What", "Mask/Paint");
        w.SetString("Name", Text("x\ry"));
      }
      EXPECT_EQ(w.Depth(), 2u);
    }
    EXPECT_EQ(w.Depth(), 1u);
  }
  // The structured writer has its own spellings: six decimals without trimming, and lower-case
  // "true" where the flat writer stores "True".
  EXPECT_EQ(Value("PaintBasedCorrections[1]/fks:CorrectionAmount"), "1.000000");
  EXPECT_EQ(Value("PaintBasedCorrections[2]/fks:CorrectionAmount"), "2.000000");
  EXPECT_EQ(Value("PaintBasedCorrections[1]/fks:CorrectionActive"), "true");
  EXPECT_EQ(Value("PaintBasedCorrections[2]/fks:CorrectionActive"), "false");
  EXPECT_EQ(Value("PaintBasedCorrections[2]/fks:CorrectionMasks[1]/fks:What"),
            "Mask/Paint");

  fk_xmp_structured_reader r(xmp, kNS, "PaintBasedCorrections");
  EXPECT_EQ(r.CountItems(), 2);
  fk_structured_pop_holder item;
  ASSERT_TRUE(r.OpenArrayItem(2, item));
  double amount = 0;
  EXPECT_TRUE(r.GetReal("CorrectionAmount", amount));
  EXPECT_DOUBLE_EQ(amount, 2.0);
  bool active = true;
  EXPECT_TRUE(r.GetBoolean("CorrectionActive", active));
  EXPECT_FALSE(active);
  {
    fk_structured_pop_holder masks;
    ASSERT_TRUE(r.OpenArray("CorrectionMasks", masks));
    EXPECT_EQ(r.CountItems(), 1);
    fk_structured_pop_holder mask;
    ASSERT_TRUE(r.OpenArrayItem(1, mask));
    dng_utf8_string name;
    EXPECT_TRUE(r.GetString("Name", name));
    EXPECT_STREQ(name.Text(), "x\ny");
  }
  // Opening a sibling closes the item held before.
  ASSERT_TRUE(r.OpenArrayItem(1, item));
  // Two and not three: had item 2 stayed open, item 1 would have been looked up inside it.
  EXPECT_EQ(r.Depth(), 2u);
  EXPECT_TRUE(r.GetReal("CorrectionAmount", amount));
  EXPECT_DOUBLE_EQ(amount, 1.0);
  fk_structured_pop_holder missing;
  EXPECT_TRUE(r.OpenStruct("Nothing", missing));  // true though absent
  EXPECT_EQ(r.CountItems(), 0);
  // Item 1 does have this amount, but the path now runs through the absent struct. OpenStruct's
  // result says nothing about presence, so callers must go by the values or the item count.
  EXPECT_FALSE(r.GetReal("CorrectionAmount", amount));
}

TEST_F(SettingsIO, StructuredValuesReadBackStrictly) {
  fk_xmp_structured_writer w(xmp, kNS, "S");
  {
    auto pop = w.BeginStruct("Inner");
    w.SetText("Real", "1.5x");
    w.SetText("Bool", "TRUE");
    // A boolean must match as a whole word, in either case, so "True-ish" is refused, whereas the
    // real above takes its leading 1.5 and ignores the "x".
    w.SetText("Other", "True-ish");
    dng_utf8_string_list list;
    list.Append(Text("p"));
    w.SetStringList("List", list, true);
  }
  fk_xmp_structured_reader r(xmp, kNS, "S");
  fk_structured_pop_holder inner;
  r.OpenStruct("Inner", inner);
  double real = 0;
  EXPECT_TRUE(r.GetReal("Real", real));
  EXPECT_DOUBLE_EQ(real, 1.5);
  bool b = false;
  EXPECT_TRUE(r.GetBoolean("Bool", b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(r.GetBoolean("Other", b));
  dng_utf8_string_list list;
  EXPECT_TRUE(r.GetStringList("List", list));
  ASSERT_EQ(list.Count(), 1u);
}

// Hashes whatever the body writes. Levels opened in the body close when it returns, before Finish,
// so their closing bytes are part of the digest.
dng_md5_fingerprint Digest(
    const std::function<void(fk_fingerprint_structured_writer&)>& body) {
  fk_fingerprint_structured_writer writer;
  body(writer);
  return writer.Finish();
}

TEST(FingerprintWriter, TextsRunTogetherAndOrderMatters) {
  const auto ab_c = Digest([](auto& w) { w.SetText("ab", "c"); });
  const auto a_bc = Digest([](auto& w) { w.SetText("a", "bc"); });
  // A name and its text are hashed with no length or separator between them, so both calls feed
  // the bytes "abc" and give the same digest.
  EXPECT_EQ(ab_c, a_bc);

  const auto xy = Digest([](auto& w) {
    w.SetReal("x", 1.0);
    w.SetBoolean("y", true);
  });
  const auto yx = Digest([](auto& w) {
    w.SetBoolean("y", true);
    w.SetReal("x", 1.0);
  });
  EXPECT_NE(xy, yx);

  // The bytes are the tags and payloads, little-endian.
  const auto structured = Digest([](auto& w) {
    // The three holders are destroyed in reverse order at the end of the lambda: item, array,
    // struct. That gives the closing bytes 2, 4, 2 at the end of the expected list.
    auto s = w.BeginStruct("S");
    auto a = w.BeginArray("A");
    auto i = w.BeginArrayItem(7);
    w.SetReal("r", 0.5);
    dng_utf8_string_list list;
    list.Append(Text("q"));
    w.SetStringList("L", list, true);
  });
  dng_md5_printer printer;
  // The real 0.5 is 0x3FE0000000000000, so little-endian it is six zero bytes, then E0 and 3F.
  // After 'L' come the flag as one byte and the count 1 as four bytes, 1 0 0 0, before the item's
  // text.
  const uint8_t bytes[] = {0,    'S',  3, 'A', 1, 7, 'r', 0, 0, 0,   0, 0, 0,
                           0xE0, 0x3F, 6, 'L', 1, 1, 0,   0, 0, 'q', 2, 4, 2};
  printer.AddBytes(bytes, sizeof bytes);
  EXPECT_EQ(structured, printer.DigestResult());
  EXPECT_EQ(Digest([](auto&) {}), dng_md5_printer().DigestResult());
}

}  // namespace settings_io_test
