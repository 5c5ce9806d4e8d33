/*
 * Checks how an RDF/XML packet becomes a tree of properties, and which forms are refused and with
 * what error text. A case supplies either the body of the rdf:RDF element or just property
 * elements, depending on the level it has to control. Refused input is compared as one string
 * holding the error number and the message. Accepted input is parsed into an XMPMeta local to the
 * test, then read back by path for values and option bits, and in places straight from the node
 * tree.
 */
#include <gtest/gtest.h>

#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp_parse_fixture.h"

namespace xmp_parse_rdf_test {

using xmptest::kNS;
using xmptest::Packet;
using xmptest::RDF;

// The empty subclass gives these tests a suite name of their own on top of the shared parse
// fixture.
class ParseRDFTest : public xmptest::ParseTest {};

// Goes through the refused inputs in one table, each expected to stop the parse with one
// particular error. Most rows break a single rule, so the message shows which check fired. Where
// two attributes exclude each other, such as rdf:value and rdf:resource, both orders are listed,
// because the result must not depend on which one is read first.
TEST_F(ParseRDFTest, RejectedForms) {
  // Rows with RDF() control the node elements directly under rdf:RDF, rows with Packet() the
  // properties one level further down. The first row writes rdf:RDF by hand, since the attribute
  // under test sits on that element itself. The row with ns:a, ns:b and ns:c puts the bad
  // rdf:about last, so three acceptable attributes are passed before the fault is met.
  const struct {
    // An owning string, because the rows are put together at run time.
    std::string text;
    // Number and message are compared letter for letter, so any change to the parser's wording has
    // to be made here too.
    const char* error;
  } cases[] = {
      {"<rdf:RDF" + xmptest::NSDecls() + " rdf:about=''/>",
       "202 Invalid attributes of rdf:RDF element"},
      {RDF("<rdf:Description rdf:about='a'/><rdf:Description rdf:about='b'/>"),
       "203 Mismatched top level rdf:about values"},
      {RDF("<ns:Thing/>"), "203 Top level typedNode not allowed"},
      {RDF("text"), "203 Top level typedNode not allowed"},
      {RDF("<rdf:li/>"), "202 Node element must be rdf:Description or typedNode"},
      {RDF("<rdf:Description rdf:about='a' rdf:ID='i'/>"),
       "202 Mutally exclusive about, ID, nodeID attributes"},
      {RDF("<rdf:Description rdf:resource='r'/>"), "202 Invalid nodeElement attribute"},
      {RDF("<rdf:Description>text</rdf:Description>"),
       "202 Expected property element node not found"},
      {Packet("<rdf:about>x</rdf:about>"), "202 Invalid property element name"},
      {Packet("<rdf:li>x</rdf:li>"), "202 Misplaced rdf:li element"},
      {Packet("<rdf:value>x</rdf:value>"), "202 Misplaced rdf:value element"},
      {Packet("<ns:p><rdf:Seq><ns:q>x</ns:q></rdf:Seq></ns:p>"),
       "102 Named children only allowed for schemas and structs"},
      {Packet("<ns:p>a</ns:p><ns:p>b</ns:p>"), "203 Duplicate property or field node"},
      {RDF("<rdf:Description xmlns='http://ns.example.com/x/'><p xmlns=''>v</p>"
           "</rdf:Description>"),
       "202 XML namespace required for all elements and attributes"},
      {Packet("<ns:p rdf:parseType='Literal'>x</ns:p>"),
       "203 ParseTypeLiteral property element not allowed"},
      {Packet("<ns:p rdf:parseType='Collection'/>"),
       "203 ParseTypeCollection property element not allowed"},
      {Packet("<ns:p rdf:parseType='Other'/>"), "203 ParseTypeOther property element not allowed"},
      {Packet("<ns:p rdf:value='v' rdf:resource='r'/>"),
       "203 Empty property element can't have both rdf:value and rdf:resource"},
      {Packet("<ns:p rdf:resource='r' rdf:value='v'/>"),
       "203 Empty property element can't have both rdf:value and rdf:resource"},
      {Packet("<ns:p rdf:nodeID='n' rdf:resource='r'/>"),
       "202 Empty property element can't have both rdf:resource and rdf:nodeID"},
      {Packet("<ns:p rdf:resource='r' rdf:nodeID='n'/>"),
       "202 Empty property element can't have both rdf:resource and rdf:nodeID"},
      {Packet("<ns:p rdf:resource='r'>x</ns:p>"),
       "202 Nested content not allowed with rdf:resource or property attributes"},
      {Packet("<ns:p ns:a='1' ns:b='2' ns:c='3' rdf:about='x'/>"),
       "202 Unrecognized attribute of empty property element"},
      {Packet("<ns:p><?xpacket x?></ns:p>"),
       "202 Children of resource property element must be XML elements"},
      {Packet("<ns:p><rdf:Bag/><ns:q/></ns:p>"), "202 Invalid child of resource property element"},
      {Packet("<ns:p rdf:datatype='d'><ns:q/></ns:p>"),
       "202 Invalid child of literal property element"},
      {Packet("<ns:p xml:lang='en' ns:q='1'>x</ns:p>"),
       "202 Nested content not allowed with rdf:resource or property attributes"},
      {Packet("<ns:p rdf:parseType='Resource' ns:q='1'/>"),
       "202 Invalid attribute for ParseTypeResource property element"},
      {Packet("<ns:p><Thing/></ns:p>"), "203 All XML elements must be in a namespace"},
      {Packet("<ns:p pxmp:compact='' rdf:value='v'/>"),
       "203 Only structs and arrays can be compact"},
      {Packet("<ns:p xml:lang='en'><rdf:Description><rdf:value xml:lang='fr'>v</rdf:value>"
              "</rdf:Description></ns:p>"),
       "203 Redundant xml:lang for rdf:value element"},
      {Packet("<ns:p xml:lang='en'><rdf:Description><rdf:value>v</rdf:value>"
              "<xml:lang>fr</xml:lang></rdf:Description></ns:p>"),
       "203 Duplicate xml:lang qualifier"},
      {Packet("<ns:p><rdf:Description><rdf:value rdf:resource='u' ns:q='1'/><ns:q>2</ns:q>"
              "</rdf:Description></ns:p>"),
       "203 Duplicate qualifier node"},
      // A typed node has its rdf:type already; a second one would be a
      // duplicate qualifier.
      {Packet("<ns:p><ns:T><rdf:value>v</rdf:value><rdf:type>t</rdf:type></ns:T></ns:p>"),
       "203 Duplicate qualifier node"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed input
  // tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.text), c.error) << c.text;
}

// Several rdf:Description elements under rdf:RDF describe one object. The first two name the same
// object, and the third has no rdf:about at all, which counts as compatible and not as a mismatch.
TEST_F(ParseRDFTest, TopLevelDescriptionsMerge) {
  XMPMeta meta;
  Parse(meta, RDF("<rdf:Description rdf:about='a'><ns:p>1</ns:p></rdf:Description>"
                  "<rdf:Description rdf:about='a'><ns:q>2</ns:q></rdf:Description>"
                  "<rdf:Description><ns:r>3</ns:r></rdf:Description>"));
  // The name comes back as a pointer and a length, so the string is built from both and no
  // terminator is relied on.
  XMP_StringPtr name = nullptr;
  XMP_StringLen length = 0;
  meta.GetObjectName(&name, &length);
  EXPECT_EQ(std::string(name, length), "a");
  // Joining the three values checks them in one go: a property lost from any of the descriptions
  // would change "123".
  EXPECT_EQ(Value(meta, kNS, "ns:p") + Value(meta, kNS, "ns:q") + Value(meta, kNS, "ns:r"), "123");
}

// An rdf:Alt turns into an alt-text array only if its items all carry xml:lang, and the x-default
// item must then come first. The first array meets the condition, while the second has one item
// without a language.
TEST_F(ParseRDFTest, AltWithLanguagesBecomesAltTextDefaultFirst) {
  XMPMeta meta;
  Parse(meta, Packet("<ns:alt><rdf:Alt><rdf:li xml:lang='en'>E</rdf:li>"
                     "<rdf:li xml:lang='fr'>F</rdf:li><rdf:li xml:lang='x-default'>D</rdf:li>"
                     "</rdf:Alt></ns:alt>"
                     "<ns:plain><rdf:Alt><rdf:li xml:lang='en'>E</rdf:li><rdf:li>N</rdf:li>"
                     "</rdf:Alt></ns:plain>"));
  // The alt-text flag comes on top of the plain array, ordered and alternative flags and does not
  // replace them.
  EXPECT_EQ(Options(meta, kNS, "ns:alt"),
            kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt | kXMP_PropIsLangAlt);
  // The order shows a swap and not an insertion: en, fr, x-default becomes x-default, fr, en.
  // Moving the default to the front and shifting the rest would have left en second and fr third.
  EXPECT_EQ(Value(meta, kNS, "ns:alt[1]/?xml:lang"), "x-default");
  EXPECT_EQ(Value(meta, kNS, "ns:alt[1]"), "D");
  EXPECT_EQ(Value(meta, kNS, "ns:alt[2]/?xml:lang"), "fr");
  EXPECT_EQ(Value(meta, kNS, "ns:alt[3]/?xml:lang"), "en");
  // An item without a language keeps the array a plain alternative.
  EXPECT_EQ(Options(meta, kNS, "ns:plain"),
            kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt);
}

// The inner element ns:Kind does not appear as a level of its own. Its children become fields of
// ns:s, and its name is kept as an rdf:type qualifier on ns:s.
TEST_F(ParseRDFTest, TypedNodeGetsItsTypeAsQualifier) {
  XMPMeta meta;
  Parse(meta, Packet("<ns:s xml:lang='en'><ns:Kind><ns:f>1</ns:f></ns:Kind></ns:s>"));
  // Two qualifiers account for three flags: the general one, plus one each for the language and
  // the type.
  EXPECT_EQ(Options(meta, kNS, "ns:s"),
            kXMP_PropValueIsStruct | kXMP_PropHasQual | kXMP_PropHasLang | kXMP_PropHasType);
  EXPECT_EQ(Value(meta, kNS, "ns:s/ns:f"), "1");
  // Language first, then the type with the full URI.
  EXPECT_EQ(meta.tree.children.at(0)->children.at(0)->qualifiers.at(1)->name, "rdf:type");
  // The type value is the namespace URI with the local name put directly behind it, so the prefix
  // used in the packet leaves no trace.
  EXPECT_EQ(Value(meta, kNS, "ns:s/?rdf:type"), std::string(kNS) + "Kind");
}

// Writes one property in each of the accepted syntaxes within a single packet. The expectations
// follow in nearly the same order, so a new form needs an element here and its checks at the
// matching place below.
TEST_F(ParseRDFTest, PropertyElementForms) {
  XMPMeta meta;
  Parse(meta, Packet("<ns:lit rdf:datatype='d' rdf:ID='i' xml:lang='de'>text</ns:lit>"
                     "<ns:uri rdf:resource='http://x/'/>"
                     "<ns:val rdf:value='v' ns:q='qv'/>"
                     "<ns:four xml:lang='en' rdf:ID='i' rdf:resource='r' ns:q='1'/>"
                     "<ns:attrs ns:a='1' ns:b='2'/>"
                     "<ns:empty/>"
                     "<ns:res rdf:parseType='Resource'><ns:f>1</ns:f></ns:res>"
                     "<ns:seq><rdf:Seq><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Seq></ns:seq>"
                     "<ns:bag><rdf:Bag/></ns:bag>"
                     "<ns:desc><rdf:Description ns:x='1'><ns:y>2</ns:y></rdf:Description></ns:desc>"
                     "<ns:qv><rdf:Description><rdf:value>V</rdf:value><xml:lang>EN-gb</xml:lang>"
                     "<ns:n>q</ns:n></rdf:Description></ns:qv>"
                     "<ns:cmp><rdf:Description><rdf:value><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag>"
                     "</rdf:value><pxmp:compact/></rdf:Description></ns:cmp>"));

  EXPECT_EQ(Value(meta, kNS, "ns:lit"), "text");
  EXPECT_EQ(Value(meta, kNS, "ns:lit/?xml:lang"), "de");
  // Comparing the whole option word also proves that nothing else was set, such as a qualifier
  // flag.
  EXPECT_EQ(Options(meta, kNS, "ns:uri"), kXMP_PropValueIsURI);
  EXPECT_EQ(Value(meta, kNS, "ns:uri"), "http://x/");
  // With rdf:value present that attribute supplies the value, and the remaining ns:q turns into a
  // qualifier.
  EXPECT_EQ(Value(meta, kNS, "ns:val"), "v");
  EXPECT_EQ(Value(meta, kNS, "ns:val/?ns:q"), "qv");
  // Four attributes give only these three flags: rdf:resource makes the value a URI, xml:lang and
  // ns:q are qualifiers, and rdf:ID sets nothing.
  EXPECT_EQ(Options(meta, kNS, "ns:four"),
            kXMP_PropValueIsURI | kXMP_PropHasQual | kXMP_PropHasLang);
  EXPECT_EQ(Value(meta, kNS, "ns:four/?ns:q"), "1");
  // Without rdf:value or rdf:resource the same kind of attributes become fields, so the property
  // is a struct and has no qualifiers.
  EXPECT_EQ(Options(meta, kNS, "ns:attrs"), kXMP_PropValueIsStruct);
  EXPECT_EQ(Value(meta, kNS, "ns:attrs/ns:b"), "2");
  // An empty element still creates the property, as a simple one with an empty value.
  EXPECT_EQ(Options(meta, kNS, "ns:empty"), 0u);
  EXPECT_EQ(Value(meta, kNS, "ns:empty"), "");
  EXPECT_EQ(Value(meta, kNS, "ns:res/ns:f"), "1");
  EXPECT_EQ(Value(meta, kNS, "ns:seq[2]"), "b");
  // A bag without items remains an array, and the ordered flag stays off.
  EXPECT_EQ(Options(meta, kNS, "ns:bag"), kXMP_PropValueIsArray);
  // An attribute of the inner rdf:Description and a child element of it both end up as fields of
  // the same struct.
  EXPECT_EQ(Value(meta, kNS, "ns:desc/ns:x") + Value(meta, kNS, "ns:desc/ns:y"), "12");
  // rdf:value folds the struct into a qualified simple value.
  EXPECT_EQ(Options(meta, kNS, "ns:qv"), kXMP_PropHasQual | kXMP_PropHasLang);
  EXPECT_EQ(Value(meta, kNS, "ns:qv"), "V");
  EXPECT_EQ(Value(meta, kNS, "ns:qv/?xml:lang"), "EN-gb");  // element text is not folded
  EXPECT_EQ(Value(meta, kNS, "ns:qv/?ns:n"), "q");
  // pxmp:compact is turned into an option bit. As it was the only other child beside rdf:value, no
  // qualifier is left and the qualifier flag is not set.
  EXPECT_EQ(Options(meta, kNS, "ns:cmp"), kXMP_PropValueIsArray | kXMP_PropIsCompact);

  EXPECT_EQ(Dump(meta).find("**"), std::string::npos) << Dump(meta);
}

// The three text pieces must end up in one value; keeping just the last would give "c". The
// iX:changes element is dropped as a top-level property, but the same name inside a struct is an
// ordinary field and stays.
TEST_F(ParseRDFTest, SplitTextIsJoinedAndChangesAreSkipped) {
  XMPMeta meta;
  // Entity references make expat deliver the text in pieces.
  Parse(meta, Packet("<ns:p>a&amp;b&lt;c</ns:p>"
                     "<iX:changes><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></iX:changes>"
                     "<ns:s rdf:parseType='Resource'><iX:changes>kept</iX:changes></ns:s>"));
  EXPECT_EQ(Value(meta, kNS, "ns:p"), "a&b<c");
  EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_iX, "changes"));
  EXPECT_EQ(Value(meta, kNS, "ns:s/iX:changes"), "kept");
}

// The rdf:value here is an array and not text. ns:p takes over the array form itself, so its item
// is reached as ns:p[1] with no step in between, and ns:q becomes a qualifier of the array.
TEST_F(ParseRDFTest, QualifiedValueWithCompositeValue) {
  XMPMeta meta;
  Parse(meta, Packet("<ns:p><rdf:Description><rdf:value><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag>"
                     "</rdf:value><ns:q>1</ns:q></rdf:Description></ns:p>"));
  EXPECT_EQ(Options(meta, kNS, "ns:p"), kXMP_PropValueIsArray | kXMP_PropHasQual);
  EXPECT_EQ(Value(meta, kNS, "ns:p[1]"), "a");
  EXPECT_EQ(Value(meta, kNS, "ns:p/?ns:q"), "1");
  EXPECT_EQ(Dump(meta).find("**"), std::string::npos) << Dump(meta);
}

// Wide schemas and structs: the duplicate check must hold for every
// position, also after an rdf:value struct was folded in between.
TEST_F(ParseRDFTest, DuplicatesAmongManySiblings) {
  // Forty siblings, numbered 0 to 39, are built once as properties and once as fields, so that the
  // repeated name can be placed at the start, in the middle or at the end.
  std::string props, fields;
  for (int i = 0; i < 40; ++i) {
    props += "<ns:p" + std::to_string(i) + ">v</ns:p" + std::to_string(i) + ">";
    fields += "<ns:f" + std::to_string(i) + ">v</ns:f" + std::to_string(i) + ">";
  }
  // Its rdf:value folds this struct into a simple value with the qualifier ns:w, so placing it
  // after the forty properties makes the tree change shape before the repeated name arrives.
  const std::string qualified =
      "<ns:q rdf:parseType='Resource'><rdf:value>v</rdf:value><ns:w>1</ns:w></ns:q>";
  // p0 and p39 repeat the first and last sibling, and p17 repeats one after the fold. Repeating
  // ns:q checks that a folded property is still known by its name. The p20 row spreads the pair
  // over two descriptions that merge into one object.
  struct Case {
    std::string packet;
    // "no error" stands for a parse that succeeds, so the two rows without a repeated name prove
    // that width alone is accepted.
    const char* error;
  } cases[] = {
      {Packet(props), "no error"},
      {Packet(props + "<ns:p0>again</ns:p0>"), "203 Duplicate property or field node"},
      {Packet(props + "<ns:p39>again</ns:p39>"), "203 Duplicate property or field node"},
      {Packet(props + qualified + "<ns:p17>again</ns:p17>"),
       "203 Duplicate property or field node"},
      {Packet(props + qualified + "<ns:q>again</ns:q>"), "203 Duplicate property or field node"},
      {RDF("<rdf:Description rdf:about=''>" + props +
           "</rdf:Description><rdf:Description rdf:about=''><ns:p20>again</ns:p20>"
           "</rdf:Description>"),
       "203 Duplicate property or field node"},
      {Packet("<ns:s rdf:parseType='Resource'>" + fields + "</ns:s>"), "no error"},
      {Packet("<ns:s rdf:parseType='Resource'>" + fields + "<ns:f25>x</ns:f25></ns:s>"),
       "203 Duplicate property or field node"},
      {Packet("<ns:s rdf:parseType='Resource'>" + fields + "<rdf:value>x</rdf:value>" +
              "<ns:f3>x</ns:f3></ns:s>"),
       "203 Duplicate property or field node"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.packet), c.error) << c.packet;
}

}  // namespace xmp_parse_rdf_test
