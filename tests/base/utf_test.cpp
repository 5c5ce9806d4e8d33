#include "base/utf.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using base::UtfStatus;

TEST(Utf8, DecodesEveryLengthAndReportsEachFault) {
  struct Case {
    std::vector<uint8_t> bytes;
    UtfStatus status;
    char32_t codePoint;
    size_t length;
  };
  const Case cases[] = {
      {{0x41}, UtfStatus::kOk, 0x41, 1},
      {{0xC3, 0xA9}, UtfStatus::kOk, 0xE9, 2},
      {{0xE2, 0x82, 0xAC}, UtfStatus::kOk, 0x20AC, 3},
      {{0xF0, 0x9F, 0x98, 0x80}, UtfStatus::kOk, 0x1F600, 4},
      {{0xF4, 0x8F, 0xBF, 0xBF}, UtfStatus::kOk, 0x10FFFF, 4},
      {{0x80}, UtfStatus::kBadLead, 0, 0},
      {{0xF8, 0x80, 0x80, 0x80, 0x80}, UtfStatus::kBadLead, 0, 0},
      {{0xE2, 0x82}, UtfStatus::kTruncated, 0, 0},
      {{0xC3, 0x41}, UtfStatus::kBadContinuation, 0, 0},
      {{0xED, 0xA0, 0x80}, UtfStatus::kSurrogate, 0, 0},
      {{0xF4, 0x90, 0x80, 0x80}, UtfStatus::kOutOfRange, 0, 0},
      {{0xC0, 0x80}, UtfStatus::kOverLong, 0, 0},
      {{0xE0, 0x80, 0xAF}, UtfStatus::kOverLong, 0, 0},
      {{0xF0, 0x8F, 0xBF, 0xBF}, UtfStatus::kOverLong, 0, 0},
  };
  for (const Case& c : cases) {
    const base::UtfDecoded d = base::DecodeUtf8(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(d.status, c.status) << std::hex << int(c.bytes[0]);
    EXPECT_EQ(d.codePoint, c.codePoint);
    EXPECT_EQ(d.length, c.length);
  }
}

TEST(Utf8, EncodesScalarValuesAndRefusesTheRest) {
  for (char32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u,
                      0xFFFFu, 0x10000u, 0x10FFFFu}) {
    uint8_t bytes[4];
    const size_t n = base::EncodeUtf8(cp, bytes);
    ASSERT_GT(n, 0u);
    const base::UtfDecoded d = base::DecodeUtf8(bytes, n);
    EXPECT_EQ(d.status, UtfStatus::kOk);
    EXPECT_EQ(d.codePoint, cp);
    EXPECT_EQ(d.length, n);
  }
  uint8_t bytes[4];
  EXPECT_EQ(base::EncodeUtf8(0xD800, bytes), 0u);
  EXPECT_EQ(base::EncodeUtf8(0x110000, bytes), 0u);
}

TEST(Utf16, PairsAndLoneSurrogates) {
  const char16_t pair[] = {0xD83D, 0xDE00};
  base::UtfDecoded d = base::DecodeUtf16(pair, 2);
  EXPECT_EQ(d.status, UtfStatus::kOk);
  EXPECT_EQ(d.codePoint, 0x1F600u);
  EXPECT_EQ(d.length, 2u);
  EXPECT_EQ(base::DecodeUtf16(pair, 1).status, UtfStatus::kTruncated);
  EXPECT_EQ(base::DecodeUtf16(pair + 1, 1).status,
            UtfStatus::kLoneLowSurrogate);
  const char16_t broken[] = {0xD83D, 0x0041};
  EXPECT_EQ(base::DecodeUtf16(broken, 2).status,
            UtfStatus::kMissingLowSurrogate);

  char16_t units[2];
  ASSERT_EQ(base::EncodeUtf16(0x1F600, units), 2u);
  EXPECT_EQ(units[0], 0xD83D);
  EXPECT_EQ(units[1], 0xDE00);
  EXPECT_EQ(base::EncodeUtf16(0xE9, units), 1u);
  EXPECT_EQ(base::EncodeUtf16(0xDC00, units), 0u);
}

}  // namespace
