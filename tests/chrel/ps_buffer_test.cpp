/*
 * Checks the exact bytes a PostScript text writer produces, together with its length count and its
 * overflow error. Single values go through Written, which lets a lambda write into a 4096-byte
 * buffer and returns the text up to Length(). WriteSample is one fixed sequence run with no
 * memory, with ample memory and with one byte too few, so that the results can be compared.
 */
#include "chrel/text/chrel_ps_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel_fixture.h"

namespace ps_buffer_test {

using chrel::ChrelPSBuffer;
using chreltest::CodeOf;

// Writes through `write` into a large buffer and returns the text.
template <class F>
std::string Written(F&& write) {
  std::vector<uint8_t> bytes(4096);
  ChrelPSBuffer buffer(bytes.data(), uint32_t(bytes.size()));
  write(buffer);
  return std::string(bytes.begin(), bytes.begin() + buffer.Length());
}

void WriteSample(ChrelPSBuffer& b) {
  b.PutLine("/Sample");
  b.PutNumber(0.5);
  b.PutSpace();
  b.PutInteger(-42);
  b.PutNewline();
  b.PutCString("a(b)c");
  b.PutSignature(chrel::ChrelFourCC("RGB "));
  b.PutHexByte(0xA7);
}

TEST(ChrelPSBuffer, SizingPassCountsWhatTheWritingPassWrites) {
  // With a null address the writer only counts; the stated capacity of 1000 is well above the 31
  // bytes the sample needs.
  ChrelPSBuffer sizing(nullptr, 1000);
  WriteSample(sizing);
  const std::string text = Written(WriteSample);
  EXPECT_EQ(sizing.Length(), text.size());
  EXPECT_EQ(text, "/Sample\n0.5 -42\n(a(b)c)(RGB )A7");
}

TEST(ChrelPSBuffer, OverflowThrowsAndKeepsTheBytesBeforeTheFailingPiece) {
  const std::string text = Written(WriteSample);
  // This is 30 bytes for a 31-byte sample. The 0xEE fill exposes bytes that were never written:
  // the two hex digits go in together or not at all, so the last byte must stay 0xEE.
  std::vector<uint8_t> bytes(text.size() - 1, 0xEE);
  ChrelPSBuffer buffer(bytes.data(), uint32_t(bytes.size()));
  EXPECT_EQ(CodeOf([&] { WriteSample(buffer); }), chrel::kChrelTextOverflow);
  // The last piece, the hex byte, did not fit; everything before it did.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            text.substr(0, text.size() - 2) + "\xEE");
  // Length() goes past the capacity here, so after an overflow it is not the number of valid
  // bytes.
  EXPECT_GT(buffer.Length(), bytes.size());
}

TEST(ChrelPSBuffer, StringLiteralsEscapeUnbalancedParenthesesAndOddBytes) {
  // Balanced pairs pass unescaped. The explicit length 3 keeps the leading zero byte, where a
  // plain C string would end.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"(a)", "((a))"},     {")(", "(\\)\\()"},
      {"x(y", "(x\\(y)"},   {"", "()"},
      {"\xA9", "(\\251)"},  {std::string("\0\n\x7F", 3), "(\\000\\012\\177)"},
      {"a\\b", "(a\\\\b)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](ChrelPSBuffer& b) {
                b.PutString(reinterpret_cast<const uint8_t*>(c.in.data()),
                            uint32_t(c.in.size()));
              }),
              c.out)
        << c.in;
  }
}

TEST(ChrelPSBuffer, NumbersHaveTenDecimalsAtMostAndNoTrailingZeros) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    const char* out;
  } cases[] = {
      {-1e-11, "0"},
      {1e-11, "0"},
      {12.3456789012345, "12.3456789012"},
      {1.999969482421875, "1.9999694824"},
      {0.5000076295109483, "0.5000076295"},
      {0.05, "0.05"},
      {-2.5, "-2.5"},
      {1, "1"},
      {0.5, "0.5"},
      {0, "0"},
      {100, "100"},
      {-1234567.25, "-1234567.25"},
      // Not finite: written as 0 rather than counting digits forever.
      {std::nan(""), "0"},
      {inf, "0"},
      {-inf, "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Written([&](ChrelPSBuffer& b) { b.PutNumber(c.in); }), c.out)
        << c.in;
  EXPECT_EQ(Written([](ChrelPSBuffer& b) { b.PutReal(0.03125, 5); }),
            "0.03125");
  // Rounding to five decimals gives 1.00000, so the carry must reach the whole part before the
  // zeros are dropped.
  EXPECT_EQ(Written([](ChrelPSBuffer& b) { b.PutReal(0.999996, 5); }), "1");
}

TEST(ChrelPSBuffer, IntegersAndHexBytes) {
  EXPECT_EQ(Written([](ChrelPSBuffer& b) { b.PutInteger(-7); }), "-7");
  EXPECT_EQ(Written([](ChrelPSBuffer& b) { b.PutInteger(0); }), "0");
  // The magnitude 2147483648 does not fit int32_t, so the digits cannot come from a plain signed
  // negation.
  EXPECT_EQ(Written([](ChrelPSBuffer& b) { b.PutInteger(INT32_MIN); }),
            "-2147483648");
  EXPECT_EQ(Written([](ChrelPSBuffer& b) {
              b.PutHexByte(0x00);
              b.PutHexByte(0xFF);
              b.PutHexByte(0x3C);
            }),
            "00FF3C");
}

}  // namespace ps_buffer_test
