/*
 * Pins down the UTF-8 and UTF-16 conversions at the edges of their ranges. The strict functions
 * are checked by fixed byte sequences and by encoding then decoding, with each kind of malformed
 * input tied to its own status. The permissive UTF-8 functions are then compared with the strict
 * encoder on valid text, and tested alone on forms the strict ones refuse.
 */
#include "base/utf.h"

#include <gtest/gtest.h>

#include <ios>
#include <vector>

namespace utf_test {

using base::UtfStatus;

TEST(Utf8, DecodesEveryLengthAndReportsEachFault) {
  struct Case {
    std::vector<uint8_t> bytes;
    UtfStatus status;
    char32_t codePoint;
    size_t length;
  };
  // Faults expect code point 0 and length 0, so a caller gets no distance to skip. The limits sit
  // side by side: F4 8F BF BF is 0x10FFFF, the last valid value, and F4 90 80 80 would be
  // 0x110000. E0 80 AF is over-long because its bits spell 0x2F, which fits in one byte.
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
  // The values sit on both sides of each change in encoded length (0x7F and 0x80, 0x7FF and 0x800,
  // 0xFFFF and 0x10000) and of the surrogate gap.
  for (char32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u,
                      0xFFFFu, 0x10000u, 0x10FFFFu}) {
    uint8_t bytes[4];
    const size_t n = base::EncodeUtf8(cp, bytes);
    // A length of 0 means refusal; stopping here keeps the unwritten buffer from being decoded.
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
  // 0x1F600 less 0x10000 is 0xF600: its high ten bits, 0x3D, give 0xD83D and its low ten, 0x200,
  // give 0xDE00.
  const char16_t pair[] = {0xD83D, 0xDE00};
  base::UtfDecoded d = base::DecodeUtf16(pair, 2);
  EXPECT_EQ(d.status, UtfStatus::kOk);
  EXPECT_EQ(d.codePoint, 0x1F600u);
  EXPECT_EQ(d.length, 2u);
  // A high surrogate at the end of input counts as truncated, since another unit could complete
  // it; one followed by an ordinary unit, as below, is a different fault.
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

}  // namespace utf_test

namespace utf_test {

// The permissive form agrees with the strict one on well-formed text and
// takes any lead byte's length as it stands.
TEST(Utf8Permissive, AgreesOnWellFormedTextAndCombinesTheRest) {
  for (char32_t cp :
       {0x41u, 0xE9u, 0x7FFu, 0x20ACu, 0xFFFFu, 0x1F600u, 0x10FFFFu}) {
    uint8_t bytes[4];
    const size_t n = base::EncodeUtf8(cp, bytes);
    ASSERT_EQ(base::Utf8LeadLength(bytes[0]), n);
    EXPECT_EQ(base::CombineUtf8(bytes, n), cp);
    uint8_t extended[6];
    ASSERT_EQ(base::EncodeUtf8Extended(cp, extended), n);
    EXPECT_EQ(std::vector<uint8_t>(extended, extended + n),
              std::vector<uint8_t>(bytes, bytes + n));
  }
  // First and last lead byte of each length class; continuation bytes 0x80 to 0xBF cannot lead and
  // give 0.
  const uint8_t leads[] = {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xDF, 0xE0,
                           0xEF, 0xF0, 0xF7, 0xF8, 0xFB, 0xFC, 0xFF};
  const size_t lengths[] = {1, 1, 0, 0, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  for (size_t i = 0; i < sizeof leads; ++i)
    EXPECT_EQ(base::Utf8LeadLength(leads[i]), lengths[i])
        << std::hex << int(leads[i]);

  // Over-long, surrogate and unchecked forms give what their bits say.
  const uint8_t overLong[] = {0xC0, 0x80};
  EXPECT_EQ(base::CombineUtf8(overLong, 2), 0u);
  const uint8_t surrogate[] = {0xED, 0xA0, 0x80};
  // The payload bits are 0xD, 0x20 and 0, and 0xD000 + 0x800 makes 0xD800.
  EXPECT_EQ(base::CombineUtf8(surrogate, 3), 0xD800u);
  // The lead 0xFD carries one payload bit and the five others six each: 31 set bits.
  const uint8_t six[] = {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF};
  EXPECT_EQ(base::CombineUtf8(six, 6), 0x7FFFFFFFu);

  uint8_t out[6];
  ASSERT_EQ(base::EncodeUtf8Extended(0xD800, out), 3u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3),
            (std::vector<uint8_t>{0xED, 0xA0, 0x80}));
  ASSERT_EQ(base::EncodeUtf8Extended(0x7FFFFFFF, out), 6u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6),
            std::vector<uint8_t>(six, six + 6));
  // Four bytes hold 21 payload bits, up to 0x1FFFFF, so this is the first value to need five.
  EXPECT_EQ(base::EncodeUtf8Extended(0x200000, out), 5u);
}

}  // namespace utf_test
