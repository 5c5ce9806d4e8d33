/*
 * Writes numbers through a stack buffer and snprintf, and reads them back from text narrowed to
 * ASCII bytes. The integer parsers share ScanInteger, which yields sign and magnitude apart, and
 * each then fits that pair into its own type. Reals share one formatter and one strtod_l call. The
 * Local forms add a swap of the decimal mark, after formatting or before parsing.
 */
#include "ormund/core/CNumberText.h"

#include <locale.h>
#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ormund/core/CLocaleMarks.h"

namespace Ormund {

namespace {

// Numbers are formatted into a buffer of this size before they become text.
constexpr int kBufferSize = 256;

// n is snprintf's result: negative on failure, otherwise the full length wanted, which may exceed
// what was stored. The cap of 255 leaves out the terminating zero.
CString FromBuffer(const char* buffer, int n) {
  if (n < 0) return CString();
  return CString(buffer, n < kBufferSize ? n : kBufferSize - 1);
}

// The text as 7-bit bytes for the C-runtime parsers: anything outside ASCII
// can be neither white space nor part of a number.
std::string AsciiOf(const CString& text) {
  std::u16string wide;
  text.ToWideString(wide);
  std::string out;
  out.reserve(wide.size());
  for (char16_t u : wide) {
    if (u == 0) break;
    out.push_back(u < 0x80 ? static_cast<char>(u) : '\x7F');
  }
  return out;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Sign and magnitude of the leading decimal integer, the magnitude
// saturating at UINT64_MAX. False when there are no digits.
bool ScanInteger(const std::string& s, bool& negative, uint64_t& magnitude, bool& overflow) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  negative = false;
  // The increment consumes either sign; only a minus sets the flag.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  magnitude = 0;
  overflow = false;
  const size_t first = i;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const unsigned d = static_cast<unsigned>(s[i] - '0');
    // Tests before multiplying, so the product cannot wrap. With 1844674407370955161 gathered, a
    // next digit 5 just fits and a 6 saturates. Once saturated, every further digit lands here
    // again.
    if (magnitude > (UINT64_MAX - d) / 10) {
      overflow = true;
      magnitude = UINT64_MAX;
    } else if (!overflow) {
      magnitude = magnitude * 10 + d;
    }
  }
  // A sign without digits counts as no number.
  return i > first;
}

// Made once and kept, so that ParseReal expects "." whatever locale the process has set.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Scales, moves half a unit away from zero and cuts: 0.125 at precision 2 becomes 12.5, then 13,
// then 0.13; -0.125 gives -0.13.
long double Round(double value, int32_t precision) {
  const long double s = std::pow(10.0L, static_cast<long double>(precision));
  const long double x = value;
  if (x >= 0) return std::floor(x * s + 0.5L) / s;
  return std::ceil(x * s - 0.5L) / s;  // negative values and NaN
}

// When fixed is false, precision has no effect. In the fixed form 1e300 needs over 300 digits, so
// it falls through and comes out as "1e+300".
CString FormatLongDouble(long double value, int32_t precision, bool fixed) {
  char buffer[kBufferSize];
  if (fixed) {
    const int n = std::snprintf(buffer, sizeof buffer, "%.*Lf", static_cast<int>(precision), value);
    // Too long for the buffer (huge values): the general form still tells
    // the value instead of a cut-off row of digits.
    if (n >= 0 && n < kBufferSize) return FromBuffer(buffer, n);
  }
  // Thirteen digits hide binary noise: 0.1 + 0.2 shows as "0.3".
  const int n = std::snprintf(buffer, sizeof buffer, "%.13Lg", value);
  return FromBuffer(buffer, n);
}

}  // namespace

CString FormatLong(int32_t value) {
  char buffer[kBufferSize];
  return FromBuffer(buffer, std::snprintf(buffer, sizeof buffer, "%" PRId32, value));
}

CString FormatULong(uint32_t value) {
  char buffer[kBufferSize];
  return FromBuffer(buffer, std::snprintf(buffer, sizeof buffer, "%" PRIu32, value));
}

CString FormatInt64(int64_t value) {
  char buffer[kBufferSize];
  return FromBuffer(buffer, std::snprintf(buffer, sizeof buffer, "%" PRId64, value));
}

CString FormatUInt64(uint64_t value) {
  char buffer[kBufferSize];
  return FromBuffer(buffer, std::snprintf(buffer, sizeof buffer, "%" PRIu64, value));
}

CString FormatReal(double value) { return FormatLongDouble(value, 0, false); }

CString FormatRealFixed(double value, int32_t precision, bool fixed) {
  // A negative precision rounds to whole numbers, not to tens or hundreds.
  if (precision < 0) precision = 0;
  return FormatLongDouble(Round(value, precision), precision, fixed);
}

CString FormatRealWritten(double value, int32_t precision, bool fixed) {
  return FormatLongDouble(value, precision < 0 ? 0 : precision, fixed);
}

CString FormatLocalReal(double value) {
  CString text = FormatReal(value);
  // The swap edits the local text in place and returns a reference to it, which is copied into the
  // result.
  return LocalizeDecimalPoint(text);
}

CString FormatLocalRealFixed(double value, int32_t precision, bool fixed) {
  CString text = FormatRealFixed(value, precision, fixed);
  return LocalizeDecimalPoint(text);
}

int32_t ParseLong(const CString& text) {
  bool negative, overflow;
  uint64_t m;
  if (!ScanInteger(AsciiOf(text), negative, m, overflow)) return 0;
  // -2147483648 is caught by the comparison, because its magnitude does not fit an int32_t and
  // could not be negated after the cast.
  if (negative) return m >= 0x80000000u ? INT32_MIN : -static_cast<int32_t>(m);
  return m > 0x7FFFFFFFu ? INT32_MAX : static_cast<int32_t>(m);
}

uint32_t ParseULong(const CString& text) {
  bool negative, overflow;
  uint64_t m;
  if (!ScanInteger(AsciiOf(text), negative, m, overflow)) return 0;
  // The range test ignores the sign: "-1" gives 4294967295 by negation, and "-5000000000" gives
  // the same by saturation.
  if (m > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  // Like the C runtime, a minus sign negates in unsigned arithmetic.
  return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(m)) : static_cast<uint32_t>(m);
}

int64_t ParseInt64(const CString& text) {
  bool negative, overflow;
  uint64_t m;
  if (!ScanInteger(AsciiOf(text), negative, m, overflow)) return 0;
  if (negative) return m > static_cast<uint64_t>(INT64_MAX) ? INT64_MIN : -static_cast<int64_t>(m);
  return m > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(m);
}

uint64_t ParseUInt64(const CString& text) {
  bool negative, overflow;
  uint64_t m;
  if (!ScanInteger(AsciiOf(text), negative, m, overflow)) return 0;
  // The flag is needed because UINT64_MAX is also a valid magnitude: "-18446744073709551615"
  // negates to 1, while one digit more saturates.
  if (overflow) return UINT64_MAX;
  return negative ? 0 - m : m;
}

double ParseReal(const CString& text) {
  const std::string s = AsciiOf(text);
  // Whatever strtod takes is accepted, including "inf" and hexadecimal forms.
  return strtod_l(s.c_str(), nullptr, CLocale());
}

double ParseLocalReal(const CString& text) {
  // The swap works in place, so it gets a copy and the caller's text stays as it was.
  CString copy = text;
  return ParseReal(DelocalizeDecimalPoint(copy));
}

CString& LocalizeDecimalPoint(CString& text) {
  const CodePoint sep = DecimalSeparator();
  if (sep == '.') return text;
  CTextCursor at(text);
  // Searching back from the end finds the last point; text without one is left alone.
  at.ToEnd();
  if (at.FindBackward('.')) text.ReplaceWithChar(at, 1, sep, 1);
  return text;
}

CString& DelocalizeDecimalPoint(CString& text) {
  const CodePoint sep = DecimalSeparator();
  if (sep == '.') return text;
  CTextCursor at(text);
  at.ToEnd();
  // Text that has no user separator passes unchanged, so "3.5" still parses as 3.5 where the
  // separator is a comma.
  if (at.FindBackward(sep)) text.ReplaceWithChar(at, 1, '.', 1);
  return text;
}

}  // namespace Ormund
