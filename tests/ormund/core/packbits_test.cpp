/*
 * Checks PackBits run-length coding in both directions. A header up to 0x7F announces that many
 * bytes plus one to be copied, one from 0x81 up announces a single byte repeated 257 minus header
 * times, and 0x80 does nothing. Encode wraps the encoder and checks its size bound on every use,
 * so both the table and the random round trips test the bound. The decoder returns how much input
 * it consumed and reports the bytes written separately, since the two can stop at different
 * points.
 */
#include "ormund/core/CPackBits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace packbits_test {

using namespace Ormund;
using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& in) {
  // The 16 spare bytes leave room past the bound, so a result slightly too long is reported by the
  // check below rather than written outside the vector.
  Bytes out(PackBitsEncodedBound(in.size()) + 16, 0xEE);
  const size_t n = PackBitsEncode(in.data(), out.data(), in.size());
  EXPECT_LE(n, PackBitsEncodedBound(in.size()));
  out.resize(n);
  return out;
}

Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

TEST(PackBits, EncodeTable) {
  struct Case {
    Bytes in;
    Bytes out;
  };
  const uint8_t x = 'x';
  // Neighbouring values differ, so no run can form and the 130 bytes split into literals of 128
  // and 2.
  Bytes literal130;
  for (int i = 0; i < 130; ++i) literal130.push_back(uint8_t(i));
  // Three equal bytes are 257 - 3 = 0xFE, and 128, the longest run, is 0x81. A pair followed by a
  // different byte stays inside the literal, as in the 0x41, 0x41, 0x42 row.
  const Case cases[] = {
      {{}, {}},
      {{0x41}, {0x00, 0x41}},
      {{0x41, 0x41}, {0xFF, 0x41}},
      {{0x41, 0x41, 0x41}, {0xFE, 0x41}},
      {{0x41, 0x41, 0x42}, {0x02, 0x41, 0x41, 0x42}},
      {Repeat(x, 128), {0x81, x}},
      {Repeat(x, 129), {0x81, x, 0x00, x}},
      {Repeat(x, 130), {0x81, x, 0xFF, x}},
      {Repeat(x, 131), {0x81, x, 0xFE, x}},
      // Two equal pending bytes before a run become their own run block.
      {{1, 1, 2, 2, 2}, {0xFF, 1, 0xFE, 2}},
      {{1, 2, 3, 3, 3, 4}, {0x01, 1, 2, 0xFE, 3, 0x00, 4}},
      // Literal blocks stop at 128 bytes.
      {literal130,
       Cat({{0x7F}, Bytes(literal130.begin(), literal130.begin() + 128), {0x01, 128, 129}})},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.in), c.out) << "input size " << c.in.size();
}

TEST(PackBits, DecodeExpandsBlocksAndSkips128) {
  // The headers in turn: 0x80 is skipped, 0x02 copies three bytes, 0xFD repeats 'z' 257 - 253 = 4
  // times, 0x80 is skipped, and 0x00 copies one; eight bytes in all.
  const Bytes code = {0x80, 0x02, 'a', 'b', 'c', 0xFD, 'z', 0x80, 0x00, 'q'};
  Bytes out(8, 0);
  size_t written = 0;
  EXPECT_EQ(PackBitsDecode(code.data(), code.size(), out.data(), out.size(), &written),
            code.size());
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(out, (Bytes{'a', 'b', 'c', 'z', 'z', 'z', 'z', 'q'}));
}

TEST(PackBits, DecodeNeverReadsOrWritesPastItsBuffers) {
  // Input ends inside a literal block and after a run header.
  const Bytes shortLiteral = {0x05, 'a', 'b'};
  Bytes out(10, '.');
  size_t written = 99;
  // The header promises six bytes and two are there: those two are copied and all three input
  // bytes count as read.
  EXPECT_EQ(
      PackBitsDecode(shortLiteral.data(), shortLiteral.size(), out.data(), out.size(), &written),
      3u);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(out, (Bytes{'a', 'b', '.', '.', '.', '.', '.', '.', '.', '.'}));

  const Bytes lonelyRun = {0x00, 'a', 0xF0};
  Bytes out2(4, '.');
  // A run header without its byte is consumed but writes nothing, so only the 'a' counts.
  EXPECT_EQ(PackBitsDecode(lonelyRun.data(), lonelyRun.size(), out2.data(), out2.size(), &written),
            3u);
  EXPECT_EQ(written, 1u);

  // Blocks larger than the output are cut at its end; the whole block counts as read.
  const Bytes bigRun = {0x81, 'r', 0x00, 's'};
  Bytes out3(5, '.');
  // The run of 128 is cut to 5, and the full output stops decoding before the next block, so 2
  // bytes are read and not 4.
  EXPECT_EQ(PackBitsDecode(bigRun.data(), bigRun.size(), out3.data(), out3.size(), &written), 2u);
  EXPECT_EQ(out3, Bytes(5, 'r'));
  const Bytes bigLiteral = {0x03, '1', '2', '3', '4', 0x00, '5'};
  Bytes out4(2, '.');
  EXPECT_EQ(
      PackBitsDecode(bigLiteral.data(), bigLiteral.size(), out4.data(), out4.size(), &written), 5u);
  EXPECT_EQ(out4, (Bytes{'1', '2'}));

  // Empty input may be a null pointer, and the written count must still be set to 0.
  EXPECT_EQ(PackBitsDecode(nullptr, 0, out4.data(), out4.size(), &written), 0u);
  EXPECT_EQ(written, 0u);
}

TEST(PackBits, RoundTripsRandomBuffers) {
  // The fixed seed gives the same buffers on every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int iter = 0; iter < 200; ++iter) {
    const size_t n = rng() % 700;
    Bytes in(n);
    // Small alphabets make runs of every length.
    const uint32_t alphabet = 1 + rng() % 4;
    for (auto& b : in) b = uint8_t(rng() % alphabet);
    const Bytes code = Encode(in);
    // The fill 0xAA lies outside the alphabet of 0 to 3, so a byte the decoder leaves out cannot
    // match by chance.
    Bytes back(n, 0xAA);
    size_t written = 0;
    EXPECT_EQ(PackBitsDecode(code.data(), code.size(), back.data(), back.size(), &written),
              code.size());
    EXPECT_EQ(written, n);
    EXPECT_EQ(back, in);
  }
}

}  // namespace packbits_test
