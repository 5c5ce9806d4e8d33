/*
 * Feeds packets in the pxmp:XMP_Packet form, where a property's kind and value are written as
 * attributes, to the parser and checks the resulting tree or the exact error text. Grouped wraps
 * property markup into a complete packet, the fixture's Parse fills an XMPMeta from it, and paths
 * such as "ns:seq[2]/?ns:q" then read the result back. Refused packets go through ParseError
 * instead. The last test uses no XML text: it builds the XML nodes by hand and calls
 * ReadGroupedPacket directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xmp/ParseRDF.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp_parse_fixture.h"

namespace xmp_grouped_packet_test {

using xmptest::ErrorOf;
using xmptest::kNS;

// A grouped packet with one group of the test namespace.
std::string Grouped(const std::string& props, const std::string& rootAttrs = "") {
  // rootAttrs is pasted straight after the namespace declarations, so a caller's text must begin
  // with a space. The single group belongs to ns, so a top-level property of another namespace,
  // such as dc:title, is refused.
  return "<pxmp:XMP_Packet" + xmptest::NSDecls() + rootAttrs + "><ns:XMP_SchemaGroup>" + props +
         "</ns:XMP_SchemaGroup></pxmp:XMP_Packet>";
}

class GroupedPacketTest : public xmptest::ParseTest {
 protected:
  // Array indices start at 1, so for "ns:seq" this reads "ns:seq[1]", then "ns:seq[2]", up to the
  // count. An array without items gives an empty vector.
  static std::vector<std::string> ItemsOf(const XMPMeta& meta, const char* name) {
    std::vector<std::string> items;
    const XMP_Index count = meta.CountArrayItems(kNS, name);
    for (XMP_Index i = 1; i <= count; ++i)
      items.push_back(
          Value(meta, kNS, (std::string(name) + "[" + std::to_string(i) + "]").c_str()));
    return items;
  }
};

// One packet mixes all the kinds, so the markup order matters: ns:typed has to stay the last
// property, because it is fetched below as the last child of the first schema.
TEST_F(GroupedPacketTest, ReadsEveryNodeKind) {
  XMPMeta meta;
  Parse(meta,
        Grouped("<ns:simple value='v' xml:lang='en' ns:q='1'/>"
                "<ns:cs kind='c-struct' ns:f1='1' ns:f2='2'/>"
                "<ns:s kind='struct' ns:sq='a'><ns:f value='3'/>"
                "<ns:inner kind='struct-qual'><ns:g value='4'/></ns:inner></ns:s>"
                "<ns:seq kind='seq'><item value='x'/>"
                "<item value='y'><ns:q kind='qual' value='qq'/></item></ns:seq>"
                "<ns:alt kind='alt'><item value='E' xml:lang='en'/>"
                "<item value='F' xml:lang='fr'/><item value='D' xml:lang='x-default'/></ns:alt>"
                "<ns:bag kind='c-bag' value='a b' ns:bq='z'/>"
                "<ns:uri value='http://u/'><rdf:resource kind='qual' value=''/></ns:uri>"
                "<ns:typed value='t'><rdf:type kind='qual' value='T'/>"
                "<xml:lang kind='qual' value='de'/></ns:typed>",
                " pxmp:about='uuid:5' pxmp:xmptk='4.2.1-7'"));

  // The version parts are packed in decimal: 4 * 10000000 + 2 * 100000 + 1 * 1000 + 7 = 40201007.
  EXPECT_EQ(meta.writerVersion, 40201007u);
  EXPECT_EQ(Value(meta, kXMP_NS_XMP_MM, "InstanceID"), "uuid:5");  // the about name, repaired

  // On a simple property, attributes other than the special ones become qualifiers. The comparison
  // is exact, so a stray extra option bit fails it too.
  EXPECT_EQ(Options(meta, kNS, "ns:simple"), kXMP_PropHasQual | kXMP_PropHasLang);
  EXPECT_EQ(Value(meta, kNS, "ns:simple/?ns:q"), "1");
  // On a c-struct the same kind of attribute becomes a field instead: ns:f1 and ns:f2 are read
  // back without the "?" that marks a qualifier. On a plain struct, as with ns:sq below, it stays
  // a qualifier.
  EXPECT_EQ(Options(meta, kNS, "ns:cs"), kXMP_PropValueIsStruct | kXMP_PropIsCompact);
  EXPECT_EQ(Value(meta, kNS, "ns:cs/ns:f2"), "2");
  EXPECT_EQ(Value(meta, kNS, "ns:s/?ns:sq"), "a");
  EXPECT_EQ(Value(meta, kNS, "ns:s/ns:f"), "3");
  // The "-qual" suffix is what turns the child element ns:inner into a qualifier of ns:s; without
  // it the element would be a field, as ns:f is.
  EXPECT_EQ(Value(meta, kNS, "ns:s/?ns:inner/ns:g"), "4");
  EXPECT_EQ(ItemsOf(meta, "ns:seq"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Value(meta, kNS, "ns:seq[2]/?ns:q"), "qq");
  // Masked, because an alt-text array carries the general array bits as well.
  EXPECT_EQ(Options(meta, kNS, "ns:alt") & kXMP_PropIsLangAlt, kXMP_PropIsLangAlt);
  // The x-default item is written last in the packet but has to end up first in the array.
  EXPECT_EQ(Value(meta, kNS, "ns:alt[1]"), "D");
  EXPECT_EQ(Options(meta, kNS, "ns:bag"),
            kXMP_PropValueIsArray | kXMP_PropIsCompact | kXMP_PropHasQual);
  EXPECT_EQ(Value(meta, kNS, "ns:bag/?ns:bq"), "z");
  // The rdf:resource qualifier only marks the value as a URI. It is not kept as a qualifier, so
  // kXMP_PropHasQual must be absent.
  EXPECT_EQ(Options(meta, kNS, "ns:uri"), kXMP_PropValueIsURI);
  EXPECT_EQ(Options(meta, kNS, "ns:typed"), kXMP_PropHasQual | kXMP_PropHasLang | kXMP_PropHasType);
  // The packet gives rdf:type before xml:lang. The tree keeps a fixed order, with the language
  // first and the type second, whatever the input order.
  const XMP_Node* typed = meta.tree.children.at(0)->children.back();
  EXPECT_EQ(typed->qualifiers.at(0)->name, "xml:lang");
  EXPECT_EQ(typed->qualifiers.at(1)->name, "rdf:type");

  // The dump marks a broken tree with "**", for example for a language flag without a language
  // qualifier, so this one search checks the whole tree's consistency.
  EXPECT_EQ(Dump(meta).find("**"), std::string::npos) << Dump(meta);
}

TEST_F(GroupedPacketTest, CompactArrayItems) {
  // Without sep, runs of blanks, tabs and newlines separate items, and leading or trailing ones
  // count for nothing. With a semicolon separator, a doubled ";" stands for one in the data, so
  // "a;; b; c" gives "a; b" and "c", and a ";" with no blank after it does not split. A trailing
  // separator adds an empty item, and an empty value is one empty item rather than none.
  const struct {
    const char* sep;  // null: no sep attribute
    const char* value;
    std::vector<std::string> items;
  } cases[] = {
      {nullptr, " a  b&#x9;&#xA;c ", {"a", "b", "c"}},
      {nullptr, "", {}},
      {" ", "a b", {"a", "b"}},
      {"; ", "a;; b; c", {"a; b", "c"}},
      {";", "a;b; c", {"a;b", "c"}},
      {"; ", "a; ", {"a", ""}},
      {"; ", "", {""}},
  };
  for (const auto& c : cases) {
    // A null sep leaves the attribute out altogether, which is a different case from naming a
    // separator.
    const std::string sep = c.sep ? std::string(" sep='") + c.sep + "'" : "";
    XMPMeta meta;
    Parse(meta, Grouped("<ns:a kind='c-bag'" + sep + " value='" + c.value + "'/>"));
    EXPECT_EQ(ItemsOf(meta, "ns:a"), c.items) << c.value;
  }
}

// Each packet is meant to break one rule, and the whole message is compared, so a changed order of
// checks in the reader can show up here as a different message. The duplicate qualifier case works
// because the attribute ns:q='1' already became a qualifier before the ns:q element is read.
TEST_F(GroupedPacketTest, RejectedForms) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"<pxmp:XMP_Packet" + xmptest::NSDecls() + "><ns:Group/></pxmp:XMP_Packet>",
       "Children of pxmp:XMP_Packet must be groupNS:XMP_SchemaGroup elements"},
      {"<pxmp:XMP_Packet" + xmptest::NSDecls() + ">text</pxmp:XMP_Packet>",
       "Children of pxmp:XMP_Packet must be groupNS:XMP_SchemaGroup elements"},
      {Grouped("<dc:title value='x'/>"), "Top level property in wrong XMP_SchemaGroup"},
      {Grouped("<ns:p value='v' other='1'/>"), "Non-special XML attribute must be in a namespace"},
      {Grouped("<ns:p kind='c-bag-x' value='v'/>"), "Bad suffix for \"kind\" attribute value"},
      {Grouped("<ns:p kind='struct-qual'/>"), "Unexpected compound qualifier element"},
      {Grouped("<ns:p kind='qual' value='v'/>"), "Unexpected simple qualifier element"},
      {Grouped("<ns:p value='v'><ns:q value='1'/></ns:p>"),
       "Simple qualifier element must have a \"kind\" attribute"},
      {Grouped("<ns:p value='v'><ns:q kind='struct'/></ns:p>"),
       "Compound qualifier element missing \"-qual\" kind suffix"},
      {Grouped("<ns:p kind='blob'/>"), "Bad value for \"kind\" attribute"},
      {Grouped("<ns:p kind='c-bag'/>"), "Compact array must have a \"value\" attribute"},
      {Grouped("<ns:p kind='bag' value='x'/>"),
       "Struct or regular array can't have a \"value\" attribute"},
      {Grouped("<ns:p kind='struct' sep='; '/>"),
       "Only compact arrays may have a \"sep\" attribute"},
      {Grouped("<ns:p value='v'><ns:q kind='qual'/></ns:p>"),
       "Simple qualifier element must have a \"value\" attribute"},
      {Grouped("<ns:p value='v'><ns:q kind='qual' value='1' sep=' '/></ns:p>"),
       "Simple qualifier element has a \"sep\" attribute"},
      {Grouped("<ns:p/>"), "Simple child element must have a \"value\" attribute"},
      {Grouped("<ns:p value='v' sep=' '/>"), "Simple child element has a \"sep\" attribute"},
      {Grouped("<ns:p value='v'><q kind='qual' value='1'/></ns:p>"),
       "Qualifiers must be in a namespace"},
      {Grouped("<ns:p value='v'><xml:lang kind='struct-qual'/></ns:p>"),
       "xml:lang, rdf:type, and rdf:resource qualifiers must be simple"},
      {Grouped("<ns:p value='v'><rdf:type kind='qual' value='t'><ns:q kind='qual' value='1'/>"
               "</rdf:type></ns:p>"),
       "xml:lang, rdf:type, and rdf:resource qualifiers must be simple"},
      {Grouped("<ns:p value='v'><rdf:about kind='qual' value='1'/></ns:p>"),
       "Improper use of xml:, pxmp:, or rdf: namespace"},
      {Grouped("<ns:p value='v' ns:q='1'><ns:q kind='qual' value='2'/></ns:p>"),
       "Duplicate qualifier node"},
      {Grouped("<ns:a kind='bag'><ns:i value='1'/></ns:a>"),
       "Array item elements must be named \"item\""},
      {Grouped("<ns:p value='1'/><ns:p value='2'/>"), "Duplicate named property node"},
      {Grouped("<ns:s kind='struct'><f value='1'/></ns:s>"),
       "Properties and fields, must be in a namespace"},
      {Grouped("<ns:s kind='struct'><pxmp:f value='1'/></ns:s>"),
       "Improper use of xml:, pxmp:, or rdf: namespace"},
      {Grouped("<ns:s kind='struct'><rdf:resource kind='qual' value='u'/></ns:s>"),
       "rdf:resource can only be applied to simple nodes"},
  };
  // All these failures share error id 203, which is added here so that the table holds only the
  // message.
  for (const auto& c : cases)
    EXPECT_EQ(ParseError(c.text), std::string("203 ") + c.message) << c.text;
}

// Attributes of one name twice cannot come from XML text; the reader still
// refuses them.
TEST_F(GroupedPacketTest, RepeatedSpecialAttributes) {
  for (const char* special : {"value", "kind", "sep"}) {
    // The nodes are allocated from the arena, so it is declared before the packet and destroyed
    // after it.
    XML_NodeArena arena;
    XML_Node packet(nullptr, "pxmp:XMP_Packet", kElemNode, arena.Resource());
    XML_Node* group = arena.AppendNode(&packet.children, &packet, "ns:XMP_SchemaGroup", kElemNode);
    XML_Node* prop = arena.AppendNode(&group->children, group, "ns:p", kElemNode);
    // No XML parser resolves prefixes for nodes built by hand, so the property's namespace URI is
    // filled in directly.
    prop->nsURI = kNS;
    // "bag" is a valid kind, so for the "kind" attribute the repetition is the only thing wrong.
    for (int i = 0; i < 2; ++i)
      arena.AppendNode(&prop->attributes, prop, special, kAttrNode)->value = "bag";
    XMP_Node tree(nullptr, "", 0);
    EXPECT_EQ(ErrorOf([&] { ReadGroupedPacket(&tree, packet, 0); }),
              std::string("203 XML element has multiple \"") + special + "\" attributes");
  }
}

}  // namespace xmp_grouped_packet_test
