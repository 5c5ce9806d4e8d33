/*
 * Turns UTF-16 text into lists of weights and compares those, so direct comparison and stored sort
 * keys give the same order. MakeKeys decodes each character, folds width and separates accents,
 * and AddElement appends one weight to each of three levels. MakeSortKey joins the levels, and the
 * first difference found in CompareSequences decides. The case mapping at the end shares ToUpper
 * and ToLower but works on single units.
 */
#include "platform/collation.h"

#include <locale.h>
#include <clocale>
#include <cwctype>
#include <vector>

namespace platform {

namespace {

// Unicode character classes come from the C library's UTF-8 locale; when
// it is missing, the fallbacks cover ASCII and Latin-1.
locale_t UnicodeLocale() {
  // Opened once, on first use, and kept for the life of the process. If that fails the null stays,
  // and the callers use their fallback ranges from then on.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return l;
  }();
  return loc;
}

char32_t ToLower(char32_t c) {
  if (locale_t l = UnicodeLocale()) return char32_t(towlower_l(wint_t(c), l));
  // In these ranges the two cases lie 0x20 apart. 0xD7 is the multiplication sign and has no case.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return c;
}

char32_t ToUpper(char32_t c) {
  if (locale_t l = UnicodeLocale()) return char32_t(towupper_l(wint_t(c), l));
  // The range stops at 0xFE because the capital of 0xFF lies outside Latin-1; 0xF7 is the division
  // sign.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  return c;
}

bool IsLetter(char32_t c) {
  if (locale_t l = UnicodeLocale()) return iswalpha_l(wint_t(c), l) != 0;
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

bool IsCombiningMark(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

// Base letters of U+00C0..U+017F; '*' marks a character that is its own base.
constexpr char kLatinBase[] =
    "AAAAAA*CEEEEIIII"   // C0
    "DNOOOOO*OUUUUY**"   // D0
    "aaaaaa*ceeeeiiii"   // E0
    "dnooooo*ouuuuy*y"   // F0
    "AaAaAaCcCcCcCcDd"   // 100
    "DdEeEeEeEeEeGgGg"   // 110
    "GgGgHhHhIiIiIiIi"   // 120
    "Ii**JjKk*LlLlLlL"   // 130
    "lLlNnNnNn***OoOo"   // 140
    "Oo**RrRrRrSsSsSs"   // 150
    "SsTtTtTtUuUuUuUu"   // 160
    "UuUuWwYyYZzZzZzs";  // 170

// Characters that sort as two letters.
struct Expansion {
  char32_t c;
  char first, second;
};
constexpr Expansion kExpansions[] = {
    {0xC6, 'A', 'E'},  {0xE6, 'a', 'e'},  {0xDF, 's', 's'},  {0x132, 'I', 'J'},
    {0x133, 'i', 'j'}, {0x152, 'O', 'E'}, {0x153, 'o', 'e'},
};

// The three lists grow together, one entry each per element. Adding to only one would break the
// level alignment that MakeSortKey relies on.
struct Keys {
  std::vector<uint32_t> primary;
  std::vector<uint32_t> secondary;
  std::vector<uint32_t> tertiary;
};

uint32_t PrimaryWeight(char32_t base) {
  char32_t lower = ToLower(base);
  uint32_t group = IsLetter(base) ? 3 : IsDigit(base) ? 2 : 1;
  // A code point needs at most 21 bits, so the group above bit 22 outranks it: "1" gives 0x800031,
  // and "a" and "A" both give 0xC00061. The group is at least 1, which keeps 0 free as the level
  // terminator.
  return (group << 22) | uint32_t(lower & 0x3FFFFF);
}

void AddElement(Keys& k, char32_t original, char32_t base, uint32_t accent, uint32_t flags,
                bool wide) {
  k.primary.push_back(PrimaryWeight(base));
  k.secondary.push_back(accent);
  uint32_t t = 0;
  // Bit 0 marks a capital and bit 1 a full-width form, so "a" is 0, "A" 1, full-width "a" 2 and
  // full-width "A" 3; the smaller sorts first.
  if (!(flags & kCompareIgnoreCase) && ToLower(original) != original) t |= 1;
  if (wide) t |= 2;
  k.tertiary.push_back(t);
}

Keys MakeKeys(std::u16string_view text, uint32_t flags) {
  Keys k;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Only a complete pair is joined, D83D DE00 becoming 0x1F600; a lone surrogate goes on as a
    // character of its own.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    bool wide = false;
    // Full-width forms move to ASCII, U+FF21 less 0xFEE0 being 0x41. The width is remembered for
    // the third level unless the flags ignore it.
    if (c >= 0xFF01 && c <= 0xFF5E) {
      c -= 0xFEE0;
      wide = !(flags & kCompareIgnoreWidth);
    } else if (c == 0x3000) {
      c = 0x20;
      wide = !(flags & kCompareIgnoreWidth);
    }
    if (IsCombiningMark(c)) {
      if (flags & kCompareIgnoreNonSpace) continue;
      // A mark at the start has no letter to modify, so it becomes an element of its own with base
      // 0.
      if (k.secondary.empty()) {
        AddElement(k, c, 0, c, flags, false);
      } else {
        // Folds the mark into the preceding element's accent without adding an element: "e" and
        // U+0301 give 0 * 31 + 0x301 = 0x301. The factor makes the order of several marks count,
        // and unsigned overflow just wraps.
        k.secondary.back() = k.secondary.back() * 31 + uint32_t(c);
      }
      continue;
    }
    bool expanded = false;
    for (const Expansion& e : kExpansions) {
      if (e.c == c) {
        // Each letter is passed as its own original with no accent, so U+00C6 gets the same
        // weights as "AE" at all levels.
        AddElement(k, e.first, char32_t(e.first), 0, flags, wide);
        AddElement(k, e.second, char32_t(e.second), 0, flags, wide);
        expanded = true;
        break;
      }
    }
    if (expanded) continue;
    char32_t base = c;
    uint32_t accent = 0;
    if (c >= 0xC0 && c <= 0x17F && kLatinBase[c - 0xC0] != '*') {
      base = char32_t(kLatinBase[c - 0xC0]);
      // The lower-case form serves as the accent, so U+00C9 and U+00E9 both get 0xE9 and differ
      // only in the case level.
      if (ToLower(base) != ToLower(c)) accent = uint32_t(ToLower(c));
    }
    // Only the accent is zeroed; the element is still added, so the levels keep equal lengths.
    if (flags & kCompareIgnoreNonSpace) accent = 0;
    AddElement(k, c, base, accent, flags, wide);
  }
  return k;
}

int CompareSequences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <char32_t (*Map)(char32_t)>
void MapUnits(char16_t* units, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char32_t m = Map(c);
    if (m <= 0xFFFF && !(m >= 0xD800 && m <= 0xDFFF)) units[i] = char16_t(m);
  }
}

}  // namespace

int CompareText(CollationLocale locale, uint32_t flags, std::u16string_view a,
                std::u16string_view b) {
  // For "cote" and "cot" plus U+00E9 the primaries match, and the last accent, 0 against 0xE9,
  // gives -1.
  return CompareSortKeys(MakeSortKey(locale, flags, a), MakeSortKey(locale, flags, b));
}

// The three levels one after another, each closed by a 0. Every primary
// weight is above 0, so a text whose primaries begin another's sorts first;
// texts with equal primaries have levels of equal lengths, so the later
// levels line up.
SortKey MakeSortKey(CollationLocale, uint32_t flags, std::u16string_view text) {
  const Keys k = MakeKeys(text, flags);
  SortKey key;
  // "aB" becomes 0xC00061, 0xC00062, 0, then 0, 0, 0, then 0, 1, 0: nine entries, the 2 * 3 + 3
  // reserved here.
  key.reserve(k.primary.size() * 3 + 3);
  key.insert(key.end(), k.primary.begin(), k.primary.end());
  key.push_back(0);
  key.insert(key.end(), k.secondary.begin(), k.secondary.end());
  key.push_back(0);
  key.insert(key.end(), k.tertiary.begin(), k.tertiary.end());
  key.push_back(0);
  return key;
}

int CompareSortKeys(const SortKey& a, const SortKey& b) { return CompareSequences(a, b); }

void UpperCaseUtf16(char16_t* units, size_t count) { MapUnits<ToUpper>(units, count); }

void LowerCaseUtf16(char16_t* units, size_t count) { MapUnits<ToLower>(units, count); }

}  // namespace platform
