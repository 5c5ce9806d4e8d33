/*
 * Checks the converters between UTF-8, UTF-16 and UTF-32 in both byte orders against fixed byte
 * sequences. The bulk converters report how many source units they used and how many destination
 * units they wrote; they stop short without an error when either side runs out, and throw
 * XMP_Error on the malformed input tried here, apart from a lone surrogate going from UTF-32 to
 * UTF-16. Results are compared as raw bytes, so the byte order is tested whatever the host's own
 * order is. The whole-string functions come last, and they treat an unfinished ending as an error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMP_Error.h"

namespace unicode_conversions_test {

using Bytes = std::vector<uint8_t>;

// Raw bytes of the first `count` units of a buffer.
template <typename Unit>
Bytes AsBytes(const Unit* units, size_t count) {
  Bytes out(count * sizeof(Unit));
  // The guard keeps memcpy away from the pointers of an empty buffer, which may be null.
  if (count != 0) std::memcpy(out.data(), units, out.size());
  return out;
}

// The reverse of AsBytes. It copies instead of casting, so the alignment of the byte vector does
// not matter; bytes left over after the last whole unit are dropped.
template <typename Unit>
std::vector<Unit> FromBytes(const Bytes& bytes) {
  std::vector<Unit> units(bytes.size() / sizeof(Unit));
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * sizeof(Unit));
  return units;
}

// Unit cannot be deduced from the arguments and has to be named by the caller. The buffer cannot
// run out, since one UTF-8 byte yields at most one UTF-16 or UTF-32 unit, so using less than the
// whole input is a failure. The written count is in units, which AsBytes turns into bytes.
template <typename Unit, typename Proc>
Bytes ConvertFromUTF8(Proc proc, const Bytes& in) {
  std::vector<Unit> out(in.size() * 2 + 2);
  size_t used = 0, written = 0;
  proc(in.data(), in.size(), out.data(), out.size(), &used, &written);
  EXPECT_EQ(used, in.size());
  return AsBytes(out.data(), written);
}

template <typename Unit, typename Proc>
Bytes ConvertToUTF8(Proc proc, const Bytes& in) {
  const std::vector<Unit> units = FromBytes<Unit>(in);
  // Four bytes per source unit is the most UTF-8 can need, so room is not what stops the
  // conversion.
  Bytes out(units.size() * 4 + 4);
  size_t used = 0, written = 0;
  proc(units.data(), units.size(), out.data(), out.size(), &used, &written);
  EXPECT_EQ(used, units.size());
  out.resize(written);
  return out;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture and declare their own
// buffers. The result is the error id, a space and the message; exceptions of other types pass
// through to the test framework.
std::string ErrorOf(void (*action)()) {
  try {
    action();
  } catch (const XMP_Error& e) {
    return std::to_string(e.id) + " " + (e.message ? e.message : "");
  }
  return "no error";
}

// One character of each UTF-8 length: U+0041, U+00E9, U+20AC and U+1F600. The constants below hold
// the same four characters in the other forms.
const Bytes kMixedUTF8 = {'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80};
// U+1F600 needs a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give D83D
// and whose lower ten bits 0x200 give DE00.
const Bytes kMixedUTF16BE = {0x00, 'A', 0x00, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00};
const Bytes kMixedUTF16LE = {'A', 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE};
const Bytes kMixedUTF32BE = {0, 0, 0, 'A', 0, 0, 0, 0xE9, 0, 0, 0x20, 0xAC, 0, 0x01, 0xF6, 0x00};
const Bytes kMixedUTF32LE = {'A', 0, 0, 0, 0xE9, 0, 0, 0, 0xAC, 0x20, 0, 0, 0x00, 0xF6, 0x01, 0};

TEST(UnicodeConversions, Utf8ToEveryFormAndBack) {
  InitializeUnicodeConversions();
  EXPECT_TRUE(UnicodeConversionsInitialized());

  EXPECT_EQ(ConvertFromUTF8<UTF16Unit>(UTF8ToUTF16BE, {0xC3, 0xA9}), (Bytes{0x00, 0xE9}));
  EXPECT_EQ(ConvertFromUTF8<UTF32Unit>(UTF8ToUTF32LE, {0xC3, 0xA9}), (Bytes{0xE9, 0, 0, 0}));
  EXPECT_EQ(ConvertFromUTF8<UTF16Unit>(UTF8ToUTF16BE, {0xF0, 0x9F, 0x98, 0x80}),
            (Bytes{0xD8, 0x3D, 0xDE, 0x00}));

  EXPECT_EQ(ConvertFromUTF8<UTF16Unit>(UTF8ToUTF16BE, kMixedUTF8), kMixedUTF16BE);
  EXPECT_EQ(ConvertFromUTF8<UTF16Unit>(UTF8ToUTF16LE, kMixedUTF8), kMixedUTF16LE);
  EXPECT_EQ(ConvertFromUTF8<UTF32Unit>(UTF8ToUTF32BE, kMixedUTF8), kMixedUTF32BE);
  EXPECT_EQ(ConvertFromUTF8<UTF32Unit>(UTF8ToUTF32LE, kMixedUTF8), kMixedUTF32LE);

  // The way back starts from the constants, not from the results above, so matching mistakes in
  // the two directions cannot cancel out.
  EXPECT_EQ(ConvertToUTF8<UTF16Unit>(UTF16BEToUTF8, kMixedUTF16BE), kMixedUTF8);
  EXPECT_EQ(ConvertToUTF8<UTF16Unit>(UTF16LEToUTF8, kMixedUTF16LE), kMixedUTF8);
  EXPECT_EQ(ConvertToUTF8<UTF32Unit>(UTF32BEToUTF8, kMixedUTF32BE), kMixedUTF8);
  EXPECT_EQ(ConvertToUTF8<UTF32Unit>(UTF32LEToUTF8, kMixedUTF32LE), kMixedUTF8);
}

TEST(UnicodeConversions, Utf16AndUtf32BetweenEachOther) {
  struct Case {
    UTF16_to_UTF32_Proc proc;
    // References are enough here because the constants live as long as the program.
    const Bytes& in;
    const Bytes& out;
  };
  for (const Case& c : {Case{UTF16BEToUTF32BE, kMixedUTF16BE, kMixedUTF32BE},
                        Case{UTF16BEToUTF32LE, kMixedUTF16BE, kMixedUTF32LE},
                        Case{UTF16LEToUTF32BE, kMixedUTF16LE, kMixedUTF32BE},
                        Case{UTF16LEToUTF32LE, kMixedUTF16LE, kMixedUTF32LE}}) {
    const auto in = FromBytes<UTF16Unit>(c.in);
    // Room to spare: the five UTF-16 units become four UTF-32 units.
    std::vector<UTF32Unit> out(8);
    size_t used = 0, written = 0;
    c.proc(in.data(), in.size(), out.data(), out.size(), &used, &written);
    EXPECT_EQ(used, in.size());
    EXPECT_EQ(AsBytes(out.data(), written), c.out);
  }
  // A second type is needed because the function pointers for this direction take their unit types
  // the other way round.
  struct BackCase {
    UTF32_to_UTF16_Proc proc;
    const Bytes& in;
    const Bytes& out;
  };
  for (const BackCase& c : {BackCase{UTF32BEToUTF16BE, kMixedUTF32BE, kMixedUTF16BE},
                            BackCase{UTF32BEToUTF16LE, kMixedUTF32BE, kMixedUTF16LE},
                            BackCase{UTF32LEToUTF16BE, kMixedUTF32LE, kMixedUTF16BE},
                            BackCase{UTF32LEToUTF16LE, kMixedUTF32LE, kMixedUTF16LE}}) {
    const auto in = FromBytes<UTF32Unit>(c.in);
    std::vector<UTF16Unit> out(8);
    size_t used = 0, written = 0;
    c.proc(in.data(), in.size(), out.data(), out.size(), &used, &written);
    EXPECT_EQ(used, in.size());
    EXPECT_EQ(AsBytes(out.data(), written), c.out);
  }
}

TEST(UnicodeConversions, MalformedUtf8IsRefused) {
  struct Case {
    Bytes in;
    const char* message;
  };
  // The first two decode to U+D800 and 0x110000. Next come a continuation byte and a five-byte
  // lead in the lead position, then a bad second byte and a bad last byte. The over-long forms
  // spell 0x41 in two bytes, 0x2F in three and 0xFFFF in four, each one byte more than needed.
  const Case cases[] = {
      {{0xED, 0xA0, 0x80}, "Bad UTF-8 - surrogate code point"},
      {{0xF4, 0x90, 0x80, 0x80}, "Bad UTF-8 - out of range"},
      {{0x80}, "Invalid UTF-8 sequence length"},
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, "Invalid UTF-8 sequence length"},
      {{0xC3, 0x41}, "Invalid UTF-8 data byte"},
      {{'a', 0xE2, 0x82, 0xC0}, "Invalid UTF-8 data byte"},
      // Over-long forms.
      {{0xC1, 0x81}, "Bad UTF-8 - over-long form"},
      {{0xE0, 0x80, 0xAF}, "Bad UTF-8 - over-long form"},
      {{0xF0, 0x8F, 0xBF, 0xBF}, "Bad UTF-8 - over-long form"},
  };
  for (const Case& c : cases) {
    std::vector<UTF16Unit> out(8);
    size_t used = 0, written = 0;
    try {
      UTF8ToUTF16BE(c.in.data(), c.in.size(), out.data(), out.size(), &used, &written);
      // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test.
      ADD_FAILURE() << "no throw for " << c.message;
    } catch (const XMP_Error& e) {
      EXPECT_EQ(e.id, kXMPError_BadArgument);
      EXPECT_STREQ(e.message, c.message);
    }
  }
}

TEST(UnicodeConversions, ShortestFormsAtTheBoundariesAreAccepted) {
  // U+0080, U+0800 and U+10000 are the smallest values for two, three and four bytes, and U+10FFFF
  // is the last code point. They guard against range checks that are one too strict.
  const Bytes in = {0xC2, 0x80, 0xE0, 0xA0, 0x80, 0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF};
  const Bytes expected = {0, 0, 0, 0x80, 0, 0, 0x08, 0, 0, 0x01, 0, 0, 0, 0x10, 0xFF, 0xFF};
  EXPECT_EQ(ConvertFromUTF8<UTF32Unit>(UTF8ToUTF32BE, in), expected);
}

TEST(UnicodeConversions, MalformedUtf16AndUtf32AreRefused) {
  EXPECT_EQ(ErrorOf([] {
              // The units are written in host order, so the little-endian converters see these
              // values on a little-endian machine.
              const UTF16Unit in[] = {0xDC00, 0x0041};
              UTF8Unit out[8];
              size_t used, written;
              UTF16LEToUTF8(in, 2, out, 8, &used, &written);
            }),
            "4 Bad UTF-16 - leading low surrogate");
  EXPECT_EQ(ErrorOf([] {
              const UTF16Unit in[] = {0xD800, 0x0041};
              UTF32Unit out[4];
              size_t used, written;
              UTF16LEToUTF32LE(in, 2, out, 4, &used, &written);
            }),
            "4 Bad UTF-16 - missing low surrogate");
  EXPECT_EQ(ErrorOf([] {
              // One above the last code point, U+10FFFF.
              const UTF32Unit in[] = {0x110000};
              UTF8Unit out[8];
              size_t used, written;
              UTF32LEToUTF8(in, 1, out, 8, &used, &written);
            }),
            "4 Bad UTF-32 - out of range");
  EXPECT_EQ(ErrorOf([] {
              const UTF32Unit in[] = {0x110000};
              UTF16Unit out[4];
              size_t used, written;
              UTF32LEToUTF16LE(in, 1, out, 4, &used, &written);
            }),
            "4 Bad UTF-32 - out of range");
  EXPECT_EQ(ErrorOf([] {
              const UTF32Unit in[] = {0xDFFF};
              UTF8Unit out[8];
              size_t used, written;
              UTF32LEToUTF8(in, 1, out, 8, &used, &written);
            }),
            "4 Bad UTF-32 - surrogate code point");
  EXPECT_EQ(ErrorOf([] {
              UTF16Unit out[2];
              size_t written;
              // The single code point writer refuses a surrogate, unlike the bulk converter tried
              // next.
              WriteCodePointUTF16BE(0xD800, out, 2, &written);
            }),
            "4 Bad UTF-32 - surrogate code point");

  // The bulk UTF-32 to UTF-16 converters pass a lone surrogate value through.
  const UTF32Unit lone[] = {0xD800};
  UTF16Unit out[2] = {0, 0};
  size_t used = 0, written = 0;
  // Code that converts UTF-32 to UTF-16 therefore cannot count on this step to reject surrogates,
  // though the way to UTF-8 does so above.
  UTF32LEToUTF16LE(lone, 1, out, 2, &used, &written);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(out[0], 0xD800);
}

TEST(UnicodeConversions, StopsCleanlyAtTheEndOfSourceOrDestination) {
  // Starting at 99 shows that the converter itself sets both counts to 0.
  size_t used = 99, written = 99;

  // One destination unit cannot take a surrogate pair: nothing written or used.
  const Bytes smile = {0xF0, 0x9F, 0x98, 0x80};
  UTF16Unit one[1] = {0};
  UTF8ToUTF16LE(smile.data(), smile.size(), one, 1, &used, &written);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(written, 0u);
  const UTF32Unit smile32[] = {0x1F600};
  UTF32LEToUTF16LE(smile32, 1, one, 1, &used, &written);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(written, 0u);

  // Source ending inside a sequence: the complete part is converted.
  const Bytes cut = {'a', 'b', 0xE2, 0x82};
  UTF16Unit out[8];
  UTF8ToUTF16BE(cut.data(), cut.size(), out, 8, &used, &written);
  // The used count tells the caller where to resume: the two bytes of the unfinished sequence stay
  // unread.
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(written, 2u);

  // A high surrogate as the last unit counts as unfinished input, not as malformed; it is refused
  // only once a unit that is no low surrogate follows it.
  const UTF16Unit high[] = {0x0041, 0xD83D};
  UTF8Unit bytes[8];
  UTF16LEToUTF8(high, 2, bytes, 8, &used, &written);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(written, 1u);

  // Not enough room for the 3 bytes of U+20AC.
  const UTF32Unit euro[] = {0x41, 0x20AC};
  // The letter takes one of the three bytes, which leaves two.
  UTF32LEToUTF8(euro, 2, bytes, 3, &used, &written);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(written, 1u);
}

TEST(UnicodeConversions, SingleCodePoints) {
  UTF32Unit cp = 0;
  size_t used = 0;
  const UTF8Unit ascii[] = {'z'};
  ReadCodePointUTF8(ascii, 1, &cp, &used);
  EXPECT_EQ(cp, UTF32Unit('z'));
  EXPECT_EQ(used, 1u);
  const UTF8Unit euro[] = {0xE2, 0x82, 0xAC};
  ReadCodePointUTF8(euro, 3, &cp, &used);
  EXPECT_EQ(cp, 0x20ACu);
  EXPECT_EQ(used, 3u);
  // With two of the three bytes present nothing is consumed, and a used count of 0 is the sign
  // that more input is needed.
  ReadCodePointUTF8(euro, 2, &cp, &used);
  EXPECT_EQ(used, 0u);

  UTF16Unit units[2] = {0, 0};
  size_t written = 0;
  WriteCodePointUTF16BE(0x1F600, units, 2, &written);
  ASSERT_EQ(written, 2u);
  // The units hold big-endian bytes, so they are compared as memory and not as numbers.
  EXPECT_EQ(AsBytes(units, 2), (Bytes{0xD8, 0x3D, 0xDE, 0x00}));
  ReadCodePointUTF16BE(units, 2, &cp, &used);
  EXPECT_EQ(cp, 0x1F600u);
  EXPECT_EQ(used, 2u);
  ReadCodePointUTF16BE(units, 1, &cp, &used);
  EXPECT_EQ(used, 0u);
  // A pair is written whole or not at all.
  WriteCodePointUTF16LE(0x1F600, units, 1, &written);
  EXPECT_EQ(written, 0u);
}

TEST(UnicodeConversions, WholeStringConversion) {
  // The old text shows that the output is replaced, not appended to.
  std::string out = "old";
  const Bytes e = {0xC3, 0xA9};
  ConvertUTF8ToUTF16(e.data(), e.size(), &out, true);
  // The explicit length is needed because the expected bytes contain zeros. The last argument of
  // the call picks big-endian when true.
  EXPECT_EQ(out, std::string("\x00\xE9", 2));
  ConvertUTF8ToUTF32(e.data(), e.size(), &out, false);
  EXPECT_EQ(out, std::string("\xE9\x00\x00\x00", 4));
  ConvertUTF8ToUTF16(nullptr, 0, &out, false);
  EXPECT_TRUE(out.empty());

  // Longer than the work buffer, with a surrogate pair across its end.
  Bytes text(8191, 'a');
  // The letters fill units 0 to 8190, so the pair takes units 8191 and 8192 and straddles a
  // boundary at 8192.
  for (const int unit : {0xF0, 0x9F, 0x98, 0x80}) text.push_back(static_cast<uint8_t>(unit));
  text.resize(text.size() + 5000, 'b');
  ConvertUTF8ToUTF16(text.data(), text.size(), &out, true);
  ASSERT_EQ(out.size(), (8191 + 2 + 5000) * 2u);
  // Eight bytes from unit 8190 cover the last a, the pair and the first b. The literal is split
  // because a and b are hex digits and would otherwise join the escape before them.
  EXPECT_EQ(out.substr(8190 * 2, 8), std::string("\x00"
                                                 "a"
                                                 "\xD8\x3D\xDE\x00"
                                                 "\x00"
                                                 "b",
                                                 8));

  const Bytes cut = {'a', 'b', 0xE2, 0x82};
  try {
    ConvertUTF8ToUTF32(cut.data(), cut.size(), &out, true);
    FAIL() << "no throw";
  } catch (const XMP_Error& err) {
    // No further input can follow a whole string, so the ending that merely stops the bulk
    // converters is an error here.
    EXPECT_EQ(err.id, kXMPError_BadXML);
    EXPECT_STREQ(err.message, "Incomplete Unicode at end of string");
  }
}

}  // namespace unicode_conversions_test
