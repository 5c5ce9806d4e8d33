/*
 * Checks the XMPUtils conversions between text and numbers or Booleans, and its base-64 coding, by
 * comparing exact results and exact errors. The small helpers call one conversion each and copy
 * the pointer and length it hands back into a std::string, so expectations compare plain values.
 * Failing input goes through ErrorOf, which turns a thrown XMP_Error into one line holding its id
 * and message. The tests are independent of each other and do not initialise the toolkit.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <string>

#include "xmp/XMPUtils.h"
#include "xmp/XMP_Error.h"

namespace xmp_utils_test {

// "<id> <message>" of the error thrown by the action, or "no error".
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const XMP_Error& e) {
    // A null message becomes empty text, so the result is then the id and a blank. Exceptions of
    // another type are not caught here and reach the test framework.
    return std::to_string(e.id) + " " + (e.message ? e.message : "");
  }
  return "no error";
}

// The result is copied while the returned pointer is fresh, so two calls can be compared without
// the second touching the first. An error thrown by the conversion passes through to the caller,
// which wraps the call in ErrorOf.
std::string FromInt(XMP_Int32 value, XMP_StringPtr format) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen len = 0;
  XMPUtils::ConvertFromInt(value, format, &text, &len);
  return std::string(text, len);
}

std::string FromInt64(XMP_Int64 value, XMP_StringPtr format) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen len = 0;
  XMPUtils::ConvertFromInt64(value, format, &text, &len);
  return std::string(text, len);
}

std::string FromFloat(double value, XMP_StringPtr format) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen len = 0;
  XMPUtils::ConvertFromFloat(value, format, &text, &len);
  return std::string(text, len);
}

std::string Encode(const std::string& raw) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen len = 0;
  XMPUtils::EncodeToBase64(raw.data(), raw.size(), &text, &len);
  return std::string(text, len);
}

// Builds the string from pointer and length, since decoded bytes may include zeros: "/wD+" gives
// FF 00 FE, which a zero-terminated copy would cut after one byte.
std::string Decode(const std::string& encoded) {
  XMP_StringPtr raw = nullptr;
  XMP_StringLen len = 0;
  XMPUtils::DecodeFromBase64(encoded.data(), encoded.size(), &raw, &len);
  return std::string(raw, len);
}

TEST(XMPUtilsNumbers, TextToIntegers) {
  struct Case {
    const char* text;
    XMP_Int32 value;
  };
  // The prefix picks the base as in C, so "010" is octal 8. Hex may fill all 32 bits and wraps to
  // the signed value, which makes 0xFFFFFFFF equal -1, while decimal text must lie in the signed
  // range. Leading blanks are accepted.
  for (const Case& c :
       {Case{"010", 8}, Case{"0x1F", 31}, Case{"-42", -42}, Case{"2147483647", INT32_MAX},
        Case{"-2147483648", INT32_MIN}, Case{"0xFFFFFFFF", -1}, Case{" 7", 7}}) {
    EXPECT_EQ(XMPUtils::ConvertToInt(c.text), c.value) << c.text;
  }
  // A trailing blank is refused although a leading one is not. "09" fails because 9 is no octal
  // digit, and "0x100000000" because it needs 33 bits.
  for (const char* bad : {"12 ", "2147483648", "0x100000000", "abc", "0x", "09", "1.5"}) {
    EXPECT_EQ(ErrorOf([&] { XMPUtils::ConvertToInt(bad); }), "4 Invalid integer string") << bad;
  }

  // The 64-bit conversion follows the same rules with wider limits: 0x100000000, refused above, is
  // an ordinary value here.
  EXPECT_EQ(XMPUtils::ConvertToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(XMPUtils::ConvertToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(XMPUtils::ConvertToInt64("0xFFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(XMPUtils::ConvertToInt64("0x100000000"), INT64_C(0x100000000));
  EXPECT_EQ(ErrorOf([] { XMPUtils::ConvertToInt64("9223372036854775808"); }),
            "4 Invalid integer string");
  EXPECT_EQ(ErrorOf([] { XMPUtils::ConvertToInt64("5x"); }), "4 Invalid integer string");

  // Null and empty text are reported alike, with id 5, which keeps a missing value apart from a
  // malformed one with id 4.
  for (XMP_StringPtr empty : {static_cast<XMP_StringPtr>(nullptr), ""}) {
    EXPECT_EQ(ErrorOf([&] { XMPUtils::ConvertToInt(empty); }), "5 Empty convert-from string");
    EXPECT_EQ(ErrorOf([&] { XMPUtils::ConvertToInt64(empty); }), "5 Empty convert-from string");
    EXPECT_EQ(ErrorOf([&] { XMPUtils::ConvertToFloat(empty); }), "5 Empty convert-from string");
    EXPECT_EQ(ErrorOf([&] { XMPUtils::ConvertToBool(empty); }), "5 Empty convert-from string");
  }
}

TEST(XMPUtilsNumbers, TextToFloatUsesCConventionsWhateverTheLocale) {
  struct Case {
    const char* text;
    double value;
  };
  // Hexadecimal floats carry a power of two after the p: 0x1p4 is 1 * 16, and -0x1.8p1 is -(1.5 *
  // 2) = -3.
  const Case cases[] = {{"1.5", 1.5},  {"-2.25", -2.25}, {"+3", 3.0},        {"1e3", 1000.0},
                        {" 0.5", 0.5}, {"0x1p4", 16.0},  {"-0x1.8p1", -3.0}, {"7", 7.0}};
  // A locale with a decimal comma must not change how text is read.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  for (const Case& c : cases) EXPECT_EQ(XMPUtils::ConvertToFloat(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isinf(XMPUtils::ConvertToFloat("inf")));
  // The name was saved as a std::string because the text setlocale returns may be overwritten by
  // its next call.
  std::setlocale(LC_NUMERIC, saved.c_str());

  // "1e999" is too large for a double and is refused, although the word "inf" is accepted above.
  // The f suffix belongs to C source, not to the text of a number.
  for (const char* bad : {"1,5", "1.5 ", "--1", "+-1", "1e999", "x", "0x", "1.5f"}) {
    EXPECT_EQ(ErrorOf([&] { XMPUtils::ConvertToFloat(bad); }), "4 Invalid float string") << bad;
  }
}

TEST(XMPUtilsNumbers, TextToBool) {
  for (const char* text : {"TRUE", "True", "t", "T", "1"})
    EXPECT_TRUE(XMPUtils::ConvertToBool(text));
  for (const char* text : {"false", "FALSE", "f", "F", "0"})
    EXPECT_FALSE(XMPUtils::ConvertToBool(text));
  // Only whole words, single letters and the digits 1 and 0 count: "2" is not true for being
  // nonzero, and "tr" is not completed to "true".
  for (const char* bad : {"yes", "true ", "2", "tr"}) {
    EXPECT_EQ(ErrorOf([&] { XMPUtils::ConvertToBool(bad); }), "4 Invalid Boolean string") << bad;
  }
}

TEST(XMPUtilsNumbers, ValuesToText) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen len = 0;
  XMPUtils::ConvertFromBool(true, &text, &len);
  EXPECT_EQ(std::string(text, len), "True");
  XMPUtils::ConvertFromBool(false, &text, &len);
  EXPECT_EQ(std::string(text, len), "False");

  // An empty and a null format both select the default one.
  EXPECT_EQ(FromInt(-17, ""), "-17");
  EXPECT_EQ(FromInt(-17, nullptr), "-17");
  EXPECT_EQ(FromInt(255, "0x%04X"), "0x00FF");
  // "%%" prints a percent sign and takes no argument, so this format still holds one conversion.
  EXPECT_EQ(FromInt(5, "%+d%%"), "+5%");
  // The 32-bit value must be widened with its sign; otherwise -1 would print as 4294967295.
  EXPECT_EQ(FromInt(-1, "%lld"), "-1");
  EXPECT_EQ(FromInt64(INT64_MIN, ""), "-9223372036854775808");
  // 1 << 40 is 16 to the power of 10, hence a 1 followed by ten zeros in hex.
  EXPECT_EQ(FromInt64(INT64_C(1) << 40, "%llx"), "10000000000");
  EXPECT_EQ(FromFloat(1.5, ""), "1.500000");
  EXPECT_EQ(FromFloat(2.0 / 3.0, "%.3f"), "0.667");
  EXPECT_EQ(FromFloat(1234.5, "%g"), "1234.5");
  EXPECT_EQ(FromFloat(0.25, "%Le"), "2.500000e-01");
}

TEST(XMPUtilsNumbers, ClientFormatsMustHoldOneConversionOfTheRightKind) {
  // A format reaches printf-style code with exactly one argument. "%*d" and "%d %d" would read a
  // second one, "%s" would take the number for a pointer, and "%n" would write to memory instead
  // of printing.
  const char* badIntegerFormats[] = {"%s", "%n", "%*d", "%d %d", "no conversion",
                                     "%f", "%c", "%p",  "%",     "%1$d"};
  for (const char* format : badIntegerFormats) {
    EXPECT_EQ(ErrorOf([&] { FromInt(1, format); }), "4 Invalid format string") << format;
  }
  // A 64-bit value through a 32-bit conversion would lose digits.
  EXPECT_EQ(ErrorOf([] { FromInt64(1, "%d"); }), "4 Invalid format string");
  for (const char* format : {"%d", "%s", "%.*f", "%f%f", "%n"}) {
    EXPECT_EQ(ErrorOf([&] { FromFloat(1.0, format); }), "4 Invalid format string") << format;
  }
}

TEST(XMPUtilsNumbers, ResultsThatDoNotFitAreInternalFailures) {
  const std::string intError = ErrorOf([] { FromInt(1, "%200d"); });
  // rfind with position 0 tests for a prefix, so the message may go on after these words.
  EXPECT_EQ(intError.rfind("7 XMP_Enforce failed", 0), 0u) << intError;
  const std::string floatError = ErrorOf([] { FromFloat(1.0, "%.1000f"); });
  EXPECT_EQ(floatError.rfind("7 XMP_Enforce failed", 0), 0u) << floatError;
  // The largest double in %f still fits the float buffer.
  EXPECT_EQ(FromFloat(1.7976931348623157e308, "").size(), 316u);
}

TEST(XMPUtilsBase64, Encoding) {
  EXPECT_EQ(Encode(""), "");
  EXPECT_EQ(Encode("abc"), "YWJj");
  EXPECT_EQ(Encode("ab"), "YWI=");
  EXPECT_EQ(Encode("a"), "YQ==");
  EXPECT_EQ(Encode(std::string("\xFF\x00\xFE", 3)), "/wD+");

  // 57 bytes make one full line of 76 characters; the next group starts a new line.
  const std::string raw(60, 'x');
  // 60 bytes are 20 groups of three. The first 19 groups fill the 76 characters of a line, then
  // come the line feed and the last four characters, 81 in all.
  const std::string encoded = Encode(raw);
  ASSERT_EQ(encoded.size(), 76u + 1 + 4);
  EXPECT_EQ(encoded[76], '\n');
  EXPECT_EQ(encoded.find('\n'), 76u);
  EXPECT_EQ(Decode(encoded), raw);

  EXPECT_EQ(ErrorOf([] {
              XMP_StringPtr t;
              XMP_StringLen l;
              XMPUtils::EncodeToBase64(nullptr, 3, &t, &l);
            }),
            "4 Null raw data buffer");
}

TEST(XMPUtilsBase64, Decoding) {
  struct Case {
    const char* encoded;
    std::string raw;
  };
  const Case cases[] = {{"YWJj", "abc"},       {"YW Jj", "abc"},
                        {"YWI=", "ab"},        {"YQ==", "a"},
                        {"\tY Q\r\n= =", "a"}, {"", ""},
                        {" \n ", ""},          {"/wD+", std::string("\xFF\x00\xFE", 3)}};
  // Blanks, tabs and line ends are skipped wherever they stand, even between two padding signs,
  // and input made only of them decodes to nothing.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.encoded), c.raw) << c.encoded;

  struct Bad {
    const char* encoded;
    const char* error;
  };
  // Two messages are told apart. A character outside the alphabet, or a data character after
  // padding, is a bad character; input whose groups or padding do not come out even is a bad
  // string.
  const Bad bads[] = {
      {"YQ===", "4 Invalid encoded string"},
      {"Y===", "4 Invalid encoded string"},
      {"YWJ", "4 Invalid encoded string"},
      {"YQ=", "4 Invalid encoded string"},
      {"Y", "4 Invalid encoded string"},
      {"==", "4 Invalid encoded string"},
      {"YWJj=", "4 Invalid encoded string"},
      {"YW=j", "4 Invalid base-64 encoded character"},
      {"YQ==YQ==", "4 Invalid base-64 encoded character"},
      {"YW*j", "4 Invalid base-64 encoded character"},
      {"YWJ-", "4 Invalid base-64 encoded character"},
  };
  for (const Bad& b : bads) EXPECT_EQ(ErrorOf([&] { Decode(b.encoded); }), b.error) << b.encoded;

  EXPECT_EQ(ErrorOf([] {
              XMP_StringPtr t;
              XMP_StringLen l;
              XMPUtils::DecodeFromBase64(nullptr, 4, &t, &l);
            }),
            "4 Null encoded data buffer");
}

TEST(XMPUtilsBase64, DecodingStopsAtTheGivenLength) {
  // Only the first four characters are significant; what follows is not read.
  const char text[] = "YWJjYQ";
  XMP_StringPtr raw = nullptr;
  XMP_StringLen len = 0;
  XMPUtils::DecodeFromBase64(text, 4, &raw, &len);
  EXPECT_EQ(std::string(raw, len), "abc");

  // A failed decode keeps the previous result.
  EXPECT_NE(ErrorOf([] { Decode("Y"); }), "no error");
  // raw still points at the result of the earlier call, so this fails if the refused decode
  // touched that storage.
  EXPECT_EQ(std::string(raw, len), "abc");
}

}  // namespace xmp_utils_test
