/*
 * Checks writing and reading of properties in an XMPMeta: simple values, structs, arrays,
 * qualifiers, localized text and typed values. A test builds a small tree with the setters and
 * reads it back through the getters, the option bits or the helpers of XMPGetSet, which flatten an
 * array into one string so that order and content are compared together. Many tests make several
 * calls on one object, so a later expectation depends on the calls before it. Refused calls are
 * checked by error number and text, and in places by looking at meta.tree to see that nothing was
 * left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_getset_test {

using xmptest::ErrorOf;
using xmptest::kNS;

class XMPGetSet : public xmptest::ToolkitTest {
 protected:
  // "lang=value" of every item of an alt-text array.
  static std::string LangItems(const XMPMeta& meta, const char* ns, const char* path) {
    std::string out;
    const XMP_Index count = meta.CountArrayItems(ns, path);
    // Array indexes start at 1 and run up to and including count. For the second title the paths
    // are "title[2]" for the text and "title[2]/?xml:lang" for its language.
    for (XMP_Index i = 1; i <= count; ++i) {
      const std::string item = std::string(path) + "[" + std::to_string(i) + "]";
      if (!out.empty()) out += ", ";
      out += Value(meta, ns, (item + "/?xml:lang").c_str()) + "=" + Value(meta, ns, item.c_str());
    }
    return out;
  }

  // Joins the item values with commas, for example "x,y". It reads through GetArrayItem, so that
  // getter is exercised as well, and a failure to find a counted item is reported.
  static std::string Items(const XMPMeta& meta, const char* ns, const char* path) {
    std::string out;
    const XMP_Index count = meta.CountArrayItems(ns, path);
    for (XMP_Index i = 1; i <= count; ++i) {
      XMP_StringPtr value = nullptr;
      XMP_StringLen length = 0;
      XMP_OptionBits options = 0;
      EXPECT_TRUE(meta.GetArrayItem(ns, path, i, &value, &length, &options));
      if (!out.empty()) out += ",";
      out += std::string(value, length);
    }
    return out;
  }

  // Reports the language of the item that was chosen next to its text, because the choice may
  // differ from the language asked for.
  static std::string Localized(const XMPMeta& meta, const char* generic, const char* specific) {
    XMP_StringPtr lang = nullptr, value = nullptr;
    XMP_StringLen langLen = 0, valueLen = 0;
    XMP_OptionBits options = 0;
    if (!meta.GetLocalizedText(kXMP_NS_DC, "title", generic, specific, &lang, &langLen, &value,
                               &valueLen, &options))
      return "<none>";
    return std::string(lang, langLen) + "=" + std::string(value, valueLen);
  }
};

TEST_F(XMPGetSet, ValuesAreCleaned) {
  // Tab, line feed and carriage return survive, while other control characters, 0x7F included,
  // become one space apiece: three of them give three spaces. Bytes of a multi-byte character are
  // left alone. The first literal is split because "\x01b" would be read as a single hexadecimal
  // escape.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\x01"
       "b",
       "a b"},
      {"a\tb", "a\tb"},
      {"line\nbreak\r", "line\nbreak\r"},
      {"\x7f\x1f\x0b", "   "},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  XMPMeta meta;
  for (const auto& c : cases) {
    meta.SetProperty(kNS, "p", c.in, 0);
    EXPECT_EQ(Value(meta, kNS, "p"), c.out);
  }
}

TEST_F(XMPGetSet, FailedSettersLeaveNoNewNodes) {
  XMPMeta meta;
  // Bad UTF-8 is refused before anything is created.
  EXPECT_EQ(ErrorOf([&] { meta.SetProperty(kNS, "s/ns:f", "bad\xC3", 0); }),
            "4 Invalid UTF-8 data byte");
  EXPECT_EQ(ErrorOf([&] { meta.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, "\xFF", 0); }),
            "4 Invalid UTF-8 sequence length");
  EXPECT_EQ(ErrorOf([&] { meta.SetLocalizedText(kNS, "alt", "", "en", "\xC3(", 0); }),
            "4 Invalid UTF-8 data byte");
  EXPECT_EQ(ErrorOf([&] { meta.SetProperty(kNS, "p", "v", kXMP_PropValueIsURI | 0x100); }),
            "103 Structs and arrays can't have \"value\" options");
  // The calls above would have had to create a struct, two arrays and a simple property. An empty
  // tree shows that not even a schema node was left over.
  EXPECT_TRUE(meta.tree.children.empty());

  // An item option the array refuses: the array made for it goes too.
  EXPECT_EQ(ErrorOf([&] {
              meta.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, nullptr,
                                   kXMP_PropValueIsStruct | kXMP_PropValueIsArray);
            }),
            "103 IsStruct and IsArray options are mutually exclusive");
  EXPECT_TRUE(meta.tree.children.empty());

  // An existing node keeps its value when the new one is refused.
  meta.SetProperty(kNS, "p", "old", 0);
  // 0xE2 begins a sequence of three bytes and only two are given, so the value is refused.
  EXPECT_NE(ErrorOf([&] { meta.SetProperty(kNS, "p", "\xE2\x82", 0); }), "no error");
  EXPECT_EQ(Value(meta, kNS, "p"), "old");
}

TEST_F(XMPGetSet, CompositeRules) {
  XMPMeta meta;
  meta.SetProperty(kNS, "s", nullptr, kXMP_PropValueIsStruct);
  meta.SetProperty(kNS, "a", nullptr, kXMP_PropValueIsArray);
  meta.SetProperty(kNS, "p", "", 0);

  // Without a form option the conflict is found on the existing struct, hence error 102. Below,
  // the struct option together with a value contradicts itself, and the call fails with 103.
  EXPECT_EQ(ErrorOf([&] { meta.SetProperty(kNS, "s", "v", 0); }),
            "102 Composite nodes can't have values");
  EXPECT_EQ(ErrorOf([&] { meta.SetProperty(kNS, "a", nullptr, kXMP_PropValueIsStruct); }),
            "102 Requested and existing composite form mismatch");
  // Options of 0 do not mean "leave the form as it is": even without a value, such a call on an
  // array is a mismatch.
  EXPECT_EQ(ErrorOf([&] { meta.SetProperty(kNS, "a", nullptr, 0); }),
            "102 Requested and existing composite form mismatch");
  EXPECT_EQ(ErrorOf([&] { meta.SetProperty(kNS, "s", "v", kXMP_PropValueIsStruct); }),
            "103 Structs and arrays can't have string values");

  // p can take on the struct form in place, whereas q, which holds text, is refused until it is
  // cleared.
  meta.SetProperty(kNS, "p", nullptr, kXMP_PropValueIsStruct);
  EXPECT_EQ(Options(meta, kNS, "p"), kXMP_PropValueIsStruct);

  meta.SetProperty(kNS, "q", "text", 0);
  EXPECT_EQ(ErrorOf([&] { meta.SetProperty(kNS, "q", nullptr, kXMP_PropValueIsStruct); }),
            "102 Composite nodes can't have values");
  // Clearing first lets a simple property become an array.
  meta.SetProperty(kNS, "q", nullptr, kXMP_PropValueIsArray | kXMP_ClearExisting);
  EXPECT_EQ(Options(meta, kNS, "q"), kXMP_PropValueIsArray);
  EXPECT_EQ(Value(meta, kNS, "q"), "");
}

TEST_F(XMPGetSet, ClearingAQualifierKeepsItAQualifier) {
  XMPMeta meta;
  meta.SetProperty(kNS, "p", "v", 0);
  meta.SetQualifier(kNS, "p", kNS, "q", "one", kXMP_PropValueIsURI);
  // Clearing drops the old value and the URI option but must keep kXMP_PropIsQual, since the node
  // still hangs on p as a qualifier.
  meta.SetQualifier(kNS, "p", kNS, "q", "two", kXMP_ClearExisting);
  EXPECT_EQ(Options(meta, kNS, "p/?ns:q"), kXMP_PropIsQual);
  EXPECT_EQ(Value(meta, kNS, "p/?ns:q"), "two");

  meta.DeleteQualifier(kNS, "p", kNS, "q");
  EXPECT_FALSE(meta.DoesQualifierExist(kNS, "p", kNS, "q"));
  // Removing the last qualifier also takes away the option bits that p had gained for having one.
  EXPECT_EQ(Options(meta, kNS, "p"), 0u);
  EXPECT_EQ(Value(meta, kNS, "p"), "v");
}

TEST_F(XMPGetSet, AppendArrayItem) {
  XMPMeta meta;
  // An array that does not exist yet needs its form stated, and only array flags are accepted
  // there. Both refusals come before anything is created.
  EXPECT_EQ(ErrorOf([&] { meta.AppendArrayItem(kNS, "bag", 0, "x", 0); }),
            "103 Explicit arrayOptions required to create new array");
  EXPECT_EQ(ErrorOf([&] { meta.AppendArrayItem(kNS, "bag", kXMP_PropValueIsStruct, "x", 0); }),
            "103 Only array form flags allowed for arrayOptions");
  EXPECT_TRUE(meta.tree.children.empty());

  meta.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, "x", 0);
  EXPECT_EQ(Options(meta, kNS, "bag"), kXMP_PropValueIsArray);
  // Once the array exists, array options of 0 are enough; its form is already known.
  meta.AppendArrayItem(kNS, "bag", 0, "y", 0);
  EXPECT_EQ(Items(meta, kNS, "bag"), "x,y");

  meta.AppendArrayItem(kNS, "seq", kXMP_PropIsOrdered, "1", 0);
  // Asking for an ordered array implies the plain array bit, so the caller need not pass both.
  EXPECT_EQ(Options(meta, kNS, "seq"), kXMP_PropValueIsArray | kXMP_PropIsOrdered);

  meta.SetProperty(kNS, "simple", "v", 0);
  EXPECT_EQ(ErrorOf([&] { meta.AppendArrayItem(kNS, "simple", 0, "x", 0); }),
            "102 The named property is not an array");
  EXPECT_EQ(ErrorOf([&] { meta.CountArrayItems(kNS, "simple"); }),
            "102 The named property is not an array");
  // A missing array counts as empty, while an existing property that is not an array is an error.
  EXPECT_EQ(meta.CountArrayItems(kNS, "missing"), 0);
}

TEST_F(XMPGetSet, SetArrayItemPlacesItems) {
  XMPMeta meta;
  meta.AppendArrayItem(kNS, "a", kXMP_PropIsOrdered, "b", 0);
  meta.AppendArrayItem(kNS, "a", 0, "c", 0);

  // Index 0 is accepted with kXMP_InsertAfter and means before the first item.
  meta.SetArrayItem(kNS, "a", 0, "a", kXMP_InsertAfter);
  EXPECT_EQ(Items(meta, kNS, "a"), "a,b,c");
  // The array has three items, so 4 is one past the end and appends. The next call uses 4 again,
  // now for the existing "e", and puts "d" before it.
  meta.SetArrayItem(kNS, "a", 4, "e", 0);
  EXPECT_EQ(Items(meta, kNS, "a"), "a,b,c,e");
  meta.SetArrayItem(kNS, "a", 4, "d", kXMP_InsertBefore);
  EXPECT_EQ(Items(meta, kNS, "a"), "a,b,c,d,e");
  meta.SetArrayItem(kNS, "a", 5, "f", kXMP_InsertAfter);
  EXPECT_EQ(Items(meta, kNS, "a"), "a,b,c,d,e,f");
  meta.SetArrayItem(kNS, "a", 2, "B", 0);
  // -1 stands for the last item, here the sixth. -2 is refused below, so negative indexes do not
  // count backwards in general.
  meta.SetArrayItem(kNS, "a", -1, "F", 0);
  EXPECT_EQ(Items(meta, kNS, "a"), "a,B,c,d,e,F");
  // With six items, 7 is the implicit new item, and kXMP_InsertBefore there simply appends.
  // kXMP_InsertAfter at the corresponding position 8 is refused below.
  meta.SetArrayItem(kNS, "a", 7, "g", kXMP_InsertBefore);
  EXPECT_EQ(Items(meta, kNS, "a"), "a,B,c,d,e,F,g");

  // Seven items allow indexes up to 8; 9 would leave a gap.
  EXPECT_EQ(ErrorOf([&] { meta.SetArrayItem(kNS, "a", 9, "x", 0); }),
            "104 Array index out of bounds");
  EXPECT_EQ(ErrorOf([&] { meta.SetArrayItem(kNS, "a", 8, "x", kXMP_InsertAfter); }),
            "104 Can't insert before or after implicit new item");
  EXPECT_EQ(ErrorOf([&] { meta.SetArrayItem(kNS, "a", -2, "x", 0); }),
            "104 Array index out of bounds");
  // Unlike AppendArrayItem, SetArrayItem has no argument for an array form and does not create the
  // array.
  EXPECT_EQ(ErrorOf([&] { meta.SetArrayItem(kNS, "none", 1, "x", 0); }),
            "102 Specified array does not exist");

  // Removes "a" and then "g", the last of what remains. Five items are left, which is why 5 exists
  // and 6 does not.
  meta.DeleteArrayItem(kNS, "a", 1);
  meta.DeleteArrayItem(kNS, "a", -1);
  EXPECT_EQ(Items(meta, kNS, "a"), "B,c,d,e,F");
  EXPECT_TRUE(meta.DoesArrayItemExist(kNS, "a", 5));
  EXPECT_FALSE(meta.DoesArrayItemExist(kNS, "a", 6));
}

TEST_F(XMPGetSet, StructFieldsAndQualifiers) {
  XMPMeta meta;
  // The struct s does not exist yet and is created along with its field. SetQualifier is stricter:
  // its property must already be there.
  meta.SetStructField(kNS, "s", kXMP_NS_DC, "format", "image/x", 0);
  EXPECT_EQ(Value(meta, kNS, "s/dc:format"), "image/x");
  XMP_StringPtr value = nullptr;
  XMP_StringLen length = 0;
  XMP_OptionBits options = 0;
  ASSERT_TRUE(meta.GetStructField(kNS, "s", kXMP_NS_DC, "format", &value, &length, &options));
  EXPECT_EQ(std::string(value, length), "image/x");
  EXPECT_TRUE(meta.DoesStructFieldExist(kNS, "s", kXMP_NS_DC, "format"));

  EXPECT_EQ(ErrorOf([&] { meta.SetQualifier(kNS, "missing", kNS, "q", "v", 0); }),
            "102 Specified property does not exist");
  meta.SetQualifier(kNS, "s/dc:format", kNS, "q", "qv", 0);
  ASSERT_TRUE(meta.GetQualifier(kNS, "s/dc:format", kNS, "q", &value, &length, &options));
  EXPECT_EQ(std::string(value, length), "qv");
  EXPECT_EQ(options, kXMP_PropIsQual);

  meta.DeleteStructField(kNS, "s", kXMP_NS_DC, "format");
  EXPECT_FALSE(meta.DoesStructFieldExist(kNS, "s", kXMP_NS_DC, "format"));
  // Deleting the only field leaves an empty struct; parents inside a schema are not pruned.
  EXPECT_TRUE(meta.DoesPropertyExist(kNS, "s"));
}

TEST_F(XMPGetSet, DeletingTheLastPropertyDropsTheSchema) {
  XMPMeta meta;
  meta.SetProperty(kNS, "a", "1", 0);
  meta.SetProperty(kXMP_NS_DC, "format", "f", 0);
  // The root has one child per namespace in use, named by its URI. When the last property of a
  // namespace is deleted, its node must go too.
  ASSERT_EQ(meta.tree.children.size(), 2u);
  meta.DeleteProperty(kNS, "a");
  ASSERT_EQ(meta.tree.children.size(), 1u);
  EXPECT_EQ(meta.tree.children[0]->name, kXMP_NS_DC);
  meta.DeleteProperty(kNS, "a");  // absent: nothing happens

  meta.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "t", 0);
  meta.DeleteProperty(kXMP_NS_DC, "title[1]/?xml:lang");
  // Without its language qualifier the item must lose both the general qualifier bit and the
  // language bit, leaving no options.
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "title[1]"), 0u);
}

TEST_F(XMPGetSet, SetLocalizedTextOnANewArray) {
  XMPMeta meta;
  // The first text of a new array is stored twice, as "x-default" and under its own language, so a
  // reader with another language still finds something. The language is folded on the way: "en-us"
  // is stored as "en-US".
  meta.SetLocalizedText(kXMP_NS_DC, "title", "", "en-us", "Hello", 0);
  EXPECT_EQ(LangItems(meta, kXMP_NS_DC, "title"), "x-default=Hello, en-US=Hello");
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "title"), kXMP_ArrayFormBits);
  EXPECT_EQ(Options(meta, kXMP_NS_DC, "title[2]"), kXMP_PropHasQual | kXMP_PropHasLang);

  XMPMeta defaultOnly;
  // Asking for "x-default" itself must not produce a second item.
  defaultOnly.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "D", 0);
  EXPECT_EQ(LangItems(defaultOnly, kXMP_NS_DC, "title"), "x-default=D");
}

TEST_F(XMPGetSet, SetLocalizedTextRules) {
  struct Item {
    const char* lang;
    const char* value;
  };
  // A lone default follows a newly added language: A becomes B when fr=B arrives. A default equal
  // to the item being changed changes with it, and changing the default changes items that had its
  // old text: en=A becomes Z, fr=F stays. A single generic match is overwritten, so en-GB writes G
  // into en-US; with two matches, en-US and en-AU, a new en-GB item is added instead.
  const struct {
    std::vector<Item> start;
    const char* generic;
    const char* specific;
    const char* value;
    const char* result;
  } cases[] = {
      {{{"x-default", "A"}}, "", "fr", "B", "x-default=B, fr=B"},
      {{{"x-default", "A"}, {"en", "A"}}, "", "en", "B", "x-default=B, en=B"},
      {{{"x-default", "A"}, {"en", "A"}}, "", "de", "C", "x-default=A, en=A, de=C"},
      {{{"x-default", "A"}, {"en", "A"}, {"fr", "F"}},
       "",
       "x-default",
       "Z",
       "x-default=Z, en=Z, fr=F"},
      {{{"x-default", "A"}, {"en-US", "U"}}, "en", "en-GB", "G", "x-default=A, en-US=G"},
      {{{"en-US", "U"}, {"en-AU", "O"}}, "en", "en-GB", "G", "en-US=U, en-AU=O, en-GB=G"},
      {{{"de", "D"}}, "", "x-default", "X", "x-default=X, de=D"},
      // The "x-default" item is moved to the front first.
      {{{"en", "E"}, {"x-default", "E"}}, "", "en", "N", "x-default=N, en=N"},
  };
  for (const auto& c : cases) {
    XMPMeta meta;
    meta.SetProperty(kXMP_NS_DC, "title", nullptr, kXMP_PropIsLangAlt);
    for (const Item& item : c.start) {
      // The start items are built by hand because SetLocalizedText would add or change a default
      // itself. "title[last()]" names the item just appended, so the order is that of the table.
      meta.AppendArrayItem(kXMP_NS_DC, "title", 0, item.value, 0);
      meta.SetQualifier(kXMP_NS_DC, "title[last()]", kXMP_NS_XML, "lang", item.lang, 0);
    }
    meta.SetLocalizedText(kXMP_NS_DC, "title", c.generic, c.specific, c.value, 0);
    EXPECT_EQ(LangItems(meta, kXMP_NS_DC, "title"), c.result) << c.specific << "=" << c.value;
  }
}

TEST_F(XMPGetSet, SetLocalizedTextNeedsAltText) {
  XMPMeta meta;
  // A plain array is not converted to alt-text, even though it could hold the same items.
  meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "k", 0);
  EXPECT_EQ(ErrorOf([&] { meta.SetLocalizedText(kXMP_NS_DC, "subject", "", "en", "v", 0); }),
            "102 Localized text array is not alt-text");

  meta.SetProperty(kXMP_NS_DC, "rights", nullptr, kXMP_PropIsLangAlt);
  // The item has no xml:lang qualifier, and one such item makes the call fail even though another
  // language is being set.
  meta.AppendArrayItem(kXMP_NS_DC, "rights", 0, "no lang", 0);
  EXPECT_EQ(ErrorOf([&] { meta.SetLocalizedText(kXMP_NS_DC, "rights", "", "en", "v", 0); }),
            "102 Language qualifier must be first");
}

TEST_F(XMPGetSet, GetLocalizedTextChoices) {
  XMPMeta meta;
  EXPECT_EQ(Localized(meta, "en", "en-GB"), "<none>");
  // An alternative array without items gives the same answer as no array at all: nothing found,
  // and no error.
  meta.SetProperty(kXMP_NS_DC, "title", nullptr, kXMP_PropIsAlt);
  EXPECT_EQ(Localized(meta, "en", "en-GB"), "<none>");

  // The order of these calls matters. Adding en-US changes the lone default from D to U; en-AU and
  // fr come later and leave it alone. The array ends as x-default=U, en-US=U, en-AU=O, fr=F.
  meta.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "D", 0);
  meta.SetLocalizedText(kXMP_NS_DC, "title", "", "en-US", "U", 0);
  meta.SetLocalizedText(kXMP_NS_DC, "title", "", "en-AU", "O", 0);
  meta.SetLocalizedText(kXMP_NS_DC, "title", "", "fr", "F", 0);

  const struct {
    const char* generic;
    const char* specific;
    const char* result;
  } cases[] = {
      {"en", "en-GB", "en-US=U"},  // several generic matches: the first wins
      {"EN", "EN-au", "en-AU=O"},  // specific, after folding
      {"fr", "fr-CA", "fr=F"},     // one generic match
      {"", "de", "x-default=U"},   // the lone default took the first language's text
      {"e", "de", "x-default=U"},  // a generic language must end at "-"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Localized(meta, c.generic, c.specific), c.result) << c.specific;
  }

  XMPMeta noDefault;
  noDefault.SetProperty(kXMP_NS_DC, "title", nullptr, kXMP_PropIsLangAlt);
  noDefault.AppendArrayItem(kXMP_NS_DC, "title", 0, "first", 0);
  noDefault.SetQualifier(kXMP_NS_DC, "title[1]", kXMP_NS_XML, "lang", "it", 0);
  // With neither a match nor an "x-default" item, the first item is returned, whatever its
  // language.
  EXPECT_EQ(Localized(noDefault, "", "de"), "it=first");

  XMPMeta bag;
  bag.AppendArrayItem(kXMP_NS_DC, "title", kXMP_PropValueIsArray, "x", 0);
  EXPECT_EQ(ErrorOf([&] { Localized(bag, "", "de"); }), "102 Localized text array is not alt-text");
}

TEST_F(XMPGetSet, TypedValues) {
  XMPMeta meta;
  meta.SetProperty_Int(kNS, "i", -42, 0);
  // The value needs more than 32 bits, so a conversion that passed through XMP_Int32 would be
  // noticed.
  meta.SetProperty_Int64(kNS, "l", 1234567890123LL, 0);
  meta.SetProperty_Bool(kNS, "b", true, 0);
  // 1.5 has an exact binary form, which allows the plain equality test after the round trip
  // through text.
  meta.SetProperty_Float(kNS, "f", 1.5, 0);
  // The time fields are not set, and the stored text then stops after the day: "2007-09-11".
  DateTimeRecord date;
  date.year = 2007;
  date.month = 9;
  date.day = 11;
  meta.SetProperty_Date(kNS, "d", date, 0);

  EXPECT_EQ(Value(meta, kNS, "i"), "-42");
  EXPECT_EQ(Value(meta, kNS, "b"), "True");
  EXPECT_EQ(Value(meta, kNS, "d"), "2007-09-11");

  XMP_OptionBits options = 0;
  XMP_Int32 i = 0;
  XMP_Int64 l = 0;
  bool b = false;
  double f = 0;
  DateTimeRecord d;
  EXPECT_TRUE(meta.GetProperty_Int(kNS, "i", &i, &options));
  EXPECT_TRUE(meta.GetProperty_Int64(kNS, "l", &l, &options));
  EXPECT_TRUE(meta.GetProperty_Bool(kNS, "b", &b, &options));
  EXPECT_TRUE(meta.GetProperty_Float(kNS, "f", &f, &options));
  EXPECT_TRUE(meta.GetProperty_Date(kNS, "d", &d, &options));
  EXPECT_EQ(i, -42);
  EXPECT_EQ(l, 1234567890123LL);
  EXPECT_TRUE(b);
  EXPECT_EQ(f, 1.5);
  EXPECT_EQ(d.day, 11);
  // A missing property is reported by the return value. A struct, or text that is no Boolean, is
  // an error and throws, as the calls below show.
  EXPECT_FALSE(meta.GetProperty_Int(kNS, "missing", &i, &options));

  meta.SetProperty(kNS, "s", nullptr, kXMP_PropValueIsStruct);
  EXPECT_EQ(ErrorOf([&] { meta.GetProperty_Bool(kNS, "s", &b, &options); }),
            "102 Property must be simple");
  meta.SetProperty(kNS, "t", "maybe", 0);
  EXPECT_EQ(ErrorOf([&] { meta.GetProperty_Bool(kNS, "t", &b, &options); }),
            "4 Invalid Boolean string");
}

TEST_F(XMPGetSet, TreeStaysWellFormed) {
  // Builds one tree holding a struct made through its field's path, an ordered array, qualifiers
  // and localized text, so that Dump covers them together.
  XMPMeta meta;
  meta.SetProperty(kNS, "s/ns:f", "v", 0);
  meta.AppendArrayItem(kNS, "a", kXMP_PropIsOrdered, "x", 0);
  meta.SetQualifier(kNS, "a[1]", kXMP_NS_RDF, "type", "t", 0);
  meta.SetLocalizedText(kXMP_NS_DC, "title", "", "en-us", "Hi", 0);
  meta.SetProperty(kXMP_NS_XMP, "Author", "Joe", 0);
  const std::string dump = Dump(meta);
  // The dump is searched for the text "** bad", and printed whole if that is found.
  EXPECT_EQ(dump.find("** bad"), std::string::npos) << dump;
}

}  // namespace xmp_getset_test
