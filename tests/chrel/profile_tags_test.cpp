#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_profile_tags.h"
#include "chrel/text/chrel_string.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"

namespace profile_tags_test {

using namespace chrel;
using chreltest::Big16;
using chreltest::Big32;
using chreltest::CodeOf;
using chreltest::TagBytes;

class ProfileTagsTest : public chreltest::ChrelContextTest {
 protected:
  // A description object; released by the fixture's context check.
  ChrelString* Description(const char* ascii, const char16_t* wide) {
    // Either text may be null, and a string with neither can still be made; the refusal comes from
    // the tag that tries to use it.
    ChrelString* s = ChrelMakeStringFromTexts(context_, ascii, wide);
    strings_.push_back(s);
    return s;
  }
  // The strings belong to the context, so they are released before the base class takes it down.
  void TearDown() override {
    for (ChrelString* s : strings_) s->Release();
    ChrelContextTest::TearDown();
  }
  // Holds one reference to each string made by Description, given back in TearDown.
  std::vector<ChrelString*> strings_;
};

// The two functions part at negative halves. In the third case 0xFFFFFFFD is -3 and 0xFFFFFFFE is
// -2 in two's complement, while +2.5 would go to 3 under either rule. The other values are exact
// in 16.16 and must come out alike.
TEST(ProfileTagEncodings, S15Fixed16RoundsTwoWays) {
  struct Case {
    double v;
    uint32_t rounded, encoded;
  } cases[] = {
      {-1.0, 0xFFFF0000u, 0xFFFF0000u},
      {0.5, 0x00008000u, 0x00008000u},
      // -2.5 / 65536: away from zero gives -3, half up gives -2.
      {-2.5 / 65536, 0xFFFFFFFDu, 0xFFFFFFFEu},
      {0.964202880859375, 0x0000F6D6u, 0x0000F6D6u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChrelRoundS15Fixed16(c.v), c.rounded) << c.v;
    EXPECT_EQ(ChrelEncodeS15Fixed16(c.v), c.encoded) << c.v;
  }
}

TEST(ProfileTagEncodings, CopyrightNoticeIsASettingWithAFourWideYear) {
  EXPECT_EQ(ChrelCopyrightNotice(2026), "Copyright 2026 Tintwell");
  // The year is padded with blanks to four places, so 99 brings two of its own beside the one in
  // the text.
  EXPECT_EQ(ChrelCopyrightNotice(99), "Copyright   99 Tintwell");
  // A notice is never a printf format: other specifiers stay as text.
  ChrelSetCopyrightNotice("(c) %4d by %s %n and more");
  EXPECT_EQ(ChrelCopyrightNotice(2007), "(c) 2007 by %s %n and more");
  ChrelSetCopyrightNotice("Copyright %4d Tintwell");
}

TEST(ProfileTags, TextTagAndSuffixNeverTwice) {
  CTextTag tag(ChrelFourCC("cprt"), "Name");
  tag.SetSuffix(" (linear)");
  auto bytes = TagBytes(tag);
  // A text tag is eight bytes of type and reserved space, the characters and one NUL, hence 9
  // beside the text: 4 + 9 + 9 = 22 bytes.
  ASSERT_EQ(bytes.size(), 4u + 9u + 9u);
  EXPECT_EQ(Big32(bytes, 0), ChrelFourCC("text"));
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.end() - 1), "Name (linear)");
  EXPECT_EQ(bytes.back(), 0);

  CTextTag already(ChrelFourCC("cprt"), "Name (linear)");
  // The name already ends in the suffix, so SetSuffix leaves it alone and the size is the same 22
  // bytes as above.
  already.SetSuffix(" (linear)");
  EXPECT_EQ(already.GetSize(), 13u + 9u);
}

TEST(ProfileTags, CopyrightTagHoldsANoticeOfAnyLength) {
  // Longer than the 256 bytes a fixed buffer would hold.
  std::string longNotice(600, 'x');
  longNotice += " %4d";
  ChrelSetCopyrightNotice(longNotice.c_str());
  CCopyrightTag tag(2026);
  // The usual notice is back before the bytes are written, yet the long one is expected below. The
  // tag must therefore take its text when it is constructed.
  ChrelSetCopyrightNotice("Copyright %4d Tintwell");
  auto bytes = TagBytes(tag);
  EXPECT_EQ(bytes.size(), 600u + 5u + 9u);
  EXPECT_EQ(Big32(bytes, 0), ChrelFourCC("text"));
  EXPECT_EQ(tag.Signature(0), ChrelFourCC("cprt"));
  // The last byte is the NUL, so the five characters before it are the blank and the year that
  // replaced %4d.
  EXPECT_EQ(std::string(bytes.end() - 6, bytes.end() - 1), " 2026");

  CCopyrightTag fromText("Some holder");
  EXPECT_EQ(fromText.GetSize(), 11u + 9u);
}

TEST_F(ProfileTagsTest, MlucTagsWidenAndSizeTheirBuffersFromTheText) {
  CCopyrightMLUCTag year(context_, 2026);
  auto bytes = TagBytes(year);
  std::string notice = ChrelCopyrightNotice(2026);
  // 28 bytes come before the text: 8 of type and reserved space, 4 of record count, 4 of record
  // size and one 12-byte record. Each character then takes two bytes, and no terminator follows.
  ASSERT_EQ(bytes.size(), 28 + 2 * notice.size());
  EXPECT_EQ(Big32(bytes, 0), ChrelFourCC("mluc"));
  EXPECT_EQ(Big32(bytes, 8), 1u);
  EXPECT_EQ(Big32(bytes, 12), 12u);
  // The record starts with the language and the country as two letters each: 0x656E is "en" and
  // 0x5553 is "US".
  EXPECT_EQ(Big16(bytes, 16), 0x656E);
  EXPECT_EQ(Big16(bytes, 18), 0x5553);
  EXPECT_EQ(Big32(bytes, 20), 2 * notice.size());
  // The offset counts from the start of the tag, so the text begins directly after the single
  // record.
  EXPECT_EQ(Big32(bytes, 24), 28u);
  EXPECT_EQ(Big16(bytes, 28), 'C');

  // A notice longer than 64 characters is written whole.
  std::string longNotice(200, 'n');
  longNotice += "%4d";
  ChrelSetCopyrightNotice(longNotice.c_str());
  CCopyrightMLUCTag longer(context_, 2026);
  ChrelSetCopyrightNotice("Copyright %4d Tintwell");
  auto longBytes = TagBytes(longer);
  // %4d becomes four digits, which makes 200 + 4 = 204 characters.
  EXPECT_EQ(longBytes.size(), 28u + 2u * 204u);
  // The last unit is the final digit of the year, which shows both that nothing was cut and that
  // no terminator was added.
  EXPECT_EQ(Big16(longBytes, longBytes.size() - 2), '6');

  // Bytes at 0x80 and above widen unchanged.
  CDescriptionMLUCTag desc(context_, "\xE9t\xE9");
  auto d = TagBytes(desc);
  EXPECT_EQ(desc.Signature(0), ChrelFourCC("desc"));
  // A signed char that was widened with its sign would give 0xFFE9 here.
  EXPECT_EQ(Big16(d, 28), 0x00E9);
}

TEST_F(ProfileTagsTest, MlucDescriptionFromAnObject) {
  context_->Options().language = 0x6465;  // "de"
  context_->Options().country = 0x4445;   // "DE"
  CDescriptionMLUCTag wide(context_, *Description("Farbe", u"Farbe\u00DF"));
  auto bytes = TagBytes(wide);
  EXPECT_EQ(Big32(bytes, 20), 12u);
  // A wide text is labelled with the language and country from the context's options. The
  // ASCII-only text further down stays "en" under the same options.
  EXPECT_EQ(Big16(bytes, 16), 0x6465);
  EXPECT_EQ(Big16(bytes, 18), 0x4445);
  // The sixth unit lies at 28 + 5 x 2 = 38.
  EXPECT_EQ(Big16(bytes, 38), 0x00DF);

  CDescriptionMLUCTag ascii(context_, *Description("abc", nullptr));
  auto a = TagBytes(ascii);
  EXPECT_EQ(Big16(a, 16), 0x656E);
  EXPECT_EQ(Big32(a, 20), 6u);

  EXPECT_EQ(CodeOf([&] {
              CDescriptionMLUCTag none(context_,
                                       *Description(nullptr, nullptr));
            }),
            kChrelBadParameter);
  // The limit is on the widened length in bytes: 0x8000 characters give 0x10000, one more than 16
  // bits hold, and are refused. With one character less it is 0xFFFE, which passes.
  std::string huge(0x8000, 'a');  // 0x10000 bytes once widened
  EXPECT_EQ(CodeOf([&] { CDescriptionMLUCTag t(context_, huge.c_str()); }),
            kChrelBadParameter);
  huge.pop_back();
  EXPECT_EQ(CodeOf([&] { CDescriptionMLUCTag t(context_, huge.c_str()); }), 0u);
}

TEST_F(ProfileTagsTest, DescriptionWritesUnicodeOnlyWhenItSaysMore) {
  // Equal texts: ASCII only, 96 bytes.
  CDescriptionTag same(Description("Hello", u"Hello"), nullptr);
  auto bytes = TagBytes(same);
  // Ninety bytes are fixed: 12 up to the ASCII text, 8 for language code and Unicode count, and 70
  // for the script part. "Hello" with its NUL adds 6.
  ASSERT_EQ(bytes.size(), 96u);
  EXPECT_EQ(Big32(bytes, 0), ChrelFourCC("desc"));
  EXPECT_EQ(Big32(bytes, 8), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[12])), "Hello");
  EXPECT_EQ(Big32(bytes, 18), 0u);  // language code
  EXPECT_EQ(Big32(bytes, 22), 0u);  // Unicode count

  // A Unicode text that ends where the bytes go on adds nothing either.
  CDescriptionTag shorter(Description("Hello", u"Hel"), nullptr);
  EXPECT_FALSE(shorter.HasUnicode());

  // A different Unicode text is written with its terminator.
  CDescriptionTag differs(Description("Caf?", u"Caf\u00E9"), nullptr);
  auto d = TagBytes(differs);
  // "Caf?" with its NUL is 5 bytes, and the Unicode text with its terminator is 5 units of two
  // bytes: 90 + 5 + 10 = 105.
  ASSERT_EQ(d.size(), 90u + 5u + 2u * 5u);
  // The fields after the ASCII text move with its length and need not be aligned: the language
  // code is at 12 + 5 = 17, the count at 21 and the text at 25.
  EXPECT_EQ(Big32(d, 21), 5u);
  EXPECT_EQ(Big16(d, 25 + 6), 0x00E9);
  EXPECT_EQ(Big16(d, 25 + 8), 0);
}

TEST_F(ProfileTagsTest, DescriptionPrefixIsNotAppliedTwice) {
  CDescriptionTag tag(nullptr, "Test");
  tag.SetPrefix("Modified ");
  auto bytes = TagBytes(tag);
  // The count includes the NUL: 9 for the prefix, 4 for "Test" and 1.
  EXPECT_EQ(Big32(bytes, 8), 14u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[12])),
            "Modified Test");
  EXPECT_EQ(bytes.size(), 90u + 4u + 1u + 9u);

  CDescriptionTag already(nullptr, "Modified Test");
  already.SetPrefix("Modified ");
  EXPECT_EQ(Big32(TagBytes(already), 8), 14u);

  // With Unicode the prefix is widened in front of it.
  CDescriptionTag wide(Description("Caf?", u"Caf\u00E9"), nullptr);
  wide.SetPrefix("M ");
  auto w = TagBytes(wide);
  // Each prefix character costs three bytes, one in the ASCII text and two in the Unicode text.
  // The total is 90 + 5 + 6 + 10 = 111.
  EXPECT_EQ(w.size(), 90u + 4u + 1u + 3u * 2u + 2u * 5u);
  // The sum is the start of the text, the prefix, "Caf?", its NUL and the language code, which
  // gives 23.
  size_t unicodeCount = 12 + 2 + 4 + 1 + 4;
  EXPECT_EQ(Big32(w, unicodeCount), 2u + 5u);
  EXPECT_EQ(Big16(w, unicodeCount + 4), 'M');
  EXPECT_EQ(Big16(w, unicodeCount + 8), 'C');
}

TEST_F(ProfileTagsTest, DescriptionFailures) {
  EXPECT_EQ(CodeOf([] { CDescriptionTag t(nullptr, nullptr); }),
            kChrelBadDescription);
  EXPECT_EQ(CodeOf([] { CDescriptionTag t(nullptr, ""); }),
            kChrelBadDescription);
  // The ASCII text is the part that this tag type must have. Unicode alone is refused here, not
  // converted.
  EXPECT_EQ(CodeOf([&] {
              CDescriptionTag t(Description(nullptr, u"wide only"), nullptr);
            }),
            kChrelBadDescription);
}

TEST(ProfileTags, SequenceXYZAndAdaptation) {
  CProfileSequenceDescriptionTag pseq;
  auto p = TagBytes(pseq);
  // A 12-byte head is followed by two entries of 52 bytes: 20 fixed bytes and two empty 'mluc'
  // elements of 16. That makes 12 + 2 x 52 = 116.
  ASSERT_EQ(p.size(), 116u);
  EXPECT_EQ(Big32(p, 8), 2u);
  EXPECT_EQ(Big32(p, 32), ChrelFourCC("mluc"));
  EXPECT_EQ(Big32(p, 44), 12u);
  // An empty 'mluc' still states its record size of 12. For the last element of the second entry
  // it lies at 64 + 20 + 16 + 12 = 112.
  EXPECT_EQ(Big32(p, 112), 12u);

  double white[3] = {0.95047, 1.0, 1.08883};
  CXYZTag wtpt(ChrelFourCC("wtpt"), white, true);
  auto w = TagBytes(wtpt);
  ASSERT_EQ(w.size(), 20u);
  // 0.95047 quantised to 31145/32768 first, then exactly 62290/65536.
  EXPECT_EQ(Big32(w, 8), 62290u);
  CXYZTag plain(ChrelFourCC("wtpt"), 0.95047, 1.0, 1.08883);
  EXPECT_EQ(Big32(TagBytes(plain), 8), 62290u);  // 62290.0 either way

  double m[9] = {-1.0, 0.5, 0, 0, 1, 0, 0, 0, 1};
  CChromaticAdaptationTag chad(m);
  auto c = TagBytes(chad);
  // Eight bytes of head and nine 16.16 numbers, written in the order of the array.
  ASSERT_EQ(c.size(), 44u);
  EXPECT_EQ(Big32(c, 0), ChrelFourCC("sf32"));
  EXPECT_EQ(Big32(c, 8), 0xFFFF0000u);
  EXPECT_EQ(Big32(c, 12), 0x00008000u);
  EXPECT_EQ(chad.Signature(0), ChrelFourCC("chad"));
}

TEST(ProfileTags, CurveCases) {
  CTRCTag gamma(ChrelFourCC("rTRC"), ChrelFourCC("gTRC"), ChrelFourCC("bTRC"));
  gamma.SetGamma(2.2, 0);
  auto g = TagBytes(gamma);
  ASSERT_EQ(g.size(), 14u);
  EXPECT_EQ(Big32(g, 0), ChrelFourCC("curv"));
  EXPECT_EQ(Big32(g, 8), 1u);
  // Without an offset the curve is one number in 256ths: 2.2 x 256 = 563.2, stored as 563 =
  // 0x0233. One element serves all three signatures.
  EXPECT_EQ(Big16(g, 12), 0x0233);
  EXPECT_EQ(gamma.SignatureCount(), 3u);

  CTRCTag black(ChrelFourCC("kTRC"));
  // A black offset cannot be expressed by a bare gamma, so the tag writes a table of 256 entries:
  // 12 + 512 = 524 bytes. It starts at 0.01 x 65535 = 655.35, stored as 655, and still ends at
  // full scale.
  black.SetGamma(1.8, 0.01);
  auto b = TagBytes(black);
  ASSERT_EQ(b.size(), 524u);
  EXPECT_EQ(Big32(b, 8), 256u);
  EXPECT_EQ(Big16(b, 12), 655);
  EXPECT_EQ(Big16(b, 522), 65535);

  uint16_t one = 0x01CD;
  // The fields are bytes per entry, number of entries and data. A single two-byte entry is a gamma
  // rather than a sample, so 0x01CD reads as 461 / 256.
  ChrelCurveTable single{2, 1, &one};
  CTRCTag fromTable(ChrelFourCC("kTRC"));
  fromTable.SetTable(&single, 0);
  EXPECT_DOUBLE_EQ(fromTable.Gamma(), 1.80078125);
  auto t = TagBytes(fromTable);
  ASSERT_EQ(t.size(), 14u);
  EXPECT_EQ(Big16(t, 12), 0x01CD);

  uint8_t ramp[3] = {0, 128, 255};
  ChrelCurveTable bytesTable{1, 3, ramp};
  CTRCTag table(ChrelFourCC("kTRC"));
  table.SetTable(&bytesTable, 0.5);
  auto r = TagBytes(table);
  ASSERT_EQ(r.size(), 18u);
  // The offset lifts the 8-bit ramp: its zero becomes half scale, while the top entry stays at
  // 65535.
  EXPECT_EQ(Big16(r, 12), 32768);  // 0.5 x 65535 + 0.5
  EXPECT_EQ(Big16(r, 16), 65535);
}

TEST(ProfileTags, CurveFromFunctionAndModel) {
  double square[256];
  // The function reaches 2.0 at its top, and SetCurveFunction gets 2.0 as full scale. The top
  // entry is then 65535, and entry 128 is (128 / 255)^2 of that, 16513 after rounding.
  for (int i = 0; i < 256; ++i) square[i] = 2.0 * (i / 255.0) * (i / 255.0);
  ChrelCurveFunction f{kChrelCurveTable256, square};
  CTRCTag tag(ChrelFourCC("rTRC"));
  tag.SetCurveFunction(&f, 2.0);
  auto bytes = TagBytes(tag);
  ASSERT_EQ(bytes.size(), 524u);
  EXPECT_EQ(Big16(bytes, 12 + 2 * 255), 65535);
  EXPECT_EQ(Big16(bytes, 12 + 2 * 128),
            uint16_t((128 / 255.0) * (128 / 255.0) * 65535 + 0.5));

  // A gray model whose device value reaches X, Y and Z through the first
  // column of the second matrix; the curve is Y over the white's Y.
  ChrelDeviceModel gray;
  gray.kind = kChrelModelGray;
  // The other columns are cleared so that the device value alone decides X, Y and Z.
  for (double& v : gray.second) v = 0;
  gray.second[0] = gray.second[1] = gray.second[2] = 0.5;
  // Y is 0.5 times the device value and the white's Y is 0.5 too, so the quotient is the device
  // value itself. The curve is a straight line: entry 128 is 32896.
  gray.white[1] = 0.5;
  CTRCTag model(ChrelFourCC("kTRC"));
  model.SetDeviceModel(&gray);
  auto m = TagBytes(model);
  ASSERT_EQ(m.size(), 524u);
  EXPECT_EQ(Big16(m, 12), 0);
  EXPECT_EQ(Big16(m, 12 + 2 * 128), uint16_t(128 / 255.0 * 65535 + 0.5));
  EXPECT_EQ(Big16(m, 12 + 2 * 255), 65535);
}

TEST(ProfileTags, ParametricSignatureAndIDTags) {
  double params[3] = {2.4, 1.0 / 1.055, 0.055 / 1.055};
  CParametricCurveTag para(ChrelFourCC("rTRC"));
  EXPECT_EQ(para.ParameterCount(), 0u);
  para.SetFunction(1, params);
  EXPECT_EQ(para.ParameterCount(), 3u);
  auto p = TagBytes(para);
  ASSERT_EQ(p.size(), 24u);
  EXPECT_EQ(Big32(p, 0), ChrelFourCC("para"));
  EXPECT_EQ(Big16(p, 8), 1);
  EXPECT_EQ(Big32(p, 12), ChrelEncodeS15Fixed16(2.4));
  for (int16_t type :
       {int16_t(0), int16_t(2), int16_t(3), int16_t(4), int16_t(5)}) {
    para.SetFunction(type, params);
    // The list is indexed by function type. Types 0 to 4 are the ones ICC defines; type 5 is
    // beyond them and has no parameters.
    uint32_t expected[] = {1, 3, 4, 5, 7, 0};
    EXPECT_EQ(para.ParameterCount(), expected[type]) << type;
  }

  CTechnologyTag tech(ChrelFourCC("vidm"));
  auto t = TagBytes(tech);
  EXPECT_EQ(Big32(t, 0), ChrelFourCC("sig "));
  EXPECT_EQ(Big32(t, 8), ChrelFourCC("vidm"));
  EXPECT_EQ(tech.Signature(0), ChrelFourCC("tech"));
  CImageStateTag state(ChrelFourCC("fpce"));
  EXPECT_EQ(state.Signature(0), ChrelFourCC("ciis"));
  EXPECT_EQ(Big32(TagBytes(state), 8), ChrelFourCC("fpce"));

  uint8_t id[16];
  // Sixteen different values, so a swapped or repeated byte would show in the comparison.
  for (int i = 0; i < 16; ++i) id[i] = uint8_t(i * 7);
  CIDTag data(ChrelFourCC("NL01"), id);
  auto d = TagBytes(data);
  ASSERT_EQ(d.size(), 24u);
  EXPECT_EQ(Big32(d, 0), ChrelFourCC("data"));
  EXPECT_EQ(std::memcmp(d.data() + 8, id, 16), 0);
}

TEST_F(ProfileTagsTest, LutTagLaysOutItsParts) {
  CTRCTag curve(ChrelFourCC("rTRC"));
  curve.SetGamma(2.2, 0);
  auto curveBytes = TagBytes(curve);  // 14 bytes
  CLutTag lut(context_, ChrelFourCC("mBA "), 3, 3, ChrelFourCC("B2A0"));
  for (uint32_t i = 0; i < 4; ++i) {  // index 3 is out of range
    // The call with index 3 must change nothing: the size checked below has room for three curves.
    lut.SetBCurve(i, curveBytes.data(), 14);
  }
  auto b = TagBytes(lut);
  // A 32-byte head and three curves of 14 bytes, each padded to 16, because every part starts on a
  // multiple of four.
  ASSERT_EQ(b.size(), 80u);
  EXPECT_EQ(Big32(b, 0), ChrelFourCC("mBA "));
  EXPECT_EQ(b[8], 3);
  EXPECT_EQ(b[9], 3);
  EXPECT_EQ(Big32(b, 12), 32u);
  // Matrix, M curves, CLUT and A curves were not set, and an offset of zero marks a part as
  // absent.
  for (size_t at : {16, 20, 24, 28}) EXPECT_EQ(Big32(b, at), 0u);
  EXPECT_EQ(Big32(b, 32), ChrelFourCC("curv"));
  EXPECT_EQ(Big16(b, 46), 0);  // padding
  EXPECT_EQ(Big32(b, 48), ChrelFourCC("curv"));

  // Every part: B curves, matrix, M curves, CLUT, A curves.
  uint32_t matrix[12] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 0, 0, 0};
  uint8_t grid[3] = {2, 2, 2};
  uint16_t samples[24];
  for (int i = 0; i < 24; ++i) samples[i] = uint16_t(i * 1000);
  CLutTag full(context_, ChrelFourCC("mAB "), 3, 3, ChrelFourCC("A2B0"));
  for (uint32_t i = 0; i < 3; ++i) {
    full.SetACurve(i, curveBytes.data(), 14);
    full.SetMCurve(i, curveBytes.data(), 14);
    full.SetBCurve(i, curveBytes.data(), 14);
  }
  full.SetMatrix(matrix);
  full.SetCLUT(grid, 2, samples);
  auto f = TagBytes(full);
  // The CLUT has 16 bytes for grid sizes, one for precision and three of padding. Then come 2 x 2
  // x 2 grid points with 3 outputs of two bytes each, which is 48.
  uint32_t clut = 20 + 3 * 2 * 8;  // 68, already a multiple of four
  ASSERT_EQ(f.size(), 32u + 48u + 48u + 48u + clut + 48u);
  // The parts lie in the order B curves, matrix, M curves, CLUT, A curves, each starting where the
  // one before ends: 32, 80, 128, 176 and 244.
  EXPECT_EQ(Big32(f, 12), 32u);
  EXPECT_EQ(Big32(f, 16), 80u);
  EXPECT_EQ(Big32(f, 20), 128u);
  EXPECT_EQ(Big32(f, 24), 176u);
  EXPECT_EQ(Big32(f, 28), 176u + clut);
  EXPECT_EQ(Big32(f, 80), 0x10000u);
  EXPECT_EQ(f[176], 2);
  // Only three of the sixteen grid bytes are in use with three inputs; the rest must be zero.
  EXPECT_EQ(f[176 + 3], 0);
  EXPECT_EQ(f[176 + 16], 2);  // precision
  EXPECT_EQ(Big16(f, 176 + 20 + 2), 1000);
}

}  // namespace profile_tags_test
