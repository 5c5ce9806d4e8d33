/*
 * Checks the conversion of numbers to text and back, first with a full stop as decimal separator
 * and then with the user's own. The local functions depend on a separator held as global state,
 * which ScopedSeparator sets for the length of a block. The last tests set LC_ALL, read the marks
 * the platform reports, and follow them through LocaleMarksFrom, where a mark the locale leaves
 * out falls back to a default.
 */
#include "env_guard.h"
#include "ormund/core/CNumberText.h"
#include "platform/numformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace number_text_test {

using namespace Ormund;

std::string Text(const CString& s) { return s.ToStdString(); }

// Sets the decimal separator for one test and puts "." back after.
class ScopedSeparator {
 public:
  // The destructor always sets '.', not the separator that was there before, so nesting two of
  // these would not bring the outer one back.
  explicit ScopedSeparator(CodePoint c) { SetDecimalSeparator(c); }
  ~ScopedSeparator() { SetDecimalSeparator('.'); }
};

TEST(NumberText, Integers) {
  // The smallest int is written as a subtraction because 2147483648 alone does not fit an int, and
  // the minus sign is applied only after the literal is read.
  EXPECT_EQ(Text(FormatLong(-2147483647 - 1)), "-2147483648");
  EXPECT_EQ(Text(FormatULong(4294967295u)), "4294967295");
  EXPECT_EQ(Text(FormatInt64(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(Text(FormatUInt64(18446744073709551615ull)), "18446744073709551615");
}

TEST(NumberText, RealsRoundHalvesAwayFromZero) {
  struct Case {
    double value;
    int32_t precision;
    bool fixed;
    const char* text;
  };
  // With fixed set, the precision is the number of digits printed, so 1.0 at 3 gives "1.000".
  // Without it the precision only rounds, and trailing zeros go, so the same value gives "1". 2.5
  // and 0.125 are exact in binary and therefore true halves.
  const Case cases[] = {
      {2.5, 0, true, "3"},
      {-2.5, 0, true, "-3"},
      {0.125, 2, true, "0.13"},
      {-0.125, 2, true, "-0.13"},
      {1.0, 3, true, "1.000"},
      {1.23456, 2, false, "1.23"},  // rounded, then the general form
      {1.0, 3, false, "1"},
      {1e300, 2, true, "1e+300"},  // too long for fixed digits: general form
      // Scaled in extended precision, 0.15 stays a hair below 1.5 tenths.
      {0.15, 1, true, "0.1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(FormatRealFixed(c.value, c.precision, c.fixed)), c.text)
        << c.value << " " << c.precision;
  EXPECT_EQ(Text(FormatReal(0.1)), "0.1");
  // A third is cut short of the digits a double needs, so text from FormatReal need not parse back
  // to the same value.
  EXPECT_EQ(Text(FormatReal(1.0 / 3.0)), "0.3333333333333");
  EXPECT_EQ(Text(FormatReal(-1e-20)), "-1e-20");
}

TEST(NumberText, ParsingIntegers) {
  struct Case {
    const char* text;
    int32_t asLong;
    uint32_t asULong;
    int64_t asInt64;
    uint64_t asUInt64;
  };
  // Parsing skips leading white space, takes one optional sign directly before the digits, and
  // stops at the first other character; without digits the result is 0. For the unsigned types a
  // minus wraps: -17 gives 4294967296 - 17 = 4294967279. Signed results are clamped to the nearer
  // end, but an unsigned magnitude that is too large gives the maximum even after a minus, as the
  // "-99999999999999999999" row shows.
  const Case cases[] = {
      {"42", 42, 42, 42, 42},
      {"  \t-17xyz", -17, 4294967279u, -17, 18446744073709551599ull},
      {"+8", 8, 8, 8, 8},
      {"abc", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"- 5", 0, 0, 0, 0},
      {"3000000000", 2147483647, 3000000000u, 3000000000, 3000000000u},
      {"-3000000000", -2147483647 - 1, 1294967296u, -3000000000, 18446744070709551616ull},
      {"99999999999999999999", 2147483647, 4294967295u, std::numeric_limits<int64_t>::max(),
       std::numeric_limits<uint64_t>::max()},
      {"-99999999999999999999", -2147483647 - 1, 4294967295u, std::numeric_limits<int64_t>::min(),
       std::numeric_limits<uint64_t>::max()},
      {"12.9", 12, 12, 12, 12},
  };
  for (const Case& c : cases) {
    const CString s(c.text);
    EXPECT_EQ(ParseLong(s), c.asLong) << c.text;
    EXPECT_EQ(ParseULong(s), c.asULong) << c.text;
    EXPECT_EQ(ParseInt64(s), c.asInt64) << c.text;
    EXPECT_EQ(ParseUInt64(s), c.asUInt64) << c.text;
  }
  // Non-ASCII characters are neither white space nor digits.
  EXPECT_EQ(ParseLong(CString(u"\u00A012")), 0);
}

TEST(NumberText, ParsingReals) {
  // The exponent belongs to the number, and parsing ends at the first character that cannot
  // continue it, here the "k".
  EXPECT_EQ(ParseReal(CString(" 1.5e3kg")), 1500.0);
  EXPECT_EQ(ParseReal(CString("-.25")), -0.25);
  EXPECT_EQ(ParseReal(CString("x1")), 0.0);
  EXPECT_EQ(ParseReal(CString("1,5")), 1.0);  // the comma is not a decimal point here
}

TEST(NumberText, LocalDecimalPoint) {
  {
    // Each block limits the life of its separator, so the next one starts from '.' again.
    ScopedSeparator comma(',');
    EXPECT_EQ(Text(FormatLocalReal(1.5)), "1,5");
    // Rounding comes first, then the separator: -2.25 at one digit is a half and becomes -2.3,
    // shown as "-2,3".
    EXPECT_EQ(Text(FormatLocalRealFixed(-2.25, 1, true)), "-2,3");
    EXPECT_EQ(ParseLocalReal(CString("1,5")), 1.5);
    // Only the last occurrence changes.
    CString t("1.2.3");
    EXPECT_EQ(Text(LocalizeDecimalPoint(t)), "1.2,3");
    CString u("1,2,3");
    EXPECT_EQ(Text(DelocalizeDecimalPoint(u)), "1,2.3");
  }
  {
    ScopedSeparator dot('.');
    EXPECT_EQ(Text(FormatLocalReal(1.5)), "1.5");
    CString t("1,5");
    // When the separator is already '.', there is nothing to translate and the comma stays.
    EXPECT_EQ(Text(DelocalizeDecimalPoint(t)), "1,5");
    EXPECT_EQ(ParseLocalReal(CString("1.5")), 1.5);
  }
  {
    ScopedSeparator arabic(0x066B);  // a separator outside ASCII
    // Compared as CString because the separator lies outside ASCII.
    EXPECT_EQ(FormatLocalReal(0.5), CString(u"0\u066B5"));
    EXPECT_EQ(ParseLocalReal(CString(u"0\u066B5")), 0.5);
  }
}

TEST(NumberText, UserSeparatorOfTheCLocaleIsAFullStop) {
  const twtest::ScopedEnv all("LC_ALL", "C");
  EXPECT_EQ(platform::UserDecimalSeparator(), U'.');
  // Both objects set the same variable, and they are destroyed in reverse order, this one first.
  const twtest::ScopedEnv unknown("LC_ALL", "xx_NOWHERE.UTF-8");
  EXPECT_EQ(platform::UserDecimalSeparator(), U'.');  // a locale that is not there
}

TEST(NumberText, LocaleMarksKeepTheirDefaultsWhereTheLocaleGivesNone) {
  platform::LocaleMarks locale;
  // Nothing has been set in the platform's marks yet, so the four values below are the defaults.
  CLocaleMarks marks = LocaleMarksFrom(locale);
  EXPECT_EQ(marks.decimalSeparator, CodePoint('.'));
  EXPECT_EQ(marks.thousandsSeparator, CodePoint(','));
  EXPECT_EQ(marks.positiveSign, CodePoint('+'));
  EXPECT_EQ(marks.negativeSign, CodePoint('-'));

  // An empty negative sign keeps '-'; the others take the locale's.
  locale.decimalSeparator = U',';
  locale.thousandsSeparator = 0x202F;
  locale.positiveSign = 0x2795;
  marks = LocaleMarksFrom(locale);
  EXPECT_EQ(marks.decimalSeparator, CodePoint(','));
  EXPECT_EQ(marks.thousandsSeparator, CodePoint(0x202F));
  EXPECT_EQ(marks.positiveSign, CodePoint(0x2795));
  EXPECT_EQ(marks.negativeSign, CodePoint('-'));
  // Once the locale does give a negative sign, it replaces '-' like the other marks.
  locale.negativeSign = 0x2212;
  EXPECT_EQ(LocaleMarksFrom(locale).negativeSign, CodePoint(0x2212));
}

TEST(NumberText, TheKeptMarksAndThePercentSign) {
  EXPECT_EQ(PercentSign(), CodePoint('%'));
  // The C locale of the tests gives no thousands separator and no signs.
  const twtest::ScopedEnv all("LC_ALL", "C");
  const platform::LocaleMarks c = platform::UserLocaleMarks();
  EXPECT_EQ(c.decimalSeparator, U'.');
  // The platform reports a missing sign as 0; the '-' expected from NegativeSign below is the
  // default put in its place.
  EXPECT_EQ(c.negativeSign, U'\0');
  EXPECT_EQ(NegativeSign(), CodePoint('-'));
  EXPECT_EQ(PositiveSign(), CodePoint('+'));
  // Kept for the run: a later locale changes nothing.
  const twtest::ScopedEnv unknown("LC_ALL", "xx_NOWHERE.UTF-8");
  EXPECT_EQ(NegativeSign(), CodePoint('-'));
}

}  // namespace number_text_test
