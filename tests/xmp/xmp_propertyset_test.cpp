/*
 * Checks three operations on whole property sets: removing properties, appending one object's
 * properties to another, and duplicating a subtree. The objects are filled through the public
 * setters, the operation runs, and the result is read back as joined names, items or languages, so
 * that order is checked along with content. Removing and appending pass over properties the
 * toolkit counts as internal unless kXMPUtil_DoAllProperties is given. Several tests also look at
 * the number of schema nodes, because a schema that loses its last property is expected to go as
 * well.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMPUtils.h"
#include "xmp/XPath.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_propertyset_test {

using xmptest::ErrorOf;
using xmptest::kNS;

// The reading helpers flatten part of a tree into one comma-separated string, which lets a single
// comparison cover content, count and order.
class XMPPropertySet : public xmptest::ToolkitTest {
 protected:
  // Comma-separated top-level property names of one schema, in order.
  static std::string Names(const XMPMeta& meta, const char* schemaNS) {
    // The result is empty both for a missing schema and for one without properties. Tests that
    // need to tell these apart look at tree.children as well.
    std::string out;
    for (const XMP_Node* schema : meta.tree.children) {
      // A schema node carries the namespace URI as its name, while the property nodes below it
      // carry prefixed names such as "dc:format".
      if (schema->name != schemaNS) continue;
      for (const XMP_Node* prop : schema->children) out += (out.empty() ? "" : ",") + prop->name;
    }
    return out;
  }

  // Joins the item values of an array in index order. Array indexes in paths start at 1 and the
  // count itself is the last valid index, hence the <= in the loop.
  static std::string Items(const XMPMeta& meta, const char* ns, const char* path) {
    std::string out;
    for (XMP_Index i = 1; i <= meta.CountArrayItems(ns, path); ++i) {
      const std::string item = std::string(path) + "[" + std::to_string(i) + "]";
      if (!out.empty()) out += ",";
      out += Value(meta, ns, item.c_str());
    }
    return out;
  }

  // Works like Items, but reads the xml:lang qualifier of each item, for example
  // "alt[2]/?xml:lang" for the second one, and not the item's value.
  static std::string Langs(const XMPMeta& meta, const char* ns, const char* path) {
    std::string out;
    for (XMP_Index i = 1; i <= meta.CountArrayItems(ns, path); ++i) {
      const std::string lang = std::string(path) + "[" + std::to_string(i) + "]/?xml:lang";
      if (!out.empty()) out += ",";
      out += Value(meta, ns, lang.c_str());
    }
    return out;
  }

  // A top-level property put straight into the tree, as a parse of a packet
  // that did not fold its aliases would leave it.
  static void AddRawProperty(XMPMeta& meta, const char* schemaNS, const char* name,
                             const char* value) {
    // The final argument asks for the schema node to be created if the object does not have it
    // yet.
    XMP_Node* schema = LocateSchemaNode(&meta.tree, schemaNS, true);
    // The schema is about to hold a real property, so it must not stay marked as implicit.
    schema->options &= ~kXMP_NodeIsImplicit;
    // The node goes in without a search for an existing property of that name, so a caller must
    // not add one twice. Nothing here deletes it; from now on it belongs to the tree.
    schema->children.push_back(new XMP_Node(schema, name, value, 0));
  }
};

// Empty namespace and name select the whole object. Each schema is given a different mix of
// internal and external properties, so the first call has to decide property by property and not
// schema by schema.
TEST_F(XMPPropertySet, RemoveAllKeepsInternalProperties) {
  XMPMeta meta;
  meta.SetProperty(kXMP_NS_XMP, "CreatorTool", "tool", 0);
  meta.SetProperty(kXMP_NS_XMP, "Rating", "3", 0);
  meta.SetProperty(kXMP_NS_EXIF_Aux, "Lens", "50mm", 0);
  meta.SetProperty(kXMP_NS_EXIF_Aux, "SerialNumber", "123", 0);
  meta.SetProperty(kXMP_NS_TIFF, "Make", "maker", 0);
  // Put in raw under its TIFF name. It is external and must go, while tiff:Make beside it is
  // internal and stays.
  AddRawProperty(meta, kXMP_NS_TIFF, "tiff:Artist", "someone");
  meta.SetProperty(kXMP_NS_EXIF, "UserComment", "c", 0);
  meta.SetProperty(kXMP_NS_EXIF, "FNumber", "4/1", 0);
  meta.SetProperty(kNS, "p", "v", 0);

  XMPUtils::RemoveProperties(&meta, "", "", 0);
  EXPECT_EQ(Names(meta, kXMP_NS_XMP), "xap:CreatorTool");
  EXPECT_EQ(Names(meta, kXMP_NS_EXIF_Aux), "aux:Lens,aux:SerialNumber");
  EXPECT_EQ(Names(meta, kXMP_NS_TIFF), "tiff:Make");
  EXPECT_EQ(Names(meta, kXMP_NS_EXIF), "exif:FNumber");
  EXPECT_EQ(Names(meta, kNS), "");
  // The four left are the XMP, auxiliary EXIF, TIFF and EXIF schemas.
  EXPECT_EQ(meta.tree.children.size(), 4u);  // the emptied test schema went

  // The flag lifts the protection, and with the last properties the schemas go too.
  XMPUtils::RemoveProperties(&meta, "", "", kXMPUtil_DoAllProperties);
  EXPECT_TRUE(meta.tree.children.empty());
}

// dc:format is internal, so a plain request leaves it alone without raising an error, and only
// kXMPUtil_DoAllProperties removes it.
TEST_F(XMPPropertySet, RemoveOneProperty) {
  XMPMeta meta;
  meta.SetProperty(kXMP_NS_DC, "format", "image/dng", 0);
  meta.SetQualifier(kXMP_NS_DC, "format", kNS, "q", "x", 0);

  XMPUtils::RemoveProperties(&meta, kXMP_NS_DC, "format", 0);
  EXPECT_TRUE(meta.DoesPropertyExist(kXMP_NS_DC, "format"));

  // A qualifier is judged by its top-level property.
  XMPUtils::RemoveProperties(&meta, kXMP_NS_DC, "format/?ns:q", 0);
  EXPECT_TRUE(meta.DoesQualifierExist(kXMP_NS_DC, "format", kNS, "q"));
  XMPUtils::RemoveProperties(&meta, kXMP_NS_DC, "format/?ns:q", kXMPUtil_DoAllProperties);
  EXPECT_FALSE(meta.DoesQualifierExist(kXMP_NS_DC, "format", kNS, "q"));

  // This was the only property of the only schema, so an empty tree shows that the schema node
  // went with it.
  XMPUtils::RemoveProperties(&meta, kXMP_NS_DC, "format", kXMPUtil_DoAllProperties);
  EXPECT_TRUE(meta.tree.children.empty());

  XMPUtils::RemoveProperties(&meta, kXMP_NS_DC, "missing", 0);  // nothing to do
  // A name alone is ambiguous and is refused, even though its prefix would point to a schema.
  EXPECT_EQ(ErrorOf([&] { XMPUtils::RemoveProperties(&meta, "", "dc:format", 0); }),
            "4 Property name requires schema namespace");
}

// Removing a schema with kXMPUtil_IncludeAliases also reaches the properties in other schemas that
// its aliases stand for. Whether such a target goes is judged by the target's own property, not by
// the alias.
TEST_F(XMPPropertySet, RemoveSchemaWithAliases) {
  XMPMeta meta;
  meta.SetProperty(kXMP_NS_DC, "creator", nullptr, kXMP_PropIsOrdered);
  meta.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropIsOrdered, "someone", 0);
  meta.SetProperty(kXMP_NS_XMP, "ModifyDate", "2007-09-11", 0);
  // The control case: removing the TIFF schema does not reach dc:subject, so it must outlive both
  // calls, including the one that takes internal properties.
  meta.SetProperty(kXMP_NS_DC, "subject", nullptr, kXMP_PropValueIsArray);
  AddRawProperty(meta, kXMP_NS_TIFF, "tiff:Orientation", "1");

  // The TIFF schema itself holds only an internal property; through its
  // aliases tiff:Artist reaches dc:creator (external), tiff:DateTime
  // reaches xap:ModifyDate (internal).
  XMPUtils::RemoveProperties(&meta, kXMP_NS_TIFF, "", kXMPUtil_IncludeAliases);
  EXPECT_EQ(Names(meta, kXMP_NS_TIFF), "tiff:Orientation");
  EXPECT_EQ(Names(meta, kXMP_NS_DC), "dc:subject");
  EXPECT_EQ(Names(meta, kXMP_NS_XMP), "xap:ModifyDate");

  // With both flags the internal ones go as well: tiff:Orientation from the schema itself and
  // xap:ModifyDate through its alias.
  XMPUtils::RemoveProperties(&meta, kXMP_NS_TIFF, "",
                             kXMPUtil_IncludeAliases | kXMPUtil_DoAllProperties);
  EXPECT_EQ(Names(meta, kXMP_NS_TIFF), "");
  EXPECT_EQ(Names(meta, kXMP_NS_XMP), "");
  EXPECT_EQ(Names(meta, kXMP_NS_DC), "dc:subject");
}

// Copies into an object without any schemas, first with external properties only and then with all
// of them.
TEST_F(XMPPropertySet, AppendIntoEmptyObject) {
  XMPMeta source, dest;
  source.SetProperty(kNS, "a", "1", 0);
  source.SetProperty(kNS, "b", "2", 0);
  source.SetProperty(kNS, "c", "3", 0);
  source.SetProperty(kXMP_NS_XMP, "CreatorTool", "tool", 0);
  source.SetProperty(kXMP_NS_XMP, "Rating", "3", 0);
  source.SetProperty(kXMP_NS_EXIF_Aux, "Lens", "50mm", 0);

  XMPUtils::AppendProperties(source, &dest, 0);
  // The order comes out reversed: set as a, b, c, found as c, b, a. Code that relies on the source
  // order after an append would go wrong.
  EXPECT_EQ(Names(dest, kNS), "ns:c,ns:b,ns:a");
  EXPECT_EQ(Names(dest, kXMP_NS_XMP), "xap:Rating");
  EXPECT_EQ(dest.tree.children.size(), 2u);  // the aux schema, made and left empty, went again

  XMPMeta all;
  XMPUtils::AppendProperties(source, &all, kXMPUtil_DoAllProperties);
  EXPECT_EQ(Names(all, kXMP_NS_XMP), "xap:Rating,xap:CreatorTool");
  EXPECT_EQ(Names(all, kXMP_NS_EXIF_Aux), "aux:Lens");
}

// Runs the same source against two equal destinations to contrast merging, where old values win,
// with replacing, where new ones do.
TEST_F(XMPPropertySet, AppendReplaceAndMerge) {
  XMPMeta source;
  source.SetStructField(kNS, "s", kNS, "a", "new-a", 0);
  source.SetStructField(kNS, "s", kNS, "c", "new-c", 0);
  source.SetProperty(kNS, "simple", "new", 0);
  source.SetProperty(kNS, "form", "simple now", 0);

  // The append changes its destination, so each mode needs a freshly built one.
  auto makeDest = [] {
    auto dest = std::make_unique<XMPMeta>();
    dest->SetStructField(kNS, "s", kNS, "a", "old-a", 0);
    dest->SetStructField(kNS, "s", kNS, "b", "old-b", 0);
    dest->SetProperty(kNS, "simple", "old", 0);
    // An array here and a simple value in the source, so the two forms cannot be merged.
    dest->SetProperty(kNS, "form", nullptr, kXMP_PropValueIsArray);
    return dest;
  };

  auto merged = makeDest();
  XMPUtils::AppendProperties(source, merged.get(), 0);
  // Merging goes down into the struct: the existing field a keeps its value, b is untouched, and
  // only the missing c is added.
  EXPECT_EQ(Value(*merged, kNS, "s/ns:a"), "old-a");
  EXPECT_EQ(Value(*merged, kNS, "s/ns:b"), "old-b");
  EXPECT_EQ(Value(*merged, kNS, "s/ns:c"), "new-c");
  EXPECT_EQ(Value(*merged, kNS, "simple"), "old");
  EXPECT_EQ(Options(*merged, kNS, "form"), kXMP_PropValueIsArray);

  auto replaced = makeDest();
  XMPUtils::AppendProperties(source, replaced.get(), kXMPUtil_ReplaceOldValues);
  EXPECT_EQ(Value(*replaced, kNS, "s/ns:a"), "new-a");
  // Replacing exchanges the struct as a whole and does not go field by field, so b, which the
  // source lacks, disappears.
  EXPECT_EQ(Value(*replaced, kNS, "s/ns:b"), "<absent>");
  EXPECT_EQ(Value(*replaced, kNS, "s/ns:c"), "new-c");
  EXPECT_EQ(Value(*replaced, kNS, "simple"), "new");
  EXPECT_EQ(Value(*replaced, kNS, "form"), "simple now");
  // The array flag must go together with the old value, or a simple value would be left marked as
  // an array.
  EXPECT_EQ(Options(*replaced, kNS, "form"), 0u);
}

// Arrays are merged by adding the source items that the destination does not have yet. Alt-text
// arrays are matched by language.
TEST_F(XMPPropertySet, AppendArrays) {
  XMPMeta source, dest;
  for (const char* v : {"a", "b"}) source.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, v, 0);
  for (const char* v : {"b", "c"}) dest.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, v, 0);
  // The array exists but has no items, which is a different starting point from a missing
  // property.
  dest.SetProperty(kNS, "emptyBag", nullptr, kXMP_PropValueIsArray);
  for (const char* v : {"x", "x"})
    source.AppendArrayItem(kNS, "emptyBag", kXMP_PropValueIsArray, v, 0);

  // Alt-text: en-US is appended, then x-default goes in front.
  for (const char* lang : {"en-US", "x-default"}) {
    // The language code serves as the item's text as well, and alt[last()] then addresses the item
    // just appended.
    source.AppendArrayItem(kNS, "alt", kXMP_PropIsLangAlt, lang, 0);
    source.SetQualifier(kNS, "alt[last()]", kXMP_NS_XML, "lang", lang, 0);
  }
  dest.AppendArrayItem(kNS, "alt", kXMP_PropIsLangAlt, "de", 0);
  dest.SetQualifier(kNS, "alt[1]", kXMP_NS_XML, "lang", "de-DE", 0);

  XMPUtils::AppendProperties(source, &dest, 0);
  // The destination starts with b, c. Of the source's a, b the b is already there, so only a is
  // added, at the end.
  EXPECT_EQ(Items(dest, kNS, "bag"), "b,c,a");
  // Both equal items arrive: when the destination array is empty, the source's own repetitions are
  // not reduced to one.
  EXPECT_EQ(Items(dest, kNS, "emptyBag"), "x,x");
  EXPECT_EQ(Langs(dest, kNS, "alt"), "x-default,de-DE,en-US");
}

// Two items are equal only if language and fields agree too, not just the plain value. Two of the
// three source items find no partner here.
TEST_F(XMPPropertySet, ItemMatchingLooksAtLanguagesAndFields) {
  XMPMeta source, dest;
  source.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, "v", 0);
  source.SetQualifier(kNS, "bag[1]", kXMP_NS_XML, "lang", "en", 0);
  // A null value with the struct option appends an empty struct, which the next call fills through
  // its index.
  source.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
  source.SetStructField(kNS, "bag[2]", kNS, "f", "1", 0);
  source.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
  source.SetStructField(kNS, "bag[3]", kNS, "f", "2", 0);

  dest.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, "v", 0);  // no language
  dest.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
  dest.SetStructField(kNS, "bag[2]", kNS, "f", "1", 0);

  XMPUtils::AppendProperties(source, &dest, 0);
  // Two items were there and two are added: "v" with language en, since the existing "v" has none,
  // and the struct with f = 2. The struct with f = 1 matches. ASSERT stops here because the next
  // lines read items 3 and 4.
  ASSERT_EQ(dest.CountArrayItems(kNS, "bag"), 4);
  EXPECT_EQ(Value(dest, kNS, "bag[3]/?xml:lang"), "en");
  EXPECT_EQ(Value(dest, kNS, "bag[4]/ns:f"), "2");
}

// With kXMPUtil_DeleteEmptyValues an empty source value is an order to delete its counterpart.
// Removal also spreads upwards: s loses its last field and alt its only item, so both go entirely.
TEST_F(XMPPropertySet, AppendDeletingEmptyValues) {
  XMPMeta source, dest;
  source.SetProperty(kNS, "gone", "", 0);
  // A struct without fields counts as empty, so it deletes the destination's struct even though
  // that one has a field.
  source.SetProperty(kNS, "emptyStruct", nullptr, kXMP_PropValueIsStruct);
  source.SetStructField(kNS, "s", kNS, "f", "", 0);
  source.AppendArrayItem(kNS, "alt", kXMP_PropIsLangAlt, "", 0);
  source.SetQualifier(kNS, "alt[1]", kXMP_NS_XML, "lang", "de", 0);

  dest.SetProperty(kNS, "gone", "old", 0);
  dest.SetStructField(kNS, "emptyStruct", kNS, "f", "kept?", 0);
  dest.SetStructField(kNS, "s", kNS, "f", "old", 0);
  dest.AppendArrayItem(kNS, "alt", kXMP_PropIsLangAlt, "alt", 0);
  dest.SetQualifier(kNS, "alt[1]", kXMP_NS_XML, "lang", "de", 0);
  dest.SetProperty(kNS, "untouched", "u", 0);

  XMPUtils::AppendProperties(source, &dest, kXMPUtil_DeleteEmptyValues);
  EXPECT_EQ(Names(dest, kNS), "ns:untouched");

  // A schema that was there and ends up empty goes only with delete-empty.
  XMPMeta keep;
  // The single property is deleted by the append below, which leaves this schema with nothing in
  // it.
  keep.SetProperty(kNS, "gone", "old", 0);
  XMPMeta lone;
  lone.SetProperty(kNS, "gone", "", 0);
  XMPUtils::AppendProperties(lone, &keep, kXMPUtil_DeleteEmptyValues);
  EXPECT_TRUE(keep.tree.children.empty());
}

// Source and destination are the same object, so the call removes nodes from the tree it is
// reading. A plain append must change nothing; in particular the bag must not take in its own item
// again.
TEST_F(XMPPropertySet, AppendToItself) {
  XMPMeta meta;
  meta.SetStructField(kNS, "s", kNS, "f", "", 0);
  meta.SetStructField(kNS, "s", kNS, "g", "1", 0);
  meta.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, "a", 0);
  const std::string before = Dump(meta);
  XMPUtils::AppendProperties(meta, &meta, 0);
  EXPECT_EQ(Dump(meta), before);
  XMPUtils::AppendProperties(meta, &meta, kXMPUtil_DeleteEmptyValues);
  // Only the empty field goes. Its sibling g keeps the struct alive.
  EXPECT_EQ(Value(meta, kNS, "s/ns:f"), "<absent>");
  EXPECT_EQ(Value(meta, kNS, "s/ns:g"), "1");
  EXPECT_EQ(Items(meta, kNS, "bag"), "a");
}

// Copies a property with its fields and qualifiers to another place, in another object or in the
// same one, and checks the targets that must be refused.
TEST_F(XMPPropertySet, DuplicateSubtree) {
  XMPMeta source, dest;
  source.SetStructField(kNS, "s", kNS, "f", "1", 0);
  source.SetQualifier(kNS, "s", kNS, "q", "qv", 0);

  // An empty destination namespace and root stand for those of the source, so the copy lands at
  // the same path in the other object.
  XMPUtils::DuplicateSubtree(source, &dest, kNS, "s", "", "", 0);
  EXPECT_EQ(Value(dest, kNS, "s/ns:f"), "1");
  EXPECT_EQ(Value(dest, kNS, "s/?ns:q"), "qv");

  XMPUtils::DuplicateSubtree(source, &source, kNS, "s", kXMP_NS_DC, "copy", 0);
  EXPECT_EQ(Value(source, kXMP_NS_DC, "copy/ns:f"), "1");
  // Equal option bits show that the struct form and the qualifier flag were carried over.
  EXPECT_EQ(Options(source, kXMP_NS_DC, "copy"), Options(source, kNS, "s"));

  // All rows copy within one object. The first leaves the destination empty, which then means the
  // source itself; the last two point inside ns:s, one step down and two steps down.
  const struct {
    const char* sourceRoot;
    const char* destNS;
    const char* destRoot;
    const char* error;
  } failures[] = {
      {"s", "", "", "4 Can't duplicate subtree onto itself"},
      {"missing", kNS, "x", "102 Can't find source subtree"},
      {"s", kXMP_NS_DC, "copy", "102 Destination subtree must not exist"},
      {"s", kNS, "s/ns:inner", "102 Destination subtree is within the source subtree"},
      {"s", kNS, "s/ns:a/ns:b", "102 Destination subtree is within the source subtree"},
  };
  for (const auto& f : failures) {
    // Taken anew for each row, so a change is charged to the row that caused it.
    const std::string before = Dump(source);
    EXPECT_EQ(ErrorOf([&] {
                XMPUtils::DuplicateSubtree(source, &source, kNS, f.sourceRoot, f.destNS, f.destRoot,
                                           0);
              }),
              f.error);
    // The checks have to come before any step of the destination path is created, or a refused
    // call would leave empty nodes behind.
    EXPECT_EQ(Dump(source), before) << f.destRoot;  // nothing was created
  }

  // The same paths in two objects are no conflict.
  XMPMeta other;
  // Inside the same object this destination was refused above. Here the path has no nodes yet, so
  // ns:s is created on the way to ns:inner.
  XMPUtils::DuplicateSubtree(source, &other, kNS, "s", kNS, "s/ns:inner", 0);
  EXPECT_EQ(Value(other, kNS, "s/ns:inner/ns:f"), "1");
}

}  // namespace xmp_propertyset_test
