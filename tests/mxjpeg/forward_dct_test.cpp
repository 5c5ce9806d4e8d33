// The encoder's forward DCT with quantisation, and its Huffman tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "mxjpeg/decoder/idct.h"
#include "mxjpeg/encoder/forward_dct.h"
#include "mxjpeg/encoder/huffman_table.h"
#include "mxjpeg/zigzag.h"
#include "platform/cpu.h"

namespace forward_dct_test {

MXJPEG::QuantizationDivisors Divisors(uint16_t q) {
  uint16_t values[64];
  for (auto& v : values) v = q;
  MXJPEG::QuantizationDivisors d;
  d.Set(values);
  return d;
}

TEST(ForwardDCT, AFlatBlockGivesItsMeanAsDC) {
  const MXJPEG::QuantizationDivisors d = Divisors(1);
  EXPECT_FLOAT_EQ(d.divisors[0], 8.0f);
  EXPECT_EQ(d.reciprocals[0], 8192);
  for (int v : {0, 100, 128, 200, 255}) {
    int16_t samples[64], out[64];
    for (auto& s : samples) s = int16_t(256 * v - 32768);
    MXJPEG::ForwardDCTQuantise(samples, d, out);
    EXPECT_EQ(out[0], 8 * (v - 128)) << v;
    for (int k = 1; k < 64; ++k) EXPECT_EQ(out[k], 0) << v << " " << k;
  }
}

// With unit tables the decoder's inverse transform gives the block back,
// within the rounding of the 8-bit constants, even for noise.
TEST(ForwardDCT, TheDecodersInverseGivesTheBlockBack) {
  const MXJPEG::QuantizationDivisors d = Divisors(1);
  uint16_t ones[64];
  for (auto& v : ones) v = 1;
  MXJPEG::QuantizationTable table;
  table.Set(ones);
  std::mt19937 rng(17);
  int worst = 0;
  double sum = 0;
  for (int i = 0; i < 500; ++i) {
    int16_t samples[64], zz[64], natural[64], back[64];
    int level[64];
    for (int k = 0; k < 64; ++k) {
      level[k] = int(rng() % 256);
      samples[k] = int16_t(256 * level[k] - 32768);
    }
    MXJPEG::ForwardDCTQuantise(samples, d, zz);
    for (int z = 0; z < 64; ++z) natural[MXJPEG::kZigZag[z]] = zz[z];
    MXJPEG::InverseDCTFull(back, natural, table, 8);
    for (int k = 0; k < 64; ++k) {
      const int e = std::abs(((back[k] + 4) >> 3) - (level[k] - 128));
      worst = std::max(worst, e);
      sum += e;
    }
  }
  EXPECT_LE(worst, 2);
  EXPECT_LE(sum / (500 * 64), 0.3);
}

TEST(ForwardDCT, ExtremeBlocksDoNotOverflow) {
  const MXJPEG::QuantizationDivisors d = Divisors(1);
  int16_t samples[64], out[64];
  for (int k = 0; k < 64; ++k)
    samples[k] = ((k / 8 + k % 8) & 1) ? 32512 : -32768;
  MXJPEG::ForwardDCTQuantise(samples, d, out);
  // Every coefficient (zigzag order) as the exact transform of the level
  // shifted samples gives it, to within the rounding of the fast one.
  for (int z = 0; z < 64; ++z) {
    const int k = MXJPEG::kZigZag[z], u = k % 8, v = k / 8;
    double sum = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        sum += samples[y * 8 + x] / 256.0 *
               std::cos((2 * x + 1) * u * M_PI / 16) *
               std::cos((2 * y + 1) * v * M_PI / 16);
    const double cu = u ? 1 : M_SQRT1_2, cv = v ? 1 : M_SQRT1_2;
    EXPECT_NEAR(out[z], 0.25 * cu * cv * sum, 1.0) << z;
  }
}

// The vector forms, each with the zigzag order the portable form gives.
void SSE2Form(const int16_t* samples, const MXJPEG::QuantizationDivisors& d,
              int16_t* zigzag) {
  MXJPEG::ForwardDCTQuantiseSSE2(samples, d, zigzag);
}
void AVX2Form(const int16_t* samples, const MXJPEG::QuantizationDivisors& d,
              int16_t* zigzag) {
  int16_t transposed[64];
  MXJPEG::ForwardDCTQuantiseAVX2Transposed(samples, d, transposed);
  for (int z = 0; z < 64; ++z)
    zigzag[z] = transposed[MXJPEG::kZigZagTransposed.index[z]];
}

struct VectorForm {
  const char* name;
  void (*run)(const int16_t*, const MXJPEG::QuantizationDivisors&, int16_t*);
  bool available;
};

TEST(ForwardDCT, TheVectorFormsMatchThePortableOne) {
  const VectorForm forms[] = {
      {"SSE2", SSE2Form, platform::ProcessorHasSSE2()},
      {"AVX2", AVX2Form, platform::ProcessorHasAVX2()},
  };
  for (const VectorForm& form : forms) {
    SCOPED_TRACE(form.name);
    // Nothing to check on a processor without it.
    if (!form.available) continue;
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> table(1, 255), sample(0, 255), bit(0, 1);
    std::uniform_int_distribution<int> wide(1, 65535), any(-32768, 32767);
    for (int round = 0; round < 200; ++round) {
      // Tables of 8-bit and of 16-bit values, of twos (the largest
      // reciprocals that fit two 16-bit halves) and of ones (the largest
      // coefficients).
      uint16_t values[64];
      for (auto& v : values)
        v = uint16_t(round % 8 == 3   ? 1
                     : round % 8 == 7 ? 2
                     : round % 4 == 2 ? wide(rng)
                                      : table(rng));
      MXJPEG::QuantizationDivisors d;
      d.Set(values);
      for (int block = 0; block < 20; ++block) {
        // Level-shifted picture samples, extremes, or any 16-bit values.
        int16_t samples[64];
        for (auto& s : samples)
          s = int16_t(block % 3 == 0   ? (sample(rng) - 128) * 256
                      : block % 3 == 1 ? (bit(rng) ? 32512 : -32768)
                                       : any(rng));
        int16_t portable[64], fast[64];
        MXJPEG::ForwardDCTQuantisePortable(samples, d, portable);
        form.run(samples, d, fast);
        for (int z = 0; z < 64; ++z)
          ASSERT_EQ(fast[z], portable[z]) << round << " " << block << " " << z;
      }
    }
    // In place, as the encoder calls it.
    int16_t block[64], portable[64];
    for (auto& s : block) s = int16_t((sample(rng) - 128) * 256);
    const MXJPEG::QuantizationDivisors d = Divisors(3);
    MXJPEG::ForwardDCTQuantisePortable(block, d, portable);
    form.run(block, d, block);
    for (int z = 0; z < 64; ++z) EXPECT_EQ(block[z], portable[z]) << z;
  }
}

// The AVX2 run over consecutive blocks, in place (four at a time, then
// one by one): every block as the portable form gives it, whatever its
// place in the run.
TEST(ForwardDCT, TheAVX2RunOfBlocksMatchesThePortableForm) {
  if (!platform::ProcessorHasAVX2())
    GTEST_SKIP() << "the processor has no AVX2";
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> table(1, 255), any(-32768, 32767);
  for (const int count : {1, 4, 7, 13}) {
    uint16_t values[64];
    for (auto& v : values) v = uint16_t(table(rng));
    MXJPEG::QuantizationDivisors d;
    d.Set(values);
    std::vector<int16_t> blocks(size_t(count) * 64);
    for (auto& s : blocks) s = int16_t(any(rng));
    std::vector<int16_t> run = blocks;
    MXJPEG::ForwardDCTQuantiseBlocksAVX2Transposed(run.data(), count, d);
    for (int b = 0; b < count; ++b) {
      int16_t portable[64];
      MXJPEG::ForwardDCTQuantisePortable(&blocks[size_t(b) * 64], d, portable);
      for (int z = 0; z < 64; ++z)
        ASSERT_EQ(run[size_t(b) * 64 + MXJPEG::kZigZagTransposed.index[z]],
                  portable[z])
            << count << " " << b << " " << z;
    }
  }
}

// Kraft's sum of the code lengths, in units of 2^-16.
uint32_t CodeSpace(const MXJPEG::HuffmanTable& t) {
  uint32_t space = 0;
  for (int l = 1; l <= 16; ++l) space += uint32_t(t.Bits(l)) << (16 - l);
  return space;
}

TEST(EncoderHuffmanTable, CodesArePrefixFreeAndLeaveTheAllOnesCode) {
  std::mt19937 rng(3);
  for (int round = 0; round < 50; ++round) {
    MXJPEG::HuffmanTable t;
    const int symbols = 1 + int(rng() % 256);
    for (int s = 0; s < symbols; ++s) {
      // Counts spread over many orders of magnitude force long codes.
      const uint32_t n = round % 2 ? 1u << (rng() % 20) : 1 + rng() % 50;
      for (uint32_t i = 0; i < n && i < 100000; ++i) t.Count(s);
    }
    t.Build();
    EXPECT_EQ(t.ValueCount(), symbols);
    EXPECT_LT(CodeSpace(t), 65536u);
    for (int s = 0; s < symbols; ++s) {
      ASSERT_GE(t.Length(s), 1);
      ASSERT_LE(t.Length(s), 16);
      // Never the all-ones code of its length.
      EXPECT_NE(t.Code(s), (1u << t.Length(s)) - 1);
    }
    for (int a = 0; a < symbols; ++a)
      for (int b = 0; b < symbols; ++b) {
        if (a == b || t.Length(a) > t.Length(b)) continue;
        ASSERT_NE(t.Code(b) >> (t.Length(b) - t.Length(a)), t.Code(a))
            << a << " is a prefix of " << b;
      }
  }
}

TEST(EncoderHuffmanTable, FrequentSymbolsGetShortCodesInCanonicalOrder) {
  MXJPEG::HuffmanTable t;
  for (int i = 0; i < 100; ++i) t.Count(0x01);
  for (int i = 0; i < 50; ++i) t.Count(0x00);
  for (int i = 0; i < 10; ++i) t.Count(0x11);
  t.Build();
  EXPECT_EQ(t.Length(0x01), 1);
  EXPECT_EQ(t.Length(0x00), 2);
  EXPECT_EQ(t.Length(0x11), 3);
  EXPECT_EQ(t.Code(0x01), 0b0);
  EXPECT_EQ(t.Code(0x00), 0b10);
  EXPECT_EQ(t.Code(0x11), 0b110);
  EXPECT_EQ(t.ValueCount(), 3);
  EXPECT_EQ(t.Values()[0], 0x01);
}

TEST(EncoderHuffmanTable, AnEmptyTableHasNoCodes) {
  MXJPEG::HuffmanTable t;
  t.Build();
  EXPECT_EQ(t.ValueCount(), 0);
  for (int l = 1; l <= 16; ++l) EXPECT_EQ(t.Bits(l), 0);
}

}  // namespace forward_dct_test
