/*
 * Tests how key strings such as $$$/path=default become display text through a shared string
 * table, and how a table is filled from UTF-16 resources. Localize looks the key up, otherwise
 * uses the text after the first equals sign and stores the result, so a key keeps its first answer
 * until the table is recreated. Tests on the shared table therefore use keys of their own or
 * recreate it. Tests that install a resource module or a localisation host set it back to null
 * afterwards.
 */
#include "ormund/core/CBlock.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/core/CStringTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Declared at global scope, because the same line inside the namespace below would name a
// different function.
const Ormund::CResourceTable& TestResources();

namespace string_table_test {

using namespace Ormund;

CString Resolved(const char* keyString) {
  CString s(keyString);
  s.Localize();
  return s;
}

// The mark goes through the same put as the text, so U+FEFF comes out as FF FE or FE FF to match
// the chosen byte order.
std::vector<uint8_t> Utf16(std::u16string_view text, bool bigEndian, bool mark) {
  std::vector<uint8_t> out;
  auto put = [&](char16_t u) {
    out.push_back(bigEndian ? uint8_t(u >> 8) : uint8_t(u));
    out.push_back(bigEndian ? uint8_t(u) : uint8_t(u >> 8));
  };
  if (mark) put(0xFEFF);
  for (char16_t u : text) put(u);
  return out;
}

// Keeps a key that is absent apart from one stored with an empty text, which a plain string result
// could not show.
std::string Lookup(const CStringTable& table, const char* key) {
  CString text;
  if (!table.Lookup(key, text)) return "<absent>";
  return text.ToStdString();
}

TEST(Localize, KeyStringsAndPlainTexts) {
  EXPECT_EQ(Resolved("Plain text"), CString("Plain text"));
  EXPECT_EQ(Resolved("$$"), CString("$$"));
  // Three dollar signs already make a key string. With no key behind them the result is empty,
  // even if a default follows.
  EXPECT_TRUE(Resolved("$$$").IsEmpty());
  EXPECT_TRUE(Resolved("$$$=Only a default").IsEmpty());
  EXPECT_TRUE(Resolved("$$$/Test/Localize/NoDefault").IsEmpty());
  // The first equals sign ends the key, so later ones belong to the text.
  EXPECT_EQ(Resolved("$$$/Test/Localize/Equals=a=b"), CString("a=b"));
  // UTF-8 default texts survive.
  CString utf8 = CString::FromUTF8("$$$/Test/Localize/Utf8=Caf\xC3\xA9");
  utf8.Localize();
  EXPECT_EQ(utf8, CString::FromUTF8("Caf\xC3\xA9"));
  EXPECT_TRUE(IsLocalizable(CString("$$$")));
  EXPECT_FALSE(IsLocalizable(CString("$$/x=y")));
}

TEST(Localize, EmptyTableGivesDefaultAndRemembersIt) {
  SetResourceModule(nullptr);
  // Makes the table if no test has done so yet, so that the next call has something to replace.
  // The module is set to null before that, or its texts would fill the new table.
  GetStringTable(true);
  RecreateStringTable();  // a fresh table from no resources: empty
  CStringTable* table = GetStringTable(false);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Lookup(*table, "/Ormund/Reporter/Title"), "<absent>");
  EXPECT_EQ(Resolved("$$$/Ormund/Reporter/Title=Error"), CString("Error"));
  EXPECT_EQ(Lookup(*table, "/Ormund/Reporter/Title"), "Error");
}

TEST(Localize, FirstResolutionWins) {
  EXPECT_EQ(Resolved("$$$/Test/Localize/First=One"), CString("One"));
  EXPECT_EQ(Resolved("$$$/Test/Localize/First=Two"), CString("One"));
  // Escapes are expanded once, in the stored text.
  EXPECT_EQ(Resolved("$$$/Test/Localize/Escaped=^C 2024"), CString(u"\u00A9 2024"));
  EXPECT_EQ(Resolved("$$$/Test/Localize/Escaped=other"), CString(u"\u00A9 2024"));
}

TEST(Localize, CaretEscapes) {
  struct Case {
    const char* in;
    std::u16string out;
  };
  const Case cases[] = {
      {"^C", u"\u00A9"},
      {"^Z stays", u"^Z stays"},
      {"last^", u"last^"},
      {"^^", u"^"},
      {"^^C", u"^C"},
      {"a^Nb", u"a\r\nb"},
      {"^O+^P+^o+^p", u"Control+Alt+control+alt"},
      {"^[quote^]", u"\u201Cquote\u201D"},
      {"^{x^}", u"\u2018x\u2019"},
      {"^1 and ^0", u"^1 and ^0"},
      {"^!^#^B^D^E^I^R^S^T^e", u"\u00AC\u2318\u2022\u00B0\u00EA\u2206\u00AE\u2211\u2122\u00E9"},
      {"^A^F^L^l^Q^U^V^\"^`", u"'/\\\\?\"|\"`"},
      {"^b^n^r^t", u"\b\n\r\t"},
  };
  for (const Case& c : cases) {
    CString s(c.in);
    ExpandEscapes(s);
    EXPECT_EQ(s, CString(std::u16string_view(c.out))) << c.in;
  }
  // Without an escape the string keeps its shared body.
  CString original("no escapes ^x here");
  CString copy = original;
  ExpandEscapes(copy);
  // The two holders are original and copy. A write without need would have separated them.
  EXPECT_EQ(copy.GetShareCount(), 2);
}

TEST(Localize, Parameters) {
  CString t("Copy ^0 of ^1 (^10)");
  EXPECT_TRUE(HasParameter(t, 0));
  EXPECT_TRUE(HasParameter(t, 10));
  EXPECT_FALSE(HasParameter(t, 2));
  // ^1 also matches the start of ^10: callers fill in rising order.
  ReplaceParameter(t, 1, CString("$$$/Test/Localize/Param=the file"));
  // The replacement was itself a key string and went in as its resolved text.
  EXPECT_EQ(t, CString("Copy ^0 of the file (^10)"));
  ReplaceParameter(t, 0, CString("one"));
  EXPECT_EQ(t, CString("Copy one of the file (^10)"));
  // A parameter that does not occur leaves the text unchanged.
  ReplaceParameter(t, 7, CString("nothing"));
  EXPECT_EQ(t, CString("Copy one of the file (^10)"));
  // One call fills only the first match. That is also why ^10 survived above: ^1 came earlier in
  // the text.
  CString first("^1^1");
  ReplaceParameter(first, 1, CString("x"));
  EXPECT_EQ(first, CString("x^1"));
}

TEST(StringTableResource, LineFormat) {
  CStringTable table;
  // A backslash protects the next character, so \n in a resource is just the letter n and a line
  // break is written ^n. Before a line end the backslash is dropped but does not join the lines,
  // so /NoValue is still a key of its own. Quotes and dollar signs go only from the outside of an
  // entry, not from inside a key. The last line counts without a line end.
  const std::vector<uint8_t> bytes = Utf16(
      u"/Plain=Hello\r\n"
      u"\r\n"
      u"\"$$$/Quoted=Say \\\"hi\\\"\"\n"
      u"/Backslash=a\\nb^nc\\\\d\n"
      u"/Continued=end\\\r"
      u"/NoValue\n"
      u"=orphan\n"
      u"/Eq=a=b\n"
      u"x$\"y=kept marks\n"
      u"/Wide=\u00E9\u4E2D\U0001F600",
      false, true);
  // The size is given in bytes, not in UTF-16 units.
  table.LoadResource(bytes.data(), uint32_t(bytes.size()), false);
  EXPECT_EQ(Lookup(table, "/Plain"), "Hello");
  EXPECT_EQ(Lookup(table, "/Quoted"), "Say \"hi\"");
  EXPECT_EQ(Lookup(table, "/Backslash"), "anb\nc\\d");
  EXPECT_EQ(Lookup(table, "/Continued"), "end");
  EXPECT_EQ(Lookup(table, "/NoValue"), "");
  // The line =orphan has an empty key and is dropped.
  EXPECT_EQ(Lookup(table, ""), "<absent>");
  EXPECT_EQ(Lookup(table, "/Eq"), "a=b");
  EXPECT_EQ(Lookup(table, "x$\"y"), "kept marks");
  EXPECT_EQ(Lookup(table, "/Wide"), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
}

TEST(StringTableResource, ByteOrder) {
  const std::u16string text = u"/K=v\n";
  struct Case {
    std::vector<uint8_t> bytes;
    bool readable;
  };
  const Case cases[] = {
      {Utf16(text, false, true), true},    // FF FE: little-endian
      {Utf16(text, true, true), true},     // FE FF: big-endian
      {Utf16(text, true, false), true},    // no mark: big-endian
      {Utf16(text, false, false), false},  // little-endian without a mark: garbage keys
  };
  for (const Case& c : cases) {
    CStringTable table;
    table.LoadResource(c.bytes.data(), uint32_t(c.bytes.size()), false);
    // In the unreadable case the slash, bytes 2F 00, is taken as the unit 2F00, so the key /K is
    // never stored.
    EXPECT_EQ(Lookup(table, "/K") == "v", c.readable);
  }
  // Two units or fewer are ignored.
  CStringTable tiny;
  const uint8_t three[] = {0x00, 0x41, 0x00};
  tiny.LoadResource(three, 3, false);
  EXPECT_EQ(Lookup(tiny, "A"), "<absent>");
  // Four bytes, the units A and B, are enough to be read: they give the key AB with an empty text.
  const uint8_t four[] = {0x00, 0x41, 0x00, 0x42};
  tiny.LoadResource(four, 4, false);
  EXPECT_EQ(Lookup(tiny, "AB"), "");
}

TEST(StringTableResource, ReplaceFlag) {
  CStringTable table;
  const auto a = Utf16(u"/K=first\n", true, true);
  const auto b = Utf16(u"/K=second\n", true, true);
  table.LoadResource(a.data(), uint32_t(a.size()), false);
  table.LoadResource(b.data(), uint32_t(b.size()), false);
  // Without the replace flag the earlier definition stays; with it, below, the later one wins.
  EXPECT_EQ(Lookup(table, "/K"), "first");
  table.LoadResource(b.data(), uint32_t(b.size()), true);
  EXPECT_EQ(Lookup(table, "/K"), "second");
}

TEST(StringTableResource, BuiltFromTheModulesResources) {
  SetResourceModule(&TestResources());
  std::unique_ptr<CStringTable> table(CStringTable::MakeFromResources());
  // The lookups below still work after the module is detached, because the texts were taken in
  // when the table was built.
  SetResourceModule(nullptr);
  EXPECT_EQ(Lookup(*table, "/Test/Res/Greeting"), "Hello");
  EXPECT_EQ(Lookup(*table, "/Test/Res/Quoted"), "Say \"hi\"");
  EXPECT_EQ(Lookup(*table, "/Test/Res/Escapes"), "anb\nc\xC2\xA9");
  // A_STRINGS comes before B_STRINGS, whose definition replaces the first.
  EXPECT_EQ(Lookup(*table, "/Test/Res/Override"), "second");
  EXPECT_EQ(Lookup(*table, "/Test/Res/Wide"), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
}

TEST(StringTableResource, ServiceUsesTheResourcesOnRecreate) {
  GetStringTable(true);
  SetResourceModule(&TestResources());
  RecreateStringTable();
  SetResourceModule(nullptr);
  EXPECT_EQ(Resolved("$$$/Test/Res/Greeting=Default"), CString("Hello"));
  // Recreating drops both the resource texts and the stored answers, so the same key now falls
  // back to its default.
  RecreateStringTable();  // back to an empty table
  EXPECT_EQ(Resolved("$$$/Test/Res/Greeting=Default"), CString("Default"));
}

// Translates only texts that contain /Test/Host/ and counts those, so a test can tell a new
// translation from an answer out of the table. Returning false leaves the text alone, and the
// default is used.
class TestHost : public CLocalizationHost {
 public:
  bool defaultsOnly = false;
  int translations = 0;
  bool UseDefaultTexts() override { return defaultsOnly; }
  bool TranslateText(CString& text) override {
    if (text.ToStdString().find("/Test/Host/") == std::string::npos) return false;
    ++translations;
    text = "translated";
    return true;
  }
};

TEST(Localize, ProcessHooks) {
  TestHost host;
  SetLocalizationHost(&host);
  EXPECT_EQ(Resolved("$$$/Test/Host/A=default"), CString("translated"));
  EXPECT_EQ(Resolved("$$$/Test/Host/A=default"), CString("translated"));
  EXPECT_EQ(host.translations, 1);  // the second came from the table
  EXPECT_EQ(Resolved("$$$/Test/Other/A=default"), CString("default"));
  host.defaultsOnly = true;
  // A new key is needed here, since the first one already has a stored answer. The default still
  // has its escapes expanded.
  EXPECT_EQ(Resolved("$$$/Test/Host/B=default ^C"), CString(u"default \u00A9"));
  EXPECT_EQ(host.translations, 1);
  // The host lives on this function's stack, so the shared pointer to it must be cleared before
  // the function returns.
  SetLocalizationHost(nullptr);
}

}  // namespace string_table_test
