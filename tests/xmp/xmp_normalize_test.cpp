/*
 * Parses small RDF packets and checks the tree left after the parse, once plain values, aliases
 * and a few special properties have been brought to their expected form. Packet wraps property
 * elements in one rdf:Description, Parse loads them into a fresh XMPMeta, and Value and Options
 * read single nodes back by path. Inputs expected to fail go through ParseError, which returns the
 * error as text. Rules with several variants use a table of inputs and expected results, with a
 * new object for each row.
 */
#include <gtest/gtest.h>

#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp_parse_fixture.h"

namespace xmp_normalize_test {

using xmptest::Packet;

class NormalizeTest : public xmptest::ParseTest {
 protected:
  static std::string ObjectName(const XMPMeta& meta) {
    XMP_StringPtr name = nullptr;
    XMP_StringLen length = 0;
    meta.GetObjectName(&name, &length);
    return std::string(name, length);
  }
  // Looks at the schema nodes directly under the tree root, so a schema node left behind with no
  // properties still counts as present. A lookup of one property could not show that.
  static bool HasSchema(const XMPMeta& meta, const char* uri) {
    for (const XMP_Node* schema : meta.tree.children)
      if (schema->name == uri) return true;
    return false;
  }
};

TEST_F(NormalizeTest, SimpleDublinCoreBecomesArrays) {
  XMPMeta meta;
  Parse(meta, Packet("<dc:title>Hello</dc:title><dc:creator>Ann</dc:creator>"
                     "<dc:subject>tag</dc:subject><dc:format>image/dng</dc:format>"
                     "<dc:rights xml:lang='en'>R</dc:rights>"));
  // Options are compared for equality, so a missing bit and an extra bit both fail. The title must
  // be a language alternative, while the creator below is ordered but not an alternative and the
  // subject is an unordered array.
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "dc:title"),
            kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt | kXMP_PropIsLangAlt);
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:title[1]"), "Hello");
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:title[1]/?xml:lang"), "x-default");
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "dc:creator"), kXMP_PropValueIsArray | kXMP_PropIsOrdered);
  // Zero options mean the wrapped creator item is a plain value without qualifiers, unlike the
  // title item, which gains an xml:lang.
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "dc:creator[1]"), 0u);
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "dc:subject"), kXMP_PropValueIsArray);
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "dc:format"), 0u);
  // An item with its own language keeps it.
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:rights[1]/?xml:lang"), "en");
  EXPECT_EQ(Dump(meta).find("**"), std::string::npos) << Dump(meta);
}

// Covers two kinds of alias target: the caption lands in the x-default item of a language
// alternative, the date in a simple property.
TEST_F(NormalizeTest, AliasesMoveToTheirActualProperties) {
  XMPMeta meta;
  Parse(meta, Packet("<graviel:Caption>Cap</graviel:Caption><tiff:DateTime>2007</tiff:DateTime>"));
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "dc:description") & kXMP_PropIsLangAlt, kXMP_PropIsLangAlt);
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:description[1]"), "Cap");
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:description[1]/?xml:lang"), "x-default");
  EXPECT_EQ(Value(meta, kXMP_NS_XMP, "xap:ModifyDate"), "2007");
  // Schemas that held only aliases are gone.
  EXPECT_FALSE(HasSchema(meta, kXMP_NS_Graviel));
  EXPECT_FALSE(HasSchema(meta, kXMP_NS_TIFF));
  // The alias flag on the tree root must be cleared too once the aliases have moved.
  EXPECT_EQ(meta.tree.options & kXMP_PropHasAliases, 0u);
  EXPECT_EQ(Dump(meta).find("**"), std::string::npos) << Dump(meta);
}

// The aliased value becomes a new first item instead of replacing a translation: E and F plus C
// give three items, with C at index 1 as x-default.
TEST_F(NormalizeTest, AliasIntoAnAltTextWithoutDefault) {
  XMPMeta meta;
  Parse(meta, Packet("<dc:description><rdf:Alt><rdf:li xml:lang='en'>E</rdf:li>"
                     "<rdf:li xml:lang='fr'>F</rdf:li></rdf:Alt></dc:description>"
                     "<graviel:Caption>C</graviel:Caption>"));
  EXPECT_EQ(meta.CountArrayItems(kXMP_NS_DC, "dc:description"), 3);
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:description[1]"), "C");
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:description[1]/?xml:lang"), "x-default");
}

// When alias and base both exist, the base wins. Strict aliasing turns a difference into error
// 203; without that option the same packet parses, Ann stays and Bob is dropped.
TEST_F(NormalizeTest, AliasAgainstExistingBase) {
  const std::string differing = Packet(
      "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>"
      "<tiff:Artist>Bob</tiff:Artist>");
  EXPECT_EQ(ParseError(differing, kXMP_ParseStrictAliasing),
            "203 Mismatch between alias and base nodes");
  XMPMeta meta;
  Parse(meta, differing);
  EXPECT_EQ(meta.CountArrayItems(kXMP_NS_DC, "dc:creator"), 1);
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:creator[1]"), "Ann");
  EXPECT_FALSE(HasSchema(meta, kXMP_NS_TIFF));

  // Equal values pass the strict check even though dc:creator is written here as a simple value
  // and not as an rdf:Seq.
  EXPECT_EQ(ParseError(Packet("<dc:creator>Ann</dc:creator><tiff:Artist>Ann</tiff:Artist>"),
                       kXMP_ParseStrictAliasing),
            "no error");
  // A qualifier of the alias that the base item lacks is a mismatch too.
  EXPECT_EQ(ParseError(Packet("<dc:creator>Ann</dc:creator>"
                              "<tiff:Artist><rdf:Description><rdf:value>Ann</rdf:value>"
                              "<ns:q>1</ns:q></rdf:Description></tiff:Artist>"),
                       kXMP_ParseStrictAliasing),
            "203 Mismatch between alias and base nodes");
  // The strict check also covers an alias whose base is a simple property, here 1 against 2.
  EXPECT_EQ(ParseError(Packet("<xap:ModifyDate>1</xap:ModifyDate><tiff:DateTime>2</tiff:DateTime>"),
                       kXMP_ParseStrictAliasing),
            "203 Mismatch between alias and base nodes");
}

// The move has to label the item x-default, which clashes with a language already on the alias. No
// strict option is passed, so this fails in a default parse as well.
TEST_F(NormalizeTest, AliasToDefaultWithLanguageFails) {
  EXPECT_EQ(ParseError(Packet("<graviel:Caption xml:lang='en'>C</graviel:Caption>")),
            "203 Alias to x-default already has a language qualifier");
}

// Of the four items, the empty one and the struct are dropped, leaving A and D. A has no language
// and gets x-repair, not the x-default given to a lone simple value; D keeps de. The rdf:Seq also
// turns into a language alternative.
TEST_F(NormalizeTest, AltTextRepair) {
  XMPMeta meta;
  Parse(meta, Packet("<dc:title><rdf:Seq><rdf:li>A</rdf:li><rdf:li/>"
                     "<rdf:li rdf:parseType='Resource'><ns:f>1</ns:f></rdf:li>"
                     "<rdf:li xml:lang='de'>D</rdf:li></rdf:Seq></dc:title>"
                     "<dc:subject><rdf:Seq><rdf:li>s</rdf:li></rdf:Seq></dc:subject>"));
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "dc:title"),
            kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt | kXMP_PropIsLangAlt);
  EXPECT_EQ(meta.CountArrayItems(kXMP_NS_DC, "dc:title"), 2);
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:title[1]"), "A");
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:title[1]/?xml:lang"), "x-repair");
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:title[2]/?xml:lang"), "de");
  // dc:subject is always a plain bag.
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "dc:subject"), kXMP_PropValueIsArray);
}

// A time without a date takes only the date part of DateTimeOriginal, or of DateTimeDigitized when
// that is the one present: T10:20:30Z with 2007-05-06T01:02:03 gives 2007-05-06T10:20:30Z. The
// value stays as written if it already has a date, if there is no date to take, or if either value
// cannot be read.
TEST_F(NormalizeTest, GPSTimeGetsTheDateOfTheShot) {
  const struct {
    const char* props;
    const char* gps;
  } cases[] = {
      {"<exif:GPSTimeStamp>T10:20:30Z</exif:GPSTimeStamp>"
       "<exif:DateTimeOriginal>2007-05-06T01:02:03</exif:DateTimeOriginal>",
       "2007-05-06T10:20:30Z"},
      {"<exif:GPSTimeStamp>T10:20:30Z</exif:GPSTimeStamp>"
       "<exif:DateTimeDigitized>2008-01-02T01:02</exif:DateTimeDigitized>",
       "2008-01-02T10:20:30Z"},
      {"<exif:GPSTimeStamp>T10:20:30Z</exif:GPSTimeStamp>", "T10:20:30Z"},
      {"<exif:GPSTimeStamp>2001-01-01T10:20Z</exif:GPSTimeStamp>"
       "<exif:DateTimeOriginal>2007-05-06</exif:DateTimeOriginal>",
       "2001-01-01T10:20Z"},
      {"<exif:GPSTimeStamp>junk</exif:GPSTimeStamp>"
       "<exif:DateTimeOriginal>2007-05-06</exif:DateTimeOriginal>",
       "junk"},
      {"<exif:GPSTimeStamp>T10:20Z</exif:GPSTimeStamp>"
       "<exif:DateTimeOriginal>junk</exif:DateTimeOriginal>",
       "T10:20Z"},
  };
  for (const auto& c : cases) {
    XMPMeta meta;
    Parse(meta, Packet(c.props));
    EXPECT_EQ(Value(meta, kXMP_NS_EXIF, "exif:GPSTimeStamp"), c.gps) << c.props;
  }
}

// A name moves if it starts with uuid: or has 36 characters grouped 8-4-4-4-12. Letters beyond hex
// pass, as zzzz shows, but upper case, a fifth dash or a 37th character keeps the name in place.
TEST_F(NormalizeTest, AboutNameThatIsAnInstanceID) {
  const struct {
    const char* about;
    bool moves;
  } cases[] = {
      {"uuid:1234", true},
      {"0123abcd-0000-1111-2222-33334444zzzz", true},
      {"urn:abc", false},
      {"0123ABCD-0000-1111-2222-333344445555", false},
      {"0123abcd-0000-1111-2222-3333-4444555", false},
      {"0123abcd-0000-1111-2222-3333444455556", false},
  };
  for (const auto& c : cases) {
    XMPMeta meta;
    Parse(meta, Packet("<xapMM:InstanceID xml:lang='en'>old</xapMM:InstanceID>", c.about));
    if (c.moves) {
      EXPECT_EQ(ObjectName(meta), "") << c.about;
      EXPECT_EQ(Value(meta, kXMP_NS_XMP_MM, "xapMM:InstanceID"), c.about);
      // Zero options show that the xml:lang of the old value went away along with its text.
      EXPECT_EQ(Options(meta, kXMP_NS_XMP_MM, "xapMM:InstanceID"), 0u);
    } else {
      EXPECT_EQ(ObjectName(meta), c.about);
      EXPECT_EQ(Value(meta, kXMP_NS_XMP_MM, "xapMM:InstanceID"), "old");
    }
  }
}

TEST_F(NormalizeTest, AudioCopyrightMovesIntoRights) {
  const struct {
    const char* rights;  // property elements of dc:rights, or none
    const char* result;
  } cases[] = {
      {"", "\n\nP"},
      {"<dc:rights>C</dc:rights>", "C\n\nP"},
      {"<dc:rights>C\n\nold</dc:rights>", "C\n\nP"},
      {"<dc:rights>P</dc:rights>", "P"},
      {"<dc:rights><rdf:Alt><rdf:li xml:lang='en'>E</rdf:li></rdf:Alt></dc:rights>", "E\n\nP"},
  };
  for (const auto& c : cases) {
    XMPMeta meta;
    Parse(meta, Packet(std::string(c.rights) + "<xmpDM:copyright>P</xmpDM:copyright>"));
    XMP_StringPtr lang = nullptr, value = nullptr;
    XMP_StringLen langLen = 0, valueLen = 0;
    XMP_OptionBits options = 0;
    // This must be an ASSERT: if no text is found, value may still be null when the string is
    // built from it below.
    ASSERT_TRUE(meta.GetLocalizedText(kXMP_NS_DC, "rights", "", "x-default", &lang, &langLen,
                                      &value, &valueLen, &options))
        << c.rights;
    EXPECT_EQ(std::string(value, valueLen), c.result) << c.rights;
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_DM, "copyright"));
    EXPECT_FALSE(HasSchema(meta, kXMP_NS_DM));
    EXPECT_EQ(Dump(meta).find("**"), std::string::npos) << Dump(meta);
  }
}

TEST_F(NormalizeTest, AudioCopyrightStaysWhenRightsCannotTakeIt) {
  XMPMeta meta;
  // A struct cannot hold language alternatives; the repair gives up quietly.
  Parse(meta, Packet("<dc:rights rdf:parseType='Resource'><ns:f>1</ns:f></dc:rights>"
                     "<xmpDM:copyright>P</xmpDM:copyright>"));
  EXPECT_EQ(Value(meta, kXMP_NS_DM, "xmpDM:copyright"), "P");
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "dc:rights/ns:f"), "1");
}

}  // namespace xmp_normalize_test
