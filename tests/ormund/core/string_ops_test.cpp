/*
 * Pins down the string class: edits through cursors, shared bodies, searching, comparing, case
 * mapping, text clean-up and paths with either kind of slash. Indexes and lengths of edits count
 * characters while the stored bytes are UTF-8, so many inputs hold accents or emoji to catch code
 * that confuses the two. A cursor belongs to the string it was built from and stays usable while
 * that string is edited through it. Many tests loop over a table of cases and print the input when
 * a case fails.
 */
#include "ormund/core/CString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace string_ops_test {

using namespace Ormund;

std::string S(const CString& s) { return s.ToStdString(); }

std::vector<std::string> Strings(const CStringList& list) {
  std::vector<std::string> out;
  for (const CString& s : list) out.push_back(S(s));
  return out;
}

TEST(StringEdit, InsertAndDeleteKeepTheCursor) {
  CString s("abcd");
  CTextCursor at(s, 2);
  // The source is the string being changed, so its old text must survive until the new one is
  // built: ab + abcd + cd. The cursor keeps index 2 and now stands on the first inserted
  // character.
  s.Insert(at, s);  // a string inserted into itself
  EXPECT_EQ(S(s), "ababcdcd");
  EXPECT_EQ(at.GetIndex(), 2);
  EXPECT_EQ(at.GetChar(), CodePoint('a'));

  // The cursor stays at index 2 and sees the text that moves up behind the gap, so it now stands
  // on c.
  s.Delete(at, 4);
  EXPECT_EQ(S(s), "abcd");
  EXPECT_EQ(at.GetChar(), CodePoint('c'));
  s.Delete(at, 50);  // more than remains: only what remains goes
  EXPECT_EQ(S(s), "ab");

  CString u(u8"\u00E9");
  CTextCursor start(u);
  // Two emoji of 4 bytes each go before the 2-byte accented letter: 3 characters, but 2 x 4 + 2 =
  // 10 bytes.
  u.InsertChar(start, 0x1F600, 2);
  EXPECT_EQ(u.GetCharacterCount(), 3);
  EXPECT_EQ(u.GetByteLength(), 10);
  u.PrependChar('<');
  u.AppendChar('>');
  // The UTF-16 literal is converted on the way in and ends up as the same bytes, C3 A9, as the
  // UTF-8 one above.
  u.Append(CString(u"\u00E9"));
  u.Prepend("[");
  EXPECT_EQ(S(u), "[<\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xC3\xA9>\xC3\xA9");
  EXPECT_EQ(u.GetCharacterCount(), 7);

  CString whole("xyz");
  CTextCursor w(whole);
  whole.Delete(w, 3);
  EXPECT_EQ(whole.GetBytes(), nullptr);  // an empty result releases the body
}

TEST(StringEdit, EditsOfASharedBodyCopyIt) {
  CString original("hello");
  CString copy(original);
  CTextCursor at(copy, 1);
  // Three characters give way to one, so hello becomes hEo. Both strings share a body at this
  // point, so the edit has to separate them first or original would change too.
  copy.ReplaceWithChar(at, 3, 'E', 1);
  EXPECT_EQ(S(copy), "hEo");
  EXPECT_EQ(S(original), "hello");

  CString cut;
  CTextCursor c(copy);
  // Cut moves two characters into the output and leaves the cursor on the o, which TakeChar then
  // returns and removes.
  copy.Cut(c, 2, cut);
  EXPECT_EQ(S(cut), "hE");
  EXPECT_EQ(S(copy), "o");
  EXPECT_EQ(copy.TakeChar(c), CodePoint('o'));
  EXPECT_TRUE(copy.IsEmpty());
}

TEST(StringEdit, ReplaceTruncateAndNUL) {
  CString s("one two");
  CTextCursor at(s, 4);
  s.Replace(at, 3, CString(u8"tr\u00E8s"));
  EXPECT_EQ(S(s), "one tr\xC3\xA8s");
  s.Truncate(3);
  EXPECT_EQ(S(s), "one");
  // A limit beyond the end changes nothing; the string is not padded.
  s.Truncate(10);
  EXPECT_EQ(S(s), "one");

  CString n;
  // A NUL is added only if none is at the end, so a second call still leaves one. It counts as a
  // character.
  n.EnsureTrailingNUL();
  EXPECT_EQ(n.GetCharacterCount(), 1);
  n.EnsureTrailingNUL();
  EXPECT_EQ(n.GetCharacterCount(), 1);
  n.StripTrailingNUL();
  EXPECT_TRUE(n.IsEmpty());
  CString three("a");
  three.AppendChar(0, 3);
  // The plural form clears the whole run of three.
  three.StripTrailingNULs();
  EXPECT_EQ(S(three), "a");
}

TEST(StringEdit, Substrings) {
  CString s(u8"a\u00E9cd");
  // The accented letter takes two bytes, so index 3 is byte 4. Slicing by bytes would start at the
  // c instead of the d.
  CTextCursor one(s, 1), three(s, 3);
  // The expected text is split in two literals because C++ would read the c as one more hex digit
  // of the escape before it.
  EXPECT_EQ(S(s.Substring(one, three)),
            "\xC3\xA9"
            "c");
  // A range whose end lies before its start gives an empty string, not an error.
  EXPECT_TRUE(s.Substring(three, one).IsEmpty());
  EXPECT_EQ(S(s.Left(three)),
            "a\xC3\xA9"
            "c");
  EXPECT_EQ(S(s.Right(three)), "d");
  EXPECT_EQ(S(s.Mid(1, 2)),
            "\xC3\xA9"
            "c");
  // A count that runs past the end is cut to what is there.
  EXPECT_EQ(S(s.Mid(3, 9)), "d");
  EXPECT_EQ(S(s.SubstringFrom(one, 1)), "\xC3\xA9");
  EXPECT_EQ(s.CharAt(1), 0xE9u);
  EXPECT_EQ(s.Mid(1, 2).GetCharacterCount(), 2);
}

TEST(StringSearch, ReplaceAndCount) {
  CString a("aaa");
  // The search goes on behind the inserted text. Otherwise each new a would match again and the
  // replacement would never end.
  EXPECT_EQ(a.ReplaceAll("a", "aa"), 3);
  EXPECT_EQ(S(a), "aaaaaa");
  EXPECT_EQ(S(CString("x-y-z").ReplacedAll("-", "")), "xyz");
  // An empty search text matches nothing, instead of matching at each position.
  EXPECT_EQ(CString("abc").ReplaceAll(CString(), "x"), 0);

  CString s("a.b.c");
  CTextCursor at(s);
  // Only the first dot from the cursor on is replaced. The cursor then stands just behind the
  // replacement, at 1 + 2 = 3.
  EXPECT_TRUE(s.ReplaceAt(at, ".", "::"));
  EXPECT_EQ(S(s), "a::b.c");
  EXPECT_EQ(at.GetIndex(), 3);
  EXPECT_EQ(at.GetChar(), CodePoint('b'));

  CString four("aaaa");
  // Overlapping matches count: aa is found at 0, 1 and 2.
  EXPECT_EQ(four.CountString("aa"), 3);
  CTextCursor end(four);
  end.ToEnd();
  EXPECT_EQ(four.CountStringBefore(end, "aa"), 3);
  EXPECT_EQ(CString("aaa").CountString("aa"), 2);
  EXPECT_EQ(CString("banana").CountChar('a'), 3);
  CTextCursor from(four, 2);
  EXPECT_EQ(four.CountCharFrom(from, 'a'), 2);
  EXPECT_EQ(four.CountCharBefore(from, 'a'), 2);
  // Starting at index 2, only the pair at 2 and 3 is left.
  EXPECT_EQ(four.CountStringFrom(from, "aa"), 1);
}

struct CompareCase {
  const char8_t* a;
  const char8_t* b;
  bool caseSensitive, diacriticSensitive;
  int expected;
};

TEST(StringCompare, CollationTable) {
  // The result is -1, 0 or 1. A flag that is off removes its difference, so a equals A or an
  // accented e equals e; a flag that is on breaks ties between equal base letters. Byte order
  // would fail the second row, since a is 61 hex and B is 42 hex.
  const CompareCase cases[] = {
      {u8"a", u8"B", false, true, -1},
      {u8"a", u8"B", true, true, -1},
      {u8"a", u8"A", true, true, -1},  // lower case first
      {u8"a", u8"A", false, true, 0},
      {u8"\u00E9", u8"e", true, true, 1},
      {u8"\u00E9", u8"E", false, false, 0},
      {u8"\u00E9t\u00E9", u8"ete", true, false, 0},
      {u8"\u00E9a", u8"eb", true, true, -1},  // the base letters decide first
      {u8"-", u8"0", true, true, -1},         // punctuation, digits, letters
      {u8"9", u8"a", true, true, -1},
      {u8"\uFF21", u8"A", true, true, 0},  // widths are ignored
      {u8"", u8"", true, true, 0},
      {u8"", u8"a", true, true, -1},
      {u8"a", u8"", true, true, 1},
      {u8"ab", u8"abc", true, true, -1},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(CString(c.a).Compare(CString(c.b), c.caseSensitive, c.diacriticSensitive), c.expected)
        << reinterpret_cast<const char*>(c.a) << " vs " << reinterpret_cast<const char*>(c.b);
  }
  EXPECT_EQ(CString("a").Compare("B", false, true, true), -1);
  // The operators follow letter order as well. By byte values Banana would come first.
  EXPECT_TRUE(CString("apple") < CString("Banana"));
  EXPECT_TRUE(CString("b") >= CString("a"));
}

TEST(StringCompare, StartsEndsContains) {
  CString s(u8"Caf\u00E9 Noir");
  EXPECT_TRUE(s.StartsWith("caf", false));
  EXPECT_FALSE(s.StartsWith("caf", true));
  EXPECT_TRUE(s.EndsWith("NOIR", false));
  EXPECT_TRUE(s.Contains(CString(u8"\u00E9 N")));
  EXPECT_FALSE(s.Contains("e N"));  // accents count
  // An empty prefix does not count as found, unlike with the standard starts_with.
  EXPECT_FALSE(s.StartsWith(CString()));
  EXPECT_FALSE(CString("ab").Contains("abc"));
}

TEST(StringCompare, BytesWithASCIIFolding) {
  EXPECT_EQ(CString("abc").CompareCString("ABC", false), 0);
  // Here bytes decide, so lower case (61 hex) ranks above upper case (41 hex), the reverse of the
  // collation above.
  EXPECT_EQ(CString("abc").CompareCString("ABC", true), 1);
  EXPECT_EQ(CString("ab").CompareCString("abc"), -1);
  EXPECT_EQ(CString("abc").CompareCString("ab"), 1);
  // A null pointer is accepted and ranks below a non-empty string.
  EXPECT_EQ(CString("abc").CompareCString(nullptr), 1);
  EXPECT_EQ(CString().CompareCString(""), 0);
  EXPECT_EQ(CString().CompareCString("a"), -1);

  EXPECT_EQ(CString("abc").CompareBytes("ABD", false), -1);
  EXPECT_EQ(CString("ab").CompareBytes("abc"), -1);
  EXPECT_EQ(CString("abc").CompareBytes(CString()), 1);
  EXPECT_EQ(CString().CompareBytes(CString()), 0);
  EXPECT_EQ(CString().CompareBytes("a"), -1);
  // The first bytes are C3 and 65 hex. As signed values C3 would be negative and the result would
  // be -1.
  EXPECT_EQ(CString(u8"\u00E9").CompareBytes("e"), 1);  // bytes compare unsigned

  CString e(u8"x\u00E9");                  // 78 C3 A9
  EXPECT_TRUE(e.ContainsCString("\xA9"));  // every byte position, not only character starts
  EXPECT_TRUE(e.EndsWithCString("\xA9"));
  EXPECT_TRUE(CString("Hello").StartsWithCString("HE", false));
  EXPECT_FALSE(CString("Hello").StartsWithCString(""));
  // The suffix is longer than the string, so the comparison must not start before the first byte.
  EXPECT_FALSE(CString("Hi").EndsWithCString("xHi"));
}

TEST(StringCase, UpperAndLower) {
  // The sharp s stays as it is, where full Unicode upper-casing would give SS. That is why
  // lower-casing afterwards restores the original text.
  CString s(u8"stra\u00DFe \u00E9t\u00E9 \U0001F600");
  s.ToUpper();
  EXPECT_EQ(S(s), S(CString(u8"STRA\u00DFE \u00C9T\u00C9 \U0001F600")));
  s.ToLower();
  EXPECT_EQ(S(s), S(CString(u8"stra\u00DFe \u00E9t\u00E9 \U0001F600")));
  CString empty;
  empty.ToUpper();
  EXPECT_EQ(empty.GetBytes(), nullptr);
}

TEST(StringTools, Mnemonics) {
  // One ampersand marks the next character, a pair stands for a literal one, and an ampersand at
  // the very end is plain text. Pairs are consumed first, so "Save && &Close" still finds C. A
  // mnemonic in brackets, as in "Open (&O)", goes together with its brackets.
  struct Case {
    const char* text;
    const char* stripped;
    CodePoint mnemonic;
  } cases[] = {
      {"&Open", "Open", 'O'},
      {"Save && Close", "Save & Close", 0},
      {"Save && &Close", "Save & Close", 'C'},
      {"Open (&O)", "Open ", 'O'},
      {"Save&", "Save&", 0},
      {"E&xit", "Exit", 'x'},
      {"plain", "plain", 0},
  };
  for (const Case& c : cases) {
    CString s(c.text);
    EXPECT_EQ(s.GetMnemonic(), c.mnemonic) << c.text;
    s.StripMnemonic();
    EXPECT_EQ(S(s), c.stripped) << c.text;
  }
  CString amp("R&D & Co");
  amp.EscapeAmpersands();
  EXPECT_EQ(S(amp), "R&&D && Co");
}

TEST(StringTools, TrimmingAndCleaning) {
  // Multi-byte characters stand at both ends, so trimming that steps by bytes could cut into one.
  // The inner spaces stay.
  CString t(u8"  \U0001F600 a \u00E9  ");
  t.TrimSpaces();
  EXPECT_EQ(S(t), S(CString(u8"\U0001F600 a \u00E9")));
  CString spaces("   ");
  spaces.TrimSpaces();
  EXPECT_TRUE(spaces.IsEmpty());
  EXPECT_TRUE(CString("  ").IsBlank());
  EXPECT_TRUE(CString().IsBlank());
  EXPECT_FALSE(CString(" x ").IsBlank());

  // Either the single character U+2026 or three dots count as an ellipsis; two dots do not.
  struct Case {
    const char8_t* text;
    const char8_t* stripped;
  } ellipses[] = {
      {u8"Open\u2026", u8"Open"}, {u8"Open...", u8"Open"},  {u8"...", u8""},
      {u8"..", u8".."},           {u8"Open..", u8"Open.."},
  };
  for (const Case& c : ellipses) {
    CString s(c.text);
    s.StripTrailingEllipsis();
    EXPECT_EQ(S(s), S(CString(c.stripped))) << reinterpret_cast<const char*>(c.text);
  }

  // A line feed goes in after each return even if one already follows, so b\r\n gains a second
  // one. Running this twice on the same text would add more.
  CString lines("a\rb\r\nc\r");
  lines.AddLineFeedsAfterReturns();
  EXPECT_EQ(S(lines), "a\r\nb\r\n\nc\r\n");

  // Each replaced character gives exactly one other, so the length stays the same: slashes and the
  // bar become _, the colon, star and question mark become -, the double quote becomes a single
  // one and angle brackets become round ones.
  CString name("a/b:c?");
  name.MakeFileNameSafe();
  EXPECT_EQ(S(name), "a_b-c-");
  CString all("\\*\"<>|");
  all.MakeFileNameSafe();
  EXPECT_EQ(S(all), "_-'()_");
}

TEST(StringTools, SplitAndJoin) {
  // Each separator adds a piece, empty ones included, so n separators give n + 1 pieces and an
  // empty text gives one empty piece. Dropping empty pieces would stop Join from restoring the
  // text.
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b", {"a", "", "b"}}, {"", {""}}, {"a,", {"a", ""}}, {",", {"", ""}}, {"abc", {"abc"}},
  };
  for (const Case& c : cases) {
    CStringList pieces;
    CString(c.text).Split(',', pieces);
    EXPECT_EQ(Strings(pieces), c.pieces) << c.text;
    // Join replaces earlier contents, which the stale start value checks.
    CString joined("stale");
    joined.Join(pieces, ',');
    EXPECT_EQ(S(joined), c.text);
  }
}

TEST(StringPaths, SeparatorRules) {
  EXPECT_EQ(CString("a/b\\c").GetPathSeparator(), CodePoint('/'));
  EXPECT_EQ(CString("a\\b").GetPathSeparator(), CodePoint('\\'));
  EXPECT_EQ(CString().GetPathSeparator(), CodePoint('\\'));

  // Roots keep their separator, since C: without it means the current directory of that drive. An
  // empty path gets none, because that would turn it into a root. The strippable answer is also
  // true for a/b, which does not end in a separator, so it does not tell whether one is there.
  struct Case {
    const char* path;
    bool strippable;
    const char* stripped;
    const char* ensured;
  } cases[] = {
      {"C:\\", false, "C:\\", "C:\\"}, {"\\\\", false, "\\\\", "\\\\"},
      {"/", false, "/", "/"},          {"a", false, "a", "a\\"},
      {"dir\\", true, "dir", "dir\\"}, {"a/b/", true, "a/b", "a/b/"},
      {"a/b", true, "a/b", "a/b/"},    {"", false, "", ""},
  };
  for (const Case& c : cases) {
    CString p(c.path);
    EXPECT_EQ(p.HasStrippableSeparator(), c.strippable) << c.path;
    CString s(p);
    s.StripTrailingSeparator();
    EXPECT_EQ(S(s), c.stripped) << c.path;
    CString e(p);
    e.EnsureTrailingSeparator();
    EXPECT_EQ(S(e), c.ensured) << c.path;
  }
}

TEST(StringPaths, ComponentsAndParents) {
  struct Case {
    const char* path;
    const char* last;
    const char* base;
    const char* extension;
    const char* parent;
  } cases[] = {
      {"C:\\dir\\sub\\", "sub", "sub", "", "C:\\dir\\"},
      {"C:\\dir", "dir", "dir", "", "C:\\"},
      {"C:\\", "C:\\", "C:\\", "", "C:\\"},
      {"C:\\Profiles\\Neutral.dcp", "Neutral.dcp", "Neutral", "dcp", "C:\\Profiles\\"},
      {"/home/u/a.b.c", "a.b.c", "a.b", "c", "/home/u/"},
      {"name", "name", "name", "", "name"},
      {"\\\\srv\\", "srv", "srv", "", "\\\\srv"},  // a server root stays
      {"a/b", "b", "b", "", "a/"},                 // the path's own separator
      {"\\dir", "dir", "dir", "", "\\"},           // up to the root, not to nothing
  };
  for (const Case& c : cases) {
    // The stale start values show that both outputs are overwritten, even when the extension is
    // empty.
    CString p(c.path), last, base("stale"), extension("stale");
    p.GetLastComponent(last);
    EXPECT_EQ(S(last), c.last) << c.path;
    p.SplitFileName(base, extension);
    EXPECT_EQ(S(base), c.base) << c.path;
    EXPECT_EQ(S(extension), c.extension) << c.path;
    // This comes last because it changes p in place.
    p.ToParentDirectory();
    EXPECT_EQ(S(p), c.parent) << c.path;
  }
}

TEST(StringPaths, SplitAndCompose) {
  // Drives are returned without their colon and doubled separators give no empty directory, so
  // C:\a\\b\f is composed with single ones. A null in composed means that composing must give back
  // the path itself.
  struct Case {
    const char* path;
    const char* server;
    const char* share;
    const char* drive;
    std::vector<std::string> directories;
    const char* name;
    const char* composed;
  } cases[] = {
      {"\\\\srv\\shr\\dir\\f.txt", "srv", "shr", "", {"dir"}, "f.txt", nullptr},
      {"C:\\a\\\\b\\f", "", "", "C", {"a", "b"}, "f", "C:\\a\\b\\f"},
      {"dir\\f", "", "", "", {"dir"}, "f", nullptr},
      {"\\\\srv", "srv", "", "", {}, "", ""},  // a server needs a share to compose
      {"C:", "", "", "C", {}, "", "C:\\"},
  };
  for (const Case& c : cases) {
    CString server, share, drive, name;
    CStringList directories;
    CString(c.path).SplitPath(server, share, drive, directories, name);
    EXPECT_EQ(S(server), c.server) << c.path;
    EXPECT_EQ(S(share), c.share) << c.path;
    EXPECT_EQ(S(drive), c.drive) << c.path;
    EXPECT_EQ(Strings(directories), c.directories) << c.path;
    EXPECT_EQ(S(name), c.name) << c.path;
    CString composed;
    CString::ComposePath(server, share, drive, directories, name, composed);
    EXPECT_EQ(S(composed), c.composed ? c.composed : c.path) << c.path;
  }

  CString server("keep"), share, drive("D"), name("n");
  CStringList directories;
  CString().SplitPath(server, share, drive, directories, name);  // an empty path changes nothing
  EXPECT_EQ(S(server), "keep");
  EXPECT_EQ(S(drive), "D");
  EXPECT_EQ(S(name), "n");
}

}  // namespace string_ops_test
