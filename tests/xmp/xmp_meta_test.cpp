/*
 * Tests the XMPMeta object itself: its empty state, the checks on its name, sorting, cloning and
 * the release of its parse adapter. The trees are built by hand from XMP_Node objects, so the
 * helpers have to set the parent pointers and qualifier flags. Fill makes one unsorted tree that
 * the sort and clone tests share, and Order turns a node list into a short text, so that one
 * comparison checks a whole sequence.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "xmp/XMLParserAdapter.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMP_Error.h"

namespace xmp_meta_test {

// Runs the action and gives the error as its number, a space and its message, such as "103 No
// options are defined yet". A null message counts as empty, and exceptions of other types pass
// through.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const XMP_Error& e) {
    return std::to_string(e.id) + " " + (e.message ? e.message : "");
  }
  return "no error";
}

// Links the node both ways: the constructor takes the parent, and the parent's list takes the
// pointer and with it the ownership. Callers must not delete what they get back.
XMP_Node* AddChild(XMP_Node* parent, const std::string& name, const std::string& value = "",
                   XMP_OptionBits options = 0) {
  parent->children.push_back(new XMP_Node(parent, name, value, options));
  return parent->children.back();
}

// A qualifier is recorded in two places, the list and the parent's flags. Both have to agree, so
// the language flag is set along with the general one.
XMP_Node* AddQualifier(XMP_Node* parent, const std::string& name, const std::string& value) {
  parent->qualifiers.push_back(new XMP_Node(parent, name, value, kXMP_PropIsQual));
  parent->options |= kXMP_PropHasQual;
  if (name == "xml:lang") parent->options |= kXMP_PropHasLang;
  return parent->qualifiers.back();
}

XMP_Node* AddLangItem(XMP_Node* array, const std::string& lang, const std::string& value) {
  XMP_Node* item = AddChild(array, "[]", value);
  AddQualifier(item, "xml:lang", lang);
  return item;
}

// Names (or values for array items) of a node list.
std::string Order(const XMP_NodeOffspring& nodes) {
  std::string out;
  for (const XMP_Node* node : nodes) {
    if (!out.empty()) out += ",";
    // Array items share the name [], so an item shows its language if that is its first qualifier,
    // else its value. An item with no value shows its composite bits instead: {256} is 0x100, a
    // struct, and {1536} is 0x600, an ordered array.
    if (node->name != "[]") {
      out += node->name;
    } else if (!node->qualifiers.empty() && node->qualifiers[0]->name == "xml:lang") {
      out += node->qualifiers[0]->value;
    } else {
      if (node->value.empty()) {
        out += "{";
        out += std::to_string(node->options & kXMP_CompositeBits);
        out += "}";
      } else {
        out += node->value;
      }
    }
  }
  return out;
}

TEST(XMPMeta, NewObjectIsEmpty) {
  XMPMeta meta;
  EXPECT_EQ(meta.refCount, 0);
  EXPECT_EQ(meta.writerVersion, 0u);
  EXPECT_EQ(meta.tree.parent, nullptr);
  EXPECT_TRUE(meta.tree.name.empty());
  EXPECT_EQ(meta.tree.options, 0u);
  EXPECT_TRUE(meta.tree.children.empty());
  EXPECT_EQ(meta.parseAdapter, nullptr);
}

class CountedAdapter : public XMLParserAdapter {
 public:
  explicit CountedAdapter(int* deleted) : deleted_(deleted) {}
  ~CountedAdapter() override { ++*deleted_; }
  void ParseBuffer(const void* /*buffer*/, size_t /*length*/, bool /*last*/) override {}

 private:
  int* deleted_;
};

TEST(XMPMeta, DestructorDeletesTheParseAdapter) {
  int deleted = 0;
  {
    // The inner scope ends the object's life before the counter is read. A count of 1 rules out
    // both a leak and a double delete.
    XMPMeta meta;
    meta.parseAdapter = new CountedAdapter(&deleted);
    AddChild(&meta.tree, "http://ns.example.com/a/", "a:", kXMP_NodeIsSchema);
  }
  EXPECT_EQ(deleted, 1);
}

TEST(XMPMeta, ObjectName) {
  XMPMeta meta;
  meta.SetObjectName("uuid:1234 \xC3\xA9\xF0\x9F\x98\x80");
  XMP_StringPtr name = nullptr;
  XMP_StringLen len = 0;
  meta.GetObjectName(&name, &len);
  EXPECT_EQ(std::string(name, len), "uuid:1234 \xC3\xA9\xF0\x9F\x98\x80");

  struct Bad {
    const char* name;
    const char* error;
  };
  // Several ways in which a sequence can break: a missing continuation byte, an ordinary byte in
  // its place, a continuation byte at the start, and two that decode but are forbidden. ED A0 80
  // gives U+D800, a surrogate, and C1 81 gives 0x41, which fits in one byte.
  const Bad bads[] = {
      {"a\xC3", "4 Invalid UTF-8 data byte"},
      {"a\xE2\x82", "4 Invalid UTF-8 data byte"},
      {"\xC3\x41", "4 Invalid UTF-8 data byte"},
      {"\x80", "4 Invalid UTF-8 sequence length"},
      {"\xED\xA0\x80", "4 Bad UTF-8 - surrogate code point"},
      {"\xC1\x81", "4 Bad UTF-8 - over-long form"},
  };
  for (const Bad& b : bads) {
    EXPECT_EQ(ErrorOf([&] { meta.SetObjectName(b.name); }), b.error) << b.name;
  }
  // A failed check keeps the old name.
  meta.GetObjectName(&name, &len);
  EXPECT_EQ(std::string(name, len), "uuid:1234 \xC3\xA9\xF0\x9F\x98\x80");

  meta.SetObjectName("");
  meta.GetObjectName(&name, &len);
  EXPECT_EQ(len, 0u);
}

// An object with a name and three schemas, unsorted.
void Fill(XMPMeta* meta) {
  meta->SetObjectName("the object");
  XMP_Node* root = &meta->tree;
  // A schema node has its URI as name and its prefix as value. By URI the order would be aux, xap,
  // dc; by prefix it is aux, dc, xap, so the sort test can tell the two apart.
  XMP_Node* xmp = AddChild(root, "http://ns.example.com/xap/", "xap:", kXMP_NodeIsSchema);
  XMP_Node* dc = AddChild(root, "http://purl.example.org/dc/", "dc:", kXMP_NodeIsSchema);
  XMP_Node* aux = AddChild(root, "http://ns.example.com/aux/", "aux:", kXMP_NodeIsSchema);

  AddChild(xmp, "xap:Rating", "3");
  AddChild(xmp, "xap:CreateDate", "2007");

  XMP_Node* title = AddChild(dc, "dc:title", "", kXMP_ArrayFormBits);
  AddLangItem(title, "fr", "titre");
  AddLangItem(title, "de", "Titel");
  AddLangItem(title, "x-default", "title");

  XMP_Node* subject = AddChild(dc, "dc:subject", "", kXMP_PropValueIsArray);
  // The items with composite bits and no value stand before and between simple ones, the larger
  // bits first, so sorting has to move them.
  AddChild(subject, "[]", "", kXMP_PropValueIsArray | kXMP_PropIsOrdered);
  AddChild(subject, "[]", "zebra");
  AddChild(subject, "[]", "", kXMP_PropValueIsStruct);
  AddChild(subject, "[]", "apple");
  AddChild(subject, "[]", "mango");

  XMP_Node* creator = AddChild(dc, "dc:creator", "", kXMP_PropValueIsArray | kXMP_PropIsOrdered);
  AddChild(creator, "[]", "second");
  AddChild(creator, "[]", "first");

  XMP_Node* lens = AddChild(aux, "aux:Lens", "", kXMP_PropValueIsStruct);
  AddChild(lens, "aux:z", "1");
  AddChild(lens, "aux:a", "2");
  XMP_Node* serial = AddChild(aux, "aux:Serial", "42");
  AddQualifier(serial, "ns:note", "n");
  serial->qualifiers.push_back(new XMP_Node(serial, "rdf:type", "t", kXMP_PropIsQual));
  // Added last, so sorting must bring it to the front past two others.
  AddQualifier(serial, "xml:lang", "en");
}

TEST(XMPMeta, SortPutsTheTreeInCanonicalOrder) {
  XMPMeta meta;
  Fill(&meta);
  meta.Sort();
  const XMP_Node& root = meta.tree;

  // Schemas by prefix.
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.children[0]->value, "aux:");
  EXPECT_EQ(root.children[1]->value, "dc:");
  EXPECT_EQ(root.children[2]->value, "xap:");

  const XMP_Node* aux = root.children[0];
  const XMP_Node* dc = root.children[1];
  const XMP_Node* xmp = root.children[2];
  EXPECT_EQ(Order(xmp->children), "xap:CreateDate,xap:Rating");
  EXPECT_EQ(Order(dc->children), "dc:creator,dc:subject,dc:title");
  EXPECT_EQ(Order(aux->children), "aux:Lens,aux:Serial");

  // Struct fields by name; qualifiers with xml:lang, then rdf:type first.
  EXPECT_EQ(Order(aux->children[0]->children), "aux:a,aux:z");
  EXPECT_EQ(Order(aux->children[1]->qualifiers), "xml:lang,rdf:type,ns:note");

  // Ordered arrays keep their order; bags go by value, simple items first;
  // alt-text puts x-default first, then by language.
  EXPECT_EQ(Order(dc->children[0]->children), "second,first");
  EXPECT_EQ(Order(dc->children[1]->children), "apple,mango,zebra,{256},{1536}");
  EXPECT_EQ(Order(dc->children[2]->children), "x-default,de,fr");
}

TEST(XMPMeta, SortOfAnEmptyObjectDoesNothing) {
  XMPMeta meta;
  meta.Sort();
  EXPECT_TRUE(meta.tree.children.empty());
}

TEST(XMPMeta, CloneIsADeepCopy) {
  XMPMeta meta;
  Fill(&meta);
  // The clone starts with a version and a reference count of 0 whatever the source has, while the
  // tree's name and options are copied.
  meta.writerVersion = 20;
  meta.refCount = 3;
  meta.tree.options = kXMP_PropHasAliases;

  // The delete would free the clone if the call returned instead of throwing.
  EXPECT_EQ(ErrorOf([&] { delete meta.Clone(1); }), "103 No options are defined yet");

  std::unique_ptr<XMPMeta> clone(meta.Clone(0));
  EXPECT_EQ(clone->writerVersion, 0u);
  EXPECT_EQ(clone->refCount, 0);
  EXPECT_EQ(clone->tree.name, "the object");
  EXPECT_EQ(clone->tree.options, kXMP_PropHasAliases);
  ASSERT_EQ(clone->tree.children.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const XMP_Node* a = meta.tree.children[i];
    const XMP_Node* b = clone->tree.children[i];
    EXPECT_NE(a, b);
    // SubtreesMatch ignores the names of the two roots it is given, so the schema names need a
    // comparison of their own.
    EXPECT_EQ(a->name, b->name);
    EXPECT_EQ(b->parent, &clone->tree);
    EXPECT_TRUE(SubtreesMatch(a, b)) << a->name;
  }

  // The copy is independent of the original.
  meta.tree.children[0]->children[0]->value = "changed";
  // Neither tree has been sorted, so this is still xap:Rating, the first property that Fill added.
  EXPECT_EQ(clone->tree.children[0]->children[0]->value, "3");
}

}  // namespace xmp_meta_test
