/*
 * Checks strings that carry a single-byte text, a wide text or a list of items by language and
 * country, and how one form is derived from another by tables, transliteration or the system code
 * page. Strings come from factory functions bound to a context and are released through Hold,
 * except where a test disposes of its own context. The system code page and the allocator's
 * refusal flag are shared state, so a test that changes them puts them back before its checks.
 * Later tests cover the lookup tables and the text iterator directly.
 */
#include "chrel/text/chrel_string.h"

#include <gtest/gtest.h>

#include <ios>
#include <string>
#include <tuple>

#include "chrel/core/chrel_globals.h"
#include "chrel/text/chrel_code_pages.h"
#include "chrel/text/chrel_text_iterator.h"
#include "chrel_fixture.h"
#include "env_guard.h"
#include "platform/codepage.h"

namespace string_test {

using namespace chrel;

using chreltest::CodeOf;

class ChrelStringTest : public chreltest::ChrelContextTest {
 protected:
  // Strings made in a test are released by it (or by the context's
  // disposal, which the fixture checks frees every block).
  ChrelString* Hold(ChrelString* string) {
    held_.push_back(string);
    return string;
  }
  void TearDown() override {
    // Must run before the base class tears down, because the strings belong to the context it
    // disposes of.
    for (ChrelString* s : held_) s->Release();
    ChrelContextTest::TearDown();
  }
  ChrelString* FromWide(const char16_t* wide, const char* single = nullptr) {
    return Hold(ChrelMakeStringFromWide(context_, wide, single));
  }
  ChrelString* Items(std::initializer_list<
                     std::tuple<const char*, const char*, const char16_t*>>
                         items) {
    // Starts with neither text, so whatever the string gives back comes from its items. They are
    // added in list order, which decides the language fallback, and a null language or country
    // becomes code 0.
    ChrelString* s = Hold(ChrelMakeStringFromTexts(context_, nullptr, nullptr));
    for (auto [language, country, text] : items)
      s->AddItem(language ? ChrelTwoLetters(language[0], language[1]) : 0,
                 country ? ChrelTwoLetters(country[0], country[1]) : 0, text);
    return s;
  }
  std::vector<ChrelString*> held_;
};

TEST_F(ChrelStringTest, TheSingleByteFormIsTransliteratedOrBracketed) {
  struct Case {
    const char16_t* wide;
    const char* single;
  };
  // A character with no transliteration becomes its code point in upper-case hex, with at least
  // two digits but no further padding: U+03A9 gives [3A9] and a tab gives [09]. One character may
  // also become several, as U+2026 gives three full stops.
  const Case cases[] = {
      {u"\u24B6b", "[24B6]b"},
      {u"Caf\u00E9", "Cafe"},
      {u"\u03A9", "[3A9]"},
      {u"\u00A9 2024 \u2014 \u201Cx\u201D", "(C) 2024 - \"x\""},
      {u"\u00C6\u2026\uFB01\t", "AE...fi[09]"},
      {u"\u0080\u00FF", "[80]y"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    ChrelString* s = FromWide(c.wide);
    ASSERT_NE(s->SingleByte(), nullptr);
    EXPECT_STREQ(s->SingleByte(), c.single);
  }
  // A printable single-byte text given with the wide one is kept.
  EXPECT_STREQ(FromWide(u"Caf\u00E9", "Kept")->SingleByte(), "Kept");
  // Byte 0xE9 is not printable ASCII, so the given text is dropped and the single-byte form is
  // derived from the wide one instead.
  EXPECT_STREQ(FromWide(u"Caf\u00E9", "Caf\xE9")->SingleByte(), "Cafe");
}

TEST_F(ChrelStringTest, CopiesStopAtTheCapacityAndReportTheNeed) {
  ChrelString* abcde =
      Hold(ChrelMakeStringFromTexts(context_, "ABCDE", nullptr));
  char buffer[8] = "xxxxxxx";
  int32_t length = 0;
  // The capacity includes the terminator, so 4 leaves room for three characters. After an overflow
  // the length is that of the whole text without its terminator, 5 here; a successful copy and a
  // measuring call count the terminator too, giving 4 for ABC and 6 for ABCDE.
  EXPECT_EQ(CodeOf([&] { abcde->CopySingleByte(buffer, &length, 4); }),
            kChrelTextOverflow);
  EXPECT_STREQ(buffer, "ABC");
  EXPECT_EQ(length, 5);

  ChrelString* abc = Hold(ChrelMakeStringFromTexts(context_, "ABC", nullptr));
  EXPECT_EQ(CodeOf([&] { abc->CopySingleByte(buffer, &length, 4); }), 0u);
  EXPECT_STREQ(buffer, "ABC");
  EXPECT_EQ(length, 4);
  EXPECT_EQ(CodeOf([&] { abcde->CopySingleByte(nullptr, &length, -1); }), 0u);
  EXPECT_EQ(length, 6) << "measuring";
  // Capacity 0 is an overflow even for the terminator, unlike -1, which asks for the length alone.
  // The length pointer may be null.
  EXPECT_EQ(CodeOf([&] { abc->CopySingleByte(buffer, nullptr, 0); }),
            kChrelTextOverflow);

  // Each absent form has its own code, so a caller can tell a missing text from a buffer that is
  // too small.
  EXPECT_EQ(CodeOf([&] { abc->CopyDefaultUnicode(nullptr, &length, -1); }),
            kChrelNoUnicodeText);
  EXPECT_EQ(CodeOf([&] { abc->CopyLocalizedUnicode(nullptr, &length, -1); }),
            kChrelNoLocalizedText);
  ChrelString* wideOnly =
      Hold(ChrelMakeStringFromTexts(context_, nullptr, u"Wide"));
  // ChrelMakeStringFromTexts does not derive a single-byte form from the wide text, whereas
  // ChrelMakeStringFromWide does.
  EXPECT_EQ(CodeOf([&] { wideOnly->CopySingleByte(buffer, &length, 8); }),
            kChrelNoSingleByteText);
  char16_t wide[3];
  EXPECT_EQ(CodeOf([&] { wideOnly->CopyDefaultUnicode(wide, &length, 3); }),
            kChrelTextOverflow);
  EXPECT_EQ(std::u16string(wide), u"Wi");
  EXPECT_EQ(length, 4);
}

TEST_F(ChrelStringTest, LookupFallsBackToTheLanguageAndItsSynonym) {
  ChrelString* s = Items({{"no", "NO", u"norsk"},
                          {"de", "DE", u"Deutsch"},
                          {"he", "IL", u"ivrit"},
                          {"de", "AT", u"Oesterreich"}});
  auto text = [&](const char* l, const char* c) -> std::u16string {
    const char16_t* t =
        s->Lookup(ChrelTwoLetters(l[0], l[1]), ChrelTwoLetters(c[0], c[1]));
    return t ? t : u"(none)";
  };
  // The list has no nb item; its synonym no supplies the text.
  EXPECT_EQ(text("nb", "NO"), u"norsk");
  // Two fallbacks combine here: iw is read as he, and as no item has country XX, the language
  // alone decides.
  EXPECT_EQ(text("iw", "XX"), u"ivrit");
  EXPECT_EQ(text("de", "CH"), u"Deutsch") << "the first of the language";
  // An exact language and country match wins over the earlier de item, which a search by language
  // alone would return.
  EXPECT_EQ(text("de", "AT"), u"Oesterreich");
  EXPECT_EQ(text("fr", "FR"), u"(none)");
  ChrelString* german = Items({{"de", "DE", u"Deutsch"}});
  EXPECT_EQ(std::u16string(german->Lookup(ChrelTwoLetters('d', 'e'),
                                          ChrelTwoLetters('A', 'T'))),
            u"Deutsch");
}

TEST_F(ChrelStringTest, DefaultAndLocalizedTextsFollowTheirLookups) {
  ChrelString* two =
      Items({{"fr", "FR", u"fran\u00E7ais"}, {"en", "GB", u"English"}});
  // English is preferred although it stands second; a list without English falls back to an item
  // it does have, as the French one shows.
  EXPECT_EQ(std::u16string(two->DefaultUnicode()), u"English");
  ChrelString* french = Items({{"fr", "FR", u"fran\u00E7ais"}});
  EXPECT_EQ(std::u16string(french->DefaultUnicode()), u"fran\u00E7ais");
  EXPECT_EQ(std::u16string(two->LocalizedUnicode()), u"English");
  // Unlike the default text, the localized one gives null when no item is in the context's
  // language, so callers must handle null.
  EXPECT_EQ(french->LocalizedUnicode(), nullptr) << "no fallback to an item";
}

TEST_F(ChrelStringTest, LocalizedTextUsesTheContextLanguage) {
  ChrelString* s =
      Items({{"fr", "FR", u"fran\u00E7ais"}, {"en", "US", u"English"}});
  EXPECT_EQ(std::u16string(s->LocalizedUnicode()), u"English");
  // 0x6672 is the letters f and r packed into two bytes. The option acts on strings that already
  // exist, because the text is looked up at each call.
  ASSERT_EQ(ChrelSetOption(context_, kChrelOptionLanguage, 0x6672), 0u);
  EXPECT_EQ(std::u16string(s->LocalizedUnicode()), u"fran\u00E7ais");
  EXPECT_TRUE(s->HasLocalizedTexts());
  EXPECT_FALSE(FromWide(u"x")->HasLocalizedTexts());
  EXPECT_FALSE(Hold(ChrelMakeStringFromTexts(context_, "x", nullptr))
                   ->HasLocalizedTexts());
}

TEST_F(ChrelStringTest, LocaleOrderFoldsCaseAndTransliterates) {
  auto order = [&](const char16_t* a, const char16_t* b) {
    return FromWide(a)->CompareLocale(*FromWide(b));
  };
  // By plain code, a (0x61) would come after B (0x42); folding the case puts apple first.
  EXPECT_LT(order(u"apple", u"Banana"), 0);
  EXPECT_GT(order(u"Banana", u"apple"), 0);
  EXPECT_LT(order(u"\u00C4pfel", u"B"), 0) << "Ä reads as A";
  // Equal after folding: the exact order decides.
  EXPECT_NE(order(u"\u00C4", u"A"), 0);
  // Both fold to the same letter, so the exact comparison settles it: 0x61 is above 0x41. Without
  // that second step, different strings would compare as equal.
  EXPECT_GT(order(u"a", u"A"), 0);
  EXPECT_EQ(order(u"same", u"same"), 0);
  // Single-byte texts read as Mac Roman.
  ChrelString* mac =
      Hold(ChrelMakeStringFromTexts(context_, "\x80pfel", nullptr));
  // Byte 0x80 is U+00C4 in Mac Roman and sorts as A; compared as a raw value it would come after
  // B.
  EXPECT_LT(mac->CompareLocale(*FromWide(u"B")), 0);
}

TEST_F(ChrelStringTest, ExactOrderRanksUnicodeAboveBytesFrom0x80) {
  ChrelString* bytes =
      Hold(ChrelMakeStringFromTexts(context_, "\xE9", nullptr));
  ChrelString* wide =
      Hold(ChrelMakeStringFromTexts(context_, nullptr, u"\u0080"));
  // By number 0x80 is below 0xE9, yet the wide text ranks higher: from 0x80 up, a byte and a
  // Unicode character are not comparable by value. The reversed call checks that the order is
  // symmetric.
  EXPECT_GT(wide->CompareExact(*bytes), 0);
  EXPECT_LT(bytes->CompareExact(*wide), 0);
  ChrelString* low = Hold(ChrelMakeStringFromTexts(context_, "A", nullptr));
  ChrelString* wideB = Hold(ChrelMakeStringFromTexts(context_, nullptr, u"B"));
  EXPECT_LT(low->CompareExact(*wideB), 0) << "below 0x80 plain order";
  EXPECT_TRUE(FromWide(u"x")->Equals(*FromWide(u"x")));
  EXPECT_FALSE(FromWide(u"x")->Equals(*FromWide(u"xy")));
}

TEST_F(ChrelStringTest, SingleByteAndUnicodeMatches) {
  ChrelString* a = Hold(ChrelMakeStringFromTexts(context_, "Caf\x8E", nullptr));
  ChrelString* b = Hold(ChrelMakeStringFromTexts(context_, "Caf\x8E", nullptr));
  EXPECT_TRUE(a->SingleByteEquals(*b));
  EXPECT_FALSE(a->SingleByteEquals(*FromWide(u"Caf")));
  // 0x8E is é in Mac Roman, 0xE9 in Windows-1252.
  EXPECT_TRUE(FromWide(u"Caf\u00E9")->UnicodeMatchesSingleByte(*a));
  ChrelString* windows =
      Hold(ChrelMakeStringFromTexts(context_, "Caf\xE9", nullptr));
  // The same wide text matches under either table. In Mac Roman, 0xE9 is U+00C8, so only the
  // Windows-1252 reading makes this pair equal.
  EXPECT_TRUE(FromWide(u"Caf\u00E9")->UnicodeMatchesSingleByte(*windows));
  // Characters must agree exactly; no transliteration makes e match the accented letter. The next
  // case shows that an extra character at the end also prevents a match.
  EXPECT_FALSE(FromWide(u"Cafe")->UnicodeMatchesSingleByte(*windows));
  EXPECT_FALSE(FromWide(u"Caf\u00E9!")->UnicodeMatchesSingleByte(*windows));
}

TEST_F(ChrelStringTest, KeysGiveTheirDefaultTextWithEscapes) {
  // Pins the locale, because the escape ^. is expected to give a full stop, the decimal separator
  // of the C locale.
  twtest::ScopedEnv lcAll("LC_ALL", "C");
  // The default text is what follows the equals sign. In it ^. becomes the separator and ^^ a
  // single caret, so 50^.5 ^^ reads 50.5 ^.
  ChrelString* s =
      Hold(ChrelMakeStringFromKey(context_, "$$$/Test/Num=50^.5 ^^"));
  EXPECT_STREQ(s->SingleByte(), "50.5 ^");
  EXPECT_EQ(std::u16string(s->DefaultUnicode()), u"50.5 ^");
  // Three malformed keys are refused: an unknown escape, a caret with nothing after it, and a key
  // without an equals sign.
  EXPECT_EQ(CodeOf([&] { ChrelMakeStringFromKey(context_, "$$$/Bad=a^b"); }),
            kChrelGeneralFailure);
  EXPECT_EQ(CodeOf([&] { ChrelMakeStringFromKey(context_, "$$$/Bad=a^"); }),
            kChrelGeneralFailure);
  EXPECT_EQ(CodeOf([&] { ChrelMakeStringFromKey(context_, "$$$/NoText"); }),
            kChrelGeneralFailure);
  // Mac Roman default texts; at most 255 characters.
  std::string longKey = "$$$/Long=" + std::string(300, 'x');
  ChrelString* cut = Hold(ChrelMakeStringFromKey(context_, longKey.c_str()));
  EXPECT_EQ(std::string(cut->SingleByte()).size(), 255u);
  ChrelString* mac = Hold(ChrelMakeStringFromKey(context_, "$$$/M=Caf\x8E"));
  EXPECT_EQ(std::u16string(mac->DefaultUnicode()), u"Caf\u00E9");
}

// The localise callback receives no context, so the test publishes the one to allocate from here.
// It must be set before the first localised string is made.
ChrelGlobals* gLocalisingContext = nullptr;

struct Client {
  // Has three outcomes: an error code, a string in *out, or 0 with *out left alone, which makes
  // the caller use the key's default text.
  static uint32_t Localise(ChrelString** out, const char* key, uint32_t) {
    if (std::string(key).find("Fail") != std::string::npos)
      return kChrelMissingProfile;
    if (std::string(key).find("Own") != std::string::npos)
      *out =
          ChrelMakeStringFromTexts(gLocalisingContext, "from client", nullptr);
    return 0;
  }
};

TEST_F(ChrelStringTest, TheClientLocalisesWhenItCan) {
  ChrelGlobals* context = nullptr;
  chreltest::CountingAllocator counter;
  ChrelClientInfo info = chreltest::CountingInfo(counter);
  info.localise = Client::Localise;
  ASSERT_EQ(ChrelCreateGlobals(&context, &info), 0u);
  gLocalisingContext = context;
  // Not passed to Hold: this string belongs to the test's own context, and TearDown would release
  // it after that context was gone.
  ChrelString* own = ChrelMakeLocalizedString(context, "$$$/Own=x");
  EXPECT_STREQ(own->SingleByte(), "from client");
  ChrelString* fallback = ChrelMakeLocalizedString(context, "$$$/Other=y");
  EXPECT_STREQ(fallback->SingleByte(), "y");
  // An error from the callback is thrown on to the caller and not covered by the default text.
  EXPECT_EQ(CodeOf([&] { ChrelMakeLocalizedString(context, "$$$/Fail=z"); }),
            kChrelMissingProfile);
  // Left alive: disposal deletes them.
  EXPECT_EQ(ChrelDisposeGlobals(context), 0u);
  EXPECT_EQ(counter.allocations, counter.frees);
}

TEST_F(ChrelStringTest, PlatformTextReadsThroughTheSystemCodePage) {
  ChrelString* windows = Hold(ChrelMakeStringFromPlatformText(
      context_, "Caf\xE9", kChrelPlatformMicrosoft));
  EXPECT_EQ(std::u16string(windows->DefaultUnicode()), u"Caf\u00E9");
  // The same byte 0xE9 is U+00E9 in Windows-1252 but U+00C8 in Mac Roman, so the platform argument
  // decides the result.
  ChrelString* apple = Hold(ChrelMakeStringFromPlatformText(
      context_, "Caf\xE9", kChrelPlatformApple));
  EXPECT_EQ(std::u16string(apple->DefaultUnicode()), u"Caf\u00C8");

  // In Shift-JIS 0x93 0xFA is one character, U+65E5. A lone 0xE9 is a lead byte with no second
  // byte, so the converter refuses it and the Windows-1252 table reads it as U+00E9.
  platform::SetSystemCodePage(platform::kCodePageShiftJis);
  ChrelString* japanese = Hold(ChrelMakeStringFromPlatformText(
      context_, "\x93\xFA", kChrelPlatformMicrosoft));
  // Bytes the code page refuses fall back to the table.
  ChrelString* refused = Hold(ChrelMakeStringFromPlatformText(
      context_, "Caf\xE9", kChrelPlatformMicrosoft));
  // Put back before the checks, since the setting outlives this test and others expect
  // Windows-1252.
  platform::SetSystemCodePage(platform::kCodePageWindowsLatin1);
  EXPECT_EQ(std::u16string(japanese->DefaultUnicode()), u"\u65E5");
  EXPECT_EQ(std::u16string(refused->DefaultUnicode()), u"Caf\u00E9");
  EXPECT_STREQ(japanese->SingleByte(), "[65E5]");
}

TEST_F(ChrelStringTest, ResourceFailuresPassThroughTheFallbacks) {
  platform::SetSystemCodePage(platform::kCodePageShiftJis);
  // Running out of memory must reach the caller as such, and not be mistaken for bytes that the
  // code page refuses, which the table fallback would then handle.
  counter_.refuse = true;
  const uint32_t code = CodeOf([&] {
    ChrelMakeStringFromPlatformText(context_, "\x93\xFA",
                                    kChrelPlatformMicrosoft);
  });
  counter_.refuse = false;
  platform::SetSystemCodePage(platform::kCodePageWindowsLatin1);
  EXPECT_EQ(code, kChrelOutOfMemory);
}

TEST_F(ChrelStringTest, ScriptTextIsMacRomanOrJapanese) {
  ChrelString* roman =
      Hold(ChrelMakeStringFromScriptText(context_, "Caf\x8E", 0, "Cafe"));
  EXPECT_EQ(std::u16string(roman->DefaultUnicode()), u"Caf\u00E9");
  EXPECT_STREQ(roman->SingleByte(), "Cafe");
  ChrelString* japanese =
      Hold(ChrelMakeStringFromScriptText(context_, "\x93\xFA", 1, nullptr));
  EXPECT_EQ(std::u16string(japanese->DefaultUnicode()), u"\u65E5");
  EXPECT_EQ(
      CodeOf([&] { ChrelMakeStringFromScriptText(context_, "x", 2, nullptr); }),
      kChrelGeneralFailure);
  // 0x93 is a lead byte with its second byte missing. Script text has no table to fall back on, so
  // it fails where platform text would still be read.
  EXPECT_EQ(CodeOf([&] {
              ChrelMakeStringFromScriptText(context_, "\x93", 1, nullptr);
            }),
            kChrelGeneralFailure);
}

TEST(ChrelPrintableASCII, NeedsANonEmptyTextOfPrintableBytes) {
  // Space (0x20) and tilde (0x7E) are the outermost printable bytes; the tab and 0x7F below lie
  // just outside that range.
  EXPECT_TRUE(ChrelIsPrintableASCII("Hello ~"));
  EXPECT_FALSE(ChrelIsPrintableASCII(nullptr));
  EXPECT_FALSE(ChrelIsPrintableASCII(""));
  EXPECT_FALSE(ChrelIsPrintableASCII("tab\t"));
  EXPECT_FALSE(ChrelIsPrintableASCII("\x7F"));
}

TEST(ChrelCodePages, TablesAreTheSystemConvertersBeforeTheEuro) {
  // Bytes where the table may differ from the system converter. For 0xBD the table has the ohm
  // sign U+2126, and for 0xDB the currency sign U+00A4 that the euro later replaced.
  const int macDifferences[] = {0x11, 0xBD, 0xDB, 0xC6, 0xF0};
  // The table maps these bytes to themselves, as the last loop of this test checks. Windows-1252
  // now gives 0x80, 0x8E and 0x9E characters and leaves the other five unassigned.
  const int windowsDifferences[] = {0x80, 0x8E, 0x9E, 0x81,
                                    0x8D, 0x8F, 0x90, 0x9D};
  auto listed = [](const auto& list, int b) {
    for (int x : list)
      if (x == b) return true;
    return false;
  };
  for (int b = 0; b < 256; ++b) {
    // The explicit length of 1 lets byte 0 be converted like the others instead of ending the
    // string.
    const std::string byte(1, char(b));
    std::u16string mac, windows;
    ASSERT_TRUE(
        platform::MultiByteToUtf16(platform::kCodePageMacRoman, byte, mac));
    if (!listed(macDifferences, b)) {
      EXPECT_EQ(kChrelMacRoman[b], mac[0]) << std::hex << b;
    }
    const bool converted = platform::MultiByteToUtf16(
        platform::kCodePageWindowsLatin1, byte, windows);
    // Success is asserted only for unlisted bytes, as the converter may refuse an unassigned one
    // and leave nothing to index.
    if (!listed(windowsDifferences, b)) {
      ASSERT_TRUE(converted) << b;
      EXPECT_EQ(kChrelWindows1252[b], windows[0]) << std::hex << b;
    }
  }
  EXPECT_EQ(kChrelMacRoman[0x11], 0x2318);
  EXPECT_EQ(kChrelMacRoman[0xBD], 0x2126);
  EXPECT_EQ(kChrelMacRoman[0xDB], 0x00A4);
  for (int b : windowsDifferences) EXPECT_EQ(kChrelWindows1252[b], b);
}

TEST(ChrelCodePages, TransliterationsAreSortedAndFoundByCodePoint) {
  // Strict order also rules out two entries for the same code point.
  for (int i = 1; i < kChrelTransliterationCount; ++i)
    EXPECT_LT(kChrelTransliterations[i - 1].codePoint,
              kChrelTransliterations[i].codePoint);
  EXPECT_STREQ(ChrelTransliterate(0x00A0), " ");
  EXPECT_STREQ(ChrelTransliterate(0x2026), "...");
  EXPECT_STREQ(ChrelTransliterate(0xFB02), "fl");
  EXPECT_STREQ(ChrelTransliterate(0x0131), "i");
  EXPECT_EQ(ChrelTransliterate(0x00D7), nullptr);  // multiplication sign
  // ASCII has no entries, so null does not by itself mean that a character must be bracketed.
  EXPECT_EQ(ChrelTransliterate('A'), nullptr);
  EXPECT_EQ(ChrelMacRomanByte(u'\u00E9'), 0x8E);
  // -1 marks a character that the table lacks: the euro is absent because 0xDB holds the currency
  // sign.
  EXPECT_EQ(ChrelMacRomanByte(u'\u20AC'), -1);
}

TEST(ChrelTextIterator, EndsWithZeroForeverAndPrefersTheWideText) {
  ChrelTextIterator it("ab", u"Z", kChrelPlatformApple, true);
  EXPECT_EQ(it.Next(), 'Z');
  EXPECT_EQ(it.Next(), 0);
  EXPECT_EQ(it.Next(), 0);
  ChrelTextIterator windows("\xE9", nullptr, kChrelPlatformMicrosoft, false);
  EXPECT_EQ(windows.Next(), 'e');
  // The last argument governs brackets, not transliteration: with it off, 0xE9 still became e
  // above, while U+03A9 comes through as itself instead of as [3A9].
  ChrelTextIterator raw(nullptr, u"\u03A9", 0, false);
  EXPECT_EQ(raw.Next(), 0x03A9) << "formatting off yields the character";
  ChrelTextIterator none(nullptr, nullptr, 0, true);
  EXPECT_EQ(none.Next(), 0);
}

}  // namespace string_test
