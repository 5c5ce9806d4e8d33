/*
 * Checks how path text becomes a list of steps and how those steps are followed, or created, in
 * the XMP tree. The first tests look only at SplitXPathSteps and SplitNameAndValue; the later ones
 * build a small XMPMeta and reach nodes through its public calls, or through LocateXPathNode on
 * the tree itself. Each fixture test runs with the toolkit initialised and the "ns" namespace
 * registered, which the splitter needs to resolve prefixes. Errors are compared by id and message,
 * and unchanged trees by comparing whole dumps.
 */
#include <gtest/gtest.h>

#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XPath.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_xpath_test {

using xmptest::ErrorOf;
using xmptest::kNS;

class XMPPath : public xmptest::ToolkitTest {
 protected:
  static XMP_ExpandedXPath Split(const char* ns, const char* path) {
    XMP_ExpandedXPath steps;
    SplitXPathSteps(ns, path, &steps);
    return steps;
  }
  // "text/kind" of every step after the schema.
  static std::string Steps(const char* ns, const char* path) {
    std::string out;
    const XMP_ExpandedXPath steps = Split(ns, path);
    // Step 0 is the schema and is left out. The kind is printed as a number: in the expectations
    // below 1 is a field, 2 a qualifier, 3 an index, 4 last() and 6 a selector by field value.
    for (size_t i = 1; i < steps.size(); ++i) {
      if (i > 1) out += " ";
      out += steps[i].step + "/" + std::to_string(steps[i].options);
    }
    return out;
  }
};

TEST_F(XMPPath, RootStep) {
  const XMP_ExpandedXPath steps = Split(kXMP_NS_XMP, "Author");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].step, kXMP_NS_XMP);
  EXPECT_EQ(steps[0].options, kPathStep_Schema);
  EXPECT_EQ(steps[1].step, "xap:Author");
  // Author is an alias, and the splitter only flags it. The step keeps the name as written; the
  // move to the actual property is checked in AliasesReachTheActualProperty.
  EXPECT_EQ(steps[1].options, kPathStep_Field | kPathStep_AliasFlag);

  EXPECT_EQ(Steps(kXMP_NS_DC, "dc:title"), "dc:title/1");
  // An unqualified first name takes the prefix of the schema, so "a" becomes "ns:a". Deeper names
  // must bring their own prefix.
  EXPECT_EQ(Steps(kNS, "a/ns:b/?xml:lang"), "ns:a/1 ns:b/1 ?xml:lang/2");
  // The star before a bracket is optional notation and leaves no step of its own.
  EXPECT_EQ(Steps(kNS, "a[3]/*[last()]"), "ns:a/1 [3]/3 [last()]/4");
  // '@' is rewritten to '?', so a language qualifier has one spelling in the steps whichever way
  // it was asked for.
  EXPECT_EQ(Steps(kNS, "a[ns:f='v']/@xml:lang"), "ns:a/1 [ns:f='v']/6 ?xml:lang/2");
}

TEST_F(XMPPath, SplitErrors) {
  const struct {
    const char* ns;
    const char* path;
    const char* error;
  } cases[] = {
      {"", "a", "101 Schema namespace URI is required"},
      {"http://unknown.example.com/", "a", "101 Unregistered schema namespace URI"},
      {kXMP_NS_XMP, "dc:title", "101 Schema namespace URI and prefix mismatch"},
      {kNS, "zz:a", "101 Unknown schema namespace prefix"},
      {kNS, "", "102 Empty initial XPath step"},
      {kNS, "/a", "102 Empty initial XPath step"},
      {kNS, "[1]", "102 Empty initial XPath step"},
      {kNS, "?ns:q", "102 Top level name must not be a qualifier"},
      {kNS, "@xml:lang", "102 Top level name must not be a qualifier"},
      {kNS, "1a", "102 Bad XML name"},
      {kNS, "a*b", "102 Missing '[' after '*'"},
      {kNS, "a//ns:b", "102 Empty XPath step"},
      {kNS, "a/", "102 Empty XPath step"},
      {kNS, "a[2", "102 Missing ']' for integer array index"},
      {kNS, "a[", "102 Missing ']' or '=' for array index"},
      {kNS, "a[ns:f", "102 Missing ']' or '=' for array index"},
      {kNS, "a[x]", "102 Invalid non-numeric array index"},
      {kNS, "a[last(]", "102 Invalid non-numeric array index"},
      {kNS, "a[ns:f=v]", "102 Invalid quote in array selector"},
      {kNS, "a[ns:f=", "102 Invalid quote in array selector"},
      {kNS, "a[ns:f='v]", "102 No terminating quote for array selector"},
      {kNS, "a[ns:f='", "102 No terminating quote for array selector"},
      {kNS, "a[ns:f='v'", "102 Missing ']' for array index"},
      {kNS, "a[ns:f='v'x]", "102 Missing ']' for array index"},
      {kNS, "a/@rdf:type", "102 Only xml:lang allowed with '@'"},
      {kNS, "a[@rdf:type='a']", "102 Only xml:lang allowed with '@'"},
      {kNS, "a/b", "102 Ill-formed qualified name"},
      {kNS, "a/:b", "102 Ill-formed qualified name"},
      {kNS, "a/?", "102 Empty qualified name"},
      {kNS, "a/zz:b", "102 Unknown namespace prefix for qualified name"},
      {kNS, "a[zz:f='v']", "102 Unknown namespace prefix for qualified name"},
  };
  // Every path here fails while being split, with no tree involved. Id 101 stands for trouble with
  // the schema namespace or its prefix, 102 for trouble in the path.
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Split(c.ns, c.path); }), c.error) << c.path;
  }
}

TEST_F(XMPPath, SelectorsSplitToNameAndValue) {
  // The two paths differ in the qualifier sign and in the quote character, yet must come apart
  // into the same name and value.
  const XMP_ExpandedXPath a = Split(kXMP_NS_DC, "dc:title[?xml:lang=\"x-default\"]");
  const XMP_ExpandedXPath b = Split(kXMP_NS_DC, "dc:title[@xml:lang='x-default']");
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(a[2].options, kPathStep_QualSelector);
  EXPECT_EQ(b[2].options, kPathStep_QualSelector);
  std::string nameA, valueA, nameB, valueB;
  SplitNameAndValue(a[2].step, &nameA, &valueA);
  SplitNameAndValue(b[2].step, &nameB, &valueB);
  EXPECT_EQ(nameA, "xml:lang");
  EXPECT_EQ(valueA, "x-default");
  EXPECT_EQ(nameB, nameA);
  EXPECT_EQ(valueB, valueA);

  std::string name, value;
  // Inside a quoted value the quote character is written twice to stand for itself: "a""b" yields
  // a"b. The next case does the same with single quotes.
  SplitNameAndValue(Split(kNS, "a[ns:f=\"a\"\"b\"]")[2].step, &name, &value);
  EXPECT_EQ(value, "a\"b");
  SplitNameAndValue(Split(kNS, "a[ns:f='it''s']")[2].step, &name, &value);
  EXPECT_EQ(name, "ns:f");
  EXPECT_EQ(value, "it's");
}

TEST_F(XMPPath, ArrayIndexLimits) {
  XMPMeta meta;
  meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "one", 0);

  const struct {
    const char* path;
    const char* error;
  } cases[] = {
      {"subject[0]", "102 Array index must be larger than zero"},
      {"subject[2147483648]", "102 Array index overflow"},
      {"subject[99999999999]", "102 Array index overflow"},
      {"subject[2147483647]", "no error"},
      {"subject[1]", "no error"},
      {"subject/dc:x", "102 Named children only allowed for schemas and structs"},
      {"subject[1][1]", "102 Indexing applied to non-array"},
  };
  // 2147483647 is the largest index allowed. It passes as a valid question about a missing item,
  // while one more is an overflow error.
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { meta.DoesPropertyExist(kXMP_NS_DC, c.path); }), c.error) << c.path;
  }
  EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_DC, "subject[2147483647]"));
  // last() resolves to item 1 here, the only one in the array.
  EXPECT_TRUE(meta.DoesPropertyExist(kXMP_NS_DC, "subject[last()]"));
}

TEST_F(XMPPath, FieldSelectorWithDoubledQuote) {
  XMPMeta meta;
  // A struct item is appended with a null value, and its fields are set afterwards through the
  // index.
  meta.AppendArrayItem(kNS, "list", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
  meta.SetProperty(kNS, "list[1]/ns:f", "plain", 0);
  meta.AppendArrayItem(kNS, "list", 0, nullptr, kXMP_PropValueIsStruct);
  meta.SetProperty(kNS, "list[2]/ns:f", "a\"b", 0);
  meta.SetProperty(kNS, "list[2]/ns:g", "second", 0);

  EXPECT_EQ(Value(meta, kNS, "list[ns:f=\"a\"\"b\"]/ns:g"), "second");
  // Within single quotes a double quote is an ordinary character and is not doubled, so this
  // selects the same item as the line above.
  EXPECT_EQ(Value(meta, kNS, "list[ns:f='a\"b']/ns:g"), "second");
  // A selector that matches no item reads as an absent property; it is not an error.
  EXPECT_EQ(Value(meta, kNS, "list[ns:f='none']/ns:g"), "<absent>");

  // Selecting fields needs items that are structs.
  meta.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, "x", 0);
  EXPECT_EQ(ErrorOf([&] { meta.DoesPropertyExist(kNS, "bag[ns:f='x']"); }),
            "102 Field selector must be used on array of struct");
}

TEST_F(XMPPath, CreatingAFieldPathMakesStructs) {
  XMPMeta meta;
  meta.SetProperty(kNS, "s/ns:t/ns:f", "v", 0);
  // Only the leaf was set. Both steps above it had to be created, and each became a struct because
  // a field follows it in the path.
  EXPECT_EQ(Options(meta, kNS, "s"), kXMP_PropValueIsStruct);
  EXPECT_EQ(Options(meta, kNS, "s/ns:t"), kXMP_PropValueIsStruct);
  EXPECT_EQ(Value(meta, kNS, "s/ns:t/ns:f"), "v");
  EXPECT_EQ(Options(meta, kNS, "s/ns:t/ns:f"), 0u);
}

TEST_F(XMPPath, FailedWalksLeaveNoTrace) {
  XMPMeta meta;
  meta.AppendArrayItem(kNS, "a", kXMP_PropValueIsArray, "one", 0);
  const std::string before = Dump(meta);

  XMP_ExpandedXPath path;
  SplitXPathSteps(kNS, "a[3]", &path);
  // The array has one item, so index 3 names no node. The walk answers null without throwing,
  // although it was asked to create.
  EXPECT_EQ(LocateXPathNode(&meta.tree, path, true), nullptr);
  EXPECT_EQ(Dump(meta), before);

  // A walk that throws half way removes what it created, here its schema.
  XMPMeta fresh;
  SplitXPathSteps(kNS, "x/ns:y[1]", &path);
  // By the time the index step fails, the schema, x and ns:y may have been made on the way. All
  // must go again, or a refused path would leave empty nodes behind.
  EXPECT_EQ(ErrorOf([&] { LocateXPathNode(&fresh.tree, path, true); }),
            "102 Indexing applied to non-array");
  EXPECT_TRUE(fresh.tree.children.empty());

  // Below an existing schema only the new nodes go.
  SplitXPathSteps(kNS, "a[1]/ns:q", &path);
  // Item a[1] is a simple value and cannot take a field. The schema and array existed before the
  // walk and must survive its cleanup.
  EXPECT_EQ(ErrorOf([&] { LocateXPathNode(&meta.tree, path, true); }),
            "102 Named children only allowed for schemas and structs");
  EXPECT_EQ(Dump(meta), before);
}

TEST_F(XMPPath, QualifiersAreCreatedInTheirPlace) {
  XMPMeta meta;
  meta.SetProperty(kNS, "p", "v", 0);
  meta.SetProperty(kNS, "p/?ns:q", "q", 0);
  meta.SetProperty(kNS, "p/?rdf:type", "t", 0);
  meta.SetProperty(kNS, "p/?xml:lang", "EN-gb", 0);
  // The root's children are schemas, and the schema's children are its properties.
  const XMP_Node* prop = meta.tree.children[0]->children[0];
  ASSERT_EQ(prop->qualifiers.size(), 3u);
  // The order does not follow the order of setting, which was ns:q, rdf:type, xml:lang. The
  // language goes first, the type second and the others after them.
  EXPECT_EQ(prop->qualifiers[0]->name, "xml:lang");
  EXPECT_EQ(prop->qualifiers[0]->value, "en-GB");
  EXPECT_EQ(prop->qualifiers[1]->name, "rdf:type");
  EXPECT_EQ(prop->qualifiers[2]->name, "ns:q");
  // The property records that it has qualifiers, with separate bits for language and type, so the
  // flags must agree with the list.
  EXPECT_EQ(prop->options, kXMP_PropHasQual | kXMP_PropHasLang | kXMP_PropHasType);
  EXPECT_EQ(prop->qualifiers[0]->options, kXMP_PropIsQual);
}

TEST_F(XMPPath, LanguageSelectorsAreFolded) {
  XMPMeta meta;
  meta.AppendArrayItem(kXMP_NS_DC, "title", kXMP_PropIsLangAlt, "default", 0);
  meta.SetQualifier(kXMP_NS_DC, "title[1]", kXMP_NS_XML, "lang", "x-default", 0);
  meta.AppendArrayItem(kXMP_NS_DC, "title", 0, "french", 0);
  meta.SetQualifier(kXMP_NS_DC, "title[2]", kXMP_NS_XML, "lang", "fr", 0);
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "title[?xml:lang=\"fr\"]"), "french");
  // Stored language tags are folded, so the value in a selector has to be folded as well;
  // otherwise "FR" would miss the item stored as "fr".
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "title[?xml:lang=\"FR\"]"), "french");
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "title[@xml:lang='X-Default']"), "default");
}

TEST_F(XMPPath, AliasesReachTheActualProperty) {
  XMPMeta meta;
  meta.SetProperty(kXMP_NS_XMP, "Author", "Joe", 0);
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "creator[1]"), "Joe");
  // Writing through the alias also creates the array around the item, with the ordered form that
  // dc:creator has.
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "creator"), kXMP_PropValueIsArray | kXMP_PropIsOrdered);

  meta.SetProperty(kXMP_NS_PDF, "Title", "The title", 0);
  // This alias leads to the x-default item of a language alternative, and the value can be read
  // back through a third name below.
  EXPECT_EQ(Value(meta, kXMP_NS_DC, "title[?xml:lang=\"x-default\"]"), "The title");
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "title"), kXMP_ArrayFormBits);
  EXPECT_EQ(Value(meta, kXMP_NS_Graviel, "Title"), "The title");

  EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_XMP, "Keywords"));
  EXPECT_EQ(Dump(meta).find("** bad"), std::string::npos) << Dump(meta);
}

TEST_F(XMPPath, FoldLangTag) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"EN-us", "en-US"}, {"zh-HANT-tw", "zh-hant-tw"}, {"x-default", "x-default"},
      {"DE", "de"},       {"en-us-X-Y", "en-US-x-y"},   {"", ""},
  };
  // Letters become lower case, except that a second part of two letters becomes upper case. So
  // "tw" in third place stays lower, as does the single "x" in "en-us-X-Y".
  for (const auto& c : cases) {
    std::string tag = c.in;
    FoldLangTag(&tag);
    EXPECT_EQ(tag, c.out) << c.in;
  }
}

}  // namespace xmp_xpath_test
