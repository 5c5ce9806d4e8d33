/*
 * Writes property trees in the RDF and grouped forms, parses the packets back and checks that the
 * content survived. A tree is built through the XMPMeta setters, with some flags set directly on
 * nodes, then goes through Serialize and the fixture's Parse into a fresh XMPMeta. The main
 * comparison is between SortedDump texts, since property order may change on the way. Further
 * tests cover an object without properties, language alternatives in an unusual order, and an rdf:
 * property that the grouped form rejects.
 */
#include <gtest/gtest.h>

#include <ios>
#include <memory>
#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XPath.h"
#include "xmp_parse_fixture.h"

namespace xmp_roundtrip_test {

using xmptest::ErrorOf;
using xmptest::kNS;

class RoundTripTest : public xmptest::ParseTest {
 protected:
  // The path must already exist in the tree. A miss is recorded by EXPECT_NE but does not stop the
  // test, and the callers dereference the returned pointer at once.
  static XMP_Node* NodeOf(XMPMeta& meta, const char* path) {
    XMP_ExpandedXPath expPath;
    SplitXPathSteps(kNS, path, &expPath);
    XMP_Node* node = LocateXPathNode(&meta.tree, expPath, false);
    EXPECT_NE(node, nullptr) << path;
    return node;
  }
  // Adds the flag to whatever options the node already has, so the array or struct keeps its kind.
  // Call it after the node has been created.
  static void MarkCompact(XMPMeta& meta, const char* path) {
    NodeOf(meta, path)->options |= kXMP_PropIsCompact;
  }

  // Every kind of node the data model has, with texts that need escaping.
  static void FillEveryKind(XMPMeta& meta) {
    meta.SetObjectName("urn:about&<\"'");
    meta.SetProperty(kNS, "simple", "a&b<c>d\"e'f caf\xC3\xA9 \xF0\x9F\x98\x80\ttab", 0);
    meta.SetProperty(kNS, "empty", "", 0);
    meta.SetProperty(kNS, "uri", "http://u/?a=1&b=2", kXMP_PropValueIsURI);
    // The first append creates the array with the given form; the second finds it and adds to it.
    meta.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, "a", 0);
    meta.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, "b", 0);
    // Indexes count from 1, so the qualifier goes on the item "b".
    meta.SetQualifier(kNS, "bag[2]", kNS, "itemQual", "iq", 0);
    meta.AppendArrayItem(kNS, "seq", kXMP_PropIsOrdered, "1", 0);
    // This appends an item that is an empty struct; the next call then gives it the field, so the
    // order of the two matters.
    meta.AppendArrayItem(kNS, "seq", kXMP_PropIsOrdered, nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kNS, "seq[2]", kNS, "f", "x", 0);
    meta.SetProperty(kNS, "emptySeq", nullptr, kXMP_PropIsOrdered);
    meta.AppendArrayItem(kNS, "alt", kXMP_PropIsAlt, "plain", 0);
    const char* langs[][2] = {{"en-US", "hello"}, {"x-default", "hi"}, {"fr", "salut"}};
    for (const auto& item : langs) meta.SetLocalizedText(kNS, "altText", "", item[0], item[1], 0);
    meta.SetStructField(kNS, "struct", kNS, "f1", "x", 0);
    // Setting the inner field creates ns:f2 as a struct on the way, which gives a struct inside a
    // struct.
    meta.SetProperty(kNS, "struct/ns:f2/ns:g", "y", 0);
    meta.SetQualifier(kNS, "struct", kNS, "structQual", "sq", 0);
    meta.SetProperty(kNS, "emptyStruct", nullptr, kXMP_PropValueIsStruct);
    meta.SetProperty(kNS, "qual", "q", 0);
    meta.SetQualifier(kNS, "qual", kXMP_NS_XML, "lang", "de", 0);
    meta.SetQualifier(kNS, "qual", kNS, "note", "n", 0);
    // The ?ns:note step addresses the qualifier itself, so the result is a qualifier that has its
    // own qualifier.
    meta.SetQualifier(kNS, "qual/?ns:note", kNS, "deeper", "d", 0);
    meta.SetProperty(kNS, "typed", "tv", 0);
    meta.SetQualifier(kNS, "typed", kXMP_NS_RDF, "type", "http://t/", 0);
    meta.SetStructField(kNS, "cstruct", kNS, "f", "1", 0);
    MarkCompact(meta, "cstruct");
    for (const char* item : {"a b", "c;d"})
      meta.AppendArrayItem(kNS, "cbag", kXMP_PropValueIsArray, item, 0);
    MarkCompact(meta, "cbag");
    meta.AppendArrayItem(kNS, "cseq", kXMP_PropIsOrdered, "w1", 0);
    meta.AppendArrayItem(kNS, "cseq", kXMP_PropIsOrdered, "w2", 0);
    MarkCompact(meta, "cseq");
    meta.SetProperty(kXMP_NS_XMP, "CreatorTool", "tool", 0);
    meta.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropIsOrdered, "Ann", 0);
  }

  // Builds the string from pointer and length, since UTF-16 and UTF-32 output contains zero bytes
  // that would end a C string early.
  static std::string Serialize(const XMPMeta& meta, XMP_OptionBits options) {
    XMP_StringPtr text = nullptr;
    XMP_StringLen length = 0;
    meta.SerializeToBuffer(&text, &length, options, 0, "", "", 0);
    return std::string(text, length);
  }

  // The tree in canonical order, for comparing trees whose forms order
  // properties differently.
  static std::string SortedDump(const XMPMeta& meta) {
    // Sorting changes the tree, so it is done on a clone and the caller's object keeps its order.
    std::unique_ptr<XMPMeta> copy(meta.Clone(0));
    copy->Sort();
    return Dump(*copy);
  }
};

TEST_F(RoundTripTest, EveryFormParsesBackToTheSameTree) {
  XMPMeta original;
  FillEveryKind(original);
  // Writing puts each alt-text default first; compare with that tree.
  Serialize(original, 0);
  // This has to be taken after the serialisation above, which may move items of an alt-text array.
  const std::string expected = SortedDump(original);
  ASSERT_EQ(expected.find("**"), std::string::npos) << expected;
  // The grouped form has no mark for URI values.
  std::unique_ptr<XMPMeta> withoutURIMark(original.Clone(0));
  NodeOf(*withoutURIMark, "uri")->options &= ~kXMP_PropValueIsURI;
  const std::string expectedGrouped = SortedDump(*withoutURIMark);

  const struct {
    XMP_OptionBits options;
    XMP_Uns32 writerVersion;
  } forms[] = {
      {0, 40200000},
      {kXMP_UseCompactFormat, 40200000},
      {kXMP_OmitPacketWrapper, 40200000},
      {kXMP_OmitAllFormatting, 40200000},
      {kXMP_ReadOnlyPacket, 40200000},
      {kXMP_IncludeThumbnailPad, 40200000},
      {kXMP_EncodeUTF16Big, 40200000},
      {kXMP_EncodeUTF16Little | kXMP_UseCompactFormat, 40200000},
      {kXMP_UseGroupedFormat, 40200000},
      {kXMP_UseGroupedFormat | kXMP_OmitPacketWrapper | kXMP_EncodeUTF16Little, 40200000},
  };
  for (const auto& form : forms) {
    const std::string packet = Serialize(original, form.options);
    XMPMeta parsed;
    // A packet that fails to parse ends the test here, because comparing the resulting tree would
    // say nothing more.
    ASSERT_EQ(ErrorOf([&] { Parse(parsed, packet, kXMP_ParseStrictAliasing); }), "no error")
        << std::hex << form.options << "\n"
        << packet;
    // The expected tree follows the grouped bit alone: the last row of the table, with three bits
    // set, still compares with expectedGrouped, while compact UTF-16 compares with expected.
    EXPECT_EQ(SortedDump(parsed),
              (form.options & kXMP_UseGroupedFormat) ? expectedGrouped : expected)
        << std::hex << form.options << "\n"
        << packet;
    EXPECT_EQ(parsed.writerVersion, form.writerVersion) << std::hex << form.options;
  }

  // Nothing can read 32-bit packets back.
  XMPMeta parsed;
  // Writing and parsing both run inside the lambda; the parser's message shows that the write went
  // through and the read failed.
  EXPECT_EQ(ErrorOf([&] { Parse(parsed, Serialize(original, kXMP_EncodeUTF32Little)); }),
            "201 XML parsing failure");
}

TEST_F(RoundTripTest, EmptyObject) {
  XMPMeta original;
  for (XMP_OptionBits options : {XMP_OptionBits(0), kXMP_UseGroupedFormat}) {
    XMPMeta parsed;
    Parse(parsed, Serialize(original, options));
    EXPECT_EQ(Dump(parsed), Dump(original)) << options;
  }
}

TEST_F(RoundTripTest, TwoLanguageAlternativesKeepBothTexts) {
  // From another writer: the default second, a text of its own first.
  const std::string packet = xmptest::Packet(
      "<dc:rights><rdf:Alt><rdf:li xml:lang='de-DE'>gemeinfrei</rdf:li>"
      "<rdf:li xml:lang='x-default'>CC0 1.0</rdf:li></rdf:Alt></dc:rights>");
  // Asks for the languages in a fixed order, so the result does not depend on item order. Each
  // entry shows the language actually found: if de-DE fell back to the default, it would read
  // "x-default=..." instead of "de-DE=...". A failed lookup adds nothing.
  auto texts = [](const XMPMeta& meta) {
    std::string out;
    for (const char* lang : {"x-default", "de-DE"}) {
      XMP_StringPtr actual = nullptr, value = nullptr;
      XMP_StringLen actualSize = 0, valueSize = 0;
      XMP_OptionBits options = 0;
      if (meta.GetLocalizedText(kXMP_NS_DC, "rights", "", lang, &actual, &actualSize, &value,
                                &valueSize, &options))
        out += std::string(actual, actualSize) + "=" + std::string(value, valueSize) + ";";
    }
    return out;
  };
  XMPMeta meta;
  Parse(meta, packet);
  EXPECT_EQ(texts(meta), "x-default=CC0 1.0;de-DE=gemeinfrei;");
  for (XMP_OptionBits options : {XMP_OptionBits(0), kXMP_UseCompactFormat, kXMP_UseGroupedFormat}) {
    XMPMeta again;
    Parse(again, Serialize(meta, options));
    EXPECT_EQ(texts(again), "x-default=CC0 1.0;de-DE=gemeinfrei;") << options;
  }

  // An empty other item is still a copy of the default.
  XMPMeta empty;
  Parse(empty,
        xmptest::Packet("<dc:rights><rdf:Alt><rdf:li xml:lang='de-DE'/>"
                        "<rdf:li xml:lang='x-default'>CC0 1.0</rdf:li></rdf:Alt></dc:rights>"));
  // The second entry names de-DE, so the text comes from that item and not from a fallback to
  // x-default.
  EXPECT_EQ(texts(empty), "x-default=CC0 1.0;de-DE=CC0 1.0;");
}

TEST_F(RoundTripTest, GroupedFormRefusesWhatItCannotReadBack) {
  XMPMeta meta;
  // The attribute rdf:abuto is no RDF syntax term, so the parser keeps it as a property in the
  // rdf: namespace, which is the case the grouped form has to refuse.
  Parse(meta,
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' rdf:abuto='x'/></rdf:RDF>");
  // The RDF forms write it back; the grouped form cannot, so it refuses.
  for (XMP_OptionBits options : {XMP_OptionBits(0), kXMP_UseCompactFormat}) {
    XMPMeta again;
    Parse(again, Serialize(meta, options));
    EXPECT_EQ(SortedDump(again), SortedDump(meta)) << options;
  }
  EXPECT_EQ(ErrorOf([&] { Serialize(meta, kXMP_UseGroupedFormat); }),
            "203 Can't write xml:, rdf:, or pxmp: properties in the grouped form");

  // The qualifiers the grouped reader knows still go through.
  XMPMeta typed;
  typed.SetProperty(kNS, "typed", "tv", 0);
  typed.SetQualifier(kNS, "typed", kXMP_NS_RDF, "type", "http://t/", 0);
  typed.SetQualifier(kNS, "typed", kXMP_NS_XML, "lang", "de", 0);
  XMPMeta back;
  Parse(back, Serialize(typed, kXMP_UseGroupedFormat));
  EXPECT_EQ(SortedDump(back), SortedDump(typed));
}

}  // namespace xmp_roundtrip_test
