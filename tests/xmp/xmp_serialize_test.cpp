/*
 * Checks the text that SerializeToBuffer produces, by comparing whole packets or chosen fragments
 * with texts written out here. The tests fill an XMPMeta through its setters, reach into the tree
 * with NodeAt where a state has to be set directly, and pass the object to Serialize, which
 * returns a copy of the output. The string constants and DefaultPadding are shared building blocks
 * of the expected packets. Conflicting options and trees that cannot be written are checked
 * through the error text from ErrorOf.
 */
#include <gtest/gtest.h>

#include <string>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XPath.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_serialize_test {

using xmptest::ErrorOf;
using xmptest::kNS;

// The begin attribute holds the byte order mark, here in UTF-8. Its bytes change with the
// encoding: WideEncodings finds FF FE in the same place for UTF-16 little endian.
const std::string kHeader = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
// The trailing blanks belong to the text the writer emits; trimming them breaks the comparisons
// built on this constant.
const std::string kToolkit = "Nelvo XMP Core 4.2-c020 1.124078, Tue Sep 11 2007 23:21:40        ";
// Uses kToolkit while being initialised, so it must stay below it: globals in one source file are
// initialised in the order of their definitions.
const std::string kWrapperOpen =
    "<x:xmpmeta xmlns:x=\"nelvo:ns:meta/\" x:xmptk=\"" + kToolkit + "\">\n";
const std::string kTrailer = "<?xpacket end=\"w\"?>";

// The default padding with "\n" line ends.
std::string DefaultPadding() {
  // Twenty lines of 100 blanks and a line end make 2020 bytes, and the last line adds 27 + 1, for
  // 2048 in total. PaddingAndPacketOptions and WideEncodings calculate with that sum.
  std::string pad;
  for (int i = 0; i < 20; ++i) pad += std::string(100, ' ') + "\n";
  return pad + std::string(27, ' ') + "\n";
}

// The padding argument has two meanings. Normally it is the size of the padding, line end
// included, so 5 gives four blanks and "\n"; with kXMP_ExactPacketLength it is the size of the
// whole packet in bytes.
std::string Serialize(const XMPMeta& meta, XMP_OptionBits options, XMP_StringLen padding = 0,
                      const char* newline = "", const char* indent = "", XMP_Index baseIndent = 0) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen length = 0;
  meta.SerializeToBuffer(&text, &length, options, padding, newline, indent, baseIndent);
  return std::string(text, length);
}

// Gives tests direct access to a node, to set its options, value or name without going through the
// setters. The node must exist: a miss is recorded as a failure, but the null pointer is still
// returned and callers use it at once.
XMP_Node* NodeAt(XMPMeta& meta, const char* schemaNS, const char* path) {
  XMP_ExpandedXPath expPath;
  SplitXPathSteps(schemaNS, path, &expPath);
  XMP_Node* node = LocateXPathNode(&meta.tree, expPath, false);
  EXPECT_NE(node, nullptr) << path;
  return node;
}

class XMPSerialize : public xmptest::ToolkitTest {
 protected:
  // One property of most kinds, in a test schema, and one basic XMP property.
  static void FillSample(XMPMeta& meta) {
    // The writer keeps the order of these calls within a schema, apart from the compact form,
    // which moves simple values into attributes first. An edit here therefore needs matching edits
    // in CanonicalLayout, CompactLayout and GroupedForm.
    meta.SetProperty(kNS, "simple", "v1", 0);
    meta.SetProperty(kNS, "empty", "", 0);
    meta.SetProperty(kNS, "uri", "http://u/", kXMP_PropValueIsURI);
    meta.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, "a", 0);
    meta.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, "b", 0);
    meta.SetProperty(kNS, "emptySeq", nullptr, kXMP_PropIsOrdered);
    // Written with "x-default" moved to the front.
    const char* langs[][2] = {{"en-US", "hello"}, {"x-default", "hi"}, {"fr", "salut"}};
    for (const auto& item : langs) {
      // The item is appended first so that alt[last()] in the next call addresses it; with the
      // calls swapped, the language would go to the previous item.
      meta.AppendArrayItem(kNS, "alt", kXMP_PropIsLangAlt, item[1], 0);
      meta.SetQualifier(kNS, "alt[last()]", kXMP_NS_XML, "lang", item[0], 0);
    }
    meta.SetStructField(kNS, "struct", kNS, "f1", "x", 0);
    // Creates ns:f2 as a nested struct on the way to ns:g, so the sample has one field that is
    // simple and one that is not.
    meta.SetProperty(kNS, "struct/ns:f2/ns:g", "y", 0);
    meta.SetProperty(kNS, "qual", "q", 0);
    meta.SetQualifier(kNS, "qual", kXMP_NS_XML, "lang", "de", 0);
    meta.SetQualifier(kNS, "qual", kNS, "note", "n", 0);
    // A null value with the struct option makes a struct without fields, unlike the empty string
    // above, which makes a simple property with an empty value.
    meta.SetProperty(kNS, "emptyStruct", nullptr, kXMP_PropValueIsStruct);
    meta.SetProperty(kXMP_NS_XMP, "CreatorTool", "tool", 0);
  }
};

TEST_F(XMPSerialize, EmptyObjectWithDefaults) {
  XMPMeta meta;
  // Without properties the description carries no namespace declaration and closes at once, but
  // wrapper, padding and trailer are still written.
  const std::string expected =
      kHeader + kWrapperOpen +
      "   <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "      <rdf:Description rdf:about=\"\"/>\n"
      "   </rdf:RDF>\n"
      "</x:xmpmeta>\n" +
      DefaultPadding() + kTrailer;
  EXPECT_EQ(Serialize(meta, 0), expected);
}

TEST_F(XMPSerialize, CanonicalLayout) {
  XMPMeta meta;
  FillSample(meta);
  // The canonical form opens one rdf:Description for each schema and declares there the namespaces
  // it uses. ns:qual shows the two treatments of qualifiers: xml:lang stays an attribute, while
  // ns:note forces the value into rdf:value with the qualifier beside it as an element. The URI
  // value has no text and goes into rdf:resource.
  const std::string expected =
      kHeader + kWrapperOpen +
      "   <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "      <rdf:Description rdf:about=\"\"\n"
      "            xmlns:ns=\"http://ns.example.com/test/\">\n"
      "         <ns:simple>v1</ns:simple>\n"
      "         <ns:empty/>\n"
      "         <ns:uri rdf:resource=\"http://u/\"/>\n"
      "         <ns:bag>\n"
      "            <rdf:Bag>\n"
      "               <rdf:li>a</rdf:li>\n"
      "               <rdf:li>b</rdf:li>\n"
      "            </rdf:Bag>\n"
      "         </ns:bag>\n"
      "         <ns:emptySeq>\n"
      "            <rdf:Seq/>\n"
      "         </ns:emptySeq>\n"
      "         <ns:alt>\n"
      "            <rdf:Alt>\n"
      "               <rdf:li xml:lang=\"x-default\">hi</rdf:li>\n"
      "               <rdf:li xml:lang=\"en-US\">hello</rdf:li>\n"
      "               <rdf:li xml:lang=\"fr\">salut</rdf:li>\n"
      "            </rdf:Alt>\n"
      "         </ns:alt>\n"
      "         <ns:struct rdf:parseType=\"Resource\">\n"
      "            <ns:f1>x</ns:f1>\n"
      "            <ns:f2 rdf:parseType=\"Resource\">\n"
      "               <ns:g>y</ns:g>\n"
      "            </ns:f2>\n"
      "         </ns:struct>\n"
      "         <ns:qual xml:lang=\"de\" rdf:parseType=\"Resource\">\n"
      "            <rdf:value>q</rdf:value>\n"
      "            <ns:note>n</ns:note>\n"
      "         </ns:qual>\n"
      "         <ns:emptyStruct rdf:parseType=\"Resource\"/>\n"
      "      </rdf:Description>\n"
      "      <rdf:Description rdf:about=\"\"\n"
      "            xmlns:xap=\"http://ns.tintwell.org/xap/1.0/\">\n"
      "         <xap:CreatorTool>tool</xap:CreatorTool>\n"
      "      </rdf:Description>\n"
      "   </rdf:RDF>\n"
      "</x:xmpmeta>\n" +
      DefaultPadding() + kTrailer;
  EXPECT_EQ(Serialize(meta, 0), expected);
}

TEST_F(XMPSerialize, CompactLayout) {
  XMPMeta meta;
  FillSample(meta);
  // The compact form puts both schemas into one rdf:Description. Simple values without qualifiers
  // become attributes, so xap:CreatorTool moves ahead of the ns: elements, while ns:uri stays an
  // element because it needs rdf:resource. The same rule applies inside structs: ns:f2 has nothing
  // but attributes and closes itself, whereas ns:struct also holds an element and so needs an
  // inner rdf:Description.
  const std::string expected =
      "<x:xmpmeta xmlns:x=\"nelvo:ns:meta/\" x:xmptk=\"" + kToolkit + "\">\n" +
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\"\n"
      "    xmlns:ns=\"http://ns.example.com/test/\"\n"
      "    xmlns:xap=\"http://ns.tintwell.org/xap/1.0/\"\n"
      "   ns:simple=\"v1\"\n"
      "   ns:empty=\"\"\n"
      "   xap:CreatorTool=\"tool\">\n"
      "   <ns:uri rdf:resource=\"http://u/\"/>\n"
      "   <ns:bag>\n"
      "    <rdf:Bag>\n"
      "     <rdf:li>a</rdf:li>\n"
      "     <rdf:li>b</rdf:li>\n"
      "    </rdf:Bag>\n"
      "   </ns:bag>\n"
      "   <ns:emptySeq>\n"
      "    <rdf:Seq/>\n"
      "   </ns:emptySeq>\n"
      "   <ns:alt>\n"
      "    <rdf:Alt>\n"
      "     <rdf:li xml:lang=\"x-default\">hi</rdf:li>\n"
      "     <rdf:li xml:lang=\"en-US\">hello</rdf:li>\n"
      "     <rdf:li xml:lang=\"fr\">salut</rdf:li>\n"
      "    </rdf:Alt>\n"
      "   </ns:alt>\n"
      "   <ns:struct>\n"
      "    <rdf:Description\n"
      "     ns:f1=\"x\">\n"
      "    <ns:f2\n"
      "     ns:g=\"y\"/>\n"
      "    </rdf:Description>\n"
      "   </ns:struct>\n"
      "   <ns:qual xml:lang=\"de\" rdf:parseType=\"Resource\">\n"
      "    <rdf:value>q</rdf:value>\n"
      "    <ns:note>n</ns:note>\n"
      "   </ns:qual>\n"
      "   <ns:emptyStruct rdf:parseType=\"Resource\"/>\n"
      "  </rdf:Description>\n"
      " </rdf:RDF>\n"
      "</x:xmpmeta>\n";
  // Omitting the packet wrapper drops the header, the padding and the trailer together, so the
  // text ends with the line of x:xmpmeta.
  EXPECT_EQ(Serialize(meta, kXMP_UseCompactFormat | kXMP_OmitPacketWrapper), expected);

  // Only attributes: the description closes at once.
  XMPMeta flat;
  flat.SetProperty(kNS, "a", "1", 0);
  EXPECT_NE(Serialize(flat, kXMP_UseCompactFormat | kXMP_OmitPacketWrapper)
                .find("\n   ns:a=\"1\"/>\n </rdf:RDF>\n"),
            std::string::npos);
}

TEST_F(XMPSerialize, GroupedForm) {
  XMPMeta meta;
  FillSample(meta);
  // The grouped form declares its namespaces once on the root and gives each schema an
  // XMP_SchemaGroup element. Values sit in attributes, and both qualifiers of ns:qual become
  // attributes too, since they are simple. ns:uri looks like any other simple value, so its URI
  // flag cannot be seen in the output.
  const std::string expected = kHeader + "\n" + "<pxmp:XMP_Packet pxmp:xmptk=\"" + kToolkit +
                               "\"\n" +
                               "    xmlns:ns=\"http://ns.example.com/test/\"\n"
                               "    xmlns:xap=\"http://ns.tintwell.org/xap/1.0/\"\n"
                               "    xmlns:pxmp=\"http://ns.tintwell.org/plain-xmp/1.0/\">\n"
                               "\n"
                               "  <ns:XMP_SchemaGroup>\n"
                               "\n"
                               "    <ns:simple value=\"v1\"/>\n"
                               "    <ns:empty value=\"\"/>\n"
                               "    <ns:uri value=\"http://u/\"/>\n"
                               "    <ns:bag kind=\"bag\">\n"
                               "      <item value=\"a\"/>\n"
                               "      <item value=\"b\"/>\n"
                               "    </ns:bag>\n"
                               "    <ns:emptySeq kind=\"seq\"/>\n"
                               "    <ns:alt kind=\"alt\">\n"
                               "      <item xml:lang=\"x-default\" value=\"hi\"/>\n"
                               "      <item xml:lang=\"en-US\" value=\"hello\"/>\n"
                               "      <item xml:lang=\"fr\" value=\"salut\"/>\n"
                               "    </ns:alt>\n"
                               "    <ns:struct kind=\"struct\">\n"
                               "      <ns:f1 value=\"x\"/>\n"
                               "      <ns:f2 kind=\"struct\">\n"
                               "        <ns:g value=\"y\"/>\n"
                               "      </ns:f2>\n"
                               "    </ns:struct>\n"
                               "    <ns:qual xml:lang=\"de\" ns:note=\"n\" value=\"q\"/>\n"
                               "    <ns:emptyStruct kind=\"struct\"/>\n"
                               "\n"
                               "  </ns:XMP_SchemaGroup>\n"
                               "\n"
                               "  <xap:XMP_SchemaGroup>\n"
                               "\n"
                               "    <xap:CreatorTool value=\"tool\"/>\n"
                               "\n"
                               "  </xap:XMP_SchemaGroup>\n"
                               "\n"
                               "</pxmp:XMP_Packet>\n" +
                               DefaultPadding() + kTrailer;
  EXPECT_EQ(Serialize(meta, kXMP_UseGroupedFormat), expected);

  XMPMeta empty;
  // The object name appears as pxmp:about, which the sample above lacks because it has no name.
  // With no properties the root element closes itself.
  empty.SetObjectName("about");
  EXPECT_EQ(Serialize(empty, kXMP_UseGroupedFormat | kXMP_OmitPacketWrapper),
            "<pxmp:XMP_Packet pxmp:about=\"about\" pxmp:xmptk=\"" + kToolkit +
                "\"\n    xmlns:pxmp=\"http://ns.tintwell.org/plain-xmp/1.0/\"/>\n");
}

TEST_F(XMPSerialize, GroupedCompactNodesAndQualifiers) {
  XMPMeta meta;
  // A compact bag is written as one joined value. Plain items are joined by a blank. An item that
  // contains a blank, or is empty, makes the writer use "; " and name it in sep; a semicolon
  // within an item is then doubled, so "a b" and "c;d" become "a b; c;;d", and "a" with an empty
  // item becomes "a; ".
  const struct {
    const char* name;
    const char* items[2];
    const char* attributes;
  } bags[] = {
      {"plain", {"a", "b"}, " value=\"a b\""},
      {"spaced", {"a b", "c;d"}, " sep=\"; \" value=\"a b; c;;d\""},
      {"blank", {"a", ""}, " sep=\"; \" value=\"a; \""},
  };
  for (const auto& bag : bags) {
    for (const char* item : bag.items)
      meta.AppendArrayItem(kNS, bag.name, kXMP_PropValueIsArray, item, 0);
    NodeAt(meta, kNS, bag.name)->options |= kXMP_PropIsCompact;
  }
  // The fields of a compact struct take the attribute places, so its qualifier has to be a child
  // element marked kind="qual" to stay apart from them.
  meta.SetStructField(kNS, "cs", kNS, "f", "1", 0);
  meta.SetQualifier(kNS, "cs", kNS, "q", "2", 0);
  NodeAt(meta, kNS, "cs")->options |= kXMP_PropIsCompact;
  // A qualifier with a qualifier of its own becomes an element.
  meta.SetProperty(kNS, "deep", "v", 0);
  meta.SetQualifier(kNS, "deep", kNS, "q", "qv", 0);
  meta.SetQualifier(kNS, "deep/?ns:q", kNS, "r", "rv", 0);

  const std::string text = Serialize(meta, kXMP_UseGroupedFormat | kXMP_OmitPacketWrapper);
  for (const auto& bag : bags) {
    const std::string element =
        std::string("    <ns:") + bag.name + " kind=\"c-bag\"" + bag.attributes + "/>\n";
    // The searched text includes the indent and the line end, so an extra attribute or child would
    // make it fail.
    EXPECT_NE(text.find(element), std::string::npos) << element;
  }
  EXPECT_NE(text.find("    <ns:cs kind=\"c-struct\"\n      ns:f=\"1\">\n"
                      "      <ns:q kind=\"qual\" value=\"2\"/>\n    </ns:cs>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    <ns:deep value=\"v\">\n"
                      "      <ns:q kind=\"qual\" ns:r=\"rv\" value=\"qv\"/>\n    </ns:deep>\n"),
            std::string::npos)
      << text;
}

TEST_F(XMPSerialize, BaseIndentNewlineAndIndentTexts) {
  XMPMeta meta;
  meta.SetProperty(kNS, "p", "v", 0);
  // The base indent of 1 puts one more tab before each line. The xmlns line is indented two steps
  // deeper than its rdf:Description, hence five tabs after three.
  const std::string text = Serialize(meta, kXMP_OmitPacketWrapper, 0, "\r\n", "\t", 1);
  EXPECT_EQ(text, "\t<x:xmpmeta xmlns:x=\"nelvo:ns:meta/\" x:xmptk=\"" + kToolkit + "\">\r\n" +
                      "\t\t<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\r\n"
                      "\t\t\t<rdf:Description rdf:about=\"\"\r\n"
                      "\t\t\t\t\txmlns:ns=\"http://ns.example.com/test/\">\r\n"
                      "\t\t\t\t<ns:p>v</ns:p>\r\n"
                      "\t\t\t</rdf:Description>\r\n"
                      "\t\t</rdf:RDF>\r\n"
                      "\t</x:xmpmeta>\r\n");

  // Omitting all formatting overrides the texts given.
  const std::string flat =
      Serialize(meta, kXMP_OmitPacketWrapper | kXMP_OmitAllFormatting, 0, "\r\n", "\t", 1);
  // Neither the line end, the indent nor the base indent passed in may leave a trace; a single
  // blank is what still separates the attributes, as the next check shows.
  EXPECT_EQ(flat.find_first_of("\r\n\t"), std::string::npos);
  EXPECT_NE(flat.find("<rdf:Description rdf:about=\"\" xmlns:ns="), std::string::npos);
}

TEST_F(XMPSerialize, PaddingAndPacketOptions) {
  XMPMeta meta;
  meta.SetProperty(kNS, "p", "v", 0);
  const std::string packet = Serialize(meta, 0);
  // Guards the subtraction below: the sizes are unsigned, so a shorter packet would wrap around to
  // a huge body size.
  ASSERT_GT(packet.size(), 2048 + kTrailer.size());
  // A default packet is body, 2048 bytes of padding and the trailer, so this leaves the header and
  // the XML. The later expectations are put together from this body.
  const size_t bodySize = packet.size() - 2048 - kTrailer.size();
  const std::string body = packet.substr(0, bodySize);
  EXPECT_EQ(packet.substr(bodySize), DefaultPadding() + kTrailer);

  // Thumbnail room only when the packet has no thumbnail.
  EXPECT_EQ(Serialize(meta, kXMP_IncludeThumbnailPad).size(), packet.size() + 10000);
  XMPMeta withThumb;
  // The array has no items, yet it counts as a thumbnail, so the option must add nothing here.
  withThumb.SetProperty(kXMP_NS_XMP, "Thumbnails", nullptr, kXMP_PropValueIsArray);
  EXPECT_EQ(Serialize(withThumb, kXMP_IncludeThumbnailPad).size(), Serialize(withThumb, 0).size());

  // A padding given is used as it is.
  EXPECT_EQ(Serialize(meta, 0, 5), body + "    \n" + kTrailer);

  // Exact length: no room, no padding; one byte less does not fit.
  const size_t tight = bodySize + kTrailer.size();
  EXPECT_EQ(Serialize(meta, kXMP_ExactPacketLength, tight), body + kTrailer);
  EXPECT_EQ(ErrorOf([&] { Serialize(meta, kXMP_ExactPacketLength, tight - 1); }),
            "107 Can't fit into specified packet size");
  // The 300 bytes left over are filled with padding, so the result has exactly the size asked for.
  EXPECT_EQ(Serialize(meta, kXMP_ExactPacketLength, tight + 300).size(), tight + 300);
  // Less room than a line end takes: spaces only.
  const std::string crlf = Serialize(meta, kXMP_ReadOnlyPacket, 0, "\r\n");
  // A read-only packet has no padding, so taking off the trailer leaves the body with "\r\n" line
  // ends. Using the size of kTrailer is right here because the "r" and "w" trailers have the same
  // length.
  const size_t crlfBody = crlf.size() - kTrailer.size();
  // One byte is left but "\r\n" takes two, so the padding is a single blank without a line end.
  EXPECT_EQ(Serialize(meta, kXMP_ExactPacketLength, crlfBody + kTrailer.size() + 1, "\r\n"),
            crlf.substr(0, crlfBody) + " " + kTrailer);

  // The padding of 500 is ignored for a read-only packet, whose trailer says "r" instead of "w".
  const std::string readOnly = Serialize(meta, kXMP_ReadOnlyPacket, 500);
  EXPECT_EQ(readOnly, body + "<?xpacket end=\"r\"?>");

  // The padding is ignored here as well, and the body appears without its header line.
  const std::string bare = Serialize(meta, kXMP_OmitPacketWrapper, 500);
  EXPECT_EQ(bare, body.substr(kHeader.size()));
}

TEST_F(XMPSerialize, OptionErrors) {
  XMPMeta meta;
  // Each row breaks a rule about options, whatever the object holds. In the UTF-32 row the size is
  // the fault: 4002 is not a multiple of the four bytes of a unit, since 4 * 1000 leaves 2.
  const struct {
    XMP_OptionBits options;
    XMP_StringLen padding;
    const char* error;
  } cases[] = {
      {kXMP_UTF16Bit | kXMP_UTF32Bit, 0, "103 Can't use both _XMP_UTF16_Bit and _XMP_UTF32_Bit"},
      {kXMP_LittleEndianBit, 0, "103 Can't use _XMP_LittleEndian_Bit by itself"},
      {kXMP_ExactPacketLength | kXMP_OmitPacketWrapper, 4000,
       "103 Inconsistent options for exact size serialize"},
      {kXMP_ExactPacketLength | kXMP_IncludeThumbnailPad, 4000,
       "103 Inconsistent options for exact size serialize"},
      {kXMP_ExactPacketLength | kXMP_EncodeUTF32Big, 4002,
       "103 Exact size must be a multiple of the Unicode element"},
      {kXMP_ReadOnlyPacket | kXMP_OmitPacketWrapper, 0,
       "103 Inconsistent options for read-only packet"},
      {kXMP_ReadOnlyPacket | kXMP_IncludeThumbnailPad, 0,
       "103 Inconsistent options for read-only packet"},
      {kXMP_OmitPacketWrapper | kXMP_IncludeThumbnailPad, 0,
       "103 Inconsistent options for non-packet serialize"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorOf([&] { Serialize(meta, c.options, c.padding); }), c.error) << c.options;
}

TEST_F(XMPSerialize, WideEncodings) {
  XMPMeta meta;
  // The text mixes lengths: the accented letter takes two bytes in UTF-8 and one unit in UTF-16,
  // the emoji four bytes in UTF-8 and a surrogate pair, D83D DE00, in UTF-16.
  meta.SetProperty(kNS, "p", "caf\xC3\xA9 \xF0\x9F\x98\x80", 0);
  const std::string utf8 = Serialize(meta, 0);
  // Points into utf8, which must therefore stay unchanged until the loop below is done.
  const auto* bytes = reinterpret_cast<const UTF8Unit*>(utf8.data());

  // The padding keeps its characters, so each wide packet is the UTF-8 one
  // converted as a whole.
  const struct {
    XMP_OptionBits options;
    bool utf16;
    bool bigEndian;
  } cases[] = {
      {kXMP_EncodeUTF16Big, true, true},
      {kXMP_EncodeUTF16Little, true, false},
      {kXMP_EncodeUTF32Big, false, true},
      {kXMP_EncodeUTF32Little, false, false},
  };
  for (const auto& c : cases) {
    // The expected packet comes from the library's own converters, so the loop shows that
    // Serialize agrees with them; the byte checks after it do not depend on them.
    std::string expected;
    if (c.utf16) {
      ConvertUTF8ToUTF16(bytes, utf8.size(), &expected, c.bigEndian);
    } else {
      ConvertUTF8ToUTF32(bytes, utf8.size(), &expected, c.bigEndian);
    }
    EXPECT_EQ(Serialize(meta, c.options), expected) << c.options;
  }

  const std::string le = Serialize(meta, kXMP_EncodeUTF16Little);
  // The opening text has 17 characters, so in UTF-16 the byte order mark starts at byte 34.
  const size_t mark = std::string("<?xpacket begin=\"").size() * 2;
  EXPECT_EQ(le.substr(mark, 2), "\xFF\xFE");
  // The four bytes before the trailer are the last two padding characters, a blank and a line end.
  // The explicit length is needed because the expected string contains zero bytes.
  EXPECT_EQ(le.substr(le.size() - 2 * kTrailer.size() - 4, 4), std::string(" \0\n\0", 4));

  // Exact length counts bytes of the output.
  const size_t wideTight = le.size() - 4096;
  EXPECT_EQ(Serialize(meta, kXMP_EncodeUTF16Little | kXMP_ExactPacketLength, wideTight).size(),
            wideTight);
  // The size goes down by a whole UTF-16 unit. One byte less would give an odd size and run into
  // the error for sizes that are no multiple of the element.
  EXPECT_EQ(ErrorOf([&] {
              Serialize(meta, kXMP_EncodeUTF16Little | kXMP_ExactPacketLength, wideTight - 2);
            }),
            "107 Can't fit into specified packet size");
}

TEST_F(XMPSerialize, Escaping) {
  XMPMeta meta;
  meta.SetProperty(kNS, "p", "x", 0);
  // Writes the value straight into the node, so the writer meets exactly these control characters,
  // whatever SetProperty does with its input.
  NodeAt(meta, kNS, "p")->value = "a&b<c>d\"e\x1B\t\n\x10";
  const std::string element = Serialize(meta, kXMP_OmitPacketWrapper);
  // In element text the double quote stays as it is, while control characters become hexadecimal
  // references without leading zeros, such as &#x9; for the tab.
  EXPECT_NE(element.find("<ns:p>a&amp;b&lt;c&gt;d\"e&#x1B;&#x9;&#xA;&#x10;</ns:p>"),
            std::string::npos)
      << element;
  // The compact form writes the same value as an attribute, where the quote would end the value
  // and so becomes &quot;.
  const std::string attribute = Serialize(meta, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat);
  EXPECT_NE(attribute.find("ns:p=\"a&amp;b&lt;c&gt;d&quot;e&#x1B;&#x9;&#xA;&#x10;\""),
            std::string::npos)
      << attribute;
}

TEST_F(XMPSerialize, AboutAndNamespaceURIsAreEscaped) {
  XMP_StringPtr prefix = nullptr;
  XMP_StringLen length = 0;
  const char* oddNS = "http://ns.example.com/a&b\"c/";
  // The prefix is registered before use because names are written with it; setting and serialising
  // a property in a namespace rely on that registration.
  XMPMeta::RegisterNamespace(oddNS, "odd", &prefix, &length);

  XMPMeta meta;
  meta.SetObjectName("uuid:1\"2&3");
  meta.SetProperty(oddNS, "p", "v", 0);
  // Both RDF forms write the name and the namespace URI into attributes, so the quote and the
  // ampersand have to be escaped in each.
  for (XMP_OptionBits options : {XMP_OptionBits(0), kXMP_UseCompactFormat}) {
    const std::string text = Serialize(meta, options | kXMP_OmitPacketWrapper);
    EXPECT_NE(text.find("rdf:about=\"uuid:1&quot;2&amp;3\""), std::string::npos) << text;
    EXPECT_NE(text.find("xmlns:odd=\"http://ns.example.com/a&amp;b&quot;c/\""), std::string::npos)
        << text;
  }
  // The grouped form writes the object name in a different attribute, pxmp:about, with the same
  // escaping.
  const std::string grouped = Serialize(meta, kXMP_UseGroupedFormat | kXMP_OmitPacketWrapper);
  EXPECT_NE(grouped.find("pxmp:about=\"uuid:1&quot;2&amp;3\""), std::string::npos) << grouped;
}

TEST_F(XMPSerialize, NamespaceDeclarations) {
  XMP_StringPtr prefix = nullptr;
  XMP_StringLen length = 0;
  XMPMeta::RegisterNamespace("http://ns.example.com/ab/", "ab", &prefix, &length);
  XMPMeta::RegisterNamespace("http://ns.example.com/b/", "b", &prefix, &length);

  // Two prefixes of which one ends the other; a qualifier's prefix.
  XMPMeta meta;
  // The text "b:" also occurs at the end of "ab:", so a plain search through the prefixes already
  // declared would take b as done and leave out its declaration.
  meta.SetStructField("http://ns.example.com/ab/", "s", "http://ns.example.com/b/", "f", "1", 0);
  // The dc prefix occurs nowhere but on this qualifier, so its declaration shows that qualifiers
  // are searched as well as fields.
  meta.SetQualifier("http://ns.example.com/ab/", "s", kXMP_NS_DC, "q", "2", 0);
  const std::string text = Serialize(meta, kXMP_OmitPacketWrapper);
  EXPECT_NE(text.find("<rdf:Description rdf:about=\"\"\n"
                      "            xmlns:ab=\"http://ns.example.com/ab/\"\n"
                      "            xmlns:b=\"http://ns.example.com/b/\"\n"
                      "            xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"),
            std::string::npos)
      << text;

  // A name whose prefix the registry does not know is an internal fault.
  NodeAt(meta, "http://ns.example.com/ab/", "s/b:f")->name = "zz:f";
  // The comparison covers the 22 characters up to the blank after the colon; the rest of the
  // message may vary.
  EXPECT_EQ(ErrorOf([&] { Serialize(meta, 0); }).substr(0, 22), "7 XMP_Enforce failed: ");
}

TEST_F(XMPSerialize, CompactNodesDeclareTheMarkerNamespace) {
  XMPMeta meta;
  meta.SetStructField(kNS, "s", kNS, "f", "1", 0);
  // The flag is set directly on the struct, whose fields stay as they are; the writer has to
  // express it in the output.
  NodeAt(meta, kNS, "s")->options |= kXMP_PropIsCompact;
  const std::string text = Serialize(meta, kXMP_OmitPacketWrapper);
  // RDF has no notation for a compact struct, so the fields move into rdf:value and the empty
  // element pxmp:compact stands beside it like a qualifier. That element is why the pxmp namespace
  // has to be declared here.
  EXPECT_NE(text.find("xmlns:pxmp=\"http://ns.tintwell.org/plain-xmp/1.0/\">\n"
                      "         <ns:s rdf:parseType=\"Resource\">\n"
                      "            <rdf:value rdf:parseType=\"Resource\">\n"
                      "               <ns:f>1</ns:f>\n"
                      "            </rdf:value>\n"
                      "            <pxmp:compact/>\n"
                      "         </ns:s>\n"),
            std::string::npos)
      << text;
}

TEST_F(XMPSerialize, ResourceQualifiers) {
  XMPMeta meta;
  meta.SetStructField(kNS, "s", kNS, "a", "1", 0);
  meta.SetStructField(kNS, "s", kNS, "b", "2", 0);
  // With an rdf:resource qualifier the struct is written as one empty element, and its fields
  // become attributes next to the resource. This works as long as each field is a simple value.
  meta.SetQualifier(kNS, "s", kXMP_NS_RDF, "resource", "http://r/", 0);
  EXPECT_NE(Serialize(meta, kXMP_OmitPacketWrapper)
                .find("<ns:s rdf:resource=\"http://r/\"\n"
                      "             ns:a=\"1\"\n"
                      "             ns:b=\"2\"/>\n"),
            std::string::npos);

  // Adds a field that is itself a struct. It cannot be an attribute, so the object that could be
  // written above is now refused, with a different message in each RDF form.
  meta.SetProperty(kNS, "s/ns:c/ns:d", "3", 0);
  EXPECT_EQ(ErrorOf([&] { Serialize(meta, 0); }), "202 Can't mix rdf:resource and complex fields");
  EXPECT_EQ(ErrorOf([&] { Serialize(meta, kXMP_UseCompactFormat); }),
            "202 Can't mix rdf:resource qualifier and element fields");

  XMPMeta general;
  general.SetProperty(kNS, "p", "v", 0);
  general.SetQualifier(kNS, "p", kXMP_NS_RDF, "resource", "http://r/", 0);
  // The resource qualifier makes an element without content, which leaves no place for the
  // rdf:value layout that a general qualifier needs.
  general.SetQualifier(kNS, "p", kNS, "q", "x", 0);
  EXPECT_EQ(ErrorOf([&] { Serialize(general, 0); }),
            "202 Can't mix rdf:resource and general qualifiers");
}

TEST_F(XMPSerialize, OutputStaysUntilTheNextSerialisation) {
  XMPMeta a, b;
  a.SetProperty(kNS, "p", "first", 0);
  b.SetProperty(kNS, "p", "second", 0);
  XMP_StringPtr textA = nullptr, textB = nullptr;
  XMP_StringLen lenA = 0, lenB = 0;
  a.SerializeToBuffer(&textA, &lenA, kXMP_OmitPacketWrapper, 0, "", "", 0);
  // The text is copied before the second object is serialised, because the returned pointer is
  // good only until then. Code that needs two outputs at once has to copy the first in the same
  // way.
  const std::string copyA(textA, lenA);
  b.SerializeToBuffer(&textB, &lenB, kXMP_OmitPacketWrapper, 0, "", "", 0);
  EXPECT_NE(copyA.find("first"), std::string::npos);
  EXPECT_NE(std::string(textB, lenB).find("second"), std::string::npos);
}

}  // namespace xmp_serialize_test
