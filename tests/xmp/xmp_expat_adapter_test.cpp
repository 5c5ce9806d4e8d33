/*
 * Checks how XML text becomes a tree of XML_Node objects: names and namespaces, language values,
 * processing instructions, text nodes, packet roots and the errors for bad input. Most tests feed
 * one complete string through ParseXML and inspect adapter->xmlTree, whose children are the
 * top-level nodes. Some call ParseBuffer directly, to split a document over several buffers and to
 * finish it with an empty last piece. ExpatTextTest, further down, reuses the same helpers to
 * check which text nodes are merged, kept or dropped.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xmp/ExpatAdapter.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_expat_adapter_test {

using xmptest::ErrorOf;

class ExpatAdapterTest : public xmptest::ToolkitTest {
 protected:
  // Passes the text as the first and last piece, so an unfinished document fails at once. The
  // tests take references into xmlTree and must keep the returned adapter in a variable while they
  // use them.
  static std::unique_ptr<ExpatAdapter> ParseXML(const std::string& text) {
    auto adapter = std::make_unique<ExpatAdapter>();
    adapter->ParseBuffer(text.data(), text.size(), true);
    return adapter;
  }

  static std::string PrefixOf(const char* uri) {
    XMP_StringPtr prefix = nullptr;
    XMP_StringLen length = 0;
    if (!XMPMeta::GetNamespacePrefix(uri, &prefix, &length)) return "<none>";
    return std::string(prefix, length);
  }

  static const XML_Node& FirstElement(const ExpatAdapter& adapter) {
    // at() throws when the tree is empty, so a parse that produced nothing fails the test and is
    // not read past the end.
    return *adapter.xmlTree.children.at(0);
  }
};

TEST_F(ExpatAdapterTest, NamesCarryTheRegistryPrefix) {
  // The document uses foo and bar as prefixes, yet the nodes must be named with the registered rdf
  // and dc. Code that reads the tree can then compare names without knowing the prefixes of the
  // input.
  const std::string text = std::string("<foo:RDF xmlns:foo='") + kXMP_NS_RDF +
                           "'><bar:title xmlns:bar='http://purl.org/dc/1.1/'/></foo:RDF>";
  auto adapter = ParseXML(text);
  const XML_Node& rdf = FirstElement(*adapter);
  EXPECT_EQ(rdf.name, "rdf:RDF");
  EXPECT_EQ(rdf.nsURI, kXMP_NS_RDF);
  EXPECT_EQ(rdf.kind, kElemNode);
  // The legacy Dublin Core URI reads as the current one.
  const XML_Node& title = *rdf.children.at(0);
  EXPECT_EQ(title.name, "dc:title");
  EXPECT_EQ(title.nsURI, kXMP_NS_DC);
  EXPECT_EQ(title.parent, &rdf);
  EXPECT_EQ(adapter->packetRootCount, 1u);
  EXPECT_EQ(adapter->packetRoot, &rdf);
}

TEST_F(ExpatAdapterTest, DefaultNamespaceIsRegisteredAsDflt) {
  auto adapter = ParseXML("<a xmlns='http://ns.example.com/default/'><b/></a>");
  EXPECT_EQ(PrefixOf("http://ns.example.com/default/"), "_dflt_:");
  EXPECT_EQ(FirstElement(*adapter).name, "_dflt_:a");
  EXPECT_EQ(FirstElement(*adapter).children.at(0)->name, "_dflt_:b");

  // A URI that is registered already keeps its prefix.
  adapter = ParseXML(std::string("<RDF xmlns='") + kXMP_NS_RDF + "'/>");
  EXPECT_EQ(FirstElement(*adapter).name, "rdf:RDF");
}

TEST_F(ExpatAdapterTest, XmlLangValuesAreFolded) {
  const struct {
    const char* written;
    // The first part becomes lower case, and a second part of two letters upper case: "EN-us"
    // gives "en-US". In "zh-hant-TW" the second part has four letters and TW comes third, so both
    // end in lower case.
    const char* stored;
  } cases[] = {{"EN-us", "en-US"}, {"x-DEFAULT", "x-default"}, {"zh-hant-TW", "zh-hant-tw"}};
  for (const auto& c : cases) {
    auto adapter = ParseXML(std::string("<a xml:lang='") + c.written + "'/>");
    const XML_Node& attr = *FirstElement(*adapter).attributes.at(0);
    EXPECT_EQ(attr.name, "xml:lang");
    EXPECT_EQ(attr.kind, kAttrNode);
    EXPECT_EQ(attr.value, c.stored) << c.written;
  }
}

TEST_F(ExpatAdapterTest, BareAboutAndIDAreRDFOnlyOnDescription) {
  // Unprefixed about and ID count as RDF attributes on rdf:Description alone. The same about on
  // the element "other" keeps its bare name and an empty URI.
  const std::string text = std::string("<rdf:RDF xmlns:rdf='") + kXMP_NS_RDF +
                           "'><rdf:Description about='u' ID='i'/><other about='v'/></rdf:RDF>";
  auto adapter = ParseXML(text);
  const XML_Node& desc = *FirstElement(*adapter).children.at(0);
  ASSERT_EQ(desc.attributes.size(), 2u);
  EXPECT_EQ(desc.attributes[0]->name, "rdf:about");
  EXPECT_EQ(desc.attributes[0]->nsURI, kXMP_NS_RDF);
  EXPECT_EQ(desc.attributes[0]->value, "u");
  EXPECT_EQ(desc.attributes[1]->name, "rdf:ID");

  const XML_Node& other = *FirstElement(*adapter).children.at(1);
  EXPECT_EQ(other.name, "other");
  EXPECT_EQ(other.nsURI, "");
  EXPECT_EQ(other.attributes.at(0)->name, "about");
  EXPECT_EQ(other.attributes.at(0)->nsURI, "");
}

TEST_F(ExpatAdapterTest, OnlyXpacketInstructionsAreKept) {
  auto adapter = ParseXML(
      "<?xpacket begin='' id='W'?><a><?xml-stylesheet href='s'?><!-- note --><?xpacket?></a>"
      "<?xpacket end='w'?>");
  const XML_NodeVector& top = adapter->xmlTree.children;
  // The three top nodes are the opening instruction, the element and the closing instruction.
  // Inside the element, the stylesheet instruction and the comment leave no node.
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0]->kind, kPINode);
  EXPECT_EQ(top[0]->name, "xpacket");
  EXPECT_EQ(top[0]->value, "begin='' id='W'");
  EXPECT_EQ(top[2]->value, "end='w'");
  const XML_Node& a = *top[1];
  ASSERT_EQ(a.children.size(), 1u);
  EXPECT_EQ(a.children[0]->kind, kPINode);
  EXPECT_EQ(a.children[0]->value, "");
}

TEST_F(ExpatAdapterTest, TextOfSeveralCallbacksStaysInSeveralNodes) {
  ExpatAdapter adapter;
  const std::string first = "<a>one ", second = "two</a>";
  // The buffer ends in the middle of the text, so "one " and "two" reach the tree separately and
  // are not joined. Readers of the tree must concatenate the pieces; the test accepts two or more.
  adapter.ParseBuffer(first.data(), first.size(), false);
  adapter.ParseBuffer(second.data(), second.size(), false);
  adapter.ParseBuffer(nullptr, 0, true);  // finishes the document
  const XML_Node& a = *adapter.xmlTree.children.at(0);
  ASSERT_GE(a.children.size(), 2u);
  std::string text;
  for (const XML_Node* piece : a.children) {
    EXPECT_EQ(piece->kind, kCDataNode);
    EXPECT_EQ(piece->name, "");
    text += piece->value;
  }
  EXPECT_EQ(text, "one two");
  EXPECT_FALSE(a.children[0]->IsWhitespaceNode());
}

TEST_F(ExpatAdapterTest, WhitespaceNodes) {
  // arena is declared before root because root uses its resource: locals are destroyed in reverse
  // order, so root goes first.
  XML_NodeArena arena;
  XML_Node root(nullptr, "", kRootNode, arena.Resource());
  XML_Node& text = *arena.AppendNode(&root.children, &root, "", kCDataNode);
  EXPECT_TRUE(text.IsWhitespaceNode());  // empty text
  text.value = " \t\r\n";
  EXPECT_TRUE(text.IsWhitespaceNode());
  // A vertical tab is not whitespace in XML, so one such character makes the node count as text.
  text.value = " \v";
  EXPECT_FALSE(text.IsWhitespaceNode());
  // The kind matters as well: an element node with no value is not a whitespace node.
  EXPECT_FALSE(arena.AppendNode(&root.children, &root, "", kElemNode)->IsWhitespaceNode());
}

TEST_F(ExpatAdapterTest, SecondPacketRootIsTheLastOpened) {
  const std::string text =
      std::string("<r xmlns:rdf='") + kXMP_NS_RDF + "'><rdf:RDF/><x><rdf:RDF/></x></r>";
  auto adapter = ParseXML(text);
  EXPECT_EQ(adapter->packetRootCount, 2u);
  // Both rdf:RDF elements are counted, but packetRoot points to the one inside x, since it was
  // opened after its empty sibling.
  EXPECT_EQ(adapter->packetRoot, FirstElement(*adapter).children.at(1)->children.at(0));
}

TEST_F(ExpatAdapterTest, FailuresOfTheXML) {
  // The first three texts break well-formedness or namespace rules. The last two are refused for
  // the DOCTYPE itself, before an entity or external file could matter.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"<a><b></a>", "201 XML parsing failure"},
      {"<a>", "201 XML parsing failure"},
      {"<u:a/>", "201 XML parsing failure"},  // unbound prefix
      // No DTD at all, so no entity can be declared or expanded.
      {"<!DOCTYPE a [<!ENTITY e 'xxxxxxxx'>]><a>&e;&e;</a>", "201 XML DOCTYPE not allowed"},
      {"<!DOCTYPE a SYSTEM 'file:///etc/passwd'><a/>", "201 XML DOCTYPE not allowed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { ParseXML(c.text); }), c.error) << c.text;
  }
}

TEST_F(ExpatAdapterTest, NestingIsCapped) {
  auto nested = [](size_t depth) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += "<a>";
    for (size_t i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  // The limit itself is still allowed: kMaxElementDepth levels parse and one more fails. A far
  // deeper document must end with the same error.
  EXPECT_EQ(ErrorOf([&] { ParseXML(nested(ExpatAdapter::kMaxElementDepth)); }), "no error");
  // The failure comes from inside a callback and is thrown after expat returns.
  EXPECT_EQ(ErrorOf([&] { ParseXML(nested(ExpatAdapter::kMaxElementDepth + 1)); }),
            "201 XML elements nested too deeply");
  EXPECT_EQ(ErrorOf([&] { ParseXML(nested(100000)); }), "201 XML elements nested too deeply");
}

TEST_F(ExpatAdapterTest, EmptyPiecesOnlyMatterWhenLast) {
  ExpatAdapter adapter;
  adapter.ParseBuffer(nullptr, 0, false);  // nothing happens
  const std::string text = "<a/>";
  adapter.ParseBuffer(text.data(), text.size(), false);
  // This empty piece carries the last flag, so unlike the first one it has an effect: it ends the
  // document, which succeeds because the element is already closed.
  EXPECT_EQ(ErrorOf([&] { adapter.ParseBuffer(nullptr, 0, true); }), "no error");
  EXPECT_EQ(adapter.xmlTree.children.size(), 1u);
}

}  // namespace xmp_expat_adapter_test

namespace xmp_expat_adapter_test {

class ExpatTextTest : public ExpatAdapterTest {
 protected:
  // Writes one letter per child: E for an element, T for text followed by its value in quotes, and
  // P for other kinds.
  static std::string Kinds(const XML_Node& node) {
    std::string out;
    for (const XML_Node* child : node.children) {
      out += child->kind == kElemNode ? "E" : child->kind == kCDataNode ? "T" : "P";
      if (child->kind == kCDataNode) out += "'" + child->value + "'";
    }
    return out;
  }
};

// Pieces of text within one buffer make one node; whitespace beside
// elements makes none; text that may be an element's value stays.
TEST_F(ExpatTextTest, TextNodesAreMergedAndWhitespaceBesideElementsDropped) {
  // Whitespace goes only when it touches an element: in "<a><b/> <?xpacket?> </a>" the space after
  // b is dropped, but the one after the instruction stays, giving EPT' '. A comment does not split
  // text, so in the row with CDATA the three spaces act as one run after b and vanish together.
  // "t" and "u" stay because they are not blank.
  struct Case {
    const char* xml;
    const char* kinds;  // of the outer element's children
  } cases[] = {
      {"<a>x &amp; y\n z</a>", "T'x & y\n z'"},      {"<a>  \n\t </a>", "T'  \n\t '"},
      {"<a>\n  <b/>\n  <c>  </c>\n</a>", "EE"},      {"<a>t<b/>u</a>", "T't'ET'u'"},
      {"<a> <?xpacket x?> </a>", "T' 'PT' '"},       {"<a><b/> <?xpacket?> </a>", "EPT' '"},
      {"<a><b/><![CDATA[ ]]> <!-- c --> </a>", "E"}, {"<a></a>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto adapter = ParseXML(c.xml);
    EXPECT_EQ(Kinds(*adapter->xmlTree.children.at(0)), c.kinds);
  }
  auto adapter = ParseXML("<a>\n  <b/>\n  <c>  </c>\n</a>");
  // c can be found at index 1 only because the line breaks around b made no nodes. Its own two
  // spaces are its entire content and therefore kept.
  const XML_Node& c = *adapter->xmlTree.children.at(0)->children.at(1);
  EXPECT_EQ(Kinds(c), "T'  '");
}

}  // namespace xmp_expat_adapter_test
