/*
 * Walks XMPMeta trees with XMPIterator and compares the visited paths, values and option bits with
 * the expected lines. Steps drains an iterator from wherever it stands, so a test can first call
 * Next or Skip by hand, while Walk creates an iterator and drains it at once. Tests on the fixture
 * start with one dc:title alt-text item, "Hello" in x-default, in meta_, which is why it turns up
 * in walks that never set it. The closing tests check that the iterator leaves the lifetime of the
 * walked object alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "xmp/XMPIterator.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_iterator_test {

using xmptest::ErrorOf;
using xmptest::kNS;

// An object made the way the client layer makes them: on the heap with one
// client reference. The iterator takes no reference of its own.
class CountedMeta {
 public:
  CountedMeta() : meta_(new XMPMeta) { meta_->refCount = 1; }
  // Gives back the one client reference and deletes the object when none is left. If something
  // else had released it already, the count would go below zero, which the comparison also covers.
  ~CountedMeta() {
    if (--meta_->refCount <= 0) delete meta_;
  }
  // A copy would give back the same reference a second time, so copying is ruled out.
  CountedMeta(const CountedMeta&) = delete;
  CountedMeta& operator=(const CountedMeta&) = delete;

  XMPMeta& operator*() const { return *meta_; }
  XMPMeta* operator->() const { return meta_; }

 private:
  XMPMeta* meta_;
};

std::string Hex(XMP_OptionBits options) {
  // A 32-bit value needs at most 8 hex digits and a terminator, so 16 characters are enough.
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(options));
  return text;
}

// One line per step: "path=value" or, with details, "ns|path|value|options".
std::vector<std::string> Steps(XMPIterator& iter, bool details = false) {
  std::vector<std::string> out;
  XMP_StringPtr ns = nullptr, path = nullptr, value = nullptr;
  XMP_StringLen nsLen = 0, pathLen = 0, valueLen = 0;
  XMP_OptionBits options = 0;
  // The results are read only after Next has returned true, and are copied into strings before the
  // next call replaces them. The returned lines therefore stay usable after the iterator is gone.
  while (iter.Next(&ns, &nsLen, &path, &pathLen, &value, &valueLen, &options)) {
    std::string line = std::string(path, pathLen) + "=" + std::string(value, valueLen);
    // With details a line reads "ns|path=value|options", for example the dc URI followed by
    // "|dc:title[1]=Hello|50". A schema node has an empty path and value and shows as "=".
    if (details) line = std::string(ns, nsLen) + "|" + line + "|" + Hex(options);
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> Walk(XMPMeta& meta, const char* ns, const char* path,
                              XMP_OptionBits options) {
  XMPIterator iter(meta, ns, path, options);
  return Steps(iter);
}

using Lines = std::vector<std::string>;

class XMPIteration : public xmptest::ToolkitTest {
 protected:
  void SetUp() override {
    // The base set-up goes first, because calls on an XMPMeta are refused while the toolkit is
    // down.
    ToolkitTest::SetUp();
    meta_->SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "Hello", 0);
  }

  CountedMeta meta_;
};

// A node comes before what it contains: schema, property, item, then the item's qualifier. The
// item's 50 is hex for has-language (40) plus has-qualifiers (10), and the 20 below it marks a
// qualifier.
TEST_F(XMPIteration, AltTextWalkOrder) {
  XMPIterator iter(*meta_, "", "", 0);
  const std::string dc = kXMP_NS_DC;
  EXPECT_EQ(Steps(iter, true),
            (Lines{dc + "|=|80000000", dc + "|dc:title=|1E00", dc + "|dc:title[1]=Hello|50",
                   dc + "|dc:title[1]/?xml:lang=x-default|20"}));
  XMP_StringPtr ns = nullptr, path = nullptr, value = nullptr;
  XMP_StringLen nsLen = 0, pathLen = 0, valueLen = 0;
  XMP_OptionBits options = 0;
  // An iterator that has run out keeps returning false.
  EXPECT_FALSE(iter.Next(&ns, &nsLen, &path, &pathLen, &value, &valueLen, &options));
}

TEST_F(XMPIteration, OptionsShapeTheWalk) {
  // An item that has qualifiers but no children still counts as a leaf. ChildrenOnly returns just
  // the level below the start: schemas for the whole object, properties for a schema, items for an
  // array. LeafNameOnly drops the "?" from a qualifier met on the way but keeps it when the
  // qualifier is the starting point. A property or schema that is absent gives an empty walk, not
  // an error.
  const struct {
    const char* ns;
    const char* path;
    XMP_OptionBits options;
    Lines expected;
  } cases[] = {
      {"", "", kIterOption_LeavesOnly, {"dc:title[1]=Hello", "dc:title[1]/?xml:lang=x-default"}},
      {"", "", kIterOption_LeavesOnly | kIterOption_NoQualifiers, {"dc:title[1]=Hello"}},
      {"", "", kIterOption_LeafNameOnly, {"=", "dc:title=", "[1]=Hello", "xml:lang=x-default"}},
      {"", "", kIterOption_NoQualifiers, {"=", "dc:title=", "dc:title[1]=Hello"}},
      {"", "", kIterOption_ChildrenOnly, {"="}},
      {kXMP_NS_DC, "title", kIterOption_ChildrenOnly, {"dc:title[1]=Hello"}},
      {kXMP_NS_DC, "", kIterOption_ChildrenOnly, {"dc:title="}},
      {kXMP_NS_DC, "title[1]", 0, {"dc:title[1]=Hello", "dc:title[1]/?xml:lang=x-default"}},
      {kXMP_NS_DC, "title[1]", kIterOption_LeafNameOnly, {"[1]=Hello", "xml:lang=x-default"}},
      {kXMP_NS_DC, "title[1]/?xml:lang", kIterOption_LeafNameOnly, {"?xml:lang=x-default"}},
      {kXMP_NS_DC, "subject", 0, {}},
      {kXMP_NS_XMP, "", 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Walk(*meta_, c.ns, c.path, c.options), c.expected)
        << c.ns << " " << c.path << " " << Hex(c.options);
  }
}

TEST_F(XMPIteration, StructFieldsAndSeveralSchemas) {
  meta_->SetStructField(kNS, "s", kNS, "a", "1", 0);
  meta_->SetStructField(kNS, "s", kNS, "b", "2", 0);
  meta_->SetProperty(kXMP_NS_XMP, "Rating", "3", 0);
  // Schemas are expected in the order these calls created them, with dc first because SetUp made
  // it. The XMP namespace is written with the prefix "xap".
  EXPECT_EQ(Walk(*meta_, "", "", kIterOption_LeavesOnly | kIterOption_NoQualifiers),
            (Lines{"dc:title[1]=Hello", "ns:s/ns:a=1", "ns:s/ns:b=2", "xap:Rating=3"}));
  EXPECT_EQ(Walk(*meta_, kNS, "s", kIterOption_LeafNameOnly), (Lines{"ns:s=", "ns:a=1", "ns:b=2"}));
}

TEST_F(XMPIteration, Skipping) {
  meta_->SetProperty(kXMP_NS_DC, "format", "image/dng", 0);
  meta_->SetProperty(kXMP_NS_XMP, "Rating", "3", 0);
  XMP_StringPtr ns = nullptr, path = nullptr, value = nullptr;
  XMP_StringLen nsLen = 0, pathLen = 0, valueLen = 0;
  XMP_OptionBits options = 0;
  {
    // Right after the first schema: on with the next schema.
    XMPIterator iter(*meta_, "", "", 0);
    ASSERT_TRUE(iter.Next(&ns, &nsLen, &path, &pathLen, &value, &valueLen, &options));
    // Skip applies to the node returned last. Here that is the dc schema, so dc:title and
    // dc:format are both passed over.
    iter.Skip(kIterSkip_Subtree);
    EXPECT_EQ(Steps(iter, true), (Lines{std::string(kXMP_NS_XMP) + "|=|80000000",
                                        std::string(kXMP_NS_XMP) + "|xap:Rating=3|0"}));
  }
  {
    // After the first property of a schema: its siblings go too.
    XMPIterator iter(*meta_, "", "", 0);
    ASSERT_TRUE(iter.Next(&ns, &nsLen, &path, &pathLen, &value, &valueLen, &options));
    ASSERT_TRUE(iter.Next(&ns, &nsLen, &path, &pathLen, &value, &valueLen, &options));
    ASSERT_EQ(std::string(path, pathLen), "dc:title");
    // This drops what lies below dc:title as well as dc:format beside it, and the walk resumes
    // with the "=" of the next schema.
    iter.Skip(kIterSkip_Siblings);
    EXPECT_EQ(Steps(iter), (Lines{"=", "xap:Rating=3"}));
  }
  {
    // 3 counts as skipping the subtree.
    XMPIterator iter(*meta_, kXMP_NS_DC, "title", 0);
    ASSERT_TRUE(iter.Next(&ns, &nsLen, &path, &pathLen, &value, &valueLen, &options));
    iter.Skip(kIterSkip_Subtree | kIterSkip_Siblings);
    EXPECT_TRUE(Steps(iter).empty());
  }
}

TEST_F(XMPIteration, NodesDeletedOnTheWayAreSkipped) {
  meta_->SetProperty(kXMP_NS_DC, "format", "image/dng", 0);
  meta_->SetProperty(kXMP_NS_DC, "source", "camera", 0);
  // By the time the schema has been returned, the properties to visit are settled. Deleted ones
  // drop out when their turn comes, and dc:rights, added afterwards, is not seen.
  XMPIterator iter(*meta_, kXMP_NS_DC, "", kIterOption_NoQualifiers);
  XMP_StringPtr ns = nullptr, path = nullptr, value = nullptr;
  XMP_StringLen nsLen = 0, pathLen = 0, valueLen = 0;
  XMP_OptionBits options = 0;
  ASSERT_TRUE(iter.Next(&ns, &nsLen, &path, &pathLen, &value, &valueLen, &options));  // schema
  meta_->DeleteProperty(kXMP_NS_DC, "title");
  meta_->DeleteProperty(kXMP_NS_DC, "format");
  meta_->SetProperty(kXMP_NS_DC, "rights", "added later", 0);
  EXPECT_EQ(Steps(iter), (Lines{"dc:source=camera"}));
}

TEST_F(XMPIteration, EmptyObjectHasNothingToVisit) {
  CountedMeta empty;
  // Aliases do not change this: an alias is returned only if the property it stands for exists.
  EXPECT_TRUE(Walk(*empty, "", "", 0).empty());
  EXPECT_TRUE(Walk(*empty, kXMP_NS_DC, "", kIterOption_WithAliases).empty());
  EXPECT_TRUE(Walk(*empty, "", "", kIterOption_WithAliases).empty());
}

TEST_F(XMPIteration, AliasesAppearAsProperties) {
  // Creates dc:creator as an ordered array with one item, which the aliases below refer to either
  // as a whole or by its first item.
  meta_->AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropIsOrdered, "Ann", 0);
  XMPIterator iter(*meta_, "", "", kIterOption_WithAliases | kIterOption_NoQualifiers);
  const Lines steps = Steps(iter, true);
  const std::string xap = kXMP_NS_XMP;
  // Looks for single lines instead of comparing the whole walk, since built-in aliases from many
  // namespaces take part.
  auto has = [&](const std::string& line) {
    return std::find(steps.begin(), steps.end(), line) != steps.end();
  };
  // meta_ holds no real property in this namespace, so the schema appears purely because of its
  // aliases.
  EXPECT_TRUE(has(xap + "|=|80000000"));
  EXPECT_TRUE(has(xap + "|xap:Author=Ann|10000"));  // the first item of dc:creator
  // 10600 is the alias bit (10000) plus ordered (400) and array (200). Items reached through an
  // alias do not carry the alias bit, which is why "xap:Authors[1]" below shows 0.
  EXPECT_TRUE(has(xap + "|xap:Authors=|10600"));    // dc:creator itself
  EXPECT_TRUE(has(std::string(kXMP_NS_PDF) + "|pdf:Author=Ann|10000"));
  EXPECT_TRUE(has(std::string(kXMP_NS_TIFF) + "|tiff:Artist=Ann|10000"));
  // An alias of an array is walked into like the array.
  EXPECT_TRUE(has(xap + "|xap:Authors[1]=Ann|0"));
  // An alt-text alias stands for the default item; no alias whose actual
  // property is missing is returned.
  EXPECT_TRUE(has(std::string(kXMP_NS_PDF) + "|pdf:Title=Hello|10050"));
  EXPECT_FALSE(has(xap + "|xap:Description=|0"));

  // LeavesOnly leaves out xap:Authors and xap:Title themselves. xap:Author stays because it stands
  // for a simple item, so "Ann" is listed twice.
  EXPECT_EQ(Walk(*meta_, kXMP_NS_XMP, "", kIterOption_WithAliases | kIterOption_LeavesOnly),
            (Lines{"xap:Author=Ann", "xap:Authors[1]=Ann", "xap:Title[1]=Hello",
                   "xap:Title[1]/?xml:lang=x-default"}));
}

TEST_F(XMPIteration, Failures) {
  EXPECT_EQ(ErrorOf([&] { XMPIterator iter(*meta_, "", "", 1); }),
            "103 Unsupported iteration kind");
  EXPECT_EQ(ErrorOf([&] { XMPIterator iter(kXMP_NS_DC, "", 0); }),
            "8 Unimplemented XMPIterator constructor for global tables");
  // The namespace has to be registered here. A registered one without properties gives an empty
  // walk instead, as in OptionsShapeTheWalk.
  EXPECT_EQ(ErrorOf([&] {
              XMPIterator iter(*meta_, "http://ns.example.com/unknown/", "",
                               kIterOption_WithAliases);
            }),
            "101 Unknown iteration namespace");
  // An empty namespace means the whole object, so a property path cannot go with it.
  EXPECT_EQ(ErrorOf([&] { XMPIterator iter(*meta_, "", "dc:title", 0); }),
            "101 Schema namespace URI is required");

  XMPIterator iter(*meta_, "", "", 0);
  // Skip needs the subtree bit, the sibling bit or both. Zero and bits beyond those two are
  // refused.
  EXPECT_EQ(ErrorOf([&] { iter.Skip(0); }), "103 Must specify what to skip");
  EXPECT_EQ(ErrorOf([&] { iter.Skip(4); }), "103 Undefined options");
  EXPECT_EQ(meta_->refCount, 1);  // the iterator takes no reference
}

// The iterator does not own what it walks: an object on the stack or inside
// another one stays intact when the iterator goes.
TEST_F(XMPIteration, IteratesAnObjectItDoesNotOwn) {
  // The count of a stack object stays at 0. If the iterator released a reference when it went, it
  // would try to delete memory that was never allocated with new.
  XMPMeta onStack;
  onStack.SetProperty(kXMP_NS_DC, "format", "image/dng", 0);
  {
    XMPIterator iter(onStack, kXMP_NS_DC, "", 0);
    EXPECT_EQ(Steps(iter), (Lines{"=", "dc:format=image/dng"}));
  }
  EXPECT_EQ(onStack.refCount, 0);
  XMP_StringPtr value = nullptr;
  XMP_StringLen length = 0;
  XMP_OptionBits options = 0;
  ASSERT_TRUE(onStack.GetProperty(kXMP_NS_DC, "format", &value, &length, &options));
  EXPECT_EQ(std::string(value, length), "image/dng");

  // The object sits between two integers inside a larger allocation, so deleting it on its own
  // would be invalid, and damage next to it would show in the sum checked at the end.
  struct Holder {
    int before = 1;
    XMPMeta meta;
    int after = 2;
  };
  auto holder = std::make_unique<Holder>();
  holder->meta.SetProperty(kXMP_NS_DC, "format", "image/tiff", 0);
  // The second pass walks the same object again, which works only if the first iterator left it
  // intact.
  for (int pass = 0; pass < 2; ++pass) {
    XMPIterator iter(holder->meta, "", "", 0);
    EXPECT_EQ(Steps(iter), (Lines{"=", "dc:format=image/tiff"}));
  }
  ASSERT_TRUE(holder->meta.GetProperty(kXMP_NS_DC, "format", &value, &length, &options));
  EXPECT_EQ(std::string(value, length), "image/tiff");
  EXPECT_EQ(holder->before + holder->after, 3);
}

}  // namespace xmp_iterator_test
