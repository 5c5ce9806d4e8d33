/*
 * Checks dng_utf8_string: assigning, matching, editing, repairing and ordering text, and
 * converting it to and from UTF-16, ASCII and code pages. Most tests run a table of inputs and
 * expected results, built through Make and read back through Bytes or Units. Non-ASCII text is
 * spelled out as escaped bytes, so results are compared byte by byte whatever the encoding of the
 * source. The code page tests depend on a system code page of 1252.
 */
#include <gtest/gtest.h>

#include <string>

#include "dng/base/dng_locale_sort_key.h"
#include "dng/base/dng_string.h"
#include "platform/codepage.h"

namespace string_test {

dng_utf8_string Make(const char* text) {
  dng_utf8_string s;
  s.AssignText(text);
  return s;
}

std::string Bytes(const dng_utf8_string& s) { return s.Text(); }

// Returns the converted units and, if count is given, the length that ToUtf16 reported. That
// length leaves out the terminator, which is why p[n] can be checked for zero. The check is an
// EXPECT because ASSERT macros work only in functions returning void.
std::u16string Units(const dng_utf8_string& s, uint32_t* count = nullptr) {
  dng_owned_buffer buffer;
  uint32_t n = s.ToUtf16(buffer);
  if (count) *count = n;
  const char16_t* p = static_cast<const char16_t*>(buffer.Buffer());
  EXPECT_EQ(p[n], 0) << "terminator";
  return std::u16string(p, n);
}

TEST(DngString, EmptyForms) {
  dng_utf8_string s;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_STREQ(s.Text(), "");
  EXPECT_EQ(s.ByteLength(), 0u);
  s.AssignText("x");
  s.AssignText("");
  EXPECT_TRUE(s.IsEmpty());
  // A null pointer is accepted and gives the same value as a default-constructed string.
  s.AssignText(nullptr);
  EXPECT_TRUE(s == dng_utf8_string());
}

TEST(DngString, AssignReusesAndAcceptsItsOwnTail) {
  dng_utf8_string s = Make("hello world");
  // The source points into the string's own storage, so AssignText must not release or overwrite
  // that text before it has been copied.
  s.AssignText(s.Text() + 6);
  EXPECT_EQ(Bytes(s), "world");
  s.AssignText("a longer text than before");
  EXPECT_EQ(Bytes(s), "a longer text than before");
  s.AppendText("!");
  s.AppendText("");
  EXPECT_EQ(Bytes(s), "a longer text than before!");

  // Changing the copy must leave s alone, whether or not the two share storage internally. The
  // self-assignment below must likewise keep the text.
  dng_utf8_string copy(s);
  copy.ToUpperAscii();
  EXPECT_EQ(Bytes(s), "a longer text than before!");
  copy = copy;
  EXPECT_EQ(Bytes(copy), "A LONGER TEXT THAN BEFORE!");
}

// The two-byte letters in the third row differ by 0x20 in their last byte, just as ASCII upper and
// lower case do. Folding byte by byte without a check for ASCII letters would wrongly make them
// equal.
TEST(DngString, MatchingWithAndWithoutCase) {
  const struct {
    const char* text;
    const char* other;
    bool caseSensitive;
    bool equal;
  } cases[] = {
      {"Canon EOS", "canon eos", false, true},
      {"Canon EOS", "canon eos", true, false},
      {"\xC3\x84", "\xC3\xA4", false, false},  // only ASCII letters fold
      {"\xC3\x84", "\xC3\xA4", true, false},
      {"abc", "abcd", false, false},
      {"", "", true, true},
      {"[", "{", false, false},  // 0x5B and 0x7B are not letters
  };
  for (const auto& c : cases)
    EXPECT_EQ(Make(c.text).EqualsText(c.other, c.caseSensitive), c.equal)
        << c.text << " / " << c.other << " " << c.caseSensitive;
}

TEST(DngString, PrefixSuffixAndFind) {
  dng_utf8_string s = Make("NIKON D850 Camera");
  EXPECT_TRUE(s.HasPrefix("nikon", false));
  EXPECT_FALSE(s.HasPrefix("nikon", true));
  EXPECT_TRUE(s.HasPrefix(""));
  EXPECT_TRUE(s.HasPrefix(nullptr, true));
  // With no flag given the match ignores case: "CAMERA" matches the ending "Camera".
  EXPECT_TRUE(s.HasSuffix("CAMERA"));
  EXPECT_TRUE(s.HasSuffix(""));
  EXPECT_FALSE(s.HasSuffix("a longer suffix than the text itself"));

  // Starts at a value that none of the searches should return, so an index left unset would be
  // noticed.
  uint32_t index = 7;
  EXPECT_TRUE(s.FindText("", false, &index));
  EXPECT_EQ(index, 0u);
  EXPECT_TRUE(s.FindText("d850", false, &index));
  EXPECT_EQ(index, 6u);
  EXPECT_FALSE(s.FindText("d850", true, &index));
  // A failed search overwrites the index with 0xFFFFFFFF, so a caller cannot count on its earlier
  // value surviving.
  EXPECT_EQ(index, 0xFFFFFFFFu);
  EXPECT_TRUE(s.FindText("Camera", true, &index));
  EXPECT_EQ(index, 11u);
}

// The rows cover replacements of equal, shorter and greater length, since each moves the tail of
// the text differently. Matching ignores case here, so "eos " finds "EOS ". Without a match the
// text stays as it was and the result is false.
TEST(DngString, ReplaceAndRemovePrefix) {
  const struct {
    const char* text;
    const char* oldText;
    const char* newText;
    bool found;
    const char* result;
  } cases[] = {
      {"Canon EOS 5D", "EOS", "XYZ", true, "Canon XYZ 5D"},  // same length
      {"Canon EOS 5D", "eos ", "", true, "Canon 5D"},        // shorter
      {"Canon EOS 5D", "5D", "5D Mark IV", true, "Canon EOS 5D Mark IV"},
      {"a-a-a", "a", "bb", true, "bb-a-a"},  // first only
      {"Canon", "Nikon", "X", false, "Canon"},
      {"Canon EOS", " EOS", nullptr, true, "Canon"},  // null is empty
  };
  for (const auto& c : cases) {
    dng_utf8_string s = Make(c.text);
    EXPECT_EQ(s.ReplaceText(c.oldText, c.newText, false), c.found) << c.text;
    EXPECT_EQ(Bytes(s), c.result);
  }

  dng_utf8_string s = Make("Camera Standard");
  // "Standard" occurs in the text, but not at its start, so nothing is removed.
  EXPECT_FALSE(s.RemovePrefix("Standard"));
  EXPECT_TRUE(s.RemovePrefix("CAMERA ", false));
  EXPECT_EQ(Bytes(s), "Standard");
}

TEST(DngString, BlanksAndCase) {
  dng_utf8_string s = Make("  \tname\t  ");
  EXPECT_TRUE(s.StripLeadingSpaces());
  EXPECT_TRUE(s.StripTrailingSpaces());
  EXPECT_EQ(Bytes(s), "\tname\t");  // tabs are not blanks
  // The return value tells whether anything was removed, so a second pass over stripped text gives
  // false.
  EXPECT_FALSE(s.StripLeadingSpaces());
  EXPECT_FALSE(s.StripTrailingSpaces());

  s.AssignText("Caf\xC3\xA9 Zz");
  s.ToUpperAscii();
  EXPECT_EQ(Bytes(s), "CAF\xC3\xA9 ZZ");
  s.ToLowerAscii();
  EXPECT_EQ(Bytes(s), "caf\xC3\xA9 zz");
}

// A cut inside a character moves back to where that character starts. For "a" plus a two-byte
// letter, a limit of 2 would leave half the letter, so only "a" remains; a limit of 3 keeps both.
// A four-byte character with a limit of 3 vanishes entirely. A limit beyond the length changes
// nothing.
TEST(DngString, TruncateNeverSplitsACharacter) {
  const struct {
    const char* text;
    uint32_t n;
    const char* result;
  } cases[] = {
      {"a\xC3\xA9", 2, "a"}, {"a\xC3\xA9", 3, "a\xC3\xA9"},
      {"a\xC3\xA9", 1, "a"}, {"\xF0\x9F\x98\x80z", 3, ""},
      {"abc", 0, ""},        {"abc", 10, "abc"},
  };
  for (const auto& c : cases) {
    dng_utf8_string s = Make(c.text);
    s.TruncateToBytes(c.n);
    EXPECT_EQ(Bytes(s), c.result) << c.n;
  }
}

TEST(DngString, LineBreaksAndControlBytes) {
  // CR LF and LF CR each count as one break, as does a lone CR, so the three breaks here become
  // three LFs.
  dng_utf8_string s = Make("a\r\nb\rc\n\rd");
  s.NormalizeLineBreaks('\n');
  EXPECT_EQ(Bytes(s), "a\nb\nc\nd");

  s.AssignText("a\r\nb\rc\n\rd\r\re");
  // A replacement of 0 deletes the breaks instead of storing a zero byte, which would cut the text
  // short.
  s.NormalizeLineBreaks(0);
  EXPECT_EQ(Bytes(s), "abcde");

  s.AssignText("x\r\ry");
  s.NormalizeLineBreaks('\n');
  EXPECT_EQ(Bytes(s), "x\n\ny");  // two lone CRs are two breaks

  // The literal is split after \x01 because a following 'c' would be taken as another hex digit.
  // Tab and 0x01 are removed, while CR, LF, 0x7F and bytes from 0x80 up stay.
  s.AssignText(
      "a\tb\x01"
      "c\r\n\x7F\xC3\xA9");
  s.RemoveControlBytes();
  EXPECT_EQ(Bytes(s), "abc\r\n\x7F\xC3\xA9");
}

// Each malformed sequence becomes one U+FFFD (EF BF BD), so the two leftover bytes E3 81 give a
// single replacement, not two. Well-formed text passes through unchanged.
TEST(DngString, RepairOfMalformedUtf8) {
  const struct {
    const char* input;
    const char* repaired;
  } cases[] = {
      {"a\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},                         // stray continuation byte
      {"ab\xE3", "ab\xEF\xBF\xBD"},  // truncated at the end
      {"ab\xE3\x81", "ab\xEF\xBF\xBD"},
      {"\xE6\x97\xA5\xF0\x9F\x98\x80", "\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"\xF8\x88\x80\x80\x80", "\xF8\x88\x80\x80\x80"},  // 5-byte forms pass
  };
  for (const auto& c : cases) {
    dng_utf8_string s;
    s.AssignRepairedUtf8(c.input);
    EXPECT_EQ(Bytes(s), c.repaired) << c.input;
  }
}

// A surrogate pair becomes one four-byte character, while a lone surrogate is encoded as three
// bytes rather than rejected. A leading 0xFEFF is dropped. A leading 0xFFFE means that each unit
// is swapped before decoding: 0x3DD8 and 0x00DE turn into D83D DE00, which is U+1F600.
TEST(DngString, FromUtf16) {
  const struct {
    std::u16string units;
    const char* utf8;
  } cases[] = {
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t(0xD800)), "\xED\xA0\x80"},  // lone high
      {std::u16string{char16_t(0xFEFF), u'a', u'b'}, "ab"},
      // Other byte order: 0xFFFE first, every unit swapped.
      {std::u16string{char16_t(0xFFFE), char16_t(0x4100), char16_t(0xE565)},
       "A\xE6\x97\xA5"},
      {std::u16string{char16_t(0xFFFE), char16_t(0x3DD8), char16_t(0x00DE)},
       "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    dng_utf8_string s;
    // No length is passed, so the conversion relies on the terminating zero unit that c_str()
    // supplies.
    s.AssignUtf16(c.units.c_str());
    EXPECT_EQ(Bytes(s), c.utf8);
  }
  dng_utf8_string s = Make("x");
  s.AssignUtf16(nullptr);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(DngString, ToUtf16) {
  uint32_t count = 0;
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00, so one character counts as two units.
  EXPECT_EQ(Units(Make("\xF0\x9F\x98\x80"), &count),
            (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Units(Make("a\xC3\xA9\xE6\x97\xA5")), u"a\u00E9\u65E5");
  // Beyond U+10FFFF and malformed input both become U+FFFD.
  EXPECT_EQ(Units(Make("\xF4\x90\x80\x80|\x80")), u"\uFFFD|\uFFFD");
  EXPECT_EQ(Units(dng_utf8_string(), &count), u"");
  EXPECT_EQ(count, 0u);
}

TEST(DngString, TransliterateToAscii) {
  const struct {
    const char* input;
    const char* ascii;
  } cases[] = {
      {"Caf\xC3\xA9 \xE2\x84\xA2 \xE2\x88\x91", "Cafe TM S"},
      {"Stra\xC3\x9F"
       "e",
       "Stra?e"},  // U+00DF has no row
      {"\xC2\xA9 \xC3\x86 \xEF\xAC\x81", "(C) AE fi"},
      {"\xE2\x80\x9C"
       "q\xE2\x80\x9D\xE2\x80\xA6",
       "\"q\"..."},
      {"bad\x80", "bad?"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    dng_utf8_string s = Make(c.input);
    s.TransliterateToAscii();
    EXPECT_EQ(Bytes(s), c.ascii) << c.input;
  }
}

TEST(DngString, FromCodePages) {
  // The byte values below have their expected meaning only in code page 1252, where 0xE9 is
  // e-acute and 0x80 the euro sign, so the test stops at once under another one.
  ASSERT_EQ(platform::SystemCodePage(), 1252u);
  dng_utf8_string s;
  s.AssignSystemText("Caf\xE9 \x80");
  EXPECT_EQ(Bytes(s), "Caf\xC3\xA9 \xE2\x82\xAC");

  s.AssignLocalText("plain");
  EXPECT_EQ(Bytes(s), "plain");
  s.AssignAsciiOrSystem("\xC5");
  EXPECT_EQ(Bytes(s), "\xC3\x85");

  // Two characters of two bytes each in EUC-JP.
  s.AssignJisText("\xC6\xFC\xCB\xDC");
  EXPECT_EQ(Bytes(s), "\xE6\x97\xA5\xE6\x9C\xAC");
  s.AssignJisOrAscii("EOS");
  EXPECT_EQ(Bytes(s), "EOS");

  // Text that does not convert clears the string.
  s.AssignSystemText("\x81");
  EXPECT_TRUE(s.IsEmpty());
  s.AssignText("x");
  s.AssignJisText("\xC6");
  EXPECT_TRUE(s.IsEmpty());
}

TEST(DngString, ToCodePages) {
  dng_owned_buffer out;
  EXPECT_EQ(Make("Caf\xC3\xA9").ToSystemEncoding(out), 4u);
  EXPECT_STREQ(out.Buffer_char(), "Caf\xE9");
  EXPECT_EQ(Make("plain").ToSystemEncoding(out), 5u);
  EXPECT_STREQ(out.Buffer_char(), "plain");

  // The return value counts encoded bytes without the terminator, so two characters of two bytes
  // each give 4.
  EXPECT_EQ(Make("\xE6\x97\xA5\xE6\x9C\xAC").ConvertToCodePage(out, 20932), 4u);
  EXPECT_STREQ(out.Buffer_char(), "\xC6\xFC\xCB\xDC");

  // No mapping: an empty result.
  EXPECT_EQ(Make("\xE6\x97\xA5").ConvertToCodePage(out, 1252), 0u);
  // Even when nothing could be converted the buffer holds a terminated empty string, so the caller
  // can read it without testing for null.
  ASSERT_NE(out.Buffer(), nullptr);
  EXPECT_STREQ(out.Buffer_char(), "");

  EXPECT_TRUE(Make("plain").IsSystemEncodable());
  EXPECT_TRUE(Make("Caf\xC3\xA9").IsSystemEncodable());
  EXPECT_FALSE(Make("\xE6\x97\xA5").IsSystemEncodable());
}

// Each character is one UTF-16 unit, so 1000 units produce 3000 bytes. An output buffer sized at
// two bytes per unit would hold only 2000.
TEST(DngString, CodePageOutputOfThreeBytesPerUnitIsKept) {
  // 1000 units that each need three bytes: more than twice the unit count.
  const struct {
    const char* utf8Char;
    uint32_t codePage;
    const char* encodedChar;
  } cases[] = {
      {"\xE6\x97\xA5", 65001, "\xE6\x97\xA5"},
      {"\xE4\xB8\x82", 20932, "\x8F\xB0\xA1"},  // JIS X 0212 in EUC
  };
  for (const auto& c : cases) {
    std::string text;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
      text += c.utf8Char;
      expected += c.encodedChar;
    }
    dng_owned_buffer out;
    EXPECT_EQ(Make(text.c_str()).ConvertToCodePage(out, c.codePage), 3000u)
        << c.codePage;
    EXPECT_EQ(std::string(out.Buffer_char()), expected);
  }
}

// Results must be exactly -1, 0 or 1, since they are compared for equality and not just by sign.
// Full-width letters equal their ordinary forms. Digits compare as characters, not as numbers, so
// "Profile 2" sorts after "Profile 10" because '2' is greater than '1'.
TEST(DngString, LocaleAwareOrder) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"", "", 0},
      {"", "a", -1},
      {"a", "", 1},
      {"abc", "abd", -1},
      {"abd", "abc", 1},
      {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3", "ABC", 0},  // full width
      {"Profile 2", "Profile 10", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Make(c.a).CompareLocaleAware(Make(c.b)), c.order)
        << c.a << " / " << c.b;
    // The keys made once for a sort compare the same way.
    const dng_locale_sort_key a(Make(c.a)), b(Make(c.b));
    EXPECT_EQ(a.Compare(b), c.order) << c.a << " / " << c.b;
    EXPECT_EQ(a < b, c.order < 0) << c.a << " / " << c.b;
  }
  // A default-constructed key must equal the key of an empty string, so both sort to the same
  // place.
  EXPECT_EQ(dng_locale_sort_key().Compare(dng_locale_sort_key(Make(""))), 0);
}

TEST(DngString, AsciiTest) {
  // Null counts as ASCII, and 0x7F is the highest byte accepted.
  EXPECT_TRUE(IsAsciiText(nullptr));
  EXPECT_TRUE(IsAsciiText("abc\x7F"));
  EXPECT_FALSE(IsAsciiText("ab\x80"));
}

}  // namespace string_test
