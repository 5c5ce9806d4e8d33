/*
 * Tests the functions that work on single nodes and subtrees: option checks, freeing, copying,
 * removal, comparison, language arrays and sorting. The trees are built directly from XMP_Node
 * objects through AddChild, AddQualifier and AddLangItem, which keep parent pointers and flags in
 * step. Langs renders a language array as text, so one comparison covers both order and contents.
 * The pointers that the helpers return belong to the tree and are valid only until their node is
 * removed or the tree is reset.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xmp/XMPCore_Impl.h"
#include "xmp/XMP_Error.h"

namespace xmp_node_test {

// Turns an XMP_Error into its number and message, so that one comparison checks both; "no error"
// stands for an action that returned.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const XMP_Error& e) {
    return std::to_string(e.id) + " " + (e.message ? e.message : "");
  }
  return "no error";
}

// The node is allocated here and freed through its parent, so the returned pointer serves only for
// further building and checking.
XMP_Node* AddChild(XMP_Node* parent, const std::string& name, const std::string& value = "",
                   XMP_OptionBits options = 0) {
  parent->children.push_back(new XMP_Node(parent, name, value, options));
  return parent->children.back();
}

// Sets the flags along with the list. The removal test depends on this, since it checks that a
// flag goes when its qualifier does.
XMP_Node* AddQualifier(XMP_Node* parent, const std::string& name, const std::string& value) {
  parent->qualifiers.push_back(new XMP_Node(parent, name, value, kXMP_PropIsQual));
  parent->options |= kXMP_PropHasQual;
  if (name == "xml:lang") parent->options |= kXMP_PropHasLang;
  if (name == "rdf:type") parent->options |= kXMP_PropHasType;
  return parent->qualifiers.back();
}

XMP_Node* AddLangItem(XMP_Node* array, const std::string& lang, const std::string& value) {
  XMP_Node* item = AddChild(array, "[]", value);
  AddQualifier(item, "xml:lang", lang);
  return item;
}

// Prints the first qualifier's value without looking at its name, so an item with some other
// qualifier shows that text as if it were a language. An item without qualifiers shows a question
// mark.
std::string Langs(const XMP_Node* array) {
  std::string out;
  for (const XMP_Node* item : array->children) {
    if (!out.empty()) out += ",";
    out += item->qualifiers.empty() ? "?" : item->qualifiers[0]->value;
    out += "=" + item->value;
  }
  return out;
}

TEST(XMPOptions, CheckSetOptions) {
  struct Good {
    XMP_OptionBits in;
    bool withValue;
    XMP_OptionBits out;
  };
  // The array forms imply one another: a language alternative (0x1000) adds alternative (0x800),
  // ordered (0x400) and array (0x200), giving 0x1E00, while ordered alone gives 0x400 + 0x200 =
  // 0x600. The clear flag passes through unchanged.
  const Good goods[] = {
      {0, true, 0},
      {kXMP_PropIsLangAlt, false, 0x1E00},
      {kXMP_PropIsAlt, false, 0xE00},
      {kXMP_PropIsOrdered, false, 0x600},
      {kXMP_PropValueIsStruct, false, 0x100},
      {kXMP_ClearExisting, false, kXMP_ClearExisting},
      {kXMP_PropValueIsURI, true, kXMP_PropValueIsURI},
      {kXMP_PropValueIsArray | kXMP_ClearExisting, false, 0x20000200},
  };
  for (const Good& g : goods)
    EXPECT_EQ(CheckSetOptions(g.in, g.withValue ? "v" : nullptr), g.out) << std::hex << g.in;

  struct Bad {
    XMP_OptionBits in;
    bool withValue;
    const char* error;
  };
  // Three kinds of fault: flags that are not accepted from a caller, a struct combined with an
  // array, and a value or value option on a composite. Implied bits count too, so a struct with
  // only IsLangAlt added still fails as both struct and array.
  const Bad bads[] = {
      {kXMP_PropHasQual, false, "103 Unrecognized option flags"},
      {kXMP_PropIsQual, false, "103 Unrecognized option flags"},
      {kXMP_PropIsCompact, false, "103 Unrecognized option flags"},
      {kXMP_InsertAfter, false, "103 Unrecognized option flags"},
      {kXMP_NodeIsSchema, false, "103 Unrecognized option flags"},
      {0x1, false, "103 Unrecognized option flags"},
      {0x300, false, "103 IsStruct and IsArray options are mutually exclusive"},
      {kXMP_PropValueIsStruct | kXMP_PropIsLangAlt, false,
       "103 IsStruct and IsArray options are mutually exclusive"},
      {0x102, false, "103 Structs and arrays can't have \"value\" options"},
      {kXMP_PropIsOrdered | kXMP_PropValueIsURI, false,
       "103 Structs and arrays can't have \"value\" options"},
      {0x100, true, "103 Structs and arrays can't have string values"},
      {kXMP_PropIsAlt, true, "103 Structs and arrays can't have string values"},
  };
  // The cases with a value pass an empty string, which still counts as one; only null means that
  // there is no value.
  for (const Bad& b : bads)
    EXPECT_EQ(ErrorOf([&] { CheckSetOptions(b.in, b.withValue ? "" : nullptr); }), b.error)
        << std::hex << b.in;
}

TEST(XMPNode, DestructorAndResetFreeTheSubtree) {
  // Leaks would show under the address sanitizer.
  auto root = std::make_unique<XMP_Node>(nullptr, "root", kXMP_PropValueIsStruct);
  XMP_Node* child = AddChild(root.get(), "ns:a", "", kXMP_PropValueIsArray);
  AddLangItem(child, "en", "x");
  root->children.push_back(nullptr);  // null entries are skipped
  AddQualifier(root.get(), "ns:q", "v");
  // Reset frees both lists and clears the name and options, but the node itself lives on and can
  // be filled again. The child added at the end is freed with it.
  root->ResetNode();
  EXPECT_EQ(root->options, 0u);
  EXPECT_TRUE(root->name.empty());
  EXPECT_TRUE(root->children.empty());
  EXPECT_TRUE(root->qualifiers.empty());
  AddChild(root.get(), "ns:b", "y");
}

TEST(XMPNode, CopySubtreeIsDeepAndKeepsExistingOffspring) {
  XMP_Node source(nullptr, "ns:s", "", kXMP_PropValueIsStruct | kXMP_PropHasQual);
  XMP_Node* field = AddChild(&source, "ns:f", "value", kXMP_PropValueIsURI);
  AddQualifier(field, "ns:q", "qv");
  AddQualifier(&source, "ns:r", "rv");

  // The parent already has a child, so the copy must arrive as the second one and leave the first
  // in place.
  XMP_Node parent(nullptr, "", kXMP_PropValueIsStruct);
  AddChild(&parent, "ns:first", "1");
  XMP_Node* copy = CopySubtree(&source, &parent);
  ASSERT_EQ(parent.children.size(), 2u);
  EXPECT_EQ(parent.children[1], copy);
  EXPECT_EQ(copy->parent, &parent);
  EXPECT_EQ(copy->name, "ns:s");
  EXPECT_EQ(copy->options, source.options);
  ASSERT_EQ(copy->children.size(), 1u);
  // The new nodes must have parent pointers into the copy. A pointer left at the source would
  // dangle once the source is freed.
  EXPECT_NE(copy->children[0], field);
  EXPECT_EQ(copy->children[0]->parent, copy);
  EXPECT_EQ(copy->children[0]->value, "value");
  EXPECT_EQ(copy->children[0]->qualifiers[0]->parent, copy->children[0]);
  EXPECT_EQ(copy->qualifiers[0]->value, "rv");
  EXPECT_TRUE(SubtreesMatch(&source, copy));

  // Offspring already on the copy stay in front.
  XMP_Node target(nullptr, "t", kXMP_PropValueIsStruct);
  AddChild(&target, "ns:old", "o");
  // Unlike CopySubtree, which makes a new node, this call adds to a node that exists already.
  CopyOffspring(&source, &target);
  ASSERT_EQ(target.children.size(), 2u);
  EXPECT_EQ(target.children[0]->name, "ns:old");
  EXPECT_EQ(target.children[1]->name, "ns:f");
}

TEST(XMPNode, RemoveSubtreeKeepsQualifierFlagsRight) {
  XMP_Node prop(nullptr, "ns:p", "v", 0);
  AddQualifier(&prop, "xml:lang", "en");
  // The last qualifier goes, so the general flag has to be cleared together with the language
  // flag.
  RemoveSubtree(prop.qualifiers.begin());
  EXPECT_TRUE(prop.qualifiers.empty());
  EXPECT_EQ(prop.options & (kXMP_PropHasQual | kXMP_PropHasLang), 0u);

  AddQualifier(&prop, "xml:lang", "en");
  AddQualifier(&prop, "rdf:type", "t");
  AddQualifier(&prop, "ns:q", "q");
  // Position 1 is rdf:type. Two qualifiers remain, so the general flag stays and only the type
  // flag is cleared.
  RemoveSubtree(prop.qualifiers.begin() + 1);
  EXPECT_EQ(prop.options & kXMP_PropHasType, 0u);
  EXPECT_NE(prop.options & kXMP_PropHasLang, 0u);
  EXPECT_NE(prop.options & kXMP_PropHasQual, 0u);
  ASSERT_EQ(prop.qualifiers.size(), 2u);
  EXPECT_EQ(prop.qualifiers[1]->name, "ns:q");

  // The same call works on a list of children, where the later item moves up into the gap.
  XMP_Node array(nullptr, "ns:a", kXMP_PropValueIsArray);
  AddChild(&array, "[]", "1");
  AddChild(&array, "[]", "2");
  RemoveSubtree(array.children.begin());
  ASSERT_EQ(array.children.size(), 1u);
  EXPECT_EQ(array.children[0]->value, "2");
}

// A node is dropped only if it is a schema and has no children. One candidate fails on each
// condition and both stay, so the root keeps three children until the empty schema goes.
TEST(XMPNode, DropEmptySchemaOnlyDropsEmptySchemas) {
  XMP_Node root(nullptr, "", 0);
  XMP_Node* empty = AddChild(&root, "http://ns.example.com/a/", "a:", kXMP_NodeIsSchema);
  XMP_Node* full = AddChild(&root, "http://ns.example.com/b/", "b:", kXMP_NodeIsSchema);
  AddChild(full, "b:p", "v");
  XMP_Node* notSchema = AddChild(&root, "x:y", "", kXMP_PropValueIsStruct);
  DropEmptySchema(full);
  DropEmptySchema(notSchema);
  EXPECT_EQ(root.children.size(), 3u);
  // The node is removed from the root here, so empty must not be used afterwards.
  DropEmptySchema(empty);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0], full);
}

TEST(XMPNode, PutDefaultLangFirst) {
  struct Case {
    std::vector<const char*> langs;
    const char* result;
  };
  // The default item changes places with the first one and the rest keep their positions: en, fr,
  // x-default becomes x-default, fr, en and not x-default, en, fr. Without a default item nothing
  // moves.
  const Case cases[] = {
      {{"en", "x-default", "fr"}, "x-default=v2,en=v1,fr=v3"},
      // The other item keeps a text of its own (it used to take the
      // default's, losing the user's text).
      {{"de", "x-default"}, "x-default=v2,de=v1"},
      {{"en", "fr"}, "en=v1,fr=v2"},
      {{"en", "fr", "x-default"}, "x-default=v3,fr=v2,en=v1"},
      {{"x-default"}, "x-default=v1"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    XMP_Node array(
        nullptr, "dc:title",
        kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt | kXMP_PropIsLangAlt);
    // The counter restarts for each case, so the number in a value tells where its item stood
    // before the call.
    int n = 0;
    for (const char* lang : c.langs)
      AddLangItem(&array, lang, std::string("v").append(std::to_string(++n)));
    PutDefaultLangFirst(&array);
    EXPECT_EQ(Langs(&array), c.result);
  }

  // With exactly two items an empty other item becomes a copy of the
  // default.
  {
    XMP_Node array(
        nullptr, "dc:title",
        kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt | kXMP_PropIsLangAlt);
    AddLangItem(&array, "de", "");
    AddLangItem(&array, "x-default", "d");
    PutDefaultLangFirst(&array);
    EXPECT_EQ(Langs(&array), "x-default=d,de=d");
  }

  // Items without a language fail before anything moves; items after the
  // "x-default" one are not examined.
  XMP_Node array(nullptr, "dc:title", kXMP_PropValueIsArray | kXMP_PropIsLangAlt);
  // The scan meets the item without a language before it reaches x-default, so it throws while the
  // order is still unchanged.
  AddLangItem(&array, "en", "a");
  AddChild(&array, "[]", "b");
  AddLangItem(&array, "x-default", "c");
  EXPECT_EQ(ErrorOf([&] { PutDefaultLangFirst(&array); }),
            "203 AltText array items must have an xml:lang qualifier");
  EXPECT_EQ(Langs(&array), "en=a,?=b,x-default=c");

  XMP_Node tail(nullptr, "dc:title", kXMP_PropValueIsArray | kXMP_PropIsLangAlt);
  AddLangItem(&tail, "en", "a");
  AddLangItem(&tail, "x-default", "b");
  // This item stands behind the default one, so its missing language raises no error. Langs prints
  // the value of its other qualifier.
  XMP_Node* bare = AddChild(&tail, "[]", "c");
  AddQualifier(bare, "ns:q", "not a language");
  PutDefaultLangFirst(&tail);
  EXPECT_EQ(Langs(&tail), "x-default=b,en=a,not a language=c");
}

// An array gets the language flag only if it has items and each of them is simple and has a
// language. The four arrays cover success, a missing language, a composite item and an empty
// array.
TEST(XMPNode, MarkLangAltArray) {
  XMP_Node alt(nullptr, "dc:title", kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt);
  AddLangItem(&alt, "fr", "b");
  AddLangItem(&alt, "en", "a");
  AddLangItem(&alt, "x-default", "a");
  MarkLangAltArray(&alt);
  EXPECT_NE(alt.options & kXMP_PropIsLangAlt, 0u);
  // Marking also puts the default item first: it changes places with fr, while en stays in the
  // middle.
  EXPECT_EQ(Langs(&alt), "x-default=a,en=a,fr=b");

  XMP_Node mixed(nullptr, "ns:a", kXMP_PropValueIsArray | kXMP_PropIsOrdered | kXMP_PropIsAlt);
  AddLangItem(&mixed, "x-default", "a");
  AddChild(&mixed, "[]", "no language");
  MarkLangAltArray(&mixed);
  EXPECT_EQ(mixed.options & kXMP_PropIsLangAlt, 0u);

  XMP_Node composite(nullptr, "ns:a", kXMP_PropValueIsArray | kXMP_PropIsAlt);
  XMP_Node* item = AddLangItem(&composite, "en", "");
  item->options |= kXMP_PropValueIsStruct;
  MarkLangAltArray(&composite);
  EXPECT_EQ(composite.options & kXMP_PropIsLangAlt, 0u);

  XMP_Node empty(nullptr, "ns:a", kXMP_PropValueIsArray | kXMP_PropIsAlt);
  MarkLangAltArray(&empty);
  EXPECT_EQ(empty.options & kXMP_PropIsLangAlt, 0u);
}

// Two equal trees; each test changes one thing in the right tree.
struct Pair {
  // The roots have different names, since SubtreesMatch must ignore the names of the two nodes it
  // is handed.
  XMP_Node left{nullptr, "left", kXMP_NodeIsSchema};
  XMP_Node right{nullptr, "right", kXMP_NodeIsSchema};

  Pair() {
    // Both sides get the same four children, which the tests address by position through Right: 0
    // is a struct, 1 an unordered array, 2 a language alternative and 3 a simple property with two
    // qualifiers. Moving or inserting one here shifts the indexes used below.
    for (XMP_Node* root : {&left, &right}) {
      XMP_Node* s = AddChild(root, "ns:s", "", kXMP_PropValueIsStruct);
      AddChild(s, "ns:f", "1");
      AddChild(s, "ns:g", "2");
      XMP_Node* bag = AddChild(root, "ns:bag", "", kXMP_PropValueIsArray);
      AddChild(bag, "[]", "a");
      AddChild(bag, "[]", "b");
      XMP_Node* alt = AddChild(root, "ns:alt", "", kXMP_ArrayFormBits);
      AddLangItem(alt, "x-default", "d");
      AddLangItem(alt, "en", "e");
      XMP_Node* p = AddChild(root, "ns:p", "v");
      AddQualifier(p, "ns:q1", "q1");
      AddQualifier(p, "ns:q2", "q2");
    }
  }
  XMP_Node* Right(size_t i) { return right.children[i]; }
};

TEST(XMPNode, SubtreesMatch) {
  {
    Pair p;
    EXPECT_TRUE(SubtreesMatch(&p.left, &p.right));  // root names differ
  }
  {
    // Struct fields and qualifiers are matched by name, whatever their order.
    Pair p;
    std::swap(p.Right(0)->children[0], p.Right(0)->children[1]);
    std::swap(p.Right(3)->qualifiers[0], p.Right(3)->qualifiers[1]);
    EXPECT_TRUE(SubtreesMatch(&p.left, &p.right));
  }
  {
    // Alt-text items are matched by language.
    Pair p;
    std::swap(p.Right(2)->children[0], p.Right(2)->children[1]);
    EXPECT_TRUE(SubtreesMatch(&p.left, &p.right));
  }
  {
    // Other arrays are matched item by item.
    Pair p;
    std::swap(p.Right(1)->children[0], p.Right(1)->children[1]);
    EXPECT_FALSE(SubtreesMatch(&p.left, &p.right));
  }
  // The texts are moved in from strings: assigning literals inlined
  // trips a false -Wrestrict in GCC 12's optimised builds.
  const std::vector<std::function<void(Pair&)>> changes = {
      [](Pair& p) { p.Right(0)->children[1]->value = std::string("x"); },
      [](Pair& p) { p.Right(0)->children[1]->name = std::string("ns:h"); },
      [](Pair& p) { p.Right(3)->options |= kXMP_PropValueIsURI; },
      [](Pair& p) { p.Right(3)->qualifiers[1]->name = std::string("ns:q3"); },
      [](Pair& p) { p.Right(3)->qualifiers[1]->value = std::string("x"); },
      [](Pair& p) { AddChild(p.Right(1), "[]", "c"); },
      [](Pair& p) { p.Right(2)->children[1]->qualifiers[0]->value = std::string("fr"); },
      [](Pair& p) { p.Right(2)->children[1]->value = std::string("x"); },
      [](Pair& p) { AddQualifier(p.Right(3), "ns:q3", ""); },
  };
  // Each change spoils one thing, such as a value, a name, an option, a language or the number of
  // items. A fresh pair is needed every time, because a pair used twice would stay unequal and
  // hide a change that goes undetected.
  for (size_t i = 0; i < changes.size(); ++i) {
    Pair p;
    changes[i](p);
    EXPECT_FALSE(SubtreesMatch(&p.left, &p.right)) << "change " << i;
  }
}

// Bytes compare as unsigned values: B is 0x42, a is 0x61, b is 0x62 and the accented letter starts
// with 0xC3, which a signed comparison would put first. The two b nodes keep their order, 1 before
// 4, so the values read 53142.
TEST(XMPNode, SortNodesByNameIsStableAndByteWise) {
  XMP_Node parent(nullptr, "", kXMP_PropValueIsStruct);
  AddChild(&parent, "b", "1");
  AddChild(&parent, "\xC3\xA9", "2");
  AddChild(&parent, "a", "3");
  AddChild(&parent, "b", "4");
  AddChild(&parent, "B", "5");
  SortNodesByName(&parent.children);
  std::string order;
  for (const XMP_Node* node : parent.children) order += node->value;
  EXPECT_EQ(order, "53142");
}

TEST(XMPNode, IndexOfLangItem) {
  XMP_Node array(nullptr, "dc:title", kXMP_ArrayFormBits);
  AddLangItem(&array, "x-default", "d");
  AddLangItem(&array, "en-US", "e");
  AddChild(&array, "[]", "none");
  // The result is a zero-based index, or -1 when no item has the language. The comparison is
  // exact, so en-us does not find en-US, and a search has to get past the item that has no
  // qualifiers.
  EXPECT_EQ(IndexOfLangItem(&array, "en-US"), 1);
  EXPECT_EQ(IndexOfLangItem(&array, "x-default"), 0);
  EXPECT_EQ(IndexOfLangItem(&array, "en-us"), -1);
  EXPECT_EQ(IndexOfLangItem(&array, "fr"), -1);
  // An array is a precondition: a simple property raises an error instead of giving -1.
  XMP_Node simple(nullptr, "ns:p", "v", 0);
  EXPECT_EQ(ErrorOf([&] { IndexOfLangItem(&simple, "en"); }),
            "102 Language item must be used on array");
}

}  // namespace xmp_node_test
