#include "platform/collation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

namespace collation_test {

using platform::CollationLocale;

struct OrderCase {
  std::u16string a;
  std::u16string b;
  uint32_t flags;
  int order;
};

// Each pair compared as texts and through their sort keys, both ways.
TEST(Collation, TextsAndTheirKeysCompareAlike) {
  const std::u16string acutes = u"\u0301\u0301\u0301\u0301";
  const OrderCase cases[] = {
      {u"", u"", 0, 0},
      {u"", u"a", 0, -1},
      {u"a", u"ab", 0, -1},  // a text before any longer one it begins
      {u"b", u"ab", 0, 1},
      {u"a", u"A", 0, -1},  // lower case first
      {u"a", u"A", platform::kCompareIgnoreCase, 0},
      {u"cafe", u"caf\u00E9", 0, -1},           // accents after base letters
      {u"Resume", u"r\u00E9sum\u00E9", 0, -1},  // accents before case
      {u"r\u00E9sume", u"resum\u00E9", 0, 1},
      {u"caf\u00E9", u"cafe", platform::kCompareIgnoreNonSpace, 0},
      {u"-", u"1", 0, -1},  // punctuation, digits, letters
      {u"9", u"a", 0, -1},
      {u"\u00E6", u"ae", 0, 0},  // characters that sort as two
      {u"Stra\u00DFe", u"Strasse", 0, 0},
      {u"\uFF21", u"A", 0, 1},  // full width after its half-width form
      {u"\uFF21", u"A", platform::kCompareIgnoreWidth, 0},
      // Many marks weigh more than any letter; the base letters still
      // decide first.
      {u"a" + acutes, u"ab", 0, -1},
      {u"ab", u"a" + acutes, 0, 1},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(std::string(c.a.begin(), c.a.end()) + " / " + std::string(c.b.begin(), c.b.end()));
    const auto locale = CollationLocale::System;
    EXPECT_EQ(platform::CompareText(locale, c.flags, c.a, c.b), c.order);
    EXPECT_EQ(platform::CompareText(locale, c.flags, c.b, c.a), -c.order);
    const platform::SortKey a = platform::MakeSortKey(locale, c.flags, c.a);
    const platform::SortKey b = platform::MakeSortKey(locale, c.flags, c.b);
    EXPECT_EQ(platform::CompareSortKeys(a, b), c.order);
    EXPECT_EQ(platform::CompareSortKeys(b, a), -c.order);
    EXPECT_EQ(a < b, c.order < 0);
  }
}

}  // namespace collation_test
