/*
 * Checks conversion between UTF-16 and the bytes of a numbered code page in both directions,
 * together with the system code page setting and the query for which pages can be converted.
 * Failure shows in the return value and leaves the output empty. Encoding is strict unless the
 * caller passes a default string to stand in for what the page lacks.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace codepage_test {

using platform::MultiByteToUtf16;
using platform::Utf16ToMultiByte;

TEST(CodePage, SystemCodePageDefaultsTo1252AndIsSettable) {
  EXPECT_EQ(platform::SystemCodePage(), 1252u);
  platform::SetSystemCodePage(932);
  EXPECT_EQ(platform::SystemCodePage(), 932u);
  // The setting outlives the test, so the default goes back.
  platform::SetSystemCodePage(1252);
}

struct DecodeCase {
  uint32_t codePage;
  std::string bytes;
  bool ok;
  std::u16string text;
};

TEST(CodePage, DecodeTable) {
  const DecodeCase cases[] = {
      {1252, "\x80", true, u"\u20AC"},
      {1252, "\x81", false, u""},  // undefined in Windows-1252
      {1252, "Caf\xE9", true, u"Caf\u00E9"},
      {1252, "", true, u""},
      {20932, "\xC6\xFC\xCB\xDC", true, u"\u65E5\u672C"},
      {20932, "\xC6", false, u""},  // truncated double-byte character
      {932, "\x93\xFA\x96\x7B", true, u"\u65E5\u672C"},
      {10000, "\x8E", true, u"\u00E9"},
      {65001, "\xF0\x9F\x98\x80", true, u"\U0001F600"},
      {4242, "abc", false, u""},  // unknown code page
  };
  for (const DecodeCase& c : cases) {
    // Starting from "stale" shows that the output is replaced on failure too: byte 0x81 in page
    // 1252 must leave it empty.
    std::u16string out = u"stale";
    EXPECT_EQ(MultiByteToUtf16(c.codePage, c.bytes, out), c.ok) << c.codePage << " " << c.bytes;
    EXPECT_EQ(out, c.text) << c.codePage;
  }
}

TEST(CodePage, EncodeStrictAndWithDefault) {
  std::string out;
  EXPECT_TRUE(Utf16ToMultiByte(1252, u"\u20AC5", out));
  // The literal is split because a hex escape takes every hex digit after it, and "\x805" would be
  // a single escape.
  EXPECT_EQ(out,
            "\x80"
            "5");

  // With no default string, one character the page lacks fails the whole text, and the bytes from
  // the call above are cleared.
  EXPECT_FALSE(Utf16ToMultiByte(1252, u"a\u65E5b", out));
  EXPECT_TRUE(out.empty());

  bool used = false;
  // Five UTF-16 units make four characters here, so four bytes come out, and `used` reports that
  // the default was needed.
  EXPECT_TRUE(Utf16ToMultiByte(1252, u"a\u65E5\U0001F600b", out, "?", &used));
  EXPECT_EQ(out, "a??b");  // the surrogate pair is one character
  EXPECT_TRUE(used);

  EXPECT_TRUE(Utf16ToMultiByte(20932, u"\u65E5\u672C", out));
  EXPECT_EQ(out, "\xC6\xFC\xCB\xDC");
}

TEST(CodePage, ValidCodePagesAreTheOnesThisHostConverts) {
  EXPECT_TRUE(platform::IsValidCodePage(platform::kCodePageWindowsLatin1));
  EXPECT_TRUE(platform::IsValidCodePage(platform::kCodePageShiftJis));
  EXPECT_TRUE(platform::IsValidCodePage(platform::kCodePageMacRoman));
  // No converter for Mac Japanese here; callers fall back to 932.
  EXPECT_FALSE(platform::IsValidCodePage(platform::kCodePageMacJapanese));
  // Zero is no alias for the system code page here.
  EXPECT_FALSE(platform::IsValidCodePage(0));
}

}  // namespace codepage_test
