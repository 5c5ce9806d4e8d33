/*
 * Converts booleans, integers and floating-point numbers to and from text, and bytes to and from
 * base 64. Text results are pointers into one of two long-lived strings, one for number and
 * boolean text and one shared by both base-64 directions, so a caller must copy a result before
 * the next call that writes the same string. Number formats from the caller pass through
 * ParseFormat, whose findings select the argument type handed to snprintf. Parsing functions throw
 * on empty, malformed or out-of-range text instead of returning a default.
 */
#include "xmp/XMPUtils.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "xmp/XMPUtils_Impl.h"
#include "xmp/XMP_Error.h"

// The string is created on first use and never deleted, so pointers into it stay usable even while
// static objects are being destroyed at exit.
std::string& XMPUtils_ConvertedValue() {
  static std::string* value = new std::string;
  return *value;
}

namespace {

std::string& Base64Result() {
  static std::string* value = new std::string;
  return *value;
}

// ---------------------------------------------------------------------------
// Client number formats. A format goes to snprintf only when it holds exactly
// one conversion of the value's kind, so it cannot read arguments that are not
// there or write through %n.

enum class FormatKind { Integer, Float };
enum class LengthModifier { None, Char, Short, Long, LongLong, Max, LongDouble };

struct FormatInfo {
  LengthModifier length = LengthModifier::None;
  bool isUnsigned = false;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Scans the whole format and reports the length and signedness of its single conversion. In
// "x=%08lx%%" it skips the literal text, takes 0 as a flag and 8 as the width, records Long and
// unsigned, and passes over "%%". A "*" width would need a further argument; it lands in conv and
// is refused.
bool ParseFormat(XMP_StringPtr format, FormatKind kind, FormatInfo* info) {
  int conversions = 0;
  for (const char* p = format; *p != 0; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    if (++conversions > 1) return false;
    while (*p != 0 && std::strchr("-+ #0", *p) != nullptr) ++p;
    while (IsDigit(*p)) ++p;
    if (*p == '.') {
      ++p;
      while (IsDigit(*p)) ++p;
    }
    LengthModifier length = LengthModifier::None;
    if (p[0] == 'h' && p[1] == 'h') {
      length = LengthModifier::Char;
      p += 2;
    } else if (p[0] == 'h') {
      length = LengthModifier::Short;
      ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
      length = LengthModifier::LongLong;
      p += 2;
    } else if (p[0] == 'l') {
      length = LengthModifier::Long;
      ++p;
    } else if (p[0] == 'j') {
      length = LengthModifier::Max;
      ++p;
    } else if (p[0] == 'L') {
      length = LengthModifier::LongDouble;
      ++p;
    }
    const char conv = *p;
    // The format ended inside a conversion. Returning here keeps the loop from stepping past the
    // terminator, and the strchr tests below need it too, since strchr finds a zero character in
    // any string.
    if (conv == 0) return false;
    if (kind == FormatKind::Integer) {
      if (std::strchr("diouxX", conv) == nullptr || length == LengthModifier::LongDouble)
        return false;
      info->isUnsigned = std::strchr("ouxX", conv) != nullptr;
    } else {
      if (std::strchr("fFeEgGaA", conv) == nullptr) return false;
      // For floating-point conversions "l" changes nothing and "L" calls for a long double, so
      // ConvertFromFloat has to look only for the latter.
      if (length != LengthModifier::None && length != LengthModifier::Long &&
          length != LengthModifier::LongDouble)
        return false;
    }
    info->length = length;
  }
  return conversions == 1;
}

[[noreturn]] void ThrowBadFormat() { XMP_Throw(kXMPError_BadArgument, "Invalid format string"); }

int PrintInteger(char* buffer, size_t size, XMP_StringPtr format, const FormatInfo& info,
                 XMP_Int64 value) {
  switch (info.length) {
    case LengthModifier::None:
    case LengthModifier::Char:
    case LengthModifier::Short:
      // Arguments narrower than int are promoted to int in a variadic call, so these three lengths
      // share one cast and snprintf does the narrowing. The cast also sets the digits of negative
      // values: -1 prints as ffffffff with "%x", but as sixteen f digits with "%llx".
      if (info.isUnsigned) return std::snprintf(buffer, size, format, unsigned(value));
      return std::snprintf(buffer, size, format, int(value));
    case LengthModifier::Long:
      if (info.isUnsigned) return std::snprintf(buffer, size, format, (unsigned long)(value));
      return std::snprintf(buffer, size, format, long(value));
    case LengthModifier::LongLong:
      if (info.isUnsigned) return std::snprintf(buffer, size, format, (unsigned long long)(value));
      return std::snprintf(buffer, size, format, (long long)(value));
    case LengthModifier::Max:
      if (info.isUnsigned) return std::snprintf(buffer, size, format, uintmax_t(value));
      return std::snprintf(buffer, size, format, intmax_t(value));
    case LengthModifier::LongDouble:
      break;
  }
  return -1;
}

void StoreResult(const char* buffer, int count, XMP_StringPtr* strValue, XMP_StringLen* strSize) {
  std::string& result = XMPUtils_ConvertedValue();
  result.assign(buffer, size_t(count));
  *strValue = result.c_str();
  *strSize = result.size();
}

// A 64-bit value formatted for either integer width. A narrower width than
// the value's own would silently drop digits, so it is refused.
void ConvertIntegerToText(XMP_Int64 value, bool is64, XMP_StringPtr format,
                          XMP_StringPtr defaultFormat, XMP_StringPtr* strValue,
                          XMP_StringLen* strSize) {
  if (format == nullptr || *format == 0) format = defaultFormat;
  FormatInfo info;
  if (!ParseFormat(format, FormatKind::Integer, &info)) ThrowBadFormat();
  if (is64) {
    // "%d" is refused for a 64-bit value, and "%ld" is accepted only on platforms where long has
    // eight bytes.
    const bool wide = info.length == LengthModifier::LongLong ||
                      info.length == LengthModifier::Max ||
                      (info.length == LengthModifier::Long && sizeof(long) >= 8);
    if (!wide) ThrowBadFormat();
  }
  char buffer[100];
  const int count = PrintInteger(buffer, sizeof(buffer), format, info, value);
  // snprintf returns the length the full text needs, not what it wrote. "%200d" gives 200, which
  // is not below 100, so cut-off text is never stored.
  XMP_Enforce((count >= 0) && (size_t(count) < sizeof(buffer)));
  StoreResult(buffer, count, strValue, strSize);
}

void CheckNotEmpty(XMP_StringPtr strValue) {
  if (strValue == nullptr || *strValue == 0)
    XMP_Throw(kXMPError_BadValueText, "Empty convert-from string");
}

[[noreturn]] void ThrowBadInteger() { XMP_Throw(kXMPError_BadArgument, "Invalid integer string"); }

// Selects the unsigned reading, which lets hex text fill the whole bit pattern. Only a lower-case
// x at the very start counts; "0X1F" or "-0x1F" is still read as hex, but within the signed range.
bool StartsWithHexPrefix(XMP_StringPtr s) { return s[0] == '0' && s[1] == 'x'; }

}  // namespace

// ---------------------------------------------------------------------------

void XMPUtils::ConvertFromBool(bool binValue, XMP_StringPtr* strValue, XMP_StringLen* strSize) {
  const char* text = binValue ? "True" : "False";
  StoreResult(text, int(std::strlen(text)), strValue, strSize);
}

void XMPUtils::ConvertFromInt(XMP_Int32 binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                              XMP_StringLen* strSize) {
  ConvertIntegerToText(binValue, false, format, "%d", strValue, strSize);
}

void XMPUtils::ConvertFromInt64(XMP_Int64 binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                                XMP_StringLen* strSize) {
  ConvertIntegerToText(binValue, true, format, "%lld", strValue, strSize);
}

void XMPUtils::ConvertFromFloat(double binValue, XMP_StringPtr format, XMP_StringPtr* strValue,
                                XMP_StringLen* strSize) {
  if (format == nullptr || *format == 0) format = "%f";
  FormatInfo info;
  if (!ParseFormat(format, FormatKind::Float, &info)) ThrowBadFormat();
  char buffer[1000];
  int count;
  if (info.length == LengthModifier::LongDouble)
    count = std::snprintf(buffer, sizeof(buffer), format, (long double)(binValue));
  else
    count = std::snprintf(buffer, sizeof(buffer), format, binValue);
  XMP_Enforce((count >= 0) && (size_t(count) < sizeof(buffer)));
  StoreResult(buffer, count, strValue, strSize);
}

bool XMPUtils::ConvertToBool(XMP_StringPtr strValue) {
  CheckNotEmpty(strValue);
  std::string text(strValue);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (text == "true" || text == "t" || text == "1") return true;
  if (text == "false" || text == "f" || text == "0") return false;
  XMP_Throw(kXMPError_BadArgument, "Invalid Boolean string");
}

XMP_Int32 XMPUtils::ConvertToInt(XMP_StringPtr strValue) {
  CheckNotEmpty(strValue);
  char* end = nullptr;
  // The strto functions set errno on overflow but do not clear it, so an old ERANGE would make
  // valid text fail.
  errno = 0;
  XMP_Int32 result;
  if (StartsWithHexPrefix(strValue)) {
    const unsigned long value = std::strtoul(strValue, &end, 0);
    // The second test matters where unsigned long has 64 bits. "0xFFFFFFFF" just passes and
    // becomes -1 through the 32-bit casts, while "0x100000000" is refused.
    if (errno == ERANGE || value > 0xFFFFFFFFul) ThrowBadInteger();
    result = XMP_Int32(XMP_Uns32(value));
  } else {
    // Base 0 lets the text choose its base, so a leading zero means octal and "010" gives 8.
    const long value = std::strtol(strValue, &end, 0);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) ThrowBadInteger();
    result = XMP_Int32(value);
  }
  // Rejects trailing characters, as in "12abc", where end points at the a. Text without digits
  // fails here too, because end then stays at the start of a string known not to be empty.
  if (*end != 0) ThrowBadInteger();
  return result;
}

XMP_Int64 XMPUtils::ConvertToInt64(XMP_StringPtr strValue) {
  CheckNotEmpty(strValue);
  char* end = nullptr;
  errno = 0;
  XMP_Int64 result;
  if (StartsWithHexPrefix(strValue)) {
    // The full 64-bit pattern is accepted, so sixteen F digits after the prefix give -1.
    const unsigned long long value = std::strtoull(strValue, &end, 0);
    if (errno == ERANGE) ThrowBadInteger();
    result = XMP_Int64(XMP_Uns64(value));
  } else {
    const long long value = std::strtoll(strValue, &end, 0);
    if (errno == ERANGE) ThrowBadInteger();
    result = XMP_Int64(value);
  }
  if (*end != 0) ThrowBadInteger();
  return result;
}

// Read with std::from_chars, which always uses the "C" conventions, so the
// process's locale is never switched while other threads run.
double XMPUtils::ConvertToFloat(XMP_StringPtr strValue) {
  CheckNotEmpty(strValue);
  const char* p = strValue;
  const char* end = strValue + std::strlen(strValue);
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;  // leading space, as strtod
  bool negative = false;
  // from_chars takes a minus but no plus, so the sign is read by hand. A second sign is then
  // refused, or "+-5" would pass as -5.
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (*p == '+' || *p == '-') XMP_Throw(kXMPError_BadArgument, "Invalid float string");
  std::chars_format form = std::chars_format::general;
  // from_chars wants hex digits without their prefix, so it is stepped over here. "0x1.8p1" is
  // read as 1.5 times 2, which is 3.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    form = std::chars_format::hex;
    p += 2;
    if (*p == '+' || *p == '-') XMP_Throw(kXMPError_BadArgument, "Invalid float string");
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(p, end, value, form);
  // Covers three failures: no number at all, a value out of range such as "1e999", and leftover
  // characters, including trailing spaces.
  if (ec != std::errc() || ptr != end) XMP_Throw(kXMPError_BadArgument, "Invalid float string");
  return negative ? -value : value;
}

// ---------------------------------------------------------------------------
// Base 64.

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a base-64 character, -1 for white space to skip, -2 for anything
// outside the alphabet, -3 for the pad character.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return -1;
  if (c == '=') return -3;
  return -2;
}

}  // namespace

void XMPUtils::EncodeToBase64(XMP_StringPtr rawStr, XMP_StringLen rawLen, XMP_StringPtr* encodedStr,
                              XMP_StringLen* encodedLen) {
  if (rawStr == nullptr && rawLen != 0) XMP_Throw(kXMPError_BadArgument, "Null raw data buffer");
  std::string& out = Base64Result();
  out.clear();
  if (rawLen > 0) {
    // Three bytes, or a shorter remainder, make four characters, and a line holds 19 such groups,
    // which bounds the newlines.
    const size_t groups = (rawLen + 2) / 3;
    out.reserve(groups * 4 + groups / 19 + 1);
  }
  const auto* in = reinterpret_cast<const unsigned char*>(rawStr);
  size_t lineLength = 0;
  for (size_t i = 0; i < rawLen; i += 3) {
    // Tested before a group is written, so a newline only ever separates lines: 57 bytes give 76
    // characters and no newline, 58 bytes give 76, a newline and 4 more.
    if (lineLength >= 76) {
      out.push_back('\n');
      lineLength = 0;
    }
    const size_t left = rawLen - i;
    // Up to three bytes are packed into 24 bits and cut into four 6-bit indexes. The single byte M
    // (0x4D) gives 19 and 16, so the result is "TQ==", with pads for the absent bytes.
    XMP_Uns32 bits = XMP_Uns32(in[i]) << 16;
    if (left > 1) bits |= XMP_Uns32(in[i + 1]) << 8;
    if (left > 2) bits |= in[i + 2];
    out.push_back(kBase64Alphabet[(bits >> 18) & 0x3F]);
    out.push_back(kBase64Alphabet[(bits >> 12) & 0x3F]);
    out.push_back(left > 1 ? kBase64Alphabet[(bits >> 6) & 0x3F] : '=');
    out.push_back(left > 2 ? kBase64Alphabet[bits & 0x3F] : '=');
    lineLength += 4;
  }
  *encodedStr = out.c_str();
  *encodedLen = out.size();
}

void XMPUtils::DecodeFromBase64(XMP_StringPtr encodedStr, XMP_StringLen encodedLen,
                                XMP_StringPtr* rawStr, XMP_StringLen* rawLen) {
  if (encodedStr == nullptr && encodedLen != 0)
    XMP_Throw(kXMPError_BadArgument, "Null encoded data buffer");
  // Decoding into a local string leaves the shared result untouched if the input is refused, and
  // lets encodedStr point into that shared string.
  std::string decoded;
  decoded.reserve(encodedLen / 4 * 3 + 3);
  XMP_Uns32 bits = 0;
  size_t dataChars = 0;
  size_t padChars = 0;
  for (size_t i = 0; i < encodedLen; ++i) {
    const int v = Base64Value(static_cast<unsigned char>(encodedStr[i]));
    if (v == -1) continue;
    if (v == -3) {
      ++padChars;
      continue;
    }
    // Once a pad has been seen, only more pads or white space may follow, so "TQ==TQ==" is
    // refused.
    if (v == -2 || padChars > 0)
      XMP_Throw(kXMPError_BadArgument, "Invalid base-64 encoded character");
    bits = (bits << 6) | XMP_Uns32(v);
    ++dataChars;
    if (dataChars % 4 == 0) {
      decoded.push_back(char((bits >> 16) & 0xFF));
      decoded.push_back(char((bits >> 8) & 0xFF));
      decoded.push_back(char(bits & 0xFF));
      bits = 0;
    }
  }
  // The final group ends in at most two pad characters, and the significant
  // characters with their padding form whole groups of four.
  if (padChars > 2 || (dataChars + padChars) % 4 != 0)
    XMP_Throw(kXMPError_BadArgument, "Invalid encoded string");
  // Two leftover characters carry 12 bits, of which the low 4 are filler: "TQ==" gives 19 * 64 +
  // 16 = 1232, and shifting by 4 yields 77, the letter M. Three carry 18 bits with 2 of filler.
  // One leftover character would need three pads and was refused above.
  switch (dataChars % 4) {
    case 2:
      decoded.push_back(char((bits >> 4) & 0xFF));
      break;
    case 3:
      decoded.push_back(char((bits >> 10) & 0xFF));
      decoded.push_back(char((bits >> 2) & 0xFF));
      break;
    default:
      break;
  }
  std::string& out = Base64Result();
  out.swap(decoded);
  *rawStr = out.c_str();
  *rawLen = out.size();
}
