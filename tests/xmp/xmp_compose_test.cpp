/*
 * Tests the XMPUtils functions that build property paths and those that turn an array into one
 * line of text and back. The helpers in the fixture wrap the pointer-and-length results in
 * std::string and work on an array named "a", so a test can fill it, catenate it, separate a text
 * into it and compare the items as one joined string. Tables of cases fix when quotes are needed,
 * which separators and quote characters are accepted, and how a text is cut into items. The last
 * tests join both directions and check what happens to an array that already exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMPUtils.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_compose_test {

using xmptest::ErrorOf;
using xmptest::kNS;

class XMPCompose : public xmptest::ToolkitTest {
 protected:
  // Copies by length, so the result no longer depends on the buffer that the toolkit handed out.
  static std::string Text(XMP_StringPtr text, XMP_StringLen length) {
    return std::string(text, length);
  }

  static std::string ItemPath(const char* array, XMP_Index index) {
    XMP_StringPtr path = nullptr;
    XMP_StringLen length = 0;
    XMPUtils::ComposeArrayItemPath(kNS, array, index, &path, &length);
    return Text(path, length);
  }

  // Takes the array from the fixed name "a", the same one that MakeBag fills.
  static std::string Catenate(const XMPMeta& meta, const char* separator, const char* quotes,
                              XMP_OptionBits options = 0) {
    XMP_StringPtr text = nullptr;
    XMP_StringLen length = 0;
    XMPUtils::CatenateArrayItems(meta, kNS, "a", separator, quotes, options, &text, &length);
    return Text(text, length);
  }

  // Appends to whatever the array already holds and creates it on the first item. Returning the
  // argument lets a caller fill and use the object in one expression. With an empty list no array
  // is created.
  static XMPMeta* MakeBag(XMPMeta* meta, const std::vector<std::string>& items) {
    for (const std::string& item : items)
      meta->AppendArrayItem(kNS, "a", kXMP_PropValueIsArray, item.c_str(), 0);
    return meta;
  }

  // Items joined by "|".
  static std::string Items(const XMPMeta& meta) {
    std::string out;
    // Item indexes run from 1 to the count inclusive. A missing array is expected to count as
    // zero, which gives an empty result.
    for (XMP_Index i = 1; i <= meta.CountArrayItems(kNS, "a"); ++i) {
      XMP_StringPtr value = nullptr;
      XMP_StringLen length = 0;
      XMP_OptionBits options = 0;
      meta.GetArrayItem(kNS, "a", i, &value, &length, &options);
      if (i > 1) out += "|";
      out += Text(value, length);
    }
    return out;
  }

  // Starts from an empty object, so the options decide the form of the new array.
  static std::string Separate(const char* text, XMP_OptionBits options = kXMP_PropValueIsArray) {
    XMPMeta meta;
    XMPUtils::SeparateArrayItems(&meta, kNS, "a", options, text);
    return Items(meta);
  }
};

TEST_F(XMPCompose, ArrayItemPaths) {
  EXPECT_EQ(ItemPath("arr", 3), "arr[3]");
  // An index of -1 stands for the last item and is written as last(). Zero is written as given,
  // and -2 is the first value to be refused.
  EXPECT_EQ(ItemPath("arr", -1), "arr[last()]");
  EXPECT_EQ(ItemPath("arr", 0), "arr[0]");
  EXPECT_EQ(ErrorOf([] { ItemPath("arr", -2); }), "4 Array index out of bounds");
  EXPECT_EQ(ErrorOf([] { ItemPath("1arr", 1); }), "102 Bad XML name");
}

TEST_F(XMPCompose, FieldQualifierAndLanguagePaths) {
  XMP_StringPtr path = nullptr;
  XMP_StringLen length = 0;

  // The parent may itself be a path, and its index is kept in the result.
  XMPUtils::ComposeStructFieldPath(kNS, "s[2]", kXMP_NS_DC, "format", &path, &length);
  EXPECT_EQ(Text(path, length), "s[2]/dc:format");
  XMPUtils::ComposeQualifierPath(kNS, "p", kXMP_NS_XML, "lang", &path, &length);
  EXPECT_EQ(Text(path, length), "p/?xml:lang");
  // The language is normalised on the way into the selector, so "EN-us" becomes "en-US".
  XMPUtils::ComposeLangSelector(kNS, "alt", "EN-us", &path, &length);
  EXPECT_EQ(Text(path, length), "alt[?xml:lang=\"en-US\"]");
  XMPUtils::ComposeFieldSelector(kNS, "list", kNS, "f", "v", &path, &length);
  EXPECT_EQ(Text(path, length), "list[ns:f=\"v\"]");

  // Field and qualifier names must be a single step. A name that holds a slash or an index is
  // refused instead of being joined into a longer path.
  EXPECT_EQ(
      ErrorOf([&] { XMPUtils::ComposeStructFieldPath(kNS, "s", kNS, "f/ns:g", &path, &length); }),
      "102 The fieldName must be simple");
  EXPECT_EQ(ErrorOf([&] {
              XMPUtils::ComposeFieldSelector(kNS, "list", kNS, "f[1]", "v", &path, &length);
            }),
            "102 The fieldName must be simple");
  EXPECT_EQ(
      ErrorOf([&] { XMPUtils::ComposeQualifierPath(kNS, "p", kNS, "q/ns:r", &path, &length); }),
      "102 The qualifier name must be simple");
}

TEST_F(XMPCompose, FieldSelectorValueWithQuoteReadsBack) {
  XMPMeta meta;
  meta.AppendArrayItem(kNS, "list", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
  meta.SetProperty(kNS, "list[1]/ns:f", "say \"hi\"", 0);
  meta.SetProperty(kNS, "list[1]/ns:g", "found", 0);

  XMP_StringPtr path = nullptr;
  XMP_StringLen length = 0;
  XMPUtils::ComposeFieldSelector(kNS, "list", kNS, "f", "say \"hi\"", &path, &length);
  const std::string selector = Text(path, length);
  // Quotes inside the value are doubled and the whole value is then quoted: say "hi" becomes say
  // ""hi"", and the closing quote follows, which makes three in a row at the end.
  EXPECT_EQ(selector, "list[ns:f=\"say \"\"hi\"\"\"]");
  // Reading through the selector proves that the doubling is undone: it must match the item whose
  // f holds the original quotes and then step to g.
  EXPECT_EQ(Value(meta, kNS, (selector + "/ns:g").c_str()), "found");
}

TEST_F(XMPCompose, CatenateQuotesWhereNeeded) {
  XMPMeta plain;
  EXPECT_EQ(Catenate(*MakeBag(&plain, {"a", "b", "c"}), "; ", "\""), "a; b; c");

  // Quotes are added for a semicolon, a comma of either width, two spaces in a row, a tab or a
  // leading quote. A single space and an empty item stay bare. In the fifth row both quotes inside
  // the item are doubled and an outer pair is added, so "q"x becomes """q""x".
  const struct {
    const char* item;
    const char* written;
  } cases[] = {
      {"x;y", "\"x;y\""},
      {"x  y", "\"x  y\""},
      {"x y", "x y"},
      {"x,y", "\"x,y\""},
      {"\"q\"x", "\"\"\"q\"\"x\""},
      {"x\ty", "\"x\ty\""},
      {"x\xEF\xBC\x8Cy", "\"x\xEF\xBC\x8Cy\""},  // full-width comma
      {"", ""},
  };
  for (const auto& c : cases) {
    // A fresh object for each case, because MakeBag would otherwise append to the items of the
    // case before.
    XMPMeta meta;
    MakeBag(&meta, {c.item});
    EXPECT_EQ(Catenate(meta, ";", "\""), c.written) << c.item;
  }

  XMPMeta commas;
  MakeBag(&commas, {"x,y", "z"});
  // With this option a comma alone no longer calls for quotes, so the separator remains the only
  // mark between items.
  EXPECT_EQ(Catenate(commas, ";", "\"", kXMP_CommasInItems), "x,y;z");

  // Guillemets as the quote pair; only they are doubled inside.
  XMPMeta guillemets;
  MakeBag(&guillemets, {"a;\xC2\xBB\"", "b"});
  // The closing guillemet inside the item is doubled while the plain quote is left alone. The
  // expected literal is split after the first guillemet because a following "a" would be read as
  // part of the hex escape.
  EXPECT_EQ(Catenate(guillemets, " ;", "\xC2\xAB\xC2\xBB"),
            "\xC2\xAB"
            "a;\xC2\xBB\xC2\xBB\"\xC2\xBB ;b");
}

TEST_F(XMPCompose, CatenateChecks) {
  XMPMeta meta;
  MakeBag(&meta, {"a"});
  // A separator is one semicolon with nothing but spaces around it. The quotes are one quoting
  // character or an opening one with its own closing partner, so a lone "[" fails while "[]"
  // passes.
  const struct {
    const char* separator;
    const char* quotes;
    const char* error;
  } cases[] = {
      {"", "\"", "4 Separator must have one semicolon"},
      {"  ", "\"", "4 Separator must have one semicolon"},
      {";;", "\"", "4 Separator can have only one semicolon"},
      {"; x", "\"", "4 Separator can have only spaces and one semicolon"},
      {";", "", "4 Invalid quoting character"},
      {";", "'", "4 Invalid quoting character"},
      {";", "\"x", "4 Invalid quoting character"},
      {";", "[]]", "4 Quoting string too long"},
      {";", "[", "4 Mismatched quote pair"},
      {";", "[\"", "4 Mismatched quote pair"},
      {"\xEF\xBC\x9B", "[]", "no error"},  // full-width semicolon
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Catenate(meta, c.separator, c.quotes); }), c.error)
        << c.separator << " " << c.quotes;
  }

  XMPMeta missing;
  // A missing array gives empty text, unlike an array of the wrong kind, which is an error.
  EXPECT_EQ(Catenate(missing, "; ", "\""), "");

  XMPMeta alt;
  alt.SetLocalizedText(kNS, "a", "", "en", "v", 0);
  EXPECT_EQ(ErrorOf([&] { Catenate(alt, "; ", "\""); }),
            "4 Named property must be non-alternate array");
  XMPMeta structs;
  structs.AppendArrayItem(kNS, "a", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
  EXPECT_EQ(ErrorOf([&] { Catenate(structs, "; ", "\""); }), "4 Array items must be simple");
}

TEST_F(XMPCompose, SeparateItems) {
  // Semicolons, commas and runs of two spaces end an item, while a single space stays inside it.
  // Outer spaces are dropped and blank pieces produce no item. In quoted text separators are kept
  // and a doubled quote becomes one, so "x;""y""" reads as x;"y". A quote that never closes runs
  // to the end of the text.
  const struct {
    const char* text;
    XMP_OptionBits options;
    const char* items;
  } cases[] = {
      {"a; b, c", kXMP_PropValueIsArray, "a|b|c"},
      {"a; b, c", kXMP_PropValueIsArray | kXMP_CommasInItems, "a|b, c"},
      {"  one two ;  three  ", kXMP_PropValueIsArray, "one two|three"},
      {"a  b", kXMP_PropValueIsArray, "a|b"},
      {"\"x;\"\"y\"\"\"; z", kXMP_PropValueIsArray, "x;\"y\"|z"},
      {"\"open ended; rest", kXMP_PropValueIsArray, "open ended; rest"},
      {"a\xEF\xBC\x8C"
       "b",
       kXMP_PropValueIsArray, "a|b"},
      {"\xC2\xAB"
       "x, y\xC2\xBB; z",
       kXMP_PropValueIsArray, "x, y|z"},
      {"\xC2\xAB"
       "x \"y\"\xC2\xBB",
       kXMP_PropValueIsArray, "x \"y\""},
      {"a\xE3\x80\x81"
       "b",
       kXMP_PropValueIsArray, "a|b"},  // ideographic comma
      {"; ;", kXMP_PropValueIsArray, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Separate(c.text, c.options), c.items) << c.text;
  }
}

TEST_F(XMPCompose, CatenateThenSeparateKeepsItems) {
  XMPMeta meta;
  // All but the first item hold something that would split or change them if they were written
  // bare. None contains "|", so comparing the joined strings compares the items one by one.
  const std::vector<std::string> items = {"plain", "with; semicolon", "two  spaces", "\"quoted\"",
                                          "comma, inside"};
  MakeBag(&meta, items);
  const std::string text = Catenate(meta, "; ", "\"");
  XMPMeta back;
  XMPUtils::SeparateArrayItems(&back, kNS, "a", kXMP_PropValueIsArray, text.c_str());
  EXPECT_EQ(Items(back), Items(meta)) << text;
}

TEST_F(XMPCompose, SeparateIntoAnExistingArray) {
  XMPMeta meta;
  MakeBag(&meta, {"keep", "drop"});
  meta.SetQualifier(kNS, "a[1]", kNS, "q", "qualified", 0);
  // The existing "keep" moves from index 1 to index 2 and must bring its qualifier along, which a
  // newly made item with the same text would lack. "drop" is not in the text and disappears.
  XMPUtils::SeparateArrayItems(&meta, kNS, "a", 0, "new; keep");
  EXPECT_EQ(Items(meta), "new|keep");
  EXPECT_EQ(Value(meta, kNS, "a[2]/?ns:q"), "qualified");

  // Empty text removes the items but leaves the array itself in place.
  XMPUtils::SeparateArrayItems(&meta, kNS, "a", 0, "");
  EXPECT_TRUE(meta.DoesPropertyExist(kNS, "a"));
  EXPECT_EQ(meta.CountArrayItems(kNS, "a"), 0);

  // The array was created unordered, and that form still counts although it is now empty.
  EXPECT_EQ(
      ErrorOf([&] { XMPUtils::SeparateArrayItems(&meta, kNS, "a", kXMP_PropIsOrdered, "x"); }),
      "102 Mismatch of specified and existing array form");
  EXPECT_EQ(
      ErrorOf([&] { XMPUtils::SeparateArrayItems(&meta, kNS, "a", kXMP_PropValueIsStruct, "x"); }),
      "103 Options can only provide array form");

  XMPMeta alt;
  alt.SetLocalizedText(kNS, "a", "", "en", "v", 0);
  EXPECT_EQ(ErrorOf([&] { XMPUtils::SeparateArrayItems(&alt, kNS, "a", 0, "x"); }),
            "102 Named property must be non-alternate array");

  // A text that cannot be read creates nothing.
  XMPMeta fresh;
  // The last byte opens a two-byte UTF-8 sequence whose second byte is absent.
  EXPECT_NE(
      ErrorOf([&] { XMPUtils::SeparateArrayItems(&fresh, kNS, "a", kXMP_PropIsOrdered, "x\xC3"); }),
      "no error");
  // Looks at the tree directly, so even an empty schema node left by the failed call would be
  // noticed.
  EXPECT_TRUE(fresh.tree.children.empty());

  XMPUtils::SeparateArrayItems(&fresh, kNS, "a", kXMP_PropIsOrdered, "x");
  // Asking for an ordered array alone also sets the general array bit.
  EXPECT_EQ(Options(fresh, kNS, "a"), kXMP_PropValueIsArray | kXMP_PropIsOrdered);
}

}  // namespace xmp_compose_test
